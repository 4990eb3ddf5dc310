// What the tests of bravik-cli's commands share: a small HEX file, the lines of an output, and
// simulated machines with a number of targets.
#pragma once

#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/simulated_machine.h"

namespace bravik::test {

// Four bytes at 0 and four at the image's end: checksum and placement are both visible.
inline constexpr char kHex[] = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n";

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What a single download prints on success: the text, then the device and the port written
// (target `target` of a tree of Targets(), or the first target of the default tree).
inline std::string Success(const std::string& device, std::size_t target = 0) {
    return "Download successful! (" + device + " usb-0000:00:14.0-5." + std::to_string(target + 1) +
           "/input0)\n";
}

// The tree with `count` targets (hidraw7, hidraw12, ... on ports 5.1, 5.2, ...), plugged in at
// the start or not.
inline sim::TreeOptions Targets(std::size_t count, bool plugged = true) {
    using namespace std::chrono_literals;
    sim::TreeOptions options;
    options.Targets.resize(count);
    for (sim::TargetOptions& t : options.Targets) {
        t.PluggedAtStart = plugged;
        t.Tolerance = 250ms;  // a loaded machine may hold reports back
    }
    return options;
}

}  // namespace bravik::test
