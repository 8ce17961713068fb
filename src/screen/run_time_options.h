#pragma once
// The run-time options of the command line: one text per option letter, in
// the order X V B E L S M C F, and what the screen and keyboard make of them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cantidex::screen {

inline constexpr std::string_view optionLetters = "XVBELSMCF";
inline constexpr std::size_t maxCommandItems = 18;
inline constexpr std::size_t maxOptionLength = 78;
// The report of a command line of 19 or more items, which ends the program.
inline constexpr std::string_view tooManyArgumentsText = "Too many arguments on the command line!";

struct RunTimeOptions {
    // A value of one space means the option was given as a switch ("/V").
    std::array<std::string, optionLetters.size()> values;

    const std::string& value(char letter) const;
    std::string& value(char letter);
};

// Splits the command tail into items at blanks and commas: control
// characters count as blanks, a comma right after a comma gives an empty
// item, and text in double quotes is one item without its quotes.
std::vector<std::string> splitCommandTail(std::string_view tail);

// The options of a command tail, or nothing when it has too many items.
std::optional<RunTimeOptions> parseCommandLine(std::string_view tail);

// The command tail the shell's arguments stand for: items with blanks or
// commas in them are quoted again, so that they stay one item.
std::string commandTailOf(int argc, const char* const* argv);

// The effects of the options.
std::uint16_t blankDelayTicks(const RunTimeOptions& options);  // 0: never blank
bool soundOn(const RunTimeOptions& options);
bool enhancedKeyboard(const RunTimeOptions& options);
bool numLockControl(const RunTimeOptions& options);
bool haltWaitsForKey(const RunTimeOptions& options);
bool stopWindowSuppressed(const RunTimeOptions& options);
bool noRetraceWait(const RunTimeOptions& options);

// The options of this run, program-wide.
RunTimeOptions& runTimeOptions();

}  // namespace cantidex::screen
