// The built bravik executable without any display: --version and --help print and end before the
// window system is needed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace bravik {
namespace {

struct Ran {
    int status = -1;  // the exit status, or -1 when it did not exit normally in time
    std::string out, err;
};

// Runs bravik with one argument and no display of any kind; stdout goes into a file of `dir`, or
// into `outFile` when given (then not read back).
Ran RunWindowProgram(const char* arg, const test::TempDir& dir, const char* outFile = nullptr) {
    const std::string out = outFile ? outFile : dir.File("stdout"), err = dir.File("stderr");
    const pid_t child = ::fork();
    if (child == 0) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        ::execl(BRAVIK_WINDOW, BRAVIK_WINDOW, arg, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Ran ran;
    // A hang guard only: the program answers at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "bravik " << arg << " did not end";
            return ran;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
    if (!outFile) ran.out = test::ReadAll(out);
    ran.err = test::ReadAll(err);
    return ran;
}

TEST(WindowExecutable, VersionAndHelpNeedNoDisplay) {
    test::TempDir dir;
    const Ran version = RunWindowProgram("--version", dir);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "bravik " BRAVIK_PROJECT_VERSION "\n");

    const Ran help = RunWindowProgram("--help", dir);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: bravik", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    // Output that cannot be written is an error, not a silent success.
    EXPECT_EQ(RunWindowProgram("--version", dir, "/dev/full").status, EXIT_FAILURE);
}

}  // namespace
}  // namespace bravik
