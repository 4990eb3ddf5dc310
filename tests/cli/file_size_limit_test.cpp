// The real bravik-cli process under a file size limit (ulimit -f): convert must fail with a
// message and exit 2, keep the old file, and leave no pending file, not be killed by SIGXFSZ.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/commands.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace bravik::cli {
namespace {

using test::ReadAll;
using test::TempDir;

const char kHex[] = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

// Runs bravik-cli with `args` under a file size limit of `bytes`, stderr to `errFile`; returns
// the wait status. The child starts with SIGXFSZ at its default action whatever this process
// has, so that only bravik-cli itself can ignore it.
int RunUnderFileSizeLimit(const std::vector<std::string>& args, rlim_t bytes,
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

}  // namespace
}  // namespace bravik::cli
