// The SetupAPI/hid.dll backend against the system's real HID stack (Wine's under test): the
// listing gives paths and device instances, every interface the search opens is examined and
// released, the search ends with the enumeration's end line, and the device layer finds no
// target there.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid_device.h"
#include "device/hid_enumeration.h"
#include "device/win32/setupapi_platform.h"
#include "download/downloader.h"
#include "encoding/win32/wide_text.h"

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
    HidEnumeration EnumerateInterfaces(const HidGuid& guid) override {
        ++m_listings;
        return m_real.EnumerateInterfaces(guid);
    }
    HidOpenResult OpenPath(const std::string& path, std::uint32_t extraFlags) override {
        const HidOpenResult opened = m_real.OpenPath(path, extraFlags);
        m_paths.push_back(path);
        if (opened.Handle != INVALID_HID_HANDLE) ++m_open[opened.Handle];
        return opened;
    }
    HidDescription DescribePath(const std::string& path) override {
        return m_real.DescribePath(path);
    }
    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
        const bool ok = m_real.GetAttributes(handle, attributes);
        if (ok) m_vendors.push_back(attributes.VendorID);
        return ok;
    }
    bool GetCaps(HidHandle handle, HidCaps& caps) override { return m_real.GetCaps(handle, caps); }
    HidWriteResult Write(HidHandle handle, const std::uint8_t* data, std::int32_t length) override {
        return m_real.Write(handle, data, length);
    }
    HidLockResult Lock(HidHandle handle) override { return m_real.Lock(handle); }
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
    int m_listings = 0;
    std::vector<std::string> m_paths;
    std::vector<std::uint16_t> m_vendors;
    std::map<HidHandle, int> m_open;
};

HidEnumeration ListHidInterfaces() {
    return DefaultHidPlatform().EnumerateInterfaces(DefaultHidPlatform().GetHidGuid());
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
    for (int attempt = 0; attempt < 200; ++attempt) {
        for (const HidPathEntry& entry : ListHidInterfaces().Interfaces) {
            const HidOpenResult opened = DefaultHidPlatform().OpenPath(entry.Path, 0);
            if (opened.Handle == INVALID_HID_HANDLE) continue;
            DefaultHidPlatform().CloseHandle(opened.Handle);
            return true;  // at least one interface that opens
        }
        ::Sleep(50);
    }
    return false;
}

TEST(SetupApiPlatform, SearchForAbsentTargetOpensAndReleasesEveryInterface) {
    ASSERT_TRUE(WaitForHidInterfaces());
    CaptureDebugLines capture;
    CRecordingPlatform platform;
    const HidEnumeration listing = ListHidInterfaces();
    const DWORD handlesBefore = HandleCount();
    {
        CHidDevice device(platform);
        EXPECT_FALSE(device.Open(VID_TARGET, PID_TARGET, 0));
        EXPECT_FALSE(device.IsOpen());
    }
    // One listing, then every interface tried once, in its order.
    EXPECT_EQ(platform.m_listings, 1);
    std::vector<std::string> listed;
    for (const HidPathEntry& entry : listing.Interfaces) listed.push_back(entry.Path);
    EXPECT_EQ(platform.m_paths, listed);
    // The system always presents some HID interfaces (Wine: its virtual mouse and keyboard), so
    // the release of an examined interface is exercised, not only the empty search.
    EXPECT_GE(platform.Opened(), 1u);
    EXPECT_EQ(platform.StillOpen(), 0) << "every interface opened was released";
    for (std::uint16_t vendor : platform.m_vendors) EXPECT_NE(vendor, VID_TARGET);
    // The only line: the end of the enumeration.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Request interface data error\n"});
    // Device information sets and detail records are released: no handle of the search is left.
    if (handlesBefore != 0) {
        EXPECT_LE(HandleCount(), handlesBefore);
    }
    std::printf("HID interfaces present: %zu (opened %zu)\n", listing.Interfaces.size(),
                platform.Opened());
}

TEST(SetupApiPlatform, ListingGivesPathsAndDeviceInstancesAndWritesNoLine) {
    ASSERT_TRUE(WaitForHidInterfaces());
    CaptureDebugLines capture;
    const HidEnumeration listing = ListHidInterfaces();
    EXPECT_EQ(listing.End, HidEnumerationEnd::Complete);
    ASSERT_FALSE(listing.Interfaces.empty());
    for (const HidPathEntry& entry : listing.Interfaces) {
        EXPECT_GT(entry.Path.size(), 4u) << entry.Path;
        // The device instance of a HID interface: its bus enumerator, a backslash, its IDs.
        EXPECT_NE(entry.Port.find('\\'), std::string::npos) << entry.Path << " -> " << entry.Port;
        std::printf("%s  port %s\n", entry.Path.c_str(), entry.Port.c_str());
    }
    EXPECT_TRUE(capture.Lines().empty());

    // The records: the same interfaces, at least one identified and openable.
    const auto records = EnumerateHidInterfaces(DefaultHidPlatform());
    ASSERT_EQ(records.size(), listing.Interfaces.size());
    bool usable = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Path, listing.Interfaces[i].Path);
        EXPECT_EQ(records[i].Port, listing.Interfaces[i].Port);
        // Read on the handle the description opens with no access rights; Wine's virtual mouse
        // and keyboard give one ("0000").
        EXPECT_FALSE(records[i].SerialNumber.empty()) << records[i].Path;
        std::printf("%s  serial '%s'\n", records[i].Path.c_str(), records[i].SerialNumber.c_str());
        usable = usable || (records[i].Identified && !records[i].OpenError);
    }
    EXPECT_TRUE(usable);
    EXPECT_TRUE(EnumerateHidInterfaces(DefaultHidPlatform(), VID_TARGET, PID_TARGET).empty());
}

TEST(SetupApiPlatform, ShortNamesAndOtherSpellingsNameTheListedInterface) {
    ASSERT_TRUE(WaitForHidInterfaces());
    const HidEnumeration listing = ListHidInterfaces();
    ASSERT_FALSE(listing.Interfaces.empty());
    CHidPlatform& platform = DefaultHidPlatform();
    for (std::size_t i = 0; i < listing.Interfaces.size(); ++i) {
        const HidPathEntry& entry = listing.Interfaces[i];
        const std::string name = "hid#" + std::to_string(i);
        EXPECT_EQ(entry.Name, name) << entry.Path;
        std::string upper = entry.Path;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        for (const std::string& spelling : {name, "HID#" + std::to_string(i), upper}) {
            const HidPathIdentity named = platform.IdentifyPath(spelling);
            EXPECT_EQ(named.Path, entry.Path) << spelling;
            EXPECT_FALSE(named.Error) << spelling;
        }
    }
    // A short name past the listing names nothing; a path that is not listed stays as it is.
    const HidPathIdentity absent = platform.IdentifyPath("hid#9999");
    EXPECT_EQ(absent.Path, "");
    EXPECT_EQ(absent.Error, std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
    for (const std::string path : {"hid#", "hid#1x", "C:\\firmware.hex"})
        EXPECT_EQ(platform.IdentifyPath(path).Path, path);
}

TEST(SetupApiPlatform, OpenPathOpensAListedInterfaceAndTellsWhyNot) {
    ASSERT_TRUE(WaitForHidInterfaces());
    CHidDevice device;
    bool opened = false;
    for (const HidInterfaceInfo& info : EnumerateHidInterfaces(DefaultHidPlatform())) {
        if (info.OpenError || !info.Identified) continue;
        ASSERT_TRUE(device.OpenPath(info.Path)) << info.Path;
        EXPECT_TRUE(device.IsOpen());
        EXPECT_EQ(device.GetAttributes().VendorID, info.VendorID);
        EXPECT_EQ(device.GetAttributes().ProductID, info.ProductID);
        EXPECT_EQ(device.GetOutputReportLength(), info.OutputReportByteLength);
        EXPECT_EQ(device.GetPort(), info.Port);
        EXPECT_EQ(std::string(device.GetDevicePath()), info.Path);
        device.Close();
        opened = true;
        break;
    }
    EXPECT_TRUE(opened) << "no listed interface opens";

    EXPECT_FALSE(
        device.OpenPath("\\\\?\\hid#no_such_device#0#{4d1e55b2-f16f-11cf-88cb-001111000030}"));
    EXPECT_TRUE(device.GetLastOpenError());
    EXPECT_FALSE(device.IsOpen());

    // A downloader refuses every interface present: none is the target.
    CDownloader downloader;
    for (const HidInterfaceInfo& info : EnumerateHidInterfaces(DefaultHidPlatform())) {
        EXPECT_FALSE(downloader.OpenDevicePath(info.Path)) << info.Path;
        EXPECT_FALSE(downloader.IsDeviceOpen());
    }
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
    {
        CHidDevice device;
        EXPECT_FALSE(device.Open(VID_TARGET, PID_TARGET, 0));
    }
    ::RemoveVectoredExceptionHandler(handler);
    SetDebugSink(previous);
    EXPECT_EQ(g_debuggerText, std::vector<std::string>{"Request interface data error\n"});
}

TEST(SetupApiPlatform, DownloaderFindsNoTargetAndKeepsNothingOpen) {
    CaptureDebugLines capture;
    CDownloader downloader;
    EXPECT_FALSE(downloader.OpenDevice());
    EXPECT_FALSE(downloader.IsDeviceOpen());
    EXPECT_EQ(downloader.GetOutputReportLength(), 0u);
    EXPECT_FALSE(downloader.Download());
}

// GetLastError codes read as the system words them (FormatMessageW, UTF-8), without the final
// period and line end; a code without a text is named by its number; any other category speaks
// for itself.
TEST(SystemErrorText, GivesTheSystemsOwnTextOnce) {
    for (const DWORD code : {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_FILE_NOT_FOUND}) {
        const std::string text = SystemErrorText({static_cast<int>(code), std::system_category()});
        wchar_t expected[512] = {};
        ASSERT_GT(::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, expected, 512, nullptr),
                  0u);
        const std::string full = Utf8FromWide(expected);
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_EQ(full.rfind(text, 0), 0u) << text;
        EXPECT_EQ(full.find_first_not_of(". \r\n", text.size()), std::string::npos) << full;
        EXPECT_NE(text.back(), '.');
    }
    constexpr DWORD UNASSIGNED = 0x2000BEEF;  // the customer bit: no system text
    EXPECT_EQ(SystemErrorText({static_cast<int>(UNASSIGNED), std::system_category()}),
              "error " + std::to_string(UNASSIGNED));
    const auto tooLong = std::make_error_code(std::errc::filename_too_long);
    EXPECT_EQ(SystemErrorText(tooLong), tooLong.message());
}

TEST(SetupApiPlatform, WriteToAClosedOrBogusHandleFails) {
    const std::uint8_t report[9] = {};
    EXPECT_FALSE(DefaultHidPlatform().Write(INVALID_HID_HANDLE, report, sizeof report));
    EXPECT_FALSE(DefaultHidPlatform().Write(INVALID_HID_HANDLE, nullptr, 9));
    EXPECT_FALSE(DefaultHidPlatform().Write(INVALID_HID_HANDLE, report, -1));
}

TEST(SetupApiPlatform, OneWriterLockPerInterface) {
    ASSERT_TRUE(WaitForHidInterfaces());
    std::string path;
    for (const HidInterfaceInfo& info : EnumerateHidInterfaces(DefaultHidPlatform()))
        if (!info.OpenError) {
            path = info.Path;
            break;
        }
    ASSERT_FALSE(path.empty()) << "no listed interface opens";
    // Two programs are two platforms with handles of their own.
    const auto first = MakeSetupApiPlatform(HID_WRITE_TIMEOUT);
    const auto second = MakeSetupApiPlatform(HID_WRITE_TIMEOUT);
    const HidHandle a = first->OpenPath(path, 0).Handle;
    const HidHandle b = second->OpenPath(path, 0).Handle;
    ASSERT_NE(a, INVALID_HID_HANDLE);
    ASSERT_NE(b, INVALID_HID_HANDLE);
    EXPECT_EQ(first->Lock(a), HidLockResult::Locked);
    EXPECT_EQ(second->Lock(b), HidLockResult::Busy);
    first->CloseHandle(a);  // closing releases the lock
    EXPECT_EQ(second->Lock(b), HidLockResult::Locked);
    second->CloseHandle(b);
    EXPECT_EQ(DefaultHidPlatform().Lock(INVALID_HID_HANDLE), HidLockResult::Failed);
}

TEST(SetupApiPlatform, AWriteNobodyTakesFailsAfterTheTimeout) {
    // A pipe whose reader never reads stands in for a device that stopped taking reports.
    const std::string name =
        "\\\\.\\pipe\\bravik-stalled-" + std::to_string(::GetCurrentProcessId());
    const HANDLE reader = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                                             PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 64, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const auto platform = MakeSetupApiPlatform(std::chrono::milliseconds(200));
    const HidOpenResult opened = platform->OpenPath(name, 0);
    ASSERT_NE(opened.Handle, INVALID_HID_HANDLE) << opened.Error;
    std::vector<std::uint8_t> report(65, 0xA5);
    HidWriteResult result;
    for (int i = 0; i < 100000 && (result = platform->Write(opened.Handle, report.data(), 65));
         ++i) {
    }
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.TimedOut);
    EXPECT_NE(result.Error.find("took no report"), std::string::npos) << result.Error;
    platform->CloseHandle(opened.Handle);
    ::CloseHandle(reader);
}

}  // namespace
}  // namespace bravik
