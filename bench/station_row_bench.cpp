// How soon the station shows a finished flash in its row: from the job's last report to the row
// saying "success", with the flash log free and with it locked by another process (flock(1)
// holding it, as a second station or an auditor's tool might). Writing a record then waits up
// to FLASH_LOG_LOCK_WAIT; the row must not. The fake platform takes every report at once, so
// only the station's own path is measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "download/protocol.h"
#include "support/child_process.h"
#include "support/fake_device_arrivals.h"
#include "support/fake_hid_platform.h"
#include "support/temp_dir.h"
#include "ui/station.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* HEX = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

class CInstantPause final : public CPause {
public:
    void Pause(std::chrono::milliseconds) override {}
};

test::FakeInterface Target(int n) {
    test::FakeInterface target = test::Dev(VID_TARGET, PID_TARGET, 9);
    target.path = "target#" + std::to_string(n);
    return target;
}

// Whether another process holds `log`'s lock now.
bool LockedElsewhere(const std::string& log) {
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

void BM_StationRowAfterJobEnds(benchmark::State& state) {
    const bool locked = state.range(0) != 0;
    test::TempDir dir;
    const std::string hex = dir.Write("firmware.hex", HEX);
    const std::string log = dir.Write("flash-log.jsonl", "");
    std::unique_ptr<test::CChildProcess> holder;
    if (locked) {
        // flock(1) runs cat with the lock, until its standard input closes with the holder.
        test::ChildSetup setup;
        setup.In = test::Stream::Pipe;
        holder = std::make_unique<test::CChildProcess>("/usr/bin/flock",
                                                       std::vector<std::string>{log, "cat"}, setup);
        while (!LockedElsewhere(log)) std::this_thread::sleep_for(1ms);
    }

    test::CFakeHidPlatform platform;
    CInstantPause pause;
    test::CFakeArrivalSource arrivals;
    // The time of each job's last report.
    std::atomic<Clock::rep> lastReport{0};
    platform.OnWrite([&](int attempt) {
        if ((attempt + 1) % static_cast<int>(1 + DATA_REPORT_COUNT) == 0)
            lastReport = Clock::now().time_since_epoch().count();
    });
    flash::SessionSeams seams;
    seams.Job.Platform = &platform;
    seams.Job.Pause = &pause;
    seams.MakeArrivals = arrivals.Factory();
    seams.ArrivalGrace = 0ms;
    CStation station(seams);
    station.SetLogPath(log);
    if (!station.Load(hex) || !station.Start()) {
        state.SkipWithError("the station did not start");
        return;
    }

    int n = 0;
    for (auto _ : state) {
        ++n;
        lastReport = 0;
        const std::string path = "target#" + std::to_string(n);
        platform.SetInterfaces({Target(n)});
        arrivals.Poke();
        Clock::time_point shown;
        for (bool done = false; !done;) {
            const StationView view = station.View();
            for (const StationRow& row : view.Rows)
                if (row.Node == path && row.State == StationRowState::Success) done = true;
            shown = Clock::now();
            if (!done) std::this_thread::sleep_for(100us);
        }
        const Clock::time_point ended{Clock::duration{lastReport.load()}};
        state.SetIterationTime(std::chrono::duration<double>(shown - ended).count());
    }
    // Released, so that the records still queued are written before the station goes.
    holder.reset();
    station.Stop();
    while (!station.RequestClose()) std::this_thread::sleep_for(10ms);
}
BENCHMARK(BM_StationRowAfterJobEnds)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("log_locked")
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bravik

BENCHMARK_MAIN();
