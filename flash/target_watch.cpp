// The targets present, followed on a thread of its own for a window's device line or station.
#include "flash/device_arrivals.h"

namespace bravik::flash {

CTargetWatch::CTargetWatch(Changed changed, CHidPlatform& platform,
                           std::function<std::unique_ptr<CDeviceArrivals>()> makeArrivals)
    : m_changed(std::move(changed)), m_platform(platform) {
    m_thread = std::thread([this, make = std::move(makeArrivals)] { Run(make); });
}

CTargetWatch::~CTargetWatch() {
    m_bStop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable()) m_thread.join();
}

void CTargetWatch::Run(const std::function<std::unique_ptr<CDeviceArrivals>()>& makeArrivals) {
    // Made on this thread: an arrivals object is used on the thread that made it.
    const std::unique_ptr<CDeviceArrivals> arrivals = makeArrivals();
    std::vector<PresentTarget> last = ListTargets(m_platform);
    m_changed(last);
    while (!m_bStop.load(std::memory_order_relaxed)) {
        if (!arrivals->Wait(WATCH_TICK)) continue;
        std::vector<PresentTarget> present = ListTargets(m_platform);
        if (present == last) continue;
        last = std::move(present);
        m_changed(last);
    }
}

}  // namespace bravik::flash
