// Diagnosis of an Intel HEX file, built alongside the reading: each line's record is checked
// field by field, each stored byte against what earlier records stored there.
#include "image/hex_diagnosis.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>

#include "i18n/fill.h"
#include "i18n/marker.h"
#include "image/hex_reader.h"

namespace bravik {
namespace {

constexpr std::size_t MIN_RECORD_LENGTH = 11;  // ":" + count, address (2), type, checksum
constexpr std::size_t DATA_START = 9;
constexpr std::size_t HEADER_BYTES = 4;  // byte count, address high and low, type
constexpr std::uint8_t DATA_RECORD = 0x00;
constexpr std::uint8_t END_OF_FILE_RECORD = 0x01;

bool IsRecord(std::string_view line) { return line.size() >= MIN_RECORD_LENGTH && line[0] == ':'; }

// Value of each character as a hexadecimal digit, -1 for the others. A table, because every
// character of every record passes through it.
constexpr std::array<std::int16_t, 256> DigitTable() {
    std::array<std::int16_t, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = -1;
    for (int d = 0; d < 10; ++d) table['0' + d] = static_cast<std::int16_t>(d);
    for (int d = 0; d < 6; ++d) {
        table['A' + d] = static_cast<std::int16_t>(10 + d);
        table['a' + d] = static_cast<std::int16_t>(10 + d);
    }
    return table;
}
constexpr std::array<std::int16_t, 256> DIGITS = DigitTable();

// Spaces, tabs and stray carriage returns at the end of a line change nothing and are common.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// A character as the operator can read it: printable ASCII in quotes, anything else as \xNN.
std::string Shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
    return "\\x" + Hex(byte, 2);
}

// Each finding is a template of the catalogue (N_) filled here in English, so that a front end
// shows it translated (i18n::Translate recognises the template and keeps its values, and
// translates a value that is itself a text of the catalogue, such as a record's name).
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return i18n::Fill(pattern, values);
}

// Counts in a finding take English's two forms, one and many: `one` or `many` as a whole
// template, so that a language with other rules may still word each as it needs.
const char* Plural(std::size_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// What ended the reading, as the finding names it ("the reading ends at %1: ...").
std::string RecordEnding(std::uint8_t type) {
    switch (type) {
        case 0x01:
            return N_("this end-of-file record (type 01)");
        case 0x02:
            return N_("this extended segment address record (type 02)");
        case 0x03:
            return N_("this start segment address record (type 03)");
        case 0x04:
            return N_("this extended linear address record (type 04)");
        case 0x05:
            return N_("this start linear address record (type 05)");
        default:
            return Fill(N_("this record of type %1"), {Hex(type, 2)});
    }
}

// The finding for a character that is no digit, one template per field so that each language
// words the field as its sentence needs.
const char* NotHexIn(std::size_t position, std::size_t count) {
    if (position < 3)
        return N_("%1 in the record's byte count is not a hexadecimal digit (it reads as 0)");
    if (position < 7)
        return N_("%1 in the record's address is not a hexadecimal digit (it reads as 0)");
    if (position < DATA_START)
        return N_("%1 in the record's type is not a hexadecimal digit (it reads as 0)");
    if (position < DATA_START + 2 * count)
        return N_("%1 in the record's data is not a hexadecimal digit (it reads as 0)");
    return N_("%1 in the record's checksum is not a hexadecimal digit (it reads as 0)");
}

}  // namespace

std::string FormatFinding(const std::string& path, const HexFinding& finding) {
    if (finding.LineNumber == 0) return path + ": " + finding.Text;
    return path + ":" + std::to_string(finding.LineNumber) + ": " + finding.Text;
}

CHexInspector::CHexInspector() { m_findings.reserve(FINDINGS_KEPT_PER_KIND * KIND_COUNT); }

void CHexInspector::Add(Kind kind, std::size_t lineNumber, std::string text) {
    // Only the first few of a kind are kept, so that a huge file of bad records cannot grow memory.
    if (m_nFound[kind]++ >= FINDINGS_KEPT_PER_KIND) return;
    m_nLastKeptLine[kind] = lineNumber;
    m_findings.push_back({lineNumber, std::move(text)});
}

void CHexInspector::ExamineLine(std::string_view line, std::size_t lineNumber,
                                const FirmwareImage& image, bool truncated) {
    if (IsRecord(line)) {
        ExamineRecord(line, lineNumber, image, truncated);
    } else if (!line.empty() && line[0] == ':') {
        Add(IGNORED_LINE, lineNumber,
            Fill(N_("ignored: a record needs at least 11 characters, this line has %1"),
                 {std::to_string(line.size())}));
    } else if (!IsBlank(line)) {
        Add(IGNORED_LINE, lineNumber, N_("ignored: not a record (a record starts with ':')"));
    }
}

void CHexInspector::ExamineRecord(std::string_view line, std::size_t lineNumber,
                                  const FirmwareImage& image, bool truncated) {
    // Every byte of the record decoded once, as HexByteAt reads it: count, address (2), type,
    // data, checksum. Bytes whose first digit lies past the end of the line are not decoded.
    std::uint8_t bytes[HEADER_BYTES + 255 + 1] = {};
    std::size_t decoded = 0;
    std::size_t badAt = 0;  // position of the first character that is not a digit, 0 if none
    auto decodeUpTo = [&](std::size_t endByte) {
        for (; decoded < endByte; ++decoded) {
            const std::size_t at = 1 + 2 * decoded;
            if (at >= line.size()) return;
            const int high = static_cast<int>(DIGITS[static_cast<unsigned char>(line[at])]);
            const int low = at + 1 < line.size()
                                ? static_cast<int>(DIGITS[static_cast<unsigned char>(line[at + 1])])
                                : 0;  // the end of the line reads as 0
            if ((high | low) < 0 && badAt == 0) badAt = high < 0 ? at : at + 1;
            bytes[decoded] = static_cast<std::uint8_t>(16 * std::max(high, 0) + std::max(low, 0));
        }
    };
    decodeUpTo(HEADER_BYTES);  // a record has at least 11 characters: the header is whole
    const std::size_t count = bytes[0];
    const std::size_t recordLength = DATA_START + 2 * count + 2;
    decodeUpTo(HEADER_BYTES + count + 1);

    // At most one finding about the record's own text: the first that makes it untrustworthy.
    if (badAt != 0) {
        Add(NOT_HEX, lineNumber, Fill(NotHexIn(badAt, count), {Shown(line[badAt])}));
    } else if (line.size() < recordLength) {
        Add(TOO_SHORT, lineNumber,
            Fill(N_("the record has %1 characters where its byte count needs %2: its checksum "
                    "cannot be checked"),
                 {std::to_string(line.size()), std::to_string(recordLength)}));
    } else {
        unsigned sum = 0;
        for (std::size_t k = 0; k < HEADER_BYTES + count; ++k) sum += bytes[k];
        const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
        const unsigned written = bytes[HEADER_BYTES + count];
        const std::string_view rest = line.substr(recordLength);
        if (written != expected) {
            Add(WRONG_CHECKSUM, lineNumber,
                Fill(N_("wrong checksum: the record says %1, its bytes give %2"),
                     {Hex(written, 2), Hex(expected, 2)}));
        } else if (truncated || !IsBlank(rest)) {
            Add(TRAILING_TEXT, lineNumber,
                truncated ? std::string(N_("the line goes on long after the checksum: the rest is "
                                           "not read"))
                          : Fill(N_("%1 characters after the checksum are not read"),
                                 {std::to_string(rest.size())}));
        }
    }

    const std::uint8_t type = bytes[3];
    if (type == DATA_RECORD) {
        const std::size_t address = 256u * bytes[1] + bytes[2];
        const std::size_t dataDecoded = decoded - std::min(decoded, HEADER_BYTES);
        ExamineData(address, count, bytes + HEADER_BYTES, dataDecoded, lineNumber, image);
        return;
    }
    m_bEnded = true;
    m_nEndLine = lineNumber;
    m_strEndedBy = RecordEnding(type);
    if (type == END_OF_FILE_RECORD) m_bSawEndRecord = true;
}

void CHexInspector::ExamineData(std::size_t address, std::size_t count, const std::uint8_t* data,
                                std::size_t decoded, std::size_t lineNumber,
                                const FirmwareImage& image) {
    // A record that starts inside the image and runs past its end was aimed at the image's last
    // bytes (the image ends where the device's memory does): only records that start at 0x4000
    // and above have their data reported as dropped.
    if (address >= IMAGE_SIZE) {
        if (count > 0 && m_nDroppedBytes == 0) m_nFirstDropLine = lineNumber;
        m_nDroppedBytes += count;
        return;
    }
    std::size_t conflicts = 0, firstConflict = 0;
    std::uint8_t oldByte = 0, newByte = 0;
    // Past `decoded` the reader stops with its own error.
    const std::size_t end = std::min({count, decoded, IMAGE_SIZE - address});
    for (std::size_t i = 0; i < end; ++i) {
        const std::uint8_t value = data[i];
        const std::size_t a = address + i;
        if (m_written[a] && image[a] != value) {
            if (conflicts++ == 0) {
                firstConflict = a;
                oldByte = image[a];
                newByte = value;
            }
        }
        m_written[a] = true;
        m_bStored = true;
    }
    if (conflicts > 0)
        Add(CONFLICT, lineNumber,
            Fill(Plural(conflicts,
                        // TRANSLATORS: said when %1 is 1; the next text when it is more (English's
                        // two forms, which German and Chinese need no more of).
                        N_("overwrites %1 byte that an earlier record set to another value, first "
                           "at 0x%2 (%3 becomes %4)"),
                        N_("overwrites %1 bytes that an earlier record set to another value, "
                           "first at 0x%2 (%3 becomes %4)")),
                 {std::to_string(conflicts), Hex(static_cast<unsigned>(firstConflict), 4),
                  Hex(oldByte, 2), Hex(newByte, 2)}));
}

void CHexInspector::EndAtCtrlZ(std::size_t lineNumber) {
    if (m_bEnded) return;
    m_bEnded = true;
    m_nEndLine = lineNumber;
    m_strEndedBy = N_("a Ctrl-Z character on this line");
}

void CHexInspector::CountLineAfterEnd(std::string_view line) {
    if (!IsRecord(line)) return;
    const std::uint8_t type = HexByteAt(line, 7);
    if (type == DATA_RECORD && HexByteAt(line, 1) > 0) ++m_nDataAfterEnd;
    if (type == END_OF_FILE_RECORD) m_bSawEndRecord = true;
}

HexDiagnosis CHexInspector::Finish() {
    HexDiagnosis result;
    result.HasFileData = m_bStored;
    result.Findings = std::move(m_findings);
    for (std::size_t n : m_nFound) result.FindingCount += n;

    // Findings of one line keep the order they were found in; these two go after them.
    auto insertAtLine = [&](std::size_t lineNumber, std::string text) {
        const auto at = std::upper_bound(
            result.Findings.begin(), result.Findings.end(), lineNumber,
            [](std::size_t line, const HexFinding& f) { return line < f.LineNumber; });
        result.Findings.insert(at, {lineNumber, std::move(text)});
        ++result.FindingCount;
    };
    if (m_nDroppedBytes > 0)
        insertAtLine(m_nFirstDropLine,
                     Fill(Plural(m_nDroppedBytes,
                                 // TRANSLATORS: said when %1 is 1; the next text when it is more
                                 // (English's two forms, which German and Chinese need no more of).
                                 N_("%1 data byte at 0x4000 and above dropped, the first in this "
                                    "record: the image ends at 0x3FFF"),
                                 N_("%1 data bytes at 0x4000 and above dropped, the first in this "
                                    "record: the image ends at 0x3FFF")),
                          {std::to_string(m_nDroppedBytes)}));
    if (m_nDataAfterEnd > 0)
        insertAtLine(m_nEndLine,
                     Fill(Plural(m_nDataAfterEnd,
                                 // TRANSLATORS: said when %2 is 1; the next text when it is more
                                 // (English's two forms, which German and Chinese need no more of).
                                 N_("the reading ends at %1: %2 data record after it was not read"),
                                 N_("the reading ends at %1: %2 data records after it were not "
                                    "read")),
                          {m_strEndedBy, std::to_string(m_nDataAfterEnd)}));

    // Only ever more than FINDINGS_KEPT_PER_KIND: the many form alone.
    static const char* const unlisted[KIND_COUNT] = {
        N_("and %1 more ignored lines after line %2"),
        N_("and %1 more records with characters that are not hexadecimal digits after line %2"),
        N_("and %1 more records too short for their checksum after line %2"),
        N_("and %1 more records with a wrong checksum after line %2"),
        N_("and %1 more records with characters after the checksum after line %2"),
        N_("and %1 more records that overwrite earlier data after line %2"),
    };
    for (std::size_t kind = 0; kind < KIND_COUNT; ++kind) {
        if (m_nFound[kind] <= FINDINGS_KEPT_PER_KIND) continue;
        // A summary of findings already counted, not a finding of its own.
        result.Findings.push_back(
            {0, Fill(unlisted[kind], {std::to_string(m_nFound[kind] - FINDINGS_KEPT_PER_KIND),
                                      std::to_string(m_nLastKeptLine[kind])})});
    }
    if (!m_bStored) {
        result.Findings.push_back({0, N_("no data record stored anything: the image stays erased "
                                         "(is this an Intel HEX file?)")});
        ++result.FindingCount;
    }
    if (!m_bSawEndRecord) {
        result.Findings.push_back(
            {0, N_("no end-of-file record (:00000001FF): the file may be cut short")});
        ++result.FindingCount;
    }
    return result;
}

}  // namespace bravik
