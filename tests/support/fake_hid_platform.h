// The one scripted HID platform of the tests: interfaces with path, identity, output report
// length, name, port, serial number and open error, in enumeration order; an enumeration that can
// end early; writes recorded and failing from a chosen one on; a log of every call. Thread-safe, so
// that a download worker may write while the test thread looks.
#pragma once

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "device/hid_platform.h"

namespace bravik::test {

// An errno (GetLastError on Windows) as the device layer carries it.
inline std::error_code SystemError(int error) { return {error, std::system_category()}; }

struct FakeInterface {
    std::optional<HidAttributes> attributes;  // nullopt: the identity cannot be read
    std::optional<HidCaps> caps;              // nullopt: the capabilities cannot be read
    std::string path;                         // empty: "fake#<position>"
    std::string name;                         // product name
    std::string port;
    int openError = 0;             // not 0: OpenPath fails with this error (EACCES, EBUSY...)
    bool lockedElsewhere = false;  // another program holds its one-writer lock
    // The listing ends here with this reason (the interface and those after it are not listed).
    std::optional<HidEnumerationEnd> endsListing;
    std::string serial;         // the USB serial number DescribePath gives; empty: none
    std::string identity = {};  // HidPathEntry::Identity; empty: the platform cannot tell
};

// An interface that opens, with this identity and output report length.
inline FakeInterface Dev(std::uint16_t vid, std::uint16_t pid, std::uint16_t length = 9) {
    return {HidAttributes{12, vid, pid, 1}, HidCaps{length}, {}, {}, {}, 0, false, {}, {}};
}
inline FakeInterface WithSerial(FakeInterface item, std::string serial) {
    item.serial = std::move(serial);
    return item;
}
inline FakeInterface Unopenable(FakeInterface item, int error = EACCES) {
    item.openError = error;
    return item;
}
// Where the listing stops because an interface's path cannot be read.
inline FakeInterface ListingEnds(HidEnumerationEnd end = HidEnumerationEnd::DetailError) {
    FakeInterface item;
    item.endsListing = end;
    return item;
}

class CFakeHidPlatform final : public CHidPlatform {
public:
    explicit CFakeHidPlatform(std::vector<FakeInterface> script = {}) {
        SetInterfaces(std::move(script));
    }

    // Handle of the interface at `position` while it is open.
    static HidHandle HandleOf(std::uint32_t position) { return 100 + position; }
    static std::string PathOf(std::uint32_t position) { return "fake#" + std::to_string(position); }

    HidGuid GetHidGuid() override { return {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB}}; }

    HidEnumeration EnumerateInterfaces(const HidGuid&) override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("enumerate");
        HidEnumeration enumeration;
        if (m_noDeviceSet) {
            enumeration.End = HidEnumerationEnd::NoDeviceSet;
            return enumeration;
        }
        for (std::uint32_t i = 0; i < m_script.size(); ++i) {
            if (m_script[i].endsListing) {
                enumeration.End = *m_script[i].endsListing;
                break;
            }
            enumeration.Interfaces.push_back(
                {PathAt(i), m_script[i].port, {}, m_script[i].identity});
        }
        return enumeration;
    }
    HidOpenResult OpenPath(const std::string& path, std::uint32_t extraFlags) override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("open " + path);
        m_flags.push_back(extraFlags);
        const auto position = Find(path);
        if (!position) return {INVALID_HID_HANDLE, SystemError(ENOENT)};
        if (m_script[*position].openError)
            return {INVALID_HID_HANDLE, SystemError(m_script[*position].openError)};
        const HidHandle handle = HandleOf(*position);
        m_open.insert(handle);
        return {handle, {}};
    }
    HidDescription DescribePath(const std::string& path) override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("describe " + path);
        HidDescription description;
        const auto position = Find(path);
        if (!position) return description;
        const FakeInterface& item = m_script[*position];
        if (item.attributes) {
            description.Identified = true;
            description.VendorID = item.attributes->VendorID;
            description.ProductID = item.attributes->ProductID;
        }
        if (item.caps) description.OutputReportByteLength = item.caps->OutputReportByteLength;
        description.ProductName = item.name;
        description.SerialNumber = item.serial;
        return description;
    }
    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("attributes " + std::to_string(handle));
        const auto& value = At(handle).attributes;
        if (!value) return false;  // leaves `attributes` as it was, as a real failure may
        attributes = *value;
        return true;
    }
    bool GetCaps(HidHandle handle, HidCaps& caps) override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("caps " + std::to_string(handle));
        const auto& value = At(handle).caps;
        if (!value) return false;
        caps = *value;
        return true;
    }
    HidWriteResult Write(HidHandle handle, const std::uint8_t* data, std::int32_t length) override {
        std::function<void(int)> hook;
        int attempt;
        {
            std::lock_guard lock(m_mutex);
            m_log.push_back("write " + std::to_string(handle) + " " + std::to_string(length));
            if (!m_open.count(handle)) ++m_misuses;
            attempt = m_attempts++;
            hook = m_onWrite;
        }
        if (hook) hook(attempt);  // outside the lock: it may look at the platform
        std::lock_guard lock(m_mutex);
        if (m_failFrom >= 0 && attempt >= m_failFrom)
            return {false, m_failByTimeout,
                    "write fake: " + std::string(m_failByTimeout ? "no report taken" : "failed")};
        m_written.emplace_back(data, data + length);
        return {true, false, {}};
    }
    HidLockResult Lock(HidHandle handle) override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("lock " + std::to_string(handle));
        if (!m_open.count(handle)) ++m_misuses;
        if (At(handle).lockedElsewhere || m_locked.count(handle)) return HidLockResult::Busy;
        m_locked.insert(handle);
        return HidLockResult::Locked;
    }
    void CloseHandle(HidHandle handle) override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("close " + std::to_string(handle));
        if (m_open.erase(handle) != 1) ++m_misuses;
        m_locked.erase(handle);
    }

    // --- Scripting ---
    void SetInterfaces(std::vector<FakeInterface> script) {
        std::lock_guard lock(m_mutex);
        m_script = std::move(script);
        // Indexed, so that the fake stays linear over thousands of interfaces.
        m_byPath.clear();
        for (std::uint32_t i = 0; i < m_script.size() && !m_script[i].endsListing; ++i)
            m_byPath.emplace(PathAt(i), i);
    }
    // The interfaces of the class cannot be listed at all.
    void SetNoDeviceSet(bool value) {
        std::lock_guard lock(m_mutex);
        m_noDeviceSet = value;
    }
    // Every write attempt from number `attempt` on (0 = the first) fails; -1: none fails. With
    // `byTimeout` the failures are writes that the interface never took.
    void FailWritesFrom(int attempt, bool byTimeout = false) {
        std::lock_guard lock(m_mutex);
        m_failFrom = attempt;
        m_failByTimeout = byTimeout;
    }
    // Runs at every write attempt, with its number, before its result is decided.
    void OnWrite(std::function<void(int)> hook) {
        std::lock_guard lock(m_mutex);
        m_onWrite = std::move(hook);
    }

    // --- What happened ---
    std::vector<std::string> Log() const {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    void ClearLog() {
        std::lock_guard lock(m_mutex);
        m_log.clear();
    }
    std::vector<std::uint32_t> Flags() const {
        std::lock_guard lock(m_mutex);
        return m_flags;
    }
    // The reports accepted, in order.
    std::vector<std::vector<std::uint8_t>> Written() const {
        std::lock_guard lock(m_mutex);
        return m_written;
    }
    int Writes() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_written.size());
    }
    int WriteAttempts() const {
        std::lock_guard lock(m_mutex);
        return m_attempts;
    }
    std::set<HidHandle> OpenHandles() const {
        std::lock_guard lock(m_mutex);
        return m_open;
    }
    // Writes to a handle not open and releases of a handle not open: always a fault of the caller.
    int Misuses() const {
        std::lock_guard lock(m_mutex);
        return m_misuses;
    }

private:
    std::string PathAt(std::uint32_t i) const {
        return m_script[i].path.empty() ? PathOf(i) : m_script[i].path;
    }
    std::optional<std::uint32_t> Find(const std::string& path) const {
        const auto it = m_byPath.find(path);
        if (it == m_byPath.end()) return std::nullopt;
        return it->second;
    }
    const FakeInterface& At(HidHandle handle) const {
        return m_script.at(static_cast<std::size_t>(handle - 100));
    }

    mutable std::mutex m_mutex;
    std::vector<FakeInterface> m_script;
    std::map<std::string, std::uint32_t> m_byPath;
    bool m_noDeviceSet = false;
    int m_failFrom = -1;
    bool m_failByTimeout = false;
    std::set<HidHandle> m_locked;
    int m_attempts = 0;
    int m_misuses = 0;
    std::function<void(int)> m_onWrite;
    std::vector<std::string> m_log;
    std::vector<std::uint32_t> m_flags;
    std::vector<std::vector<std::uint8_t>> m_written;
    std::set<HidHandle> m_open;
};

// Captures the debugger lines for the life of the object.
class CDebugCapture {
public:
    CDebugCapture() {
        std::lock_guard lock(Mutex());
        m_previous = SetDebugSink(&Append);
        Lines().clear();
    }
    ~CDebugCapture() { SetDebugSink(m_previous); }
    CDebugCapture(const CDebugCapture&) = delete;
    CDebugCapture& operator=(const CDebugCapture&) = delete;
    static std::string Text() {
        std::lock_guard lock(Mutex());
        return Lines();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::string& Lines() {
        static std::string lines;
        return lines;
    }
    static void Append(const std::string& line) {
        std::lock_guard lock(Mutex());
        Lines() += line;
    }
    DebugSink m_previous = nullptr;
};

}  // namespace bravik::test
