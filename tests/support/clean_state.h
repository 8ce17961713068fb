#pragma once
// Puts the program-wide state back as it is at start, so that every test
// begins clean and ends without leaving anything behind.
//
// Each test program resets the layers it links, and only those: it links
// one of the clean-state objects (tests/CMakeLists.txt), for the platform
// layer, or for the file, hymnal, screen or application layer and those
// below it. Each layer resets itself (platform/platform_state.h,
// files/files_state.h, hymnal/hymnal_state.h, screen/screen_state.h,
// app/app_state.h); these only call the resets.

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
