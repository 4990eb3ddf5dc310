// Waiting in a test for something another thread or process does.
#pragma once

#include <chrono>
#include <thread>

namespace bravik::test {

// Polls `done` until it holds (true) or `limit` has passed (false): a guard against a hang, not
// a measure of speed.
template <typename F>
bool Eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    for (const auto deadline = std::chrono::steady_clock::now() + limit; !done();) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace bravik::test
