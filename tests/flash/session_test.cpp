// The flashing engine on the fake HID platform and scripted device arrivals: sessions that flash
// each plug once, a plug that goes mid-write and comes back, stops, the success limit, devices
// that cannot be written, waits, and jobs that send the image they were handed.
#include "flash/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "download/downloader.h"
#include "download/protocol.h"
#include "flash/texts.h"
#include "image/hex_reader.h"
#include "support/eventually.h"
#include "support/fake_device_arrivals.h"
#include "support/fake_hid_platform.h"
#include "support/log_records.h"
#include "support/station_source.h"
#include "support/temp_dir.h"

namespace bravik::flash {
namespace {

using namespace std::chrono_literals;
using test::CFakeHidPlatform;
using test::Dev;
using test::FakeInterface;
using test::TempDir;
using test::WithSerial;

// Stands in for the engine's pause, both in the sessions here and in the job test at the end, so a
// whole transfer runs as fast as the fake platform takes its reports.
class CInstantPause final : public CPause {
public:
    void Pause(std::chrono::milliseconds) override {}
};

// Path and port both derive from the number, so Target(1) is "target#1" on "usb-5.1"; the event
// names and record fields checked below rely on those strings. With lockedElsewhere set, a job for
// it ends as Busy before anything is opened.
FakeInterface Target(int port, bool lockedElsewhere = false) {
    FakeInterface target = Dev(VID_TARGET, PID_TARGET, 9);
    target.path = "target#" + std::to_string(port);
    target.port = "usb-5." + std::to_string(port);
    target.lockedElsewhere = lockedElsewhere;
    return target;
}

// Byte i is i * 7 cut to eight bits, so byte 37 holds 259 - 256 = 3. As 7 is odd, the pattern
// repeats only after 256 bytes and neighbouring bytes always differ.
FirmwareImage SampleImage() {
    FirmwareImage image;
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    return image;
}

using test::Eventually;

// What a session told its observer, readable from the test's thread.
class CRecorder final : public CSessionObserver {
public:
    struct Finished {
        JobView Job;
        FlashOutcome Outcome;
    };

    // Read without the mutex, so a test has to set it before it starts the session. Left empty, a
    // tick does nothing.
    std::function<void()> Tick;  // called at each tick, on the session's thread

    void OnTick() override {
        if (Tick) Tick();
    }
    void OnWaiting(std::chrono::milliseconds wait) override {
        Add("waiting " + std::to_string(wait.count()));
    }
    void OnWriting(bool writing) override { Add(writing ? "writing" : "idle"); }
    void OnJobStarted(const JobView& job) override { Add("start " + job.Target.Path); }
    // The event and the outcome go in under one lock, so a test that sees "end" finds the outcome
    // as well. It pushes directly instead of through Add, which would lock the same non-recursive
    // mutex a second time.
    void OnJobFinished(const JobView& job, const FlashOutcome& outcome) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back("end " + job.Target.Path);
        m_finished.push_back({job, outcome});
    }
    void OnJobRecorded(unsigned jobId, const WrittenRecord& record) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back("recorded " + std::to_string(jobId));
        m_recorded.push_back(record);
    }
    void OnRunRecorded(const WrittenRecord& record) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back("run recorded");
        m_runs.push_back(record);
    }
    void OnGone(const PresentTarget& target) override { Add("gone " + target.Path); }

    // Returns a copy, as the session's thread may still be adding events while the test looks
    // through them.
    std::vector<std::string> Events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<Finished> FinishedJobs() const {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    std::vector<WrittenRecord> Recorded() const {
        std::lock_guard lock(m_mutex);
        return m_recorded;
    }
    std::vector<WrittenRecord> Runs() const {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }
    // Takes no lock itself because Events() does. Whole strings are compared, so "start target#1"
    // would not count a "start target#10".
    std::size_t Count(const std::string& event) const {
        const auto events = Events();
        return std::count(events.begin(), events.end(), event);
    }

private:
    void Add(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }

    // Guards the four lists below, which the session's thread fills while the test's thread reads
    // them. Tick is outside it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<Finished> m_finished;
    std::vector<WrittenRecord> m_recorded;
    std::vector<WrittenRecord> m_runs;
};

// A session on the fake platform with its own log, run on a thread of its own.
class SessionTest : public ::testing::Test {
protected:
    // The seams hold pointers to the fixture's own members, so a session built from them must not
    // outlive the fixture. The zero grace leaves out a delay that would slow each test.
    SessionSeams Seams() {
        SessionSeams seams;
        seams.Job.Platform = &m_platform;
        seams.Job.Pause = &m_pause;
        seams.MakeArrivals = m_arrivals.Factory();
        seams.ArrivalGrace = 0ms;
        return seams;
    }

    // Runs `plan` until it ends; the test thread plugs, unplugs and finishes meanwhile.
    std::future<SessionSummary> Start(SessionPlan plan) {
        // Replaces the session of an earlier Start, which must have ended by then: its thread runs
        // on the object that is destroyed here.
        m_session = std::make_unique<CFlashSession>(m_image, std::move(plan), m_records, m_recorder,
                                                    Seams());
        // The async policy forces a thread of its own; a deferred call would not run until get(),
        // and the test could not plug anything meanwhile.
        return std::async(std::launch::async, [this] { return m_session->Run(); });
    }
    // Call it once per run, since get() empties the future. After 20 s it notes the failure and
    // stops the writes, so that get(), which has no time limit, gets a chance to return.
    SessionSummary Ended(std::future<SessionSummary>& run) {
        if (run.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "the session did not end";
            m_session->StopWrites();
        }
        return run.get();
    }
    // `present` is the whole listing, not an addition: a device left out of it is unplugged. The
    // listing is set before the poke, or the session could wake and still read the old one.
    void Plug(std::vector<FakeInterface> present) {
        m_platform.SetInterfaces(std::move(present));
        m_arrivals.Poke();
    }
    std::vector<nlohmann::json> Records() const { return test::ReadLogRecords(m_log); }

    TempDir m_dir;
    std::filesystem::path m_log = m_dir.path() / "log.jsonl";
    CFakeHidPlatform m_platform;
    CInstantPause m_pause;
    test::CFakeArrivalSource m_arrivals;
    FirmwareImage m_image = SampleImage();
    // Built from m_log and m_image, so it has to be declared after both.
    CRecordWriter m_records{m_log, test::StationSource(m_image)};
    CRecorder m_recorder;
    // Declared last and so destroyed first, while the platform, arrivals, image, writer and
    // recorder it works with still exist.
    std::unique_ptr<CFlashSession> m_session;
};

// A limit of 0 means none: such a session goes on until Finish() is called.
SessionPlan EachPlug(unsigned limit = 0) {
    SessionPlan plan;
    plan.Mode = SessionPlan::Kind::EachPlug;
    plan.SuccessLimit = limit;
    return plan;
}

TEST_F(SessionTest, FlashesEveryPlugOnceAndAgainAfterAReplug) {
    m_platform.SetInterfaces({Target(1), Target(2)});
    auto run = Start(EachPlug());
    ASSERT_TRUE(Eventually([&] { return m_recorder.FinishedJobs().size() == 2; }));
    // Listed again and again: nothing new, nothing flashed twice.
    m_arrivals.Poke();
    // That nothing happens cannot be waited for as an event, so the session gets a fixed time in
    // which a second flash would show.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_recorder.FinishedJobs().size(), 2u);

    // The session has to notice the absence before the device returns. If the next Plug came
    // before "gone", it might never see a listing without target#1 and would take it for the same
    // plug.
    Plug({Target(2)});
    ASSERT_TRUE(Eventually([&] { return m_recorder.Count("gone target#1") == 1; }));
    Plug({Target(1), Target(2)});
    ASSERT_TRUE(Eventually([&] { return m_recorder.FinishedJobs().size() == 3; }));
    m_session->Finish();
    const SessionSummary summary = Ended(run);

    EXPECT_EQ(summary.End, SessionEnd::Finished);
    EXPECT_EQ(summary.Succeeded, 3u);
    EXPECT_EQ(summary.Failed, 0u);
    EXPECT_EQ(m_recorder.Count("start target#1"), 2u);
    EXPECT_EQ(m_recorder.Count("start target#2"), 1u);
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    for (const auto& record : records) {
        EXPECT_EQ(record["result"], "success") << record;
        EXPECT_EQ(record["mode"], "station") << record;
        EXPECT_EQ(record["file"], "/fw/sample.hex") << record;
    }
    // The first two devices may be recorded in either order; the third record is surely the
    // re-plugged one.
    EXPECT_EQ(records[2]["port"], "usb-5.1");
    EXPECT_TRUE(m_platform.OpenHandles().empty());
}

// A device that stays listed but can neither be described nor opened for a moment (on Windows,
// another program holding it) is the same plug, written once; a Windows-shaped path and instance.
TEST_F(SessionTest, ADeviceThatCannotBeOpenedForAMomentIsStillTheSamePlug) {
    FakeInterface device = Target(1);
    device.path =
        R"(\\?\hid#vid_0e8f&pid_310d#7&2a3b4c5d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
    device.port = R"(HID\VID_0E8F&PID_310D\7&2A3B4C5D&0&0000)";
    device.identity = device.port + "@133497720000000000";
    m_platform.SetInterfaces({device});
    auto run = Start(EachPlug());
    ASSERT_TRUE(Eventually([&] { return m_recorder.FinishedJobs().size() == 1; }));

    // Still listed under the same path, port and identity, but with no attributes and an open that
    // fails with EBUSY.
    FakeInterface held = device;
    held.attributes.reset();
    held.openError = EBUSY;
    // First the held state, then the device as it was. Five pokes 40 ms apart give the session
    // about 200 ms in each to mistake it for a new plug.
    for (const FakeInterface& state : {held, device}) {
        Plug({state});
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(40ms);
            m_arrivals.Poke();
        }
    }
    m_session->Finish();
    const SessionSummary summary = Ended(run);
    EXPECT_EQ(m_recorder.Count("start " + device.path), 1u);
    EXPECT_EQ(m_recorder.Count("gone " + device.path), 0u);
    EXPECT_EQ(summary.Succeeded, 1u);
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(SessionTest, AnUnplugMidWriteFailsThatFlashAndTheReplugIsFlashedAgain) {
    m_platform.SetInterfaces({Target(1)});
    // Pulled out at data report 500: the listing loses it and every write from then on fails.
    m_platform.OnWrite([&](int attempt) {
        if (attempt != 500) return;
        m_platform.SetInterfaces({});
        m_platform.FailWritesFrom(500);
        m_arrivals.Poke();
    });
    auto run = Start(EachPlug());
    ASSERT_TRUE(Eventually([&] { return m_recorder.Count("gone target#1") == 1; }));
    ASSERT_TRUE(Eventually([&] { return m_recorder.FinishedJobs().size() == 1; }));
    const FlashOutcome failed = m_recorder.FinishedJobs()[0].Outcome;
    EXPECT_EQ(failed.Result, FlashResult::Error);
    EXPECT_TRUE(failed.Opened);
    // Opened together with Incomplete means that the device was left with part of an image, unlike
    // one that could not be opened at all.
    EXPECT_TRUE(failed.Incomplete);
    EXPECT_STREQ(Headline(failed), MSG_ERROR);

    // Lifts the write failure before the device is listed again; the other way round, the new job
    // could start and fail as well.
    m_platform.FailWritesFrom(-1);
    Plug({Target(1)});
    ASSERT_TRUE(Eventually([&] { return m_recorder.FinishedJobs().size() == 2; }));
    m_session->Finish();
    const SessionSummary summary = Ended(run);
    EXPECT_EQ(summary.Succeeded, 1u);
    EXPECT_EQ(summary.Failed, 1u);
    EXPECT_EQ(m_recorder.FinishedJobs()[1].Outcome.Result, FlashResult::Success);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["result"], "error");
    EXPECT_EQ(records[1]["result"], "success");
}

TEST_F(SessionTest, StopWritesStopsEveryTransferBeforeItsNextReport) {
    m_platform.SetInterfaces({Target(1), Target(2)});
    // Every write from the 100th on is held until the stop has been asked for, once both
    // devices are being written.
    std::atomic<bool> held{false}, released{false};
    m_platform.OnWrite([&](int attempt) {
        if (attempt < 100) return;
        // Blocks the writing thread inside its report, so neither transfer can run to its end
        // before the stop is asked for.
        held = true;
        while (!released) std::this_thread::sleep_for(1ms);
    });
    bool asked = false;
    // Set before Start, as the session's thread reads it. `asked` needs no atomic because the
    // ticks alone use it, while `held` and `released` are shared with the writing threads.
    m_recorder.Tick = [&] {
        if (asked) {
            // Releasing in the same tick as StopWrites() could let a transfer send on before the
            // stop had reached it.
            released = true;  // the round after the one that stopped the jobs
        } else if (held && std::ranges::all_of(m_session->Jobs(),
                                               [](const JobView& job) { return job.Sending; })) {
            m_session->StopWrites();
            asked = true;
        }
    };
    SessionPlan plan;
    // The mode stays at its default, so the session takes the devices present and ends by itself,
    // without Finish().
    plan.All = true;
    auto run = Start(plan);
    const SessionSummary summary = Ended(run);

    EXPECT_EQ(summary.End, SessionEnd::Finished);
    EXPECT_TRUE(summary.WritesStopped);
    EXPECT_EQ(summary.Failed, 2u);
    for (const auto& finished : m_recorder.FinishedJobs()) {
        EXPECT_TRUE(finished.Outcome.Stopped);
        EXPECT_TRUE(finished.Outcome.Incomplete);
        EXPECT_EQ(finished.Outcome.Result, FlashResult::Error);
    }
    // Writes are held from the 100th on, and each of the two transfers can be stuck in one, so the
    // count should end near 101; 120 leaves some room.
    EXPECT_LT(m_platform.WriteAttempts(), 120) << "the transfers went on after the stop";
    // Idle once both have ended (their records may follow).
    const auto events = m_recorder.Events();
    const auto lastEnd = std::find_if(events.rbegin(), events.rend(),
                                      [](const std::string& e) { return e.starts_with("end "); });
    // These are reverse iterators, so the smaller one is the later event. For "end A", "end B",
    // "idle", idle is at rbegin() and the last end one further on. Were "idle" missing, find would
    // give rend() and the check would fail.
    EXPECT_LT(std::find(events.rbegin(), events.rend(), "idle"), lastEnd);
    EXPECT_EQ(m_recorder.Recorded().size(), 2u);
}

TEST_F(SessionTest, TheSuccessLimitEndsTheSessionWithoutStartingMore) {
    m_platform.SetInterfaces({Target(1), Target(2), Target(3)});
    auto run = Start(EachPlug(2));
    const SessionSummary summary = Ended(run);
    EXPECT_EQ(summary.End, SessionEnd::LimitReached);
    EXPECT_EQ(summary.Succeeded, 2u);
    EXPECT_EQ(m_recorder.FinishedJobs().size(), 2u) << "a third device was written";
    // Two running jobs already fill a limit of 2, so the third device must not start even before
    // they have succeeded.
    EXPECT_EQ(m_recorder.Count("start target#3"), 0u);
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(SessionTest, AFailureUnderTheLimitMakesRoomForTheNextDevice) {
    // The locked device comes first in the listing and takes the single place. Its failure frees
    // that place for target#2, whose success then reaches the limit.
    m_platform.SetInterfaces({Target(1, true), Target(2)});
    auto run = Start(EachPlug(1));
    const SessionSummary summary = Ended(run);
    EXPECT_EQ(summary.End, SessionEnd::LimitReached);
    EXPECT_EQ(summary.Succeeded, 1u);
    EXPECT_EQ(summary.Failed, 1u);
}

TEST_F(SessionTest, DevicesThatCannotBeWrittenEndTheirJobWithWhy) {
    struct Case {
        FakeInterface Device;
        FlashResult Result;
        // Also the text expected as "result" in the log.
        const char* Name;
    };
    FakeInterface other = Dev(VID_TARGET, 0x0003, 9);
    other.path = "other#1";
    FakeInterface unopenable = test::Unopenable(Target(4));
    const Case cases[] = {
        {Target(1, true), FlashResult::Busy, "busy"},  // another program writes to it
        {other, FlashResult::Refused, "refused"},      // not a target
        {unopenable, FlashResult::Error, "error"},     // this user may not open it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        m_platform.SetInterfaces({c.Device});
        SessionPlan plan;
        plan.Path = c.Device.path;
        // A fresh recorder for each case, so FinishedJobs()[0] belongs to this device. The log is
        // shared by the cases, which is why its last record is the one read.
        CRecorder recorder;
        CFlashSession session(m_image, plan, m_records, recorder, Seams());
        // Run directly on the test's thread: a plan that names one path ends by itself.
        const SessionSummary summary = session.Run();
        EXPECT_EQ(summary.Failed, 1u);
        ASSERT_EQ(recorder.FinishedJobs().size(), 1u);
        const FlashOutcome outcome = recorder.FinishedJobs()[0].Outcome;
        EXPECT_EQ(outcome.Result, c.Result);
        EXPECT_FALSE(outcome.Opened);
        EXPECT_FALSE(outcome.Reason.empty());
        EXPECT_STREQ(Headline(outcome), MSG_NO_DEVICE);
        EXPECT_EQ(Records().back()["result"], c.Name);
    }
    // Checked over all three cases together: not one report went out.
    EXPECT_EQ(m_platform.Writes(), 0);
}

TEST_F(SessionTest, AWaitFlashesWhatAppearsOrRecordsWhyItEnded) {
    SessionPlan plan;
    plan.Wait = 20s;
    auto run = Start(plan);
    // Plugging only after the wait has begun makes sure the device arrives during it and was not
    // already present at the start.
    ASSERT_TRUE(Eventually([&] { return m_recorder.Count("waiting 20000") == 1; }));
    Plug({Target(1)});
    SessionSummary summary = Ended(run);
    EXPECT_EQ(summary.End, SessionEnd::Flashed);
    EXPECT_EQ(summary.Succeeded, 1u);

    // Finished while waiting, and a wait that runs out: nothing sent, the run recorded.
    m_platform.SetInterfaces({});
    run = Start(plan);
    // The recorder is kept across the three runs, so the second wait is the second such event.
    ASSERT_TRUE(Eventually([&] { return m_recorder.Count("waiting 20000") == 2; }));
    m_session->Finish();
    summary = Ended(run);
    EXPECT_EQ(summary.End, SessionEnd::WaitEnded);
    EXPECT_EQ(summary.Reason,
              "Interrupted while waiting for a 0E8F:310D device; nothing was sent.");

    // 50 ms appears as "0.05 s" in the reason, and the named path takes the place of the vendor
    // and product numbers.
    plan.Wait = 50ms;
    plan.Path = "target#9";
    run = Start(plan);
    summary = Ended(run);
    EXPECT_EQ(summary.End, SessionEnd::NoTarget);
    EXPECT_EQ(summary.Reason, "No target#9 appeared within 0.05 s.");

    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1]["reason"],
              "Interrupted while waiting for a 0E8F:310D device; nothing was sent.");
    EXPECT_EQ(records[2]["device"], "target#9");
    EXPECT_EQ(records[2]["result"], "error");
    // The first run left a job's record; the other two never started a job, so each left a record
    // of the run itself.
    EXPECT_EQ(m_recorder.Runs().size(), 2u);
}

// A job has no file to read: what it sends is the image it was handed, even once the file it
// came from is gone.
TEST(FlashJobTest, SendsTheImageItWasHandedNotAFile) {
    TempDir dir;
    const std::string hex =
        dir.Write("f.hex", ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n");
    const FirmwareImage loaded = ReadHexFile(hex);
    std::filesystem::remove(hex);

    CFakeHidPlatform platform({WithSerial(Target(1), "SN-51")});
    CInstantPause pause;
    // Only the path is given. Port and serial number are left empty, so the values checked below
    // can only have come from the device.
    CFlashJob job(loaded, {"target#1", {}, {}}, 0ms, {&platform, &pause});
    job.Wait();
    ASSERT_EQ(job.GetOutcome().Result, FlashResult::Success) << job.GetOutcome().Reason;
    EXPECT_EQ(job.GetOutcome().Port, "usb-5.1") << "the port taken from the device";
    EXPECT_EQ(job.GetOutcome().Serial, "SN-51") << "the serial number too";

    const auto written = platform.Written();
    // One command report, then the data reports.
    ASSERT_EQ(written.size(), 1u + DATA_REPORT_COUNT);
    FirmwareImage sent;
    // Puts the image together again from the reports: written[0] is the command, and the first
    // byte of each report precedes its payload. For k = 2, written[3] fills the image from 2 *
    // REPORT_PAYLOAD.
    for (std::uint32_t k = 0; k < DATA_REPORT_COUNT; ++k)
        std::copy_n(written[1 + k].begin() + 1, REPORT_PAYLOAD, sent.begin() + k * REPORT_PAYLOAD);
    EXPECT_EQ(sent, loaded);
    // The second record starts at 0x3FFE and runs two bytes past the image. Had those wrapped
    // round to the start, 0x44 would have replaced the 0x02 here.
    EXPECT_EQ(sent[1], 0x02);
    // That record puts 0x11 at 0x3FFE and 0x22 at 0x3FFF, the image's last byte.
    EXPECT_EQ(sent[IMAGE_SIZE - 1], 0x22);
}

TEST(TargetWatchTest, ReportsTheTargetsAtTheStartAndWhenTheyChange) {
    // The second device has another product number and must not appear in any report.
    CFakeHidPlatform platform({Target(1), Dev(VID_TARGET, 0x0003, 9)});
    test::CFakeArrivalSource arrivals;
    std::mutex mutex;
    std::vector<std::vector<PresentTarget>> seen;
    {
        // The inner scope ends the watch before `seen` is compared below without the mutex.
        CTargetWatch watch(
            [&](const std::vector<PresentTarget>& present) {
                std::lock_guard lock(mutex);
                seen.push_back(present);
            },
            platform, arrivals.Factory());
        const auto count = [&] {
            std::lock_guard lock(mutex);
            return seen.size();
        };
        ASSERT_TRUE(Eventually([&] { return count() == 1; }));
        arrivals.Poke();  // nothing changed: not reported
        platform.SetInterfaces({Target(1), WithSerial(Target(2), "SN-52")});
        arrivals.Poke();
        ASSERT_TRUE(Eventually([&] { return count() == 2; }));
    }
    const std::vector<PresentTarget> first = {{"target#1", "usb-5.1", "target#1", ""}};
    const std::vector<PresentTarget> second = {{"target#1", "usb-5.1", "target#1", ""},
                                               {"target#2", "usb-5.2", "target#2", "SN-52"}};
    // Comparing the whole list also catches an extra report, such as one for the poke that changed
    // nothing.
    EXPECT_EQ(seen, (std::vector<std::vector<PresentTarget>>{first, second}));
}

}  // namespace
}  // namespace bravik::flash
