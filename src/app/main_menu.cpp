// The main menu: one of the seven hymnals, or QUIT.

#include <array>
#include <variant>

#include "app/procedures.h"
#include "app/screen_texts.h"
#include "platform/key_codes.h"
#include "screen/accept.h"
#include "screen/keyboard.h"
#include "screen/screens.h"

namespace cantidex::app {

using namespace screen;
using namespace frame;

namespace {

// Used to centre the texts; it must stay equal to the width in the screen header and to the frame
// lines, 1 + 59 + 1.
constexpr int menuWidth = 61;
// The choice after the seven entries of titleBrowses, so it is also the number of items on the
// menu.
constexpr int quitChoice = 8;

constexpr TextBytes menuTop = runs({{doubleTopLeft, 1}, {doubleHorizontal, 59}, {doubleTopRight, 1}});
constexpr TextBytes menuSide = runs({{doubleVertical, 1}, {transparent, 59}, {doubleVertical, 1}});
constexpr TextBytes menuRule = runs({{doubleTeeLeft, 1}, {doubleHorizontal, 59}, {doubleTeeRight, 1}});
constexpr TextBytes menuThinRule =
    runs({{singleTeeLeftOnDouble, 1}, {singleHorizontal, 59}, {singleTeeRightOnDouble, 1}});
// The arrows land at columns 14 and 15, between "Use" at columns 10 to 12 and the text from column
// 17.
constexpr TextBytes menuArrows = runs(
    {{doubleVertical, 1}, {transparent, 12}, {arrowUp, 1}, {arrowDown, 1}, {transparent, 45}, {doubleVertical, 1}});
constexpr TextBytes menuBottom = runs({{doubleBottomLeft, 1}, {doubleHorizontal, 59}, {doubleBottomRight, 1}});

// The length is taken from the text, so the two cannot disagree. The flags are cast back because
// combining them with | yields an int, which braces would not narrow.
constexpr MenuItem hymnalItem(std::uint8_t row, std::uint8_t col, std::string_view text,
                              std::uint16_t extraFlags = 0) {
    return {.flags = static_cast<std::uint16_t>(flagConstantText | flagInherit | extraFlags), .row = row, .col = col,
            .highlight = 0x70, .length = static_cast<std::uint8_t>(text.size()), .text = text};
}

// Element and field numbers the menu names, checked against the table below.
constexpr std::uint16_t titleSideRows = 3;  // rows 2 and 22
// This and titleSideRows are one-based places in menuElements; an element added in front of them
// shifts them.
constexpr std::uint16_t itemSideRows = 6;   // rows 4 to 19
constexpr int stopBeforeMenuField = 1;
constexpr int hymnalMenuField = 2;

// The order of the items is the order of the choices: item 1 opens titleBrowses[0], item 7 opens
// titleBrowses[6], and item 8 is QUIT. A hymnal moved here must move in titleBrowses too.
constexpr std::array<Element, 23> menuElements{
    PaintArea{.colour = 0x47, .row = 22, .col = 16, .height = 1, .width = 40},
    colouredText(0x4E, 1, 1, menuTop.view()),
    rowsDown(2, 20),
    colouredText(0x4E, 2, 1, menuSide.view(), titleSideRows),
    colouredText(0x4E, 3, 1, menuRule.view()),
    rowsDown(16),
    colouredText(0x4E, 4, 1, menuSide.view(), itemSideRows),
    colouredText(0x4E, 20, 1, menuThinRule.view()),
    colouredText(0x4E, 21, 1, menuArrows.view()),
    colouredText(0x4E, 23, 1, menuBottom.view()),
    inheritedText(2, centredIn(menuWidth, "CANTIDEX MAIN MENU"), "CANTIDEX MAIN MENU"),
    inheritedText(21, 10, "Use"),
    inheritedText(21, 17, "To Select Database, Then Press Enter"),
    EntryField{.flags = flagInherit, .row = 21, .col = 53},
    MenuField{.flags = flagInherit | flagWrap, .row = 21, .col = 53, .itemCount = 8},
    hymnalItem(5, centredIn(menuWidth, "1982 Episcopal Hymnal"), "1982 Episcopal Hymnal"),
    hymnalItem(7, centredIn(menuWidth, "Hymns For The Family Of God"), "Hymns For The Family Of God"),
    hymnalItem(9, centredIn(menuWidth, "Lutheran Book Of Worship"), "Lutheran Book Of Worship"),
    hymnalItem(11, centredIn(menuWidth, "Presbyterian Hymnbook"), "Presbyterian Hymnbook"),
    hymnalItem(13, centredIn(menuWidth, "United Methodist Book Of Hymns"), "United Methodist Book Of Hymns"),
    hymnalItem(15, centredIn(menuWidth, "United Methodist Hymnal"), "United Methodist Hymnal"),
    hymnalItem(17, centredIn(menuWidth, "Your Own Cantidex"), "Your Own Cantidex", flagReverseHighlight),
    hymnalItem(19, centredIn(menuWidth, "QUIT"), "QUIT", flagReverseHighlight),
};
constexpr ScreenDefinition menuScreen{ScreenHeader{.colour = 0x4F, .rows = 23, .cols = 61}, menuElements};
static_assert(elementNumbersHold(menuElements) && isRowsDown(menuElements, titleSideRows, 2, 20) &&
              isRowsDown(menuElements, itemSideRows, 16));
// The field count must be 2: the eight items are elements but not fields, and MAINMENU tells its
// two fields apart by number alone.
static_assert(fieldCountOf(menuElements) == hymnalMenuField &&
              std::holds_alternative<EntryField>(*fieldAt(menuElements, stopBeforeMenuField)) &&
              std::holds_alternative<MenuField>(*fieldAt(menuElements, hymnalMenuField)) &&
              std::get<MenuField>(*fieldAt(menuElements, hymnalMenuField)).itemCount == quitChoice);

}  // namespace

// Shows the menu until Esc, Ctrl-Esc or QUIT, and comes back to it after each browse. It reports
// nothing to its caller: enterMainMenu sets RequestCode before the call and reads it afterwards to
// decide whether the program ends.
void MAINMENU() {
    ProcedureScreens screens;
    openScreen(menuScreen, screens.area);
    setCursor();
    for (;;) {
        setAlertKeys();
        setAlertKeys(platform::keyCtrlEsc);
        setAlertKeys(platform::keyCtrlEnter);
        accept();
        // Ctrl-Esc leaves before any field is looked at.
        if (decide(lastKey() == platform::keyCtrlEsc)) return;
        const int first = completedField();
        int passEnd = first;
        if (decide(lastKey() == platform::keyCtrlEnter)) {
            // Nothing is chosen: the pass processes no field and the bar
            // stays on the menu.
            updateFields();
            // With the pass ending at field 1, a Ctrl-Enter on the menu, field 2, makes the loop
            // below run zero times, so menuChoice is not asked.
            passEnd = stopBeforeMenuField;
            selectField(hymnalMenuField);
        }
        // Without Ctrl-Enter, first and passEnd are equal and just the completed field is handled.
        for (int fieldNo = first; decide(fieldNo <= passEnd); ++fieldNo) {
            if (decide(fieldNo == stopBeforeMenuField)) {
                // Only Esc leaves from the stop field; completed by another key, it does nothing
                // and the menu waits again.
                if (decide(lastKey() == platform::keyEsc)) return;
            } else if (decide(fieldNo == hymnalMenuField)) {
                const int choice = menuChoice();
                // Choices 1 to 7 become indexes 0 to 6. The range is tested first, so QUIT or a
                // number outside the menu never indexes the array.
                if (decide(choice >= 1 && choice <= static_cast<int>(titleBrowses.size())))
                    titleBrowses[static_cast<std::size_t>(choice - 1)]();
                else if (decide(choice == quitChoice))
                    return;
            }
        }
    }
}

}  // namespace cantidex::app
