// A scripted HID platform for the search tests: one script entry per enumeration position, and a
// log of every call in order.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_platform.h"

namespace bravik::test {

// Stands in for a HID platform by answering from a fixed script, so device code can run without
// hardware. Each script position answers the open request of the same index, and the handle it
// gives out is 100 plus that position, which is how later attribute and caps calls find the entry
// again. Opens, reads, writes and closes append to one shared log, so their order can be compared
// as a single list. A separate capture object redirects debug lines into a static string while it
// is alive.
struct FakeInterface {
    enum Kind { Open, Unopenable, DetailFails } kind = Open;
    std::optional<HidAttributes> attributes;  // nullopt: GetAttributes fails
    std::optional<HidCaps> caps;              // nullopt: GetCaps fails
    std::string path;                         // empty: "fake#<position>"
};

inline FakeInterface Dev(std::uint16_t vid, std::uint16_t pid, std::uint16_t length = 9) {
    return {FakeInterface::Open, HidAttributes{12, vid, pid, 1}, HidCaps{length}, {}};
}

class CFakeHidPlatform final : public CHidPlatform {
public:
    explicit CFakeHidPlatform(std::vector<FakeInterface> script) : m_script(std::move(script)) {}

    // Handle of the interface at `position` while it is open.
    static HidHandle HandleOf(std::uint32_t position) { return 100 + position; }

    HidGuid GetHidGuid() override { return {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB}}; }

    HidHandle OpenHidInterface(const HidGuid&, std::uint32_t index, char* path,
                               std::uint32_t pathSize, std::uint32_t extraFlags) override {
        log.push_back("open " + std::to_string(index));
        flags.push_back(extraFlags);
        pathSizes.push_back(pathSize);
        // An index past the end gives the null handle, not the invalid one, so a caller can tell
        // the end of the list from an interface that would not open.
        if (index >= m_script.size()) {
            WriteDebugLine("Request interface data error\n");
            return NULL_HID_HANDLE;
        }
        const FakeInterface& item = m_script[index];
        if (item.kind == FakeInterface::DetailFails) {
            WriteDebugLine("Request symbolic link name error\n");
            return NULL_HID_HANDLE;
        }
        // Copied as the real enumeration copies: cut to pathSize - 1 characters and a NUL.
        const std::string name = item.path.empty() ? "fake#" + std::to_string(index) : item.path;
        // Without the size check, pathSize - 1 would wrap around at 0. A size of 4 turns "fake#0"
        // into "fak" and a NUL.
        if (path && pathSize) {
            const std::size_t count = std::min<std::size_t>(name.size(), pathSize - 1);
            std::memcpy(path, name.data(), count);
            path[count] = '\0';
        }
        // The path is already written here, so the caller learns which interface refused to open.
        if (item.kind == FakeInterface::Unopenable) return INVALID_HID_HANDLE;
        return HandleOf(index);
    }
    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
        log.push_back("attributes " + std::to_string(handle));
        const auto& value = At(handle).attributes;
        if (!value) return false;  // leaves `attributes` as it was, as a real failure may
        attributes = *value;
        return true;
    }
    bool GetCaps(HidHandle handle, HidCaps& caps) override {
        log.push_back("caps " + std::to_string(handle));
        const auto& value = At(handle).caps;
        if (!value) return false;
        caps = *value;
        return true;
    }
    bool Write(HidHandle handle, const std::uint8_t* data, std::int32_t length) override {
        log.push_back("write " + std::to_string(handle) + " " + std::to_string(length));
        // The bytes are copied and kept even when writeResult makes the call fail.
        written.emplace_back(data, data + length);
        return writeResult;
    }
    void CloseHandle(HidHandle handle) override {
        log.push_back("close " + std::to_string(handle));
    }

    std::vector<std::string> log;
    std::vector<std::uint32_t> flags;
    std::vector<std::uint32_t> pathSizes;
    std::vector<std::vector<std::uint8_t>> written;
    bool writeResult = true;

private:
    const FakeInterface& At(HidHandle handle) const {
        // Handle 102 leads to entry 2; a handle outside the script makes at() throw.
        return m_script.at(static_cast<std::size_t>(handle - 100));
    }
    std::vector<FakeInterface> m_script;
};

// Captures the debug lines for the life of the object.
class CDebugCapture {
public:
    CDebugCapture() {
        m_previous = SetDebugSink(&Append);
        // The text is shared by all captures, so a new one drops what an earlier one left.
        Lines().clear();
    }
    // Captures must end in reverse order of creation, or a stale sink is put back.
    ~CDebugCapture() { SetDebugSink(m_previous); }
    CDebugCapture(const CDebugCapture&) = delete;
    CDebugCapture& operator=(const CDebugCapture&) = delete;
    static std::string& Lines() {
        static std::string lines;
        return lines;
    }

private:
    static void Append(const std::string& line) { Lines() += line; }
    DebugSink m_previous = nullptr;
};

}  // namespace bravik::test
