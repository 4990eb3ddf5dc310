// The Windows HID backend: the interface search's platform on SetupAPI and hid.dll.
// DefaultHidPlatform() is this backend in a Windows build; the free function is here for tests.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "device/hid_platform.h"

namespace bravik {

// The present interfaces of the class `guid`, listed through one device information set, with
// their paths and device instance IDs (as ports). The list ends early, with the reason, when an
// interface's path cannot be read. Writes no debugger line.
HidEnumeration EnumerateHidInterfacePaths(const GUID& guid);

// A platform of its own with another write timeout (tests; DefaultHidPlatform() uses
// HID_WRITE_TIMEOUT).
std::unique_ptr<CHidPlatform> MakeSetupApiPlatform(std::chrono::milliseconds writeTimeout);

// A HidHandle of this backend is a Win32 HANDLE.
inline HANDLE ToHandle(HidHandle handle) { return reinterpret_cast<HANDLE>(handle); }
inline HidHandle FromHandle(HANDLE handle) { return reinterpret_cast<HidHandle>(handle); }

}  // namespace bravik
