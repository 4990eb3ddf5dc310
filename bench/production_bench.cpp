// bravik-cli on a production line, as real processes against simulated targets: --all over 1, 2,
// 4 and 8 targets (wall time against one target's, CPU per device), and how soon watch and
// download --wait send the command report to a target that has just been plugged in, with
// their CPU while they wait. A program of its own, not Google Benchmark: each run is a whole
// process lasting seconds.
//
// Usage: bench_production [REPEATS]   (default 3; the median of the repeats is reported)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "tools/simulator/device_tree.h"

namespace bravik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char kHex[] = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

// One bravik-cli process, its output thrown away.
class CChild : public test::CChildProcess {
public:
    explicit CChild(const std::vector<std::string>& args) : CChildProcess(BRAVIK_CLI, args) {}
    void Wait(double& wallSeconds, double& cpuSeconds, int& status) {
        const test::ChildEnd end = CChildProcess::Wait();
        wallSeconds = end.WallSeconds;
        cpuSeconds = end.CpuSeconds;
        status = end.Status;
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

sim::TreeOptions Targets(std::size_t count, bool plugged) {
    sim::TreeOptions options;
    options.Targets.resize(count);
    for (sim::TargetOptions& t : options.Targets) {
        t.PluggedAtStart = plugged;
        t.Tolerance = 500ms;
    }
    return options;
}

void PointAt(const sim::CDeviceTree& tree, const test::TempDir& dir) {
    ::setenv("BRAVIK_SYSFS", tree.Sysfs().c_str(), 1);
    ::setenv("BRAVIK_DEV", tree.Dev().c_str(), 1);
    ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
}

void All(int repeats) {
    std::printf("download --all: N simulated targets at once (median of %d)\n", repeats);
    std::printf("%3s  %9s  %8s  %14s  %s\n", "N", "wall (s)", "ratio", "CPU/device (ms)",
                "complete");
    double single = 0;
    for (const std::size_t n : {1, 2, 4, 8}) {
        std::vector<double> walls, cpus;
        std::size_t complete = 0;
        for (int r = 0; r < repeats; ++r) {
            test::TempDir dir;
            sim::CDeviceTree tree(dir.path() / "machine", Targets(n, true));
            PointAt(tree, dir);
            const std::string hex = dir.Write("f.hex", kHex);
            CChild run({"download", hex, "--all"});
            double wall = 0, cpu = 0;
            int status = 0;
            run.Wait(wall, cpu, status);
            walls.push_back(wall);
            cpus.push_back(cpu / static_cast<double>(n));
            for (std::size_t i = 0; i < n; ++i)
                if (auto t = tree.WaitForTransfer(10s); t && t->second.Complete) ++complete;
        }
        const double wall = Median(walls);
        if (n == 1) single = wall;
        std::printf("%3zu  %9.3f  %8.3f  %14.1f  %zu/%zu\n", n, wall, wall / single,
                    Median(cpus) * 1000, complete, n * static_cast<std::size_t>(repeats));
    }
}

// From the plug to the command report's arrival, for a process already waiting.
double ArrivalMs(sim::CDeviceTree& tree) {
    const auto plugged = Clock::now();
    tree.Plug(0);
    while (!tree.Target(0).InTransfer()) {
        if (Clock::now() - plugged > 10s) return -1;
        std::this_thread::sleep_for(200us);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - plugged).count();
}

void Arrival(int repeats) {
    // Long enough for the kernel's CPU accounting (clock ticks of 10 ms) to show 0.1 %.
    constexpr auto IDLE = 10s;
    std::printf(
        "\narrival of a target to its command report (median of %d), CPU while waiting "
        "over %lld s\n",
        repeats, static_cast<long long>(IDLE.count()));
    std::printf("%-16s  %12s  %12s  %16s\n", "mode", "median (ms)", "worst (ms)",
                "CPU waiting (%)");
    for (const bool watch : {true, false}) {
        test::TempDir dir;
        sim::CDeviceTree tree(dir.path() / "machine", Targets(1, false));
        PointAt(tree, dir);
        const std::string hex = dir.Write("f.hex", kHex);
        std::vector<double> latencies;
        double idleCpu = 0;
        std::unique_ptr<CChild> watcher;
        if (watch) {
            watcher = std::make_unique<CChild>(std::vector<std::string>{"watch", hex});
            std::this_thread::sleep_for(1s);  // started and waiting
            const double before = watcher->CpuSoFar();
            std::this_thread::sleep_for(IDLE);
            idleCpu = (watcher->CpuSoFar() - before) / std::chrono::duration<double>(IDLE).count();
        }
        for (int r = 0; r < repeats; ++r) {
            std::unique_ptr<CChild> waiting;
            if (!watch) {
                waiting = std::make_unique<CChild>(
                    std::vector<std::string>{"download", hex, "--wait", "60"});
                std::this_thread::sleep_for(1s);
                if (r == 0) {
                    const double before = waiting->CpuSoFar();
                    std::this_thread::sleep_for(IDLE);
                    idleCpu = (waiting->CpuSoFar() - before) /
                              std::chrono::duration<double>(IDLE).count();
                }
            }
            latencies.push_back(ArrivalMs(tree));
            tree.WaitForTransfer(15s);
            if (waiting) {
                double wall = 0, cpu = 0;
                int status = 0;
                waiting->Wait(wall, cpu, status);
            }
            tree.Unplug(0);
            std::this_thread::sleep_for(500ms);  // the unplug is seen before the next plug
        }
        if (watcher) {
            watcher->Signal(SIGINT);
            double wall = 0, cpu = 0;
            int status = 0;
            watcher->Wait(wall, cpu, status);
        }
        std::printf("%-16s  %12.1f  %12.1f  %16.3f\n", watch ? "watch" : "download --wait",
                    Median(latencies), *std::max_element(latencies.begin(), latencies.end()),
                    idleCpu * 100);
    }
}

}  // namespace
}  // namespace bravik

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    try {
        bravik::All(repeats);
        bravik::Arrival(std::max(repeats, 5));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "production_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
