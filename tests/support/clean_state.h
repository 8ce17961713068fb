#pragma once
// Puts the program-wide state back as it is at start, so that every test
// begins clean and ends without leaving anything behind.
//
// Each test program resets the layers it links, and only those: it links
// one of the clean-state objects (tests/CMakeLists.txt), for the platform
// layer, for the file layer and those below it, or for the screen layer and
// those below it. The platform and the screen layer reset themselves
// (platform/platform_state.h, screen/screen_state.h); the file layer's reset
// is support/files_state.h.

#include <gtest/gtest.h>

namespace cantidex::testing {

void resetProgramState();

// A fixture that resets the state before and after each test.
class CleanStateTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }
};

}  // namespace cantidex::testing
