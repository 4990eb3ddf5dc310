// The checks before a flash as bravik-cli download answers them: the shared table, run between
// real processes over a simulated device, with the same refusal, reason and record as every other
// front end.
#include <gtest/gtest.h>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
#include "support/child_process.h"
#include "support/flash_check_cases.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"

namespace bravik::cli {
namespace {

using namespace std::chrono_literals;

BRAVIK_ISOLATE_FLASH_LOG();

TEST(CliFlashCheck, EveryCaseOfTheTableGetsItsAnswerAndItsRecord) {
    test::CSimulatedMachine machine(test::Targets(1));
    for (const test::FlashCheckCase& c : test::FlashCheckCases()) {
        // The command line reads its file once, as it starts: it cannot change after that.
        if (c.Rewrite) continue;
        SCOPED_TRACE(c.Name);
        const std::string hex = machine.WriteFile(c.FileName + ".hex", c.Contents);
        const std::string log = machine.WriteFile(c.FileName + ".jsonl", "");
        std::vector<std::string> args{"download", hex, "--log", log};
        if (c.Consent) args.push_back("--force");
        if (c.HasPin()) args.insert(args.end(), {"--expect-checksum", c.PinText});
        test::CCliProcess run(args);
        EXPECT_EQ(run.Wait(), c.Sent ? EXIT_OK : EXIT_FINDINGS) << run.Err();
        if (c.Sent) {
            EXPECT_TRUE(machine.NextTransfer().second.Complete);
        } else {
            EXPECT_FALSE(machine.Tree().WaitForTransfer(200ms)) << "nothing is sent";
        }

        const auto records = test::ReadLogRecords(log);
        ASSERT_EQ(records.size(), 1u);
        const std::string reason = c.ReasonFor(records[0]["file"]);
        EXPECT_EQ(records[0]["result"], c.Sent ? "success" : "refused");
        EXPECT_EQ(records[0].value("reason", ""), reason);
        EXPECT_EQ(records[0].value("forced", false), c.Forced);
        if (!c.Sent) {
            EXPECT_NE(run.Err().find("bravik-cli: " + reason), std::string::npos) << run.Err();
        }
    }
}

// What went into the device, exactly: the record's file_sha256 is what sha256sum prints for the
// file, image_sha256 what it prints for the image convert writes; a pin on the file's SHA-256
// sends that file and refuses one with the same image but other bytes, naming both values.
TEST(CliFlashCheck, RecordsTheFingerprintsAndHoldsToASha256Pin) {
    test::CSimulatedMachine machine(test::Targets(1));
    const std::string clean = ":0100000011EE\n:00000001FF\n";
    const std::string hex = machine.WriteFile("clean.hex", clean);
    // The same records with CR LF: the same image, no findings, other bytes.
    const std::string other = machine.WriteFile("other.hex", ":0100000011EE\r\n:00000001FF\r\n");
    const std::string bin = machine.WriteFile("clean.bin", "");

    auto sha256 = [](const std::string& file) {
        test::CCliProcess run({"checksum", "--sha256", file});
        EXPECT_EQ(run.Wait(), EXIT_OK) << run.Err();
        return run.Out().substr(0, run.Out().find('\n'));
    };
    test::CCliProcess convert({"convert", hex, bin});
    ASSERT_EQ(convert.Wait(), EXIT_OK) << convert.Err();
    const std::string fileSha256 = sha256(hex);
    ASSERT_EQ(fileSha256.size(), 64u);
    const std::string imageSha256 = [&] {
        // The image's own fingerprint, from the raw bytes, by sha256sum.
        const std::string out = machine.WriteFile("bin.sha256", "");
        test::ChildSetup setup;
        setup.Out = test::Stream::File;
        setup.OutFile = out;
        test::CChildProcess run("/usr/bin/sha256sum", {bin}, setup);
        EXPECT_EQ(run.Wait().ExitCode(), 0);
        return test::ReadAll(out).substr(0, 64);
    }();

    const std::string log = machine.WriteFile("pinned.jsonl", "");
    test::CCliProcess met({"download", hex, "--log", log, "--expect-checksum", fileSha256});
    ASSERT_EQ(met.Wait(), EXIT_OK) << met.Err();
    EXPECT_TRUE(machine.NextTransfer().second.Complete);
    test::CCliProcess notMet({"download", other, "--log", log, "--expect-checksum", fileSha256});
    EXPECT_EQ(notMet.Wait(), EXIT_FINDINGS);
    EXPECT_FALSE(machine.Tree().WaitForTransfer(200ms)) << "nothing is sent";

    const auto records = test::ReadLogRecords(log);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["result"], "success");
    EXPECT_EQ(records[0]["file_sha256"], fileSha256);
    EXPECT_EQ(records[0]["image_sha256"], imageSha256);
    EXPECT_EQ(records[0]["expected"], fileSha256);
    EXPECT_EQ(records[1]["result"], "refused");
    EXPECT_EQ(records[1]["image_sha256"], imageSha256);
    const std::string otherSha256 = records[1]["file_sha256"];
    EXPECT_NE(otherSha256, fileSha256);
    const std::string reason = "The file's SHA-256 is " + otherSha256 + ", not the expected " +
                               fileSha256 + "; nothing was sent.";
    EXPECT_EQ(records[1]["reason"], reason);
    EXPECT_NE(notMet.Err().find(reason), std::string::npos) << notMet.Err();
}

}  // namespace
}  // namespace bravik::cli
