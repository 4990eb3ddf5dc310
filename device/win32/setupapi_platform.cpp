// The Windows HID backend: SetupAPI for the present interfaces of the HID class, their paths and
// device instances, hid.dll for the class GUID, attributes, capabilities and product string,
// CreateFileW/WriteFile on the path. Texts are UTF-8 here as everywhere, wide at the API.
#include "device/win32/setupapi_platform.h"

#include <cfgmgr32.h>
#include <devpropdef.h>
#include <setupapi.h>

extern "C" {
#include <hidsdi.h>
}

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "encoding/win32/wide_text.h"

namespace bravik {
namespace {

constexpr DWORD ENUMERATION_FLAGS = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
constexpr DWORD OPEN_ACCESS = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD OPEN_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// When the device last arrived (devpkey.h's DEVPKEY_Device_LastArrivalDate, spelled out so that
// this file does not define every key of that header).
const DEVPROPKEY LAST_ARRIVAL_DATE = {
    {0x83da6326, 0x97a6, 0x4088, {0x94, 0x53, 0xa1, 0x92, 0x3f, 0x57, 0x3b, 0x29}}, 102};

// The device instance and when it last arrived: the instance alone is the same each time one
// device is plugged into one port; its arrival time tells one plug from the next. Where the
// system keeps no arrival time, the instance alone.
std::string PlugIdentity(HDEVINFO set, SP_DEVINFO_DATA& device, const std::string& instance) {
    DEVPROPTYPE type = 0;
    FILETIME arrived{};
    if (!::SetupDiGetDevicePropertyW(set, &device, &LAST_ARRIVAL_DATE, &type,
                                     reinterpret_cast<BYTE*>(&arrived), sizeof arrived, nullptr,
                                     0) ||
        type != DEVPROP_TYPE_FILETIME)
        return instance;
    const std::uint64_t ticks =
        (std::uint64_t{arrived.dwHighDateTime} << 32) | arrived.dwLowDateTime;
    return instance + '@' + std::to_string(ticks);
}

// Enough for any product string a device can hold (a USB string descriptor is at most 126
// characters).
constexpr std::size_t PRODUCT_STRING_CHARS = 256;

// The device information set of one call, destroyed on every way out.
class CDeviceInfoSet {
public:
    explicit CDeviceInfoSet(HDEVINFO set) : m_hSet(set) {}
    ~CDeviceInfoSet() {
        if (m_hSet != INVALID_HANDLE_VALUE) ::SetupDiDestroyDeviceInfoList(m_hSet);
    }
    CDeviceInfoSet(const CDeviceInfoSet&) = delete;
    CDeviceInfoSet& operator=(const CDeviceInfoSet&) = delete;
    HDEVINFO Get() const { return m_hSet; }
    bool IsValid() const { return m_hSet != INVALID_HANDLE_VALUE; }

private:
    HDEVINFO m_hSet;
};

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using DetailRecord = std::unique_ptr<SP_DEVICE_INTERFACE_DETAIL_DATA_W, FreeDeleter>;

// The preparsed data of one interface, released on every way out.
class CPreparsedData {
public:
    explicit CPreparsedData(HANDLE device) {
        if (!::HidD_GetPreparsedData(device, &m_data)) m_data = nullptr;
    }
    ~CPreparsedData() {
        if (m_data) ::HidD_FreePreparsedData(m_data);
    }
    CPreparsedData(const CPreparsedData&) = delete;
    CPreparsedData& operator=(const CPreparsedData&) = delete;
    PHIDP_PREPARSED_DATA Get() const { return m_data; }

private:
    PHIDP_PREPARSED_DATA m_data = nullptr;
};

// A file handle on an interface path, closed on every way out.
class CFileHandle {
public:
    explicit CFileHandle(HANDLE handle) : m_handle(handle) {}
    ~CFileHandle() {
        if (m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    HANDLE Get() const { return m_handle; }
    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// An auto-reset-free event for one overlapped request, closed on every way out.
class CEvent {
public:
    CEvent() : m_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CEvent() {
        if (m_event) ::CloseHandle(m_event);
    }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    HANDLE Get() const { return m_event; }

private:
    HANDLE m_event;
};

// Name of the one-writer semaphore of an interface: interface paths differ only in case at
// most, and a kernel object name may hold no backslash after its namespace.
std::wstring LockName(const std::string& path) {
    std::wstring name = L"Local\\Bravik.DeviceWriter.";
    for (wchar_t c : WideFromUtf8(path)) {
        const wchar_t lower = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
        name += lower == L'\\' ? L'#' : lower;
    }
    return name;
}

// `text` with ASCII letters in lower case: interface paths and short names are told apart by
// case nowhere.
std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The short name of the interface at `index` in the listing.
std::string ShortName(DWORD index) { return "hid#" + std::to_string(index); }

// True when `text` has the form of a short name ("hid#" and digits, in either case).
bool IsShortName(const std::string& text) {
    const std::string prefix = "hid#";
    if (text.size() <= prefix.size() || AsciiLower(text.substr(0, prefix.size())) != prefix)
        return false;
    return text.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// A GetLastError code as the device layer carries it.
std::error_code SystemError(DWORD error) {
    return {static_cast<int>(error), std::system_category()};
}

GUID ToGuid(const HidGuid& guid) {
    GUID result;
    result.Data1 = guid.Data1;
    result.Data2 = guid.Data2;
    result.Data3 = guid.Data3;
    std::memcpy(result.Data4, guid.Data4, sizeof result.Data4);
    return result;
}

HidGuid FromGuid(const GUID& guid) {
    HidGuid result;
    result.Data1 = guid.Data1;
    result.Data2 = guid.Data2;
    result.Data3 = guid.Data3;
    std::memcpy(result.Data4, guid.Data4, sizeof result.Data4);
    return result;
}

class CSetupApiPlatform final : public CHidPlatform {
public:
    HidGuid GetHidGuid() override {
        GUID guid;
        ::HidD_GetHidGuid(&guid);
        return FromGuid(guid);
    }

    HidEnumeration EnumerateInterfaces(const HidGuid& guid) override {
        return EnumerateHidInterfacePaths(ToGuid(guid));
    }

    explicit CSetupApiPlatform(std::chrono::milliseconds writeTimeout)
        : m_writeTimeout(writeTimeout) {}
    ~CSetupApiPlatform() override {
        for (const auto& [handle, open] : m_open) {
            if (open.Lock) ::CloseHandle(open.Lock);
            ::CloseHandle(ToHandle(handle));
        }
    }

    // A short name ("hid#3") names the interface listed under it; an interface path names the
    // listed one it spells in any case. Another path is given back as it is, as before.
    HidPathIdentity IdentifyPath(const std::string& path) override {
        const bool shortName = IsShortName(path);
        const std::string wanted = AsciiLower(path);
        for (const HidPathEntry& entry : EnumerateInterfaces(GetHidGuid()).Interfaces)
            if (AsciiLower(shortName ? entry.Name : entry.Path) == wanted) return {entry.Path, {}};
        if (shortName) return {{}, SystemError(ERROR_FILE_NOT_FOUND)};
        return {path, {}};
    }

    HidOpenResult OpenPath(const std::string& path, std::uint32_t extraFlags) override {
        // Overlapped, so that a write can be given up after the write timeout (a synchronous
        // WriteFile to a device that stopped taking reports would never return).
        const HANDLE device = ::CreateFileW(
            WideFromUtf8(path).c_str(), OPEN_ACCESS, OPEN_SHARE, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED | extraFlags, nullptr);
        if (device == INVALID_HANDLE_VALUE)
            return {INVALID_HID_HANDLE, SystemError(::GetLastError())};
        std::lock_guard lock(m_mutex);
        m_open[FromHandle(device)] = SOpenInterface{path, nullptr};
        return {FromHandle(device), {}};
    }

    HidDescription DescribePath(const std::string& path) override {
        HidDescription description;
        // No access asked: the attributes and strings can be read even from an interface that
        // another program holds exclusively or that this user may not write.
        const CFileHandle device(::CreateFileW(WideFromUtf8(path).c_str(), 0, OPEN_SHARE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!device.IsValid()) return description;
        HidAttributes attributes;
        if (GetAttributes(FromHandle(device.Get()), attributes)) {
            description.Identified = true;
            description.VendorID = attributes.VendorID;
            description.ProductID = attributes.ProductID;
        }
        HidCaps caps;
        if (GetCaps(FromHandle(device.Get()), caps))
            description.OutputReportByteLength = caps.OutputReportByteLength;
        wchar_t product[PRODUCT_STRING_CHARS] = {};
        if (::HidD_GetProductString(device.Get(), product, sizeof product - sizeof(wchar_t)))
            description.ProductName = Utf8FromWide(product);
        // The same no-access handle serves: the serial can be read while another program holds
        // the device. A device without a serial string fails the call and keeps it empty.
        wchar_t serial[PRODUCT_STRING_CHARS] = {};
        if (::HidD_GetSerialNumberString(device.Get(), serial, sizeof serial - sizeof(wchar_t)))
            description.SerialNumber = Utf8FromWide(serial);
        return description;
    }

    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
        HIDD_ATTRIBUTES native{};
        native.Size = sizeof native;
        if (!::HidD_GetAttributes(ToHandle(handle), &native)) return false;
        attributes.Size = native.Size;
        attributes.VendorID = native.VendorID;
        attributes.ProductID = native.ProductID;
        attributes.VersionNumber = native.VersionNumber;
        return true;
    }

    bool GetCaps(HidHandle handle, HidCaps& caps) override {
        const CPreparsedData preparsed(ToHandle(handle));
        if (!preparsed.Get()) return false;
        HIDP_CAPS native{};
        if (::HidP_GetCaps(preparsed.Get(), &native) != HIDP_STATUS_SUCCESS) return false;
        caps.OutputReportByteLength = native.OutputReportByteLength;
        return true;
    }

    HidWriteResult Write(HidHandle handle, const std::uint8_t* data, std::int32_t length) override {
        std::string path;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_open.find(handle);
            if (it == m_open.end()) return {false, false, "write: the device is not open"};
            path = it->second.Path;
        }
        if (length < 0 || (!data && length > 0))
            return {false, false, "write " + path + ": no report"};
        const CEvent done;
        if (!done.Get()) return Failure(path, ::GetLastError());
        OVERLAPPED overlapped{};
        overlapped.hEvent = done.Get();
        DWORD written = 0;
        const HANDLE device = ToHandle(handle);
        if (!::WriteFile(device, data, static_cast<DWORD>(length), nullptr, &overlapped)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) return Failure(path, error);
            const DWORD waited =
                ::WaitForSingleObject(done.Get(), static_cast<DWORD>(m_writeTimeout.count()));
            if (waited != WAIT_OBJECT_0) {
                // Give the write up, then wait for the cancellation to finish: the report buffer
                // and the event must outlive the request.
                ::CancelIoEx(device, &overlapped);
                ::GetOverlappedResult(device, &overlapped, &written, TRUE);
                return {false, true,
                        "write " + path + ": the device took no report for " +
                            std::to_string(m_writeTimeout.count() / 1000) + " s"};
            }
        }
        if (!::GetOverlappedResult(device, &overlapped, &written, FALSE))
            return Failure(path, ::GetLastError());
        if (written != static_cast<DWORD>(length))
            return {false, false,
                    "write " + path + ": " + std::to_string(written) + " of " +
                        std::to_string(length) + " bytes accepted"};
        return {true, false, {}};
    }

    HidLockResult Lock(HidHandle handle) override {
        std::lock_guard lock(m_mutex);
        const auto it = m_open.find(handle);
        if (it == m_open.end()) return HidLockResult::Failed;
        if (it->second.Lock) return HidLockResult::Locked;
        // A semaphore of one, named after the interface: unlike a mutex it belongs to no thread,
        // so the thread that closes the device need not be the one that opened it. The system
        // removes it with its last handle, so a program that ends holds nothing.
        const std::wstring name = LockName(it->second.Path);
        const HANDLE semaphore = ::CreateSemaphoreW(nullptr, 1, 1, name.c_str());
        if (!semaphore) return HidLockResult::Failed;
        if (::WaitForSingleObject(semaphore, 0) != WAIT_OBJECT_0) {
            ::CloseHandle(semaphore);
            return HidLockResult::Busy;
        }
        it->second.Lock = semaphore;
        return HidLockResult::Locked;
    }

    void CloseHandle(HidHandle handle) override {
        HANDLE semaphore = nullptr;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_open.find(handle);
            if (it != m_open.end()) {
                semaphore = it->second.Lock;
                m_open.erase(it);
            }
        }
        if (semaphore) {
            ::ReleaseSemaphore(semaphore, 1, nullptr);
            ::CloseHandle(semaphore);
        }
        ::CloseHandle(ToHandle(handle));
    }

private:
    struct SOpenInterface {
        std::string Path;
        HANDLE Lock = nullptr;  // the held one-writer semaphore, when taken
    };

    static HidWriteResult Failure(const std::string& path, DWORD error) {
        return {false, false, "write " + path + ": " + SystemErrorText(SystemError(error))};
    }

    const std::chrono::milliseconds m_writeTimeout;
    std::mutex m_mutex;
    std::map<HidHandle, SOpenInterface> m_open;
};

}  // namespace

// GetLastError codes through FormatMessageW, so that the text is UTF-8 in any language: the
// library's system category asks FormatMessageA, whose text is in the ANSI code page.
std::string SystemErrorText(const std::error_code& error) {
    if (error.category() != std::system_category()) return error.message();
    const auto code = static_cast<DWORD>(error.value());
    wchar_t text[512] = {};
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         0, text, sizeof text / sizeof text[0], nullptr);
    std::string message = Utf8FromWide(std::wstring_view(text, length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

HidEnumeration EnumerateHidInterfacePaths(const GUID& guid) {
    HidEnumeration enumeration;
    const CDeviceInfoSet set(::SetupDiGetClassDevsW(&guid, nullptr, nullptr, ENUMERATION_FLAGS));
    if (!set.IsValid()) {
        enumeration.End = HidEnumerationEnd::NoDeviceSet;
        return enumeration;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        // Past the last interface this fails: that is how every listing ends.
        if (!::SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &guid, index, &interfaceData)) break;

        // Without a buffer the call fails by design and only reports the size it needs.
        DWORD requiredSize = 0;
        (void)::SetupDiGetDeviceInterfaceDetailW(set.Get(), &interfaceData, nullptr, 0,
                                                 &requiredSize, nullptr);

        // The record's fixed part is sized as this target's headers lay it out (8 bytes on x64,
        // 6 on 32-bit Windows); a reported size below it could not even hold the size field.
        DetailRecord detail;
        if (requiredSize >= sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            detail.reset(
                static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(std::malloc(requiredSize)));
        if (!detail) {
            enumeration.End = HidEnumerationEnd::DetailSizeError;
            break;
        }

        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof deviceData;
        if (!::SetupDiGetDeviceInterfaceDetailW(set.Get(), &interfaceData, detail.get(),
                                                requiredSize, nullptr, &deviceData)) {
            enumeration.End = HidEnumerationEnd::DetailError;
            break;
        }

        // The path is NUL-terminated inside the reported size; never read past the record.
        const std::size_t pathRoom =
            (requiredSize - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) /
            sizeof(wchar_t);
        HidPathEntry entry;
        entry.Path = Utf8FromWide(
            std::wstring_view(detail->DevicePath, wcsnlen(detail->DevicePath, pathRoom)));

        // The device instance the interface belongs to tells where it is plugged in.
        wchar_t instance[MAX_DEVICE_ID_LEN] = {};
        if (::SetupDiGetDeviceInstanceIdW(set.Get(), &deviceData, instance, MAX_DEVICE_ID_LEN,
                                          nullptr))
            entry.Port = Utf8FromWide(instance);
        entry.Identity = PlugIdentity(set.Get(), deviceData, entry.Port);
        entry.Name = ShortName(index);
        enumeration.Interfaces.push_back(std::move(entry));
    }
    return enumeration;
}

CHidPlatform& DefaultHidPlatform() {
    static CSetupApiPlatform platform(HID_WRITE_TIMEOUT);
    return platform;
}

std::unique_ptr<CHidPlatform> MakeSetupApiPlatform(std::chrono::milliseconds writeTimeout) {
    return std::make_unique<CSetupApiPlatform>(writeTimeout);
}

// The lines are fixed ASCII texts (hid_device.cpp), which the single-byte call carries whole.
void WriteDefaultDebugLine(const std::string& line) { ::OutputDebugStringA(line.c_str()); }

}  // namespace bravik
