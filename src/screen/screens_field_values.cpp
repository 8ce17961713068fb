// Fields and text slots as screen-resident values: a field's variable shown
// in it (displayFields), the shown copies stored back (updateFields), fields
// blanked (eraseFields), and a slot or field written or read at its current
// instance.

#include <algorithm>
#include <string>
#include <utility>

#include "screen/screens.h"
#include "screen/screens_internal.h"

namespace cantidex::screen {

using namespace detail;

namespace {

// Both drawing and erasing go through here. The text is cut or padded to the full width of the
// area, so a short value also covers the tail of a longer one shown before: "ab" in a five-cell
// field is written as "ab" and three spaces.
void writeValue(const ScreenArea& at, std::string_view text, std::uint8_t colour) {
    // A field without a picture has width 0 from fieldWidth, so it draws nothing.
    if (at.width <= 0) return;
    const std::string cells = fitted(text, at.width);
    writeCells(at.row, at.col, at.width, cells, colour, writeColour | writeTransparent);
}

// Field range from the arguments: both omitted all fields; last omitted the first alone.
std::pair<int, int> fieldRange(int first, int last) {
    // The caller must have checked that a screen is open. Bounds may come in either order, so 5
    // and 2 give {2, 5}. A lone field that resolves to 0 gives {1, 0}, whose first bound is above
    // its last, so the callers' loops do not run.
    const int count = fieldCount();
    if (omittedArg(first) && omittedArg(last)) return {1, count};
    int from = omittedArg(first) ? 1 : effectiveField(first);
    int to = omittedArg(last) ? from : effectiveField(last);
    if (from > to) std::swap(from, to);
    return {std::max(from, 1), std::min(to, count)};
}

// Draws each item at every instance of its group, not just the current one, in the resolved colour
// kept under the item's element number.
void drawMenuItems(OpenScreen& screen, const FieldNode& node) {
    for (const MenuItemRecord& item : node.items) {
        const std::string text = elementText(screen.element(item.element));
        const std::uint8_t colour = screen.shownColour[item.element];
        for (int i = 1; i <= instancesOf(screen, item.element); ++i) {
            const ScreenArea at = instanceArea(screen, item.element, i);
            // An item with no text gets only its colour over the cells of its area; the characters
            // are not written.
            if (text.empty()) recolour(at.row, at.col, 1, at.width, colour);
            else writeCells(at.row, at.col, static_cast<int>(text.size()), text, colour, writeColour | writeTransparent);
        }
    }
}

// A menu field shows its value by its items: the item whose text is the
// value becomes current, and a menu with a picture shows that item.
void displayMenuField(OpenScreen& screen, FieldNode& node, const Variable& variable, int instances) {
    // Three steps in order: keep the value in the display copies, draw the items, then find the
    // item that matches. The search must come before the picture part, which shows the item
    // currentItem points at.
    const Element& element = screen.element(node.element);
    const std::string value = variable.value();
    node.display.assign(static_cast<std::size_t>(instances), value);
    drawMenuItems(screen, node);
    for (std::size_t i = 0; i < node.items.size(); ++i) {
        // The item text is brought to the length of the value before comparing, so a value "Yes"
        // with two trailing spaces matches the item "Yes". An item longer than the value is
        // compared by its leading part alone.
        const std::string text = fitted(elementText(screen.element(node.items[i].element)), static_cast<int>(value.size()));
        if (text == value) {
            // The first match wins. When no item matches, currentItem keeps its former index.
            node.currentItem = static_cast<int>(i);
            break;
        }
    }
    // Without a picture the field has no cells of its own, and the drawn items are all there is to
    // see.
    if (!pictureFor(screen, pictureRefOf(element))) return;
    std::string shown = value;
    // The item's full text is shown rather than the value, which may be a shortened form of it.
    // With no items the value itself is shown.
    if (!node.items.empty()) shown = elementText(screen.element(node.items[static_cast<std::size_t>(node.currentItem)].element));
    writeValue(instanceArea(screen, node.element, currentInstance(screen, node.element)), shown,
               screen.shownColour[node.element]);
}

}  // namespace

void displayFields(int first, int last) {
    OpenScreen* screen = currentScreen();
    if (!screen) return;
    const auto [from, to] = fieldRange(first, last);
    for (int f = from; f <= to; ++f) {
        FieldNode& node = screen->field(f);
        const Element& element = screen->element(node.element);
        const std::uint8_t kind = kindOf(element);
        // Pause and list fields are passed over here and in updateFields, so their display copies
        // are not touched by either.
        if (kind == kindPauseField || kind == kindListField) continue;
        const Variable* variable = variableFor(*screen, useRefOf(element));
        if (!variable) continue;
        const int instances = instancesOf(*screen, node.element);
        // Sized to the drawn instances because updateFields stores back as many values as there
        // are slots.
        node.display.resize(static_cast<std::size_t>(instances));
        if (kind == kindMenuField) {
            displayMenuField(*screen, node, *variable, instances);
            continue;
        }
        for (int i = 1; i <= instances; ++i) {
            const std::string value = variable->value(i);
            // The slot keeps the whole value, while the cells get it cut to the field's width. A
            // later updateFields therefore does not shorten a value that is wider than its field.
            // Instances count from 1 and slots from 0.
            node.display[static_cast<std::size_t>(i - 1)] = value;
            writeValue(instanceArea(*screen, node.element, i), value, screen->shownColour[node.element]);
        }
    }
}

void updateFields(int first, int last) {
    OpenScreen* screen = currentScreen();
    if (!screen) return;
    const auto [from, to] = fieldRange(first, last);
    for (int f = from; f <= to; ++f) {
        FieldNode& node = screen->field(f);
        const Element& element = screen->element(node.element);
        const std::uint8_t kind = kindOf(element);
        if (kind == kindPauseField || kind == kindListField) continue;
        const Variable* variable = variableFor(*screen, useRefOf(element));
        if (!variable) continue;
        // The source is the display copy, not the screen cells, so text placed by assignField is
        // not stored by this. A field whose display is still empty stores nothing. Slot 0 goes to
        // instance 1.
        for (std::size_t i = 0; i < node.display.size(); ++i) variable->assign(node.display[i], static_cast<int>(i) + 1);
    }
}

void eraseFields(int first, int last) {
    OpenScreen* screen = currentScreen();
    if (!screen) return;
    const auto [from, to] = fieldRange(first, last);
    for (int f = from; f <= to; ++f) {
        FieldNode& node = screen->field(f);
        const Element& element = screen->element(node.element);
        const std::uint8_t kind = kindOf(element);
        if (kind == kindPauseField) continue;
        const int instances = instancesOf(*screen, node.element);
        for (int i = 1; i <= instances; ++i) {
            const ScreenArea at = instanceArea(*screen, node.element, i);
            // A list covers several rows, so each is blanked in turn: a bar height of 5 gives five
            // writes. Other fields take a single pass, even where the height is 0.
            for (int r = 0; r < std::max(1, at.height); ++r) writeValue({at.row + r, at.col, 1, at.width}, "", screen->shownColour[node.element]);
        }
        // A list is cleared on the screen only; its variable keeps its contents.
        if (kind == kindListField) continue;
        if (const Variable* variable = variableFor(*screen, useRefOf(element))) {
            // This runs over every element of the variable, which may be more than the instances
            // drawn on the screen.
            for (int i = 1; i <= variable->count(); ++i) variable->assign("", i);
            // Each copy keeps its length and turns to spaces, so a following updateFields stores
            // blanks instead of bringing the old value back.
            for (std::string& copy : node.display) copy.assign(copy.size(), ' ');
        }
    }
}

void assignText(const Element& element, std::string_view text) {
    const int number = elementNumber(element);
    // The number is also 0 when no screen is open, so currentScreen() is not null past this test.
    if (number == 0) return;
    const OpenScreen& screen = *currentScreen();
    const ScreenArea at = instanceArea(screen, number, currentInstance(screen, number));
    writeValue(at, text, screen.shownColour[static_cast<std::size_t>(number)]);
}

std::string readText(const Element& element) {
    const int number = elementNumber(element);
    // The caller still gets a string of the slot's length when the element is not on the current
    // screen.
    if (number == 0) return std::string(static_cast<std::size_t>(textLengthOf(element)), ' ');
    const OpenScreen& screen = *currentScreen();
    const ScreenArea at = instanceArea(screen, number, currentInstance(screen, number));
    std::string text = readCells(at.row, at.col, at.width);
    // Makes the result exactly as long as the area is wide, whatever number of characters
    // readCells returned.
    text.resize(static_cast<std::size_t>(std::max(0, at.width)), ' ');
    return text;
}

void assignField(int field, std::string_view text) {
    OpenScreen* screen = currentScreen();
    if (!screen) return;
    // Relative numbers are resolved first, because the range test below holds only for plain field
    // numbers.
    field = effectiveField(field);
    if (field < 1 || field > fieldCount()) return;
    assignText(screen->fieldElement(field), text);
}

std::string readField(int field) {
    OpenScreen* screen = currentScreen();
    if (!screen) return {};
    field = effectiveField(field);
    // An unknown field gives an empty string, unlike readText, which gives spaces for an element
    // it cannot place.
    if (field < 1 || field > fieldCount()) return {};
    return readText(screen->fieldElement(field));
}

}  // namespace cantidex::screen
