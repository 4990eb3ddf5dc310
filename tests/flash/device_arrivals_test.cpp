// The platform's device arrivals: a wait returns within its timeout, and a change is reported at
// least every TARGET_RESCAN even when no event comes (the safety net for a lost one).
#include "flash/device_arrivals.h"

#include <gtest/gtest.h>

namespace bravik::flash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DeviceArrivalsTest, TheRescanReportsAChangeWithoutAnyEvent) {
    const std::unique_ptr<CDeviceArrivals> arrivals = MakeDeviceArrivals();
    // The first rescan falls due TARGET_RESCAN after the object was made; a hang guard, far above.
    const auto limit = Clock::now() + 10 * TARGET_RESCAN;
    bool changed = false;
    while (!changed && Clock::now() < limit) changed = arrivals->Wait(100ms);
    EXPECT_TRUE(changed);
    // A zero wait returns at once, whatever it reports.
    arrivals->Wait(0ms);
}

}  // namespace
}  // namespace bravik::flash
