#pragma once
// The steps of the screens that wait at one prompt (the opening screen, the
// About screen and the help screens): three fields, a stop field, the pause
// field with the prompt and a stop field; the screen over its caller, and
// the caller's screen back when it is left.

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "platform/key_codes.h"
#include "screen/descriptors.h"
#include "screen/screen_definition.h"

namespace cantidex::app {

// The descriptor of the prompt of the pause field.
inline constexpr screen::DescriptorId promptRef = 1;

// The three fields of a prompt screen.
inline constexpr int stopBeforePromptField = 1;
inline constexpr int promptField = 2;
inline constexpr int stopAfterPromptField = 3;

// Whether a table of elements has just the fields of a prompt screen, in
// their order: for a static_assert beside each prompt screen's table.
constexpr bool isPromptScreen(std::span<const screen::Element> elements) {
    auto isStopField = [&](int field) {
        const screen::Element* element = screen::fieldAt(elements, field);
        return element && std::holds_alternative<screen::EntryField>(*element) &&
               screen::useRefOf(*element) == screen::noDescriptor &&
               screen::pictureRefOf(*element) == screen::noDescriptor;
    };
    const screen::Element* prompt = screen::fieldAt(elements, promptField);
    return screen::elementNumbersHold(elements) && screen::fieldCountOf(elements) == stopAfterPromptField &&
           isStopField(stopBeforePromptField) && isStopField(stopAfterPromptField) && prompt &&
           std::holds_alternative<screen::PauseField>(*prompt) &&
           std::get<screen::PauseField>(*prompt).promptRef == promptRef;
}

// What a prompt screen does beyond waiting at its prompt.
struct PromptScreenActions {
    // Runs once the screen is open, before its first wait: fills in what
    // only the run can know.
    void (*onOpened)() = nullptr;
    // One alert key of its own, 0 none; when it is pressed, onOwnAlert runs
    // and the prompt waits again.
    platform::KeyCode ownAlert = 0;
    void (*onOwnAlert)() = nullptr;
    // The last field, reached with Enter or Ctrl-Enter on the prompt: true
    // to wait at the prompt again, false to leave. None: leave.
    bool (*onLastField)() = nullptr;
};

enum class PromptLeft : std::uint8_t {
    back,      // Esc on the prompt, or Ctrl-Esc
    forwards,  // through the last field
};

// Opens the screen, waits at its prompt until the user leaves it, and
// closes it again.
PromptLeft runPromptScreen(const screen::ScreenDefinition& definition, std::string_view prompt,
                           const PromptScreenActions& actions = {});

}  // namespace cantidex::app
