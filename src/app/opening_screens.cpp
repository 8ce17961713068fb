// The opening screen, from which the main menu is entered and through which
// the program ends, and the About screen (F4 there).

#include <array>
#include <string>
#include <variant>

#include "app/procedures.h"
#include "app/prompt_screen.h"
#include "app/screen_texts.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/name_case.h"
#include "version.h"

namespace cantidex::app {

using namespace screen;
using namespace frame;

namespace {

constexpr int openingWidth = 50;

// What the program is and where it keeps the hymnals, centred on rows 4 to
// 8; the last row is the folder, which only the run knows.
constexpr std::array<std::string_view, 4> programLines{
    programNameAndVersion,
    "Indexes of the hymns of seven hymnals,",
    "kept in HYMNS1.DAT to HYMNS7.DAT with their",
    "key files, in the folder",
};
constexpr std::uint8_t folderRow = 8;
constexpr std::uint8_t folderColumn = 3;
constexpr std::size_t folderWidth = 46;  // the frame's inside, less a blank on each side
static_assert([] {
    for (std::string_view line : programLines)
        if (line.size() > folderWidth) return false;
    return true;
}());

constexpr TextBytes openingTop = runs({{doubleTopLeft, 1}, {doubleHorizontal, 48}, {doubleTopRight, 1}});
constexpr TextBytes openingSide = runs({{doubleVertical, 1}, {transparent, 48}, {doubleVertical, 1}});
constexpr TextBytes openingRule = runs({{doubleTeeLeft, 1}, {doubleHorizontal, 48}, {doubleTeeRight, 1}});
constexpr TextBytes openingBottom = runs({{doubleBottomLeft, 1}, {doubleHorizontal, 48}, {doubleBottomRight, 1}});

constexpr TextElement programLine(std::size_t index) {
    return inheritedText(static_cast<std::uint8_t>(4 + index), centredIn(openingWidth, programLines[index]),
                         programLines[index]);
}

// Element numbers the opening screen names, checked against its table:
// the repeat groups of its frame lines, and the folder's slot.
constexpr std::uint16_t programSideRows = 5;  // rows 4 to 8
constexpr std::uint16_t lowerSideRows = 7;    // rows 10 to 16
constexpr std::uint16_t ruleRows = 9;         // rows 3 and 9
constexpr std::size_t folderElement = 17;

constexpr std::array<Element, 26> openingElements{
    PaintArea{.colour = 0x71, .row = 15, .col = 22, .height = 2, .width = 26},
    PaintArea{.colour = 0x74, .row = 15, .col = 2, .height = 1, .width = 14},
    colouredText(0x1E, 1, 1, openingTop.view()),
    colouredText(0x1E, 2, 1, openingSide.view()),
    rowsDown(5),
    colouredText(0x1E, 4, 1, openingSide.view(), programSideRows),
    rowsDown(7),
    colouredText(0x1E, 10, 1, openingSide.view(), lowerSideRows),
    rowsDown(2, 6),
    colouredText(0x1E, 3, 1, openingRule.view(), ruleRows),
    colouredText(0x1E, 17, 1, openingBottom.view()),
    inheritedText(2, centredIn(openingWidth, "CANTIDEX"), "CANTIDEX"),
    programLine(0), programLine(1), programLine(2), programLine(3),
    TextElement{.flags = flagInherit, .row = folderRow, .col = folderColumn,
                .length = static_cast<std::uint8_t>(folderWidth)},
    inheritedText(10, 3, ""),
    inheritedText(11, 3, ""),
    inheritedText(12, 3, ""),
    inheritedText(13, 3, ""),
    inheritedText(15, 3, "F4- About us"),
    inheritedText(16, 24, "Press Esc To Exit"),
    stopField(16, 41),
    PauseField{.flags = flagInherit, .row = 15, .col = 24, .promptRef = promptRef},
    stopField(15, 47),
};
constexpr ScreenDefinition openingScreen{ScreenHeader{.colour = 0x17, .rows = 17, .cols = 50}, openingElements};
static_assert(isPromptScreen(openingElements));
static_assert(isRowsDown(openingElements, programSideRows, 5) && isRowsDown(openingElements, lowerSideRows, 7) &&
              isRowsDown(openingElements, ruleRows, 2, 6));
static_assert([] {
    const auto* folder = elementAt<TextElement>(openingElements, folderElement);
    return folder && folder->row == folderRow && folder->col == folderColumn && !(folder->flags & flagConstantText);
}());

// The folder as the screen shows it: in code page 437, cut to its end when
// it is too long (the end names it best), centred in its slot as the lines
// above are in the window.
std::string folderLine(const std::string& folder) {
    std::string shown = platform::utf8TextToCp437(folder);
    if (shown.size() > folderWidth) shown = "..." + shown.substr(shown.size() - (folderWidth - 3));
    return std::string((folderWidth - shown.size() + 1) / 2, ' ') + shown;
}

void showHymnalFolder() { assignText(openingElements[folderElement - 1], folderLine(platform::currentFolder())); }

// What Cantidex is, where its manual is, and how hymns go in and out:
// nine lines from row 3, column 5.
constexpr std::array<std::string_view, 9> aboutLines{
    programNameAndVersion,
    "An index of the hymns of seven hymnals, each",
    "a data file with a key file in title order;",
    "type the start of a title to find a hymn.",
    "Manual: man cantidex, cantidex-tool --help.",
    "Hymns go in and out as CSV with cantidex-tool,",
    "run in the folder of the hymnals:",
    "  cantidex-tool import 1 hymns.csv",
    "  cantidex-tool export 1 hymns.csv",
};
static_assert([] {
    for (std::string_view line : aboutLines)
        if (line.size() > 46) return false;
    return true;
}());

constexpr TextBytes aboutTop = runs({{doubleTopLeft, 1}, {doubleHorizontal, 51}, {doubleTopRight, 1}});
constexpr TextBytes aboutSide = runs({{doubleVertical, 1}, {transparent, 51}, {doubleVertical, 1}});
constexpr TextBytes aboutBottom = runs({{doubleBottomLeft, 1}, {doubleHorizontal, 51}, {doubleBottomRight, 1}});

constexpr TextElement aboutLine(std::size_t index) {
    return inheritedText(static_cast<std::uint8_t>(3 + index), 5, aboutLines[index]);
}

constexpr std::uint16_t aboutSideRows = 3;  // rows 2 to 14, checked against the table

constexpr std::array<Element, 17> aboutElements{
    PaintArea{.colour = 0x71, .row = 13, .col = 25, .height = 1, .width = 24},
    colouredText(0x1E, 1, 1, aboutTop.view()),
    rowsDown(13),
    colouredText(0x1E, 2, 1, aboutSide.view(), aboutSideRows),
    colouredText(0x1E, 15, 1, aboutBottom.view()),
    aboutLine(0), aboutLine(1), aboutLine(2), aboutLine(3), aboutLine(4),
    aboutLine(5), aboutLine(6), aboutLine(7), aboutLine(8),
    stopField(11, 13),
    PauseField{.colour = 0x71, .row = 13, .col = 26, .promptRef = promptRef},
    stopField(13, 47),
};
constexpr ScreenDefinition aboutScreen{ScreenHeader{.colour = 0x70, .rows = 15, .cols = 53}, aboutElements};
static_assert(isPromptScreen(aboutElements));
static_assert(isRowsDown(aboutElements, aboutSideRows, 13));

// The last field of the opening screen, reached with Enter on the prompt: the main
// menu, unless a delete was cancelled on the way back here. True when the
// opening prompt is to wait again; false when the program is to end.
bool enterMainMenu() {
    if (decide(RequestCode != 3)) {
        RequestCode = 2;
        MAINMENU();
        // A browse that wrote the file leaves 0 here: the session's work is
        // done. Anything else shows the opening prompt again.
        if (decide(RequestCode != 0)) return true;
    }
    RequestCode = 0;
    return false;
}

}  // namespace

void OPENING() {
    // F4 shows the About screen; Enter goes on to the main menu.
    runPromptScreen(openingScreen, "Press Enter To Continue",
                    {.onOpened = showHymnalFolder, .ownAlert = platform::keyF4, .onOwnAlert = SHOWHELP4,
                     .onLastField = enterMainMenu});
}

void SHOWHELP4() {
    if (runPromptScreen(aboutScreen, "Press Enter To Return") == PromptLeft::forwards) RequestCode = 0;
}

}  // namespace cantidex::app
