// The download run over a recording window port and a fake HID platform: the four endings, the
// order of the window operations, the saved enabled states, the timer tick, the active-run guard.
#include "ui/download_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>  // mkfifo

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "image/errors.h"
#include "support/log_records.h"
#include "support/temp_dir.h"
#include "ui/run_support.h"

namespace bravik {
namespace {

using test::CFakeHidPlatform;
using test::CInstantPause;

// What the window looked like when a message box came up.
struct Shown {
    std::string text;
    EMessageIcon icon;
    std::vector<bool> enabled;
    int barPos;
    bool timerRunning;
    bool deviceOpen;
};

// A window of children 1..n whose enabled flags and bar the port changes; it logs every call
// (a box by its first line). Child 2 is the bar.
class CRecordingPort final : public CWindowPort {
public:
    explicit CRecordingPort(std::vector<bool> enabled) : m_enabled(std::move(enabled)) {}

    std::vector<ChildHandle> GetChildWindows() override {
        m_log.push_back("children");
        std::vector<ChildHandle> children;
        for (std::size_t i = 0; i < m_enabled.size(); ++i) children.push_back(i + 1);
        return children;
    }
    bool IsChildEnabled(ChildHandle child) override {
        m_log.push_back("is " + std::to_string(child));
        return m_enabled.at(child - 1);
    }
    void EnableChild(ChildHandle child, bool enable) override {
        m_log.push_back((enable ? "enable " : "disable ") + std::to_string(child));
        m_enabled.at(child - 1) = enable;
    }
    ChildHandle GetBarChild() override { return 2; }
    void SetBarRange(int minimum, int maximum) override {
        m_log.push_back("range " + std::to_string(minimum) + ".." + std::to_string(maximum));
    }
    void SetBarPos(int position) override {
        m_log.push_back("pos " + std::to_string(position));
        m_barPos = position;
    }
    void StartTimer(unsigned id, std::chrono::milliseconds period) override {
        m_log.push_back("start " + std::to_string(id) + " " + std::to_string(period.count()));
        m_bTimer = true;
    }
    void StopTimer(unsigned id) override {
        m_log.push_back("stop " + std::to_string(id));
        m_bTimer = false;
    }
    void ShowMessage(const std::string& text, EMessageIcon icon) override {
        m_log.push_back("box " + text.substr(0, text.find('\n')));
        m_shown.push_back({text, icon, m_enabled, m_barPos, m_bTimer,
                           m_run && m_run->GetDownloader().IsDeviceOpen()});
        if (m_onMessage) m_onMessage();
    }
    bool AskYesNo(const std::string& text) override {
        m_log.push_back("ask " + text);
        return m_bAnswerYes;
    }

    std::vector<bool> m_enabled;
    int m_barPos = 37;  // a position left by an earlier run
    bool m_bTimer = false;
    std::vector<std::string> m_log;
    std::vector<Shown> m_shown;
    const CDownloadRun* m_run = nullptr;
    std::function<void()> m_onMessage;
    bool m_bAnswerYes = false;
};

class DownloadRunTest : public ::testing::Test {
protected:
    // Child 3 is disabled before any run.
    CRecordingPort m_port{{true, true, false, true}};
    CFakeHidPlatform m_platform{test::OneTarget()};
    CInstantPause m_pause;
    CDownloadRun m_run{m_port, m_platform, m_pause};
    test::TempDir m_dir;

    void SetUp() override {
        m_port.m_run = &m_run;
        m_run.SetFlashLogPath(m_dir.path() / "flash-log.jsonl");
    }
    std::vector<nlohmann::json> Records() const {
        return test::ReadLogRecords(m_dir.path() / "flash-log.jsonl");
    }
    void Load() {
        ASSERT_TRUE(m_run.GetDownloader().LoadHexFile(m_dir.Write("a.hex", test::SAMPLE_HEX)));
    }
};

// A refusal disables nothing, shows an error box, and empties a bar that a run that sent
// nothing would otherwise leave at the previous run's position.
TEST_F(DownloadRunTest, RefusalsLeaveTheControlsAloneAndTheBarEmpty) {
    // No file: refused before the device is looked for, even with one attached.
    m_run.RunDownload();
    EXPECT_EQ(m_port.m_log, (std::vector<std::string>{"box You must select a file!"}));
    EXPECT_EQ(m_port.m_shown.at(0).icon, EMessageIcon::Error);
    EXPECT_EQ(m_platform.OpenHandles().size(), 0u);

    // A file, no device.
    Load();
    m_platform.SetInterfaces({});
    m_port.m_log.clear();
    m_run.RunDownload();
    EXPECT_EQ(m_port.m_log, (std::vector<std::string>{"pos 0", "box Can't open device!"}));
    EXPECT_EQ(m_port.m_shown.at(1).text, "Can't open device!\nNo 0E8F:310D device is connected.");
    EXPECT_EQ(m_port.m_shown.at(1).icon, EMessageIcon::Error);
    EXPECT_EQ(m_port.m_barPos, 0);
    EXPECT_EQ(m_port.m_enabled, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(m_run.GetItemStateCount(), 0u);
}

TEST_F(DownloadRunTest, SuccessRestoresEverythingBeforeTheBoxAndClosesAfterIt) {
    test::FakeInterface target = test::OneTarget().front();
    target.port = "usb-1/input0";
    m_platform.SetInterfaces({target});
    Load();
    m_run.RunDownload();
    const std::vector<std::string> expected = {"children",       "is 1",
                                               "disable 1",
                                               "is 2",  // the bar stays enabled
                                               "is 3",           "disable 3",
                                               "is 4",           "disable 4",
                                               "range 0..10000", "pos 0",
                                               "start 0 20",     "stop 0",
                                               "pos 10000",      "enable 1",
                                               "enable 2",       "disable 3",
                                               "enable 4",       "box Download successful!"};
    EXPECT_EQ(m_port.m_log, expected);
    ASSERT_EQ(m_port.m_shown.size(), 1u);
    const Shown& shown = m_port.m_shown[0];
    EXPECT_EQ(shown.text, "Download successful!\nWritten to " + CFakeHidPlatform::PathOf(0) +
                              " on port usb-1/input0");
    EXPECT_EQ(shown.icon, EMessageIcon::Information);
    EXPECT_EQ(shown.enabled, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(shown.barPos, PROGRESS_RANGE_MAX);
    EXPECT_FALSE(shown.timerRunning);
    EXPECT_TRUE(shown.deviceOpen) << "the device is closed only once the box is dismissed";
    EXPECT_FALSE(m_run.GetDownloader().IsDeviceOpen());
    EXPECT_EQ(m_platform.OpenHandles().size(), 0u);
    EXPECT_EQ(m_platform.Writes(), 1 + 2048);
    EXPECT_EQ(m_run.GetItemStateCount(), 0u);
}

TEST_F(DownloadRunTest, UnpluggedDeviceLeavesTheBarWhereItStoppedAndTheDeviceHeld) {
    Load();
    m_platform.FailWritesFrom(700);  // write 700 is data report 699
    m_run.RunDownload();
    ASSERT_EQ(m_port.m_shown.size(), 1u);
    const Shown& shown = m_port.m_shown[0];
    EXPECT_EQ(shown.text.substr(0, shown.text.find('\n')), "Download error!");
    EXPECT_EQ(shown.icon, EMessageIcon::Error);
    EXPECT_NE(shown.text.find("after data report 699 of 2048"), std::string::npos) << shown.text;
    EXPECT_NE(shown.text.find("incomplete firmware"), std::string::npos) << shown.text;
    EXPECT_EQ(shown.barPos, ProgressAfterReport(698)) << "never full after a failure";
    EXPECT_EQ(shown.enabled, (std::vector<bool>{true, true, false, true}));
    EXPECT_TRUE(m_run.GetDownloader().IsDeviceOpen());
    EXPECT_EQ(m_run.GetItemStateCount(), 0u);

    // The next run releases the stale handle before it searches, and starts afresh.
    m_platform.FailWritesFrom(-1);
    m_run.RunDownload();
    ASSERT_EQ(m_port.m_shown.size(), 2u);
    EXPECT_EQ(m_port.m_log.back(), "box Download successful!");
    EXPECT_EQ(m_port.m_shown[1].enabled, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(m_platform.OpenHandles().size(), 0u);
    EXPECT_EQ(m_run.GetItemStateCount(), 0u);
}

#ifndef _WIN32
// The window's load runs on its thread: a FIFO nobody writes to (or a device) is refused at
// once, never waited on, and the image loaded before stays. (Windows has no FIFO in its file
// system; its open refuses a non-disk file the same way.)
TEST_F(DownloadRunTest, TheWindowsLoadRefusesWhatIsNotARegularFile) {
    const std::string fifo = (m_dir.path() / "fifo.hex").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(m_run.LoadHexFile(m_dir.Write("a.hex", test::SAMPLE_HEX)));
    const std::uint16_t loaded = m_run.GetDownloader().GetChecksum();
    std::error_code error;
    EXPECT_FALSE(m_run.LoadHexFile(fifo, &error));
    EXPECT_EQ(error, make_error_code(ImageErrc::not_a_regular_input)) << error.message();
    EXPECT_EQ(m_run.GetDownloader().GetChecksum(), loaded);
}
#endif

TEST_F(DownloadRunTest, AFileThatStoredNoDataIsNeverSent) {
    // Loads like any file (the image stays erased), but holds no firmware.
    ASSERT_TRUE(m_run.GetDownloader().LoadHexFile(m_dir.Write("ela.hex", ":020000040000FA\n")));
    m_run.RunDownload();
    EXPECT_EQ(m_port.m_log,
              (std::vector<std::string>{"pos 0", std::string("box ") + MSG_NO_FILE_DATA}));
    EXPECT_TRUE(m_platform.OpenHandles().empty());
    EXPECT_EQ(m_platform.WriteAttempts(), 0);
    EXPECT_EQ(m_port.m_barPos, 0);
}

TEST_F(DownloadRunTest, BusyDeviceIsExplainedAndNothingIsSent) {
    Load();
    test::FakeInterface locked = test::OneTarget().front();
    locked.lockedElsewhere = true;
    m_platform.SetInterfaces({locked});
    m_run.RunDownload();
    ASSERT_EQ(m_port.m_shown.size(), 1u);
    EXPECT_EQ(m_port.m_shown[0].text, "Can't open device!\n" + CFakeHidPlatform::PathOf(0) +
                                          ": busy: another program is writing to it.");
    EXPECT_EQ(m_platform.WriteAttempts(), 0);
}

TEST_F(DownloadRunTest, EveryRunPastTheFileCheckIsRecorded) {
    m_run.RunDownload();  // no file: no device was involved, nothing to record
    Load();
    m_run.RunDownload();  // success
    m_platform.FailWritesFrom(m_platform.WriteAttempts() + 101);
    m_run.RunDownload();  // error after data report 100
    m_platform.SetInterfaces({});
    m_run.RunDownload();  // no device
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["result"], "success");
    EXPECT_EQ(records[0]["device"], CFakeHidPlatform::PathOf(0));
    EXPECT_EQ(records[0]["file"], m_dir.File("a.hex"));
    EXPECT_EQ(records[0]["checksum"], FormatChecksum(m_run.GetDownloader().GetChecksum()));
    EXPECT_FALSE(records[0].contains("reason"));
    EXPECT_EQ(records[1]["result"], "error");
    EXPECT_NE(records[1]["reason"].get<std::string>().find("after data report 100"),
              std::string::npos);
    EXPECT_EQ(records[2]["result"], "error");
    EXPECT_EQ(records[2]["device"], "");
}

// A file with findings: the question comes before the device is looked for; No sends nothing and
// is recorded as refused, Yes sends and is recorded as forced, and holds for this load only.
TEST_F(DownloadRunTest, FindingsAreSentOnlyOnTheOperatorsYesOncePerLoad) {
    // A wrong record checksum on line 1, and no end-of-file record.
    const std::string file = m_dir.Write("findings.hex", ":0100000055AB\n");
    ASSERT_TRUE(m_run.LoadHexFile(file));
    const std::string question =
        "ask " + file + " has findings: some of it was ignored or looks wrong:\n\u2022 line 1: ";
    const auto asked = [&](std::size_t i) {
        const std::string& entry = m_port.m_log.at(i);
        return entry.rfind(question, 0) == 0 && entry.ends_with("\n\nSend it anyway?");
    };

    m_run.RunDownload();  // No
    ASSERT_EQ(m_port.m_log.size(), 2u) << "nothing else: no device, no box";
    EXPECT_TRUE(asked(0)) << m_port.m_log[0];
    EXPECT_EQ(m_port.m_log[1], "pos 0");
    EXPECT_EQ(m_platform.WriteAttempts(), 0);
    EXPECT_TRUE(m_platform.OpenHandles().empty());

    m_port.m_bAnswerYes = true;
    m_run.RunDownload();  // asked again, Yes: sent
    EXPECT_TRUE(asked(2)) << m_port.m_log[2];
    EXPECT_EQ(m_port.m_log.back(), "box Download successful!");
    m_port.m_log.clear();
    m_run.RunDownload();  // the same load: not asked again
    EXPECT_EQ(m_port.m_log.back(), "box Download successful!");
    EXPECT_EQ(std::count_if(m_port.m_log.begin(), m_port.m_log.end(),
                            [](const std::string& entry) { return entry.starts_with("ask "); }),
              0);
    EXPECT_EQ(m_platform.Writes(), 2 * (1 + 2048));

    ASSERT_TRUE(m_run.LoadHexFile(file));  // a new load of the same file asks again
    m_port.m_bAnswerYes = false;
    m_port.m_log.clear();
    m_run.RunDownload();
    ASSERT_EQ(m_port.m_log.size(), 2u);
    EXPECT_TRUE(asked(0)) << m_port.m_log[0];

    const auto records = Records();
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t i : {0u, 3u}) {
        EXPECT_EQ(records[i]["result"], "refused");
        EXPECT_EQ(records[i]["reason"], MSG_FINDINGS_NOT_SENT);
        EXPECT_FALSE(records[i].contains("forced"));
        EXPECT_EQ(records[i]["device"], "");
    }
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(records[i]["result"], "success");
        EXPECT_EQ(records[i]["forced"], true);
    }

    // A clean file is never asked about, and its record is not forced.
    ASSERT_TRUE(m_run.LoadHexFile(m_dir.Write("a.hex", test::SAMPLE_HEX)));
    m_port.m_log.clear();
    m_run.RunDownload();
    EXPECT_EQ(m_port.m_log.back(), "box Download successful!");
    EXPECT_FALSE(m_port.m_log.front().starts_with("ask "));
    EXPECT_FALSE(Records().back().contains("forced"));
}

TEST_F(DownloadRunTest, TicksFollowTheCounterOnlyForTimerZero) {
    Load();
    std::vector<int> seen;
    std::size_t records = 0;
    m_pause.m_onPause = [&] {
        records = m_run.GetItemStateCount();
        m_port.SetBarPos(-1);
        m_run.OnTimer(1);  // another timer: the bar is left alone
        EXPECT_EQ(m_port.m_barPos, -1);
        m_run.OnTimer(DOWNLOAD_TIMER_ID);
        seen.push_back(m_port.m_barPos);
    };
    m_run.RunDownload();
    EXPECT_EQ(records, 4u) << "one record per child during the transfer";
    ASSERT_EQ(seen.size(), 2049u);  // 100 ms, 300 ms, then 1 ms after each further data report
    EXPECT_EQ(seen.front(), 0);
    EXPECT_GT(seen.back(), 9990);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// The worker: active from StartRun until its box is dismissed; a second start is refused then.
TEST_F(DownloadRunTest, ThreadedRunIsActiveUntilItsBoxIsDismissed) {
    Load();
    std::mutex mutex;
    std::condition_variable changed;
    bool boxUp = false, dismiss = false;
    m_port.m_onMessage = [&] {
        std::unique_lock lock(mutex);
        boxUp = true;
        changed.notify_all();
        changed.wait(lock, [&] { return dismiss; });
    };
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(m_run.StartRun());
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return boxUp; });
        }
        EXPECT_TRUE(m_run.IsRunActive());
        EXPECT_FALSE(m_run.StartRun()) << "a second run while the first shows its box";
        {
            std::lock_guard lock(mutex);
            boxUp = false;
            dismiss = true;
        }
        changed.notify_all();
        while (m_run.IsRunActive()) std::this_thread::yield();
        std::lock_guard lock(mutex);
        dismiss = false;
    }
    ASSERT_EQ(m_port.m_shown.size(), 2u);
    for (const Shown& shown : m_port.m_shown)
        EXPECT_TRUE(shown.text.starts_with("Download successful!\n")) << shown.text;
    EXPECT_EQ(m_run.GetItemStateCount(), 0u);
    EXPECT_FALSE(m_run.GetDownloader().IsDeviceOpen());
}

}  // namespace
}  // namespace bravik
