// A HID platform for the window tests: at most one target interface, writes that can be made to
// fail from a chosen report on (an unplugged device), a count of what was written. Thread-safe:
// the download worker writes while the test thread looks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "device/hid_platform.h"
#include "download/pause.h"
#include "image/downloader.h"

namespace bravik::test {

class CFakeHidPlatform final : public CHidPlatform {
public:
    static constexpr std::uint16_t OUTPUT_LENGTH = 9;

    HidGuid GetHidGuid() override { return {}; }
    HidHandle OpenHidInterface(const HidGuid&, std::uint32_t index, char* path, std::uint32_t size,
                               std::uint32_t) override {
        if (path && size) path[0] = '\0';
        std::lock_guard lock(m_mutex);
        if (!m_bPresent || index > 0) return NULL_HID_HANDLE;
        const HidHandle handle = m_nextHandle++;
        m_open.insert(handle);
        return handle;
    }
    bool GetAttributes(HidHandle, HidAttributes& attributes) override {
        attributes.VendorID = VID_TARGET;
        attributes.ProductID = PID_TARGET;
        return true;
    }
    bool GetCaps(HidHandle, HidCaps& caps) override {
        caps.OutputReportByteLength = OUTPUT_LENGTH;
        return true;
    }
    bool Write(HidHandle, const std::uint8_t*, std::int32_t length) override {
        std::lock_guard lock(m_mutex);
        if (length != OUTPUT_LENGTH) return false;
        if (m_failFrom >= 0 && m_writes >= m_failFrom) return false;
        ++m_writes;
        return true;
    }
    void CloseHandle(HidHandle handle) override {
        std::lock_guard lock(m_mutex);
        m_open.erase(handle);
    }

    // Whether the target is attached at all.
    void SetPresent(bool present) { std::lock_guard lock(m_mutex); m_bPresent = present; }
    // Every write from report number `index` on (0 = the command report) fails; -1: none fails.
    void FailWritesFrom(int index) { std::lock_guard lock(m_mutex); m_failFrom = index; }
    int Writes() const { std::lock_guard lock(m_mutex); return m_writes; }
    std::size_t OpenHandles() const { std::lock_guard lock(m_mutex); return m_open.size(); }

private:
    mutable std::mutex m_mutex;
    bool m_bPresent = true;
    int m_failFrom = -1;
    int m_writes = 0;
    HidHandle m_nextHandle = 100;
    std::set<HidHandle> m_open;
};

// Pauses that take no time; an optional hook runs at each one (to play timer ticks mid-transfer).
class CInstantPause final : public CPause {
public:
    void Pause(std::chrono::milliseconds) override {
        if (m_onPause) m_onPause();
    }
    std::function<void()> m_onPause;
};

// A small HEX file: two data records and the end record.
inline constexpr const char* SAMPLE_HEX =
    ":10000000000102030405060708090A0B0C0D0E0F78\n"
    ":0400100010111213A6\n"
    ":00000001FF\n";

}  // namespace bravik::test
