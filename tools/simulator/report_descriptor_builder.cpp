// HID report descriptors for the simulated devices, item by item.
#include "tools/simulator/report_descriptor_builder.h"

namespace bravik::sim {
namespace {

// Short-item prefixes (tag and type; the size bits are added by Item).
enum : std::uint8_t {
    INPUT = 0x80,
    OUTPUT = 0x90,
    COLLECTION = 0xA0,
    END_COLLECTION = 0xC0,
    USAGE_PAGE = 0x04,
    LOGICAL_MIN = 0x14,
    LOGICAL_MAX = 0x24,
    REPORT_SIZE = 0x74,
    REPORT_ID = 0x84,
    REPORT_COUNT = 0x94,
    PUSH = 0xA4,
    POP = 0xB4,
    USAGE = 0x08,
    USAGE_MIN = 0x18,
    USAGE_MAX = 0x28,
};

// Collects descriptor bytes through chained calls, in call order. Item writes a prefix with its
// value, Bare a prefix alone, and Bytes gives up the buffer, so it is called on an object that is
// no longer needed.
class CDescriptor {
public:
    // Appends a short item with the smallest data size (0, 1, 2 or 4 bytes) that holds `value`.
    CDescriptor& Item(std::uint8_t prefix, std::uint32_t value) {
        const int size = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4;
        // The two size bits encode 4 bytes as 3. Value 0xFF00 under USAGE_PAGE takes 2 bytes and
        // becomes 06 00 FF, low byte first.
        m_bytes.push_back(static_cast<std::uint8_t>(prefix | (size == 4 ? 3 : size)));
        for (int i = 0; i < size; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    // For items without data, whose size bits stay 0; Item would add at least one data byte.
    CDescriptor& Bare(std::uint8_t prefix) {
        m_bytes.push_back(prefix);
        return *this;
    }
    std::vector<std::uint8_t> Bytes() && { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace

std::vector<std::uint8_t> BuildTargetDescriptor(std::uint16_t outputLength, bool reportIds) {
    // Takes off the report ID byte, so 65 gives 64. The test for 0 keeps the subtraction from
    // wrapping round to a huge count.
    const std::uint32_t outputBytes = outputLength > 0 ? outputLength - 1u : 0u;
    CDescriptor d;
    d.Item(USAGE_PAGE, 0xFF00).Item(USAGE, 0x01).Item(COLLECTION, 0x01);  // vendor, application
    d.Item(LOGICAL_MIN, 0x00).Item(LOGICAL_MAX, 0xFF).Item(REPORT_SIZE, 8);
    if (reportIds) d.Item(REPORT_ID, 1);
    // A usage applies only to the next main item, so each Output and Input names its own; the
    // logical range and report size set above are global and carry over.
    if (outputBytes > 0) d.Item(REPORT_COUNT, outputBytes).Item(USAGE, 0x02).Item(OUTPUT, 0x02);
    if (reportIds) {
        // Report 2's globals are pushed and popped around it, so that report 1's survive.
        d.Bare(PUSH).Item(REPORT_ID, 2);
        d.Item(REPORT_COUNT, outputBytes / 2).Item(USAGE, 0x03).Item(OUTPUT, 0x02);
        d.Item(REPORT_COUNT, 64).Item(USAGE, 0x04).Item(INPUT, 0x02);
        d.Bare(POP);
    } else {
        d.Item(REPORT_COUNT, 64).Item(USAGE, 0x04).Item(INPUT, 0x02);
    }
    d.Bare(END_COLLECTION);
    return std::move(d).Bytes();
}

std::vector<std::uint8_t> BuildKeyboardDescriptor() {
    CDescriptor d;
    d.Item(USAGE_PAGE, 0x01).Item(USAGE, 0x06).Item(COLLECTION, 0x01);  // generic desktop keyboard
    // Eight modifier keys, one bit each, fill the first input byte.
    d.Item(USAGE_PAGE, 0x07).Item(USAGE_MIN, 0xE0).Item(USAGE_MAX, 0xE7);
    d.Item(LOGICAL_MIN, 0)
        .Item(LOGICAL_MAX, 1)
        .Item(REPORT_SIZE, 1)
        .Item(REPORT_COUNT, 8)
        .Item(INPUT, 0x02);
    d.Item(REPORT_SIZE, 8).Item(REPORT_COUNT, 1).Item(INPUT, 0x01);  // reserved byte
    d.Item(USAGE_PAGE, 0x08).Item(USAGE_MIN, 1).Item(USAGE_MAX, 5);  // LEDs
    d.Item(REPORT_SIZE, 1).Item(REPORT_COUNT, 5).Item(OUTPUT, 0x02);
    d.Item(REPORT_SIZE, 3).Item(REPORT_COUNT, 1).Item(OUTPUT, 0x01);  // padding
    // The fields that follow hold key codes instead of single bits, so the logical maximum has to
    // rise from 1 to the highest code.
    d.Item(USAGE_PAGE, 0x07).Item(USAGE_MIN, 0).Item(USAGE_MAX, 0x65).Item(LOGICAL_MAX, 0x65);
    // An array of six key codes. With the modifier and reserved bytes the input report comes to 1
    // + 1 + 6 = 8 bytes.
    d.Item(REPORT_SIZE, 8).Item(REPORT_COUNT, 6).Item(INPUT, 0x00);
    d.Bare(END_COLLECTION);
    return std::move(d).Bytes();
}

// Three button bits, five bits of padding and two 8-bit axes make a 3-byte input report.
std::vector<std::uint8_t> BuildMouseDescriptor() {
    CDescriptor d;
    d.Item(USAGE_PAGE, 0x01).Item(USAGE, 0x02).Item(COLLECTION, 0x01);
    d.Item(USAGE_PAGE, 0x09)
        .Item(USAGE_MIN, 1)
        .Item(USAGE_MAX, 3)
        .Item(LOGICAL_MIN, 0)
        .Item(LOGICAL_MAX, 1);
    d.Item(REPORT_SIZE, 1).Item(REPORT_COUNT, 3).Item(INPUT, 0x02);
    d.Item(REPORT_SIZE, 5).Item(REPORT_COUNT, 1).Item(INPUT, 0x01);
    // The one-byte minimum 0x81 is read as signed, so X and Y run from -127 to 127.
    d.Item(USAGE_PAGE, 0x01)
        .Item(USAGE, 0x30)
        .Item(USAGE, 0x31)
        .Item(LOGICAL_MIN, 0x81)
        .Item(LOGICAL_MAX, 0x7F);
    // Flag value 0x06 marks the axes as variable and relative: they report movement, not position.
    d.Item(REPORT_SIZE, 8).Item(REPORT_COUNT, 2).Item(INPUT, 0x06);
    d.Bare(END_COLLECTION);
    return std::move(d).Bytes();
}

}  // namespace bravik::sim
