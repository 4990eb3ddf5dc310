// bravik-cli's flash log around a real run, as separate processes: a log that cannot take the
// record (a FIFO nobody reads, a lock another process holds, the HEX file, a device node) costs a
// warning and the record printed on stderr, never a hang or a failed flash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
#include "support/isolated_flash_log.h"
#include "support/simulated_machine.h"
#include "support/temp_dir.h"

namespace bravik::cli {
namespace {

using test::kHex;
using test::Targets;

using namespace std::chrono_literals;
using Machine = test::CSimulatedMachine;
using test::CCliProcess;

const char kRecordPrefix[] = "bravik-cli: unlogged record: ";

BRAVIK_ISOLATE_FLASH_LOG();

// Runs `download hex --log log` to its end: it must flash (exit 0), warn once that the log
// cannot be written for `reason`, and print the record it could not log on stderr. Returns
// stderr.
std::string DownloadWithRefusedLog(Machine& machine, const std::string& hex, const std::string& log,
                                   const std::string& reason) {
    CCliProcess run({"download", hex, "--log", log});
    EXPECT_EQ(run.Wait(), EXIT_OK) << log << '\n' << run.Err();
    EXPECT_EQ(run.Out(), test::Success(machine.Node(7))) << log;
    EXPECT_TRUE(machine.NextTransfer().second.Complete) << log;
    std::string err = run.Err();
    const std::string warning =
        "bravik-cli: warning: cannot write the flash log " + log + ": " + reason;
    EXPECT_NE(err.find(warning), std::string::npos) << err;
    EXPECT_EQ(err.find(warning), err.rfind(warning)) << "warned more than once\n" << err;
    std::istringstream lines(err);
    int records = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(kRecordPrefix, 0) != 0) continue;
        const auto record = nlohmann::json::parse(line.substr(sizeof kRecordPrefix - 1));
        EXPECT_EQ(record["result"], "success") << line;
        EXPECT_EQ(record["file"], hex) << line;
        EXPECT_EQ(record["checksum"], "BA43") << line;
        ++records;
    }
    EXPECT_EQ(records, 1) << err;
    return err;
}

TEST(CliRunLog, AFifoNobodyReadsIsRefusedAndTheRunEnds) {
    Machine machine(Targets(1));
    const std::string hex = machine.WriteFile("f.hex", kHex);
    const std::string fifo = machine.WriteFile("fifo", "");
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string err = DownloadWithRefusedLog(machine, hex, fifo, "not a regular file");
    EXPECT_EQ(err.rfind("bravik-cli: warning:", 0), 0u) << "warned before the flash\n" << err;
}

// Neither the file being flashed (by any name) nor a device node, the target's own included,
// gets a record written into it.
TEST(CliRunLog, TheHexFileAndDeviceNodesAreNeverWritten) {
    Machine machine(Targets(1));
    const std::string hex = machine.WriteFile("f.hex", kHex);
    const std::string link = machine.WriteFile("link.hex", "");
    std::filesystem::remove(link);
    std::filesystem::create_hard_link(hex, link);
    const struct {
        std::string log, reason;
    } cases[] = {
        {hex, "it is the HEX file being flashed"},
        {link, "it is the HEX file being flashed"},
        {"/dev/null", "not a regular file"},
        {machine.Node(7), "not a regular file"},  // the pseudo-terminal the target listens on
    };
    for (const auto& c : cases) {
        const std::string err = DownloadWithRefusedLog(machine, hex, c.log, c.reason);
        EXPECT_EQ(err.rfind("bravik-cli: warning:", 0), 0u) << "warned before the flash\n" << err;
    }
    EXPECT_EQ(test::ReadAll(hex), kHex);
}

// A process that holds a lock on the log for as long as it likes: the run waits a moment for it,
// then warns and ends.
TEST(CliRunLog, ALogLockedByAnotherProcessIsAWarningAfterAWhile) {
    Machine machine(Targets(1));
    const std::string hex = machine.WriteFile("f.hex", kHex);
    const std::string log = machine.WriteFile("log.jsonl", "");
    int release[2], ready[2];
    ASSERT_EQ(::pipe(release), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Holds a shared lock until the test closes its end of `release`.
        ::close(release[1]);
        const int fd = ::open(log.c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        char byte;
        while (::read(release[0], &byte, 1) != 0) {
        }
        ::_exit(0);
    }
    ::close(release[0]);
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the holder could not lock the log";
    DownloadWithRefusedLog(machine, hex, log, "locked by another program for more than 2 s");
    EXPECT_EQ(test::ReadAll(log), "");
    ::close(release[1]);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace bravik::cli
