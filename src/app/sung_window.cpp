// The window "Sung" of the title browse. It looks as the window "In Other
// Hymnals" does, and stands where it stands: bright white on red in a
// yellow double frame, its name in the frame, the title looked up on the
// row below, the run-time windows' shadow, as tall as its lines, over the
// browse's list. A line for each time the hymn was sung, the date and the
// occasion; the newest twelve when there are more.

#include "app/sung_window.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/procedures.h"
#include "app/list_window_look.h"
#include "app/screen_texts.h"
#include "files/data_file.h"
#include "files/errors.h"
#include "hymnal/hymnal_files.h"
#include "hymnal/hymnal_reading.h"
#include "hymnal/text_match.h"
#include "hymnal/title_holdings.h"
#include "planning/hymns_sung.h"
#include "planning/service_log.h"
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
constexpr DescriptorId lineRowId = 1;  // the line being written
constexpr DescriptorId topRowId = 2;
constexpr DescriptorId leftColumnId = 3;
constexpr DescriptorId keysPromptId = 4;

// The columns of a line: the date, then the occasion, cut to its column.
constexpr std::size_t occasionCol = 13;
constexpr std::size_t occasionWidth = lineLength - occasionCol;

// How often the hymn was sung, at the right of the headings' row.
constexpr std::uint8_t countLength = 40;
constexpr std::uint8_t countCol = lineCol + lineLength - countLength;
static_assert(hymnal::hymnFieldLength <= lookedUpLength, "a whole title fits the row");

constexpr std::string_view heading = " Sung ";
constexpr std::string_view dateLabel = "Date";
constexpr std::string_view occasionLabel = "Occasion";
constexpr std::string_view keysLine = "Esc to Return";
constexpr std::string_view notSung = "Not sung yet";

// Element and field numbers the window names.
constexpr std::uint16_t sideRowsElement = 4;
constexpr std::uint16_t linesElement = 13;
constexpr std::size_t lineTextElement = 14;
constexpr std::size_t lookedUpElement = 15;
constexpr std::size_t countElement = 16;
constexpr std::size_t pauseElement = 12;
constexpr int stopBeforeField = 1;
constexpr int pauseFieldNumber = 2;
constexpr int stopAfterField = 3;
constexpr std::size_t stopAfterElement = 17;
constexpr std::size_t elementCount = 18;

constexpr int windowRows(int lines) { return lines + 7; }

constexpr std::array<Element, elementCount> windowElements(int lines) {
    const auto n = static_cast<std::uint8_t>(lines);
    const auto keysRow = static_cast<std::uint8_t>(firstLineRow + n + 1);
    return {
        colouredText(frameColour, 1, 1, topLine.view()),
        colouredText(frameColour, 2, 1, sideLine.view()),
        colouredText(frameColour, 3, 1, ruleLine.view()),
        rowsDown(static_cast<std::uint8_t>(n + 1)),  // 4: the headings' row and the lines
        colouredText(frameColour, 4, 1, sideLine.view(), sideRowsElement),
        colouredText(frameColour, static_cast<std::uint8_t>(firstLineRow + n), 1, thinRuleLine.view()),
        colouredText(frameColour, keysRow, 1, sideLine.view()),
        colouredText(frameColour, static_cast<std::uint8_t>(firstLineRow + n + 2), 1, bottomLine.view()),
        colouredText(windowColour, 1, centredIn(windowCols, heading), heading),
        colouredText(frameColour, 4, lineCol, dateLabel),
        stopField(keysRow, 2),  // field 1
        // 12, field 2: waits with the keys in the bottom row.
        PauseField{.flags = flagInherit, .row = keysRow, .col = centredIn(windowCols, keysLine), .promptRef = keysPromptId},
        RepeatGroup{.down = n, .across = 1, .rowStep = 1, .indexRef = lineRowId},
        TextElement{.flags = flagInherit, .row = firstLineRow, .col = lineCol, .repeat = linesElement,
                    .length = lineLength},  // the text of each line
        TextElement{.flags = flagInherit, .row = 2, .col = lookedUpCol, .length = lookedUpLength},  // the title looked up
        TextElement{.colour = frameColour, .row = 4, .col = countCol, .length = countLength},       // how often
        stopField(keysRow, windowCols - 1),  // field 3
        colouredText(frameColour, 4, static_cast<std::uint8_t>(lineCol + occasionCol), occasionLabel),
    };
}

template <std::size_t... lines>
constexpr std::array<std::array<Element, elementCount>, sizeof...(lines)> elementsFor(std::index_sequence<lines...>) {
    return {windowElements(static_cast<int>(lines) + 1)...};
}
constexpr std::array<std::array<Element, elementCount>, maxLines> elementsOf =
    elementsFor(std::make_index_sequence<maxLines>{});

constexpr bool isVariableText(std::span<const Element> elements, std::size_t number, std::uint16_t repeat) {
    const auto* text = elementAt<TextElement>(elements, number);
    return text && !(text->flags & flagConstantText) && text->repeat == repeat;
}

constexpr bool namedElementsHold(std::span<const Element> elements) {
    const auto* group = elementAt<RepeatGroup>(elements, linesElement);
    const auto* pause = elementAt<PauseField>(elements, pauseElement);
    return elementNumbersHold(elements) && elementAt<RepeatGroup>(elements, sideRowsElement) && group &&
           group->indexRef == lineRowId && pause && pause->promptRef == keysPromptId &&
           fieldNumberOf(elements, pauseElement) == pauseFieldNumber && fieldNumberOf(elements, 11) == stopBeforeField &&
           fieldNumberOf(elements, stopAfterElement) == stopAfterField && isVariableText(elements, lineTextElement, linesElement) &&
           isVariableText(elements, lookedUpElement, noGroup) && isVariableText(elements, countElement, noGroup);
}
static_assert(std::ranges::all_of(elementsOf, [](const auto& elements) { return namedElementsHold(elements); }));

template <std::size_t... lines>
constexpr std::array<ScreenDefinition, sizeof...(lines)> screensFor(std::index_sequence<lines...>) {
    return {ScreenDefinition{ScreenHeader{.colour = windowColour, .rows = static_cast<std::uint8_t>(windowRows(lines + 1)),
                                          .cols = windowCols, .rowRef = topRowId, .colRef = leftColumnId},
                             elementsOf[lines]}...};
}
constexpr std::array<ScreenDefinition, maxLines> windowScreens = screensFor(std::make_index_sequence<maxLines>{});

std::string lineText(const planning::SungDay& day) {
    std::string line = day.date;
    line.resize(occasionCol, ' ');
    line += fitted(day.occasion, occasionWidth);
    line.resize(lineLength, ' ');
    return line;
}

// "Sung 3 Times", and the lines shown when not all of them are; right-aligned.
std::string countText(std::size_t times, std::size_t shown) {
    if (times == 0) return std::string(countLength, ' ');
    std::string text = "Sung " + std::to_string(times) + (times == 1 ? " Time" : " Times");
    if (shown < times) text += ", the Latest " + std::to_string(shown) + " Shown";
    return std::string(countLength - text.size(), ' ') + text;
}

// What the window shows: its lines, and how often the hymn was sung.
struct SungLines {
    std::vector<std::string> lines;
    std::size_t times = 0;
};

bool isOpen(const files::FileControlBlock& file) { return (file.openState & files::openStateOpen) != 0; }

// Every live hymn of the open hymnals, read in large transfers without
// touching any file's position or record buffer.
std::vector<planning::HymnalHymn> hymnsOfOpenHymnals() {
    std::vector<planning::HymnalHymn> hymns;
    for (int number = 1; number <= static_cast<int>(hymnal::hymnalCount); ++number) {
        const files::FileControlBlock& file = hymnal::hymnalFile(number).file;
        if (!isOpen(file)) continue;
        hymnal::visitLiveHymns(file, [&](std::uint32_t record, std::span<const std::uint8_t> bytes) {
            planning::HymnalHymn& hymn = hymns.emplace_back();
            hymn.hymnal = number;
            hymn.record = record;
            std::copy(bytes.begin(), bytes.end(), hymn.hymn.bytes.begin());
        });
    }
    return hymns;
}

SungLines sungLinesOf(int hymnal, std::span<const std::uint8_t> title) {
    const planning::ServiceLogReading log = planning::readServiceLog();
    if (log.outcome == hymnal::ReadingOutcome::failed)
        return {{fitted("The service log cannot be read: " + files::ERROR(), lineLength)}, 0};
    const std::vector<planning::HymnalHymn> hymns = hymnsOfOpenHymnals();
    // The hymn under the bar: one of this hymnal's of its title (equal
    // titles are one hymn, whichever of them it is).
    hymnal::HymnRecord asked;
    asked.setText(hymnal::HymnField::TITLE, std::string_view(reinterpret_cast<const char*>(title.data()), title.size()));
    const std::string key = hymnal::likenessOf(hymnal, asked).title;
    const auto hymn = std::find_if(hymns.begin(), hymns.end(), [&](const planning::HymnalHymn& h) {
        return h.hymnal == hymnal && hymnal::likenessOf(h.hymnal, h.hymn).title == key;
    });
    if (hymn == hymns.end() || log.hymns.empty()) return {{std::string(notSung)}, 0};
    const planning::SungIndex index = planning::indexSung(hymns, log.hymns);
    const std::vector<planning::SungDay>& days = planning::daysSung(index, hymn->hymnal, hymn->record);
    SungLines shown;
    shown.times = days.size();
    for (std::size_t i = 0; i < days.size() && i < static_cast<std::size_t>(maxLines); ++i) shown.lines.push_back(lineText(days[i]));
    if (shown.lines.empty()) shown.lines.emplace_back(notSung);
    return shown;
}

struct SungWindow {
    const SungLines& shown;
    std::string lookedUp;
    const ScreenDefinition& definition;
    std::int32_t lineRow = 1;
    std::int32_t top;
    std::int32_t left;
    ProcedureScreens screens;

    SungWindow(const SungLines& lines, std::string_view title, int overTop, int overLeft)
        : shown(lines), lookedUp(title), definition(windowScreens[lines.lines.size() - 1]), top(overTop), left(overLeft) {
        screens.area.bindVariable(lineRowId, Variable::number(lineRow));
        screens.area.bindVariable(topRowId, Variable::number(top));
        screens.area.bindVariable(leftColumnId, Variable::number(left));
        screens.area.bindConstant(keysPromptId, keysLine);
    }

    const Element& element(std::size_t number) const { return definition.elements[number - 1]; }

    void open() {
        openScreen(definition, screens.area);
        castShadow(top, left, definition.header.rows, definition.header.cols);
        assignText(element(lookedUpElement), lookedUpText(lookedUp));
        assignText(element(countElement), countText(shown.times, shown.lines.size()));
        for (std::size_t i = 0; i < shown.lines.size(); ++i) {
            lineRow = static_cast<std::int32_t>(i + 1);
            std::string line = shown.lines[i];
            line.resize(lineLength, ' ');
            assignText(element(lineTextElement), line);
        }
        lineRow = 1;
        setCursor();
    }

    // Waits until the user leaves: Esc, Enter or Ctrl-Esc; any other key
    // means nothing here.
    void waitToLeave() {
        for (;;) {
            setAlertKeys();
            setAlertKeys(platform::keyCtrlEsc);
            setAlertKeys(platform::keyCtrlEnter);
            accept();
            const KeyCode key = lastKey();
            if (decide(key == platform::keyCtrlEsc)) return;
            switch (completedField()) {
                case stopBeforeField:
                    if (decide(key == platform::keyEsc)) return;
                    selectField(pauseFieldNumber);
                    break;
                case pauseFieldNumber:
                    if (decide(key == platform::keyEnter || key == platform::keyCtrlEnter)) return;
                    beep();
                    selectField(pauseFieldNumber);
                    break;
                default: return;
            }
        }
    }
};

}  // namespace

void showHymnSung(int hymnal, std::span<const std::uint8_t> title) {
    const SungLines shown = sungLinesOf(hymnal, title);
    // Where the window of the other hymnals stands: over the list of the
    // screen beneath, centred on the screen with its shadow.
    const OpenScreen* under = currentScreen();
    const int top = (under != nullptr ? under->top : 1) + firstLineRow - 1;
    const int left = 1 + (screenCols - (windowCols + 1)) / 2;
    const int rows = windowRows(static_cast<int>(shown.lines.size()));
    const SavedRect beneath = saveRect(top, left, rows + 1, windowCols + 1);
    {
        SungWindow window(shown, hymnal::trimmed(title), top, left);
        window.open();
        window.waitToLeave();
    }
    restoreRect(beneath);
}

}  // namespace cantidex::app
