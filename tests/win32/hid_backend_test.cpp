// The SetupAPI/hid.dll backend against the system's real HID stack (Wine's under test): every
// interface the search opens is examined and released, the search ends with the enumeration's
// end line, and the device layer finds no target there.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid_device.h"
#include "device/win32/setupapi_platform.h"
#include "image/downloader.h"

namespace bravik {
namespace {

std::mutex g_linesMutex;
std::vector<std::string> g_lines;

void CaptureLine(const std::string& line) {
    std::lock_guard lock(g_linesMutex);
    g_lines.push_back(line);
}

class CaptureDebugLines {
public:
    CaptureDebugLines() {
        g_lines.clear();
        m_previous = SetDebugSink(&CaptureLine);
    }
    ~CaptureDebugLines() { SetDebugSink(m_previous); }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(g_linesMutex);
        return g_lines;
    }

private:
    DebugSink m_previous;
};

// The real platform, with a record of every handle it gave out and every release.
class CRecordingPlatform final : public CHidPlatform {
public:
    HidGuid GetHidGuid() override { return m_real.GetHidGuid(); }
    HidHandle OpenHidInterface(const HidGuid& guid, std::uint32_t index, char* path,
                               std::uint32_t pathSize, std::uint32_t extraFlags) override {
        const HidHandle handle = m_real.OpenHidInterface(guid, index, path, pathSize, extraFlags);
        m_positions.push_back(index);
        if (handle != NULL_HID_HANDLE && handle != INVALID_HID_HANDLE) ++m_open[handle];
        return handle;
    }
    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
        const bool ok = m_real.GetAttributes(handle, attributes);
        if (ok) m_vendors.push_back(attributes.VendorID);
        return ok;
    }
    bool GetCaps(HidHandle handle, HidCaps& caps) override { return m_real.GetCaps(handle, caps); }
    bool Write(HidHandle handle, const std::uint8_t* data, std::int32_t length) override {
        return m_real.Write(handle, data, length);
    }
    void CloseHandle(HidHandle handle) override {
        --m_open[handle];
        m_real.CloseHandle(handle);
    }

    int StillOpen() const {
        int count = 0;
        for (const auto& [handle, opens] : m_open) count += opens;
        return count;
    }
    std::size_t Opened() const { return m_open.size(); }

    CHidPlatform& m_real = DefaultHidPlatform();
    std::vector<std::uint32_t> m_positions;
    std::vector<std::uint16_t> m_vendors;
    std::map<HidHandle, int> m_open;
};

GUID HidClassGuid() {
    const HidGuid guid = DefaultHidPlatform().GetHidGuid();
    GUID result;
    result.Data1 = guid.Data1;
    result.Data2 = guid.Data2;
    result.Data3 = guid.Data3;
    std::copy(std::begin(guid.Data4), std::end(guid.Data4), std::begin(result.Data4));
    return result;
}

DWORD HandleCount() {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
}

TEST(SetupApiPlatform, HidClassGuidIsTheSystemOne) {
    // {4D1E55B2-F16F-11CF-88CB-001111000030}, the HID interface class.
    const HidGuid guid = DefaultHidPlatform().GetHidGuid();
    EXPECT_EQ(guid.Data1, 0x4D1E55B2u);
    EXPECT_EQ(guid.Data2, 0xF16F);
    EXPECT_EQ(guid.Data3, 0x11CF);
    EXPECT_EQ(guid.Data4[0], 0x88);
    EXPECT_EQ(guid.Data4[7], 0x30);
}

// Wine's HID bus adds its devices as its service starts; a search right after the start of the
// session may come before them.
bool WaitForHidInterfaces() {
    const GUID guid = HidClassGuid();
    const DebugSink previous = SetDebugSink([](const std::string&) {});
    bool opened = false;  // at least one interface that opens
    for (int attempt = 0; attempt < 200 && !opened; ++attempt) {
        for (DWORD position = 0;; ++position) {
            const HidHandle handle = OpenHidInterface(guid, position, nullptr, 0, 0);
            if (handle == NULL_HID_HANDLE) break;
            if (handle == INVALID_HID_HANDLE) continue;
            ::CloseHandle(ToHandle(handle));
            opened = true;
        }
        if (!opened) ::Sleep(50);
    }
    SetDebugSink(previous);
    return opened;
}

TEST(SetupApiPlatform, SearchForAbsentTargetOpensAndReleasesEveryInterface) {
    ASSERT_TRUE(WaitForHidInterfaces());
    CaptureDebugLines capture;
    CRecordingPlatform platform;
    const DWORD handlesBefore = HandleCount();
    {
        CHidDevice device(platform);
        EXPECT_FALSE(device.Open(VID_TARGET, PID_TARGET, 0));
        EXPECT_FALSE(device.IsOpen());
    }
    // Positions 0, 1, 2, ... each asked once, up to the first past the last interface.
    ASSERT_FALSE(platform.m_positions.empty());
    for (std::size_t i = 0; i < platform.m_positions.size(); ++i)
        EXPECT_EQ(platform.m_positions[i], i);
    // The system always presents some HID interfaces (Wine: its virtual mouse and keyboard), so
    // the release of an examined interface is exercised, not only the empty search.
    EXPECT_GE(platform.Opened(), 1u);
    EXPECT_EQ(platform.StillOpen(), 0) << "every interface opened was released";
    for (std::uint16_t vendor : platform.m_vendors) EXPECT_NE(vendor, VID_TARGET);
    // The only line: the end of the enumeration.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Request interface data error\n"});
    // Device information sets and detail records are released on every call: no handle of the
    // search is left behind.
    if (handlesBefore != 0) {
        EXPECT_LE(HandleCount(), handlesBefore);
    }
    std::printf("HID interfaces present: %zu (opened %zu)\n", platform.m_positions.size() - 1,
                platform.Opened());
}

TEST(SetupApiPlatform, OpenHidInterfacePastTheEndGivesNullAndTheEndLine) {
    CaptureDebugLines capture;
    char path[DEVICE_PATH_SIZE] = "untouched";
    EXPECT_EQ(OpenHidInterface(HidClassGuid(), 100000, path, sizeof path, 0), NULL_HID_HANDLE);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Request interface data error\n"});
    EXPECT_STREQ(path, "untouched") << "no path at a position without an interface";
}

// OutputDebugStringA hands its text to a debugger as a DBG_PRINTEXCEPTION_C exception; a
// vectored handler sees it first, as a debugger would.
std::vector<std::string> g_debuggerText;

LONG CALLBACK RecordDebuggerText(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2)
        g_debuggerText.emplace_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(SetupApiPlatform, DefaultDebugLinesGoToTheDebugger) {
    const DebugSink previous = SetDebugSink(nullptr);  // the platform's own sink
    g_debuggerText.clear();
    void* handler = ::AddVectoredExceptionHandler(1, &RecordDebuggerText);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(OpenHidInterface(HidClassGuid(), 100000, nullptr, 0, 0), NULL_HID_HANDLE);
    ::RemoveVectoredExceptionHandler(handler);
    SetDebugSink(previous);
    EXPECT_EQ(g_debuggerText, std::vector<std::string>{"Request interface data error\n"});
}

TEST(SetupApiPlatform, EveryPresentInterfaceHasAPathCutToTheBuffer) {
    const GUID guid = HidClassGuid();
    CaptureDebugLines capture;
    DWORD position = 0;
    for (;; ++position) {
        char full[DEVICE_PATH_SIZE] = {};
        const HidHandle handle = OpenHidInterface(guid, position, full, sizeof full, 0);
        if (handle == NULL_HID_HANDLE) break;
        if (handle != INVALID_HID_HANDLE) ::CloseHandle(ToHandle(handle));
        EXPECT_GT(std::strlen(full), 4u);

        // A buffer of 5 holds the first 4 characters and a NUL, open or not.
        char cut[5] = {'x', 'x', 'x', 'x', 'x'};
        const HidHandle again = OpenHidInterface(guid, position, cut, sizeof cut, 0);
        if (again != INVALID_HID_HANDLE && again != NULL_HID_HANDLE) ::CloseHandle(ToHandle(again));
        EXPECT_EQ(std::string(cut), std::string(full, 4));

        // No buffer at all is allowed.
        const HidHandle without = OpenHidInterface(guid, position, nullptr, 0, 0);
        if (without != INVALID_HID_HANDLE && without != NULL_HID_HANDLE)
            ::CloseHandle(ToHandle(without));
    }
    EXPECT_EQ(capture.Lines().back(), "Request interface data error\n");
}

TEST(SetupApiPlatform, DownloaderFindsNoTargetAndKeepsNothingOpen) {
    CaptureDebugLines capture;
    CDownloader downloader;
    downloader.OpenDevice();
    EXPECT_FALSE(downloader.IsDeviceOpen());
    EXPECT_EQ(downloader.GetOutputReportLength(), 0u);
    EXPECT_FALSE(downloader.Download());
}

TEST(SetupApiPlatform, WriteToAClosedOrBogusHandleFails) {
    const std::uint8_t report[9] = {};
    EXPECT_FALSE(DefaultHidPlatform().Write(INVALID_HID_HANDLE, report, sizeof report));
    EXPECT_FALSE(DefaultHidPlatform().Write(NULL_HID_HANDLE, report, sizeof report));
    EXPECT_FALSE(DefaultHidPlatform().Write(INVALID_HID_HANDLE, report, -1));
}

}  // namespace
}  // namespace bravik
