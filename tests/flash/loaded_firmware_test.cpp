// The checks before a flash, decided by the engine, and the records they give.
#include "flash/loaded_firmware.h"

#include <gtest/gtest.h>

#include "flash/flash_job.h"
#include "flash/record_writer.h"
#include "image/errors.h"
#include "support/check_record.h"
#include "support/flash_check_cases.h"

namespace bravik::flash {
namespace {

using test::FlashCheckCase;

TEST(LoadedFirmwareTest, EveryCaseOfTheTableGetsItsAnswerAndItsRecord) {
    for (const FlashCheckCase& c : test::FlashCheckCases()) {
        SCOPED_TRACE(c.Name);
        test::TempDir dir;
        const std::string path = c.WriteFile(dir);
        std::optional<CLoadedFirmware> firmware = CLoadedFirmware::Read(path);
        ASSERT_TRUE(firmware);
        firmware->SetPin(c.PinFrom(PIN_COMMAND_LINE));
        if (c.Rewrite) dir.Write(c.FileName + ".hex", *c.Rewrite);

        const FlashCheck check = firmware->Check(c.Consent, firmware->HasChangedOnDisk());
        EXPECT_EQ(check.Refusal, c.Refusal);
        EXPECT_EQ(check.Reason, c.ReasonFor(firmware->GetFile()));

        const auto records = test::RecordOfCheck(*firmware, check, dir.path() / "flash.jsonl");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["result"], c.Sent ? "success" : "refused");
        EXPECT_EQ(records[0].value("reason", ""), c.ReasonFor(firmware->GetFile()));
        EXPECT_EQ(records[0].value("forced", false), c.Forced);
        EXPECT_EQ(records[0]["seconds"], 0) << "a refusal spends no time on a device";
        EXPECT_EQ(records[0].contains("expected"), c.HasPin());
    }
}

TEST(LoadedFirmwareTest, ForcedIsSaidOnlyOfADeviceThatWasSentSomething) {
    test::TempDir dir;
    const std::string path = dir.Write("f.hex", test::FlashCheckCases()[2].Contents);
    std::optional<CLoadedFirmware> firmware = CLoadedFirmware::Read(path);
    ASSERT_TRUE(firmware && firmware->HasFindings());
    const FlashCheck check = firmware->Check(true);
    ASSERT_TRUE(check.Allowed() && check.Forced);
    const CRecordWriter writer({}, firmware->Source(MODE_STATION, check));

    FlashOutcome neverOpened;  // no device found, or busy: nothing of the file went anywhere
    FlashOutcome cutShort;     // the transfer failed after the command report
    cutShort.Opened = true;
    cutShort.Incomplete = true;
    EXPECT_FALSE(writer.Make(neverOpened).Forced);
    EXPECT_TRUE(writer.Make(cutShort).Forced);
    EXPECT_FALSE(writer.MakeRun(FlashResult::Error, {}, "no device").Forced);
}

TEST(LoadedFirmwareTest, AReadingGivesImageChecksumFindingsAndTheAbsolutePath) {
    test::TempDir dir;
    // Four bytes at 0 and four at the image's end.
    const std::string hex =
        dir.Write("example.hex", ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n");
    const std::optional<CLoadedFirmware> firmware = CLoadedFirmware::Read(hex);
    ASSERT_TRUE(firmware && firmware->IsLoaded());
    EXPECT_EQ(firmware->GetChecksum(), 0xBA43);
    EXPECT_EQ(firmware->GetFile(), dir.File("example.hex"));
    EXPECT_FALSE(firmware->HasFindings());

    // A file that stored nothing is loaded all the same (its findings say why it is not sent).
    const std::optional<CLoadedFirmware> erased =
        CLoadedFirmware::Read(dir.Write("erased.hex", ":020000040000FA\n:0100000011EE\n"));
    ASSERT_TRUE(erased);
    EXPECT_EQ(erased->GetChecksum(), 0xC000);
    EXPECT_FALSE(erased->GetDiagnosis().HasFileData);
}

#ifndef _WIN32
// A link is recorded as the file it led to, whose bytes were read: a "current.hex" that is later
// pointed at another release still names the one that was sent.
TEST(LoadedFirmwareTest, ALinkIsRecordedAsTheFileItLedTo) {
    test::TempDir dir;
    const std::string release = dir.Write("release-2.hex", ":0100000011EE\n:00000001FF\n");
    std::filesystem::create_directory(dir.path() / "line");
    std::filesystem::create_symlink("../release-2.hex", dir.path() / "line" / "current.hex");
    const std::optional<CLoadedFirmware> firmware =
        CLoadedFirmware::Read(dir.File("line/../line/current.hex"));
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->GetFile(), release);
    const auto records =
        test::RecordOfCheck(*firmware, firmware->Check(FlashConsent{}), dir.path() / "flash.jsonl");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["file"], release);
}
#endif

TEST(LoadedFirmwareTest, AReadingThatFailsGivesNothingAndSaysWhy) {
    test::TempDir dir;
    std::error_code openError;
    EXPECT_FALSE(CLoadedFirmware::Read(dir.File("missing.hex"), &openError));
    EXPECT_EQ(openError, std::errc::no_such_file_or_directory);
    EXPECT_THROW(CLoadedFirmware::Read(dir.Write("short.hex", ":0400100001020\n")),
                 CHexFormatError);
}

// The checksum lets one file in 65,536 through; a SHA-256 pin only the file it names. It is the
// file's SHA-256 (what sha256sum prints), so a file with the same records and the same image but
// other line ends is not the approved one either.
TEST(LoadedFirmwareTest, ASha256PinSendsOnlyTheFileItNames) {
    test::TempDir dir;
    const std::string approved = ":0100000011EE\n:00000001FF\n";
    const std::optional<CLoadedFirmware> firmware =
        CLoadedFirmware::Read(dir.Write("approved.hex", approved));
    const std::optional<CLoadedFirmware> sameImage =
        CLoadedFirmware::Read(dir.Write("crlf.hex", ":0100000011EE\r\n:00000001FF\r\n"));
    ASSERT_TRUE(firmware && sameImage);
    ASSERT_EQ(firmware->GetImageSha256(), sameImage->GetImageSha256());
    const std::string pinned = firmware->GetFileSha256();
    const std::string other = sameImage->GetFileSha256();
    ASSERT_NE(pinned, other);

    CLoadedFirmware met = *firmware;
    met.SetPin({std::nullopt, PIN_COMMAND_LINE, pinned});
    const FlashCheck allowed = met.Check(false);
    EXPECT_TRUE(allowed.Allowed()) << allowed.Reason;

    CLoadedFirmware notMet = *sameImage;
    notMet.SetPin({std::nullopt, PIN_COMMAND_LINE, pinned});
    const FlashCheck refused = notMet.Check(false);
    EXPECT_EQ(refused.Refusal, FlashRefusal::PinNotMet);
    EXPECT_EQ(refused.Reason, "The file's SHA-256 is " + other + ", not the expected " + pinned +
                                  "; nothing was sent.");

    // The record keeps both fingerprints and, as "expected", the SHA-256 that was pinned.
    FlashRecord record;
    FillRecord(met.Source(MODE_CLI, allowed), record);
    EXPECT_EQ(record.FileSha256, pinned);
    EXPECT_EQ(record.ImageSha256, firmware->GetImageSha256());
    EXPECT_EQ(record.Expected, pinned);
    EXPECT_EQ(record.Pin, PIN_COMMAND_LINE);
}

TEST(LoadedFirmwareTest, ARecordWithoutAFileHasNoFingerprints) {
    FlashRecord record;
    FillRecord(CLoadedFirmware().Source(MODE_CLI, {}), record);
    const std::string line = FormatFlashRecord(record);
    EXPECT_EQ(line.find("sha256"), std::string::npos) << line;
}

TEST(LoadedFirmwareTest, NothingLoadedIsRefusedWithoutARecord) {
    const FlashCheck check = CLoadedFirmware().Check(true);
    EXPECT_EQ(check.Refusal, FlashRefusal::NoFile);
    EXPECT_FALSE(check.Recorded());
}

}  // namespace
}  // namespace bravik::flash
