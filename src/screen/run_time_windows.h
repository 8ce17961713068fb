#pragma once
// The windows the run-time opens on its own: the stop window, the halt
// window of a fatal error and the prompt for a disk error. They share one
// look: a double-line frame with a shadow, bright white on red.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/errors.h"
#include "platform/critical_error.h"
#include "screen/video.h"

namespace cantidex::screen {

inline constexpr std::uint8_t stopColour = 0x4F;
inline constexpr std::uint8_t shadowAttribute = 0x07;
inline constexpr char shadowCharacter = '\xB0';

// A window in the run-time's style: the frame from (top, left) to (bottom,
// right) with a blank interior, and its shadow one column to the right and
// one row below. Returns the cells it covers, for putting them back.
SavedRect openRunTimeWindow(int top, int left, int bottom, int right);

// The shadow of a window of that many rows and columns at (top, left): one
// column to its right and one row below it, as every window the run-time
// opens has.
void castShadow(int top, int left, int rows, int columns);

// Writes text at (row, column) in the stop colour.
void writeStopText(int row, int column, std::string_view text);

// The column where text of that length starts when centred in the given
// width from the first column (the left-over column goes to the right).
int centredColumn(int first, int width, std::size_t length);

// The program's stop: the stop window with the text between apostrophes,
// or "NO REASON GIVEN" when there is none. Returns when the user goes on.
void STOP(std::optional<std::string_view> text = std::nullopt);

// The stop window itself: Esc, Ctrl-Esc or Ctrl-Q end the program (exit code
// 0), Enter or Ctrl-Enter return as if nothing had happened, other keys
// beep. A Ctrl-Break while it is open ends the program. With option C it
// returns at once.
void stopWindow(std::string_view message);

// Acts on a pending Ctrl-Break: clears the flag, brings back a blanked
// display and opens the stop window with "Ctrl-Break".
void checkBreak();

// The halt window: the fatal report is shown in it, appended to the dump
// file, and the program ends with exit code 255. This is the program's fatal
// hook; it does not return.
[[noreturn]] void haltWithReport(const files::FatalReport& report);

// Whether the halt window holds lines the user has not been asked to read.
bool haltTextPending();

// Shows the halt window again with its lines and waits for a key, when
// lines are pending; the exit clean-up calls it.
void showPendingHaltText();

// The prompt for a disk error the user can put right: Retry or Abort (and
// Ignore for a character device). Abort ends the program (exit code 255)
// after the exit clean-up.
platform::CriticalAnswer criticalErrorPrompt(const platform::CriticalError& error);

// Back to the state at start: no halt text, an empty halt text area.
void resetRunTimeWindows();

}  // namespace cantidex::screen
