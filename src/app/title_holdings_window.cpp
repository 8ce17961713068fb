// The window "In Other Hymnals" of the title browse. It looks like the main
// menu, which also lists the hymnals: bright white on red in a yellow
// double frame, the bar in black on grey; and it casts the run-time
// windows' shadow. Its name stands in the frame, the title it looked up
// on the row below. One definition for each number of lines, so that the
// window is as tall as its list; it is nearly as wide as the screen, so
// that a line can show the title the hymn has in its hymnal.

#include "app/title_holdings_window.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/procedures.h"
#include "app/list_window_look.h"
#include "app/screen_texts.h"
#include "hymnal/hymnals.h"
#include "hymnal/text_match.h"
#include "platform/key_codes.h"
#include "screen/accept.h"
#include "screen/keyboard.h"
#include "screen/run_time_windows.h"
#include "screen/screens.h"
#include "screen/video.h"

namespace cantidex::app {

using namespace screen;
using namespace frame;
using namespace list_window;

namespace {

// Descriptor ids of the window's own area.
constexpr DescriptorId lineRowId = 1;  // the line the bar is on
constexpr DescriptorId topRowId = 2;
constexpr DescriptorId leftColumnId = 3;

// Seven hymnals hold a title at most once each in the usual case; a hymnal
// may hold one title twice (two tunes, say), so maxLines is room enough.
constexpr std::uint8_t barColour = 0x70;

// The columns of a line: the hymnal's name, its
// HYMNBOOK reference, and the hymn's title there where it differs from the
// one looked up, with its tune where that hymnal has the hymn more than
// once (two settings); each cut to its column.
constexpr std::size_t nameWidth = 30;  // the longest hymnal name
constexpr std::size_t hymnbookCol = nameWidth + 2;
constexpr std::size_t hymnbookWidth = 8;
constexpr std::size_t asCol = hymnbookCol + hymnbookWidth + 2;
constexpr std::size_t asWidth = lineLength - asCol;

static_assert(hymnal::hymnFieldLength <= lookedUpLength, "a whole title fits the row");

constexpr std::string_view heading = " In Other Hymnals ";
constexpr std::string_view hymnalLabel = "Hymnal";
constexpr std::string_view hymnbookLabel = "Hymnbook";
constexpr std::string_view asLabel = "Title There, Tune";
constexpr std::string_view keysLine = "Use \x18\x19 to Select   Enter to Open   Esc to Return";

// Element and field numbers the window names.
constexpr std::uint16_t sideRowsElement = 4;
constexpr std::uint16_t linesElement = 14;
constexpr std::uint16_t barElement = 15;
constexpr std::size_t lineTextElement = 16;
constexpr std::size_t lookedUpElement = 18;
constexpr int stopFieldNumber = 1;  // Esc in the list comes back to it
constexpr int listFieldNumber = 2;
constexpr std::size_t elementCount = 18;

constexpr int windowRows(int lines) { return lines + 7; }

constexpr std::array<Element, elementCount> windowElements(int lines) {
    const auto n = static_cast<std::uint8_t>(lines);
    return {
        colouredText(frameColour, 1, 1, topLine.view()),
        colouredText(frameColour, 2, 1, sideLine.view()),
        colouredText(frameColour, 3, 1, ruleLine.view()),
        rowsDown(static_cast<std::uint8_t>(n + 1)),  // 4: the headings' row and the lines
        colouredText(frameColour, 4, 1, sideLine.view(), sideRowsElement),
        colouredText(frameColour, static_cast<std::uint8_t>(firstLineRow + n), 1, thinRuleLine.view()),
        colouredText(frameColour, static_cast<std::uint8_t>(firstLineRow + n + 1), 1, sideLine.view()),
        colouredText(frameColour, static_cast<std::uint8_t>(firstLineRow + n + 2), 1, bottomLine.view()),
        colouredText(windowColour, 1, centredIn(windowCols, heading), heading),
        colouredText(frameColour, 4, lineCol, hymnalLabel),
        colouredText(frameColour, 4, static_cast<std::uint8_t>(lineCol + hymnbookCol), hymnbookLabel),
        inheritedText(static_cast<std::uint8_t>(firstLineRow + n + 1), centredIn(windowCols, keysLine), keysLine),
        stopField(static_cast<std::uint8_t>(firstLineRow + n + 1), 2),  // field 1
        RepeatGroup{.down = n, .across = 1, .rowStep = 1, .indexRef = lineRowId, .firstField = listFieldNumber,
                    .lastField = listFieldNumber},
        ListField{.flags = flagInherit, .row = firstLineRow, .col = lineCol - 1, .repeat = linesElement,
                  .highlight = barColour, .useRef = lineRowId, .barHeight = 1,
                  .barWidth = lineLength + 2},  // field 2
        TextElement{.flags = flagInherit, .row = firstLineRow, .col = lineCol, .repeat = linesElement,
                    .length = lineLength},  // the text of each line
        colouredText(frameColour, 4, static_cast<std::uint8_t>(lineCol + asCol), asLabel),
        TextElement{.flags = flagInherit, .row = 2, .col = lookedUpCol, .length = lookedUpLength},  // the title looked up
    };
}

template <std::size_t... lines>
constexpr std::array<std::array<Element, elementCount>, sizeof...(lines)> elementsFor(std::index_sequence<lines...>) {
    return {windowElements(static_cast<int>(lines) + 1)...};
}
constexpr std::array<std::array<Element, elementCount>, maxLines> elementsOf =
    elementsFor(std::make_index_sequence<maxLines>{});

constexpr bool namedElementsHold(std::span<const Element> elements) {
    const auto* group = elementAt<RepeatGroup>(elements, linesElement);
    const auto* bar = elementAt<ListField>(elements, barElement);
    const auto* text = elementAt<TextElement>(elements, lineTextElement);
    const auto* lookedUp = elementAt<TextElement>(elements, lookedUpElement);
    return elementNumbersHold(elements) && elementAt<RepeatGroup>(elements, sideRowsElement) && group &&
           lookedUp && !(lookedUp->flags & flagConstantText) && lookedUp->repeat == noGroup &&
           group->indexRef == lineRowId && bar && bar->repeat == linesElement &&
           fieldNumberOf(elements, barElement) == listFieldNumber && fieldNumberOf(elements, 13) == stopFieldNumber &&
           text && !(text->flags & flagConstantText) && text->repeat == linesElement;
}
static_assert(std::ranges::all_of(elementsOf, [](const auto& elements) { return namedElementsHold(elements); }));

template <std::size_t... lines>
constexpr std::array<ScreenDefinition, sizeof...(lines)> screensFor(std::index_sequence<lines...>) {
    return {ScreenDefinition{ScreenHeader{.colour = windowColour, .rows = static_cast<std::uint8_t>(windowRows(lines + 1)),
                                          .cols = windowCols, .rowRef = topRowId, .colRef = leftColumnId},
                             elementsOf[lines]}...};
}
constexpr std::array<ScreenDefinition, maxLines> windowScreens = screensFor(std::make_index_sequence<maxLines>{});

// A line: the hymnal's name, its reference, and what tells the hymn there
// from the one looked up.
std::string lineText(const hymnal::TitleHolding& holding, std::string_view lookedUp, bool oneOfSettings) {
    std::string line(hymnal::hymnals[static_cast<std::size_t>(holding.hymnal - 1)].title);
    line.resize(hymnbookCol, ' ');
    line += fitted(holding.hymnbook, hymnbookWidth);
    line.resize(asCol, ' ');
    std::string as = holding.title != lookedUp ? holding.title : "";
    if (oneOfSettings && !holding.tune.empty()) as += (as.empty() ? "" : ", ") + holding.tune;
    line += fitted(as, asWidth);
    line.resize(lineLength, ' ');
    return line;
}

bool heldTwiceThere(const std::vector<hymnal::TitleHolding>& holdings, int hymnal) {
    return std::count_if(holdings.begin(), holdings.end(), [&](const auto& h) { return h.hymnal == hymnal; }) > 1;
}

struct HoldingsWindow {
    const std::vector<hymnal::TitleHolding>& holdings;
    std::string lookedUp;  // the title, trailing blanks off
    const ScreenDefinition& definition;
    std::int32_t lineRow = 1;
    std::int32_t top;
    std::int32_t left;
    ProcedureScreens screens;

    HoldingsWindow(const std::vector<hymnal::TitleHolding>& shown, std::string_view title, int overTop, int overLeft)
        : holdings(shown), lookedUp(title), definition(windowScreens[shown.size() - 1]), top(overTop), left(overLeft) {
        screens.area.bindVariable(lineRowId, Variable::number(lineRow));
        screens.area.bindVariable(topRowId, Variable::number(top));
        screens.area.bindVariable(leftColumnId, Variable::number(left));
    }

    const Element& lineSlot() const { return definition.elements[lineTextElement - 1]; }
    const Element& lookedUpSlot() const { return definition.elements[lookedUpElement - 1]; }

    void open() {
        openScreen(definition, screens.area);
        castShadow(top, left, definition.header.rows, definition.header.cols);
        assignText(lookedUpSlot(), lookedUpText(lookedUp));
        for (std::size_t i = 0; i < holdings.size(); ++i) {
            lineRow = static_cast<std::int32_t>(i + 1);
            assignText(lineSlot(), lineText(holdings[i], lookedUp, heldTwiceThere(holdings, holdings[i].hymnal)));
        }
        lineRow = 1;
        setCursor();
    }

    // Waits for a choice: the line's hymn, or nullopt for Esc or Ctrl-Esc.
    std::optional<hymnal::TitleHolding> choose() {
        for (;;) {
            setAlertKeys();
            setAlertKeys(platform::keyCtrlEsc);
            setAlertKeys(platform::keyCtrlEnter);
            accept();
            const KeyCode key = lastKey();
            if (decide(key == platform::keyCtrlEsc)) return std::nullopt;
            switch (completedField()) {
                case stopFieldNumber:
                    if (decide(key == platform::keyEsc)) return std::nullopt;
                    break;
                case listFieldNumber:
                    if (decide(key == platform::keyEnter || key == platform::keyCtrlEnter))
                        return holdings[static_cast<std::size_t>(lineRow - 1)];
                    // A row-choosing key that means nothing here (typing,
                    // PgUp, Ins...); the bar past either end stays put.
                    if (decide(key != platform::keyUp && key != platform::keyDown)) beep();
                    selectField(listFieldNumber);
                    break;
                default: break;
            }
        }
    }
};

}  // namespace

std::optional<hymnal::TitleHolding> chooseTitleHolding(std::span<const std::uint8_t> title) {
    std::vector<hymnal::TitleHolding> holdings = hymnal::hymnalsHoldingTitle(title);
    if (holdings.empty()) {
        // The title under the bar is always held by the browse's own
        // hymnal; a title no hymnal holds means nothing to show.
        beep();
        return std::nullopt;
    }
    if (holdings.size() > static_cast<std::size_t>(maxLines)) holdings.resize(maxLines);

    // Over the list of the screen beneath, centred on the screen with its
    // shadow: wider than the browse, it stands out on both sides.
    const OpenScreen* under = currentScreen();
    const int top = (under != nullptr ? under->top : 1) + firstLineRow - 1;
    const int left = 1 + (screenCols - (windowCols + 1)) / 2;
    const int rows = windowRows(static_cast<int>(holdings.size()));
    // The cells the window and its shadow cover, and the cursor.
    const SavedRect beneath = saveRect(top, left, rows + 1, windowCols + 1);
    std::optional<hymnal::TitleHolding> chosen;
    {
        HoldingsWindow window(holdings, hymnal::trimmed(title), top, left);
        window.open();
        chosen = window.choose();
    }
    restoreRect(beneath);
    return chosen;
}

}  // namespace cantidex::app
