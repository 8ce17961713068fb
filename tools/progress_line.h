#pragma once
// A progress line for long work ("import HYMNS1: 41%"), rewritten in place on
// the standard error while it is a terminal, and wiped when the work ends.
// Where the standard error is a file or a pipe nothing is written, so that
// logs and the tests see only the messages.

#include <cstddef>
#include <cstdio>
#include <string>

namespace cantidex::tool {

class ProgressLine {
public:
    // Shown only when `to` is a terminal.
    ProgressLine(std::string label, std::size_t total, std::FILE* to = stderr);
    // Shown or not as told; for the tests.
    ProgressLine(std::string label, std::size_t total, std::FILE* to, bool shown);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The total, where it is known only once the work has begun.
    void setTotal(std::size_t total) { total_ = total; }

    // `done` of the total are done; the line changes only when its percentage does.
    void update(std::size_t done);

private:
    std::string label_;
    std::size_t total_;
    std::FILE* to_;
    bool shown_;
    int lastPercent_ = -1;
};

}  // namespace cantidex::tool
