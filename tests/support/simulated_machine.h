// A simulated machine in a scratch folder (the device simulator's tree of HID interfaces), with
// the Linux backend pointed at it for this process through BRAVIK_SYSFS and BRAVIK_DEV.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <utility>

#include "support/temp_dir.h"
#include "tools/simulator/device_tree.h"

namespace bravik::test {

class CSimulatedMachine {
public:
    explicit CSimulatedMachine(const sim::TreeOptions& options = {})
        : m_tree(m_dir.path() / "machine", options) {
        ::setenv("BRAVIK_SYSFS", m_tree.Sysfs().c_str(), 1);
        ::setenv("BRAVIK_DEV", m_tree.Dev().c_str(), 1);
    }
    ~CSimulatedMachine() {
        ::unsetenv("BRAVIK_SYSFS");
        ::unsetenv("BRAVIK_DEV");
    }
    CSimulatedMachine(const CSimulatedMachine&) = delete;
    CSimulatedMachine& operator=(const CSimulatedMachine&) = delete;

    sim::CDeviceTree& Tree() { return m_tree; }
    // Writes a file beside the machine (a HEX file to send) and returns its path.
    std::string WriteFile(std::string_view name, std::string_view content) const {
        return m_dir.Write(name, content);
    }
    // The node of hidraw<n>.
    std::string Node(unsigned n) const {
        return (m_tree.Dev() / ("hidraw" + std::to_string(n))).string();
    }
    // The next transfer that ends on any target, or a test failure after `timeout`.
    std::pair<std::size_t, sim::TransferReport> NextTransfer(
        sim::Clock::duration timeout = std::chrono::seconds(10)) {
        auto next = m_tree.WaitForTransfer(timeout);
        if (!next) ADD_FAILURE() << "no transfer ended";
        return next ? std::move(*next) : std::pair<std::size_t, sim::TransferReport>{};
    }

private:
    TempDir m_dir;
    sim::CDeviceTree m_tree;
};

}  // namespace bravik::test
