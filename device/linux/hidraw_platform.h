// The Linux HID platform: hidraw nodes, with identity, output report length, name and port from
// sysfs.
//
// The enumeration lists <dev>/hidraw<N> for every entry of EnumerateHidraw (ascending N), with
// HID_PHYS of its uevent as the port; it ends with NoDeviceSet when <sysfs>/class/hidraw cannot
// be read. A listed path is described and opened by its node; its sysfs folder is the one named
// after the node's file name (DeviceFolderOfNode), so that a node under BRAVIK_DEV finds its entry
// under BRAVIK_SYSFS. A path given from outside is first identified by the device number of what
// it leads to (IdentifyPath), which gives the listed node to open.
//
// Handles: a handle is the node's file descriptor plus one, so that no open node can ever look
// like 0 or INVALID_HID_HANDLE (-1). Only handles this object gave out and has not closed are
// accepted; any other handle fails every call and is never closed.
//
// Thread safety: each call locks the object's small table of open handles, so calls from
// different threads do not corrupt it; one user at a time is still the intended use.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "device/hid_platform.h"
#include "device/linux/hidraw_enumeration.h"
#include "device/linux/system_calls.h"

namespace bravik {

class CHidrawPlatform final : public CHidPlatform {
public:
    // Reads the roots from the environment (BRAVIK_SYSFS, BRAVIK_DEV) anew at every call.
    CHidrawPlatform();
    // Fixed roots, and optionally other system calls and another write timeout (tests).
    explicit CHidrawPlatform(HidrawRoots roots, const HidrawSystemCalls& calls = RealSystemCalls(),
                             std::chrono::milliseconds writeTimeout = HID_WRITE_TIMEOUT);
    ~CHidrawPlatform() override;  // closes every handle still open
    CHidrawPlatform(const CHidrawPlatform&) = delete;
    CHidrawPlatform& operator=(const CHidrawPlatform&) = delete;

    // Returns an all-zero GUID: hidraw has one class, the GUID selects nothing.
    HidGuid GetHidGuid() override;
    // `guid` is ignored. Reads each entry's uevent for its port.
    HidEnumeration EnumerateInterfaces(const HidGuid& guid) override;
    // open(2) with HidrawOpenFlags(), retried while interrupted; `extraFlags` are ignored. On
    // failure the errno (std::system_category()).
    HidOpenResult OpenPath(const std::string& path, std::uint32_t extraFlags) override;
    // The listed node whose `dev` attribute holds the number of the character device `path`
    // leads to (FindHidrawEntry).
    HidPathIdentity IdentifyPath(const std::string& path) override;
    // From sysfs alone: HID_ID, HID_NAME and the report descriptor of the node's entry.
    HidDescription DescribePath(const std::string& path) override;
    // Vendor and product from HID_ID of the interface's uevent; Size = sizeof(HidAttributes),
    // VersionNumber 0 (sysfs gives none). False when unreadable or the handle is unknown.
    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override;
    // Output report length from the interface's report descriptor. False when unreadable.
    bool GetCaps(HidHandle handle, HidCaps& caps) override;
    // write(2) of exactly `length` bytes, retried while interrupted (EINTR); while the node has
    // no room (EAGAIN) it waits in poll(2) until the write timeout. Ok only when all `length`
    // bytes were accepted: on a hidraw node a partial write is a failed write (a report goes
    // whole or not at all); a pseudo-terminal standing in for a node is a byte stream, so there
    // the rest of the report follows.
    HidWriteResult Write(HidHandle handle, const std::uint8_t* data, std::int32_t length) override;
    // flock(LOCK_EX | LOCK_NB) on the open node: Busy while another descriptor of the node holds
    // it. Released when the handle is closed.
    HidLockResult Lock(HidHandle handle) override;
    void CloseHandle(HidHandle handle) override;

private:
    // What an open handle refers to.
    struct SOpenNode {
        std::string Node;
        std::filesystem::path DeviceFolder;
        bool ByteStream = false;  // a pseudo-terminal (the simulator), not a hidraw node
    };

    HidrawRoots CurrentRoots() const;
    std::optional<std::filesystem::path> DeviceFolder(HidHandle handle) const;

    const std::optional<HidrawRoots> m_roots;
    const HidrawSystemCalls& m_calls;
    const std::chrono::milliseconds m_writeTimeout = HID_WRITE_TIMEOUT;
    mutable std::mutex m_mutex;
    std::map<HidHandle, SOpenNode> m_open;  // handles given out and not yet closed
};

// The object DefaultHidPlatform() returns on Linux (roots from the environment), for callers
// that want its Linux-only queries after a transfer.
CHidrawPlatform& DefaultHidrawPlatform();

}  // namespace bravik
