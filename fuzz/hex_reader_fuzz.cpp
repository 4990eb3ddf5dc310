// Feeds arbitrary bytes to the Intel HEX reader as a file: it may reject them with its own
// exceptions, but must never crash, read out of bounds or store outside the image.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = ScratchFile();
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    try {
        bravik::ReadHexFile(path);
    } catch (const bravik::CHexFormatError&) {
    } catch (const bravik::CFileError&) {
    }
    return 0;
}
