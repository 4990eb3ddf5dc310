// A scripted source of device arrivals for the engine's and the windows' tests: each Poke is one
// change that every arrivals object made from the source reports once; between pokes a Wait sleeps
// out its timeout (a short one) and reports nothing.
#pragma once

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
            std::unique_lock lock(m_source.m_mutex);
            if (!m_source.m_changed.wait_for(lock, timeout,
                                             [&] { return m_source.m_nChanges != m_nSeen; }))
                return false;
            m_nSeen = m_source.m_nChanges;
            return true;
        }

    private:
        CFakeArrivalSource& m_source;
        unsigned m_nSeen;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_nChanges = 0;
};

}  // namespace bravik::test
