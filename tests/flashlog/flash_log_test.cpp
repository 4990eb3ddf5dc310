// The flash log's line format, its default place and whole-line appends.
#include "flashlog/flash_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#endif

#include "support/temp_dir.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;

FlashRecord SampleRecord() {
    FlashRecord record;
    record.Time = std::chrono::system_clock::time_point(1'765'800'000s + 250ms);
    record.File = "/home/op/fw/sample.hex";
    record.Checksum = 0xBA43;
    record.Device = "/dev/hidraw7";
    record.Port = "usb-0000:00:14.0-3/input0";
    record.Result = FlashResult::Success;
    record.Seconds = 2.6149;
    return record;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

TEST(FlashLogTest, LineHoldsEveryFieldAsJson) {
    const std::string line = FormatFlashRecord(SampleRecord());
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["file"], "/home/op/fw/sample.hex");
    EXPECT_EQ(json["checksum"], "BA43");
    EXPECT_EQ(json["device"], "/dev/hidraw7");
    EXPECT_EQ(json["port"], "usb-0000:00:14.0-3/input0");
    EXPECT_EQ(json["result"], "success");
    EXPECT_DOUBLE_EQ(json["seconds"].get<double>(), 2.61);
    EXPECT_FALSE(json.contains("reason"));
    EXPECT_TRUE(
        std::regex_match(json["time"].get<std::string>(),
                         std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.250[+-]\d\d:\d\d)")));
}

TEST(FlashLogTest, ResultsAndReasonsAreNamed) {
    FlashRecord record = SampleRecord();
    const std::pair<FlashResult, const char*> cases[] = {{FlashResult::Success, "success"},
                                                         {FlashResult::Error, "error"},
                                                         {FlashResult::Busy, "busy"},
                                                         {FlashResult::Refused, "refused"},
                                                         {FlashResult::Interrupted, "interrupted"}};
    for (const auto& [result, name] : cases) {
        record.Result = result;
        EXPECT_EQ(nlohmann::json::parse(FormatFlashRecord(record))["result"], name);
    }
    record.Reason = "write /dev/hidraw7: no report accepted for 5 s after data report 99";
    EXPECT_EQ(nlohmann::json::parse(FormatFlashRecord(record))["reason"], record.Reason);
}

TEST(FlashLogTest, SerialPinModeStationUserAndVersionAreInPlaceAndLeftOutWhenEmpty) {
    FlashRecord record = SampleRecord();
    record.Forced = true;
    EXPECT_EQ(FormatFlashRecord(record).find("\"serial\""), std::string::npos);
    EXPECT_EQ(FormatFlashRecord(record).find("\"mode\""), std::string::npos);
    EXPECT_EQ(FormatFlashRecord(record).find("\"version\""), std::string::npos);
    EXPECT_EQ(FormatFlashRecord(record).find("\"pin\""), std::string::npos);
    record.Expected = "BA43";
    record.Pin = "window";
    record.Mode = "station";
    record.Station = "line-3";
    record.User = "op\xE9";  // a Latin-1 login name: kept byte for byte
    record.Version = "2.0.0+1a2b3c4d";
    record.Serial = "SN\x01\xFF";  // from the device: escaped and kept byte for byte
    const std::string line = FormatFlashRecord(record);
    const auto json = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    const std::vector<std::string> expected = {"time",   "file",   "checksum", "device", "port",
                                               "serial", "result", "seconds",  "forced", "expected",
                                               "pin",    "mode",   "station",  "user",   "version"};
    EXPECT_EQ(keys, expected) << line;
    EXPECT_EQ(json["expected"], "BA43");
    EXPECT_EQ(json["pin"], "window");
    EXPECT_EQ(json["mode"], "station");
    EXPECT_EQ(json["station"], "line-3");
    EXPECT_EQ(json["user"], "op\\xE9");
    EXPECT_EQ(json["version"], "2.0.0+1a2b3c4d");
    EXPECT_EQ(json["serial"], "SN\x01\\xFF");
}

// A value of the log read back into the bytes it stands for: \xHH is the byte HH.
std::string NameFromLog(const std::string& text) {
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            name += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            name += text[i];
        }
    }
    return name;
}

TEST(FlashLogTest, EveryByteOfANameIsKept) {
    const struct {
        std::string name, logged;  // the bytes, and the value the JSON holds
    } cases[] = {
        {"/tmp/caf\xe9.hex", "/tmp/caf\\xE9.hex"},                         // Latin-1
        {"/tmp/caf\xc3\xa9.hex", "/tmp/caf\xc3\xa9.hex"},                  // the same in UTF-8
        {"/tmp/caf\\xE9.hex", "/tmp/caf\\x5CxE9.hex"},                     // the escape as text
        {"/tmp/caf\\x5CxE9.hex", "/tmp/caf\\x5Cx5CxE9.hex"},               // ... and that one's
        {"C:\\Users\\op\\f.hex", "C:\\Users\\op\\f.hex"},                  // backslashes stay
        {"\xf0\x9f\x94\xa5\xe5\x9b\xba", "\xf0\x9f\x94\xa5\xe5\x9b\xba"},  // 4 and 3 bytes
        {"a\xc0\xaf", "a\\xC0\\xAF"},                                      // overlong '/'
        {"a\xed\xa0\x80", "a\\xED\\xA0\\x80"},                             // a surrogate
        {"a\xf4\x90\x80\x80", "a\\xF4\\x90\\x80\\x80"},                    // beyond U+10FFFF
        {"a\xe2\x82", "a\\xE2\\x82"},                                      // cut short at the end
        {"a\xe2\x82z\xff", "a\\xE2\\x82z\\xFF"},                           // cut short, then text
        {"\"\n\x1b", "\"\n\x1b"},  // controls and quotes: JSON's own escapes
    };
    std::set<std::string> lines;
    for (const auto& c : cases) {
        FlashRecord record = SampleRecord();
        record.File = record.Device = record.Port = record.Reason = c.name;
        const std::string line = FormatFlashRecord(record);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const auto json = nlohmann::json::parse(line);  // throws on text that is not UTF-8
        for (const char* field : {"file", "device", "port", "reason"}) {
            EXPECT_EQ(json[field], c.logged) << field << " of " << line;
            EXPECT_EQ(NameFromLog(json[field]), c.name) << field << " of " << line;
        }
        lines.insert(line);
    }
    EXPECT_EQ(lines.size(), std::size(cases)) << "two names gave the same line";
}

#ifndef _WIN32
TEST(FlashLogTest, TimeCarriesTheLocalOffset) {
    const char* saved = std::getenv("TZ");
    const std::string savedValue = saved ? saved : "";
    // POSIX TZ signs are inverted: this zone is 5 h 30 min ahead of UTC.
    SetEnvironment("TZ", "IST-05:30");
    tzset();
    const std::string time = FormatLocalTime(std::chrono::system_clock::time_point(0s));
    SetEnvironment("TZ", saved ? savedValue.c_str() : nullptr);
    tzset();
    EXPECT_EQ(time, "1970-01-01T05:30:00.000+05:30");
}
#endif

TEST(FlashLogTest, DefaultPlaceFollowsTheEnvironment) {
#ifdef _WIN32
    const char* variable = "LOCALAPPDATA";
    const std::filesystem::path expected =
        std::filesystem::path("C:\\Users\\op\\AppData\\Local") / "Bravik" / "flash-log.jsonl";
    const char* value = "C:\\Users\\op\\AppData\\Local";
#else
    const char* variable = "XDG_STATE_HOME";
    const std::filesystem::path expected = "/srv/state/bravik/flash-log.jsonl";
    const char* value = "/srv/state";
#endif
    const char* saved = std::getenv(variable);
    const std::string savedValue = saved ? saved : "";
    SetEnvironment(variable, value);
    EXPECT_EQ(DefaultFlashLogPath(), expected);
#ifndef _WIN32
    const char* savedHome = std::getenv("HOME");
    const std::string savedHomeValue = savedHome ? savedHome : "";
    SetEnvironment("HOME", "/home/op");
    SetEnvironment(variable, "relative/state");  // not absolute: ignored, as XDG says
    EXPECT_EQ(DefaultFlashLogPath(), "/home/op/.local/state/bravik/flash-log.jsonl");
    SetEnvironment(variable, nullptr);
    EXPECT_EQ(DefaultFlashLogPath(), "/home/op/.local/state/bravik/flash-log.jsonl");
    SetEnvironment("HOME", savedHome ? savedHomeValue.c_str() : nullptr);
#endif
    SetEnvironment(variable, saved ? savedValue.c_str() : nullptr);
}

TEST(FlashLogTest, AppendCreatesFoldersAndAddsWholeLines) {
    test::TempDir dir;
    const auto log = dir.path() / "state" / "bravik" / "flash-log.jsonl";
    ASSERT_FALSE(AppendFlashRecord(log, SampleRecord()));
    FlashRecord second = SampleRecord();
    second.Result = FlashResult::Busy;
    ASSERT_FALSE(AppendFlashRecord(log, second));
    const auto lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["result"], "success");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["result"], "busy");
}

TEST(FlashLogTest, AppendReportsAFolderThatCannotBeMade) {
    test::TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    EXPECT_TRUE(AppendFlashRecord(dir.path() / "file" / "flash-log.jsonl", SampleRecord()));
    EXPECT_TRUE(AppendFlashRecord({}, SampleRecord()));
}

// Several writers at once, each with lines far longer than any atomic pipe write: on Linux
// separate processes (as two bravik-cli runs would be), on Windows threads.
TEST(FlashLogTest, ConcurrentAppendsNeverInterleave) {
    test::TempDir dir;
    const auto log = dir.path() / "flash-log.jsonl";
    constexpr int WRITERS = 4, RECORDS = 50;
    auto write = [&](int w) {
        FlashRecord record = SampleRecord();
        record.File = "/" + std::string(9000, static_cast<char>('a' + w));
        for (int i = 0; i < RECORDS; ++i) (void)AppendFlashRecord(log, record);
    };
#ifdef _WIN32
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w) writers.emplace_back(write, w);
    for (auto& writer : writers) writer.join();
#else
    std::vector<pid_t> children;
    for (int w = 0; w < WRITERS; ++w) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            write(w);
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
#endif
    const auto lines = ReadLines(log);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(WRITERS * RECORDS));
    for (const auto& line : lines) {
        const auto json = nlohmann::json::parse(line);
        const std::string file = json["file"];
        EXPECT_EQ(file.find_first_not_of(file[1], 1), std::string::npos);
    }
}

std::string Contents(const std::filesystem::path& file) { return test::ReadAll(file.string()); }

// What is not a regular file never takes a record, and opening it never waits: a FIFO that
// nobody reads, a device node, a folder.
TEST(FlashLogTest, OnlyARegularFileTakesRecords) {
    test::TempDir dir;
    std::vector<std::filesystem::path> refused = {dir.path()};
#ifdef _WIN32
    // A pipe whose server never reads (an instance for the check, one for the append), and the
    // null device.
    const std::wstring pipe = L"\\\\.\\pipe\\" + dir.path().filename().wstring();
    HANDLE servers[2];
    for (HANDLE& server : servers) {
        server = ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                    PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
    }
    refused.push_back(pipe);
    refused.push_back("NUL");
#else
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    refused.push_back(fifo);
    refused.push_back("/dev/null");
    // A hang guard: an append that waited for a reader would end the test program here.
    ::alarm(60);
#endif
    for (const auto& log : refused) {
        EXPECT_EQ(CheckFlashLog(log, {}), FlashLogError::NotRegularFile) << log;
        const std::error_code error = AppendFlashRecord(log, SampleRecord());
        // Windows opens no folder for writing, so that one is the system's refusal there.
        if (log != dir.path()) {
            EXPECT_EQ(error, FlashLogError::NotRegularFile) << log;
        }
        EXPECT_TRUE(error) << log;
    }
#ifdef _WIN32
    for (HANDLE server : servers) ::CloseHandle(server);
#else
    ::alarm(0);
#endif
    const auto fresh = dir.path() / "new" / "log.jsonl";
    EXPECT_FALSE(CheckFlashLog(fresh, {})) << "a log that does not exist yet is made";
    EXPECT_FALSE(std::filesystem::exists(fresh.parent_path())) << "the check makes nothing";
}

// The HEX file being flashed is never the log, however it is named.
TEST(FlashLogTest, TheFirmwareFileIsNeverTheLog) {
    test::TempDir dir;
    const std::string content = ":00000001FF\n";
    const auto hex = std::filesystem::path(dir.Write("f.hex", content));
    FlashRecord record = SampleRecord();
    record.File = hex.string();
    std::vector<std::filesystem::path> names = {hex, dir.path() / "." / "f.hex"};
    std::filesystem::create_hard_link(hex, dir.path() / "hard.hex");
    names.push_back(dir.path() / "hard.hex");
#ifndef _WIN32
    std::filesystem::create_symlink(hex, dir.path() / "soft.hex");
    names.push_back(dir.path() / "soft.hex");
#endif
    for (const auto& log : names) {
        EXPECT_EQ(CheckFlashLog(log, hex), FlashLogError::FirmwareFile) << log;
        EXPECT_EQ(AppendFlashRecord(log, record), FlashLogError::FirmwareFile) << log;
    }
    EXPECT_EQ(Contents(hex), content);
    const auto other = dir.path() / "log.jsonl";
    EXPECT_FALSE(AppendFlashRecord(other, record));
    EXPECT_FALSE(CheckFlashLog(other, hex));
}

// A record starts a line of its own whatever the log ends with, and adds nothing else.
TEST(FlashLogTest, ARecordNeverJoinsALineLeftOpen) {
    const std::string line = FormatFlashRecord(SampleRecord()) + '\n';
    const struct {
        std::string before, after;
    } cases[] = {
        {"", line},                                                     // an empty file
        {"{\"result\":\"busy\"}\n", "{\"result\":\"busy\"}\n" + line},  // whole lines
        {"{\"result\":\"bu", "{\"result\":\"bu\n" + line},              // a line left open
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto log = std::filesystem::path(dir.Write("log.jsonl", c.before));
        ASSERT_FALSE(AppendFlashRecord(log, SampleRecord()));
        EXPECT_EQ(Contents(log), c.after);
    }
}

#ifndef _WIN32
// Appends a record in a child process under a file size limit of `limit` bytes (as `ulimit -f`
// sets it, with SIGXFSZ ignored as bravik-cli ignores it): whether the append returned `expected`.
// A full disk fails the same way, with ENOSPC.
::testing::AssertionResult AppendUnderLimitFails(const std::filesystem::path& log, rlim_t limit,
                                                 std::error_code expected) {
    const pid_t child = fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork";
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered{};
        ::getrlimit(RLIMIT_FSIZE, &lowered);
        lowered.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) _exit(2);
        FlashRecord record = SampleRecord();
        record.Result = FlashResult::Error;
        _exit(AppendFlashRecord(log, record) == expected ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "waitpid";
    if (!WIFEXITED(status))
        return ::testing::AssertionFailure() << "killed by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "not refused with " << expected.message();
    return ::testing::AssertionSuccess();
}

// A log that fills up: the record that does not fit is refused with the system's error and
// leaves the file as it was, so the next record, once there is room, is a whole line after whole
// lines.
TEST(FlashLogTest, ARecordThatDoesNotFitLeavesTheLogAsItWas) {
    test::TempDir dir;
    const auto log = dir.path() / "log.jsonl";
    ASSERT_FALSE(AppendFlashRecord(log, SampleRecord()));
    const std::string before = Contents(log);
    // Room for part of a record: the write is cut short after some bytes went.
    EXPECT_TRUE(AppendUnderLimitFails(log, before.size() + 40,
                                      std::make_error_code(std::errc::file_too_large)));
    EXPECT_EQ(Contents(log), before);

    FlashRecord next = SampleRecord();
    next.Result = FlashResult::Busy;
    ASSERT_FALSE(AppendFlashRecord(log, next));
    const auto lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    EXPECT_EQ(nlohmann::json::parse(lines[1])["result"], "busy");
}
#endif

#ifdef __linux__
// Marks a file append-only (chattr +a, a usual guard of audit logs) for its lifetime, when this
// process may (CAP_LINUX_IMMUTABLE): such a file can grow but never be cut back.
class CAppendOnly {
public:
    explicit CAppendOnly(const std::filesystem::path& file)
        : m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) == 0) {
            const int appendOnly = m_flags | FS_APPEND_FL;
            m_bSet = ::ioctl(m_fd, FS_IOC_SETFLAGS, &appendOnly) == 0;
        }
    }
    ~CAppendOnly() {
        if (m_bSet) ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        if (m_fd >= 0) ::close(m_fd);
    }
    CAppendOnly(const CAppendOnly&) = delete;
    CAppendOnly& operator=(const CAppendOnly&) = delete;
    bool IsSet() const { return m_bSet; }

private:
    int m_fd;
    int m_flags = 0;
    bool m_bSet = false;
};

// A record that would not fit is refused before any of it is written: even a log that can never
// be cut back (where a part once written stays) is left exactly as it was, so a shipper that
// follows the log never forwards half a line.
TEST(FlashLogTest, ARecordThatWouldNotFitIsRefusedBeforeAnyOfItIsWritten) {
    test::TempDir dir;
    const auto log = dir.path() / "log.jsonl";
    ASSERT_FALSE(AppendFlashRecord(log, SampleRecord()));
    const std::string before = Contents(log);
    CAppendOnly appendOnly(log);
    if (!appendOnly.IsSet()) GTEST_SKIP() << "no append-only files here (CAP_LINUX_IMMUTABLE)";
    EXPECT_TRUE(AppendUnderLimitFails(log, before.size() + 40,
                                      std::make_error_code(std::errc::file_too_large)));
    EXPECT_EQ(Contents(log), before);

    ASSERT_FALSE(AppendFlashRecord(log, SampleRecord()));
    const auto lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], FormatFlashRecord(SampleRecord()));
}
#endif

// A lock another process holds (here another open file of this one, which locks the same) is
// waited for a while, then the append gives up without writing.
TEST(FlashLogTest, ALockHeldElsewhereEndsTheWait) {
    test::TempDir dir;
    const auto log = dir.path() / "log.jsonl";
    ASSERT_FALSE(AppendFlashRecord(log, SampleRecord()));
    const std::string before = Contents(log);
#ifdef _WIN32
    HANDLE holder = ::CreateFileW(log.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    ASSERT_TRUE(::LockFileEx(holder, 0, 0, MAXDWORD, MAXDWORD, &whole));  // a shared lock
#else
    const int holder = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    ::alarm(60);  // a hang guard: an append that waited for the lock would end the program here
#endif
    EXPECT_EQ(AppendFlashRecord(log, SampleRecord()), FlashLogError::Locked);
    EXPECT_EQ(Contents(log), before);
#ifdef _WIN32
    ::UnlockFileEx(holder, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(holder);
#else
    ::alarm(0);
    ::close(holder);
#endif
    EXPECT_FALSE(AppendFlashRecord(log, SampleRecord()));
    EXPECT_EQ(ReadLines(log).size(), 2u);
}

}  // namespace
}  // namespace bravik
