// Sessions against the real Linux backend and arrival source (inotify, with its safety-net
// rescan made short so that a session meets dozens of them) over the simulator's tree: a plug
// that fails is written once until it is unplugged, whatever the rescans say; a re-plug is
// written again; a success limit is reached by the healthy devices while failing ones are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "flash/session.h"
#include "support/eventually.h"
#include "support/log_records.h"
#include "support/simulated_machine.h"
#include "support/station_source.h"

namespace bravik::flash {
namespace {

using namespace std::chrono_literals;

// A rescan every 20 ms: 50 times the rate of the real one.
constexpr std::chrono::milliseconds SHORT_RESCAN{20};

class CJobCounter final : public CSessionObserver {
public:
    void OnJobStarted(const JobView& job) override {
        std::lock_guard lock(m_mutex);
        m_started.push_back(job.Target.Path);
    }
    void OnJobFinished(const JobView&, const FlashOutcome&) override {
        std::lock_guard lock(m_mutex);
        ++m_nFinished;
    }
    std::size_t Started(const std::string& path) const {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::count(m_started.begin(), m_started.end(), path));
    }
    std::size_t Finished() const {
        std::lock_guard lock(m_mutex);
        return m_nFinished;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_started;
    std::size_t m_nFinished = 0;
};

using test::Eventually;

sim::TargetOptions Healthy() { return {}; }
sim::TargetOptions HangsUpAt(std::uint32_t report) {
    sim::TargetOptions options;
    options.HangUpAt = report;
    return options;
}
sim::TargetOptions StallsAt(std::uint32_t report) {
    sim::TargetOptions options;
    options.StallAt = report;
    options.StallTimeout = 60s;  // the host's write timeout ends the transfer, not the device
    return options;
}

class SessionTreeTest : public ::testing::Test {
protected:
    std::future<SessionSummary> Start(unsigned limit = 0) {
        return StartWith(m_records, m_counter, limit);
    }
    std::future<SessionSummary> StartWith(CRecordWriter& records, CJobCounter& counter,
                                          unsigned limit = 0) {
        SessionPlan plan;
        plan.Mode = SessionPlan::Kind::EachPlug;
        plan.SuccessLimit = limit;
        SessionSeams seams;
        seams.MakeArrivals = [] { return MakeDeviceArrivalsRescanning(SHORT_RESCAN); };
        m_pSession = std::make_unique<CFlashSession>(m_image, plan, records, counter, seams);
        return std::async(std::launch::async, [this] { return m_pSession->Run(); });
    }
    SessionSummary Ended(std::future<SessionSummary>& run) {
        if (run.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "the session did not end";
            m_pSession->StopWrites();
        }
        return run.get();
    }

    test::TempDir m_dir;
    std::filesystem::path m_log = m_dir.path() / "log.jsonl";
    FirmwareImage m_image{};
    CRecordWriter m_records{m_log, test::StationSource(m_image)};
    CJobCounter m_counter;
    std::unique_ptr<CFlashSession> m_pSession;
};

TEST_F(SessionTreeTest, AFailedPlugIsWrittenOnceUntilItIsPluggedInAgain) {
    sim::TreeOptions options;
    options.Targets = {Healthy(), HangsUpAt(300), StallsAt(200)};
    test::CSimulatedMachine machine(options);
    const std::string healthy = machine.Node(sim::TargetNumber(0));
    const std::string hangsUp = machine.Node(sim::TargetNumber(1));
    const std::string stalls = machine.Node(sim::TargetNumber(2));
    auto run = Start();

    // The stalled one ends by the write timeout; meanwhile the rescan has said "changed" some
    // 250 times.
    ASSERT_TRUE(Eventually([&] { return m_counter.Finished() == 3; }));
    std::this_thread::sleep_for(50 * SHORT_RESCAN);
    EXPECT_EQ(m_counter.Started(hangsUp), 1u);
    EXPECT_EQ(m_counter.Started(stalls), 1u);
    EXPECT_EQ(m_pSession->Failed(), 2u) << "Failed counts plugs, not attempts";

    // Really unplugged and plugged in: a new plug, written again.
    ASSERT_TRUE(machine.Tree().Unplug(1));
    ASSERT_TRUE(machine.Tree().Plug(1));
    ASSERT_TRUE(Eventually([&] { return m_counter.Finished() == 4; }));
    std::this_thread::sleep_for(50 * SHORT_RESCAN);
    m_pSession->Finish();
    const SessionSummary summary = Ended(run);

    EXPECT_EQ(m_counter.Started(healthy), 1u);
    EXPECT_EQ(m_counter.Started(hangsUp), 2u);
    EXPECT_EQ(m_counter.Started(stalls), 1u);
    EXPECT_EQ(summary.Succeeded, 1u);
    EXPECT_EQ(summary.Failed, 3u);
    const auto records = test::ReadLogRecords(m_log);
    EXPECT_EQ(records.size(), 4u) << "one record per plug";
}

// A plug is one flash however the kernel adds it: the entry first, its `dev` attribute and the node
// a moment later (a listing in between sees an entry whose identity is not yet its own), or the
// whole entry at once. Healthy and failing devices are plugged in while the session runs.
TEST_F(SessionTreeTest, APlugIsFlashedOnceHoweverItsEntryAppears) {
    const struct {
        const char* Name;
        std::optional<std::chrono::milliseconds> DevDelay, NodeDelay;
    } rows[] = {
        {"the entry, then dev, then the node", 200ms, 400ms},
        {"the entry whole at once", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        sim::TreeOptions options;
        options.Targets = {Healthy(), HangsUpAt(300), Healthy()};
        for (sim::TargetOptions& target : options.Targets) {
            target.PluggedAtStart = false;
            target.DevDelay = row.DevDelay;
            target.NodeDelay = row.NodeDelay;
        }
        test::CSimulatedMachine machine(options);
        test::TempDir dir;
        const std::filesystem::path log = dir.path() / "log.jsonl";
        CRecordWriter records(log, test::StationSource(m_image));
        CJobCounter counter;
        auto run = StartWith(records, counter);
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(machine.Tree().Plug(i));
            std::this_thread::sleep_for(5 * SHORT_RESCAN);
        }
        ASSERT_TRUE(Eventually([&] { return counter.Finished() == 3; }));
        std::this_thread::sleep_for(50 * SHORT_RESCAN);
        // Unplugged and plugged in again: one more plug, one more flash.
        ASSERT_TRUE(machine.Tree().Unplug(1));
        ASSERT_TRUE(machine.Tree().Plug(1));
        ASSERT_TRUE(Eventually([&] { return counter.Finished() == 4; }));
        std::this_thread::sleep_for(50 * SHORT_RESCAN);
        m_pSession->Finish();
        const SessionSummary summary = Ended(run);
        EXPECT_EQ(counter.Started(machine.Node(sim::TargetNumber(0))), 1u);
        EXPECT_EQ(counter.Started(machine.Node(sim::TargetNumber(1))), 2u);
        EXPECT_EQ(counter.Started(machine.Node(sim::TargetNumber(2))), 1u);
        EXPECT_EQ(summary.Succeeded, 2u);
        EXPECT_EQ(summary.Failed, 2u);
        EXPECT_EQ(test::ReadLogRecords(log).size(), 4u) << "one record per plug";
        m_pSession.reset();
    }
}

TEST_F(SessionTreeTest, ASuccessLimitIsReachedByHealthyDevicesBesideFailingOnes) {
    sim::TreeOptions options;
    // The failing ones come first in the listing and take the first places.
    options.Targets = {HangsUpAt(300), StallsAt(200), Healthy(), Healthy()};
    test::CSimulatedMachine machine(options);
    auto run = Start(2);
    const SessionSummary summary = Ended(run);
    EXPECT_EQ(summary.End, SessionEnd::LimitReached);
    EXPECT_EQ(summary.Succeeded, 2u);
    EXPECT_EQ(summary.Failed, 2u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_counter.Started(machine.Node(sim::TargetNumber(i))), 1u) << i;
    EXPECT_EQ(test::ReadLogRecords(m_log).size(), 4u);
}

}  // namespace
}  // namespace bravik::flash
