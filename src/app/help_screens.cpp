// The help screens: the keys of the title browse, the keys of the update
// form, and the abbreviations of the books of the Bible for the scripture
// field.

#include <array>

#include "app/procedures.h"
#include "app/prompt_screen.h"
#include "app/screen_texts.h"

namespace cantidex::app {

using namespace screen;
using namespace frame;

namespace {

// ---------------------------------------------------------------------------
// The help of the title browse: 21 rows by 43 columns.

constexpr TextBytes browseHelpTop =
    runs({{singleTopLeft, 1}, {singleHorizontal, 12}, {transparent, 16}, {singleHorizontal, 13}, {singleTopRight, 1}});
constexpr TextBytes browseHelpSide = runs({{singleVertical, 1}, {transparent, 41}, {singleVertical, 1}});
constexpr TextBytes browseHelpArrows =
    runs({{singleVertical, 1}, {transparent, 7}, {arrowUp, 1}, {arrowDown, 1}, {transparent, 32}, {singleVertical, 1}});
constexpr TextBytes browseHelpBottom = runs({{singleBottomLeft, 1}, {singleHorizontal, 41}, {singleBottomRight, 1}});

// The repeat groups of the side lines, checked against the table below.
constexpr std::uint16_t browseHelpUpperRows = 11;  // rows 2 to 11
constexpr std::uint16_t browseHelpLowerRows = 14;  // rows 13 to 20

// The keys of the lower part, one a row from row 14: the key in yellow at
// column 11, what it does one blank after it.
constexpr std::array<Element, 45> browseHelpElements{
    PaintArea{.colour = 0x0E, .row = 3, .col = 4, .height = 1, .width = 7},
    PaintArea{.colour = 0x0E, .row = 14, .col = 11, .height = 1, .width = 3},
    PaintArea{.colour = 0x0E, .row = 15, .col = 11, .height = 1, .width = 3},
    PaintArea{.colour = 0x0E, .row = 16, .col = 11, .height = 1, .width = 5},
    PaintArea{.colour = 0x0E, .row = 17, .col = 11, .height = 1, .width = 2},
    PaintArea{.colour = 0x0E, .row = 18, .col = 11, .height = 1, .width = 2},
    PaintArea{.colour = 0x0E, .row = 1, .col = 14, .height = 1, .width = 16},
    PaintArea{.colour = 0x70, .row = 20, .col = 6, .height = 1, .width = 1},
    PaintArea{.colour = 0x70, .row = 20, .col = 38, .height = 1, .width = 1},
    colouredText(0x0E, 1, 1, browseHelpTop.view()),
    rowsDown(10),
    colouredText(0x0E, 2, 1, browseHelpSide.view(), browseHelpUpperRows),
    colouredText(0x0E, 12, 1, browseHelpArrows.view()),
    rowsDown(8),
    colouredText(0x0E, 13, 1, browseHelpSide.view(), browseHelpLowerRows),
    colouredText(0x0E, 21, 1, browseHelpBottom.view()),
    inheritedText(1, 14, "[ On-Line Help ]"),
    inheritedText(3, 4, "Locator"),
    inheritedText(3, 12, "field positions the selector"),
    inheritedText(4, 4, "bar to the hymn title you seek. Typing"),
    inheritedText(5, 4, "a character into this field moves the"),
    inheritedText(6, 4, "selector bar to the item closest in"),
    inheritedText(7, 4, "value to the character typed. Typing"),
    inheritedText(8, 4, "another character moves bar to item"),
    inheritedText(9, 4, "closest to two characters typed, etc."),
    inheritedText(12, 5, "Use"),
    inheritedText(12, 12, "To Select A Record"),
    inheritedText(14, 5, "Press"),
    inheritedText(14, 11, "Ins"),
    inheritedText(14, 15, "To Add Record"),
    inheritedText(15, 5, "Press"),
    inheritedText(15, 11, "Del"),
    inheritedText(15, 15, "To Delete Record"),
    inheritedText(16, 5, "Press"),
    inheritedText(16, 11, "Enter"),
    inheritedText(16, 17, "To View Or Modify Record"),
    inheritedText(17, 5, "Press"),
    inheritedText(17, 11, "F2"),
    inheritedText(17, 14, "To Find It In Other Hymnals"),
    inheritedText(18, 5, "Press"),
    inheritedText(18, 11, "F5"),
    inheritedText(18, 14, "To See When It Was Sung"),
    stopField(18, 41),
    PauseField{.flags = flagReverseHighlight, .colour = 0x70, .row = 20, .col = 7, .promptRef = promptRef},
    stopField(20, 38),
};
constexpr ScreenDefinition browseHelp{ScreenHeader{.colour = 0x07, .rows = 21, .cols = 43}, browseHelpElements};
static_assert(isPromptScreen(browseHelpElements));
static_assert(isRowsDown(browseHelpElements, browseHelpUpperRows, 10) &&
              isRowsDown(browseHelpElements, browseHelpLowerRows, 8));

// ---------------------------------------------------------------------------
// The help of the update form: 13 rows by 49 columns.

constexpr TextBytes formHelpTop =
    runs({{singleTopLeft, 1}, {singleHorizontal, 16}, {transparent, 16}, {singleHorizontal, 15}, {singleTopRight, 1}});
constexpr TextBytes formHelpSide = runs({{singleVertical, 1}, {transparent, 47}, {singleVertical, 1}});
constexpr TextBytes formHelpBottom = runs({{singleBottomLeft, 1}, {singleHorizontal, 47}, {singleBottomRight, 1}});
constexpr TextBytes upDownArrows = runs({{arrowUp, 1}, {arrowDown, 1}});

constexpr std::uint16_t formHelpSideRows = 4;  // rows 2 to 12, checked against the table

constexpr std::array<Element, 16> formHelpElements{
    PaintArea{.colour = 0x0E, .row = 1, .col = 18, .height = 1, .width = 16},
    PaintArea{.colour = 0x0E, .row = 4, .col = 14, .height = 1, .width = 5},
    colouredText(0x0E, 1, 1, formHelpTop.view()),
    rowsDown(11),
    colouredText(0x0E, 2, 1, formHelpSide.view(), formHelpSideRows),
    colouredText(0x0E, 13, 1, formHelpBottom.view()),
    colouredText(0x0E, 4, 8, upDownArrows.view()),
    inheritedText(1, 18, "[ On-Line Help ]"),
    inheritedText(4, 4, "Use"),
    inheritedText(4, 11, "or"),
    inheritedText(4, 14, "Enter"),
    inheritedText(4, 20, "to move to desired field"),
    inheritedText(6, 4, "At field, type in changes, then press Enter"),
    stopField(10, 44),
    PauseField{.flags = flagInherit | flagReverse | flagReverseHighlight, .row = 12, .col = 9, .promptRef = promptRef},
    stopField(12, 42),
};
constexpr ScreenDefinition formHelp{ScreenHeader{.colour = 0x07, .rows = 13, .cols = 49}, formHelpElements};
static_assert(isPromptScreen(formHelpElements));
static_assert(isRowsDown(formHelpElements, formHelpSideRows, 11));

// ---------------------------------------------------------------------------
// The abbreviations of the books of the Bible: the whole screen.

constexpr TextBytes abbreviationsTop =
    runs({{doubleTopLeft, 1}, {doubleHorizontal, 23}, {transparent, 31}, {doubleHorizontal, 24}, {doubleTopRight, 1}});
constexpr TextBytes abbreviationsSide = runs({{doubleVertical, 1}, {transparent, 78}, {doubleVertical, 1}});
constexpr TextBytes abbreviationsBottom =
    runs({{doubleBottomLeft, 1}, {doubleHorizontal, 78}, {doubleBottomRight, 1}});

// One row of the list, packed: four entries at columns 3, 21, 42 and 64 of
// the window (offsets 0, 18, 39 and 61 from the row's first column); an
// empty one is left blank.
consteval TextBytes abbreviationRow(std::string_view first, std::string_view second = {},
                                    std::string_view third = {}, std::string_view fourth = {}) {
    const std::array<std::string_view, 4> entries{first, second, third, fourth};
    constexpr std::array<std::size_t, 4> offsets{0, 18, 39, 61};
    std::array<char, 80> plain{};
    std::size_t length = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].empty()) continue;
        while (length < offsets[i]) plain[length++] = ' ';
        for (char c : entries[i]) plain[length++] = c;
    }
    return packBlanks({plain.data(), length});
}

constexpr std::array<TextBytes, 20> abbreviationRows{
    abbreviationRow("GEN Genesis", "PRO Proverbs", "MAT Matthew", "1TI I Timothy"),
    abbreviationRow("EXO Exodus", "ECC Ecclesiastes", "MAR Mark", "2TI II Timothy"),
    abbreviationRow("LEV Leviticus", "SON Song Of Solomon", "LUK Luke", "TIT Titus"),
    abbreviationRow("NUM Numbers", "ISA Isaiah", "JOH John", "PHM Philemon"),
    abbreviationRow("DEU Deuteronomy", "JER Jeremiah", "ACT Acts", "HEB Hebrews"),
    abbreviationRow("JOS Joshua", "LAM Lamentations", "ROM Romans", "JAM James"),
    abbreviationRow("JDG Judges", "EZE Ezekiel", "1CO I Corinthians", "1PE I Peter"),
    abbreviationRow("RTH Ruth", "DAN Daniel", "2CO II Corinthians", "2PE II Peter"),
    abbreviationRow("1SA I Samuel", "HOS Hosea", "GAL Galatians", "1JO I John"),
    abbreviationRow("2SA II Samuel", "JOE Joel", "EPH Ephesians", "2JO II John"),
    abbreviationRow("1KI I Kings", "AMO Amos", "PHI Philippians", "3JO III John"),
    abbreviationRow("2KI II Kings", "OBA Obadiah", "COL Colossians", "JUD Jude"),
    abbreviationRow("1CH I Chronicles", "JON Jonah", "1TH I Thessalonians", "REV Revelation"),
    abbreviationRow("2CH II Chronicles", "MIC Micah", "2TH II Thessalonians"),
    abbreviationRow("EZR Ezra", "NAH Nahum"),
    abbreviationRow("NEH Nehemiah", "HAB Habakkuk"),
    abbreviationRow("EST Esther", "ZEP Zephaniah"),
    abbreviationRow("JOB Job", "HAG Haggai"),
    abbreviationRow("PSA Psalms", "ZEC Zechariah"),
    abbreviationRow({}, "MAL Malachi"),
};

constexpr TextElement abbreviationLine(std::size_t index) {
    const std::string_view packed = abbreviationRows[index].view();
    return {.flags = flagConstantText | flagInherit | flagPacked, .row = static_cast<std::uint8_t>(4 + index),
            .col = 3, .length = static_cast<std::uint8_t>(packed.size()), .text = packed};
}

constexpr std::uint16_t abbreviationsSideRows = 5;  // rows 2 to 24, checked against the table

constexpr std::array<Element, 32> abbreviationsElements{
    PaintArea{.colour = 0x11, .row = 1, .col = 56, .height = 1, .width = 2},
    PaintArea{.colour = 0x0E, .row = 1, .col = 25, .height = 1, .width = 31},
    PaintArea{.colour = 0x30, .row = 24, .col = 46, .height = 1, .width = 33},
    colouredText(0x0E, 1, 1, abbreviationsTop.view()),
    rowsDown(23),
    colouredText(0x0E, 2, 1, abbreviationsSide.view(), abbreviationsSideRows),
    colouredText(0x0E, 25, 1, abbreviationsBottom.view()),
    inheritedText(1, 25, "[ On-Line Help: Abbreviations ]"),
    abbreviationLine(0), abbreviationLine(1), abbreviationLine(2), abbreviationLine(3), abbreviationLine(4),
    abbreviationLine(5), abbreviationLine(6), abbreviationLine(7), abbreviationLine(8), abbreviationLine(9),
    abbreviationLine(10), abbreviationLine(11), abbreviationLine(12), abbreviationLine(13), abbreviationLine(14),
    abbreviationLine(15), abbreviationLine(16), abbreviationLine(17), abbreviationLine(18), abbreviationLine(19),
    stopField(22, 27),
    PauseField{.colour = 0x30, .row = 24, .col = 47, .promptRef = promptRef},
    stopField(24, 78),
};
// A window of the whole screen, not a full-screen definition: the form under
// it must come back when the help is left.
constexpr ScreenDefinition abbreviationsHelp{ScreenHeader{.colour = 0x17, .rows = 25, .cols = 80},
                                             abbreviationsElements};
static_assert(isPromptScreen(abbreviationsElements));
static_assert(isRowsDown(abbreviationsElements, abbreviationsSideRows, 23));

}  // namespace

void SHOWHELP1() { runPromptScreen(browseHelp, "Press Enter To Return From Help"); }
void SHOWHELP2() { runPromptScreen(formHelp, " Press Enter to return from Help "); }
void SHOWHELP3() { runPromptScreen(abbreviationsHelp, "Press ENTER To Return From Help"); }

}  // namespace cantidex::app
