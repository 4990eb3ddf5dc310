// Diagnosis of an Intel HEX file: what the reader ignored or could not trust (wrong checksums,
// characters that are not digits, records after the one that ended the reading, dropped or
// conflicting data...), found while the file is read, in constant memory.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/firmware_image.h"

namespace bravik {

struct HexFinding {
    std::size_t LineNumber = 0;  // counted from 1 as in CHexFormatError; 0: the whole file
    std::string Text;            // plain English, one line, no file name
};

// The outcome of one diagnosis. Findings on lines come in line order, whole-file ones last.
// At most FINDINGS_KEPT_PER_KIND findings of one kind are listed; the rest are counted in
// FindingCount and summed up in one whole-file line ("and N more ..."), itself not counted.
struct HexDiagnosis {
    std::vector<HexFinding> Findings;
    std::size_t FindingCount = 0;  // every finding, also those not listed
    bool HasFileData = false;      // some data record stored at least one byte into the image

    bool IsClean() const { return FindingCount == 0; }
};

// "FILE:LINE: text", or "FILE: text" for a whole-file finding.
std::string FormatFinding(const std::string& path, const HexFinding& finding);

// Watches a reading line by line and builds its HexDiagnosis. Driven by ReadHexFile; every call
// sees the reader's own lines (CR before LF already dropped, lines cut after LINE_PREFIX).
class CHexInspector {
public:
    static constexpr std::size_t FINDINGS_KEPT_PER_KIND = 10;
    // Enough of a line to hold a record of 255 data bytes, its checksum and one more character.
    static constexpr std::size_t LINE_PREFIX = 9 + 2 * 255 + 2 + 1;

    CHexInspector();

    // A line the reader is about to process, before it stores anything: `image` is the image as
    // earlier lines left it. `truncated`: the line is longer than the `line` given.
    void ExamineLine(std::string_view line, std::size_t lineNumber, const FirmwareImage& image,
                     bool truncated);
    // The reading ends at a Ctrl-Z on `lineNumber` (after that line was examined).
    void EndAtCtrlZ(std::size_t lineNumber);
    // A line after the reading ended: only data and end-of-file records are counted.
    void CountLineAfterEnd(std::string_view line);
    // After the last line: the diagnosis.
    HexDiagnosis Finish();

private:
    enum Kind : std::size_t {
        IGNORED_LINE,
        NOT_HEX,
        TOO_SHORT,
        WRONG_CHECKSUM,
        TRAILING_TEXT,
        CONFLICT,
        KIND_COUNT
    };
    void Add(Kind kind, std::size_t lineNumber, std::string text);
    void ExamineRecord(std::string_view line, std::size_t lineNumber, const FirmwareImage& image,
                       bool truncated);
    void ExamineData(std::size_t address, std::size_t count, const std::uint8_t* data,
                     std::size_t decoded, std::size_t lineNumber, const FirmwareImage& image);

    std::vector<HexFinding> m_findings;  // at most FINDINGS_KEPT_PER_KIND per kind
    std::size_t m_nFound[KIND_COUNT] = {};
    std::size_t m_nLastKeptLine[KIND_COUNT] = {};
    std::bitset<IMAGE_SIZE> m_written;  // image bytes a data record has set
    bool m_bStored = false;
    bool m_bEnded = false;
    bool m_bSawEndRecord = false;
    std::size_t m_nEndLine = 0;
    std::string m_strEndedBy;  // what ended the reading, e.g. "an end-of-file record (type 01)"
    std::size_t m_nDataAfterEnd = 0;
    std::size_t m_nDroppedBytes = 0;  // of records that start at 0x4000 and above
    std::size_t m_nFirstDropLine = 0;
};

}  // namespace bravik
