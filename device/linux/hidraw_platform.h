// The Linux HID platform: hidraw nodes, with identity and output report length from sysfs.
//
// Enumeration position p is the p-th entry of EnumerateHidraw (ascending N). OpenHidInterface
// gives NULL_HID_HANDLE past the last entry ("Request interface data error" on the debug sink) or
// when <sysfs>/class/hidraw cannot be read ("Can't find any device"), INVALID_HID_HANDLE when the
// node <dev>/hidraw<N> cannot be opened (the node path is still copied), and otherwise the handle
// of the open node.
//
// Handles: a handle is the node's file descriptor plus one, so that no open node can ever look
// like NULL_HID_HANDLE (0) or INVALID_HID_HANDLE (-1). Only handles this object gave out and has
// not closed are accepted; any other handle fails every call and is never closed.
//
// Thread safety: each call locks the object's small table of open handles, so calls from
// different threads do not corrupt it; one user at a time is still the intended use.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_platform.h"
#include "device/linux/hidraw_enumeration.h"
#include "device/linux/system_calls.h"

namespace bravik {

// A node of the last search that exists in sysfs but could not be opened.
struct HidrawOpenFailure {
    std::string Node;         // <dev>/hidraw<N>
    std::optional<HidId> Id;  // identity from sysfs (read without opening); nullopt if unreadable
    int Error = 0;            // errno of open(2): EACCES, EBUSY, ENOENT...
};

class CHidrawPlatform final : public CHidPlatform {
public:
    // Reads the roots from the environment (BRAVIK_SYSFS, BRAVIK_DEV) anew at every enumeration.
    CHidrawPlatform();
    // Fixed roots, and optionally other system calls (tests).
    explicit CHidrawPlatform(HidrawRoots roots, const HidrawSystemCalls& calls = RealSystemCalls());
    ~CHidrawPlatform() override;  // closes every handle still open
    CHidrawPlatform(const CHidrawPlatform&) = delete;
    CHidrawPlatform& operator=(const CHidrawPlatform&) = delete;

    // Returns an all-zero GUID: hidraw has one class, the GUID selects nothing.
    HidGuid GetHidGuid() override;
    // `guid` and `extraFlags` (Windows file flags) are ignored. Position 0 starts a new search:
    // the list of OpenFailures is cleared.
    HidHandle OpenHidInterface(const HidGuid& guid, std::uint32_t index, char* path,
                               std::uint32_t pathSize, std::uint32_t extraFlags) override;
    // Vendor and product from HID_ID of the interface's uevent; Size = sizeof(HidAttributes),
    // VersionNumber 0 (sysfs gives none). False when unreadable or the handle is unknown.
    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override;
    // Output report length from the interface's report descriptor. False when unreadable.
    bool GetCaps(HidHandle handle, HidCaps& caps) override;
    // One write(2) of exactly `length` bytes, retried while interrupted (EINTR). True only when
    // all `length` bytes were accepted: a partial write is a failed write.
    bool Write(HidHandle handle, const std::uint8_t* data, std::int32_t length) override;
    void CloseHandle(HidHandle handle) override;

    // Nodes that could not be opened since the search last started at position 0, in order.
    // A caller whose search failed finds here why a present target could not be used.
    std::vector<HidrawOpenFailure> OpenFailures() const;
    // The errno of the last failed open(2) or write(2) (partial writes: EIO), 0 if none yet,
    // and a line for a log: "<call> <node>: <reason>".
    int LastError() const;
    std::string LastErrorText() const;

private:
    HidrawRoots CurrentRoots() const;
    std::optional<std::filesystem::path> DeviceFolder(HidHandle handle) const;
    void SetLastError(int error, std::string text);

    const std::optional<HidrawRoots> m_roots;
    const HidrawSystemCalls& m_calls;
    mutable std::mutex m_mutex;
    std::map<HidHandle, HidrawEntry> m_open;  // handles given out and not yet closed
    std::vector<HidrawOpenFailure> m_openFailures;
    int m_nLastError = 0;
    std::string m_strLastError;
};

// The object DefaultHidPlatform() returns on Linux (roots from the environment), for callers
// that want its Linux-only queries after a search.
CHidrawPlatform& DefaultHidrawPlatform();

}  // namespace bravik
