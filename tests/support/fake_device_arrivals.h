// A scripted source of device arrivals for the engine's and the windows' tests: each Poke is one
// change that every arrivals object made from the source reports once. Like the platforms' own
// sources, it also reports a change at least every TARGET_RESCAN, a plug or not (their safety
// net); between those a Wait sleeps out its timeout and reports nothing.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "flash/device_arrivals.h"

namespace bravik::test {

class CFakeArrivalSource {
public:
    // Something was plugged or unplugged.
    void Poke() {
        {
            std::lock_guard lock(m_mutex);
            ++m_nChanges;
        }
        m_changed.notify_all();
    }
    // The factory a session or a target watch takes.
    std::function<std::unique_ptr<flash::CDeviceArrivals>()> Factory() {
        return [this] { return std::make_unique<CArrivals>(*this); };
    }

private:
    class CArrivals final : public flash::CDeviceArrivals {
    public:
        explicit CArrivals(CFakeArrivalSource& source) : m_source(source) {
            std::lock_guard lock(source.m_mutex);
            m_nSeen = source.m_nChanges;
        }
        bool Wait(std::chrono::milliseconds timeout) override {
            using Clock = std::chrono::steady_clock;
            std::unique_lock lock(m_source.m_mutex);
            const auto rescan = m_lastChange + flash::TARGET_RESCAN;
            const bool poked =
                m_source.m_changed.wait_until(lock, std::min(Clock::now() + timeout, rescan),
                                              [&] { return m_source.m_nChanges != m_nSeen; });
            if (!poked && Clock::now() < rescan) return false;
            m_nSeen = m_source.m_nChanges;
            m_lastChange = Clock::now();
            return true;
        }

    private:
        CFakeArrivalSource& m_source;
        unsigned m_nSeen;
        std::chrono::steady_clock::time_point m_lastChange = std::chrono::steady_clock::now();
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_nChanges = 0;
};

}  // namespace bravik::test
