// The checks before a flash as bravik-cli download answers them: the shared table, run between
// real processes over a simulated device, with the same refusal, reason and record as every other
// front end.
#include <gtest/gtest.h>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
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
        if (c.Pin) args.insert(args.end(), {"--expect-checksum", c.PinText});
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

}  // namespace
}  // namespace bravik::cli
