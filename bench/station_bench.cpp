// The station window as a real process (offscreen) on a simulated line: the wall time to flash
// 1, 4 and 8 targets present at Start, against one target's, and the CPU the started station
// uses while it waits with 8 targets present and flashed. A program of its own, not Google
// Benchmark: each run is a whole process lasting seconds.
//
// Usage: bench_station [REPEATS]   (default 3; the median of the repeats is reported)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

sim::TreeOptions Targets(std::size_t count) {
    sim::TreeOptions options;
    options.Targets.resize(count);
    for (sim::TargetOptions& t : options.Targets) t.Tolerance = 500ms;
    return options;
}

// Successful flashes in the log so far.
std::size_t Successes(const std::string& log) {
    std::ifstream in(log);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"result\":\"success\"") != std::string::npos) ++count;
    return count;
}

// A started station on `count` targets: it returns once all are flashed (or after a minute),
// with the seconds from the process's start.
struct SStation {
    test::TempDir Dir;
    sim::CDeviceTree Tree;
    std::string Log;
    test::CChildProcess Process;

    explicit SStation(std::size_t count)
        : Tree(Dir.path() / "machine", Targets(count)),
          Log((Dir.path() / "flash-log.jsonl").string()),
          Process(BRAVIK_WINDOW, Arguments(Dir, Tree, Log)) {}

    static std::vector<std::string> Arguments(const test::TempDir& dir,
                                              const sim::CDeviceTree& tree,
                                              const std::string& log) {
        ::setenv("BRAVIK_SYSFS", tree.Sysfs().c_str(), 1);
        ::setenv("BRAVIK_DEV", tree.Dev().c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return {"--station", dir.Write("f.hex", kHex), "--log", log};
    }

    // Seconds until `count` successes are in the log; negative when they never came.
    double WaitForSuccesses(std::size_t count) {
        const auto start = Clock::now();
        while (Successes(Log) < count) {
            if (Clock::now() - start > 60s) return -1;
            std::this_thread::sleep_for(2ms);
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

void FlashAll(int repeats) {
    std::printf("station: N simulated targets present at the start (median of %d)\n", repeats);
    std::printf("%3s  %9s  %8s\n", "N", "wall (s)", "ratio");
    double single = 0;
    for (const std::size_t n : {1, 4, 8}) {
        std::vector<double> walls;
        for (int r = 0; r < repeats; ++r) {
            SStation station(n);
            walls.push_back(station.WaitForSuccesses(n));
        }
        const double wall = Median(walls);
        if (n == 1) single = wall;
        std::printf("%3zu  %9.3f  %8.3f\n", n, wall, wall / single);
    }
}

void Idle() {
    // Long enough for the kernel's CPU accounting (clock ticks of 10 ms) to show 0.1 %.
    constexpr auto IDLE = 10s;
    SStation station(8);
    if (station.WaitForSuccesses(8) < 0) throw std::runtime_error("the 8 flashes never ended");
    std::this_thread::sleep_for(1s);
    const double before = station.Process.CpuSoFar();
    std::this_thread::sleep_for(IDLE);
    const double cpu =
        (station.Process.CpuSoFar() - before) / std::chrono::duration<double>(IDLE).count();
    std::printf(
        "\nstation started, 8 targets present and flashed: CPU %.3f %% of a core over %lld s\n",
        cpu * 100, static_cast<long long>(IDLE.count()));
}

}  // namespace
}  // namespace bravik

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    try {
        bravik::FlashAll(repeats);
        bravik::Idle();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "station_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
