// The page's WebAssembly module: the engine's view of a flash for the page's JavaScript. The
// product's own HEX reader, diagnosis and checksum (image/), the firmware as loaded and the one
// check whether a flash may start (flash/CLoadedFirmware), the transfer's plan (download/'s
// report layouts, pauses, progress and failure lines) and the flash record's line (flashlog/).
// JavaScript only chooses devices, sends reports, waits and stores.
//
// Bound with embind rather than a plain C interface: findings, texts and report bytes cross as
// JavaScript strings, arrays and Uint8Arrays, so the page never allocates or frees the module's
// memory nor reads structures out of its heap.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/hid_platform.h"  // HID_WRITE_TIMEOUT only (a constant): nothing of device/ is linked
#include "download/failure.h"
#include "download/protocol.h"
#include "download/target_ids.h"
#include "flash/loaded_firmware.h"
#include "flash/options.h"
#include "flash/sha256.h"
#include "flash/signature.h"
#include "flash/texts.h"
#include "flashlog/flash_record.h"
#include "i18n/language.h"
#include "i18n/translate.h"
#include "image/errors.h"
#include "image/firmware_image.h"
#include "image/hex_diagnosis.h"
#include "image/hex_reader.h"

namespace bravik {
namespace {

using emscripten::val;

// The firmware of the last file that loaded (none before the first), or of the last reading
// adopted from another instance of this module (adoptFirmware); forget() empties it.
flash::CLoadedFirmware g_firmware;
// The answer of the last check(): the records of the flash it allowed (or its refusal) follow it.
flash::FlashCheck g_check;
// The keys the site trusts (keys.json, written by scripts/web --key), by name and fingerprint:
// WebCrypto verifies in the page's reader worker, and the core judges what it found
// (JudgeSignature), naming the key that verified a file by its fingerprint in the records.
flash::KeyRing g_keys;
// The site's build id as scripts/web wrote it into version.json, set by the page (empty before).
std::string g_build;

// The version every record carries: the project's, then "+" and the build id once known.
std::string VersionText() {
    return g_build.empty() ? std::string(BRAVIK_VERSION) : BRAVIK_VERSION "+" + g_build;
}

void SetBuild(const std::string& build) { g_build = build; }

val Bytes(const std::vector<std::uint8_t>& bytes) {
    // A copy: a view into the module's heap would go stale when the heap grows.
    return val::global("Uint8Array")
        .new_(emscripten::typed_memory_view(bytes.size(), bytes.data()))
        .call<val>("slice");
}

std::vector<std::byte> ByteVector(const val& bytes) {
    const std::vector<std::uint8_t> numbers =
        emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
    std::vector<std::byte> result(numbers.size());
    std::transform(numbers.begin(), numbers.end(), result.begin(),
                   [](std::uint8_t b) { return static_cast<std::byte>(b); });
    return result;
}

// The keys the site trusts, as the reader worker imported them from keys.json: [{name, sha256}],
// `sha256` the key's fingerprint (the SHA-256 of its DER SubjectPublicKeyInfo, 64 lower-case hex
// digits), which a valid signature's records carry as "key". An empty list: none, and every file
// is "unsigned". A fingerprint that is not 64 lower-case hex digits is left out (the records then
// name no key rather than a wrong one); the key is trusted all the same.
void SetTrustedKeys(const val& keys) {
    g_keys = {};
    const unsigned count = keys["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) {
        flash::TrustedKey key;
        key.Name = keys[i]["name"].as<std::string>();
        const val fingerprint = keys[i]["sha256"];
        if (fingerprint.isString() && flash::IsSha256Hex(fingerprint.as<std::string>()))
            key.Fingerprint = fingerprint.as<std::string>();
        g_keys.Keys.push_back(std::move(key));
    }
}

// Judges the loaded firmware's signature with what the page found: `signature` FILE.sig's bytes
// (null: none chosen with the file), `verifiedBy` the name of the trusted key WebCrypto verified
// it with (null: none did; a name the site does not trust counts as none). Returns {text, shown,
// key, refused}: the record's words, the words the page shows (in English, for core.translate:
// "not checked (no trusted key on this computer)" where the record says "unsigned"), the
// fingerprint of the key that verified it (a record's "key"; empty unless valid) and whether
// Download asks before it sends.
val SetSignature(const val& signature, const val& verifiedBy) {
    std::optional<std::vector<std::byte>> bytes;
    if (!signature.isNull() && !signature.isUndefined()) bytes = ByteVector(signature);
    std::optional<std::string> keyName;
    if (verifiedBy.isString()) {
        const std::string name = verifiedBy.as<std::string>();
        for (const flash::TrustedKey& key : g_keys.Keys) {
            if (key.Name == name) keyName = name;
        }
    }
    const flash::SignatureCheck judged = flash::JudgeSignature(g_keys, bytes, keyName);
    g_firmware.SetSignature(judged);
    g_check = {};
    val result = val::object();
    result.set("text", judged.Text());
    result.set("shown", judged.Shown());
    result.set("key", judged.KeyFingerprint);
    result.set("refused", judged.Refused());
    return result;
}

// A DER ECDSA signature as the r||s bytes WebCrypto verifies; null when it is not one of P-256.
val RawSignature(const val& der) {
    const std::vector<std::byte> bytes = ByteVector(der);
    const auto raw = flash::RawP256Signature(bytes);
    if (!raw) return val::null();
    std::vector<std::uint8_t> numbers(raw->size());
    std::transform(raw->begin(), raw->end(), numbers.begin(),
                   [](std::byte b) { return std::to_integer<std::uint8_t>(b); });
    return Bytes(numbers);
}

// Reads the file at `path` (in the module's in-memory file system; `path` is also the name the
// findings and errors give) as the firmware called `name` in the records. Returns
// {ok, checksum, checksumText, hasFileData, findingCount, findings: [{line, text, formatted}],
// image} (`image` the 16,384 bytes read, so that another instance can adopt the reading) or,
// when it cannot be read, {ok: false, error} with the reader's own message.
val LoadHexFile(const std::string& path, const std::string& name) {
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
    val findings = val::array();
    for (const HexFinding& finding : diagnosis.Findings) {
        val entry = val::object();
        entry.set("line", static_cast<double>(finding.LineNumber));
        entry.set("text", finding.Text);
        entry.set("formatted", FormatFinding(path, finding));
        findings.call<void>("push", entry);
    }
    g_firmware = flash::CLoadedFirmware(name, image, std::move(diagnosis));
    // No signature until the page says otherwise: with keys trusted, refused.
    SetSignature(val::null(), val::null());
    result.set("ok", true);
    result.set("checksum", g_firmware.GetChecksum());
    result.set("checksumText", FormatChecksum(g_firmware.GetChecksum()));
    result.set("hasFileData", g_firmware.GetDiagnosis().HasFileData);
    result.set("findingCount", static_cast<double>(g_firmware.GetDiagnosis().FindingCount));
    result.set("findings", findings);
    result.set("image", Bytes({g_firmware.GetImage().begin(), g_firmware.GetImage().end()}));
    return result;
}

// Holds, as the loaded firmware called `name`, what loadHexFile gave in another instance of this
// module (the page's file reader runs in a worker): `reading` is that result, with its image,
// findings, findingCount and hasFileData, and what the reader found of the file's signature:
// `signature` (FILE.sig's bytes, null or absent: none) and `verifiedBy` (setSignature). The
// checksum is this engine's own. Returns {ok, checksum, checksumText, signature} (`signature` as
// setSignature gives it), or {ok: false} for a reading without a whole image.
val AdoptFirmware(const std::string& name, const val& reading) {
    val result = val::object();
    const std::vector<std::uint8_t> bytes =
        emscripten::convertJSArrayToNumberVector<std::uint8_t>(reading["image"]);
    FirmwareImage image{};
    if (!reading["ok"].as<bool>() || bytes.size() != image.size()) {
        result.set("ok", false);
        return result;
    }
    std::copy(bytes.begin(), bytes.end(), image.begin());
    HexDiagnosis diagnosis;
    const val findings = reading["findings"];
    const unsigned count = findings["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) {
        diagnosis.Findings.push_back(
            {findings[i]["line"].as<std::size_t>(), findings[i]["text"].as<std::string>()});
    }
    diagnosis.FindingCount = reading["findingCount"].as<std::size_t>();
    diagnosis.HasFileData = reading["hasFileData"].as<bool>();
    g_firmware = flash::CLoadedFirmware(name, image, std::move(diagnosis));
    result.set("signature", SetSignature(reading["signature"], reading["verifiedBy"]));
    result.set("ok", true);
    result.set("checksum", g_firmware.GetChecksum());
    result.set("checksumText", FormatChecksum(g_firmware.GetChecksum()));
    return result;
}

// Empties the loaded firmware, as a file that could not be read leaves nothing to send: the
// next check() refuses with "no file".
void Forget() {
    g_firmware = {};
    g_check = {};
}

// Pins the loaded firmware to a checksum as typed ("BA43", "0xba43") or to its file's SHA-256
// (64 hex digits); "" for no pin. Returns false, and changes nothing, for a text that is neither.
bool SetPin(const std::string& text) {
    if (text.empty()) {
        g_firmware.SetPin({});
        return true;
    }
    if (const std::optional<std::string> sha256 = flash::ParseExpectedSha256(text)) {
        g_firmware.SetPin({std::nullopt, flash::PIN_WINDOW, *sha256});
        return true;
    }
    const std::optional<std::uint16_t> expected = flash::ParseExpectedChecksum(text);
    if (!expected) return false;
    g_firmware.SetPin({expected, flash::PIN_WINDOW});
    return true;
}

// Hands the loaded firmware the SHA-256 values the page computed with WebCrypto (the core has no
// crypto of its own): `file` of the file's bytes, `image` of the image's 16,384. False, and
// nothing changes, unless both are 64 lower-case hex digits.
bool SetSha256(const std::string& file, const std::string& image) {
    if (!flash::IsSha256Hex(file) || !flash::IsSha256Hex(image)) return false;
    g_firmware.SetSha256(file, image);
    return true;
}

const char* RefusalName(flash::FlashRefusal refusal) {
    switch (refusal) {
        case flash::FlashRefusal::None:
            return "none";
        case flash::FlashRefusal::NoFile:
            return "no file";
        case flash::FlashRefusal::Changed:
            return "changed";
        case flash::FlashRefusal::NoData:
            return "no data";
        case flash::FlashRefusal::Findings:
            return "findings";
        case flash::FlashRefusal::Signature:
            return "signature";
        case flash::FlashRefusal::PinNotMet:
            return "pin not met";
    }
    return "none";
}

// The engine's one decision whether the loaded firmware may be flashed now: `consent` is what the
// operator said to send anyway, {findings, unsigned} ("Send it anyway" on findings, "Send it
// anyway?" answered yes on a refused signature), or a boolean for findings alone; `changed` the
// page's own finding that the chosen file no longer reads the same. Returns {allowed, refusal
// ("none", "no file", "changed", "no data", "findings", "signature", "pin not met"), reason,
// forced, recorded}; the records that follow go by this answer.
val Check(const val& consent, bool changed) {
    flash::FlashConsent given;
    if (consent.isTrue() || consent.isFalse()) {
        given.Findings = consent.as<bool>();
    } else if (!consent.isNull() && !consent.isUndefined()) {
        given.Findings = consent["findings"].isTrue();
        given.Unsigned = consent["unsigned"].isTrue();
    }
    g_check = g_firmware.Check(given, changed);
    val result = val::object();
    result.set("allowed", g_check.Allowed());
    result.set("refusal", std::string(RefusalName(g_check.Refusal)));
    result.set("reason", g_check.Reason);
    result.set("forced", g_check.Forced);
    result.set("recorded", g_check.Recorded());
    return result;
}

std::chrono::system_clock::time_point TimeOf(double millisecondsSinceEpoch) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double, std::milli>(millisecondsSinceEpoch)));
}

// The flash log's line of one record of the loaded firmware, as the last check() left it.
std::string Line(FlashRecord record) {
    flash::FillRecord(g_firmware.Source(flash::MODE_WEB, g_check), record);
    record.Version = VersionText();
    return FormatFlashRecord(record);
}

// The record of the last check's refusal: started at `startedMs` (Date.now()), no time spent on
// a device.
std::string RefusalRecord(double startedMs, const std::string& device) {
    FlashRecord record;
    record.Time = TimeOf(startedMs);
    record.Device = device;
    record.Result = FlashResult::Refused;
    record.Reason = g_check.Reason;
    return Line(std::move(record));
}

// The record of one flash that the last check allowed: `result` "success", "error" or "busy"
// (another tab or window was writing to the device: nothing was sent),
// `sentSome` whether the device took some of the file (a success, or a failure after the
// command report: the plan's step says which), which decides "forced" by the engine's rule.
std::string FlashRecordLine(double startedMs, const std::string& device, const std::string& result,
                            double seconds, const std::string& reason, bool sentSome) {
    FlashRecord record;
    record.Time = TimeOf(startedMs);
    record.Device = device;
    record.Result = result == "success" ? FlashResult::Success
                    : result == "busy"  ? FlashResult::Busy
                                        : FlashResult::Error;
    record.Seconds = seconds;
    if (record.Result != FlashResult::Success) record.Reason = reason;
    record.Forced = g_firmware.Source(flash::MODE_WEB, g_check).ForcedFor(sentSome);
    return Line(std::move(record));
}

// The record kept while a transfer the last check allowed runs, replaced by flashRecord's when it
// ends: what stays when the page is closed or reloaded before that. "forced" as for a device that
// took some of the file, since it may have.
std::string InterruptedRecordLine(double startedMs, const std::string& device,
                                  const std::string& reason) {
    FlashRecord record;
    record.Time = TimeOf(startedMs);
    record.Device = device;
    record.Result = FlashResult::Interrupted;
    record.Reason = reason;
    record.Forced = g_firmware.Source(flash::MODE_WEB, g_check).ForcedFor(true);
    return Line(std::move(record));
}

// What the page's transfer says when a report was not taken within the write timeout, as the
// desktop programs' device layer says it.
std::string TimeoutDetail() {
    return "the device took no report for " + std::to_string(HID_WRITE_TIMEOUT.count() / 1000) +
           " s";
}

val Step(std::vector<std::uint8_t> report, std::chrono::milliseconds pause, std::int32_t progress,
         TransferFailureKind failure, std::uint32_t written, bool incomplete) {
    val step = val::object();
    report.erase(report.begin());  // WebHID's sendReport takes the report ID apart
    step.set("bytes", Bytes(report));
    step.set("pauseMs", static_cast<double>(pause.count()));
    step.set("progress", progress);
    step.set("failure", failure);
    step.set("written", written);
    step.set("incomplete", incomplete);
    return step;
}

// The whole transfer of the loaded image to a device whose output reports are `length` bytes
// (the report ID included), as the page runs it: send each step's bytes with report ID reportId,
// then wait its pauseMs from the moment the send resolved; show its progress. A send not
// resolved within writeTimeoutMs ends the transfer with timeoutKind and timeoutDetail; a send
// rejected, with the step's failure; either way `written` data reports were taken before it and
// `incomplete` says whether the device holds part of the file. After the last step the bar shows
// progressDone. {ok: false, failure, written: 0} when the reports are too short for the protocol.
val TransferPlan(std::uint32_t length) {
    val plan = val::object();
    plan.set("reportId", REPORT_ID);
    plan.set("writeTimeoutMs", static_cast<double>(HID_WRITE_TIMEOUT.count()));
    plan.set("timeoutKind", TransferFailureKind::TimedOut);
    plan.set("timeoutDetail", TimeoutDetail());
    plan.set("progressDone", PROGRESS_DONE);
    if (length < MIN_REPORT_LENGTH) {
        plan.set("ok", false);
        plan.set("failure", TransferFailureKind::ShortReports);
        plan.set("written", 0);
        return plan;
    }
    plan.set("ok", true);
    val steps = val::array();
    std::vector<std::uint8_t> report(length);
    BuildCommandReport(report);
    steps.call<void>("push", Step(report, PAUSE_AFTER_COMMAND, 0,
                                  TransferFailureKind::CommandRefused, 0, false));
    for (std::uint32_t k = 0; k < DATA_REPORT_COUNT; ++k) {
        BuildDataReport(report, g_firmware.GetImage(), k);
        steps.call<void>("push",
                         Step(report, k == 0 ? PAUSE_AFTER_FIRST_DATA : PAUSE_AFTER_DATA,
                              ProgressAfterReport(k), TransferFailureKind::WriteFailed, k, true));
    }
    plan.set("steps", steps);
    return plan;
}

// Whether a device is the one Bravik flashes: the engine's one rule, for the devices the browser
// reports.
bool IsTarget(int vendor, int product) {
    return vendor >= 0 && product >= 0 && vendor <= 0xFFFF && product <= 0xFFFF &&
           IsTargetIdentity(static_cast<std::uint16_t>(vendor),
                            static_cast<std::uint16_t>(product));
}

// The target's ids and the engine's texts, read once by the page.
val Constants() {
    val constants = val::object();
    constants.set("vendorId", VID_TARGET);
    constants.set("productId", PID_TARGET);
    constants.set("targetTitle", std::string(TARGET_TITLE));
    constants.set("progressDone", PROGRESS_DONE);
    constants.set("mode", std::string(flash::MODE_WEB));
    constants.set("version", std::string(BRAVIK_VERSION));
    val texts = val::object();
    texts.set("noFile", std::string(MSG_NO_FILE));
    texts.set("noDevice", std::string(MSG_NO_DEVICE));
    texts.set("success", std::string(MSG_SUCCESS));
    texts.set("error", std::string(MSG_ERROR));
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

// The page's language: ?lang= first, then navigator.languages (an array of tags, best first).
std::string ChooseLanguage(const std::string& override, const emscripten::val& preferred) {
    i18n::LanguageSources sources;
    sources.Override = override;
    sources.UiLanguages = emscripten::vecFromJSArray<std::string>(preferred);
    return i18n::ChooseLanguage(sources);
}

// A text the core gave the page (a headline, a reason), as the operator reads it; the records
// keep the English.
std::string Translate(const std::string& language, const std::string& english) {
    return i18n::Translate(language, english);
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
    emscripten::function("adoptFirmware", &AdoptFirmware);
    emscripten::function("forget", &Forget);
    emscripten::function("isTarget", &IsTarget);
    emscripten::function("setPin", &SetPin);
    emscripten::function("setSha256", &SetSha256);
    emscripten::function("setTrustedKeys", &SetTrustedKeys);
    emscripten::function("setSignature", &SetSignature);
    emscripten::function("rawP256Signature", &RawSignature);
    emscripten::function("check", &Check);
    emscripten::function("refusalRecord", &RefusalRecord);
    emscripten::function("flashRecord", &FlashRecordLine);
    emscripten::function("interruptedRecord", &InterruptedRecordLine);
    emscripten::function("transferPlan", &TransferPlan);
    emscripten::function("constants", &Constants);
    emscripten::function("setBuild", &SetBuild);
    emscripten::function("explainOpenFailure", &ExplainOpen);
    emscripten::function("explainTransferFailure", &ExplainTransfer);
    emscripten::function("chooseLanguage", &ChooseLanguage);
    emscripten::function("translate", &Translate);
}
