// The names a device gives the station (where it is plugged, its node, its USB serial number) as
// both station windows show them. They come from the system and from the device, so each is shown
// escaped as `bravik-cli list` shows it (EscapeControls), short enough for its column, and, inside
// a sentence, isolated from the text around it; the whole name is what the tooltip shows and what
// the flash log keeps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bravik {

// The most characters a short port or node name shows; a longer one keeps its start and its end
// with an ellipsis between them (the end tells sockets on one hub apart).
inline constexpr std::size_t DEVICE_NAME_SHOWN_CHARS = 24;
// The most characters of a serial number shown, as the SHA-256 line shows its first 16 digits.
inline constexpr std::size_t SERIAL_SHOWN_CHARS = 16;

// Where a device is plugged, in a form an operator can match to a socket, the same for every plug
// into that socket:
// - a Windows device instance ("HID\VID_0E8F&PID_310D\7&2A3B4C5D&0&0000", or the USB one,
//   "USB\VID_0E8F&PID_310D\5&1B2C3D4E&0&3"): its instance part, after the last backslash
//   ("7&2A3B4C5D&0&0000"; a USB instance ends with the hub's port number, "...&3");
// - a Windows interface path (\\?\hid#vid_0e8f&pid_310d#7&2a3b4c5d&0&0000#{...}), which stands
//   for the port when the system gave none: the same instance part, in capitals as the instance
//   spells it;
// - Linux's HID_PHYS ("usb-0000:00:14.0-3.2/input0"): the USB port, without the interface
//   ("usb-0000:00:14.0-3.2").
// Anything else is kept. Escaped, and shortened to DEVICE_NAME_SHOWN_CHARS.
std::string ShortPortName(std::string_view port);
// A device node as its column shows it: a Windows interface path as ShortPortName, a Linux node
// by its name in its folder ("/dev/hidraw7": "hidraw7"), anything else after its last slash or
// backslash. Escaped and shortened as a port.
std::string ShortNodeName(std::string_view node);
// A serial number escaped, and cut after SERIAL_SHOWN_CHARS characters with an ellipsis.
std::string ShortSerial(std::string_view serial);

// `text` as a name put into a sentence: between a first-strong isolate (U+2068) and its pop
// (U+2069), so that it takes its own direction and leaves the sentence's alone, when it holds what
// can turn text around (a right-to-left letter, a directional mark, an embedding, override or
// isolate); else as it is, which in the left-to-right languages the windows show is the same
// (and GDI, under Wine at least, draws the two marks as boxes in text with nothing right-to-left).
// Isolates and pops inside it are balanced first, so that none ends the isolate early or leaves it
// open; an override inside (U+202E) ends with the name.
std::string Isolated(std::string_view text);

}  // namespace bravik
