// Device names as the station windows show them: the short forms of ports and nodes, serial
// numbers cut, and names isolated inside sentences.
#include "ui/device_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "encoding/escaped_text.h"
#include "encoding/utf8_text.h"

namespace bravik {
namespace {

constexpr std::string_view ELLIPSIS = "\u2026";
constexpr std::string_view FIRST_STRONG_ISOLATE = "\u2068";
constexpr std::string_view POP_ISOLATE = "\u2069";
// The isolate initiators: left-to-right, right-to-left, first strong.
constexpr std::string_view ISOLATE_INITIATORS[] = {"\u2066", "\u2067", "\u2068"};
// Where a Windows interface path starts (the device namespace, as SetupAPI gives it or as typed).
constexpr std::string_view INTERFACE_PREFIXES[] = {"\\\\?\\", "\\\\.\\"};
// HID_PHYS ends with the interface of the device: "/input0".
constexpr std::string_view LINUX_INTERFACE = "/input";

// The code points that can change the direction of the text around them: right-to-left letters
// (Hebrew, Arabic, Syriac, Thaana, N'Ko and the scripts beside them, their presentation forms, the
// right-to-left blocks beyond the first plane), the right-to-left and Arabic letter marks, and the
// explicit embeddings, overrides and isolates.
constexpr struct {
    char32_t First, Last;
} DIRECTIONAL[] = {
    {0x0590, 0x08FF}, {0x200F, 0x200F}, {0x061C, 0x061C},   {0x202A, 0x202E},   {0x2066, 0x2069},
    {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFF}, {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF},
};

// The code point of the UTF-8 sequence `part` (one whole sequence).
char32_t CodePoint(std::string_view part) {
    const auto lead = static_cast<unsigned char>(part[0]);
    if (lead < 0x80) return lead;  // a character, or an escape's backslash
    char32_t point = lead & (0x7F >> part.size());
    for (std::size_t i = 1; i < part.size(); ++i)
        point = (point << 6) | (static_cast<unsigned char>(part[i]) & 0x3F);
    return point;
}

bool Directional(std::string_view part) {
    const char32_t point = CodePoint(part);
    for (const auto& range : DIRECTIONAL)
        if (point >= range.First && point <= range.Last) return true;
    return false;
}

// One shown unit of escaped text: a character, or a whole escape ("\x1b"), which is never cut.
struct Unit {
    std::size_t Begin, End;  // bytes
    std::size_t Chars;       // characters it shows
};

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::vector<Unit> Units(std::string_view text) {
    std::vector<Unit> units;
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, 2) == "\\x" && at + 3 < text.size() && IsHexDigit(text[at + 2]) &&
            IsHexDigit(text[at + 3])) {
            units.push_back({at, at + 4, 4});
            at += 4;
            continue;
        }
        // Escaped text is valid UTF-8; a stray byte (text not escaped) stands alone.
        std::size_t length = Utf8LeadLength(static_cast<unsigned char>(text[at]));
        if (length == 0 || length > text.size() - at) length = 1;
        units.push_back({at, at + length, 1});
        at += length;
    }
    return units;
}

std::size_t Chars(const std::vector<Unit>& units) {
    std::size_t chars = 0;
    for (const Unit& unit : units) chars += unit.Chars;
    return chars;
}

// The byte where the first units that show at most `chars` characters end.
std::size_t HeadEnd(const std::vector<Unit>& units, std::size_t chars) {
    std::size_t end = 0, shown = 0;
    for (const Unit& unit : units) {
        if (shown + unit.Chars > chars) break;
        shown += unit.Chars;
        end = unit.End;
    }
    return end;
}

// The byte where the last units of `text` that show at most `chars` characters begin.
std::size_t TailBegin(std::string_view text, const std::vector<Unit>& units, std::size_t chars) {
    std::size_t begin = text.size(), shown = 0;
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
        if (shown + unit->Chars > chars) break;
        shown += unit->Chars;
        begin = unit->Begin;
    }
    return begin;
}

// Escaped, and when longer than DEVICE_NAME_SHOWN_CHARS its start and end around an ellipsis.
std::string Shortened(std::string_view name) {
    std::string escaped = EscapeControls(name);
    const std::vector<Unit> units = Units(escaped);
    if (Chars(units) <= DEVICE_NAME_SHOWN_CHARS) return escaped;
    const std::size_t room = DEVICE_NAME_SHOWN_CHARS - 1;  // the ellipsis takes one
    const std::size_t head = room / 2;
    const std::size_t headEnd = HeadEnd(units, head);
    const std::size_t tailBegin = TailBegin(escaped, units, room - head);
    return escaped.substr(0, headEnd) + std::string(ELLIPSIS) + escaped.substr(tailBegin);
}

bool StartsWithAny(std::string_view text, const auto& prefixes) {
    for (std::string_view prefix : prefixes)
        if (text.starts_with(prefix)) return true;
    return false;
}

// The instance part of a Windows interface path
// (\\?\hid#vid_0e8f&pid_310d#7&2a3b4c5d&0&0000#{guid}), in capitals as SetupAPI spells the
// instance; nothing when `path` is none.
std::string InterfaceInstance(std::string_view path) {
    if (!StartsWithAny(path, INTERFACE_PREFIXES)) return {};
    path.remove_prefix(INTERFACE_PREFIXES[0].size());
    // The instance ID with its backslashes written as '#', then '#' and the interface class.
    const std::size_t classAt = path.rfind('#');
    if (classAt == std::string_view::npos) return {};
    const std::size_t instanceAt = path.rfind('#', classAt == 0 ? 0 : classAt - 1);
    if (instanceAt == std::string_view::npos || instanceAt + 1 >= classAt) return {};
    std::string instance(path.substr(instanceAt + 1, classAt - instanceAt - 1));
    for (char& c : instance) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return instance;
}

}  // namespace

std::string ShortPortName(std::string_view port) {
    if (std::string instance = InterfaceInstance(port); !instance.empty())
        return Shortened(instance);
    if (const std::size_t slash = port.rfind('\\');
        slash != std::string_view::npos && slash + 1 < port.size())
        return Shortened(port.substr(slash + 1));
    if (const std::size_t input = port.rfind(LINUX_INTERFACE);
        input != std::string_view::npos && input > 0)
        return Shortened(port.substr(0, input));
    return Shortened(port);
}

std::string ShortNodeName(std::string_view node) {
    if (std::string instance = InterfaceInstance(node); !instance.empty())
        return Shortened(instance);
    if (const std::size_t slash = node.find_last_of("/\\");
        slash != std::string_view::npos && slash + 1 < node.size())
        return Shortened(node.substr(slash + 1));
    return Shortened(node);
}

std::string ShortSerial(std::string_view serial) {
    std::string escaped = EscapeControls(serial);
    const std::vector<Unit> units = Units(escaped);
    if (Chars(units) <= SERIAL_SHOWN_CHARS) return escaped;
    return escaped.substr(0, HeadEnd(units, SERIAL_SHOWN_CHARS)) + std::string(ELLIPSIS);
}

std::string Isolated(std::string_view text) {
    const std::vector<Unit> units = Units(text);
    if (std::none_of(units.begin(), units.end(), [&](const Unit& unit) {
            return Directional(text.substr(unit.Begin, unit.End - unit.Begin));
        }))
        return std::string(text);
    std::string isolated(FIRST_STRONG_ISOLATE);
    int open = 0;  // isolates begun inside `text` and not yet popped
    for (const Unit& unit : units) {
        const std::string_view part = text.substr(unit.Begin, unit.End - unit.Begin);
        if (part == POP_ISOLATE) {
            // A pop of nothing begun inside would end this isolate: it is dropped (it shows
            // nothing either way).
            if (open == 0) continue;
            --open;
        } else if (StartsWithAny(part, ISOLATE_INITIATORS)) {
            ++open;
        }
        isolated += part;
    }
    for (; open > 0; --open) isolated += POP_ISOLATE;
    isolated += POP_ISOLATE;
    return isolated;
}

}  // namespace bravik
