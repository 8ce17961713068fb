// Fuzz target: the command lines. The input, split at zero bytes into words,
// is read as the tool's command line with the arguments its commands take
// (hymnal and record numbers, byte counts, FIELD=VALUE); and as the
// program's run-time options, both as a command tail and as the words the
// shell passes. Words the shell passes are turned into a tail that splits
// back into the same words, where they hold nothing the tail cannot carry.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "hymn_text.h"
#include "screen/run_time_options.h"
#include "tool_line.h"
#include "tool_support.h"

namespace cantidex::fuzz {
namespace {

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

template <typename Read>
void readArgument(Read read) {
    try {
        read();
    } catch (const tool::UsageError&) {
    } catch (const tool::RefusedUse&) {
    }
}

void readToolWords(const std::vector<std::string>& words) {
    tool::ToolLine line;
    try {
        line = tool::readToolLine(words);
    } catch (const tool::UsageError&) {
        return;
    }
    // The check a command makes of its words before anything is opened.
    if (line.command != nullptr) readArgument([&] { line.command->check(line.arguments); });
    for (const auto& argument : line.arguments) {
        readArgument([&] { tool::hymnalNumberFrom(argument); });
        readArgument([&] { tool::ToolHymnal::recordNumberFrom(argument); });
        readArgument([&] { tool::byteCountFrom("--sort-memory", argument); });
        tool::hymnFieldNamed(std::string_view(argument).substr(0, argument.find('=')));
    }
}

void useOptions(const screen::RunTimeOptions& options) {
    screen::blankDelayTicks(options);
    screen::soundOn(options);
    screen::enhancedKeyboard(options);
    screen::numLockControl(options);
    screen::haltWaitsForKey(options);
    screen::stopWindowSuppressed(options);
    screen::noRetraceWait(options);
}

// A word the tail carries as it is: no quote, and no control character,
// which the tail reads as a blank.
bool tailCarries(const std::string& word) {
    return std::none_of(word.begin(), word.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '"' || byte < 0x20 || byte == 0x7F;
    });
}

void readRunTimeWords(std::string_view text, const std::vector<std::string>& words) {
    if (const auto options = screen::parseCommandLine(text)) useOptions(*options);
    std::vector<const char*> argv{"cantidex"};
    for (const auto& word : words) argv.push_back(word.c_str());
    const std::string tail = screen::commandTailOf(static_cast<int>(argv.size()), argv.data());
    if (const auto options = screen::parseCommandLine(tail)) useOptions(*options);
    bool carried = true;
    for (const auto& word : words) carried = carried && tailCarries(word);
    if (carried && screen::splitCommandTail(tail) != words) finding("the shell's words do not split back from their tail");
}

}  // namespace
}  // namespace cantidex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cantidex::fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = wordsOf(text);
    readToolWords(words);
    readRunTimeWords(text, words);
    return 0;
}
