// What the window tests share: the scripted HID platform holding one target, pauses that take no
// time, and a small HEX file.
#pragma once

#include <chrono>
#include <functional>

#include "download/downloader.h"
#include "download/pause.h"
#include "support/fake_hid_platform.h"

namespace bravik::test {

inline constexpr std::uint16_t TARGET_OUTPUT_LENGTH = 9;

// The interfaces of a machine with the target attached (and nothing else).
inline std::vector<FakeInterface> OneTarget() {
    return {Dev(VID_TARGET, PID_TARGET, TARGET_OUTPUT_LENGTH)};
}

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
