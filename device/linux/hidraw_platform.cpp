// The Linux HID platform: hidraw nodes, with identity and output report length from sysfs.
#include "device/linux/hidraw_platform.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bravik {
namespace {

// Handles are file descriptors shifted by one so that 0 and -1 keep their meanings.
HidHandle HandleFromFd(int fd) { return static_cast<HidHandle>(fd) + 1; }
int FdFromHandle(HidHandle handle) { return static_cast<int>(handle - 1); }

std::string Seconds(std::chrono::milliseconds length) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(length.count()) / 1000.0);
    return text;
}

// Unix98 pseudo-terminal slaves have majors 136 to 143; the device simulator stands them in for
// hidraw nodes. Found with fstat(2), so a real node still sees no call but open and write.
bool IsPseudoTerminal(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const unsigned int majorNumber = major(info.st_rdev);
    return majorNumber >= 136 && majorNumber <= 143;
}

}  // namespace

CHidrawPlatform::CHidrawPlatform() : m_calls(RealSystemCalls()) {}

CHidrawPlatform::CHidrawPlatform(HidrawRoots roots, const HidrawSystemCalls& calls,
                                 std::chrono::milliseconds writeTimeout)
    : m_roots(std::move(roots)), m_calls(calls), m_writeTimeout(writeTimeout) {}

CHidrawPlatform::~CHidrawPlatform() {
    for (const auto& [handle, entry] : m_open) m_calls.Close(FdFromHandle(handle));
}

HidrawRoots CHidrawPlatform::CurrentRoots() const {
    return m_roots ? *m_roots : HidrawRoots::FromEnvironment();
}

HidGuid CHidrawPlatform::GetHidGuid() { return {}; }

HidEnumeration CHidrawPlatform::EnumerateInterfaces(const HidGuid&) {
    HidEnumeration enumeration;
    const auto entries = EnumerateHidraw(CurrentRoots());
    if (!entries) {
        enumeration.End = HidEnumerationEnd::NoDeviceSet;
        return enumeration;
    }
    enumeration.Interfaces.reserve(entries->size());
    for (const HidrawEntry& entry : *entries) {
        std::string port;
        if (const auto uevent = ReadUevent(entry.DeviceFolder))
            port = std::string(UeventValue(*uevent, "HID_PHYS").value_or(std::string_view{}));
        // The identity includes the node's number, which the kernel adds after the entry: until
        // then the entry is not ready, and no listing takes it for a plug whose identity would
        // change a moment later.
        const bool ready = ReadDeviceNumber(entry.DeviceFolder).has_value();
        enumeration.Interfaces.push_back(
            {entry.Node, std::move(port), {}, ready ? PlugIdentity(entry) : std::string(), ready});
    }
    return enumeration;
}

HidOpenResult CHidrawPlatform::OpenPath(const std::string& path, std::uint32_t) {
    int fd;
    do {
        fd = m_calls.Open(path.c_str(), HidrawOpenFlags());
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return {INVALID_HID_HANDLE, {errno, std::system_category()}};
    const HidHandle handle = HandleFromFd(fd);
    SOpenNode node{path, DeviceFolderOfNode(CurrentRoots(), path), IsPseudoTerminal(fd)};
    std::lock_guard lock(m_mutex);
    m_open[handle] = std::move(node);
    return {handle, {}};
}

HidPathIdentity CHidrawPlatform::IdentifyPath(const std::string& path) {
    const HidrawLookup found = FindHidrawEntry(CurrentRoots(), path);
    if (!found.Entry) return {{}, found.Error};
    return {found.Entry->Node, {}};
}

HidDescription CHidrawPlatform::DescribePath(const std::string& path) {
    HidDescription description;
    const std::filesystem::path folder = DeviceFolderOfNode(CurrentRoots(), path);
    if (const auto uevent = ReadUevent(folder)) {
        if (const auto id = ParseHidId(*uevent)) {
            description.Identified = true;
            description.VendorID = id->VendorID;
            description.ProductID = id->ProductID;
        }
        description.ProductName = ParseHidName(*uevent);
        description.SerialNumber = ReadSerialNumber(folder, *uevent);
    }
    description.OutputReportByteLength = ReadOutputReportByteLength(folder).value_or(0);
    return description;
}

std::optional<std::filesystem::path> CHidrawPlatform::DeviceFolder(HidHandle handle) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_open.find(handle);
    if (it == m_open.end()) return std::nullopt;
    return it->second.DeviceFolder;
}

bool CHidrawPlatform::GetAttributes(HidHandle handle, HidAttributes& attributes) {
    const auto folder = DeviceFolder(handle);
    if (!folder) return false;
    const auto id = ReadHidId(*folder);
    if (!id) return false;
    attributes = HidAttributes{sizeof(HidAttributes), id->VendorID, id->ProductID, 0};
    return true;
}

bool CHidrawPlatform::GetCaps(HidHandle handle, HidCaps& caps) {
    const auto folder = DeviceFolder(handle);
    if (!folder) return false;
    const auto length = ReadOutputReportByteLength(*folder);
    if (!length) return false;
    caps = HidCaps{*length};
    return true;
}

HidWriteResult CHidrawPlatform::Write(HidHandle handle, const std::uint8_t* data,
                                      std::int32_t length) {
    SOpenNode node;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_open.find(handle);
        // Never write to a descriptor we do not own.
        if (it == m_open.end()) return {false, false, "write: the device is not open"};
        node = it->second;
    }
    if (length < 0 || (!data && length > 0))
        return {false, false, "write " + node.Node + ": no report"};
    const int fd = FdFromHandle(handle);
    const auto size = static_cast<std::size_t>(length);
    const auto deadline = std::chrono::steady_clock::now() + m_writeTimeout;
    std::size_t done = 0;
    auto fail = [&](const std::string& text, bool timedOut = false) {
        return HidWriteResult{false, timedOut, "write " + node.Node + ": " + text};
    };
    auto failWithErrno = [&] { return fail(SystemErrorText({errno, std::system_category()})); };
    for (;;) {
        const ssize_t written = m_calls.Write(fd, data + done, size - done);
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
            if (done == size) return {true, false, {}};
            // hidraw sends a report whole or not at all; a short count means it was not sent as
            // is. A pseudo-terminal takes what fits, and the rest follows below.
            if (!node.ByteStream)
                return fail(std::to_string(done) + " of " + std::to_string(size) +
                            " bytes accepted");
            if (written > 0) continue;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return failWithErrno();
        }
        // No room: wait for it, but never past the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const std::string silence = "the device took no report for " + Seconds(m_writeTimeout);
        if (left.count() <= 0) return fail(silence, true);
        const int ready = m_calls.PollWritable(fd, static_cast<int>(left.count()));
        if (ready == 0) return fail(silence, true);
        if (ready < 0 && errno != EINTR) return failWithErrno();
    }
}

HidLockResult CHidrawPlatform::Lock(HidHandle handle) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_open.count(handle)) return HidLockResult::Failed;
    }
    int result;
    do {
        result = ::flock(FdFromHandle(handle), LOCK_EX | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return HidLockResult::Locked;
    return errno == EWOULDBLOCK ? HidLockResult::Busy : HidLockResult::Failed;
}

void CHidrawPlatform::CloseHandle(HidHandle handle) {
    {
        std::lock_guard lock(m_mutex);
        if (m_open.erase(handle) == 0) return;  // not ours, or closed already
    }
    // Linux releases the descriptor even when close(2) is interrupted: never retry it.
    m_calls.Close(FdFromHandle(handle));
}

CHidrawPlatform& DefaultHidrawPlatform() {
    static CHidrawPlatform platform;
    return platform;
}

CHidPlatform& DefaultHidPlatform() { return DefaultHidrawPlatform(); }

// errno texts: the system category's message is strerror's.
std::string SystemErrorText(const std::error_code& error) { return error.message(); }

// The enumeration's debugger lines: on stderr while BRAVIK_DEBUG is set, otherwise dropped
// (the Windows tool shows them only to an attached debugger).
void WriteDefaultDebugLine(const std::string& line) {
    if (std::getenv("BRAVIK_DEBUG")) std::fputs(line.c_str(), stderr);
}

}  // namespace bravik
