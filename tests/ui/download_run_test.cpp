// The download run over a recording window port and a fake HID platform: the checks before a
// flash (the shared table), the endings of a flash, the order of the window operations, the
// timer tick, a stop, and the active-run guard.
#include "ui/download_run.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "flash/writes_in_progress.h"
#include "image/errors.h"
#include "support/flash_check_cases.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/signature_cases.h"
#include "support/temp_dir.h"
#include "ui/messages.h"
#include "ui/run_support.h"

BRAVIK_ISOLATE_FLASH_LOG();

namespace bravik {
namespace {

using test::CFakeHidPlatform;
using test::CInstantPause;

// What the window looked like when a message box came up.
struct Shown {
    std::string text;
    EMessageIcon icon;
    bool busy;
    int barPos;
    bool timerRunning;
};

// A window whose busy state and bar the port changes; it logs every call (a box by its first
// line).
class CRecordingPort final : public CWindowPort {
public:
    void SetBusy(bool busy) override {
        m_log.push_back(busy ? "busy" : "idle");
        m_bBusy = busy;
    }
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
        m_shown.push_back({text, icon, m_bBusy, m_barPos, m_bTimer});
        if (m_onMessage) m_onMessage();
    }
    bool AskYesNo(const std::string& text) override {
        m_log.push_back("ask " + text);
        m_asked.push_back(text);
        if (m_answers.empty()) return m_bAnswerYes;
        const bool answer = m_answers.front();
        m_answers.erase(m_answers.begin());
        return answer;
    }

    bool m_bBusy = false;
    int m_barPos = 37;  // a position left by an earlier run
    bool m_bTimer = false;
    std::vector<std::string> m_log;
    std::vector<Shown> m_shown;
    std::function<void()> m_onMessage;
    bool m_bAnswerYes = false;
    std::vector<bool> m_answers;  // the next answers, in turn; then m_bAnswerYes
    std::vector<std::string> m_asked;
};

class DownloadRunTest : public ::testing::Test {
protected:
    CRecordingPort m_port;
    CFakeHidPlatform m_platform{test::OneTarget()};
    CInstantPause m_pause;
    CDownloadRun m_run{m_port, {&m_platform, &m_pause}};
    test::TempDir m_dir;

    void SetUp() override { m_run.SetFlashLogPath(m_dir.path() / "flash-log.jsonl"); }
    std::vector<nlohmann::json> Records() const {
        return test::ReadLogRecords(m_dir.path() / "flash-log.jsonl");
    }
    void Load() { ASSERT_TRUE(m_run.LoadHexFile(m_dir.Write("a.hex", test::SAMPLE_HEX))); }
};

// The window asks the engine as every front end does: the same file and the same answer (the
// operator's Yes for a file with findings) give the same refusal, reason and record.
TEST_F(DownloadRunTest, TheChecksOfTheTableGiveTheEnginesAnswers) {
    for (const test::FlashCheckCase& c : test::FlashCheckCases()) {
        SCOPED_TRACE(c.Name);
        test::TempDir dir;
        CRecordingPort port;
        port.m_bAnswerYes = c.Consent;
        CFakeHidPlatform platform{test::OneTarget()};
        CDownloadRun run{port, {&platform, &m_pause}};
        const std::filesystem::path log = dir.path() / "flash.jsonl";
        run.SetFlashLogPath(log);
        run.SetKeyRing({});  // no key trusted, whatever this machine trusts: nothing is signed
        ASSERT_TRUE(run.LoadHexFile(c.WriteFile(dir)));
        run.SetPin(c.PinFrom(flash::PIN_WINDOW));
        if (c.Rewrite) dir.Write(c.FileName + ".hex", *c.Rewrite);

        const flash::FlashCheck check = run.RunDownload();
        const std::string file = run.GetFirmware().GetFile();
        EXPECT_EQ(check.Refusal, c.Refusal);
        EXPECT_EQ(check.Reason, c.ReasonFor(file));
        EXPECT_EQ(platform.Writes(), c.Sent ? 1 + 2048 : 0);
        const auto records = test::ReadLogRecords(log);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["mode"], flash::MODE_WINDOW);
        EXPECT_EQ(records[0]["result"], c.Sent ? "success" : "refused");
        EXPECT_EQ(records[0].value("reason", ""), c.ReasonFor(file));
        EXPECT_EQ(records[0].value("forced", false), c.Forced);
        EXPECT_EQ(records[0].contains("expected"), c.HasPin());
        if (c.Sent) continue;
        EXPECT_EQ(records[0]["seconds"], 0) << "the operator's answer is no flash's time";
        EXPECT_EQ(port.m_barPos, PROGRESS_RANGE_MIN) << "nothing sent: the bar is emptied";
        EXPECT_FALSE(std::count(port.m_log.begin(), port.m_log.end(), "busy"));
        // The operator who answered No needs no box to say so; any other refusal says why.
        const bool answeredNo = c.Refusal == flash::FlashRefusal::Findings;
        ASSERT_EQ(port.m_shown.size(), answeredNo ? 0u : 1u);
        if (!answeredNo) {
            EXPECT_EQ(port.m_shown[0].text, c.ReasonFor(file));
        }
    }
}

// A refused signature is the operator's question, as findings are: every case of the signed
// firmware's table, answered No (nothing sent, the refusal recorded, no box after the answer) and
// Yes (sent, recorded as forced); a valid signature is sent without a question. Each record says
// what the signature says, and so does the window's line.
TEST_F(DownloadRunTest, ARefusedSignatureIsAskedAndTheAnswerRecorded) {
    const flash::KeyRing keys = test::TableKeys();
    const test::SignatureTable table = test::SignatureCases();
    for (const test::SignatureCase& c : table.Cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(c.Name + (yes ? ", Yes" : ", No"));
            test::TempDir dir;
            CRecordingPort port;
            port.m_bAnswerYes = yes;
            CFakeHidPlatform platform{test::OneTarget()};
            CDownloadRun run{port, {&platform, &m_pause}};
            const std::filesystem::path log = dir.path() / "flash.jsonl";
            run.SetFlashLogPath(log);
            run.SetKeyRing(keys);
            ASSERT_TRUE(run.LoadHexFile(c.Lay(dir)));
            // A valid signature names its key by the start of its fingerprint.
            EXPECT_EQ(run.GetSignatureLine(),
                      "Signature: " + c.Signature +
                          (c.Refused ? "" : " (key " + ShortSha256(table.MakerKey) + ")"));

            const flash::FlashCheck check = run.RunDownload();
            const std::string file = run.GetFirmware().GetFile();
            const bool sent = !c.Refused || yes;
            EXPECT_EQ(port.m_asked, c.Refused ? std::vector<std::string>{DescribeSignatureQuestion(
                                                    file, run.GetFirmware().GetSignature())}
                                              : std::vector<std::string>{});
            EXPECT_EQ(check.Allowed(), sent);
            EXPECT_EQ(platform.Writes(), sent ? 1 + 2048 : 0);
            const auto records = test::ReadLogRecords(log);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0]["result"], sent ? "success" : "refused");
            EXPECT_EQ(records[0]["signature"], c.Signature);
            EXPECT_EQ(records[0].value("forced", false), c.Refused && yes);
            if (!sent) {
                EXPECT_EQ(records[0]["reason"],
                          FillText(REASON_SIGNATURE_REFUSED, {file, c.Signature}));
                EXPECT_TRUE(port.m_shown.empty()) << "the answer was the box";
            }
        }
    }
}

// Findings and a refused signature are two questions, each its own consent: a Yes to the
// findings sends nothing while the signature is refused, and the Yes to both is kept for the load
// (the next Download asks nothing), until a new load asks again.
TEST_F(DownloadRunTest, FindingsAndSignatureAreAskedApart) {
    m_run.SetKeyRing(test::TableKeys());
    const std::string path = m_dir.Write("f.hex", ":0100000011EF\n:00000001FF\n");  // a finding
    ASSERT_TRUE(m_run.LoadHexFile(path));
    ASSERT_TRUE(m_run.GetFirmware().HasFindings());

    m_port.m_answers = {true, false};
    EXPECT_EQ(m_run.RunDownload().Refusal, flash::FlashRefusal::Signature);
    ASSERT_EQ(m_port.m_asked.size(), 2u);
    EXPECT_NE(m_port.m_asked[0].find("has findings"), std::string::npos) << m_port.m_asked[0];
    EXPECT_NE(m_port.m_asked[1].find("no signature"), std::string::npos) << m_port.m_asked[1];

    m_port.m_answers = {true};  // the findings were answered: only the signature is asked
    EXPECT_TRUE(m_run.RunDownload().Forced);
    EXPECT_EQ(m_port.m_asked.size(), 3u);
    EXPECT_TRUE(m_run.RunDownload().Allowed());
    EXPECT_EQ(m_port.m_asked.size(), 3u) << "both answers hold for the load";
    ASSERT_TRUE(m_run.LoadHexFile(path));
    m_port.m_bAnswerYes = false;
    EXPECT_EQ(m_run.RunDownload().Refusal, flash::FlashRefusal::Findings);
    EXPECT_EQ(m_port.m_asked.size(), 4u);
    const auto records = Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].value("forced", false), true);
    EXPECT_EQ(records[1]["signature"], "no signature");
}

// The file's SHA-256 as the window shows it: nothing before a load, then shortened, whole for
// Copy.
TEST_F(DownloadRunTest, ShowsTheFilesSha256) {
    EXPECT_EQ(m_run.GetShortSha256(), "");
    EXPECT_EQ(m_run.GetSignatureLine(), "");
    ASSERT_TRUE(m_run.LoadHexFile(m_dir.Write("c.hex", ":0100000011EE\n:00000001FF\n")));
    EXPECT_EQ(m_run.GetFileSha256(),
              "0db32ee302f895122840bfb1d3f0c664722f8e63e05726af72d9d2b328cc2ac1");
    EXPECT_EQ(m_run.GetShortSha256(), "0db32ee302f89512\u2026");
}

// Without a file nothing is recorded, nothing touched but the box; without a device the window
// is given back as it was, with an empty bar.
TEST_F(DownloadRunTest, NoFileAndNoDevice) {
    m_run.RunDownload();
    EXPECT_EQ(m_port.m_log, (std::vector<std::string>{"box You must select a file!"}));
    EXPECT_EQ(m_port.m_shown.at(0).icon, EMessageIcon::Error);
    EXPECT_EQ(m_platform.OpenHandles().size(), 0u);

    Load();
    m_platform.SetInterfaces({});
    m_port.m_log.clear();
    m_run.RunDownload();
    EXPECT_EQ(m_port.m_log.back(), "box Can't open device!");
    EXPECT_EQ(m_port.m_shown.at(1).text, "Can't open device!\nNo 0E8F:310D device is connected.");
    EXPECT_EQ(m_port.m_shown.at(1).icon, EMessageIcon::Error);
    EXPECT_FALSE(m_port.m_shown.at(1).busy);
    EXPECT_EQ(m_port.m_barPos, 0);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u) << "the run without a file has no record";
    EXPECT_EQ(records[0]["result"], "error");
    EXPECT_EQ(records[0]["device"], "");
}

TEST_F(DownloadRunTest, SuccessGivesTheWindowBackBeforeTheBoxNamingTheDevice) {
    test::FakeInterface target = test::OneTarget().front();
    target.port = "usb-1/input0";
    m_platform.SetInterfaces({target});
    Load();
    m_run.RunDownload();
    const std::vector<std::string> expected = {
        "busy",   "range 0..10000", "pos 0", "start 0 20",
        "stop 0", "pos 10000",      "idle",  "box Download successful!"};
    EXPECT_EQ(m_port.m_log, expected);
    ASSERT_EQ(m_port.m_shown.size(), 1u);
    const Shown& shown = m_port.m_shown[0];
    EXPECT_EQ(shown.text, "Download successful!\nWritten to " + CFakeHidPlatform::PathOf(0) +
                              " on port usb-1/input0");
    EXPECT_EQ(shown.icon, EMessageIcon::Information);
    EXPECT_FALSE(shown.busy);
    EXPECT_EQ(shown.barPos, PROGRESS_RANGE_MAX);
    EXPECT_FALSE(shown.timerRunning);
    EXPECT_EQ(m_platform.OpenHandles().size(), 0u);
    EXPECT_EQ(m_platform.Writes(), 1 + 2048);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["result"], "success");
    EXPECT_EQ(records[0]["device"], CFakeHidPlatform::PathOf(0));
    EXPECT_EQ(records[0]["file"], m_dir.File("a.hex"));
    EXPECT_EQ(records[0]["checksum"], FormatChecksum(m_run.GetChecksum()));
    EXPECT_FALSE(records[0].contains("reason"));
}

TEST_F(DownloadRunTest, UnpluggedDeviceLeavesTheBarWhereItStopped) {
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
    EXPECT_FALSE(shown.busy);

    // The next run starts afresh.
    m_platform.FailWritesFrom(-1);
    m_run.RunDownload();
    ASSERT_EQ(m_port.m_shown.size(), 2u);
    EXPECT_EQ(m_port.m_log.back(), "box Download successful!");
    EXPECT_EQ(m_platform.OpenHandles().size(), 0u);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["result"], "error");
    EXPECT_NE(records[0]["reason"].get<std::string>().find("after data report 699"),
              std::string::npos);
    EXPECT_EQ(records[1]["result"], "success");
}

#ifndef _WIN32
// The window's load runs on its thread: a FIFO nobody writes to (or a device) is refused at
// once, never waited on, and the image loaded before stays. (Windows has no FIFO in its file
// system; its open refuses a non-disk file the same way.)
TEST_F(DownloadRunTest, TheWindowsLoadRefusesWhatIsNotARegularFile) {
    const std::string fifo = (m_dir.path() / "fifo.hex").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Load();
    const std::uint16_t loaded = m_run.GetChecksum();
    std::error_code error;
    EXPECT_FALSE(m_run.LoadHexFile(fifo, &error));
    EXPECT_EQ(error, make_error_code(ImageErrc::not_a_regular_input)) << error.message();
    EXPECT_EQ(m_run.GetChecksum(), loaded);
    EXPECT_EQ(m_run.GetFirmware().GetFile(), m_dir.File("a.hex"));
}
#endif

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
    EXPECT_EQ(Records().at(0)["result"], "busy");
}

// A file with findings is asked about once per load: after a Yes the same load is sent without
// asking; a new load asks again; No sends nothing and shows no box.
TEST_F(DownloadRunTest, FindingsAreAskedAboutOncePerLoad) {
    // A wrong record checksum on line 1, and no end-of-file record.
    const std::string file = m_dir.Write("findings.hex", ":0100000055AB\n");
    ASSERT_TRUE(m_run.LoadHexFile(file));
    const std::string question =
        "ask " + file + " has findings: some of it was ignored or looks wrong:\n\u2022 line 1: ";
    const auto asks = [&] {
        return std::count_if(m_port.m_log.begin(), m_port.m_log.end(), [&](const std::string& e) {
            return e.rfind(question, 0) == 0 && e.ends_with("\n\nSend it anyway?");
        });
    };

    m_run.RunDownload();  // No
    EXPECT_EQ(asks(), 1);
    EXPECT_EQ(m_port.m_log.size(), 2u) << "the question, the emptied bar: no device, no box";
    m_port.m_bAnswerYes = true;
    m_run.RunDownload();  // asked again, Yes: sent
    EXPECT_EQ(asks(), 2);
    EXPECT_EQ(m_port.m_log.back(), "box Download successful!");
    m_run.RunDownload();  // the same load: not asked again
    EXPECT_EQ(asks(), 2);
    EXPECT_EQ(m_port.m_log.back(), "box Download successful!");
    EXPECT_EQ(m_platform.Writes(), 2 * (1 + 2048));

    ASSERT_TRUE(m_run.LoadHexFile(file));  // a new load of the same file asks again
    m_port.m_bAnswerYes = false;
    m_run.RunDownload();
    EXPECT_EQ(asks(), 3);

    const auto records = Records();
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t i : {0u, 3u}) EXPECT_EQ(records[i]["result"], "refused");
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(records[i]["result"], "success");
        EXPECT_EQ(records[i]["forced"], true);
    }
}

TEST_F(DownloadRunTest, TicksFollowTheTransferOnlyForTimerZero) {
    Load();
    std::vector<int> seen;
    bool busy = false;
    unsigned holds = 0;
    m_pause.m_onPause = [&] {
        busy = m_port.m_bBusy;
        holds = flash::WritesInProgress();
        m_port.SetBarPos(-1);
        m_run.OnTimer(1);  // another timer: the bar is left alone
        EXPECT_EQ(m_port.m_barPos, -1);
        // A job may pause before its session has listed it (these pauses take no time); until
        // then a tick leaves the bar alone.
        for (int tries = 0; tries < 1000 && m_port.m_barPos == -1; ++tries) {
            m_run.OnTimer(DOWNLOAD_TIMER_ID);
            if (m_port.m_barPos == -1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seen.push_back(m_port.m_barPos);
    };
    m_run.RunDownload();
    EXPECT_TRUE(busy) << "the window is busy during the transfer";
    EXPECT_EQ(holds, 1u) << "nothing ends or stops the program during the transfer";
    EXPECT_EQ(flash::WritesInProgress(), 0u);
    ASSERT_EQ(seen.size(), 2049u);  // 100 ms, 300 ms, then 1 ms after each further data report
    EXPECT_EQ(seen.front(), 0);
    EXPECT_GT(seen.back(), 9990);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    m_run.OnTimer(DOWNLOAD_TIMER_ID);  // a tick after the run: the bar stays full
    EXPECT_EQ(m_port.m_barPos, PROGRESS_RANGE_MAX);
}

// The operator who insists that the program end stops the transfer under way: the device is left
// with incomplete firmware, and the record and the box say so.
TEST_F(DownloadRunTest, AStopEndsTheTransferBeforeItsNextReport) {
    Load();
    int pauses = 0;
    m_pause.m_onPause = [&] {
        if (++pauses != 100) return;
        m_run.StopWrites();
        // The session passes the stop on at its next round, a few times a second; the fake
        // device would otherwise take the whole image first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    m_run.RunDownload();
    EXPECT_LT(m_platform.Writes(), 1 + 2048);
    ASSERT_EQ(m_port.m_shown.size(), 1u);
    EXPECT_TRUE(m_port.m_shown[0].text.starts_with("Download error!\n")) << m_port.m_shown[0].text;
    EXPECT_LT(m_port.m_shown[0].barPos, PROGRESS_RANGE_MAX);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["result"], "error");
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
    EXPECT_EQ(m_platform.OpenHandles().size(), 0u);
}

}  // namespace
}  // namespace bravik
