#pragma once
// Catching the fatal report of an operation that must end the program.

#include <gtest/gtest.h>

#include "files/errors.h"
#include "platform/program_exit.h"

namespace cantidex::testing {

// Runs the operation, expects it to end the program, and returns the report
// it ended with.
template <typename Operation>
files::FatalReport fatalReportOf(Operation operation) {
    files::FatalReport seen;
    files::setFatalHook([&seen](const files::FatalReport& report) { seen = report; });
    EXPECT_THROW(operation(), platform::ProgramExit);
    files::setFatalHook(nullptr);
    return seen;
}

}  // namespace cantidex::testing
