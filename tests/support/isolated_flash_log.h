// Points the default flash log into a scratch folder for a whole test program, so that no test
// run appends to the user's own record of flashes (nor, on Linux, trusts the user's own keys).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_dir.h"

namespace bravik::test {

class CIsolatedFlashLog : public ::testing::Environment {
public:
    void SetUp() override {
#ifdef _WIN32
        ::_putenv_s("LOCALAPPDATA", m_dir.path().string().c_str());
#else
        ::setenv("XDG_STATE_HOME", m_dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir.path() / "config").c_str(), 1);
#endif
    }

private:
    TempDir m_dir;
};

// In one source file of the test program.
#define BRAVIK_ISOLATE_FLASH_LOG()                          \
    const auto* const g_isolatedFlashLog [[maybe_unused]] = \
        ::testing::AddGlobalTestEnvironment(new ::bravik::test::CIsolatedFlashLog)

}  // namespace bravik::test
