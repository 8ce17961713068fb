// The field handlers of the accept loop other than the menu's: the entry
// field with the line editor on the screen (required and left-justified
// fields, the insert mode and Num Lock it forces), the pause prompt and the
// list bar; and the helpers on descriptors' values that every handler uses.

#include <algorithm>
#include <optional>
#include <string>

#include "screen/accept_internal.h"
#include "screen/keyboard.h"
#include "screen/line_editor.h"
#include "screen/screens.h"
#include "screen/selection.h"
#include "screen/video.h"

namespace cantidex::screen::detail {

using namespace platform;

// A value a descriptor names, as text: a constant's text or a variable's value.
std::string valueText(const OpenScreen& s, DescriptorId id) {
    // An unknown id, or a variable descriptor whose variable is none, gives an empty text.
    const Descriptor* d = lookUp(s.owner, id);
    if (!d) return {};
    if (d->kind == Descriptor::Kind::constant) return d->constant;
    if (d->kind == Descriptor::Kind::variable && !d->variable.isNone()) return d->variable.value();
    return {};
}

// A variable gives its own numeric value. A constant is read as leading decimal digits: spaces
// before the first digit are skipped and the first other character ends the number, so "  12a"
// gives 12, while "-5" and "abc" give no number.
std::optional<std::int32_t> valueNumber(const OpenScreen& s, DescriptorId id) {
    const Descriptor* d = lookUp(s.owner, id);
    if (!d) return std::nullopt;
    if (d->kind == Descriptor::Kind::variable && !d->variable.isNone()) return d->variable.numberValue();
    if (d->kind == Descriptor::Kind::constant) {
        std::int32_t n = 0;
        bool any = false;
        for (const char c : d->constant) {
            if (c == ' ' && !any) continue;
            if (c < '0' || c > '9') break;
            n = n * 10 + (c - '0');
            any = true;
        }
        return any ? std::optional<std::int32_t>(n) : std::nullopt;
    }
    return std::nullopt;
}

std::uint8_t highlightOf(const OpenScreen& s, int element) {
    return resolveColour(s.highlightColour[static_cast<std::size_t>(element)], true);
}

void setLastArea(const ScreenArea& area) { displayState().lastArea = area; }

namespace {

void hideCursor() { setCursor(omitted, omitted); }

// ---------------------------------------------------------------------------
// The line editor on the screen.

struct EditorField {
    int row = 0;
    int col = 0;
    int width = 0;
    int field = 0;
    bool autoAdvance = false;
    bool upperCase = false;
    bool numeric = false;
    std::uint8_t colour = 0x70;
};

void showEditCursor(bool numeric) {
    const auto& k = keyboardState();
    // Insert mode goes before the numeric shape, so a numeric field shows the insert cursor while
    // inserting.
    setCursorShape(cursorShapeFor(k.insertMode != 0 ? CursorKind::insert
                                  : numeric          ? CursorKind::numeric
                                                     : CursorKind::normal));
}

// Edits text in place; returns the field to go to.
int runLineEditor(const EditorField& f, std::string& text) {
    // A row off the screen, or a column or width below 1, reads no key and returns the field's own
    // number, on which entryField leaves without storing the text.
    if (f.row < 1 || f.row > screenRows || f.col < 1 || f.width < 1) return f.field;
    // The window is cut at the right edge: with 80 columns, a width of 20 at column 70 leaves 80 -
    // 70 + 1 = 11 cells.
    const int width = std::min(f.width, screenCols - f.col + 1);
    LineEdit edit = startLineEdit(text, width, f.field, f.upperCase, f.numeric, f.autoAdvance);
    // Read before the first draw: on leaving, the whole field gets the colour its first cell had,
    // in place of the editing colour.
    const std::uint8_t former = videoState().frame.at(f.row, f.col).attribute;
    showEditCursor(f.numeric);
    auto& keyboard = keyboardState();
    // A result equal to the field's own number means that editing goes on; any other number is the
    // field to go to.
    while (edit.result == f.field) {
        scrollToCursor(edit);
        writeCells(f.row, f.col, edit.width, visibleText(edit), f.colour, writeColour);
        // With col 10, cursor 7 and first 3 the cursor stands in column 14. The limit keeps it on
        // the screen when it is just past a field that ends at the right edge.
        setCursorPosition(f.row, std::min(screenCols, f.col + edit.cursor - edit.first));
        const EditEffect effect = editKey(edit, readKey(), keyboard.insertMode);
        if (effect.beep) beep();
        if (effect.insertToggled) showEditCursor(f.numeric);
    }
    hideCursor();
    // A scrolled text is shown from its start again. Only the display is cut to the width; the
    // caller gets the full text.
    std::string shown = edit.text.substr(0, static_cast<std::size_t>(edit.width));
    writeCells(f.row, f.col, edit.width, shown, former, writeColour);
    text = edit.text;
    return edit.result;
}

bool isBlankText(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The required-field refusal: the field flashes as solid blocks until a key
// is pressed; the key is left for the editor.
void refuseBlank(const EditorField& f, int length) {
    beep();
    hideCursor();
    const int cells = std::min(f.width, length);
    // With no cell to flash, the refusal still waits for a key, as it does otherwise.
    if (cells <= 0) {
        waitUntilKeyPressed();
        return;
    }
    const SavedRect before = saveRect(f.row, f.col, 1, cells);
    writeCells(f.row, f.col, cells, std::string(static_cast<std::size_t>(cells), '\xDB'),
               static_cast<std::uint8_t>(f.colour | 0x80), writeColour);
    waitUntilKeyPressed();
    restoreRect(before);
}

}  // namespace

// Edits one instance of the field and returns the field to go to. Only a move to a higher number
// stores the text, first in node.display and then in the variable; the mode and Num Lock changes
// are undone after the loop, whichever way it ends.
int entryField(OpenScreen& s, int current) {
    FieldNode& node = s.field(current);
    const int element = node.element;
    const auto& e = std::get<EntryField>(s.element(element));
    const int instance = currentInstance(s, element);
    const ScreenArea at = instanceArea(s, element, instance);
    const int width = fieldWidth(s, element);
    const Variable* variable = useVariable(s, element);

    std::string text;
    if (variable) {
        text = variable->value(instance);
        // A short number is padded on the right to the field's width: "42" in a field of 5 becomes
        // "42" and three spaces.
        if (variable->isNumber() && static_cast<int>(text.size()) < width) text.resize(static_cast<std::size_t>(width), ' ');
    } else if (instance - 1 < static_cast<int>(node.display.size())) {
        // Instances count from 1 and the display list from 0. Without a variable, the text kept
        // here is what the user edits again.
        text = node.display[static_cast<std::size_t>(instance - 1)];
    } else {
        text.assign(static_cast<std::size_t>(std::max(width, 1)), ' ');
    }

    setLastArea({at.row, at.col, 1, width});
    s.helpTopic = e.helpRef;
    auto& keyboard = keyboardState();
    const std::uint8_t insertBefore = keyboard.insertMode;
    // The former insert mode is put back only when a flag forces one, so a switch the user makes
    // in an ordinary field stays in force. If both flags are set, insert wins.
    const bool forcesMode = (e.flags & (flagInsert | flagOvertype)) != 0;
    if (e.flags & flagInsert) keyboard.insertMode = 1;
    else if (e.flags & flagOvertype) keyboard.insertMode = 0;
    // pushNumLockOn is called only when the field asks for it and the control is on; its result
    // decides whether popNumLock is due at the end.
    const bool pushedNumLock = (e.flags & flagNumLock) && keyboard.numLockControl && pushNumLockOn();

    const EditorField f{at.row, at.col, width, current, (e.flags & flagAutoComplete) != 0,
                        (e.flags & flagUpperCase) != 0, variable && variable->isNumber(), highlightOf(s, element)};
    int next = current;
    for (;;) {
        next = runLineEditor(f, text);
        if (next <= current) break;
        if (node.display.size() < static_cast<std::size_t>(instance)) node.display.resize(static_cast<std::size_t>(instance));
        node.display[static_cast<std::size_t>(instance - 1)] = text;
        // With the alert flag set, the text is kept in node.display, but the required test, the
        // justifying and the variable are passed over.
        if (keyboard.alertFlag) break;
        if ((e.flags & flagRequired) && isBlankText(text)) {
            refuseBlank(f, static_cast<int>(text.size()));
            // The editor starts again on the same text; the loop ends only with a text that is not
            // blank, a move that is not forwards, or the alert flag.
            continue;
        }
        if (e.flags & flagLeftJustify) {
            const auto first = text.find_first_not_of(' ');
            if (first != std::string::npos && first > 0) {
                // The leading spaces move to the end, so the length stays the same: two spaces and
                // "ab" become "ab" and two spaces. The display entry was stored above and is
                // written again to match.
                text = text.substr(first) + std::string(first, ' ');
                node.display[static_cast<std::size_t>(instance - 1)] = text;
            }
        }
        if (variable) variable->assign(text, instance);
        break;
    }
    if (forcesMode) keyboard.insertMode = insertBefore;
    if (pushedNumLock) popNumLock();
    return next;
}

// ---------------------------------------------------------------------------
// The pause field.

int pauseField(OpenScreen& s, int current) {
    const int element = s.field(current).element;
    const auto& p = std::get<PauseField>(s.element(element));
    const std::string prompt = valueText(s, p.promptRef);
    const int width = static_cast<int>(prompt.size());
    const ScreenArea at = instanceArea(s, element, currentInstance(s, element));
    setLastArea({at.row, at.col, 1, width});
    std::optional<SavedRect> under;
    // An empty prompt draws nothing and has nothing to restore, but the field still waits for a
    // key.
    if (width != 0) {
        under = saveRect(at.row, at.col, 1, width);
        writeCells(at.row, at.col, width, prompt, s.shownColour[static_cast<std::size_t>(element)],
                   writeColour | writeTransparent);
    }
    const KeyCode key = readKey();
    if (under) restoreRect(*under);
    // From field 1 a step back gives 0, which accept still sees as backwards because it is below
    // the current number.
    return (key == keyEsc || key == keyUp) ? current - 1 : current + 1;
}

// ---------------------------------------------------------------------------
// The list field.

int listField(OpenScreen& s, int current) {
    FieldNode& node = s.field(current);
    const int element = node.element;
    const auto& list = std::get<ListField>(s.element(element));
    const RepeatGroup* group = groupOf(s, element);
    // Each instance of the repeat group is one place for the bar. Counts below 1 are taken as 1,
    // so down 5 and across 0 give a shape of 5 by 1, and a field without a group has 1 by 1.
    const ListShape shape{group ? std::max<int>(1, group->down) : 1, group ? std::max<int>(1, group->across) : 1,
                          (list.flags & flagWrap) != 0};
    const int rows = shape.rows();
    auto& keyboard = keyboardState();
    // Only a selection sets this again; leaving over the edge stores the row in the variable but
    // keeps the choice at 0.
    keyboard.menuChoice = 0;

    const Variable* rowVariable = useVariable(s, element);
    // The field's own variable goes before the group's index. The one found here gives the
    // starting row and also receives the final one.
    if (!rowVariable && group) rowVariable = variableFor(s, group->indexRef);
    int n = rowVariable ? static_cast<int>(rowVariable->numberValue()) : 1;
    if (n < 1 || n > rows) n = 1;

    auto bar = [&](int row) { return instanceArea(s, element, row); };
    // A row counts as blank by what the screen shows in its area, so the rows must be drawn before
    // the list is accepted.
    auto blank = [&](int row) {
        const ScreenArea a = bar(row);
        return areaIsBlank(a.row, a.col, a.height, a.width);
    };
    // A blank starting row gives way to the first filled row from the top, not the nearest:
    // starting at 4 with rows 2 and 5 filled, the bar goes to 2.
    if (blank(n)) {
        int found = 0;
        for (int row = 1; row <= rows && found == 0; ++row)
            if (!blank(row)) found = row;
        if (found == 0) {
            // Without this, the search for a visited field when moving back would stop at the
            // empty list.
            node.visited = false;  // an empty list is passed over
            return current + 1;
        }
        n = found;
    }
    const std::uint8_t colour = highlightOf(s, element);
    s.helpTopic = list.helpRef;
    auto store = [&](int row) {
        if (rowVariable) rowVariable->setNumber(row);
    };
    for (;;) {
        const ScreenArea a = bar(n);
        setLastArea(a);
        const SavedRect under = saveRect(a.row, a.col, a.height, a.width);
        recolour(a.row, a.col, a.height, a.width, colour);
        const KeyCode key = readKey();
        // The bar is taken off before the key is acted on, so the blank test and each return find
        // the screen as it was.
        restoreRect(under);
        const ListStep step = listKey(shape, n, key, blank);
        switch (step.action) {
            case ListAction::show: n = step.row; continue;
            case ListAction::beep: beep(); continue;
            case ListAction::back: return current - 1;
            case ListAction::edge: store(step.row); return current + 1;
            case ListAction::select:
                store(step.row);
                // Every display entry gets the chosen row, and there is at least one: with three
                // entries and row 2, all three become "2".
                node.display.assign(std::max<std::size_t>(1, node.display.size()), std::to_string(step.row));
                // With the alert flag set, the row is still stored, but no choice is reported.
                if (!keyboard.alertFlag) keyboard.menuChoice = static_cast<std::uint16_t>(step.row);
                return current + 1;
        }
    }
}


}  // namespace cantidex::screen::detail
