// The real bravik-cli process under a file size limit (ulimit -f), never killed by SIGXFSZ:
// convert must fail with a message and exit 2, keep the old file, and leave no pending file; a
// flash record the log has no room for is a warning and the record on stderr, and leaves the log
// as it was, so that the next record, once there is room, is a whole line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "cli/commands.h"
#include "support/child_process.h"
#include "support/isolated_flash_log.h"
#include "support/temp_dir.h"

namespace bravik::cli {
namespace {

using test::ReadAll;
using test::TempDir;

BRAVIK_ISOLATE_FLASH_LOG();

const char kHex[] = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

// Runs bravik-cli with `args` under a file size limit of `bytes`, stderr to `errFile`; returns
// the wait status. The child starts with SIGXFSZ at its default action whatever this process
// has, so that only bravik-cli itself can ignore it.
int RunUnderFileSizeLimit(const std::vector<std::string>& args, std::optional<rlim_t> bytes,
                          const std::string& errFile) {
    test::CChildProcess child(BRAVIK_CLI, args,
                              {.Out = test::Stream::Inherit,
                               .Err = test::Stream::File,
                               .ErrFile = errFile,
                               .FileSizeLimit = bytes});
    return child.Wait().Status;
}

TEST(CliConvertProcess, FileSizeLimitIsAnErrorNotASignal) {
    TempDir dir;
    const std::string hex = dir.Write("a.hex", kHex);
    const std::string out = dir.Write("out.bin", "old contents");
    const std::string err =
        (dir.path().parent_path() / (dir.path().filename().string() + ".err")).string();
    const int status = RunUnderFileSizeLimit({"convert", hex, out}, 4096, err);
    const std::string message = ReadAll(err);
    std::filesystem::remove(err);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EXIT_FILE);
    EXPECT_EQ(message, "bravik-cli: cannot write " + out + ": File too large\n");
    EXPECT_EQ(ReadAll(out), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
        << "only a.hex and out.bin: the pending file is removed";
}

// A refused run (an unexpected checksum: no device needed) writes one record; under the limit the
// log, a few bytes short of it, cannot take the whole line.
TEST(CliRunLogProcess, ARecordPastTheFileSizeLimitIsPrintedAndLeavesTheLogWhole) {
    TempDir dir;
    const std::string hex = dir.Write("a.hex", kHex);
    std::string filler;
    while (filler.size() < 3900) filler += "{\"result\":\"success\"}\n";
    const std::string log = dir.Write("log.jsonl", filler);
    const std::string err = dir.File("err");
    const std::vector<std::string> args = {"download", hex,     "--expect-checksum",
                                           "0000",     "--log", log};
    int status = RunUnderFileSizeLimit(args, 4096, err);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), EXIT_FINDINGS);
    const std::string message = ReadAll(err);
    EXPECT_NE(
        message.find("bravik-cli: warning: cannot write the flash log " + log + ": File too large"),
        std::string::npos)
        << message;
    const std::string prefix = "bravik-cli: unlogged record: ";
    const std::size_t printed = message.find(prefix);
    ASSERT_NE(printed, std::string::npos) << message;
    const std::string line = message.substr(printed + prefix.size(),
                                            message.find('\n', printed) - printed - prefix.size());
    EXPECT_EQ(nlohmann::json::parse(line)["result"], "refused") << line;
    // Compared by size, so that a failure does not print the filler: the log only ever grows.
    EXPECT_EQ(ReadAll(log).size(), filler.size()) << "the log holds part of a record";

    status = RunUnderFileSizeLimit(args, std::nullopt, err);
    EXPECT_EQ(WEXITSTATUS(status), EXIT_FINDINGS);
    EXPECT_EQ(ReadAll(err).find("warning"), std::string::npos) << ReadAll(err);
    std::istringstream lines(ReadAll(log));
    std::vector<std::string> logged;
    for (std::string each; std::getline(lines, each);) {
        EXPECT_TRUE(nlohmann::json::accept(each)) << each;
        logged.push_back(each);
    }
    ASSERT_EQ(logged.size(),
              static_cast<std::size_t>(std::count(filler.begin(), filler.end(), '\n')) + 1);
    EXPECT_EQ(nlohmann::json::parse(logged.back())["result"], "refused") << logged.back();
}

}  // namespace
}  // namespace bravik::cli
