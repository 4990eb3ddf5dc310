// What both station windows show and allow, decided once by CStationPresenter over a scripted
// platform: one table of the station's states with what each enables, where the keyboard goes
// and what the status line says; the checks before a flash through the presenter's Start; the
// fields as typed; closing; the rows and the bell.
#include "ui/station_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "download/protocol.h"
#include "encoding/utf8_path.h"
#include "i18n/translate.h"
#include "image/hex_reader.h"
#include "support/fake_device_arrivals.h"
#include "support/flash_check_cases.h"
#include "support/gated_pause.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/signature_cases.h"
#include "support/temp_dir.h"
#include "ui/messages.h"
#include "ui/run_support.h"
#include "ui/station_texts.h"
#include "ui/texts.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;
using test::CGatedPause;

BRAVIK_ISOLATE_FLASH_LOG();

// Another firmware than SAMPLE_HEX, and one with a finding (a record whose checksum is wrong).
constexpr const char* OTHER_HEX = ":0100000042BD\n:00000001FF\n";
constexpr const char* FINDINGS_HEX = ":0100000042BE\n:00000001FF\n";
// A socket as SetupAPI names it: the HID device instance, and what the rows show of it.
constexpr const char* PORT = R"(HID\VID_0E8F&PID_310D\7&2A3B4C5D&0&0000)";
constexpr const char* SHOWN_PORT = "7&2A3B4C5D&0&0000";

// The arrivals of a source, counted while they live: how many wait for devices at once.
class CCountedArrivals final : public flash::CDeviceArrivals {
public:
    CCountedArrivals(std::unique_ptr<flash::CDeviceArrivals> inner, std::atomic<int>& alive,
                     std::atomic<int>& most)
        : m_pInner(std::move(inner)), m_alive(alive) {
        const int now = ++m_alive;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
    }
    ~CCountedArrivals() override { --m_alive; }
    bool Wait(std::chrono::milliseconds timeout) override { return m_pInner->Wait(timeout); }

private:
    std::unique_ptr<flash::CDeviceArrivals> m_pInner;
    std::atomic<int>& m_alive;
};

// Whether `text` names the command `word` ("press Start", "Open..."; not "Started", "Stopped").
bool Mentions(const std::string& text, const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if (end == text.size() || !std::isalpha(static_cast<unsigned char>(text[end]))) return true;
    }
    return false;
}

class StationScreenTest : public ::testing::Test {
public:  // the table's steps take the fixture
    StationScreenTest() {
        test::FakeInterface target = test::Dev(VID_TARGET, PID_TARGET, test::TARGET_OUTPUT_LENGTH);
        target.path = "dev-a";
        target.port = PORT;
        target.serial = "SN-0007";
        m_fake.SetInterfaces({target});
        m_hex = m_dir.Write("firmware.hex", test::SAMPLE_HEX);
        m_log = m_dir.File("flash-log.jsonl");
    }
    ~StationScreenTest() override {
        m_pause.Set(true);  // a transfer held at the gate ends, so that the station can go
    }

    CStationPresenter& Make(
        std::function<std::unique_ptr<flash::CDeviceArrivals>()> makeArrivals = {}) {
        flash::SessionSeams seams;
        seams.Job.Platform = &m_fake;
        seams.Job.Pause = &m_pause;
        seams.MakeArrivals = makeArrivals ? std::move(makeArrivals) : m_arrivals.Factory();
        m_presenter = std::make_unique<CStationPresenter>(seams);
        m_presenter->Station().SetLogPath(m_log);
        return *m_presenter;
    }
    StationOptions Options(std::string hex) const {
        StationOptions options;
        options.HexPath = std::move(hex);
        options.Flash.LogPath = m_log;
        return options;
    }
    // Ticks as the windows' timers do until `done` holds of the screen.
    StationScreen Until(const std::function<bool(const StationScreen&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;  // a hang guard
        for (;;) {
            m_presenter->Tick();
            StationScreen screen = m_presenter->Screen();
            if (done(screen) || std::chrono::steady_clock::now() > deadline) return screen;
            std::this_thread::sleep_for(10ms);
        }
    }
    std::string Checksum(const char* hex) const {
        return FormatChecksum(ImageChecksum(ReadHexFile(m_dir.Write("checksum.hex", hex))));
    }

    test::CFakeHidPlatform m_fake;
    CGatedPause m_pause;
    test::CFakeArrivalSource m_arrivals;
    test::TempDir m_dir;
    std::string m_hex, m_log;
    std::unique_ptr<CStationPresenter> m_presenter;  // last: goes before what it uses
};

// Every state the station window can be in, with what both windows show: which commands are
// there, where the keyboard goes, and the status line. Start is there whenever something is
// loaded and the station is not started: a refusal (the engine's, a field that cannot be read,
// transfers still ending) is said when it is pressed, and never leaves it disabled.
TEST_F(StationScreenTest, WhatEachStateEnablesAndSays) {
    const std::string sample = Checksum(test::SAMPLE_HEX);
    std::string typedSample = " 0x" + sample + " ";
    std::transform(typedSample.begin(), typedSample.end(), typedSample.begin(), ::tolower);
    struct Expect {
        bool start, stop, open, fields;
        StationCommand focus;
        std::string_view status;  // the whole line, or a part of it after "..."
        bool error;
    };
    struct Case {
        const char* name;
        std::function<void(StationScreenTest&, CStationPresenter&)> setup;
        Expect expect;
        std::string_view expectedField = {};  // the expected checksum field's text, if checked
        bool expectedReadOnly = false;
    };
    const auto started = [](StationScreenTest& t, CStationPresenter& p) {
        t.m_fake.SetInterfaces({});
        ASSERT_TRUE(p.OpenWith(t.Options(t.m_hex), true));
    };
    const auto writing = [](StationScreenTest& t, CStationPresenter& p) {
        t.m_pause.Set(false);
        ASSERT_TRUE(p.OpenWith(t.Options(t.m_hex), true));
        ASSERT_TRUE(t.Until([](const StationScreen& s) {
                         return !s.Rows.empty() && s.Rows[0].State == StationRowState::Writing;
                     }).Rows.size() == 1);
    };
    const std::string pinNotMet = FillText(REASON_CHECKSUM_REFUSED, {sample, "1234"});
    const std::string badPin = FillText(STATION_BAD_EXPECTED, {"BA4"});
    const std::string badTarget = FillText(STATION_BAD_TARGET, {"4294967295", "4294967296"});
#ifdef _WIN32
    // Windows refuses a folder as the log with its own words (access denied): the line up to them.
    const std::string waiting = FillText(STATION_RECORDS_WAITING, {"1", "\x01", STATION_STOPPED});
    const std::string recordWaiting = "..." + waiting.substr(0, waiting.find('\x01'));
#else
    const std::string recordWaiting =
        "..." +
        FillText(STATION_RECORDS_WAITING,
                 {"1", make_error_code(FlashLogError::NotRegularFile).message(), STATION_STOPPED});
#endif
    std::vector<Case> cases;
    const auto add = [&](Case c) { cases.push_back(std::move(c)); };
    add({"nothing loaded",
         {},
         {false, false, true, true, StationCommand::Open, STATION_NO_FILE_HINT, false}});
    add({"loaded",
         [](StationScreenTest& t, CStationPresenter& p) { ASSERT_TRUE(p.Load(t.m_hex)); },
         {true, false, true, true, StationCommand::Start, STATION_READY, false}});
    add({"a file that cannot be read",
         [](StationScreenTest& t, CStationPresenter& p) {
             EXPECT_FALSE(p.Load(t.m_dir.File("missing.hex")));
         },
         {false, false, true, true, StationCommand::Open,
          "...missing.hex could not be opened: ", true}});
    add({"findings refused",
         [](StationScreenTest& t, CStationPresenter& p) {
             EXPECT_FALSE(p.OpenWith(t.Options(t.m_dir.Write("f.hex", FINDINGS_HEX)), true));
         },
         {true, false, true, true, StationCommand::Start, "...f.hex has findings; nothing was sent",
          true}});
    add({"the command line's pin not met",
         [](StationScreenTest& t, CStationPresenter& p) {
             StationOptions options = t.Options(t.m_hex);
             options.Flash.Expected = 0x1234;
             EXPECT_FALSE(p.OpenWith(options, true));
         },
         {true, false, true, true, StationCommand::Start, pinNotMet, true},
         "1234",
         true});
    add({"a pin that cannot be read",
         [](StationScreenTest& t, CStationPresenter& p) {
             ASSERT_TRUE(p.Load(t.m_hex));
             p.EditExpected("BA4");
             p.CommitExpected();
         },
         {true, false, true, true, StationCommand::Start, badPin, true},
         "BA4"});
    add({"a typed pin not met, then corrected",
         [typedSample](StationScreenTest& t, CStationPresenter& p) {
             ASSERT_TRUE(p.Load(t.m_hex));
             p.EditExpected("1234");
             EXPECT_FALSE(p.Start());
             p.EditExpected(typedSample);
             p.CommitExpected();
         },
         {true, false, true, true, StationCommand::Start, STATION_READY, false},
         sample});
    add({"a target count out of range",
         [](StationScreenTest& t, CStationPresenter& p) {
             ASSERT_TRUE(p.Load(t.m_hex));
             p.EditTarget("4294967296");
             EXPECT_FALSE(p.Start());
         },
         {true, false, true, true, StationCommand::Start, badTarget, true}});
    add({"started",
         started,
         {false, true, false, false, StationCommand::Stop, STATION_STARTED, false}});
    add({"stopped",
         [&](StationScreenTest& t, CStationPresenter& p) {
             started(t, p);
             p.Stop();
         },
         {true, false, true, true, StationCommand::Start, STATION_STOPPED, false}});
    add({"stopped while a device is written",
         [&](StationScreenTest& t, CStationPresenter& p) {
             writing(t, p);
             p.Stop();
         },
         {true, false, false, true, StationCommand::Start, STATION_STOPPED, false}});
    add({"started again while the last transfer ends",
         [&](StationScreenTest& t, CStationPresenter& p) {
             writing(t, p);
             p.Stop();
             EXPECT_FALSE(p.Start());
         },
         {true, false, false, true, StationCommand::Start, STATION_STILL_FINISHING, true}});
    add({"stopped with a record waiting for the log",
         [](StationScreenTest& t, CStationPresenter& p) {
             StationOptions options = t.Options(t.m_hex);
             options.Flash.LogPath = t.m_dir.path().string();  // a folder: no record goes there
             ASSERT_TRUE(p.OpenWith(options, true));
             t.Until([&](const StationScreen&) {
                 const StationView view = p.Station().View();
                 return view.RecordsWaiting == 1 && !view.Writing;
             });
             p.Stop();
         },
         {true, false, true, true, StationCommand::Start, recordWaiting, true}});
    add({"the file changed on disk while started",
         [&](StationScreenTest& t, CStationPresenter& p) {
             started(t, p);
             t.m_dir.Write("firmware.hex", OTHER_HEX);
             t.Until([](const StationScreen& s) { return s.Status == STATION_FILE_CHANGED; });
         },
         {true, false, true, true, StationCommand::Start, STATION_FILE_CHANGED, true}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake.SetInterfaces({test::Dev(VID_TARGET, PID_TARGET, test::TARGET_OUTPUT_LENGTH)});
        m_dir.Write("firmware.hex", test::SAMPLE_HEX);
        m_pause.Set(true);
        CStationPresenter& presenter = Make();
        if (c.setup) c.setup(*this, presenter);
        const StationScreen screen = presenter.Screen();
        EXPECT_EQ(screen.StartEnabled, c.expect.start);
        EXPECT_EQ(screen.StopEnabled, c.expect.stop);
        EXPECT_EQ(screen.OpenEnabled, c.expect.open);
        EXPECT_EQ(screen.Expected.Enabled, c.expect.fields);
        EXPECT_EQ(screen.Target.Enabled, c.expect.fields);
        EXPECT_TRUE(screen.CloseEnabled);
        EXPECT_EQ(screen.Focus, c.expect.focus);
        if (c.expect.status.starts_with("...")) {
            EXPECT_NE(screen.Status.find(c.expect.status.substr(3)), std::string::npos)
                << screen.Status;
        } else {
            EXPECT_EQ(screen.Status, std::string(c.expect.status));
        }
        EXPECT_EQ(screen.StatusIsError, c.expect.error);
        EXPECT_EQ(screen.Expected.ReadOnly, c.expectedReadOnly);
        if (!c.expectedField.empty()) {
            EXPECT_EQ(screen.Expected.Text, std::string(c.expectedField));
        }
        // What holds in every state: one line; never a word for a button that is not there.
        EXPECT_EQ(screen.Status.find_first_of("\r\n"), std::string::npos);
        EXPECT_TRUE(!Mentions(screen.Status, "Start") || screen.StartEnabled) << screen.Status;
        EXPECT_TRUE(!Mentions(screen.Status, "Stop") || screen.StopEnabled) << screen.Status;
        EXPECT_TRUE(!Mentions(screen.Status, "Open") || screen.OpenEnabled) << screen.Status;
        EXPECT_EQ(screen.Expected.Cue, STATION_TARGET_NONE);
        EXPECT_EQ(screen.Target.Cue, STATION_TARGET_NONE);
        presenter.Stop();
        m_pause.Set(true);
        m_presenter.reset();
    }
}

// The checks before a flash, as every front end runs them (tests/data/flash_checks.json), through
// the window's way in (a pin typed in the field, Start): the engine's refusal, its reason in the
// status line and its record, or the device flashed. A station never consents to findings: a
// case with consent is answered as the same file without it ("findings forced", and "pin not met
// and forced", whose findings come before its pin, are refused as findings).
TEST_F(StationScreenTest, StartGivesTheEnginesAnswerToEveryCheck) {
    const std::vector<test::FlashCheckCase> cases = test::FlashCheckCases();
    const auto withoutConsent = std::find_if(cases.begin(), cases.end(), [](const auto& c) {
        return c.FileName == "findings" && !c.Consent && !c.HasPin();
    });
    ASSERT_NE(withoutConsent, cases.end());
    for (test::FlashCheckCase c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Consent && c.FileName == "findings") {
            c.Refusal = withoutConsent->Refusal;
            c.Reason = withoutConsent->Reason;
            c.Sent = withoutConsent->Sent;
            c.Forced = withoutConsent->Forced;
        }
        test::TempDir dir;
        const std::string path = c.WriteFile(dir);
        m_log = dir.File("flash.jsonl");
        CStationPresenter& presenter = Make();
        presenter.Station().SetKeyRing({});  // no key trusted, whatever this machine trusts
        ASSERT_TRUE(presenter.Load(path));
        presenter.EditExpected(c.PinText);
        if (c.Rewrite) {
            dir.Write(c.FileName + ".hex", *c.Rewrite);
            // Rewritten within the file system's clock tick, the stamp could stay as it was: a
            // moved time makes the Start read the file again, as a later rewrite would.
            std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + 5s);
        }
        EXPECT_EQ(presenter.Start(), c.Sent && !c.Rewrite);
        // One record each: the refusal's, or the device's once it was flashed.
        const StationScreen screen =
            Until([](const StationScreen& s) { return !s.Records.empty(); });
        const std::string file =
            Utf8FromPath(std::filesystem::absolute(PathFromUtf8(path)).lexically_normal());
        EXPECT_EQ(presenter.Station().LastCheck().Refusal, c.Refusal);
        EXPECT_EQ(presenter.Station().LastCheck().Reason, c.ReasonFor(file));
        if (!c.Sent) {
            EXPECT_EQ(screen.Status, c.ReasonFor(file));
            EXPECT_TRUE(screen.StatusIsError);
            EXPECT_TRUE(screen.StartEnabled) << "a refusal leaves Start there";
        }
        presenter.Stop();
        m_presenter.reset();
        const auto records = test::ReadLogRecords(m_log);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at("result"), c.Sent ? "success" : "refused");
        EXPECT_EQ(records[0].value("reason", ""), c.ReasonFor(file));
        EXPECT_EQ(records[0].value("forced", false), c.Forced);
        EXPECT_EQ(records[0].at("mode"), "station");
        EXPECT_EQ(records[0].contains("expected"), c.HasPin());
        if (!c.Sent) {
            EXPECT_EQ(records[0].at("seconds"), 0) << "a refusal spends no time on a device";
        }
    }
}

// Signed firmware at the station: each case of the table shows its SHA-256 and what its
// signature says; a refused signature is never asked about: Start refuses it with the engine's
// reason in the status line and records the refusal; a valid one is sent.
TEST_F(StationScreenTest, ARefusedSignatureRefusesStartAndIsRecorded) {
    const flash::KeyRing keys = test::TableKeys();
    const test::SignatureTable table = test::SignatureCases();
    for (const test::SignatureCase& c : table.Cases) {
        SCOPED_TRACE(c.Name);
        test::TempDir dir;
        m_log = dir.File("flash.jsonl");
        CStationPresenter& presenter = Make();
        presenter.Station().SetKeyRing(keys);
        ASSERT_TRUE(presenter.Load(c.Lay(dir)));
        StationScreen screen = presenter.Screen();
        // A valid signature names its key by the start of its fingerprint.
        EXPECT_EQ(screen.Signature,
                  "Signature: " + c.Signature +
                      (c.Refused ? "" : " (key " + ShortSha256(table.MakerKey) + ")"));
        EXPECT_EQ(screen.Sha256Full.size(), 64u);
        EXPECT_EQ(screen.Sha256, ShortSha256(screen.Sha256Full));

        EXPECT_EQ(presenter.Start(), !c.Refused);
        screen = Until([](const StationScreen& s) { return !s.Records.empty(); });
        const std::string reason = presenter.Station().LastCheck().Reason;  // "" when sent
        if (c.Refused) {
            EXPECT_EQ(presenter.Station().LastCheck().Refusal, flash::FlashRefusal::Signature);
            EXPECT_EQ(screen.Status, reason);
            EXPECT_NE(screen.Status.find(c.Signature + "; nothing was sent"), std::string::npos);
            EXPECT_TRUE(screen.StatusIsError);
        }
        presenter.Stop();
        m_presenter.reset();
        const auto records = test::ReadLogRecords(m_log);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at("result"), c.Refused ? "refused" : "success");
        EXPECT_EQ(records[0].at("signature"), c.Signature);
        EXPECT_EQ(records[0].value("reason", ""), reason);
        EXPECT_FALSE(records[0].value("forced", false));
    }
}

// Both fields: spaces around a value go, a value taken shows as the station reads it, one that
// cannot be read stays as typed (for the operator to fix) and starts nothing.
TEST_F(StationScreenTest, FieldsAreTakenTrimmedAndShownAsRead) {
    const struct {
        bool expected;  // the expected checksum's field, else the target count's
        std::string typed;
        bool taken;
        std::string shown;
    } cases[] = {
        {true, "\tba43 ", true, "BA43"},
        {true, "0XbA43", true, "BA43"},
        {true, "", true, ""},
        {true, "BA4", false, "BA4"},
        {true, "BA43 1", false, "BA43 1"},
        // The file's SHA-256, pasted from sha256sum in either case.
        {true, " 0DB32EE302F895122840BFB1D3F0C664722F8E63E05726AF72D9D2B328CC2AC1 ", true,
         "0db32ee302f895122840bfb1d3f0c664722f8e63e05726af72d9d2b328cc2ac1"},
        {true, "db32ee302f895122840bfb1d3f0c664722f8e63e05726af72d9d2b328cc2ac1", false,
         "db32ee302f895122840bfb1d3f0c664722f8e63e05726af72d9d2b328cc2ac1"},
        // Pasted with spaces and a line's end around it: they take no digit's place.
        {true, "    0db32ee302f895122840bfb1d3f0c664722f8e63e05726af72d9d2b328cc2ac1  \r\n", true,
         "0db32ee302f895122840bfb1d3f0c664722f8e63e05726af72d9d2b328cc2ac1"},
        // Longer than a SHA-256: kept to its first 64 characters, as a field's limit keeps it.
        {true, "0db32ee302f895122840bfb1d3f0c664722f8e63e05726af72d9d2b328cc2ac1ff", true,
         "0db32ee302f895122840bfb1d3f0c664722f8e63e05726af72d9d2b328cc2ac1"},
        {false, " 007 ", true, "7"},
        {false, "   4294967295   ", true, "4294967295"},
        {false, "4294967295", true, "4294967295"},
        {false, "", true, ""},
        {false, "0", false, "0"},
        {false, "-1", false, "-1"},
        {false, "4294967296", false, "4294967296"},
    };
    EXPECT_EQ(Make().Screen().Expected.MaxChars, 64) << "a SHA-256";
    EXPECT_EQ(Make().Screen().Target.MaxChars, STATION_TARGET_DIGITS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CStationPresenter& presenter = Make();
        if (c.expected) {
            presenter.EditExpected(c.typed);
            presenter.CommitExpected();
        } else {
            presenter.EditTarget(c.typed);
            presenter.CommitTarget();
        }
        const StationScreen screen = presenter.Screen();
        const StationField& field = c.expected ? screen.Expected : screen.Target;
        EXPECT_EQ(field.Text, c.shown);
        // A SHA-256 shows as the SHA-256 line shows it while the keyboard is elsewhere.
        EXPECT_EQ(field.Short, c.shown.size() == 64 && c.taken ? c.shown.substr(0, 16) + "\u2026"
                                                               : std::string());
        EXPECT_EQ(screen.StatusIsError, !c.taken) << screen.Status;
        if (c.taken && c.expected && !c.shown.empty()) {
            if (c.shown.size() == 4)
                EXPECT_EQ(presenter.Station().Expected(), 0xBA43);
            else
                EXPECT_EQ(presenter.Station().ExpectedSha256(), c.shown);
            EXPECT_EQ(presenter.Station().PinSource(), EPinSource::Window);
        }
    }
}

// Closing: at once when idle; asked first while started (yes stops it); refused while a device
// is written, with the line that says why.
TEST_F(StationScreenTest, ClosingIsAskedWhileStartedAndRefusedWhileWriting) {
    CStationPresenter& idle = Make();
    ASSERT_TRUE(idle.Load(m_hex));
    EXPECT_EQ(idle.Close(), StationClose::Close);

    m_fake.SetInterfaces({});
    CStationPresenter& started = Make();
    ASSERT_TRUE(started.OpenWith(Options(m_hex), true));
    EXPECT_EQ(started.Close(), StationClose::Ask);
    EXPECT_TRUE(started.Screen().StopEnabled) << "asking changes nothing";
    EXPECT_TRUE(started.ConfirmClose());
    EXPECT_FALSE(started.Station().IsRunning());

    m_fake.SetInterfaces({test::Dev(VID_TARGET, PID_TARGET, test::TARGET_OUTPUT_LENGTH)});
    m_pause.Set(false);
    CStationPresenter& writing = Make();
    ASSERT_TRUE(writing.OpenWith(Options(m_hex), true));
    Until([](const StationScreen& s) {
        return !s.Rows.empty() && s.Rows[0].State == StationRowState::Writing;
    });
    EXPECT_EQ(writing.Close(), StationClose::Refused);
    EXPECT_EQ(writing.Screen().Status, STATION_CLOSE_REFUSED);
    writing.Stop();
    m_pause.Set(true);
    Until([](const StationScreen& s) { return s.OpenEnabled; });
    EXPECT_EQ(writing.Close(), StationClose::Close);
}

// One listing at a time: the watch's while the station is not started, the session's while it is
// (no second one runs beside it). The rows follow both; the counters are the session's own.
TEST_F(StationScreenTest, OneListingAtATimeAndTheSessionsCounts) {
    std::atomic<int> alive{0}, most{0};
    CStationPresenter& presenter = Make([&, inner = m_arrivals.Factory()] {
        return std::make_unique<CCountedArrivals>(inner(), alive, most);
    });
    const auto plug = [&](bool plugged) {
        test::FakeInterface target = test::Dev(VID_TARGET, PID_TARGET, test::TARGET_OUTPUT_LENGTH);
        target.path = "dev-a";
        m_fake.SetInterfaces(plugged ? std::vector<test::FakeInterface>{target}
                                     : std::vector<test::FakeInterface>{});
        m_arrivals.Poke();
    };
    ASSERT_TRUE(presenter.Load(m_hex));
    EXPECT_EQ(Until([](const StationScreen& s) { return s.Rows.size() == 1; }).Rows.size(), 1u)
        << "listed before any start";
    EXPECT_EQ(alive.load(), 1);

    ASSERT_TRUE(presenter.Start());
    Until([](const StationScreen& s) { return s.Records.size() == 1; });
    plug(false);
    EXPECT_TRUE(Until([](const StationScreen& s) { return s.Rows.empty(); }).Rows.empty());
    plug(true);
    StationScreen screen = Until([](const StationScreen& s) { return s.Records.size() == 2; });
    EXPECT_EQ(screen.Counters, FillText(STATION_COUNTERS, {"2", "0", "2"}));
    EXPECT_EQ(alive.load(), 1) << "the session's, alone";

    presenter.Stop();
    Until([&](const StationScreen&) { return !presenter.Station().IsRunning(); });
    screen = Until([&](const StationScreen&) { return alive.load() == 1; });
    EXPECT_EQ(screen.Counters, FillText(STATION_COUNTERS, {"2", "0", "2"})) << "kept";
    plug(false);
    EXPECT_TRUE(Until([](const StationScreen& s) { return s.Rows.empty(); }).Rows.empty())
        << "the watch follows again";
    EXPECT_EQ(most.load(), 1) << "never two listings at once";
}

// The status line follows the last transfer: each flash that ends says how it went on its port
// (short), a failure in red; what the operator or the station says after it (Stop, the target
// reached) is the line then, also when it came in the same look as the flash's end.
TEST_F(StationScreenTest, TheStatusLineFollowsTheLastTransfer) {
    CStationPresenter& presenter = Make();
    m_pause.Set(true);
    ASSERT_TRUE(presenter.OpenWith(Options(m_hex), true));
    StationScreen screen = Until([](const StationScreen& s) {
        return !s.Rows.empty() && s.Rows[0].State == StationRowState::Success;
    });
    EXPECT_EQ(screen.Status,
              FillText(STATION_LAST_SUCCESS, {SHOWN_PORT, screen.Rows[0].SecondsText}));
    EXPECT_FALSE(screen.StatusIsError);

    // Another socket, whose device fails.
    test::FakeInterface first = test::Dev(VID_TARGET, PID_TARGET, test::TARGET_OUTPUT_LENGTH);
    first.path = "dev-a";
    first.port = PORT;
    test::FakeInterface other = first;
    other.path = "dev-b";
    other.port = R"(USB\VID_0E8F&PID_310D\5&1B2C3D4E&0&3)";
    m_fake.FailWritesFrom(0);
    m_fake.SetInterfaces({first, other});
    m_arrivals.Poke();
    screen = Until([](const StationScreen& s) {
        return s.Rows.size() == 2 && s.Rows[1].State == StationRowState::Failed;
    });
    const std::string failed = FillText(STATION_LAST_FAILED, {"5&1B2C3D4E&0&3", ""});
    EXPECT_EQ(screen.Status.rfind(failed, 0), 0u) << screen.Status;
    EXPECT_GT(screen.Status.size(), failed.size()) << "with the reason";
    EXPECT_TRUE(screen.StatusIsError);
    EXPECT_EQ(presenter.Screen().Status, screen.Status) << "it stays until news";

    presenter.Stop();
    EXPECT_EQ(presenter.Screen().Status, STATION_STOPPED);

    // The target reached by a flash: the station's line, the flash's end before it.
    m_fake.FailWritesFrom(-1);
    m_fake.SetInterfaces({first});
    StationOptions options = Options(m_hex);
    options.Flash.Count = 1;
    CStationPresenter& counted = Make();
    ASSERT_TRUE(counted.OpenWith(options, true));
    const std::string reached = FillText(STATION_TARGET_REACHED, {"1", "1"});
    screen = Until([&](const StationScreen& s) { return s.Status == reached; });
    EXPECT_EQ(screen.Status, reached);
    EXPECT_EQ(counted.Screen().Status, reached);
}

// A row: no bar and no time while waiting; the percentage and the seconds once written; the
// device's serial number beside its node, and in its record. A record of no device leaves no gap
// for a port. Each failure rings once.
TEST_F(StationScreenTest, RowsRecordsAndTheBell) {
    m_fake.FailWritesFrom(100);
    CStationPresenter& presenter = Make();
    ASSERT_TRUE(presenter.Load(m_hex));
    StationScreen screen = Until([](const StationScreen& s) { return !s.Rows.empty(); });
    ASSERT_EQ(screen.Rows.size(), 1u);
    EXPECT_EQ(screen.Rows[0].State, StationRowState::Waiting);
    EXPECT_EQ(screen.Rows[0].ProgressText, "");
    EXPECT_EQ(screen.Rows[0].SecondsText, "");
    EXPECT_EQ(screen.Rows[0].PortText, SHOWN_PORT);
    EXPECT_EQ(screen.Rows[0].PortTip, PORT);
    EXPECT_EQ(screen.Rows[0].Serial, "SN-0007");
    EXPECT_EQ(screen.Rows[0].NodeText, FillText(STATION_NODE_SERIAL, {"dev-a", "SN-0007"}));

    ASSERT_TRUE(presenter.Start());
    int rings = 0;
    screen = Until([&](const StationScreen& s) {
        rings += s.RingBell;
        return s.Records.size() == 1;
    });
    EXPECT_EQ(rings, 1);
    EXPECT_FALSE(presenter.Screen().RingBell) << "once per failure";
    ASSERT_EQ(screen.Rows.size(), 1u);
    EXPECT_EQ(screen.Rows[0].State, StationRowState::Failed);
    EXPECT_FALSE(screen.Rows[0].SecondsText.empty());
    EXPECT_TRUE(screen.Rows[0].ProgressText.ends_with(" %")) << screen.Rows[0].ProgressText;
    const auto records = test::ReadLogRecords(m_log);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["serial"], "SN-0007") << records[0];

    StationRecordLine refusal;
    refusal.Time = "12:00:00";
    refusal.Result = "refused";
    refusal.Checksum = "BF12";
    EXPECT_EQ(StationRecordText(refusal), "12:00:00  refused  BF12");

    // Shown in the operator's language: the result word only; the log keeps "error".
    i18n::SetCurrentLanguage("de");
    const std::string shown = presenter.Screen().Records[0].Text;
    i18n::SetCurrentLanguage("en");
    EXPECT_NE(shown.find("  " + i18n::Translate("de", "error") + "  "), std::string::npos) << shown;
    EXPECT_EQ(records[0]["result"], "error");
}

}  // namespace
}  // namespace bravik
