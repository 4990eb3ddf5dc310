// Portable pauses on std::chrono::steady_clock, for a platform without its own
// download/<platform>/pause.cpp.
#include "download/pause.h"

#include <thread>

namespace bravik {
namespace {

class CSteadyPause final : public CPause {
public:
    void Pause(std::chrono::milliseconds length) override {
        // Sleep to an absolute deadline, again after an early wake-up, so a pause is never short.
        const auto deadline = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
    }
};

}  // namespace

CPause& DefaultPause() {
    static CSteadyPause pause;
    return pause;
}

}  // namespace bravik
