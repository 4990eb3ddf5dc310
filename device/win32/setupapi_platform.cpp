// The Windows HID backend: SetupAPI for the present interfaces of the HID class and their paths,
// hid.dll for the class GUID, attributes and capabilities, CreateFileA/WriteFile on the path.
#include "device/win32/setupapi_platform.h"

#include <setupapi.h>

extern "C" {
#include <hidsdi.h>
}

#include <cstdlib>
#include <cstring>
#include <memory>

namespace bravik {
namespace {

constexpr DWORD ENUMERATION_FLAGS = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
constexpr DWORD OPEN_ACCESS = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD OPEN_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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
using DetailRecord = std::unique_ptr<SP_DEVICE_INTERFACE_DETAIL_DATA_A, FreeDeleter>;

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

    HidHandle OpenHidInterface(const HidGuid& guid, std::uint32_t index, char* path,
                               std::uint32_t pathSize, std::uint32_t extraFlags) override {
        return bravik::OpenHidInterface(ToGuid(guid), index, path, pathSize, extraFlags);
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

    bool Write(HidHandle handle, const std::uint8_t* data, std::int32_t length) override {
        if (length < 0) return false;
        DWORD written = 0;
        // Synchronous: the handle was opened without FILE_FLAG_OVERLAPPED.
        const BOOL ok = ::WriteFile(ToHandle(handle), data, static_cast<DWORD>(length), &written,
                                    nullptr);
        return ok && written == static_cast<DWORD>(length);
    }

    void CloseHandle(HidHandle handle) override { ::CloseHandle(ToHandle(handle)); }
};

}  // namespace

HidHandle OpenHidInterface(const GUID& guid, DWORD index, char* path, DWORD pathSize,
                           DWORD extraFlags) {
    const CDeviceInfoSet set(::SetupDiGetClassDevsA(&guid, nullptr, nullptr, ENUMERATION_FLAGS));
    if (!set.IsValid()) {
        WriteDebugLine("Can't find any device\n");
        return NULL_HID_HANDLE;
    }

    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    // Past the last interface this fails too: that is how every search ends.
    if (!::SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &guid, index, &interfaceData)) {
        WriteDebugLine("Request interface data error\n");
        return NULL_HID_HANDLE;
    }

    // Without a buffer the call fails by design and only reports the size it needs.
    DWORD requiredSize = 0;
    (void)::SetupDiGetDeviceInterfaceDetailA(set.Get(), &interfaceData, nullptr, 0, &requiredSize,
                                             nullptr);

    // The record's fixed part is sized as this target's headers lay it out (8 bytes on x64, 5
    // on 32-bit Windows); a reported size below it could not even hold the size field.
    DetailRecord detail;
    if (requiredSize >= sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        detail.reset(static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(std::malloc(requiredSize)));
    if (!detail) {
        WriteDebugLine("Request size of symbolic link name error\n");
        return NULL_HID_HANDLE;
    }

    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!::SetupDiGetDeviceInterfaceDetailA(set.Get(), &interfaceData, detail.get(), requiredSize,
                                            nullptr, nullptr)) {
        WriteDebugLine("Request symbolic link name error\n");
        return NULL_HID_HANDLE;
    }

    // The path is NUL-terminated inside the reported size; never read past the record.
    const char* devicePath = detail->DevicePath;
    const std::size_t pathRoom =
        requiredSize - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    const std::size_t pathLength = strnlen(devicePath, pathRoom);

    const std::string openPath(devicePath, pathLength);
    const HANDLE device =
        ::CreateFileA(openPath.c_str(), OPEN_ACCESS, OPEN_SHARE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | extraFlags, nullptr);

    if (path && pathSize > 0) {
        const std::size_t copied = pathLength < pathSize - 1 ? pathLength : pathSize - 1;
        std::memcpy(path, devicePath, copied);
        path[copied] = '\0';
    }
    // A failed open gives INVALID_HANDLE_VALUE, which is INVALID_HID_HANDLE: the search skips it.
    return FromHandle(device);
}

CHidPlatform& DefaultHidPlatform() {
    static CSetupApiPlatform platform;
    return platform;
}

void WriteDefaultDebugLine(const std::string& line) { ::OutputDebugStringA(line.c_str()); }

}  // namespace bravik
