// The flash log's line format, its default place and whole-line appends.
#include "flashlog/flash_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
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
                                                         {FlashResult::Refused, "refused"}};
    for (const auto& [result, name] : cases) {
        record.Result = result;
        EXPECT_EQ(nlohmann::json::parse(FormatFlashRecord(record))["result"], name);
    }
    record.Reason = "write /dev/hidraw7: no report accepted for 5 s after data report 99";
    EXPECT_EQ(nlohmann::json::parse(FormatFlashRecord(record))["reason"], record.Reason);
}

TEST(FlashLogTest, BytesThatAreNotUtf8StillGiveValidJson) {
    FlashRecord record = SampleRecord();
    record.File = "/tmp/caf\xe9\"\n.hex";  // Latin-1, a quote and a line feed
    const std::string line = FormatFlashRecord(record);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_TRUE(nlohmann::json::accept(line));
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

}  // namespace
}  // namespace bravik
