// The station over the real Linux backend and the device simulator: several devices at once, one
// failing part-way, unplug and replug, Stop while writing, the refusals before anything is sent,
// the target count, a file rewritten on disk, swapped for a FIFO, gone and back or touched, the
// command line's pin, and logs that refuse records for a while or for good.
#include "ui/station.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "download/protocol.h"
#include "image/hex_reader.h"
#include "support/held_log_lock.h"
#include "support/isolated_flash_log.h"
#include "support/log_records.h"
#include "support/simulated_machine.h"
#include "ui/run_support.h"
#include "ui/station_texts.h"
#include "ui/texts.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;

// Nothing here writes to the user's flash log.
BRAVIK_ISOLATE_FLASH_LOG();

// Another firmware than SAMPLE_HEX: one data record.
constexpr const char* OTHER_HEX = ":0100000042BD\n:00000001FF\n";

// Ends the whole test program should the test hold up this long: a Tick that waits on its file
// would otherwise hang the suite instead of failing it. A hang guard, far above any run.
class CHangGuard {
public:
    explicit CHangGuard(const char* what) {
        m_thread = std::thread([this, what] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, 60s, [this] { return m_bDone; })) {
                std::fprintf(stderr, "hung: %s\n", what);
                std::_Exit(EXIT_FAILURE);
            }
        });
    }
    ~CHangGuard() {
        {
            std::lock_guard lock(m_mutex);
            m_bDone = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_bDone = false;
    std::thread m_thread;
};

std::vector<sim::TargetOptions> Targets(std::size_t count) {
    return std::vector<sim::TargetOptions>(count);
}

class StationTest : public ::testing::Test {
protected:
    // A machine with these working targets, and a station on it logging to a scratch file.
    void Make(std::vector<sim::TargetOptions> targets) {
        sim::TreeOptions options;
        options.Targets = std::move(targets);
        m_machine = std::make_unique<test::CSimulatedMachine>(options);
        m_hex = m_machine->WriteFile("firmware.hex", test::SAMPLE_HEX);
        m_folder = std::filesystem::path(m_hex).parent_path().string();
        m_log = m_folder + "/flash-log.jsonl";
        m_station = std::make_unique<CStation>();
        m_station->SetLogPath(m_log);
    }
    sim::CDeviceTree& Tree() { return m_machine->Tree(); }
    std::string Node(std::size_t i) const { return m_machine->Node(sim::TargetNumber(i)); }

    // Ticks the station as the window's timer does until `done` holds of its view.
    StationView WaitFor(const std::function<bool(const StationView&)>& done,
                        std::chrono::seconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            m_station->Tick();
            StationView view = m_station->View();
            if (done(view)) return view;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "timed out; status: " << view.Status;
                return view;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    const StationRow* RowOf(const StationView& view, std::size_t target) const {
        for (const StationRow& row : view.Rows)
            if (row.Node == Node(target)) return &row;
        return nullptr;
    }
    std::string SampleChecksum() const { return FormatChecksum(ImageChecksum(ReadHexFile(m_hex))); }

    std::unique_ptr<test::CSimulatedMachine> m_machine;
    std::unique_ptr<CStation> m_station;
    std::string m_hex, m_folder, m_log;
};

TEST_F(StationTest, ThreeDevicesAtOnceOneFailingPartWay) {
    auto targets = Targets(3);
    targets[1].HangUpAt = 300;
    Make(targets);
    ASSERT_TRUE(m_station->Load(m_hex));
    // The rows show the devices present before anything is started.
    StationView view = WaitFor([](const StationView& v) { return v.Rows.size() == 3; });
    EXPECT_TRUE(std::all_of(view.Rows.begin(), view.Rows.end(), [](const StationRow& row) {
        return row.State == StationRowState::Waiting;
    }));
    ASSERT_TRUE(m_station->Start());
    EXPECT_TRUE(m_station->View().Started);

    // All three are written at the same time.
    view = WaitFor([](const StationView& v) {
        return std::count_if(v.Rows.begin(), v.Rows.end(), [](const StationRow& row) {
                   return row.State == StationRowState::Writing;
               }) >= 2;
    });
    EXPECT_TRUE(view.Writing);
    EXPECT_FALSE(m_station->RequestClose());
    EXPECT_EQ(m_station->View().Status, STATION_CLOSE_REFUSED);

    // The records follow the counters once the log has taken them.
    view = WaitFor(
        [](const StationView& v) { return v.Total == 3 && !v.Writing && v.Records.size() == 3; });
    EXPECT_EQ(view.Passed, 2u);
    EXPECT_EQ(view.Failed, 1u);
    EXPECT_EQ(view.FailureCount, 1u);
    EXPECT_TRUE(view.Started) << "a station keeps taking devices until stopped";
    ASSERT_EQ(view.Rows.size(), 3u) << "a row stays until its device is unplugged";
    for (std::size_t i = 0; i < 3; ++i) {
        const StationRow* row = RowOf(view, i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_FALSE(row->Port.empty());
        EXPECT_GT(row->Seconds, 0);
        if (i == 1) {
            EXPECT_EQ(row->State, StationRowState::Failed);
            EXPECT_FALSE(row->Reason.empty());
            EXPECT_GT(row->Progress, 0);
            EXPECT_LT(row->Progress, PROGRESS_DONE);
        } else {
            EXPECT_EQ(row->State, StationRowState::Success) << row->Reason;
            EXPECT_EQ(row->Progress, PROGRESS_DONE);
        }
    }
    ASSERT_EQ(view.Records.size(), 3u);
    EXPECT_EQ(std::count_if(view.Records.begin(), view.Records.end(),
                            [](const StationRecordLine& r) { return r.Result == "error"; }),
              1);
    for (const StationRecordLine& record : view.Records) {
        EXPECT_EQ(record.Checksum, SampleChecksum());
        EXPECT_FALSE(record.Unwritten) << record.Error;
        EXPECT_EQ(record.Time.size(), 8u) << record.Time;
    }
    EXPECT_EQ(view.LogPath, m_log);
    const auto logged = test::ReadLogRecords(m_log);
    ASSERT_EQ(logged.size(), 3u);
    for (const auto& record : logged) EXPECT_EQ(record.at("mode"), "station") << record.dump();

    // Unplugged: its row goes. Plugged in again: flashed again, without a click.
    ASSERT_TRUE(Tree().Unplug(0));
    view = WaitFor([&](const StationView& v) { return RowOf(v, 0) == nullptr; });
    EXPECT_EQ(view.Rows.size(), 2u);
    ASSERT_TRUE(Tree().Plug(0));
    view = WaitFor([](const StationView& v) { return v.Total == 4 && !v.Writing; });
    EXPECT_EQ(view.Passed, 3u);
    ASSERT_NE(RowOf(view, 0), nullptr);
    EXPECT_EQ(RowOf(view, 0)->State, StationRowState::Success);

    m_station->Stop();
    EXPECT_FALSE(m_station->View().Started);
    EXPECT_TRUE(m_station->RequestClose());
}

TEST_F(StationTest, StopLetsTheTransferFinishAndTakesNoNewDevice) {
    auto targets = Targets(2);
    targets[1].PluggedAtStart = false;
    Make(targets);
    ASSERT_TRUE(m_station->Load(m_hex));
    ASSERT_TRUE(m_station->Start());
    WaitFor([&](const StationView& v) {
        const StationRow* row = RowOf(v, 0);
        return row && row->State == StationRowState::Writing && row->Progress > 500;
    });
    m_station->Stop();
    StationView view = m_station->View();
    EXPECT_FALSE(view.Started);
    EXPECT_TRUE(view.Writing);
    EXPECT_EQ(view.Status, STATION_STOPPED);
    EXPECT_FALSE(m_station->Start()) << "no second session while the first one finishes";
    EXPECT_EQ(m_station->View().Status, STATION_STILL_FINISHING);
    EXPECT_FALSE(m_station->RequestClose());

    view = WaitFor([](const StationView& v) { return v.Total == 1 && !v.Writing; });
    EXPECT_EQ(view.Passed, 1u) << "the transfer in progress ended normally";
    const auto transfer = Tree().WaitForTransfer(5s);
    ASSERT_TRUE(transfer);
    EXPECT_TRUE(transfer->second.Complete);

    ASSERT_TRUE(Tree().Plug(1));
    WaitFor([&](const StationView& v) { return RowOf(v, 1) != nullptr; });
    EXPECT_FALSE(Tree().WaitForTransfer(1500ms)) << "a stopped station writes nothing";
    EXPECT_EQ(m_station->View().Total, 1u);
    EXPECT_TRUE(m_station->RequestClose());
}

// Once per plug holds across Stop and Start: a board still in its socket is not written again,
// one plugged in since is; another firmware loaded is written to every board.
TEST_F(StationTest, AStartAfterAStopWritesOnlyNewPlugsOfTheSameFirmware) {
    auto targets = Targets(2);
    targets[1].PluggedAtStart = false;
    Make(targets);
    ASSERT_TRUE(m_station->Load(m_hex));
    ASSERT_TRUE(m_station->Start());
    WaitFor([](const StationView& v) { return v.Total == 1 && !v.Writing; });
    ASSERT_TRUE(Tree().WaitForTransfer(5s));
    m_station->Stop();
    WaitFor([&](const StationView&) { return !m_station->IsRunning(); });

    ASSERT_TRUE(m_station->Start());
    ASSERT_TRUE(Tree().Plug(1));
    const auto second = Tree().WaitForTransfer(10s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->first, 1u) << "only the board plugged in since";
    EXPECT_FALSE(Tree().WaitForTransfer(1500ms)) << "the first board is not written again";
    m_station->Stop();
    WaitFor([&](const StationView&) { return !m_station->IsRunning(); });

    const std::string other = m_machine->WriteFile("other.hex", ":0100000011EE\n:00000001FF\n");
    ASSERT_TRUE(m_station->Load(other));
    ASSERT_TRUE(m_station->Start());
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(Tree().WaitForTransfer(10s)) << "another firmware";
    m_station->Stop();
    WaitFor([&](const StationView&) { return !m_station->IsRunning(); });
    EXPECT_EQ(test::ReadLogRecords(m_log).size(), 4u);
}

TEST_F(StationTest, TargetCountStopsTheStationByItself) {
    Make(Targets(3));
    ASSERT_TRUE(m_station->Load(m_hex));
    m_station->SetTarget(2);
    ASSERT_TRUE(m_station->Start());
    EXPECT_EQ(m_station->View().Target, 2u);
    const StationView view = WaitFor([&](const StationView&) { return !m_station->IsRunning(); });
    EXPECT_EQ(view.Passed, 2u);
    EXPECT_EQ(view.Total, 2u) << "the third device is never started";
    EXPECT_FALSE(view.Started);
    EXPECT_EQ(m_station->View().Status, "2 of 2 flashed: the station stopped by itself.");
    EXPECT_EQ(test::ReadLogRecords(m_log).size(), 2u);
}

// Nothing loaded is refused without a record: there is no file to name. (The checks of a loaded
// file, and their records, are run through the window's way in: station_screen_test.cpp.)
TEST_F(StationTest, NothingLoadedIsRefusedWithoutARecord) {
    Make(Targets(1));
    EXPECT_FALSE(m_station->Start());
    EXPECT_EQ(m_station->LastCheck().Refusal, flash::FlashRefusal::NoFile);
    EXPECT_EQ(m_station->View().Status, MSG_NO_FILE);
    EXPECT_TRUE(m_station->View().Records.empty());
    EXPECT_FALSE(std::filesystem::exists(m_log));
    EXPECT_FALSE(Tree().WaitForTransfer(500ms));
}

// The command line's pin stays whatever the window's field says: an emptied field pins nothing
// new, and the other image is still refused (and recorded as refused).
TEST_F(StationTest, TheCommandLinesPinIsLocked) {
    Make(Targets(1));
    m_station->LockExpected(0x1234);
    ASSERT_TRUE(m_station->Load(m_hex));
    EXPECT_TRUE(m_station->View().ExpectedLocked);
    EXPECT_FALSE(m_station->SetExpected(std::nullopt));
    EXPECT_EQ(m_station->Expected(), 0x1234);
    EXPECT_EQ(m_station->PinSource(), EPinSource::CommandLine);
    EXPECT_STREQ(PinSourceName(m_station->PinSource()), "command line");
    EXPECT_FALSE(m_station->Start());
    const StationView view = m_station->View();
    EXPECT_EQ(view.Expected, "1234");
    EXPECT_NE(view.Status.find("not the expected 1234"), std::string::npos) << view.Status;
    EXPECT_EQ(test::ReadLogRecords(m_log).back().at("result"), "refused");
    EXPECT_FALSE(Tree().WaitForTransfer(500ms));
}

// The file is looked at on a thread of the station's own: swapped for a FIFO that no program
// writes to, it never holds Tick (nor Start, nor a Load) up; it is refused as not a regular file.
TEST_F(StationTest, AFileSwappedForAFifoNeverHoldsTheWindowUp) {
    auto targets = Targets(1);
    targets[0].PluggedAtStart = false;
    Make(targets);
    ASSERT_TRUE(m_station->Load(m_hex));
    ASSERT_TRUE(m_station->Start());
    CHangGuard guard("the station waited on a FIFO");
    ASSERT_TRUE(std::filesystem::remove(m_hex));
    ASSERT_EQ(::mkfifo(m_hex.c_str(), 0600), 0);
    const std::string notRegular = "Not a regular file";
    StationView view = WaitFor([&](const StationView& v) {
        return v.Status.find(notRegular) != std::string::npos && !m_station->IsRunning();
    });
    EXPECT_FALSE(view.Started) << "nothing is taken without a file to send";
    EXPECT_TRUE(view.StatusIsError);
    EXPECT_EQ(view.Checksum, "");
    EXPECT_FALSE(view.Loaded);
    EXPECT_FALSE(m_station->Start());
    EXPECT_NE(m_station->View().Status.find(notRegular), std::string::npos)
        << "Start says why, not that no file was chosen";
    CStation fresh;
    EXPECT_FALSE(fresh.Load(m_hex));
    EXPECT_NE(fresh.View().Status.find(notRegular), std::string::npos) << fresh.View().Status;
    ASSERT_TRUE(Tree().Plug(0));
    EXPECT_FALSE(Tree().WaitForTransfer(1500ms));
}

// A file gone a while and back with the same contents is the station's file again, as it was.
TEST_F(StationTest, AFileGoneAndBackIsLoadedAsItWas) {
    auto targets = Targets(1);
    targets[0].PluggedAtStart = false;
    Make(targets);
    ASSERT_TRUE(m_station->Load(m_hex));
    ASSERT_TRUE(std::filesystem::remove(m_hex));
    StationView view = WaitFor([](const StationView& v) { return v.Checksum.empty(); });
    EXPECT_FALSE(view.Loaded);
    EXPECT_TRUE(view.StatusIsError);
    EXPECT_NE(view.Status.find(m_hex), std::string::npos) << view.Status;
    EXPECT_NE(view.Status, MSG_NO_FILE);

    // Put back whole (a check never sees it half written).
    std::filesystem::rename(m_machine->WriteFile("back.hex", test::SAMPLE_HEX), m_hex);
    view = WaitFor([](const StationView& v) { return v.Loaded; });
    EXPECT_EQ(view.FileName, m_hex);
    EXPECT_EQ(view.Checksum, SampleChecksum());
    EXPECT_EQ(view.Status, STATION_READY);
    EXPECT_FALSE(view.StatusIsError);
    ASSERT_TRUE(m_station->Start()) << m_station->View().Status;
    ASSERT_TRUE(Tree().Plug(0));
    EXPECT_TRUE(Tree().WaitForTransfer(10s));
    m_station->Stop();
}

// Only a change of contents counts: a new modification time alone (touch) stops nothing, and a
// Start after it starts once the file has been read again off the window's thread.
TEST_F(StationTest, ATouchedFileChangesNothing) {
    auto targets = Targets(1);
    targets[0].PluggedAtStart = false;
    Make(targets);
    ASSERT_TRUE(m_station->Load(m_hex));
    auto touch = [&] {
        const auto path = std::filesystem::path(m_hex);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + 5s);
    };
    touch();
    EXPECT_FALSE(m_station->Start()) << "read again first";
    EXPECT_EQ(m_station->View().Status, STATION_CHECKING_FILE);
    StationView view = WaitFor([](const StationView& v) { return v.Started; });
    EXPECT_EQ(view.Status, STATION_STARTED);

    // Started: several checks of a touched file later, still started (a bounded look, not a
    // measure).
    touch();
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < until) {
        m_station->Tick();
        std::this_thread::sleep_for(20ms);
    }
    view = m_station->View();
    EXPECT_TRUE(view.Started);
    EXPECT_EQ(view.Status, STATION_STARTED);
    m_station->Stop();
}

TEST_F(StationTest, AFileRewrittenOnDiskStopsTheStationAndIsShownAgain) {
    auto targets = Targets(1);
    targets[0].PluggedAtStart = false;
    Make(targets);
    ASSERT_TRUE(m_station->Load(m_hex));
    ASSERT_TRUE(m_station->Start());
    m_machine->WriteFile("firmware.hex", OTHER_HEX);
    const StationView view = WaitFor([](const StationView& v) { return !v.Started; });
    EXPECT_EQ(view.Status, STATION_FILE_CHANGED);
    EXPECT_EQ(view.Checksum, "BF43") << "the file as it is now";
    ASSERT_TRUE(Tree().Plug(0));
    EXPECT_FALSE(Tree().WaitForTransfer(1500ms));
    EXPECT_TRUE(m_station->RequestClose());
}

// A record the log cannot take (locked by another process) waits for it, counted, across a Stop,
// with the refusal of the next Start behind it; released, the log takes both, in order.
TEST_F(StationTest, RecordsWaitForALockedLogAcrossAStopAndAreWrittenInOrder) {
    Make(Targets(1));
    test::CHeldLogLock lock(m_log);
    ASSERT_TRUE(m_station->Load(m_hex));
    ASSERT_TRUE(m_station->Start());
    // A record waiting for the log holds nothing off: the transfers are over, closing is allowed.
    StationView view =
        WaitFor([](const StationView& v) { return v.RecordsWaiting == 1 && !v.Writing; });
    EXPECT_EQ(view.Passed, 1u) << "the log never fails a flash";
    EXPECT_EQ(view.RecordsWaitReason, make_error_code(FlashLogError::Locked).message());
    ASSERT_EQ(view.Records.size(), 1u);
    EXPECT_TRUE(view.Records[0].Unwritten) << "shown as not written yet";
    EXPECT_EQ(view.Records[0].Error, view.RecordsWaitReason);

    m_station->Stop();
    WaitFor([&](const StationView&) { return !m_station->IsRunning(); });
    EXPECT_TRUE(m_station->SetExpected(0x1234));
    EXPECT_FALSE(m_station->Start());
    EXPECT_EQ(m_station->View().RecordsWaiting, 2u) << "the refusal waits behind the flash";

    view = m_station->View();
    ASSERT_EQ(view.Records.size(), 2u);
    EXPECT_EQ(view.Records[0].Result, "refused");
    EXPECT_TRUE(view.Records[0].Unwritten);

    lock.Release();
    view = WaitFor([](const StationView& v) {
        return v.RecordsWaiting == 0 && v.Records.size() == 2 && !v.Records[0].Unwritten &&
               !v.Records[1].Unwritten;
    });
    const auto logged = test::ReadLogRecords(m_log);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].at("result"), "success");
    EXPECT_EQ(logged[1].at("result"), "refused");
}

// A record the log never takes (a folder in its place) waits until the station ends, and then
// goes to stderr with why, as bravik-cli prints it: no window is left to show it.
TEST_F(StationTest, ARecordTheLogNeverTookGoesToStderrAtTheEnd) {
    Make(Targets(1));
    m_station->SetLogPath(m_folder);
    ASSERT_TRUE(m_station->Load(m_hex));
    ASSERT_TRUE(m_station->Start());
    EXPECT_TRUE(m_station->View().StatusIsError) << "a log that cannot take records is told";
    const StationView view = WaitFor([](const StationView& v) { return v.RecordsWaiting == 1; });
    EXPECT_EQ(view.Passed, 1u);
    EXPECT_EQ(view.RecordsWaitReason, make_error_code(FlashLogError::NotRegularFile).message());
    m_station->Stop();
    ::testing::internal::CaptureStderr();
    m_station.reset();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string reason =
        FillText(STATION_LOG_NOT_WRITTEN,
                 {m_folder, make_error_code(FlashLogError::NotRegularFile).message()});
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("bravik: ", 0) == 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << err;
    EXPECT_EQ(lines[0], "bravik: " + FillText(STATION_LOG_WARNING, {reason}));
    const std::string prefix = "bravik: " + FillText(STATION_UNLOGGED_RECORD, {""});
    ASSERT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
    const auto record = nlohmann::json::parse(lines[1].substr(prefix.size()));
    EXPECT_EQ(record.at("result"), "success");
    EXPECT_EQ(record.at("device"), Node(0));
}

}  // namespace
}  // namespace bravik
