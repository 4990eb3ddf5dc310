// Monotonic pauses: sleep to an absolute deadline so that a wake-up never comes early.
#include "download/pause.h"

#include <thread>

namespace bravik {
namespace {

class CSteadyPause final : public CPause {
public:
    void Pause(std::chrono::milliseconds length) override {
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
