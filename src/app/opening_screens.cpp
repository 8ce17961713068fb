// The opening screen, from which the main menu is entered and through which
// the program ends, and the About screen (F4 there).

#include <array>

#include "app/procedures.h"
#include "app/prompt_screen.h"
#include "app/screen_texts.h"
#include "platform/key_codes.h"

namespace cantidex::app {

using namespace screen;
using namespace frame;

namespace {

constexpr int openingWidth = 50;

// The maker's name, its postal address, its telephone number and its
// address on an online service, one line each.
constexpr std::array<std::string_view, 5> makerLines{
    "Cantidex Church Software",
    "Post Office Box 1000",
    "Anytown, USA 00000",
    "(000) 000-0000",
    "Online Service: 00000,000",
};

constexpr TextBytes openingTop = runs({{doubleTopLeft, 1}, {doubleHorizontal, 48}, {doubleTopRight, 1}});
constexpr TextBytes openingSide = runs({{doubleVertical, 1}, {transparent, 48}, {doubleVertical, 1}});
constexpr TextBytes openingRule = runs({{doubleTeeLeft, 1}, {doubleHorizontal, 48}, {doubleTeeRight, 1}});
constexpr TextBytes openingBottom = runs({{doubleBottomLeft, 1}, {doubleHorizontal, 48}, {doubleBottomRight, 1}});

constexpr TextElement makerLine(std::size_t index) {
    return inheritedText(static_cast<std::uint8_t>(4 + index), centredIn(openingWidth, makerLines[index]),
                         makerLines[index]);
}

constexpr std::array<Element, 26> openingElements{
    PaintArea{.colour = 0x71, .row = 15, .col = 22, .height = 2, .width = 26},
    PaintArea{.colour = 0x74, .row = 15, .col = 2, .height = 1, .width = 14},
    colouredText(0x1E, 1, 1, openingTop.view()),
    colouredText(0x1E, 2, 1, openingSide.view()),
    rowsDown(5),  // 5: rows 4 to 8
    colouredText(0x1E, 4, 1, openingSide.view(), 5),
    rowsDown(7),  // 7: rows 10 to 16
    colouredText(0x1E, 10, 1, openingSide.view(), 7),
    rowsDown(2, 6),  // 9: rows 3 and 9
    colouredText(0x1E, 3, 1, openingRule.view(), 9),
    colouredText(0x1E, 17, 1, openingBottom.view()),
    inheritedText(2, centredIn(openingWidth, "CANTIDEX"), "CANTIDEX"),
    makerLine(0), makerLine(1), makerLine(2), makerLine(3), makerLine(4),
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

// The maker and its work, nine lines from row 3, column 5.
constexpr std::array<std::string_view, 9> aboutLines{
    "Cantidex is made by a small team that writes",
    "programs for churches: indexes of hymns, of",
    "anthems and of sermons, and programs for the",
    "church office and the church library.",
    "",
    "We would be glad to hear how you use it. For",
    "our catalogue of church programs, write to",
    "us at the address on the opening screen, or",
    "call us, and we will send it to you.",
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

constexpr std::array<Element, 17> aboutElements{
    PaintArea{.colour = 0x71, .row = 13, .col = 25, .height = 1, .width = 24},
    colouredText(0x1E, 1, 1, aboutTop.view()),
    rowsDown(13),  // 3: rows 2 to 14
    colouredText(0x1E, 2, 1, aboutSide.view(), 3),
    colouredText(0x1E, 15, 1, aboutBottom.view()),
    aboutLine(0), aboutLine(1), aboutLine(2), aboutLine(3), aboutLine(4),
    aboutLine(5), aboutLine(6), aboutLine(7), aboutLine(8),
    stopField(11, 13),
    PauseField{.colour = 0x71, .row = 13, .col = 26, .promptRef = promptRef},
    stopField(13, 47),
};
constexpr ScreenDefinition aboutScreen{ScreenHeader{.colour = 0x70, .rows = 15, .cols = 53}, aboutElements};

// Field 3 of the opening screen, reached with Enter on the prompt: the main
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
                    {.ownAlert = platform::keyF4, .onOwnAlert = SHOWHELP4, .onLastField = enterMainMenu});
}

void SHOWHELP4() {
    if (runPromptScreen(aboutScreen, "Press Enter To Return") == PromptLeft::forwards) RequestCode = 0;
}

}  // namespace cantidex::app
