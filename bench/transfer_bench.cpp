// A whole transfer through the real hidraw backend and pauses into the simulated device: wall
// time against its floor (2447 ms of pauses plus the time spent in writes), and the transfer
// thread's CPU time as a share of wall time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "download/downloader.h"
#include "download/protocol.h"
#include "tools/simulator/device_tree.h"

namespace bravik {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Forwards to the real platform and adds up the time spent in Write.
class CTimedPlatform final : public CHidPlatform {
public:
    // The platform is kept by reference and not owned, so it has to outlive this object.
    explicit CTimedPlatform(CHidPlatform& real) : m_real(real) {}
    HidGuid GetHidGuid() override { return m_real.GetHidGuid(); }
    HidEnumeration EnumerateInterfaces(const HidGuid& g) override {
        return m_real.EnumerateInterfaces(g);
    }
    HidOpenResult OpenPath(const std::string& p, std::uint32_t f) override {
        return m_real.OpenPath(p, f);
    }
    HidDescription DescribePath(const std::string& p) override { return m_real.DescribePath(p); }
    bool GetAttributes(HidHandle h, HidAttributes& a) override {
        return m_real.GetAttributes(h, a);
    }
    bool GetCaps(HidHandle h, HidCaps& c) override { return m_real.GetCaps(h, c); }
    // The clock is read on both sides of the forwarded call, so the sum covers the backend's whole
    // write, whether it succeeds or fails. The result is passed on unchanged, and the downloader
    // sees what it would see without the wrapper.
    HidWriteResult Write(HidHandle h, const std::uint8_t* d, std::int32_t n) override {
        const auto start = Clock::now();
        HidWriteResult result = m_real.Write(h, d, n);
        m_writes += Clock::now() - start;
        return result;
    }
    HidLockResult Lock(HidHandle h) override { return m_real.Lock(h); }
    void CloseHandle(HidHandle h) override { m_real.CloseHandle(h); }
    Clock::duration m_writes{};

private:
    CHidPlatform& m_real;
};

// Forwards to the real pause and adds up how long the pauses really took.
class CTimedPause final : public CPause {
public:
    // Measures the real length rather than trusting the one asked for: a sleep may end late, and
    // the sum of those delays is what pause_overshoot_us reports.
    void Pause(std::chrono::milliseconds length) override {
        const auto start = Clock::now();
        DefaultPause().Pause(length);
        m_slept += Clock::now() - start;
    }
    Clock::duration m_slept{};
};

// CPU time of the calling thread alone, so both readings of a difference must be taken on the
// thread that runs Download. Work done on other threads is not counted.
double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Keeps the fraction: 1,500 microseconds give 1.5, where a cast to whole milliseconds would give
// 1.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_WholeTransfer(benchmark::State& state) {
    // The process id in the folder's name keeps two benchmark runs at the same time out of each
    // other's tree.
    const auto root =
        std::filesystem::temp_directory_path() / ("bravik-bench-" + std::to_string(::getpid()));
    sim::TreeOptions options;
    options.Target.ReportLength = static_cast<std::uint16_t>(state.range(0));
    sim::CDeviceTree tree(root, options);
    ::setenv("BRAVIK_SYSFS", tree.Sysfs().c_str(), 1);
    ::setenv("BRAVIK_DEV", tree.Dev().c_str(), 1);

    // Sums over the iterations, all in milliseconds except cpu, which is in seconds.
    double wall = 0, floor = 0, cpu = 0, slept = 0, writes = 0;
    for (auto _ : state) {
        // New wrappers in each iteration, so that m_writes and m_slept start from zero and can be
        // added to the sums as they are.
        CTimedPlatform platform(DefaultHidPlatform());
        CTimedPause pause;
        CDownloader downloader(platform, pause);
        // Finding and opening the device comes before the clocks start and is no part of the
        // measured transfer.
        downloader.OpenDevice();
        if (!downloader.IsDeviceOpen()) {
            state.SkipWithError("simulated target not found");
            break;
        }
        const double cpuStart = ThreadCpuSeconds();
        const auto start = Clock::now();
        const bool ok = downloader.Download();
        const auto elapsed = Clock::now() - start;
        cpu += ThreadCpuSeconds() - cpuStart;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        downloader.CloseDevice();

        // The clocks have already stopped, so waiting for the device's side costs the result
        // nothing. A transfer that the device did not receive whole must not count, however fast
        // it was.
        const auto transfer = tree.WaitForTransfer(5s);
        if (!ok || !transfer || !transfer->second.LayoutValid()) {
            state.SkipWithError("the transfer failed or the device saw a fault");
            break;
        }
        wall += Ms(elapsed);
        writes += Ms(platform.m_writes);
        // The floor uses this iteration's own write time: with 53 ms in writes it is 2500 ms.
        floor += 2447.0 + Ms(platform.m_writes);
        slept += Ms(pause.m_slept);
    }
    ::unsetenv("BRAVIK_SYSFS");
    ::unsetenv("BRAVIK_DEV");
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_over_floor"] = wall / floor;
    // cpu is in seconds, so wall is brought to seconds first: 0.05 s of CPU over 2500 ms of wall
    // time is 2 percent.
    state.counters["cpu_share_pct"] = 100.0 * cpu / (wall / 1000.0);
    state.counters["writes_ms"] = writes / n;
    state.counters["pauses_ms"] = slept / n;                                        // nominal 2447
    // With a mean of 2549.45 ms slept, the excess is 102.45 ms, or 102,450 microseconds; over 2049
    // pauses that is 50 each.
    state.counters["pause_overshoot_us"] = (slept / n - 2447.0) * 1000.0 / 2049.0;  // per pause
}
BENCHMARK(BM_WholeTransfer)
    ->Arg(65)
    ->Arg(9)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bravik

BENCHMARK_MAIN();
