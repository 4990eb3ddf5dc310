// The built bravik program opened as a station (bravik --station ...), as a kiosk or an autostart
// entry opens it: started without a click on a simulated machine; its argument errors end it
// before any window system is needed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/log_records.h"
#include "support/simulated_machine.h"
#include "ui/run_support.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;

// The program running with `args`, its stderr into `err`; without a display unless `offscreen`.
class CWindowProcess {
public:
    CWindowProcess(const std::vector<std::string>& args, const std::string& err, bool offscreen) {
        m_pid = ::fork();
        if (m_pid == 0) {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                ::unsetenv(name);
            if (offscreen) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(BRAVIK_WINDOW)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(BRAVIK_WINDOW, argv.data());
            ::_exit(127);
        }
    }
    ~CWindowProcess() {
        if (m_pid > 0 && !m_bEnded) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit status once it ended within `timeout` (a hang guard), else -1.
    int Wait(std::chrono::seconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(10ms);
        }
        m_bEnded = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    bool m_bEnded = false;
};

TEST(StationExecutable, OpenedWithAFileItFlashesWithoutAClick) {
    sim::TreeOptions options;
    options.SecondTarget = true;
    test::CSimulatedMachine machine(options);
    const std::string hex = machine.WriteFile("firmware.hex", test::SAMPLE_HEX);
    const std::string log = machine.WriteFile("flash-log.jsonl", "");
    CWindowProcess window({"--station", hex, "--log", log, "--count", "2"},
                          machine.WriteFile("stderr", ""), true);
    std::vector<nlohmann::json> records;
    const auto deadline = std::chrono::steady_clock::now() + 30s;  // a hang guard
    while ((records = test::ReadLogRecords(log)).size() < 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.at("mode"), "station");
        EXPECT_EQ(record.at("result"), "success");
    }
}

TEST(StationExecutable, ArgumentErrorsNeedNoDisplay) {
    test::TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--station"}, "bravik: --station needs a value\n"},
        {{"--station", "a.hex", "--expect-checksum", "xyz1"},
         "bravik: --expect-checksum takes four hexadecimal digits, not \"xyz1\"\n"},
        {{"--log", "l.jsonl"}, "bravik: --log goes with --station FILE.hex\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const std::string err = dir.File("stderr");
        CWindowProcess window(c.args, err, false);
        EXPECT_EQ(window.Wait(), 1);
        EXPECT_EQ(test::ReadAll(err), c.err + "Try 'bravik --help'.\n");
    }
}

}  // namespace
}  // namespace bravik
