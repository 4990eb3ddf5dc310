// Waiting for HID interfaces to come and go on Linux: inotify on the node folder (a node
// appears, goes or changes its permissions) and on sysfs's hidraw class folder (an entry comes
// or goes), so that an idle wait costs nothing and an arrival is seen at once.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "cli/targets.h"
#include "device/linux/hidraw_enumeration.h"

namespace bravik::cli {
namespace {

class CInotifyWaiter final : public CDeviceChangeWaiter {
public:
    CInotifyWaiter() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        const HidrawRoots roots = HidrawRoots::FromEnvironment();
        constexpr std::uint32_t EVENTS =
            IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF;
        if (m_fd < 0) return;
        for (const auto& folder : {roots.Dev, roots.Sysfs / "class" / "hidraw"})
            if (::inotify_add_watch(m_fd, folder.c_str(), EVENTS) >= 0) ++m_nWatches;
    }
    ~CInotifyWaiter() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    CInotifyWaiter(const CInotifyWaiter&) = delete;
    CInotifyWaiter& operator=(const CInotifyWaiter&) = delete;

    bool Wait(std::chrono::milliseconds timeout) override {
        // Without both watches (a folder that does not exist yet), an arrival could go unseen:
        // sleep and report a change, so that the caller lists again at every poll.
        if (m_nWatches < 2) {
            ::poll(nullptr, 0, static_cast<int>(timeout.count()));
            return true;
        }
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
        alignas(inotify_event) char events[4096];
        while (::read(m_fd, events, sizeof events) > 0) {
            // Drained: one listing covers every event that came at once.
        }
        return true;
    }

private:
    int m_fd;
    int m_nWatches = 0;
};

}  // namespace

std::unique_ptr<CDeviceChangeWaiter> MakeDeviceChangeWaiter() {
    return std::make_unique<CInotifyWaiter>();
}

}  // namespace bravik::cli
