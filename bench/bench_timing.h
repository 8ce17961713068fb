#pragma once
// What the side-by-side benchmarks share for timing their work: sizes taken
// from the environment, the seconds a piece of work takes, and the median of
// interleaved rounds.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <vector>

namespace cantidex::bench {

using Clock = std::chrono::steady_clock;

// The whole number the variable holds, or `otherwise` when it holds none.
inline std::size_t sizeFromEnvironment(const char* name, std::size_t otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atol(text) > 0 ? static_cast<std::size_t>(std::atol(text)) : otherwise;
}

inline double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace cantidex::bench
