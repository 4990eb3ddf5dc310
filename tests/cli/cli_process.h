// A real bravik-cli process for a test: started with arguments, its stdout and stderr kept in
// files, signalled, and waited for with a generous limit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace bravik::test {

struct CliSetup {
    Stream Out = Stream::File;   // File: read back by Out()
    Stream Err = Stream::File;   // File: read back by Err()
    std::vector<int> Ignored{};  // signals ignored by the parent before exec (nohup, `&`)
    bool OwnGroup = false;       // a process group of its own (a shell's job): stops apply
    int Stdin = -1;              // the child's stdin; -1: this process's
};

class CCliProcess {
public:
    // Starts BRAVIK_CLI with `args` and this process's environment (BRAVIK_SYSFS, BRAVIK_DEV of a
    // simulated machine, XDG_STATE_HOME); its stdin is setup.Stdin when given (the read end of a
    // pipe made close-on-exec, so that the program holds no writer of its own input), else ours.
    // Its parent (this test) sits in another group of the same session with OwnGroup, so that the
    // group is not orphaned and a stop signal stops it.
    explicit CCliProcess(const std::vector<std::string>& args, const CliSetup& setup = {})
        : m_process(BRAVIK_CLI, args,
                    {.InFd = setup.Stdin,
                     .Out = setup.Out,
                     .Err = setup.Err,
                     .OutFile = m_dir.File("out"),
                     .ErrFile = m_dir.File("err"),
                     .Ignored = setup.Ignored,
                     .OwnGroup = setup.OwnGroup}) {}

    void Signal(int signal) const { m_process.Signal(signal); }

    // True once the process has stopped (Ctrl-Z took effect); false after `limit`.
    bool WaitForStop(std::chrono::seconds limit = std::chrono::seconds(30)) {
        return m_process.WaitForStop(limit);
    }

    // The exit status (128 + the signal when one ended it), or -1 after `limit`.
    int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        if (const auto end = m_process.Wait(limit)) return end->ExitCode();
        ADD_FAILURE() << "bravik-cli still running after " << limit.count() << " s\n" << Err();
        return -1;
    }

    // True once stderr holds `text` (false after `limit`).
    bool WaitForErr(const std::string& text,
                    std::chrono::seconds limit = std::chrono::seconds(30)) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Err().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string Out() const { return ReadAll(m_dir.File("out")); }
    std::string Err() const { return ReadAll(m_dir.File("err")); }

private:
    TempDir m_dir;  // before the process, whose files it holds
    CChildProcess m_process;
};

}  // namespace bravik::test
