// Device arrivals on Windows: device notifications for the HID interface class
// (RegisterDeviceNotification) on a message-only window that the arrivals object makes on its
// own thread; Wait pumps that thread's messages. A change is also reported at least every
// TARGET_RESCAN, for a notification that never comes (none registered, a driver that sends none).
#include <windows.h>
// After windows.h.
#include <dbt.h>

#include <algorithm>

#include "device/hid_platform.h"
#include "flash/device_arrivals.h"

namespace bravik::flash {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const wchar_t* WINDOW_CLASS = L"BravikDeviceArrivals";

GUID ToGuid(const HidGuid& guid) {
    GUID result{};
    result.Data1 = guid.Data1;
    result.Data2 = guid.Data2;
    result.Data3 = guid.Data3;
    std::copy(std::begin(guid.Data4), std::end(guid.Data4), std::begin(result.Data4));
    return result;
}

class CNotifiedArrivals final : public CDeviceArrivals {
public:
    explicit CNotifiedArrivals(std::chrono::milliseconds rescan) : m_rescan(rescan) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = WINDOW_CLASS;
        // Fails harmlessly when another object registered the class already.
        ::RegisterClassExW(&windowClass);
        m_hWnd = ::CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   windowClass.hInstance, nullptr);
        if (!m_hWnd) return;  // the rescan alone then finds the changes
        ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = ToGuid(DefaultHidPlatform().GetHidGuid());
        m_hNotify = ::RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    ~CNotifiedArrivals() override {
        if (m_hNotify) ::UnregisterDeviceNotification(m_hNotify);
        if (m_hWnd) ::DestroyWindow(m_hWnd);
    }
    CNotifiedArrivals(const CNotifiedArrivals&) = delete;
    CNotifiedArrivals& operator=(const CNotifiedArrivals&) = delete;

    bool Wait(std::chrono::milliseconds timeout) override {
        const auto end = Clock::now() + timeout;
        for (;;) {
            Pump();
            const auto now = Clock::now();
            if (m_bChanged || now - m_lastChange >= m_rescan) {
                m_bChanged = false;
                m_lastChange = now;
                return true;
            }
            if (now >= end) return false;
            const auto until = std::min(end, m_lastChange + m_rescan);
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait.count()),
                                        QS_ALLINPUT);
        }
    }

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_DEVICECHANGE &&
            (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE ||
             wParam == DBT_DEVNODES_CHANGED)) {
            auto* self =
                reinterpret_cast<CNotifiedArrivals*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
            if (self) self->m_bChanged = true;
            return TRUE;
        }
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    }

    // Only this thread's messages for the arrivals' window: a window's own thread that waits
    // here leaves its dialog's messages for its own loop.
    void Pump() {
        if (!m_hWnd) return;
        MSG message;
        while (::PeekMessageW(&message, m_hWnd, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }

    const std::chrono::milliseconds m_rescan;
    HWND m_hWnd = nullptr;
    HDEVNOTIFY m_hNotify = nullptr;
    bool m_bChanged = false;
    Clock::time_point m_lastChange = Clock::now();
};

}  // namespace

std::unique_ptr<CDeviceArrivals> MakeDeviceArrivals() {
    return MakeDeviceArrivalsRescanning(TARGET_RESCAN);
}

std::unique_ptr<CDeviceArrivals> MakeDeviceArrivalsRescanning(std::chrono::milliseconds rescan) {
    return std::make_unique<CNotifiedArrivals>(rescan);
}

}  // namespace bravik::flash
