#pragma once
// The steps every help screen runs: the screen over its caller, a prompt
// that waits for Enter, and the caller's screen back when it is left.

#include <string_view>

#include "screen/descriptors.h"
#include "screen/screen_definition.h"

namespace cantidex::app {

// The descriptor of the prompt of a help screen's pause field.
inline constexpr screen::DescriptorId helpPromptRef = 1;

// Shows a help screen (three fields: a stop field, the pause field with the
// prompt, a stop field) until the user leaves it. True when it was left
// forwards, through its last field (Enter or Ctrl-Enter on the prompt);
// false when it was left with Esc or Ctrl-Esc.
bool showHelpScreen(const screen::ScreenDefinition& definition, std::string_view prompt);

}  // namespace cantidex::app
