#pragma once
// The one way the program ends: thrown by the exit paths (stop window, halt
// window, fatal reports) and caught only in main and in tests.

#include <stdexcept>
#include <string>

namespace cantidex::platform {

class ProgramExit : public std::runtime_error {
public:
    explicit ProgramExit(int code, std::string text = {})
        : std::runtime_error(text.empty() ? "program exit" : text), exitCode(code), report(std::move(text)) {}

    int exitCode;
    std::string report;  // the text that ended the program, when there was one
};

}  // namespace cantidex::platform
