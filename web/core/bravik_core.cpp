// The page's WebAssembly module: the product's own HEX reader, diagnosis and checksum (image/)
// and the download protocol's report layouts, pauses, progress and failure lines (download/),
// for the page's JavaScript, which does the WebHID calls and the pacing.
//
// Bound with embind rather than a plain C interface: findings, texts and report bytes cross as
// JavaScript strings, arrays and Uint8Arrays, so the page never allocates or frees the module's
// memory nor reads structures out of its heap.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "download/failure.h"
#include "download/protocol.h"
#include "download/target_ids.h"
#include "flash/texts.h"  // the engine's texts only (a header of constants): nothing of flash/ is linked
#include "image/errors.h"
#include "image/firmware_image.h"
#include "image/hex_diagnosis.h"
#include "image/hex_reader.h"

namespace bravik {
namespace {

using emscripten::val;

// The image of the last file that loaded; a load that fails leaves it as it was, as in the window.
FirmwareImage g_image = [] {
    FirmwareImage erased;
    erased.fill(ERASED_BYTE);
    return erased;
}();

val Bytes(const std::vector<std::uint8_t>& bytes) {
    // A copy: a view into the module's heap would go stale when the heap grows.
    return val::global("Uint8Array")
        .new_(emscripten::typed_memory_view(bytes.size(), bytes.data()))
        .call<val>("slice");
}

// Reads the file at `path` (in the module's in-memory file system; `path` is also the name the
// findings and errors give) into the module's image. Returns
// {ok, checksum, checksumText, hasFileData, findingCount, findings: [{line, text, formatted}]}
// or, when it cannot be read, {ok: false, error} with the reader's own message.
val LoadHexFile(const std::string& path) {
    val result = val::object();
    HexDiagnosis diagnosis;
    FirmwareImage image;
    try {
        image = ReadHexFile(path, &diagnosis);
    } catch (const std::exception& error) {
        result.set("ok", false);
        result.set("error", std::string(error.what()));
        return result;
    }
    g_image = image;
    const std::uint16_t checksum = ImageChecksum(image);
    val findings = val::array();
    for (const HexFinding& finding : diagnosis.Findings) {
        val entry = val::object();
        entry.set("line", static_cast<double>(finding.LineNumber));
        entry.set("text", finding.Text);
        entry.set("formatted", FormatFinding(path, finding));
        findings.call<void>("push", entry);
    }
    result.set("ok", true);
    result.set("checksum", checksum);
    result.set("checksumText", FormatChecksum(checksum));
    result.set("hasFileData", diagnosis.HasFileData);
    result.set("findingCount", static_cast<double>(diagnosis.FindingCount));
    result.set("findings", findings);
    return result;
}

// The command report, `length` bytes with the report ID in byte 0 (length >= MIN_REPORT_LENGTH).
val CommandReport(std::uint32_t length) {
    std::vector<std::uint8_t> report(length);
    BuildCommandReport(report);
    return Bytes(report);
}

// Data report k (0..DATA_REPORT_COUNT-1) of the loaded image, `length` bytes as above.
val DataReport(std::uint32_t k, std::uint32_t length) {
    std::vector<std::uint8_t> report(length);
    BuildDataReport(report, g_image, k);
    return Bytes(report);
}

std::int32_t Progress(std::uint32_t k) { return ProgressAfterReport(k); }

// The protocol's numbers, the target's ids and the engine's texts, read once by the page.
val Constants() {
    val constants = val::object();
    constants.set("reportId", REPORT_ID);
    constants.set("minReportLength", MIN_REPORT_LENGTH);
    constants.set("dataReportCount", DATA_REPORT_COUNT);
    constants.set("progressDone", PROGRESS_DONE);
    constants.set("pauseAfterCommandMs", static_cast<double>(PAUSE_AFTER_COMMAND.count()));
    constants.set("pauseAfterFirstDataMs", static_cast<double>(PAUSE_AFTER_FIRST_DATA.count()));
    constants.set("pauseAfterDataMs", static_cast<double>(PAUSE_AFTER_DATA.count()));
    constants.set("vendorId", VID_TARGET);
    constants.set("productId", PID_TARGET);
    constants.set("targetTitle", std::string(TARGET_TITLE));
    val texts = val::object();
    texts.set("noFile", std::string(MSG_NO_FILE));
    texts.set("noDevice", std::string(MSG_NO_DEVICE));
    texts.set("success", std::string(MSG_SUCCESS));
    texts.set("error", std::string(MSG_ERROR));
    texts.set("noFileData", std::string(MSG_NO_FILE_DATA));
    texts.set("findingsRefused", std::string(REASON_FINDINGS_REFUSED));  // %1: the file
    texts.set("accessHint", AccessHint());
    constants.set("texts", texts);
    return constants;
}

std::string ExplainOpen(OpenFailureKind kind, const std::string& device,
                        const std::string& detail) {
    return ExplainOpenFailure({kind, device, detail});
}

std::string ExplainTransfer(TransferFailureKind kind, std::uint32_t dataReportsWritten,
                            std::uint32_t reportLength, const std::string& detail) {
    return ExplainTransferFailure({kind, dataReportsWritten, reportLength, detail});
}

}  // namespace
}  // namespace bravik

EMSCRIPTEN_BINDINGS(bravik_core) {
    using namespace bravik;
    emscripten::enum_<OpenFailureKind>("OpenFailureKind")
        .value("NoDevice", OpenFailureKind::NoDevice)
        .value("PermissionDenied", OpenFailureKind::PermissionDenied)
        .value("Busy", OpenFailureKind::Busy)
        .value("Other", OpenFailureKind::Other);
    emscripten::enum_<TransferFailureKind>("TransferFailureKind")
        .value("ShortReports", TransferFailureKind::ShortReports)
        .value("CommandRefused", TransferFailureKind::CommandRefused)
        .value("WriteFailed", TransferFailureKind::WriteFailed)
        .value("TimedOut", TransferFailureKind::TimedOut)
        .value("Stopped", TransferFailureKind::Stopped);
    emscripten::function("loadHexFile", &LoadHexFile);
    emscripten::function("commandReport", &CommandReport);
    emscripten::function("dataReport", &DataReport);
    emscripten::function("progressAfterReport", &Progress);
    emscripten::function("constants", &Constants);
    emscripten::function("explainOpenFailure", &ExplainOpen);
    emscripten::function("explainTransferFailure", &ExplainTransfer);
}
