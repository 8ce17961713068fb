#pragma once
// The entry of every fuzz target, as libFuzzer calls it. Each target is one
// source defining it; linked with libFuzzer it is fuzzed, linked with
// replay_main.cpp it replays saved inputs as a test.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace cantidex::fuzz {

// A property of the code under test that an input broke: reported on the
// standard error and ended with abort(), which both libFuzzer and the
// replay count as a finding.
[[noreturn]] void finding(const char* what);

}  // namespace cantidex::fuzz
