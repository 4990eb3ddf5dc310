// The built bravik executable without any display: --version and --help print and end before the
// window system is needed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace bravik {
namespace {

struct Ran {
    int status = -1;  // the exit status, or -1 when it did not end in time
    std::string out, err;
};

// Runs bravik with one argument and no display of any kind; stdout goes into a file of `dir`, or
// to /dev/full when `fullOutput` (then not read back).
Ran RunWindowProgram(const char* arg, const test::TempDir& dir, bool fullOutput = false) {
    test::ChildSetup setup;
    setup.Out = fullOutput ? test::Stream::Full : test::Stream::File;
    setup.Err = test::Stream::File;
    setup.OutFile = dir.File("stdout");
    setup.ErrFile = dir.File("stderr");
    setup.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    test::CChildProcess child(BRAVIK_WINDOW, {arg}, setup);
    Ran ran;
    // A hang guard only: the program answers at once.
    const auto end = child.Wait(std::chrono::seconds(60));
    if (!end) {
        ADD_FAILURE() << "bravik " << arg << " did not end";
        return ran;
    }
    ran.status = end->ExitCode();
    if (!fullOutput) ran.out = test::ReadAll(setup.OutFile);
    ran.err = test::ReadAll(setup.ErrFile);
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
    EXPECT_EQ(RunWindowProgram("--version", dir, true).status, EXIT_FAILURE);
}

}  // namespace
}  // namespace bravik
