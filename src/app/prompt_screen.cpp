/*
 * Runs a screen that has a single prompt between two stop fields, and tells the caller whether it
 * was left back or forwards. Each round waits for a key, then handles the completed field, or with
 * Ctrl-Enter the fields from there to the last. The caller's actions can fill the screen, answer
 * one extra key, or keep the screen open at its last field.
 */
#include "app/prompt_screen.h"

#include "app/procedures.h"
#include "app/screen_texts.h"
#include "screen/accept.h"
#include "screen/keyboard.h"
#include "screen/screens.h"

namespace cantidex::app {

using namespace screen;

PromptLeft runPromptScreen(const ScreenDefinition& definition, std::string_view prompt,
                           const PromptScreenActions& actions) {
    ProcedureScreens screens;
    screens.area.bindConstant(promptRef, prompt);
    openScreen(definition, screens.area);
    // Runs before displayFields, so the opening screen's folder is in its slot by then.
    if (actions.onOpened) actions.onOpened();
    setCursor();
    displayFields();
    for (;;) {
        setAlertKeys();
        setAlertKeys(platform::keyCtrlEnter);
        setAlertKeys(platform::keyCtrlEsc);
        if (actions.ownAlert != 0) setAlertKeys(actions.ownAlert);
        accept();
        if (decide(actions.ownAlert != 0 && lastKey() == actions.ownAlert)) {
            if (actions.onOwnAlert) actions.onOwnAlert();
            selectField(completedField());
            // Skips the field pass, where a key other than Enter or Ctrl-Enter on the prompt
            // beeps.
            continue;
        }
        if (decide(lastKey() == platform::keyCtrlEsc)) return PromptLeft::back;
        const int first = completedField();
        int passEnd = first;
        if (decide(lastKey() == platform::keyCtrlEnter)) {
            updateFields();
            passEnd = fieldCount();
        }
        for (int fieldNo = first; decide(fieldNo <= passEnd); ++fieldNo) {
            if (decide(fieldNo == stopBeforePromptField)) {
                if (decide(lastKey() == platform::keyEsc)) return PromptLeft::back;
            } else if (decide(fieldNo == promptField)) {
                if (decide(lastKey() != platform::keyEnter && lastKey() != platform::keyCtrlEnter)) {
                    beep();
                    selectField(promptField);
                }
            } else if (decide(fieldNo == stopAfterPromptField)) {
                // Without an action, or when it returns false, the screen is done; true returns to
                // the prompt.
                if (!actions.onLastField || !actions.onLastField()) return PromptLeft::forwards;
                selectField(promptField);
                break;
            }
        }
    }
}

}  // namespace cantidex::app
