// The diagnosis of a HEX file: each kind of finding on a small file, clean files, the cap on
// findings kept.
#include "image/hex_diagnosis.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/errors.h"
#include "image/hex_reader.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

using test::TempDir;

const std::string kWorkedExample = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";
const std::string kEnd = ":00000001FF\n";

// Runs the real reader on a file with this content. The diagnosis holds no file name that matters
// here, since Formatted supplies "f" itself. An exception from the reader passes through to the
// calling test.
HexDiagnosis Diagnose(const std::string& content) {
    TempDir dir;
    HexDiagnosis diagnosis;
    ReadHexFile(dir.Write("f", content), &diagnosis);
    return diagnosis;
}

// A finding tied to a line comes out as "f:2: ...", one about the whole file as "f: ...", so the
// expected texts check the line numbers as well.
std::vector<std::string> Formatted(const HexDiagnosis& diagnosis) {
    std::vector<std::string> lines;
    for (const HexFinding& finding : diagnosis.Findings)
        lines.push_back(FormatFinding("f", finding));
    return lines;
}

// A file and the start of each finding it must give, in order ("f" is the file's name).
struct DiagnosisCase {
    // Also becomes the last part of the test's name, so it must be unique in the list and made of
    // letters and digits.
    const char* name;
    // A std::string rather than a C string, because some cases contain zero bytes.
    std::string content;
    // Empty for a file that must be clean.
    std::vector<std::string> findings;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DiagnosisCase. Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const DiagnosisCase& c, std::ostream* os) { *os << c.name; }

class HexDiagnosisCases : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(HexDiagnosisCases, GivesExactlyTheExpectedFindings) {
    const HexDiagnosis diagnosis = Diagnose(GetParam().content);
    const std::vector<std::string> found = Formatted(diagnosis);
    std::string all;
    for (const std::string& line : found) all += line + "\n";
    // An assertion that stops the test: the loop below indexes both lists with one counter and
    // relies on their equal length.
    ASSERT_EQ(found.size(), GetParam().findings.size()) << all;
    EXPECT_EQ(diagnosis.FindingCount, found.size()) << all;
    EXPECT_EQ(diagnosis.IsClean(), found.empty());
    // rfind with position 0 can match only at the start, so each expected text is a prefix and may
    // leave out the end of a long message.
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].rfind(GetParam().findings[i], 0), 0u) << all;
}

// The explicit lengths 20 and 14 keep the zero bytes that a plain literal would end at, and the
// split after \0 stops the following 5 from joining the octal escape. In
// OverwritingWithOtherBytes, record 2 turns 11 into 22 at 0x0010; records 3 and 4 write 22 there
// again, which is no finding, and the 33 goes to an address not written before. In
// DataAtOrPastTheImageEnd, one byte from record 2 and two from record 3 make the 3 dropped bytes,
// reported once at the first.
INSTANTIATE_TEST_SUITE_P(
    Findings, HexDiagnosisCases,
    ::testing::Values(
        // Clean files. The worked example's second record runs past 0x3FFF: it was aimed at the
        // image's end, so its two dropped bytes are no finding.
        DiagnosisCase{"WorkedExampleIsClean", kWorkedExample, {}},
        DiagnosisCase{"CrLfBlankLinesTrailingSpacesAndCtrlZAtTheEnd",
                      "\r\n:0400000001020304F2  \r\n\t\r\n:00000001FF\r\n:00000001FF\r\n\x1a",
                      {}},

        // Nothing from the file reaches the image.
        DiagnosisCase{"EmptyFile", "", {"f: no data record stored", "f: no end-of-file record"}},
        DiagnosisCase{"PngRenamed",
                      std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20),
                      {"f:1: ignored: not a record (a record starts with ':')",
                       "f: no data record stored", "f: no end-of-file record"}},
        DiagnosisCase{"ExtendedLinearAddressFirst",
                      ":020000040000FA\n:0100000055AA\n" + kEnd,
                      {"f:1: the reading ends at this extended linear address record (type 04): "
                       "1 data record after it was not read",
                       "f: no data record stored"}},
        DiagnosisCase{"LeadingSpaceHidesTheRecord",
                      " :0100000011EE\n" + kEnd,
                      {"f:1: ignored: not a record", "f: no data record stored"}},

        // The record's own text.
        DiagnosisCase{"WrongChecksum",
                      ":0100000011FF\n" + kEnd,
                      {"f:1: wrong checksum: the record says FF, its bytes give EE"}},
        DiagnosisCase{"TooShortForItsChecksum",
                      ":01000000AB\n:0200100001F\n" + kEnd,
                      {"f:1: the record has 11 characters where its byte count needs 13",
                       "f:2: the record has 12 characters where its byte count needs 15"}},
        DiagnosisCase{"NotHexInEachField",
                      ":0G000000AB54\n:01000Z00AB54\n:010001ZZ42BD\n:01000200A+54\n"
                      ":0100030011E \n" +
                          std::string(":01000400\0"
                                      "5F9\n",
                                      14) +
                          kEnd,
                      {"f:1: 'G' in the record's byte count is not a hexadecimal digit",
                       "f:2: 'Z' in the record's address", "f:3: 'Z' in the record's type",
                       "f:4: '+' in the record's data", "f:5: ' ' in the record's checksum",
                       "f:6: \\x00 in the record's data"}},
        DiagnosisCase{"TextAfterTheChecksum",
                      ":0100000011EE junk\n" + kEnd,
                      {"f:1: 5 characters after the checksum are not read"}},
        DiagnosisCase{
            "CarriageReturnsOnlyMakeOneLine",
            ":0100000011EE\r:0100010022DC\r:00000001FF\r",
            {"f:1: 27 characters after the checksum are not read", "f: no end-of-file record"}},
        DiagnosisCase{"ColonLineTooShortToBeARecord",
                      ":00000001F\n:0100000011EE\n" + kEnd,
                      {"f:1: ignored: a record needs at least 11 characters, this line has 10"}},

        // What ended the reading, when data records follow it.
        DiagnosisCase{"DataAfterTheEndRecord",
                      ":0100000011EE\n" + kEnd + ":0100010022DC\n:0100020033CA\n",
                      {"f:2: the reading ends at this end-of-file record (type 01): 2 data "
                       "records after it were not read"}},
        DiagnosisCase{"StartAddressRecord",
                      ":0100000011EE\n:0400000300000000F9\n:0100010022DC\n" + kEnd,
                      {"f:2: the reading ends at this start segment address record (type 03): "
                       "1 data record after it was not read"}},
        DiagnosisCase{"UnknownTypeAndNoEndRecord",
                      ":0100000011EE\n:00000007F9\n:0100010022DC\n",
                      {"f:2: the reading ends at this record of type 07: 1 data record",
                       "f: no end-of-file record"}},
        DiagnosisCase{"CtrlZ",
                      ":0100000011EE\x1a\n:0100010022DC\n" + kEnd,
                      {"f:1: the reading ends at a Ctrl-Z character on this line: 1 data record "
                       "after it was not read"}},
        DiagnosisCase{"NonDataRecordsAfterTheEndAreNoFinding",
                      ":0100000011EE\n:0400000500000000F7\n" + kEnd,
                      {}},

        // Where the data goes.
        DiagnosisCase{"DataAtOrPastTheImageEnd",
                      ":0100000011EE\n:0140000011AE\n:02FFFF001122CD\n" + kEnd,
                      {"f:2: 3 data bytes at 0x4000 and above dropped, the first in this record"}},
        DiagnosisCase{"OverwritingWithOtherBytes",
                      ":0100100011DE\n:0100100022CD\n:0100100022CD\n:02001000223399\n" + kEnd,
                      {"f:2: overwrites 1 byte that an earlier record set to another value, "
                       "first at 0x0010 (11 becomes 22)"}},
        DiagnosisCase{"MissingEndRecordOnly", ":0100000011EE\n", {"f: no end-of-file record"}}),
    [](const auto& info) { return info.param.name; });

TEST(HexDiagnosis, TheSampleFileIsClean) {
    HexDiagnosis diagnosis;
    ReadHexFile((std::filesystem::path(BRAVIK_SOURCE_DIR) / "docs" / "sample.hex").string(),
                &diagnosis);
    // The message is evaluated only on failure, when there is a finding to show; at(0) on the
    // empty list of a clean file would throw.
    EXPECT_TRUE(diagnosis.IsClean()) << FormatFinding("sample.hex", diagnosis.Findings.at(0));
    EXPECT_TRUE(diagnosis.HasFileData);
}

TEST(HexDiagnosis, KeepsTheFirstFindingsOfAKindAndCountsTheRest) {
    std::string content;
    // The right checksum is EE, so every line is wrong in the same way. All of them store 11 at
    // address 0, so no overwriting finding mixes in.
    for (int i = 0; i < 25; ++i) content += ":0100000011FF\n";
    const HexDiagnosis diagnosis = Diagnose(content + kEnd);
    EXPECT_EQ(diagnosis.FindingCount, 25u);
    const std::vector<std::string> found = Formatted(diagnosis);
    // Ten findings are kept, then one summary line. FindingCount still says 25, so it can exceed
    // the length of the list.
    ASSERT_EQ(found.size(), CHexInspector::FINDINGS_KEPT_PER_KIND + 1);
    EXPECT_EQ(found[9].rfind("f:10: wrong checksum", 0), 0u);
    EXPECT_EQ(found[10], "f: and 15 more records with a wrong checksum after line 10");
}

TEST(HexDiagnosis, ALineLongerThanAnyRecordIsReported) {
    // Byte count FF is the largest two digits can express: 9 characters of header, 510 of data and
    // 2 of checksum make 521, the longest possible record.
    std::string line = ":FF000000";
    // Starts at the byte count; address and type are zero and add nothing to the sum.
    unsigned sum = 0xFF;
    for (int i = 0; i < 255; ++i) {
        line += "5A";
        sum += 0x5A;
    }
    char checksum[8];
    // The checksum brings the sum of all bytes to 0 modulo 256. Here the sum is 0x5AA5, its low
    // byte A5, so the checksum is 5B. The outer mask matters when the low byte is 0: 0x100 would
    // otherwise print as three digits.
    std::snprintf(checksum, sizeof checksum, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    // First the record at its full length with a plain line end, to show that the length alone is
    // no finding.
    const HexDiagnosis clean = Diagnose(line + checksum + "\r\n" + kEnd);
    EXPECT_TRUE(clean.IsClean()) << FormatFinding("f", clean.Findings.at(0));
    // The same record with 4,096 more characters. The finding then gives no count, unlike the one
    // for a short text after the checksum.
    const HexDiagnosis longLine =
        Diagnose(line + checksum + "  " + std::string(4096, 'x') + "\n" + kEnd);
    ASSERT_EQ(Formatted(longLine),
              std::vector<std::string>{"f:1: the line goes on long after the checksum: the rest "
                                       "is not read"});
}

TEST(HexDiagnosis, AReadingThatFailsLeavesTheDiagnosisAlone) {
    TempDir dir;
    HexDiagnosis diagnosis;
    // A marker value that neither reading would produce, so any write to the diagnosis shows.
    diagnosis.FindingCount = 42;
    // The first record has a wrong checksum, a finding by itself, before the second is too short
    // and throws. The finding must not reach the caller's object.
    EXPECT_THROW(ReadHexFile(dir.Write("short.hex", ":0100000011FF\n:0400100001020\n"), &diagnosis),
                 CHexFormatError);
    EXPECT_THROW(ReadHexFile(dir.File("missing.hex"), &diagnosis), CFileOpenError);
    EXPECT_EQ(diagnosis.FindingCount, 42u);
}

}  // namespace
}  // namespace bravik
