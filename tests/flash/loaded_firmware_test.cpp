// The checks before a flash, decided by the engine, and the records they give.
#include "flash/loaded_firmware.h"

#include <gtest/gtest.h>

#include "flash/flash_job.h"
#include "flash/record_writer.h"
#include "support/flash_check_cases.h"
#include "support/log_records.h"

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
        firmware->SetPin({c.Pin, PIN_COMMAND_LINE});
        if (c.Rewrite) dir.Write(c.FileName + ".hex", *c.Rewrite);

        const FlashCheck check = firmware->Check(c.Consent, firmware->HasChangedOnDisk());
        EXPECT_EQ(check.Refusal, c.Refusal);
        EXPECT_EQ(check.Reason, c.ReasonFor(firmware->GetFile()));

        // The record: a refusal's, or a device's that was sent the file.
        const std::filesystem::path log = dir.path() / "flash.jsonl";
        CRecordWriter writer(log, firmware->Source(MODE_CLI, check));
        if (check.Allowed()) {
            FlashOutcome sent;
            sent.Result = FlashResult::Success;
            sent.Opened = true;
            writer.Add(sent);
        } else {
            writer.AddRefusal(check, std::chrono::system_clock::now());
        }
        const auto records = test::ReadLogRecords(log);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["result"], c.Sent ? "success" : "refused");
        EXPECT_EQ(records[0].value("reason", ""), c.ReasonFor(firmware->GetFile()));
        EXPECT_EQ(records[0].value("forced", false), c.Forced);
        EXPECT_EQ(records[0]["seconds"], 0) << "a refusal spends no time on a device";
        EXPECT_EQ(records[0].contains("expected"), c.Pin.has_value());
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

TEST(LoadedFirmwareTest, NothingLoadedIsRefusedWithoutARecord) {
    const FlashCheck check = CLoadedFirmware().Check(true);
    EXPECT_EQ(check.Refusal, FlashRefusal::NoFile);
    EXPECT_FALSE(check.Recorded());
}

}  // namespace
}  // namespace bravik::flash
