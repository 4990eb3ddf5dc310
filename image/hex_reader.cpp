// Intel HEX reader in constant memory: only the first few hundred characters of a line can ever be
// looked at, so a line is kept up to that prefix and whether it went on past it is noted.
#include "image/hex_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "image/errors.h"
#include "image/hex_diagnosis.h"
#include "image/hex_input.h"

namespace bravik {
namespace {

constexpr std::size_t MIN_RECORD_LENGTH = 11;  // ":" + count, address (2), type, checksum
// The largest position the reader ever reads is the low digit of data byte 254 (518); the
// diagnosis reads on to the checksum after data byte 254 and one character more. A prefix longer
// than the last position read reads exactly like the whole line.
constexpr std::size_t LINE_PREFIX = CHexInspector::LINE_PREFIX;
constexpr std::size_t READ_BLOCK = std::size_t{64} * 1024;
constexpr char LINE_FEED = '\n';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char CTRL_Z = 0x1A;  // ends the input, as a text-mode read does
constexpr std::uint8_t DATA_RECORD = 0x00;

std::error_code LastError() { return {errno, std::generic_category()}; }

// Stores one line's data bytes; returns false when the line ends the reading.
bool StoreRecord(std::string_view line, FirmwareImage& image, const std::string& path,
                 std::size_t lineNumber) {
    if (line.size() < MIN_RECORD_LENGTH || line[0] != ':') return true;  // not a record
    const std::size_t count = HexByteAt(line, 1);
    const std::size_t address = 256u * HexByteAt(line, 3) + HexByteAt(line, 5);
    if (HexByteAt(line, 7) != DATA_RECORD) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (address + i >= IMAGE_SIZE) continue;  // dropped unread; addresses never wrap
        try {
            image[address + i] = HexByteAt(line, 9 + 2 * i);
        } catch (const std::invalid_argument&) {
            throw CHexFormatError(path, lineNumber, i);
        }
    }
    return true;
}

}  // namespace

std::uint8_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return 0;
}

std::uint8_t HexByteAt(std::string_view line, std::size_t k) {
    const std::size_t length = line.size();
    if (k >= length) throw std::invalid_argument("hex byte starts past the end of the line");
    const char high = line[k];
    const char low = k + 1 < length ? line[k + 1] : '\0';  // the end of the line reads as 0
    return static_cast<std::uint8_t>(16 * HexDigitValue(high) + HexDigitValue(low));
}

FirmwareImage ReadHexFile(const std::string& path, HexDiagnosis* diagnosis, EHexInput kind,
                          const std::function<void(std::string_view)>& onBytes) {
    const FilePtr file = OpenHexInput(path, kind);
    std::setvbuf(file.get(), nullptr, _IONBF, 0);  // we read in large blocks ourselves

    FirmwareImage image;
    image.fill(ERASED_BYTE);
    std::optional<CHexInspector> inspector;
    if (diagnosis) inspector.emplace();
    // Without a diagnosis the reading may stop at its end record; the bytes' receiver still wants
    // the rest of the file.
    const bool toTheEnd = inspector.has_value() || static_cast<bool>(onBytes);

    std::vector<char> block(READ_BLOCK);
    char prefix[LINE_PREFIX];
    std::size_t kept = 0;  // characters of the current line held in `prefix`
    bool cut = false;      // the current line went on past the prefix
    std::size_t lineNumber = 1;
    bool lastWasCarriageReturn = false;  // of the current line, however long
    // False once a record or a Ctrl-Z ended the reading; the diagnosis then goes on counting.
    bool reading = true;

    auto finishLine = [&](bool endedByLineFeed) {
        std::size_t length = kept;
        // A CR directly before the LF is not part of the line. When the line was longer than the
        // prefix, dropping it changes only characters past the prefix, which are never read.
        if (endedByLineFeed && lastWasCarriageReturn && kept < LINE_PREFIX) --length;
        const std::string_view line(prefix, length);
        if (!reading) {
            if (inspector) inspector->CountLineAfterEnd(line);
        } else {
            if (inspector) inspector->ExamineLine(line, lineNumber, image, cut);
            reading = StoreRecord(line, image, path, lineNumber);
        }
        kept = 0;
        cut = false;
        lastWasCarriageReturn = false;
        ++lineNumber;
    };
    auto append = [&](const char* begin, const char* end) {
        if (begin == end) return;
        const std::size_t room = LINE_PREFIX - kept;
        const std::size_t take = std::min<std::size_t>(room, static_cast<std::size_t>(end - begin));
        std::memcpy(prefix + kept, begin, take);
        kept += take;
        cut = cut || take < static_cast<std::size_t>(end - begin);
        lastWasCarriageReturn = end[-1] == CARRIAGE_RETURN;
    };

    bool lineOpen = false;  // characters of a line without its LF have been seen
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        if (got == 0) {
            if (std::ferror(file.get())) throw CFileError(path, LastError());
            break;
        }
        if (onBytes) onBytes(std::string_view(block.data(), got));
        const char* p = block.data();
        const char* const end = p + got;
        while (p < end) {
            const char* lineFeed = static_cast<const char*>(std::memchr(p, LINE_FEED, end - p));
            const char* limit = lineFeed ? lineFeed : end;
            const char* ctrlZ =
                reading ? static_cast<const char*>(std::memchr(p, CTRL_Z, limit - p)) : nullptr;
            if (ctrlZ) {
                const std::size_t ctrlZLine = lineNumber;
                append(p, ctrlZ);
                if (ctrlZ > p || lineOpen) finishLine(false);
                if (!toTheEnd) return image;
                if (reading && inspector) inspector->EndAtCtrlZ(ctrlZLine);
                reading = false;
                lineOpen = false;
                p = ctrlZ + 1;
                continue;
            }
            append(p, limit);
            if (!lineFeed) {
                lineOpen = lineOpen || limit > p;
                break;
            }
            lineOpen = false;
            finishLine(true);
            if (!reading && !toTheEnd) return image;
            p = lineFeed + 1;
        }
    }
    if (lineOpen) finishLine(false);  // the last line needs no LF
    if (inspector) *diagnosis = inspector->Finish();
    return image;
}

}  // namespace bravik
