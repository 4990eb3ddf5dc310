// The Windows HID backend: the interface search's platform on SetupAPI and hid.dll.
// DefaultHidPlatform() is this backend in a Windows build; the free function is here for tests.
#pragma once

#include <windows.h>

#include <cstdint>

#include "device/hid_platform.h"

namespace bravik {

// Opens the HID interface at enumeration position `index` of the present interfaces of the
// class `guid`. Builds and destroys its own device information set on every call.
// Returns NULL_HID_HANDLE when there is no interface at that position or its path cannot be had
// (one debugger line says which), INVALID_HID_HANDLE when it exists but CreateFileA refuses it,
// else the open handle (read/write, shared read/write/delete). When `path` is given, the
// interface path is copied into it, cut to `pathSize` - 1 characters and a NUL, whether or not
// the open succeeded. `extraFlags` are added to FILE_ATTRIBUTE_NORMAL in the open call.
HidHandle OpenHidInterface(const GUID& guid, DWORD index, char* path, DWORD pathSize,
                           DWORD extraFlags);

// A HidHandle of this backend is a Win32 HANDLE.
inline HANDLE ToHandle(HidHandle handle) { return reinterpret_cast<HANDLE>(handle); }
inline HidHandle FromHandle(HANDLE handle) { return reinterpret_cast<HidHandle>(handle); }

}  // namespace bravik
