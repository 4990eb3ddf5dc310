// Feeds arbitrary bytes to the Intel HEX reader as a file: it may reject them with its own
// exceptions, but must never crash, read out of bounds or store outside the image. Read again with
// its diagnosis, the file must give the same image or the same exception, and a diagnosis whose
// findings stay within their cap.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "image/errors.h"
#include "image/hex_reader.h"

namespace {

std::string ScratchFile() {
    char name[] = "/tmp/bravik-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    ::close(fd);
    return name;
}

enum class Outcome { Read, FormatError, FileError };

Outcome Read(const std::string& path, bravik::FirmwareImage& image,
             bravik::HexDiagnosis* diagnosis) {
    try {
        image = bravik::ReadHexFile(path, diagnosis);
        return Outcome::Read;
    } catch (const bravik::CHexFormatError&) {
        return Outcome::FormatError;
    } catch (const bravik::CFileError&) {
        return Outcome::FileError;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = ScratchFile();
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    bravik::FirmwareImage plain{}, diagnosed{};
    bravik::HexDiagnosis diagnosis;
    const Outcome first = Read(path, plain, nullptr);
    const Outcome second = Read(path, diagnosed, &diagnosis);
    if (first != second || (first == Outcome::Read && plain != diagnosed)) std::abort();
    // Six kinds of line finding, each kept up to the cap plus its "and N more", and four more.
    constexpr std::size_t MOST_FINDINGS =
        6 * (bravik::CHexInspector::FINDINGS_KEPT_PER_KIND + 1) + 4;
    if (diagnosis.Findings.size() > MOST_FINDINGS) std::abort();
    if (first == Outcome::Read && diagnosis.Findings.empty() != diagnosis.IsClean()) std::abort();
    return 0;
}
