#include "progress_line.h"

#include <unistd.h>

#include <algorithm>

namespace cantidex::tool {

ProgressLine::ProgressLine(std::string label, std::size_t total, std::FILE* to)
    : ProgressLine(std::move(label), total, to, isatty(fileno(to)) == 1) {}

ProgressLine::ProgressLine(std::string label, std::size_t total, std::FILE* to, bool shown)
    : label_(std::move(label)), total_(total), to_(to), shown_(shown) {}

ProgressLine::~ProgressLine() {
    // Back to the start of the line and clear it, so the next output starts clean.
    if (shown_ && lastPercent_ >= 0) {
        std::fputs("\r\x1b[K", to_);
        std::fflush(to_);
    }
}

void ProgressLine::update(std::size_t done) {
    if (!shown_ || total_ == 0) return;
    const int percent = static_cast<int>(std::min<std::size_t>(done, total_) * 100 / total_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    std::fprintf(to_, "\r%s: %d%%", label_.c_str(), percent);
    std::fflush(to_);
}

}  // namespace cantidex::tool
