// A real bravik-cli process for a test: started with arguments, its stdout and stderr kept in
// files, signalled, and waited for with a generous limit.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace bravik::test {

class CCliProcess {
public:
    // Starts BRAVIK_CLI with `args` and this process's environment (BRAVIK_SYSFS, BRAVIK_DEV of a
    // simulated machine, XDG_STATE_HOME); its stdin is `stdinFd` when given (the read end of a
    // pipe made close-on-exec, so that the program holds no writer of its own input), else ours.
    explicit CCliProcess(const std::vector<std::string>& args, int stdinFd = -1) {
        std::vector<char*> argv{const_cast<char*>(BRAVIK_CLI)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const std::string out = m_dir.File("out"), err = m_dir.File("err");
        m_pid = ::fork();
        if (m_pid == 0) {
            // The signals a test sends must reach bravik-cli as they would from a shell.
            for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (stdinFd >= 0) ::dup2(stdinFd, STDIN_FILENO);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~CCliProcess() {
        if (m_pid > 0 && !m_bWaited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    CCliProcess(const CCliProcess&) = delete;
    CCliProcess& operator=(const CCliProcess&) = delete;

    void Signal(int signal) const { ::kill(m_pid, signal); }

    // The exit status (128 + the signal when one ended it), or -1 after `limit`.
    int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_bWaited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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
    TempDir m_dir;
    pid_t m_pid = -1;
    bool m_bWaited = false;
};

}  // namespace bravik::test
