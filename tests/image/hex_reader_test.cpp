// The Intel HEX reader: its line model, record rules and failures.
#include "image/hex_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "image/errors.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

using test::TempDir;

// HexDigitValue has no error result, so a digit worth 0 and a character that is no digit look
// alike to its callers. The loop runs each value in upper and lower case; tolower leaves 0 to 9 as
// they are.
TEST(HexDigitValue, ReadsBothCasesAndCountsEverythingElseAsZero) {
    const std::string digits = "0123456789ABCDEF";
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(HexDigitValue(digits[v]), v);
        EXPECT_EQ(HexDigitValue(static_cast<char>(std::tolower(digits[v]))), v);
    }
    // The length 11 is needed because the literal holds a NUL, at which a plain conversion to
    // std::string would stop, dropping 0x80 and 0xFF. Those two are negative where char is signed.
    for (char c : std::string(" +-GZgz:\0\x80\xff", 11)) EXPECT_EQ(HexDigitValue(c), 0) << int(c);
}

// The second argument is the position of the high digit, not a byte number. Only a high digit past
// the end throws: in "12F", position 2 gives F and no low digit, so 0xF0, while position 3 would
// throw.
TEST(HexByteAt, ReadsPairsAndTheEndOfTheLine) {
    EXPECT_EQ(HexByteAt("0a", 0), 0x0A);
    EXPECT_EQ(HexByteAt("0A", 0), 0x0A);
    EXPECT_EQ(HexByteAt("x1F", 1), 0x1F);
    EXPECT_EQ(HexByteAt("ZZ", 0), 0x00);
    EXPECT_EQ(HexByteAt("12F", 2), 0xF0) << "a missing low digit reads as 0";
    EXPECT_THROW(HexByteAt("12", 2), std::invalid_argument) << "a pair starting at the end";
    EXPECT_THROW(HexByteAt("12", 3), std::invalid_argument);
    EXPECT_THROW(HexByteAt("", 0), std::invalid_argument);
}

// One file, and the bytes it must leave in the image (every other byte stays 0xFF).
struct ReaderCase {
    const char* name;
    std::string content;
    // Keyed by image address; an address without an entry is expected to be erased.
    std::map<std::size_t, std::uint8_t> stored;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name when a test fails.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class HexReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(HexReaderCases, StoresExactlyTheExpectedBytes) {
    TempDir dir;
    const std::string path = dir.Write("case.hex", GetParam().content);
    const FirmwareImage image = ReadHexFile(path);
    HexDiagnosis diagnosis;
    // The first read passes no diagnosis, so both ways of calling the reader must give the same
    // image.
    EXPECT_EQ(ReadHexFile(path, &diagnosis), image) << "diagnosing must not change the reading";
    for (std::size_t a = 0; a < IMAGE_SIZE; ++a) {
        const auto it = GetParam().stored.find(a);
        const std::uint8_t expected = it == GetParam().stored.end() ? ERASED_BYTE : it->second;
        ASSERT_EQ(image[a], expected) << "address " << a;
    }
}

// The second record starts at 0x3FFE with four bytes: 0x11 and 0x22 fill the last two addresses,
// while 0x33 and 0x44 would fall on 0x4000 and 0x4001 and are dropped.
const std::string kWorkedExample = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

// Names must be unique and alphanumeric, as the lambda turns them into test names. In
// ":01000000\r5" the carriage return is the high digit, worth 0, so 0x05 is stored. ":00000001F"
// has ten characters, one too few for an end record, so reading goes on. At 0xFFFF the second byte
// must not wrap round to address 0. The NUL case splits its literal because "\05" would be one
// octal escape, and gives length 12 to keep what follows the NUL.
INSTANTIATE_TEST_SUITE_P(
    LineModelAndRecords, HexReaderCases,
    ::testing::Values(
        ReaderCase{"WorkedExample",
                   kWorkedExample,
                   {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0x3FFE, 0x11}, {0x3FFF, 0x22}}},
        ReaderCase{"EmptyFile", "", {}},
        ReaderCase{"CrLfReadsLikeLf",
                   ":0400000001020304F2\r\n:00000001FF\r\n",
                   {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        ReaderCase{"LastLineWithoutLineFeed", ":0100000055AA", {{0, 0x55}}},
        ReaderCase{"CarriageReturnElsewhereIsACharacter", ":01000000\r5", {{0, 0x05}}},
        ReaderCase{"ExtendedLinearAddressEndsReading", ":020000040000FA\n:0100000055AA\n", {}},
        ReaderCase{"StartAddressEndsReading",
                   ":0100000011EE\n:0400000300000000F9\n:0100010022DC\n",
                   {{0, 0x11}}},
        ReaderCase{"NothingAfterEndRecord", ":00000001FF\n:0100000055AA\n", {}},
        ReaderCase{"TypeZZCountsAsData", ":010000ZZ42\n", {{0, 0x42}}},
        ReaderCase{"TypeOfSpacesCountsAsData", ":010000  42\n", {{0, 0x42}}},
        ReaderCase{"LowerCaseDigits", ":01000000ab\n", {{0, 0xAB}}},
        ReaderCase{"ElevenCharactersIsARecord", ":01000000AB", {{0, 0xAB}}},
        ReaderCase{"TenCharactersIsNotARecord", ":00000001F\n:0100000011\n", {{0, 0x11}}},
        ReaderCase{
            "RecordAcrossTheImageEnd", ":043FFE001122334415\n", {{0x3FFE, 0x11}, {0x3FFF, 0x22}}},
        ReaderCase{"RecordAtOrPastTheImageEnd", ":0140000011AE\n:02FFFF001122CD\n", {}},
        ReaderCase{"MissingLowDigitOfLastByte", ":0200000001F", {{0, 0x01}, {1, 0xF0}}},
        ReaderCase{"ShortLineOutsideTheImageIsNoError", ":0440000000\n", {}},
        ReaderCase{"LaterRecordWins", ":0100100011DE\n:0100100022CD\n", {{0x10, 0x22}}},
        ReaderCase{"ByteCountZeroStoresNothing", ":00001000F0\n:0100000011EE\n", {{0, 0x11}}},
        ReaderCase{"CtrlZEndsTheInput", ":0100000011EE\x1a\n:0100010022DC\n", {{0, 0x11}}},
        ReaderCase{"TextBeforeCtrlZFormsALine", ":0100000011\x1a", {{0, 0x11}}},
        ReaderCase{"NonRecordLinesAreSkipped",
                   "\n; comment\n :0100000011EE\n\xEF\xBB\xBF:0100000022\n:0100050033C7\n",
                   {{5, 0x33}}},
        ReaderCase{"NulBytesAreTakenAsTheyAre",
                   std::string(":01000000\0"
                               "5\n",
                               12),
                   {{0, 0x05}}},
        ReaderCase{"ChecksumNeverRead", ":0100000011FF\n", {{0, 0x11}}}),
    [](const auto& info) { return info.param.name; });

TEST(HexReader, ReadsAVeryLongLineInConstantMemory) {
    // 255 data bytes, then a megabyte of junk on the same line; a CR LF ends it.
    std::string line = ":FF000000";
    for (int i = 0; i < 255; ++i) line += "5A";
    line += std::string(1 << 20, 'x') + "\r\n:0101000077\n";
    TempDir dir;
    const FirmwareImage image = ReadHexFile(dir.Write("long.hex", line));
    for (int a = 0; a < 255; ++a) ASSERT_EQ(image[a], 0x5A);
    // The byte count 0xFF covers addresses 0 to 254. Had the junk been stored, "xx" would have put
    // 0x00 here.
    EXPECT_EQ(image[255], 0xFF);
    EXPECT_EQ(image[0x100], 0x77);
}

TEST(HexReader, CarriageReturnBeforeLineFeedIsDroppedAcrossReadBlocks) {
    // The record needs its CR as the high digit of byte 1; once the CR is dropped, byte 1 is
    // missing. The CR is the last byte of the first 64 KiB block, the LF the first of the next.
    const std::string record = ":0200000012";
    // The filler is 65536 - 1 - 11 - 1 = 65523 characters. Its line feed is at offset 65523, the
    // record at 65524 to 65534 and the CR at 65535.
    std::string content(64 * 1024 - 1 - record.size() - 1, '#');
    content += "\n" + record + "\r\n";
    ASSERT_EQ(content.find('\r'), 64u * 1024 - 1);
    TempDir dir;
    try {
        ReadHexFile(dir.Write("split.hex", content));
        FAIL() << "expected CHexFormatError";
    } catch (const CHexFormatError& error) {
        EXPECT_EQ(error.lineNumber(), 2u);
        // Data bytes count from 0: "12" is byte 0. A CR kept in the line would read as 0x00 for
        // byte 1, and nothing would be thrown.
        EXPECT_EQ(error.dataByteIndex(), 1u);
    }
}

TEST(HexReader, RecordEndingBeforeADataByteNamesFileLineAndByte) {
    TempDir dir;
    const std::string path = dir.Write("short.hex", ":0100000011EE\n\n:0400100001020\n");
    try {
        ReadHexFile(path);
        FAIL() << "expected CHexFormatError";
    } catch (const CHexFormatError& error) {
        EXPECT_EQ(error.path(), path);
        EXPECT_EQ(error.lineNumber(), 3u);
        EXPECT_EQ(error.dataByteIndex(), 3u);
        EXPECT_EQ(std::string(error.what()),
                  path + ":3: data byte 3 is missing: the record ends too early");
    }
}

TEST(HexReader, UnopenableFilesAreOpenErrors) {
    TempDir dir;
    EXPECT_THROW(ReadHexFile(dir.File("missing.hex")), CFileOpenError);
    // POSIX lets a folder be opened for reading and fails only the read, yet the reader must still
    // report it as an open error.
    EXPECT_THROW(ReadHexFile(dir.path().string()), CFileOpenError) << "a folder";
}

}  // namespace
}  // namespace bravik
