// One program run as a real child process by a test or a benchmark: started with its
// arguments (and its output thrown away unless asked), signalled, waited for with its wall and
// CPU time, and its CPU read while it runs. POSIX only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bravik::test {

// How a child ended.
struct ChildEnd {
    int Status = 0;  // as waitpid gives it
    double WallSeconds = 0;
    double CpuSeconds = 0;  // user + system
};

class CChildProcess {
public:
    // Starts `program` with `args`; stdout and stderr go to /dev/null.
    CChildProcess(const std::string& program, const std::vector<std::string>& args) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        m_start = std::chrono::steady_clock::now();
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // Kills a child still running, so that no test leaves one behind.
    ~CChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const { ::kill(m_pid, signal); }

    // Waits for the end.
    ChildEnd Wait() {
        ChildEnd end;
        rusage usage{};
        ::wait4(m_pid, &end.Status, 0, &usage);
        m_pid = -1;
        end.WallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        end.CpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        return end;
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
    static double Seconds(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

    pid_t m_pid = -1;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace bravik::test
