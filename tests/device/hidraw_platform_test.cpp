// The hidraw backend end to end against a device tree in a temporary folder: sysfs attributes as
// plain files, nodes as plain files, missing nodes, folders or a pseudo-terminal.
#include "device/linux/hidraw_platform.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "device/hid_device.h"
#include "device/hid_enumeration.h"
#include "support/fake_hid_platform.h"
#include "support/temp_dir.h"

namespace bravik::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Runs the hidraw platform, alone and beneath CHidDevice, over sysfs and dev folders built in a
// temporary place, so listing, opening, locking and writing go through real system calls. A test
// fills a CDeviceTree, gives its roots to a platform and checks the results against the files.
// Where closes must be counted or write results chosen, ScriptedCalls takes the place of the
// system calls. Its counters and scripts are static, so a test that depends on them resets them
// first. Tests that set environment variables unset them before their final checks.
constexpr std::uint16_t VID = 0x0E8F;
constexpr std::uint16_t PID = 0x310D;

// Report descriptors with 8-byte and 64-byte output reports.
const std::string OUT_8 = {'\x75', '\x08', '\x95', '\x08', '\x81', '\x02', '\x91', '\x02'};
// The tests expect an output length of 65 for this descriptor and 9 for the one above: the
// report's bytes plus one for the report number in front.
const std::string OUT_64 = {'\x75', '\x08', '\x95', '\x40', '\x91', '\x02'};

// File makes an empty regular file, Missing leaves the sysfs entry without a node, and Folder puts
// a directory where the node should be, which cannot be opened for writing.
enum class Node { File, Missing, Folder };

// A sysfs root and a dev root, filled one hidraw<N> at a time.
class CDeviceTree {
public:
    // Both folders exist from the start, so a tree without entries is an empty listing and not an
    // unreadable one.
    CDeviceTree() {
        fs::create_directories(Class());
        fs::create_directories(m_dir.path() / "dev");
    }

    HidrawRoots Roots() const { return {m_dir.path() / "sys", m_dir.path() / "dev"}; }
    fs::path Class() const { return m_dir.path() / "sys" / "class" / "hidraw"; }
    std::string NodeOf(unsigned n) const { return (Roots().Dev / Name(n)).string(); }

    // Writes a complete entry. For n = 2 with the target identity, the uevent holds
    // HID_ID=0003:00000E8F:0000310D, the name "Device 2" and a port ending in -2/input0, so values
    // from different entries can be told apart.
    void Add(unsigned n, std::uint16_t vid, std::uint16_t pid, const std::string& descriptor,
             Node node = Node::File) {
        char id[64];
        // The identities are padded to eight hex digits. The line takes 30 characters, well within
        // the buffer.
        std::snprintf(id, sizeof id, "HID_ID=0003:%08X:%08X\n", vid, pid);
        AddRaw(n,
               std::string("DRIVER=hid-generic\n") + id + "HID_NAME=Device " + std::to_string(n) +
                   "\nHID_PHYS=usb-0000:00:14.0-" + std::to_string(n) + "/input0\n",
               descriptor, node);
    }
    // Takes the file contents as they are, for entries that are incomplete or malformed. nullopt
    // leaves a file out, while an empty string would create an empty one.
    void AddRaw(unsigned n, const std::optional<std::string>& uevent,
                const std::optional<std::string>& descriptor, Node node = Node::File) {
        const fs::path device = Class() / Name(n) / "device";
        fs::create_directories(device);
        if (uevent) Write(device / "uevent", *uevent);
        if (descriptor) Write(device / "report_descriptor", *descriptor);
        if (node == Node::File) Write(NodeOf(n), "");
        if (node == Node::Folder) fs::create_directories(NodeOf(n));
    }

private:
    static std::string Name(unsigned n) { return "hidraw" + std::to_string(n); }
    static void Write(const fs::path& file, const std::string& content) {
        // The size is passed along because a descriptor is binary data. The stream is a temporary,
        // so the file is flushed and closed before the platform can read it. The parent folder
        // must already exist.
        std::ofstream(file, std::ios::binary).write(content.data(), content.size());
    }
    TempDir m_dir;
};

// A system-call seam that counts closes and can fail or shorten writes.
struct ScriptedCalls {
    static inline int closes = 0;
    static inline std::vector<ssize_t> writeResults;  // consumed front first; -1 sets errno
    // Needs one value for each -1 in writeResults, in the same order; reading the front of an
    // empty list is undefined.
    static inline std::vector<int> writeErrors;
    static inline int writeCalls = 0;

    // What one test leaves in these static members would otherwise carry over into the next test
    // of the same process.
    static void Reset() {
        closes = 0;
        writeResults.clear();
        writeErrors.clear();
        writeCalls = 0;
    }
    static int Open(const char* path, int flags) { return ::open(path, flags); }
    static ssize_t Write(int fd, const void* data, std::size_t size) {
        // Counts scripted and real writes alike.
        ++writeCalls;
        // Once the script is used up, or if none was set, writes go to the real file.
        if (writeResults.empty()) return ::write(fd, data, size);
        const ssize_t result = writeResults.front();
        writeResults.erase(writeResults.begin());
        if (result < 0) {
            errno = writeErrors.front();
            writeErrors.erase(writeErrors.begin());
        }
        return result;
    }
    static int Close(int fd) {
        ++closes;
        // The descriptor is really closed as well, so counting does not leak it.
        return ::close(fd);
    }
    static int PollWritable(int fd, int timeoutMs) {
        // Waiting is left to the real call. The nodes in the scripted tests are regular files,
        // which poll as writable at once, so a retry does not have to wait for the timeout.
        return RealSystemCalls().PollWritable(fd, timeoutMs);
    }
    static const HidrawSystemCalls& Calls() {
        static const HidrawSystemCalls calls{Open, Write, Close, PollWritable};
        return calls;
    }
};

TEST(HidrawEnumeration, EntriesComeInAscendingNumericOrder) {
    CDeviceTree tree;
    // Sorting by name would give 1, 10, 2, 21. The expected order 1, 2, 10, 21 needs the number
    // itself to be compared.
    for (unsigned n : {10u, 2u, 1u, 21u}) tree.Add(n, VID, PID, OUT_8);
    fs::create_directories(tree.Class() / "hidrawX");  // not hidraw<N>: ignored
    fs::create_directories(tree.Class() / "hidraw");
    fs::create_directories(tree.Class() / "input3");

    const auto entries = EnumerateHidraw(tree.Roots());

    // The result has to hold a list before it is dereferenced below; an unreadable class folder is
    // a separate outcome from an empty one.
    ASSERT_TRUE(entries);
    std::vector<std::string> nodes;
    for (const auto& e : *entries) nodes.push_back(e.Node);
    EXPECT_THAT(nodes,
                ElementsAre(tree.NodeOf(1), tree.NodeOf(2), tree.NodeOf(10), tree.NodeOf(21)));
    EXPECT_EQ((*entries)[2].DeviceFolder, tree.Class() / "hidraw10" / "device");
}

TEST(HidrawPlatform, ListingFollowsTheOrderWithPortsAndOpensByPath) {
    CDeviceTree tree;
    tree.Add(10, VID, PID, OUT_64);
    tree.Add(2, 0x046D, 0xC52B, OUT_8);
    // Its node number puts it between the other two, and its missing port must come out as an
    // empty string without removing it from the listing.
    tree.AddRaw(5, "HID_ID=0003:0000046D:0000C52B\n", OUT_8);  // no HID_PHYS
    CHidrawPlatform platform(tree.Roots());

    const HidEnumeration listing = platform.EnumerateInterfaces({});

    EXPECT_EQ(listing.End, HidEnumerationEnd::Complete);
    ASSERT_EQ(listing.Interfaces.size(), 3u);
    EXPECT_EQ(listing.Interfaces[0].Path, tree.NodeOf(2));
    EXPECT_EQ(listing.Interfaces[0].Port, "usb-0000:00:14.0-2/input0");
    EXPECT_EQ(listing.Interfaces[1].Port, "");
    EXPECT_EQ(listing.Interfaces[2].Path, tree.NodeOf(10));

    const HidOpenResult first = platform.OpenPath(tree.NodeOf(2), 0);
    // Both nodes are open at the same time, so the checks below show that each handle keeps its
    // own identity and length.
    const HidOpenResult second = platform.OpenPath(tree.NodeOf(10), 0);
    for (const HidOpenResult& opened : {first, second}) {
        EXPECT_NE(opened.Handle, INVALID_HID_HANDLE);
        EXPECT_FALSE(opened.Error);
    }
    HidAttributes attributes;
    HidCaps caps;
    ASSERT_TRUE(platform.GetAttributes(second.Handle, attributes));
    ASSERT_TRUE(platform.GetCaps(second.Handle, caps));
    EXPECT_EQ(attributes.VendorID, VID);
    EXPECT_EQ(attributes.ProductID, PID);
    EXPECT_EQ(caps.OutputReportByteLength, 65);
    // caps still holds 65 from the other handle, so the 9 below must come from this call.
    ASSERT_TRUE(platform.GetCaps(first.Handle, caps));
    EXPECT_EQ(caps.OutputReportByteLength, 9);

    platform.CloseHandle(first.Handle);
    platform.CloseHandle(second.Handle);
    EXPECT_FALSE(platform.GetAttributes(second.Handle, attributes));  // closed handles are unknown
}

TEST(HidrawPlatform, SearchKeepsTheIndexedTargetAndWritesReportsWhole) {
    CDeviceTree tree;
    tree.Add(10, VID, PID, OUT_8);
    // Added after hidraw10 but listed before it, so index 0 is this node and index 1 is hidraw10.
    // The interface in between has another identity and is not counted.
    tree.Add(2, VID, PID, OUT_64);
    tree.Add(3, 0x046D, 0xC52B, OUT_8);
    CHidrawPlatform platform(tree.Roots());
    CHidDevice device(platform);

    ASSERT_TRUE(device.Open(VID, PID, 1));

    EXPECT_STREQ(device.GetDevicePath(), tree.NodeOf(10).c_str());
    EXPECT_EQ(device.GetOutputReportLength(), 9u);
    const std::uint8_t report[9] = {0x00, 'D', 'O', 'W', 'N', 'L', 'O', 'A', 'D'};
    EXPECT_TRUE(device.Write(report, sizeof report));
    // The handle stays open between the writes, so the second report lands behind the first and
    // the file holds 18 bytes.
    EXPECT_TRUE(device.Write(report, sizeof report));
    device.Close();
    EXPECT_FALSE(device.Write(report, sizeof report));
    // Built with an explicit size because the report starts with a zero byte, at which a plain C
    // string would end.
    const std::string once(reinterpret_cast<const char*>(report), sizeof report);
    EXPECT_EQ(ReadAll(tree.NodeOf(10)), once + once);
    // The search opened this node to examine it but must not have written to it.
    EXPECT_EQ(ReadAll(tree.NodeOf(2)), "");
}

TEST(HidrawPlatform, UnopenableNodesAreSkippedAndTheirReasonsKept) {
    CDeviceTree tree;
    tree.Add(0, VID, PID, OUT_8, Node::Missing);
    tree.Add(1, VID, PID, OUT_8, Node::Folder);
    tree.Add(2, VID, PID, OUT_64);
    CHidrawPlatform platform(tree.Roots(), ScriptedCalls::Calls());

    const HidOpenResult missing = platform.OpenPath(tree.NodeOf(0), 0);
    EXPECT_EQ(missing.Handle, INVALID_HID_HANDLE);
    EXPECT_EQ(missing.Error, SystemError(ENOENT));
    EXPECT_EQ(SystemErrorText(missing.Error), "No such file or directory");

    CHidDevice device(platform);
    // Two matching entries come before hidraw2, but neither opens, so index 0 reaches the third
    // one.
    ASSERT_TRUE(device.Open(VID, PID, 0));
    EXPECT_STREQ(device.GetDevicePath(), tree.NodeOf(2).c_str());
    EXPECT_EQ(device.GetPort(), "usb-0000:00:14.0-2/input0");
    // The records give each skipped node's reason, as the explanation of a failed search uses it.
    const auto records = EnumerateHidInterfaces(platform);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].OpenError, SystemError(ENOENT));
    // This is the system's own answer to opening a directory for writing.
    EXPECT_EQ(records[1].OpenError, SystemError(EISDIR));
    EXPECT_FALSE(records[2].OpenError);

    CHidDevice byPath(platform);
    EXPECT_FALSE(byPath.OpenPath(tree.NodeOf(1)));
    // The same folder gives EISDIR in the records. Given as a path to the device, it is turned
    // down for what it is. Regular files are refused the same way, so tests with plain files use
    // the search or the platform's own OpenPath.
    EXPECT_EQ(byPath.GetLastOpenError(), HidError::NotDeviceNode) << "a folder is no node";
}

TEST(HidrawDeviceNumber, ParsesOnlyWhatTheKernelWrites) {
    // One newline at the end is accepted or may be absent, but a second one, a third number or an
    // empty side makes the text invalid.
    const struct {
        const char* text;
        std::optional<DeviceNumber> number;
    } cases[] = {
        {"241:7\n", DeviceNumber{241, 7}},
        {"0:0", DeviceNumber{0, 0}},
        {"241", std::nullopt},
        {":7\n", std::nullopt},
        {"241:", std::nullopt},
        {"a:b\n", std::nullopt},
        {"241:7:1\n", std::nullopt},
        {"241:7\n\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDeviceNumber(c.text), c.number) << c.text;
}

// A path names an interface by the character device it leads to, whose number the entry's `dev`
// attribute holds; its own name plays no part. /dev/null stands in for hidraw7's device.
TEST(HidrawIdentity, APathNamesTheEntryOfItsDeviceNumber) {
    // The word struct is required here because stat is also the name of a function.
    struct stat null {
    }, zero{};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    ASSERT_EQ(::stat("/dev/zero", &zero), 0);
    // If both devices had the same number, the case of a device without an entry could not be told
    // from the listed one.
    ASSERT_NE(null.st_rdev, zero.st_rdev);
    const auto devText = [](const struct stat& st) {
        // st_rdev is the number of the device the node stands for; st_dev would be that of the
        // file system holding the node. On Linux, /dev/null gives "1:3" and a newline.
        return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)) + "\n";
    };
    CDeviceTree tree;
    tree.Add(3, VID, PID, OUT_64);  // a plain file, no `dev`: never the match of a device
    // Left without a node so that the link on the next line can take the name; creating a link
    // fails if the name exists.
    tree.Add(7, VID, PID, OUT_64, Node::Missing);
    fs::create_symlink("/dev/null", tree.NodeOf(7));
    // The number goes beside the `device` folder, not into it.
    std::ofstream(tree.Class() / "hidraw7" / "dev") << devText(null);
    TempDir elsewhere;
    const std::string lookalike = elsewhere.Write("hidraw7", "");  // a file named like the node
    const fs::path links = elsewhere.path() / "bravik";
    fs::create_directories(links);
    // Makes a chain of two links, from board0 to hidraw7 and on to /dev/null, so the name at the
    // start says nothing about the entry.
    fs::create_symlink(tree.NodeOf(7), links / "board0");
    const std::string dev = tree.Roots().Dev.string();

    const struct {
        const char* what;
        std::string path;
        std::string named;  // the listed node, or empty
        std::error_code error;
    } cases[] = {
        {"the listed node", tree.NodeOf(7), tree.NodeOf(7), {}},
        {"another spelling of it", dev + "/./hidraw7", tree.NodeOf(7), {}},
        {"a udev-style link to it", (links / "board0").string(), tree.NodeOf(7), {}},
        {"a regular file named like it", lookalike, "", HidError::NotDeviceNode},
        {"a listed node that is a file", tree.NodeOf(3), "", HidError::NotDeviceNode},
        {"a folder", links.string(), "", HidError::NotDeviceNode},
        {"a device no entry holds", "/dev/zero", "", HidError::NotListed},
        {"nothing there yet", dev + "/hidraw9", "", SystemError(ENOENT)},
    };
    CHidrawPlatform platform(tree.Roots());
    for (const auto& c : cases) {
        // Each case gives either a listed node or an error, and both are checked, so a refused
        // path must also come back without a name.
        const HidPathIdentity identity = platform.IdentifyPath(c.path);
        EXPECT_EQ(identity.Path, c.named) << c.what;
        EXPECT_EQ(identity.Error, c.error) << c.what;
    }

    // Opened by a link: the listed node is held, with its identity and port.
    CHidDevice device(platform);
    ASSERT_TRUE(device.OpenPath((links / "board0").string()));
    EXPECT_STREQ(device.GetDevicePath(), tree.NodeOf(7).c_str());
    EXPECT_EQ(device.GetAttributes().ProductID, PID);
    // The port ends in -7 because it comes from the uevent of the entry found, not from the link.
    EXPECT_EQ(device.GetPort(), "usb-0000:00:14.0-7/input0");
    device.Close();
    // The lookalike is never opened, let alone written.
    EXPECT_FALSE(device.OpenPath(lookalike));
    EXPECT_EQ(device.GetLastOpenError(), HidError::NotDeviceNode);
    EXPECT_FALSE(device.IsOpen());
}

TEST(HidrawPlatform, NoInterfaceAtAllGivesOneDebugLine) {
    CDebugCapture debug;
    // The class folder exists but is empty, so the listing completes normally and the line is the
    // one for its end.
    CDeviceTree tree;
    CHidrawPlatform platform(tree.Roots());
    CHidDevice device(platform);

    EXPECT_FALSE(device.Open(VID, PID, 0));

    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(CDebugCapture::Text(), "Request interface data error\n");
}

TEST(HidrawPlatform, UnreadableClassFolderMeansNoDeviceAtAll) {
    CDebugCapture debug;
    TempDir empty;
    // Neither of these folders exists. That is reported as having no device set, with another
    // debug line than for an empty class folder.
    CHidrawPlatform platform(HidrawRoots{empty.path() / "sys", empty.path() / "dev"});
    CHidDevice device(platform);

    EXPECT_FALSE(device.Open(VID, PID, 0));

    EXPECT_EQ(CDebugCapture::Text(), "Can't find any device\n");
    EXPECT_EQ(platform.EnumerateInterfaces({}).End, HidEnumerationEnd::NoDeviceSet);
    EXPECT_TRUE(EnumerateHidInterfaces(platform).empty());
}

TEST(HidrawPlatform, InterfaceWithoutIdentityOrDescriptorIsNotReadable) {
    CDeviceTree tree;
    tree.AddRaw(0, std::nullopt, OUT_8);                        // no uevent
    // The middle part of the identity is not hexadecimal, so the whole identity counts as
    // unreadable.
    tree.AddRaw(1, "HID_ID=0003:zz:0000310D\n", std::nullopt);  // bad HID_ID, no descriptor
    CHidrawPlatform platform(tree.Roots());
    HidAttributes attributes;
    HidCaps caps;

    // Both nodes open, since opening does not depend on what sysfs tells about them.
    const HidHandle h0 = platform.OpenPath(tree.NodeOf(0), 0).Handle;
    const HidHandle h1 = platform.OpenPath(tree.NodeOf(1), 0).Handle;

    EXPECT_FALSE(platform.GetAttributes(h0, attributes));
    // Identity and length are read independently: a missing uevent does not hide a good
    // descriptor.
    EXPECT_TRUE(platform.GetCaps(h0, caps));
    EXPECT_FALSE(platform.GetAttributes(h1, attributes));
    EXPECT_FALSE(platform.GetCaps(h1, caps));
    platform.CloseHandle(h0);
    platform.CloseHandle(h1);
}

TEST(HidrawPlatform, HandlesAreReleasedOnceAndForeignHandlesNever) {
    ScriptedCalls::Reset();
    CDeviceTree tree;
    tree.Add(0, VID, PID, OUT_8);
    CHidrawPlatform platform(tree.Roots(), ScriptedCalls::Calls());
    const std::uint8_t report[9] = {};

    const HidHandle h = platform.OpenPath(tree.NodeOf(0), 0).Handle;
    // Handles the platform did not give out are ignored before any system call, as the count of 0
    // shows.
    platform.CloseHandle(h + 1);  // never given out
    platform.CloseHandle(INVALID_HID_HANDLE);
    EXPECT_EQ(ScriptedCalls::closes, 0);
    EXPECT_FALSE(platform.Write(h + 1, report, sizeof report));
    platform.CloseHandle(h);
    // A second close must not reach the system, where the same descriptor number may by then
    // belong to another file.
    platform.CloseHandle(h);
    EXPECT_EQ(ScriptedCalls::closes, 1);
    EXPECT_FALSE(platform.Write(h, report, sizeof report));
    // Both refused writes ended inside the platform. The file itself could not show this, as a
    // failed system call would leave it empty too.
    EXPECT_EQ(ScriptedCalls::writeCalls, 0);
}

struct WriteCase {
    const char* name;
    // What successive write calls return, with one entry in errors for each -1. The case {-1, 9}
    // with {EAGAIN} means a full device first and a whole report on the second call.
    std::vector<ssize_t> results;
    std::vector<int> errors;
    bool ok;
    // Counting the calls separates a retry from giving up, which the final result alone would not
    // show.
    int calls;
    std::string error;  // the reason after "write <node>: "; empty on success
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class HidrawWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(HidrawWrite, SucceedsOnlyWhenTheWholeReportIsAccepted) {
    const WriteCase& c = GetParam();
    ScriptedCalls::Reset();
    // Set after Reset, which would clear them, and before the write that uses them.
    ScriptedCalls::writeResults = c.results;
    ScriptedCalls::writeErrors = c.errors;
    CDeviceTree tree;
    tree.Add(0, VID, PID, OUT_8);
    CHidrawPlatform platform(tree.Roots(), ScriptedCalls::Calls());
    const HidHandle h = platform.OpenPath(tree.NodeOf(0), 0).Handle;
    const std::uint8_t report[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

    const HidWriteResult result = platform.Write(h, report, sizeof report);

    EXPECT_EQ(static_cast<bool>(result), c.ok);
    EXPECT_EQ(ScriptedCalls::writeCalls, c.calls);
    // The node's name stands in front of a reason when there is one, so the table can leave out
    // the temporary path.
    EXPECT_EQ(result.Error, c.error.empty() ? "" : "write " + tree.NodeOf(0) + ": " + c.error);
    EXPECT_FALSE(result.TimedOut);
    platform.CloseHandle(h);
}

// EINTR and EAGAIN lead to another attempt, so {-1, -1, 9} takes three calls. A short count is
// final: 8 of 9 fails after one call, since the missing byte sent by itself would be a separate
// report. Other errors end the write with the system's text.
INSTANTIATE_TEST_SUITE_P(
    Results, HidrawWrite,
    ::testing::Values(
        WriteCase{"Whole", {9}, {}, true, 1, ""},
        WriteCase{"InterruptedThenWhole", {-1, -1, 9}, {EINTR, EINTR}, true, 3, ""},
        WriteCase{"NoRoomThenWhole", {-1, 9}, {EAGAIN}, true, 2, ""},
        WriteCase{"Partial", {8}, {}, false, 1, "8 of 9 bytes accepted"},
        WriteCase{"NothingAccepted", {0}, {}, false, 1, "0 of 9 bytes accepted"},
        WriteCase{"DeviceGone", {-1}, {ENODEV}, false, 1, "No such device"},
        WriteCase{"InterruptedThenFailed", {-1, -1}, {EINTR, EPIPE}, false, 2, "Broken pipe"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(HidrawPlatform, PartialWriteIsExplained) {
    ScriptedCalls::Reset();
    // Covers one write only. The two calls with bad arguments further down are refused whatever
    // the script holds.
    ScriptedCalls::writeResults = {5};
    CDeviceTree tree;
    tree.Add(0, VID, PID, OUT_8);
    CHidrawPlatform platform(tree.Roots(), ScriptedCalls::Calls());
    const HidHandle h = platform.OpenPath(tree.NodeOf(0), 0).Handle;
    const std::uint8_t report[9] = {};

    EXPECT_EQ(platform.Write(h, report, sizeof report).Error,
              "write " + tree.NodeOf(0) + ": 5 of 9 bytes accepted");
    // Missing data and a negative length fail as results and do not throw.
    EXPECT_FALSE(platform.Write(h, nullptr, 9));
    EXPECT_FALSE(platform.Write(h, report, -1));
    platform.CloseHandle(h);
}

TEST(HidrawPlatform, OneWriterLockPerNode) {
    CDeviceTree tree;
    tree.Add(0, VID, PID, OUT_8);
    // Two platforms stand for two programs: each opens the node on its own.
    CHidrawPlatform first(tree.Roots());
    CHidrawPlatform second(tree.Roots());
    const HidHandle a = first.OpenPath(tree.NodeOf(0), 0).Handle;
    const HidHandle b = second.OpenPath(tree.NodeOf(0), 0).Handle;
    EXPECT_EQ(first.Lock(a), HidLockResult::Locked);
    // Both opens happen in one process, yet the second is refused, so the lock belongs to the open
    // handle and not to the process. Busy tells this apart from a lock that could not be
    // attempted.
    EXPECT_EQ(second.Lock(b), HidLockResult::Busy);
    first.CloseHandle(a);  // the lock goes with the handle
    // The same handle that was refused before can take the lock now, without opening the node
    // again.
    EXPECT_EQ(second.Lock(b), HidLockResult::Locked);
    EXPECT_EQ(second.Lock(b + 1), HidLockResult::Failed) << "never a handle it did not give";
    second.CloseHandle(b);
}

TEST(HidrawPlatform, AWriteNobodyTakesFailsAfterTheTimeout) {
    CDeviceTree tree;
    tree.Add(0, VID, PID, OUT_8);
    // A FIFO that nobody reads stands in for a device that stopped taking reports.
    fs::remove(tree.NodeOf(0));
    ASSERT_EQ(::mkfifo(tree.NodeOf(0).c_str(), 0600), 0);
    // The short timeout keeps the test quick and appears in the message as 0.1 s.
    CHidrawPlatform platform(tree.Roots(), RealSystemCalls(), std::chrono::milliseconds(100));
    const HidHandle h = platform.OpenPath(tree.NodeOf(0), 0).Handle;
    // On Linux, opening a FIFO just for writing blocks or fails while nobody reads it. The loop
    // below has a meaning only if this open succeeded.
    ASSERT_NE(h, INVALID_HID_HANDLE);
    const std::uint8_t report[9] = {};
    HidWriteResult result;
    // Counts the reports that fit before the pipe is full. A usual 64 KiB pipe takes about 7,000
    // reports of 9 bytes, so the limit of a million merely keeps the loop from running on if no
    // write ever fails.
    int accepted = 0;
    while ((result = platform.Write(h, report, sizeof report)) && accepted < 1'000'000) ++accepted;
    // Without this, a first write that failed at once would pass for a timeout after a full pipe.
    EXPECT_GT(accepted, 0) << "reports go while there is room";
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.TimedOut);
    EXPECT_EQ(result.Error, "write " + tree.NodeOf(0) + ": the device took no report for 0.1 s");
    platform.CloseHandle(h);
}

TEST(HidrawPlatform, PseudoTerminalStandsInForTheNode) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    // The other end of the terminal pair cannot be opened until access is granted and the lock is
    // removed, so both come before the search.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Terminals process what passes through them; by default a newline gains a carriage return.
    // Raw mode turns this off, so the bytes read back can be compared one by one.
    termios raw{};
    ASSERT_EQ(::tcgetattr(master, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(master, TCSANOW, &raw), 0);
    CDeviceTree tree;
    tree.Add(4, VID, PID, OUT_8, Node::Missing);
    // The node was left missing so that this link can take its place and lead the platform to a
    // real character device.
    fs::create_symlink(::ptsname(master), tree.NodeOf(4));
    CHidrawPlatform platform(tree.Roots());
    CHidDevice device(platform);

    ASSERT_TRUE(device.Open(VID, PID, 0));
    // Includes newline, carriage return and control codes, the values a terminal that is not in
    // raw mode might change or act upon.
    const std::uint8_t report[9] = {0x00, 0xFF, 0x0A, 0x0D, 0x03, 0x1A, 0x11, 0x13, 0x7F};
    ASSERT_TRUE(device.Write(report, sizeof report));

    std::uint8_t received[9] = {};
    std::size_t got = 0;
    while (got < sizeof received) {
        // A read may return fewer bytes than asked for, so the loop asks for the rest behind what
        // has arrived.
        const ssize_t n = ::read(master, received + got, sizeof received - got);
        // Also ends the loop on an error or end of file, where got would no longer grow.
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    EXPECT_THAT(received, ::testing::ElementsAreArray(report));
    device.Close();
    ::close(master);
}

TEST(HidrawRecords, EveryInterfaceWithIdentityLengthNamePortAndOpenError) {
    CDeviceTree tree;
    tree.Add(10, VID, PID, OUT_64);
    tree.Add(3, VID, PID, OUT_8, Node::Missing);
    // Has a node but neither identity nor descriptor; it must still appear, with empty values.
    tree.AddRaw(5, std::nullopt, std::nullopt);
    CHidrawPlatform platform(tree.Roots());

    const auto list = EnumerateHidInterfaces(platform);

    ASSERT_EQ(list.size(), 3u);
    // The entries were added as 10, 3, 5 and come back by number.
    EXPECT_EQ(list[0].Path, tree.NodeOf(3));
    EXPECT_EQ(list[0].OpenError, SystemError(ENOENT));
    EXPECT_TRUE(list[0].Identified) << "sysfs tells the identity of a node that cannot be opened";
    EXPECT_EQ(list[0].ProductName, "Device 3");
    EXPECT_EQ(list[1].Path, tree.NodeOf(5));
    EXPECT_FALSE(list[1].Identified);
    // A missing descriptor gives a length of 0, not the length of the entry read before it.
    EXPECT_EQ(list[1].OutputReportByteLength, 0);
    EXPECT_EQ(list[1].Port, "");
    EXPECT_EQ(list[2].Path, tree.NodeOf(10));
    EXPECT_TRUE(list[2].Identified);
    EXPECT_EQ(list[2].VendorID, VID);
    EXPECT_EQ(list[2].ProductID, PID);
    EXPECT_EQ(list[2].OutputReportByteLength, 65);
    EXPECT_EQ(list[2].Port, "usb-0000:00:14.0-10/input0");
    EXPECT_FALSE(list[2].OpenError);

    const auto targets = EnumerateHidInterfaces(platform, VID, PID);
    // hidraw5 drops out for lack of an identity. hidraw3 stays although its node is missing,
    // because the filter does not ask whether a node opens.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].Path, tree.NodeOf(3));
}

// Where the serial number comes from: HID_UNIQ first, else the USB device two folders above the
// HID device that `device` links to, as the kernel lays sysfs out; only a USB device (one with
// idVendor) gives one.
TEST(HidrawPlatform, SerialNumberFromHidUniqOrTheUsbDevice) {
    const struct {
        const char* Name;
        std::string Uniq;       // HID_UNIQ's value
        bool UsbDevice;         // the folder two above holds idVendor
        const char* UsbSerial;  // its `serial` attribute; nullptr: none
        const char* Expected;
    } cases[] = {
        {"HID_UNIQ given", "A1B2C3", true, "OTHER\n", "A1B2C3"},
        {"the USB device's serial", "", true, "0042F00D\n", "0042F00D"},
        {"a USB device without one", "", true, nullptr, ""},
        {"not a USB device", "", false, "NOPE\n", ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path usb = dir.path() / "sys/devices/pci0000:00/usb1/1-3";
        // Two steps up from this folder, past 1-3:1.0, lies the USB device's folder, where the
        // serial number is looked for.
        const fs::path hid = usb / "1-3:1.0/0003:0E8F:310D.0001";
        fs::create_directories(hid);
        const auto write = [](const fs::path& file, const std::string& text) {
            std::ofstream(file, std::ios::binary) << text;
        };
        // Without this file the folder does not count as a USB device, and the "NOPE" of the last
        // case must be passed over.
        if (c.UsbDevice) write(usb / "idVendor", "0e8f\n");
        if (c.UsbSerial) write(usb / "serial", c.UsbSerial);
        // The HID_UNIQ line is there in all cases, so an empty value has to count as no serial
        // number and lead on to the USB device.
        write(hid / "uevent",
              "HID_ID=0003:00000E8F:0000310D\nHID_NAME=Target\nHID_UNIQ=" + c.Uniq + "\n");
        write(hid / "report_descriptor", OUT_64);
        const fs::path entry = dir.path() / "sys/class/hidraw/hidraw0";
        fs::create_directories(entry);
        // Has to be a link here, unlike in CDeviceTree: the way up starts from the folder it leads
        // to, and going up from the class folder would miss the USB device.
        fs::create_symlink(hid, entry / "device");
        fs::create_directories(dir.path() / "dev");
        write(dir.path() / "dev/hidraw0", "");
        CHidrawPlatform platform(HidrawRoots{dir.path() / "sys", dir.path() / "dev"});

        const auto list = EnumerateHidInterfaces(platform);
        ASSERT_EQ(list.size(), 1u) << c.Name;
        EXPECT_EQ(list[0].SerialNumber, c.Expected) << c.Name;
        EXPECT_EQ(list[0].ProductName, "Target") << c.Name;
    }
}

TEST(HidrawRootsTest, EnvironmentNamesOtherFolders) {
    ::setenv("BRAVIK_SYSFS", "/tmp/a-sys", 1);
    ::setenv("BRAVIK_DEV", "", 1);  // empty: the default
    // Read while both variables are set; they are removed before the checks, so later tests see a
    // clean environment.
    const HidrawRoots roots = HidrawRoots::FromEnvironment();
    ::unsetenv("BRAVIK_SYSFS");
    ::unsetenv("BRAVIK_DEV");
    EXPECT_EQ(roots.Sysfs, "/tmp/a-sys");
    EXPECT_EQ(roots.Dev, "/dev");
    // With the variable gone the default is back, so the earlier value was not remembered.
    EXPECT_EQ(HidrawRoots::FromEnvironment().Sysfs, "/sys");
}

TEST(HidrawRootsTest, DefaultPlatformReadsTheEnvironmentAtEachSearch) {
    CDeviceTree tree;
    tree.Add(0, VID, PID, OUT_64);
    ::setenv("BRAVIK_SYSFS", tree.Roots().Sysfs.c_str(), 1);
    ::setenv("BRAVIK_DEV", tree.Roots().Dev.c_str(), 1);
    CHidDevice device;  // the default platform
    // The result is stored and checked after the variables are removed. A failing ASSERT leaves
    // the test at once and would otherwise keep them set for the tests that follow.
    const bool opened = device.Open(VID, PID, 0);
    ::unsetenv("BRAVIK_SYSFS");
    ::unsetenv("BRAVIK_DEV");

    ASSERT_TRUE(opened);
    // Compares addresses: both functions must give the same object, not two equal ones.
    EXPECT_EQ(&DefaultHidPlatform(), &DefaultHidrawPlatform());
    EXPECT_EQ(device.GetOutputReportLength(), 65u);
}

TEST(HidrawDebugLines, GoToStandardErrorOnlyWhileBravikDebugIsSet) {
    ::unsetenv("BRAVIK_DEBUG");
    ::testing::internal::CaptureStderr();
    WriteDebugLine("Request interface data error\n");
    // Fetching the text also ends the capture, which has to happen before the next one begins.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::setenv("BRAVIK_DEBUG", "1", 1);
    ::testing::internal::CaptureStderr();
    WriteDebugLine("Request interface data error\n");
    ::unsetenv("BRAVIK_DEBUG");
    // The variable is already removed here, but the line was captured while it was set.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Request interface data error\n");
}

}  // namespace
}  // namespace bravik::test
