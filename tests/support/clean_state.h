#pragma once
// Puts the program-wide state back as it is at start, so that every test
// begins clean and ends without leaving anything behind.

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
