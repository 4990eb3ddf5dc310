// What a station's records of one image share, for the session suites (fake and simulated
// devices alike).
#pragma once

#include "flash/loaded_firmware.h"
#include "image/firmware_image.h"

namespace bravik::test {

inline flash::RecordSource StationSource(const FirmwareImage& image) {
    flash::RecordSource source;
    source.File = "/fw/sample.hex";
    source.Checksum = ImageChecksum(image);
    source.Mode = flash::MODE_STATION;
    return source;
}

}  // namespace bravik::test
