// A pause for tests that takes no time, except at one data report of each transfer while its gate
// is closed: a transfer (or several at once) can be held half-way and looked at.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "download/pause.h"
#include "download/protocol.h"

namespace bravik::test {

class CGatedPause final : public CPause {
public:
    // The transfers stop after data report `gateReport` (1024: half of the image) while closed.
    explicit CGatedPause(bool open = true, std::uint32_t gateReport = 1024)
        : m_gateReport(gateReport), m_bOpen(open) {}

    void Pause(std::chrono::milliseconds length) override {
        // Each transfer runs on one thread and starts with the command report, so the pause after
        // data report k >= 1 is that thread's k-th pause of PAUSE_AFTER_DATA since the last
        // PAUSE_AFTER_COMMAND.
        thread_local std::uint32_t dataPauses = 0;
        if (length == PAUSE_AFTER_COMMAND) dataPauses = 0;
        if (length != PAUSE_AFTER_DATA || ++dataPauses != m_gateReport) return;
        std::unique_lock lock(m_mutex);
        m_bReached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_bOpen; });
    }
    void Set(bool open) {
        std::lock_guard lock(m_mutex);
        m_bOpen = open;
        m_changed.notify_all();
    }
    // Whether a transfer reached the gate within 20 s (a hang guard).
    bool WaitReached() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_bReached; });
    }

private:
    const std::uint32_t m_gateReport;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bReached = false;
    bool m_bOpen;
};

}  // namespace bravik::test
