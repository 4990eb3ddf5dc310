// A flash log locked by another process, as another program that reads or appends to it would
// hold it: a child process takes the file's lock (flock, shared) and keeps it until the test
// releases it. POSIX only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace bravik::test {

class CHeldLogLock {
public:
    // Returns once the child holds the lock of `log` (created when missing); a test failure when
    // it could not.
    explicit CHeldLogLock(const std::string& log) {
        int release[2], ready[2];
        // Close-on-exec: a program the test starts meanwhile must not keep the holder waiting.
        if (::pipe2(release, O_CLOEXEC) != 0 || ::pipe2(ready, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        const char* path = log.c_str();
        m_holder = ::fork();
        if (m_holder == 0) {
            // Only what is safe in the child of a threaded process: holds the lock until the test
            // closes its end of `release` (or ends).
            ::close(release[1]);
            ::close(ready[0]);
            const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
            (void)!::write(ready[1], "x", 1);
            char byte;
            while (::read(release[0], &byte, 1) != 0) {
            }
            ::_exit(0);
        }
        ::close(release[0]);
        ::close(ready[1]);
        m_release = release[1];
        char byte;
        if (m_holder < 0 || ::read(ready[0], &byte, 1) != 1)
            ADD_FAILURE() << "the holder could not lock " << log;
        ::close(ready[0]);
    }
    ~CHeldLogLock() { Release(); }
    CHeldLogLock(const CHeldLogLock&) = delete;
    CHeldLogLock& operator=(const CHeldLogLock&) = delete;

    // The holder lets go of the lock and ends; returns once it has.
    void Release() {
        if (m_release >= 0) ::close(m_release);
        m_release = -1;
        if (m_holder <= 0) return;
        int status = 0;
        EXPECT_EQ(::waitpid(m_holder, &status, 0), m_holder);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        m_holder = -1;
    }

private:
    pid_t m_holder = -1;
    int m_release = -1;
};

}  // namespace bravik::test
