// One program run as a real child process by a test or a benchmark, the one place where tests
// and benchmarks start one (fork and exec): its arguments and environment (this process's, with
// variables set or taken out), where its standard streams go (files, pipes, a closed or dead
// stream, /dev/full), signals reset to their defaults or ignored as a shell would leave them, a
// process group of its own, a file size limit; then signalled, waited for with a hang guard or a
// stop, with its wall and CPU time, and its CPU read while it runs. POSIX only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bravik::test {

// Where one of the child's standard streams goes (or, for stdin, comes from).
enum class Stream {
    Inherit,   // this process's own
    Null,      // /dev/null
    File,      // a file, created or truncated (ChildSetup::OutFile, ErrFile)
    Pipe,      // a pipe whose other end this process holds (CChildProcess::Stdin, Stdout)
    DeadPipe,  // a pipe whose reader has exited (`| true`)
    Closed,    // closed (`>&-`, `2>&-`)
    Full,      // /dev/full: every write fails with ENOSPC
};

struct ChildSetup {
    Stream In = Stream::Inherit;  // Inherit, Null or Pipe; or InFd
    int InFd = -1;                // stdin from this descriptor when not -1
    Stream Out = Stream::Null;
    Stream Err = Stream::Null;
    std::string OutFile{}, ErrFile{};  // for Stream::File
    // Every signal starts at its default action with none blocked, whatever this process has,
    // except these, ignored as a shell leaves them for `nohup` or `&`.
    std::vector<int> Ignored{};
    bool OwnGroup = false;  // a process group of its own (a shell's job): stop signals apply
    std::optional<rlim_t> FileSizeLimit{};  // RLIMIT_FSIZE (ulimit -f), in bytes
    // This process's environment without the variables named in Unset, then with those in Set
    // ("NAME=value") added or replacing.
    std::vector<std::string> Unset{};
    std::vector<std::string> Set{};
};

// How a child ended.
struct ChildEnd {
    int Status = 0;  // as waitpid gives it
    double WallSeconds = 0;
    double CpuSeconds = 0;  // user + system
    // The exit status, or 128 + the signal that ended it, as a shell shows it.
    int ExitCode() const {
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }
};

class CChildProcess {
public:
    // Starts `program` with `args` as `setup` says. Throws std::runtime_error when a pipe or the
    // process cannot be made; a program that cannot be run exits 127.
    CChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const ChildSetup& setup = {}) {
        // Everything the child needs is made before fork: after it, only calls that are safe in
        // the child of a threaded process.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const std::vector<std::string> environment = Environment(setup);
        std::vector<char*> envp;
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        int in[2] = {-1, -1}, out[2] = {-1, -1}, dead[2] = {-1, -1};
        const bool deadPipe = setup.Out == Stream::DeadPipe || setup.Err == Stream::DeadPipe;
        if ((setup.In == Stream::Pipe && ::pipe2(in, O_CLOEXEC) != 0) ||
            (setup.Out == Stream::Pipe && ::pipe2(out, O_CLOEXEC) != 0) ||
            (deadPipe && ::pipe2(dead, O_CLOEXEC) != 0))
            throw std::runtime_error("pipe for " + program);
        const int ignored = static_cast<int>(setup.Ignored.size());
        m_start = std::chrono::steady_clock::now();
        m_pid = ::fork();
        if (m_pid == 0) {
            for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
            for (int i = 0; i < ignored; ++i) ::signal(setup.Ignored[i], SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (setup.OwnGroup) ::setpgid(0, 0);
            if (setup.FileSizeLimit) {
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = *setup.FileSizeLimit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (setup.InFd >= 0)
                ::dup2(setup.InFd, STDIN_FILENO);
            else if (setup.In == Stream::Pipe)
                ::dup2(in[0], STDIN_FILENO);
            else if (setup.In == Stream::Null)
                ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
            Route(setup.Out, setup.OutFile.c_str(), out[1], dead[1], STDOUT_FILENO);
            Route(setup.Err, setup.ErrFile.c_str(), out[1], dead[1], STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // The child's ends; a dead pipe's reader goes too, so that no reader is left.
        for (const int fd : {in[0], out[1], dead[0], dead[1]})
            if (fd >= 0) ::close(fd);
        m_in = in[1];
        m_out = out[0];
        if (m_pid < 0) {
            Close();
            throw std::runtime_error("fork for " + program);
        }
    }
    // Kills a child still running, so that no test leaves one behind.
    ~CChildProcess() {
        if (m_pid > 0 && !m_end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        Close();
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const {
        if (!m_end) ::kill(m_pid, signal);
    }
    // This process's ends of the Stream::Pipe streams (-1 without).
    int Stdin() const { return m_in; }
    int Stdout() const { return m_out; }
    // Closes the child's stdin pipe: it reads the end of its input.
    void CloseStdin() {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
    }

    // Waits for the end.
    ChildEnd Wait() {
        while (!m_end)
            if (!Reap(0) && errno != EINTR) throw std::runtime_error("waitpid");
        return *m_end;
    }
    // Waits for the end at most `limit` (a hang guard); nothing after it, the child running on.
    std::optional<ChildEnd> Wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!m_end && !Reap(WNOHANG) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_end;
    }
    // True once the child has stopped (a stop signal took effect); false when it ended instead
    // (Wait() then says how) or after `limit`.
    bool WaitForStop(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!m_end && std::chrono::steady_clock::now() < deadline) {
            if (Reap(WUNTRACED | WNOHANG) && m_stopped) {
                m_stopped = false;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // CPU seconds used so far (user + system), from /proc.
    double CpuSoFar() const {
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) return 0;
        std::vector<std::string> fields;
        std::string field;
        for (const char c : text.substr(close + 2)) {
            if (c != ' ') {
                field += c;
                continue;
            }
            fields.push_back(field);
            field.clear();
        }
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
        return (std::stod(fields.at(11)) + std::stod(fields.at(12))) / ticks;
    }

private:
    static std::vector<std::string> Environment(const ChildSetup& setup) {
        const auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        const auto named = [&](const std::vector<std::string>& list, const std::string& variable) {
            for (const std::string& entry : list)
                if (name(entry) == variable) return true;
            return false;
        };
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = name(*entry);
            if (!named(setup.Unset, variable) && !named(setup.Set, variable))
                environment.emplace_back(*entry);
        }
        environment.insert(environment.end(), setup.Set.begin(), setup.Set.end());
        return environment;
    }

    // In the child: points `fd` where `stream` says.
    static void Route(Stream stream, const char* file, int pipe, int dead, int fd) {
        switch (stream) {
            case Stream::Inherit:
                break;
            case Stream::Null:
                ::dup2(::open("/dev/null", O_WRONLY), fd);
                break;
            case Stream::File:
                ::dup2(::open(file, O_WRONLY | O_CREAT | O_TRUNC, 0600), fd);
                break;
            case Stream::Pipe:
                ::dup2(pipe, fd);
                break;
            case Stream::DeadPipe:
                ::dup2(dead, fd);
                break;
            case Stream::Closed:
                ::close(fd);
                break;
            case Stream::Full:
                ::dup2(::open("/dev/full", O_WRONLY), fd);
                break;
        }
    }

    // One wait4 with `options`; true when it reported the end or a stop.
    bool Reap(int options) {
        int status = 0;
        rusage usage{};
        if (::wait4(m_pid, &status, options, &usage) != m_pid) return false;
        if (WIFSTOPPED(status)) {
            m_stopped = true;
            return true;
        }
        ChildEnd end;
        end.Status = status;
        end.WallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        end.CpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        m_end = end;
        return true;
    }

    void Close() {
        for (int* fd : {&m_in, &m_out})
            if (*fd >= 0) ::close(*fd);
        m_in = m_out = -1;
    }

    static double Seconds(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    std::chrono::steady_clock::time_point m_start;
    std::optional<ChildEnd> m_end;
    bool m_stopped = false;
};

}  // namespace bravik::test
