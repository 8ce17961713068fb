#include "app/update_form_screen.h"

#include <array>
#include <cstddef>

namespace cantidex::app::form {

namespace {

using namespace screen;

constexpr std::uint8_t formColour = 0x4F;  // bright white on red
constexpr std::uint8_t windowRows = 21;
constexpr std::uint8_t windowCols = 71;
constexpr std::uint8_t fieldColumn = 19;
constexpr std::uint8_t firstFieldRow = 6;

// A line of the frame: its left corner or edge, 69 of the fill, its right.
using FrameLine = std::array<char, windowCols>;
constexpr FrameLine frameLine(char left, char fill, char right) {
    FrameLine line{};
    line.fill(fill);
    line.front() = left;
    line.back() = right;
    return line;
}
constexpr FrameLine topLine = frameLine('\xC9', '\xCD', '\xBB');     // double line
constexpr FrameLine sideLine = frameLine('\xBA', '\0', '\xBA');  // blanks transparent
constexpr FrameLine ruleLine = frameLine('\xC7', '\xC4', '\xB6');    // single rule between double sides
constexpr FrameLine bottomLine = frameLine('\xC8', '\xCD', '\xBC');

constexpr std::string_view viewOf(const FrameLine& line) { return {line.data(), line.size()}; }

constexpr TextElement frame(std::uint8_t row, const FrameLine& line, std::uint16_t group = noGroup) {
    return TextElement{.flags = flagConstantText, .colour = formColour, .row = row, .col = 1, .repeat = group,
                       .length = windowCols, .text = viewOf(line)};
}

// A constant text in the colour of the window beneath it.
constexpr TextElement label(std::uint8_t row, std::uint8_t col, std::string_view text) {
    return TextElement{.flags = flagConstantText | flagInherit, .colour = formColour, .row = row, .col = col,
                       .length = static_cast<std::uint8_t>(text.size()), .text = text};
}

// A constant text in the form's own colour.
constexpr TextElement coloured(std::uint8_t row, std::uint8_t col, std::string_view text) {
    return TextElement{.flags = flagConstantText, .colour = formColour, .row = row, .col = col,
                       .length = static_cast<std::uint8_t>(text.size()), .text = text};
}

// "F1 - Help", eight blanks, "F3 - Abbreviations", the blanks packed.
constexpr std::string_view helpLinePacked{"F1 - Help\xFF \x08" "F3 - Abbreviations", 30};

// A place where the form's logic takes control: no variable, no picture.
constexpr EntryField stopField(std::uint8_t row, std::uint8_t col) {
    return EntryField{.flags = flagInherit, .colour = formColour, .row = row, .col = col};
}

// Hymn field i (0 for TITLE to 12 for VERSEB). The tune and the two verse
// lines drop their leading blanks when completed.
constexpr EntryField hymnField(int i, bool reverseHighlight) {
    std::uint16_t flags = i >= 10 ? flagLeftJustify : 0;
    if (reverseHighlight) flags |= flagReverseHighlight;
    return EntryField{.flags = flags, .colour = formColour, .row = static_cast<std::uint8_t>(firstFieldRow + i),
                      .col = fieldColumn, .highlight = 0x70, .pictureRef = textPictureId,
                      .useRef = static_cast<DescriptorId>(firstHymnFieldId + i)};
}

using FormElements = std::array<Element, 43>;

// Element numbers the form names, checked against the table below: the
// repeat groups its frame lines repeat with, and the message slot.
constexpr std::uint16_t headingSideRows = 2;  // rows 2 and 3
constexpr std::uint16_t ruleRows = 4;         // rows 4 and 19
constexpr std::uint16_t fieldSideRows = 6;    // rows 5 to 18
constexpr std::size_t messageElement = 27;    // the request message, row 3 from column 22

constexpr FormElements formElements(bool reverseHighlight) {
    return FormElements{
        frame(1, topLine),
        RepeatGroup{.down = 2, .rowStep = 1},
        frame(2, sideLine, headingSideRows),
        RepeatGroup{.down = 2, .rowStep = 15},
        frame(4, ruleLine, ruleRows),
        RepeatGroup{.down = 14, .rowStep = 1},
        frame(5, sideLine, fieldSideRows),
        frame(20, sideLine),
        frame(21, bottomLine),
        label(2, 28, "View/"),
        coloured(2, 33, "Update Hymns"),
        label(6, 12, "TITLE:"),
        label(7, 11, "AUTHOR:"),
        label(8, 9, "COMPOSER:"),
        label(9, 9, "HYMNBOOK:"),
        label(10, 10, "SUBJECT:"),
        label(11, 6, "CHURCH YEAR:"),
        label(12, 11, "FORMAT:"),
        label(13, 8, "SCRIPTURE:"),
        label(14, 12, "STYLE:"),
        label(15, 5, "PAGE & METER:"),
        coloured(16, 13, "TUNE"),
        label(16, 17, ":"),
        coloured(17, 12, "VERSE"),
        label(17, 17, ":"),
        TextElement{.flags = flagConstantText | flagPacked | flagInherit, .colour = formColour, .row = 20, .col = 19,
                    .length = static_cast<std::uint8_t>(helpLinePacked.size()), .text = helpLinePacked},
        TextElement{.colour = formColour, .row = 3, .col = 22, .length = 30},
        stopField(3, 52),
        hymnField(0, reverseHighlight),
        hymnField(1, reverseHighlight),
        hymnField(2, reverseHighlight),
        hymnField(3, reverseHighlight),
        hymnField(4, reverseHighlight),
        hymnField(5, reverseHighlight),
        hymnField(6, reverseHighlight),
        hymnField(7, reverseHighlight),
        hymnField(8, reverseHighlight),
        hymnField(9, reverseHighlight),
        hymnField(10, reverseHighlight),
        hymnField(11, reverseHighlight),
        hymnField(12, reverseHighlight),
        stopField(18, 69),
        PauseField{.flags = flagInherit, .colour = formColour, .row = 18, .col = 69, .promptRef = emptyPromptId},
    };
}

// The names above and the field numbers of the header are what they say.
constexpr bool isEntryFieldOf(const FormElements& elements, int field, DescriptorId useRef) {
    const Element* element = fieldAt(elements, field);
    return element && std::holds_alternative<EntryField>(*element) && std::get<EntryField>(*element).useRef == useRef;
}

constexpr bool namedElementsHold(const FormElements& elements) {
    const auto* message = elementAt<TextElement>(elements, messageElement);
    const auto isRows = [&](std::size_t number, int down, int rowStep) {
        const auto* group = elementAt<RepeatGroup>(elements, number);
        return group && group->down == down && group->rowStep == rowStep;
    };
    const Element* confirm = fieldAt(elements, confirmField);
    return elementNumbersHold(elements) && message && !(message->flags & flagConstantText) && message->row == 3 &&
           message->col == 22 && isRows(headingSideRows, 2, 1) && isRows(ruleRows, 2, 15) &&
           isRows(fieldSideRows, 14, 1) && isEntryFieldOf(elements, firstStopField, noDescriptor) &&
           isEntryFieldOf(elements, titleField, firstHymnFieldId) &&
           isEntryFieldOf(elements, lastEntryField, firstHymnFieldId + 12) &&
           isEntryFieldOf(elements, writeField, noDescriptor) && confirm &&
           std::holds_alternative<PauseField>(*confirm) && fieldCountOf(elements) == formFieldCount;
}

constexpr ScreenHeader formHeader{.colour = formColour, .rows = windowRows, .cols = windowCols};

constexpr FormElements reverseHighlightElements = formElements(true);
constexpr FormElements greyHighlightElements = formElements(false);
constexpr ScreenDefinition reverseHighlightScreen{formHeader, reverseHighlightElements};
constexpr ScreenDefinition greyHighlightScreen{formHeader, greyHighlightElements};
static_assert(namedElementsHold(reverseHighlightElements) && namedElementsHold(greyHighlightElements));

}  // namespace

const ScreenDefinition& formScreen(int hymnal) { return hymnal == 1 ? reverseHighlightScreen : greyHighlightScreen; }

const Element& messageSlot(int hymnal) { return formScreen(hymnal).elements[messageElement - 1]; }

}  // namespace cantidex::app::form
