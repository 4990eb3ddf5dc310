// bravik-cli's flash log around a real run, as separate processes: a log that cannot take the
// record (a FIFO nobody reads, a lock another process holds, the HEX file, a device node) costs a
// warning and the record printed on stderr, never a hang or a failed flash; `watch` keeps the
// records of a locked log, counted, until it is released or the watch ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
#include "support/held_log_lock.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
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
    test::CHeldLogLock lock(log);
    DownloadWithRefusedLog(machine, hex, log, "locked by another program for more than 2 s");
    EXPECT_EQ(test::ReadAll(log), "");
}

// `watch` with two devices plugged in and the log locked by another process: both are flashed,
// and their records wait for the log, counted on stderr.
class CliWatchLockedLog : public ::testing::Test {
protected:
    void SetUp() override {
        m_lock = std::make_unique<test::CHeldLogLock>(m_log);
        m_watch = std::make_unique<CCliProcess>(
            std::vector<std::string>{"watch", m_machine.WriteFile("f.hex", kHex), "--log", m_log});
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(m_machine.NextTransfer(20s).second.Complete);
        ASSERT_TRUE(m_watch->WaitForErr("bravik-cli: records waiting for the flash log " + m_log +
                                        ": 2 (locked by another program for more than 2 s)\n"))
            << m_watch->Err();
        EXPECT_EQ(test::ReadAll(m_log), "");
    }
    // The devices of the records in `records`, sorted.
    static std::vector<std::string> Devices(const std::vector<nlohmann::json>& records) {
        std::vector<std::string> devices;
        for (const nlohmann::json& record : records) {
            EXPECT_EQ(record["result"], "success") << record;
            devices.push_back(record["device"]);
        }
        std::sort(devices.begin(), devices.end());
        return devices;
    }
    std::vector<std::string> Nodes() const { return {m_machine.Node(12), m_machine.Node(7)}; }

    Machine m_machine{Targets(2)};
    const std::string m_log = m_machine.WriteFile("log.jsonl", "");
    std::unique_ptr<test::CHeldLogLock> m_lock;
    std::unique_ptr<CCliProcess> m_watch;
};

// Released, the log takes the records that waited, in the order the flashes ended (their lines on
// stdout), and watch says so.
TEST_F(CliWatchLockedLog, TheRecordsAreWrittenOnceTheLogIsReleased) {
    m_lock->Release();
    ASSERT_TRUE(
        m_watch->WaitForErr("bravik-cli: the flash log took the records that waited for it\n"))
        << m_watch->Err();
    const auto records = test::ReadLogRecords(m_log);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Devices(records), Nodes());
    const auto ended = test::Lines(m_watch->Out());
    ASSERT_EQ(ended.size(), 2u) << m_watch->Out();
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NE(ended[i].find(" " + records[i]["device"].get<std::string>() + " "),
                  std::string::npos)
            << ended[i];
    m_watch->Signal(SIGINT);
    EXPECT_EQ(m_watch->Wait(), EXIT_OK) << m_watch->Err();
    EXPECT_EQ(m_watch->Err().find("unlogged record"), std::string::npos) << m_watch->Err();
    EXPECT_EQ(test::ReadLogRecords(m_log).size(), 2u);
}

// Ended while the log is still locked, watch warns and prints the records it kept, each whole,
// as any run does with a record its log did not take.
TEST_F(CliWatchLockedLog, AnEndWhileTheLogIsLockedPrintsTheRecordsItKept) {
    m_watch->Signal(SIGTERM);
    EXPECT_EQ(m_watch->Wait(), EXIT_OK) << m_watch->Err();
    const std::string err = m_watch->Err();
    const std::string warning = "bravik-cli: warning: cannot write the flash log " + m_log +
                                ": locked by another program for more than 2 s; records it "
                                "cannot take are printed here\n";
    EXPECT_NE(err.find(warning), std::string::npos) << err;
    EXPECT_EQ(err.find(warning), err.rfind(warning)) << err;
    std::vector<nlohmann::json> printed;
    for (const std::string& line : test::Lines(err))
        if (line.rfind(kRecordPrefix, 0) == 0)
            printed.push_back(nlohmann::json::parse(line.substr(sizeof kRecordPrefix - 1)));
    EXPECT_EQ(Devices(printed), Nodes());
    m_lock->Release();
    EXPECT_EQ(test::ReadAll(m_log), "")
        << "given up, a record is not written behind the run's back";
}

}  // namespace
}  // namespace bravik::cli
