// Device arrivals on Linux: inotify on the node folder (a node appears, goes or changes its
// permissions) and on sysfs's hidraw class folder (an entry comes or goes), so that an idle wait
// costs nothing and an arrival is seen at once; a change is reported at least every TARGET_RESCAN.
#include "flash/device_arrivals.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include "device/linux/hidraw_enumeration.h"

namespace bravik::flash {
namespace {

using Clock = std::chrono::steady_clock;

class CInotifyArrivals final : public CDeviceArrivals {
public:
    explicit CInotifyArrivals(std::chrono::milliseconds rescan)
        : m_rescan(rescan), m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        const HidrawRoots roots = HidrawRoots::FromEnvironment();
        constexpr std::uint32_t EVENTS =
            IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF;
        if (m_fd < 0) return;
        for (const auto& folder : {roots.Dev, roots.Sysfs / "class" / "hidraw"})
            if (::inotify_add_watch(m_fd, folder.c_str(), EVENTS) >= 0) ++m_nWatches;
    }
    ~CInotifyArrivals() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    CInotifyArrivals(const CInotifyArrivals&) = delete;
    CInotifyArrivals& operator=(const CInotifyArrivals&) = delete;

    bool Wait(std::chrono::milliseconds timeout) override {
        // Without both watches (a folder that does not exist yet), an arrival could go unseen:
        // sleep and report a change, so that the caller lists again at every poll.
        if (m_nWatches < 2) {
            ::poll(nullptr, 0, static_cast<int>(timeout.count()));
            return Changed();
        }
        // The safety net: an event lost (a folder replaced) costs at most m_rescan.
        const auto rescan =
            std::chrono::ceil<std::chrono::milliseconds>(m_lastChange + m_rescan - Clock::now());
        const auto wait = std::clamp(rescan, std::chrono::milliseconds{0}, timeout);
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0)
            return Clock::now() - m_lastChange >= m_rescan ? Changed() : false;
        alignas(inotify_event) char events[4096];
        while (::read(m_fd, events, sizeof events) > 0) {
            // Drained: one listing covers every event that came at once.
        }
        return Changed();
    }

private:
    bool Changed() {
        m_lastChange = Clock::now();
        return true;
    }

    const std::chrono::milliseconds m_rescan;
    int m_fd;
    int m_nWatches = 0;
    Clock::time_point m_lastChange = Clock::now();
};

}  // namespace

std::unique_ptr<CDeviceArrivals> MakeDeviceArrivals() {
    return MakeDeviceArrivalsRescanning(TARGET_RESCAN);
}

std::unique_ptr<CDeviceArrivals> MakeDeviceArrivalsRescanning(std::chrono::milliseconds rescan) {
    return std::make_unique<CInotifyArrivals>(rescan);
}

}  // namespace bravik::flash
