// What the station's rows show of the names a device gives: ports and nodes as they come from
// SetupAPI and the kernel, shortened to what tells sockets apart; serial numbers escaped and cut;
// a name that can turn text around isolated from the sentence it stands in.
#include "ui/device_names.h"

#include <gtest/gtest.h>

#include <set>

namespace bravik {
namespace {

// The interface class of HID devices, as every Windows interface path ends.
#define HID_CLASS "#{4d1e55b2-f16f-11cf-88cb-001111000030}"

// Two passes: a table of exact results, then a check that shortening keeps a set of similar
// instance names distinct, since a row with a correct but ambiguous name would not tell the
// operator which socket is meant.
TEST(DeviceNames, PortsAndNodesAreShownShortAndTellSocketsApart) {
    const struct {
        const char* why;
        std::string name;
        // The two differ only for names with forward slashes: "usb-0000:00:14.0-3.2/input0" gives
        // the part before the slash as port and "input0" as node. Windows names give the same text
        // in both.
        std::string port, node;  // as each column shows it
    } cases[] = {
        {"a HID device instance", R"(HID\VID_0E8F&PID_310D\7&2A3B4C5D&0&0000)", "7&2A3B4C5D&0&0000",
         "7&2A3B4C5D&0&0000"},
        {"one interface of a composite device", R"(HID\VID_0E8F&PID_310D&MI_01\8&1A2B3C4D&0&0000)",
         "8&1A2B3C4D&0&0000", "8&1A2B3C4D&0&0000"},
        {"a USB device instance: its hub's port last", R"(USB\VID_0E8F&PID_310D\5&1B2C3D4E&0&3)",
         "5&1B2C3D4E&0&3", "5&1B2C3D4E&0&3"},
        {"an interface path, in the instance's capitals",
         R"(\\?\hid#vid_0e8f&pid_310d#7&2a3b4c5d&0&0000)" HID_CLASS, "7&2A3B4C5D&0&0000",
         "7&2A3B4C5D&0&0000"},
        {"an interface path as typed", R"(\\.\hid#vid_0e8f&pid_310d#7&2a3b4c5d&0&0001)" HID_CLASS,
         "7&2A3B4C5D&0&0001", "7&2A3B4C5D&0&0001"},
        {"a device's serial number as its USB instance: start and end kept",
         R"(USB\VID_0E8F&PID_310D\A1B2C3D4E5F6A7B8C9D0E1F2A3B4C5D6)",
         "A1B2C3D4E5F\u2026E1F2A3B4C5D6", "A1B2C3D4E5F\u2026E1F2A3B4C5D6"},
        {"Linux's HID_PHYS: the USB port", "usb-0000:00:14.0-3.2/input0", "usb-0000:00:14.0-3.2",
         "input0"},
        {"a Linux node", "/dev/hidraw12", "/dev/hidraw12", "hidraw12"},
        {"controls escaped, never cut in half", "usb-\x1b[2J\x1b[2J\x1b[2J\x1b[2J/input0",
         "usb-\\x1b[2J\u2026[2J\\x1b[2J", "input0"},
        {"nothing", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A long name keeps its start and end around an ellipsis. The 32-character serial becomes
        // 11 + 1 + 12 = 24 characters. In the row with controls the tail is 10 characters,
        // "[2J\x1b[2J", because two more would begin inside an escape.
        EXPECT_EQ(ShortPortName(c.name), c.port);
        EXPECT_EQ(ShortNodeName(c.name), c.node);
    }

    // The sockets of a line: two hubs' ports, the HID devices behind them.
    const std::string ports[] = {
        R"(USB\VID_0E8F&PID_310D\5&1B2C3D4E&0&1)",    R"(USB\VID_0E8F&PID_310D\5&1B2C3D4E&0&2)",
        R"(USB\VID_0E8F&PID_310D\5&1B2C3D4E&0&3)",    R"(USB\VID_0E8F&PID_310D\5&2F3A4B5C&0&1)",
        R"(HID\VID_0E8F&PID_310D\7&2A3B4C5D&0&0000)", R"(HID\VID_0E8F&PID_310D\7&1F0E9D8C&0&0000)",
        R"(HID\VID_0E8F&PID_310D\7&3C4D5E6F&0&0000)",
    };
    // Gathers the short names of all the ports, so each is compared with every one before it.
    std::set<std::string> shown;
    for (const std::string& port : ports) {
        // size() counts bytes, which equals characters here because these names are plain ASCII.
        EXPECT_LE(ShortPortName(port).size(), DEVICE_NAME_SHOWN_CHARS) << port;
        // insert() reports false in second for a duplicate. The first and fourth ports both end in
        // "&0&1" and differ only in the hub's part, so keeping just the last number would fail
        // here.
        EXPECT_TRUE(shown.insert(ShortPortName(port)).second) << port << " shares its short name";
    }
}

// The limit of 16 applies to the escaped text, and the ellipsis comes on top of it. After the 14
// letters "ABCDEFGHIJKLMN" the four characters of "\x1b" would reach 18, so the whole escape is
// dropped.
TEST(DeviceNames, SerialsAreEscapedAsListShowsThemAndCut) {
    const struct {
        const char* why;
        std::string serial, shown;
    } cases[] = {
        {"short", "A1B2C3", "A1B2C3"},
        {"the kernel's longest, 63 characters",
         "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-",
         "0123456789ABCDEF\u2026"},
        {"ESC and BEL", "A\x1b[31mB\x07", R"(A\x1b[31mB\x07)"},
        {"an escape is never cut in half", "ABCDEFGHIJKLMN\x1bXYZ", "ABCDEFGHIJKLMN\u2026"},
        {"16 characters, not bytes", "\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df0123456789X",
         "\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df012345678\u2026"},
        {"a byte that is no UTF-8", "SN\xff", R"(SN\xff)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortSerial(c.serial), c.shown) << c.why;
}

// Only names with right-to-left letters or direction controls are wrapped; plain ones must come
// back unchanged.
TEST(DeviceNames, ANameThatCanTurnTextAroundIsIsolatedAndClosed) {
    // U+2068 opens an isolate that takes its direction from its first strong character; U+2069
    // closes it, along with any override opened inside.
    const std::string FSI = "\u2068", PDI = "\u2069";
    const struct {
        const char* why;
        std::string name, shown;
    } cases[] = {
        {"left to right: as it is", "7&2A3B4C5D&0&0000", "7&2A3B4C5D&0&0000"},
        {"a right-to-left override ends with the name", "SN\u202e-9876",
         FSI + "SN\u202e-9876" + PDI},
        {"Hebrew", "\u05e9\u05dc\u05d5\u05dd-7", FSI + "\u05e9\u05dc\u05d5\u05dd-7" + PDI},
        {"a pop of nothing would end the isolate early", "AB\u2069\u202eCD",
         FSI + "AB\u202eCD" + PDI},
        {"an isolate left open is closed", "\u2067AB", FSI + "\u2067AB" + PDI + PDI},
        {"balanced isolates stay", "\u2066A\u2069B", FSI + "\u2066A\u2069B" + PDI},
    };
    for (const auto& c : cases) EXPECT_EQ(Isolated(c.name), c.shown) << c.why;
}

}  // namespace
}  // namespace bravik
