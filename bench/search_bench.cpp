// The interface search over a machine with thousands of HID interfaces and the target last: the
// interfaces are listed once and each is opened and examined once, so the time grows linearly.
#include <benchmark/benchmark.h>

#include "device/hid_device.h"
#include "download/downloader.h"
#include "support/fake_hid_platform.h"

namespace bravik {
namespace {

void BM_SearchTargetLast(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<test::FakeInterface> interfaces(count - 1, test::Dev(0x046D, 0xC52B, 8));
    interfaces.push_back(test::Dev(VID_TARGET, PID_TARGET, 65));
    test::CFakeHidPlatform platform(std::move(interfaces));
    for (auto _ : state) {
        CHidDevice device(platform);
        if (!device.Open(VID_TARGET, PID_TARGET, 0)) {
            state.SkipWithError("target not found");
            break;
        }
        state.PauseTiming();
        platform.ClearLog();  // the fake's own record would grow across iterations
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SearchTargetLast)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(20000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bravik

BENCHMARK_MAIN();
