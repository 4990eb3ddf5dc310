// The HEX file as a real bravik-cli reads it: from a pipe or a FIFO, once, and what was read and
// checked is what every device gets; a device as the file is refused at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "cli/cli_fixtures.h"
#include "cli/cli_process.h"
#include "cli/commands.h"
#include "support/isolated_flash_log.h"
#include "support/simulated_machine.h"

namespace bravik::cli {
namespace {

using test::kHex;
using test::Targets;

using namespace std::chrono_literals;
using test::CCliProcess;

BRAVIK_ISOLATE_FLASH_LOG();

void ExpectTheHexFlashed(test::CSimulatedMachine& machine) {
    const sim::TransferReport transfer = machine.NextTransfer().second;
    EXPECT_TRUE(transfer.Complete) << sim::FormatSummary(transfer);
    EXPECT_EQ(ImageChecksum(transfer.Image), 0xBA43);
}

TEST(CliHexInput, APipedFileIsReadOnceAndFlashed) {
    test::CSimulatedMachine machine(Targets(1));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::write(ends[1], kHex, sizeof kHex - 1), static_cast<ssize_t>(sizeof kHex - 1));
    ::close(ends[1]);  // as `cat f.hex |` ends its output
    CCliProcess run({"download", "/dev/stdin"}, {.Stdin = ends[0]});
    ::close(ends[0]);
    EXPECT_EQ(run.Wait(), EXIT_OK) << run.Err();
    EXPECT_EQ(run.Out(), test::Success(machine.Node(7)));
    ExpectTheHexFlashed(machine);
}

TEST(CliHexInput, AFifoIsFlashedOnceItsWriterComes) {
    test::CSimulatedMachine machine(Targets(1));
    const std::string fifo = machine.WriteFile("unused", "") + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CCliProcess run({"download", fifo});
    std::this_thread::sleep_for(200ms);  // the program waits for the writer
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, kHex, sizeof kHex - 1), static_cast<ssize_t>(sizeof kHex - 1));
    ::close(fd);
    EXPECT_EQ(run.Wait(), EXIT_OK) << run.Err();
    EXPECT_EQ(run.Out(), test::Success(machine.Node(7)));
    ExpectTheHexFlashed(machine);
}

TEST(CliHexInput, ADeviceAsTheFileIsRefusedAtOnce) {
    test::CSimulatedMachine machine(Targets(1));
    const std::string bin = machine.WriteFile("out.bin", "");
    const std::vector<std::vector<std::string>> commands = {
        {"check", "/dev/zero"},    {"checksum", "/dev/zero"}, {"convert", "/dev/zero", bin},
        {"download", "/dev/zero"}, {"watch", "/dev/zero"},
    };
    for (const auto& args : commands) {
        CCliProcess run(args);
        EXPECT_EQ(run.Wait(), EXIT_FILE) << args[0];  // a hang would end in the wait's limit
        EXPECT_EQ(run.Err(), "bravik-cli: cannot open /dev/zero: Is a device, not a file\n")
            << args[0];
    }
    EXPECT_FALSE(machine.Tree().WaitForTransfer(0s));
}

}  // namespace
}  // namespace bravik::cli
