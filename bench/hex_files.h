// The HEX files the benchmarks read: a typical firmware file and a 64 MiB one.
#pragma once

#include <cstdio>
#include <string>

#include "image/firmware_image.h"

namespace bravik::bench {

// A full image as 16-byte data records, like the device's firmware files.
inline std::string TypicalFirmware() {
    std::string text;
    char line[64];
    for (unsigned address = 0; address < bravik::IMAGE_SIZE; address += 16) {
        std::snprintf(line, sizeof line, ":10%04X00", address);
        text += line;
        unsigned sum = 0x10 + (address >> 8) + (address & 0xFF);
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned byte = (address + i * 7) & 0xFF;
            std::snprintf(line, sizeof line, "%02X", byte);
            text += line;
            sum += byte;
        }
        std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text + ":00000001FF\r\n";
}

// 64 MiB: the typical file's records repeated (later records overwrite earlier ones).
inline std::string LargeFile() {
    const std::string typical = TypicalFirmware();
    std::string body = typical.substr(0, typical.size() - 13);  // without the end record
    std::string content;
    while (content.size() < (64u << 20)) content += body;
    return content + ":00000001FF\r\n";
}

}  // namespace bravik::bench
