// Placeholder hidraw backend: finds nothing. Replaced by the real sysfs/hidraw backend.
#include <cstdio>

#include "device/hid_platform.h"

namespace bravik {
namespace {

class CNoDevices final : public CHidPlatform {
public:
    HidGuid GetHidGuid() override { return {}; }
    HidHandle OpenHidInterface(const HidGuid&, std::uint32_t, char* path, std::uint32_t size,
                               std::uint32_t) override {
        if (path && size) path[0] = '\0';
        WriteDebugLine("Request interface data error\n");
        return NULL_HID_HANDLE;
    }
    bool GetAttributes(HidHandle, HidAttributes&) override { return false; }
    bool GetCaps(HidHandle, HidCaps&) override { return false; }
    bool Write(HidHandle, const std::uint8_t*, std::int32_t) override { return false; }
    void CloseHandle(HidHandle) override {}
};

}  // namespace

CHidPlatform& DefaultHidPlatform() {
    static CNoDevices platform;
    return platform;
}

void WriteDefaultDebugLine(const std::string& line) { std::fputs(line.c_str(), stderr); }

}  // namespace bravik
