// Waiting for HID interfaces to come and go on Windows: a console program has no window to
// receive device notifications, so the interfaces are listed again a few times a second.
#include <windows.h>

#include <algorithm>

#include "cli/targets.h"

namespace bravik::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Arrival to listing within this, at a few SetupAPI enumerations a second.
constexpr auto LISTING_INTERVAL = 100ms;

class CPollingWaiter final : public CDeviceChangeWaiter {
public:
    bool Wait(std::chrono::milliseconds timeout) override {
        const auto due = m_lastChange + LISTING_INTERVAL;
        const auto now = Clock::now();
        if (now < due) {
            const auto sleep =
                std::min(std::chrono::ceil<std::chrono::milliseconds>(due - now), timeout);
            ::Sleep(static_cast<DWORD>(sleep.count()));
            if (Clock::now() < due) return false;
        }
        m_lastChange = Clock::now();
        return true;
    }

private:
    Clock::time_point m_lastChange = Clock::now();
};

}  // namespace

std::unique_ptr<CDeviceChangeWaiter> MakeDeviceChangeWaiter() {
    return std::make_unique<CPollingWaiter>();
}

}  // namespace bravik::cli
