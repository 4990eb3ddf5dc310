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

// Where a stream of the child goes.
enum class Stream {
    File,      // a file of the test, read back by Out() and Err()
    DeadPipe,  // a pipe whose reader has exited (`| true`)
    Closed,    // closed (`>&-`, `2>&-`)
    Full,      // /dev/full: every write fails with ENOSPC
};

struct CliSetup {
    Stream Out = Stream::File;
    Stream Err = Stream::File;
    std::vector<int> Ignored{};  // signals ignored by the parent before exec (nohup, `&`)
    bool OwnGroup = false;       // a process group of its own (a shell's job): stops apply
    int Stdin = -1;              // the child's stdin; -1: this process's
};

class CCliProcess {
public:
    // Starts BRAVIK_CLI with `args` and this process's environment (BRAVIK_SYSFS, BRAVIK_DEV of a
    // simulated machine, XDG_STATE_HOME); its stdin is setup.Stdin when given (the read end of a
    // pipe made close-on-exec, so that the program holds no writer of its own input), else ours.
    explicit CCliProcess(const std::vector<std::string>& args, const CliSetup& setup = {}) {
        std::vector<char*> argv{const_cast<char*>(BRAVIK_CLI)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const std::string out = m_dir.File("out"), err = m_dir.File("err");
        int pipe[2] = {-1, -1};
        if (setup.Out == Stream::DeadPipe || setup.Err == Stream::DeadPipe) ::pipe(pipe);
        m_pid = ::fork();
        if (m_pid == 0) {
            // The signals a test sends must reach bravik-cli as they would from a shell.
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
                ::signal(s, SIG_DFL);
            for (int s : setup.Ignored) ::signal(s, SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (setup.Stdin >= 0) ::dup2(setup.Stdin, STDIN_FILENO);
            // Its parent (this test) then sits in another group of the same session, so that the
            // group is not orphaned and a stop signal stops it.
            if (setup.OwnGroup) ::setpgid(0, 0);
            const auto route = [&](Stream stream, const std::string& file, int fd) {
                switch (stream) {
                    case Stream::File:
                        ::dup2(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), fd);
                        break;
                    case Stream::DeadPipe:
                        ::dup2(pipe[1], fd);
                        break;
                    case Stream::Closed:
                        ::close(fd);
                        break;
                    case Stream::Full:
                        ::dup2(::open("/dev/full", O_WRONLY), fd);
                        break;
                }
            };
            route(setup.Out, out, STDOUT_FILENO);
            route(setup.Err, err, STDERR_FILENO);
            if (pipe[0] >= 0) {
                ::close(pipe[0]);  // no reader is left once the parent closes its end too
                ::close(pipe[1]);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (pipe[0] >= 0) {
            ::close(pipe[0]);
            ::close(pipe[1]);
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

    // True once the process has stopped (Ctrl-Z took effect); false after `limit`.
    bool WaitForStop(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!m_bWaited && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WUNTRACED | WNOHANG) == m_pid) {
                if (WIFSTOPPED(status)) return true;
                Reaped(status);  // ended without stopping: Wait() returns how
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The exit status (128 + the signal when one ended it), or -1 after `limit`.
    int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (m_bWaited) return m_nStatus;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                Reaped(status);
                return m_nStatus;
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
    void Reaped(int status) {
        m_bWaited = true;
        m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    TempDir m_dir;
    pid_t m_pid = -1;
    bool m_bWaited = false;
    int m_nStatus = -1;
};

}  // namespace bravik::test
