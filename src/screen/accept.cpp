#include "screen/accept.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "files/errors.h"
#include "screen/keyboard.h"
#include "screen/line_editor.h"
#include "screen/screens.h"
#include "screen/selection.h"
#include "screen/video.h"

namespace cantidex::screen {

using namespace platform;

namespace {

constexpr std::uint16_t noOpenScreen = 58;

// ---------------------------------------------------------------------------
// Small helpers on the current screen.

// A value a descriptor names, as text: a constant's text or a variable's value.
std::string valueText(const OpenScreen& s, DescriptorId id) {
    const Descriptor* d = lookUp(s.owner, id);
    if (!d) return {};
    if (d->kind == Descriptor::Kind::constant) return d->constant;
    if (d->kind == Descriptor::Kind::variable && !d->variable.isNone()) return d->variable.value();
    return {};
}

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

// The repeat group of a field, when the field repeats with it.
const RepeatGroup* repeatOf(const OpenScreen& s, int field) { return groupOf(s, s.fields[static_cast<std::size_t>(field - 1)].element); }

bool isList(const OpenScreen& s, int field) { return kindOf(s.fieldElement(field)) == kindListField; }

// The raw value of a group's index variable (0 without one).
std::int32_t groupIndex(const OpenScreen& s, const RepeatGroup& group) {
    const Variable* v = variableFor(s, group.indexRef);
    return v ? v->numberValue() : 0;
}

void setGroupIndex(const OpenScreen& s, const RepeatGroup& group, std::int32_t value) {
    if (const Variable* v = variableFor(s, group.indexRef)) v->setNumber(value);
}

void setLastArea(const ScreenArea& area) { displayState().lastArea = area; }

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
    setCursorShape(cursorShapeFor(k.insertMode != 0 ? CursorKind::insert
                                  : numeric          ? CursorKind::numeric
                                                     : CursorKind::normal));
}

// Edits text in place; returns the field to go to.
int runLineEditor(const EditorField& f, std::string& text) {
    if (f.row < 1 || f.row > screenRows || f.col < 1 || f.width < 1) return f.field;
    const int width = std::min(f.width, screenCols - f.col + 1);
    LineEdit edit = startLineEdit(text, width, f.field, f.upperCase, f.numeric, f.autoAdvance);
    const std::uint8_t former = videoState().frame.at(f.row, f.col).attribute;
    showEditCursor(f.numeric);
    auto& keyboard = keyboardState();
    while (edit.result == f.field) {
        scrollToCursor(edit);
        writeCells(f.row, f.col, edit.width, visibleText(edit), f.colour, writeColour);
        setCursorPosition(f.row, std::min(screenCols, f.col + edit.cursor - edit.first));
        const EditEffect effect = editKey(edit, readKey(), keyboard.insertMode);
        if (effect.beep) beep();
        if (effect.insertToggled) showEditCursor(f.numeric);
    }
    hideCursor();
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
        if (variable->isNumber() && static_cast<int>(text.size()) < width) text.resize(static_cast<std::size_t>(width), ' ');
    } else if (instance - 1 < static_cast<int>(node.display.size())) {
        text = node.display[static_cast<std::size_t>(instance - 1)];
    } else {
        text.assign(static_cast<std::size_t>(std::max(width, 1)), ' ');
    }

    setLastArea({at.row, at.col, 1, width});
    s.helpTopic = e.helpRef;
    auto& keyboard = keyboardState();
    const std::uint8_t insertBefore = keyboard.insertMode;
    const bool forcesMode = (e.flags & (flagInsert | flagOvertype)) != 0;
    if (e.flags & flagInsert) keyboard.insertMode = 1;
    else if (e.flags & flagOvertype) keyboard.insertMode = 0;
    const bool pushedNumLock = (e.flags & flagNumLock) && keyboard.numLockControl && pushNumLockOn();

    const EditorField f{at.row, at.col, width, current, (e.flags & flagAutoComplete) != 0,
                        (e.flags & flagUpperCase) != 0, variable && variable->isNumber(), highlightOf(s, element)};
    int next = current;
    for (;;) {
        next = runLineEditor(f, text);
        if (next <= current) break;
        if (node.display.size() < static_cast<std::size_t>(instance)) node.display.resize(static_cast<std::size_t>(instance));
        node.display[static_cast<std::size_t>(instance - 1)] = text;
        if (keyboard.alertFlag) break;
        if ((e.flags & flagRequired) && isBlankText(text)) {
            refuseBlank(f, static_cast<int>(text.size()));
            continue;
        }
        if (e.flags & flagLeftJustify) {
            const auto first = text.find_first_not_of(' ');
            if (first != std::string::npos && first > 0) {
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
    if (width != 0) {
        under = saveRect(at.row, at.col, 1, width);
        writeCells(at.row, at.col, width, prompt, s.shownColour[static_cast<std::size_t>(element)],
                   writeColour | writeTransparent);
    }
    const KeyCode key = readKey();
    if (under) restoreRect(*under);
    return (key == keyEsc || key == keyUp) ? current - 1 : current + 1;
}

// ---------------------------------------------------------------------------
// The list field.

int listField(OpenScreen& s, int current) {
    FieldNode& node = s.field(current);
    const int element = node.element;
    const auto& list = std::get<ListField>(s.element(element));
    const RepeatGroup* group = groupOf(s, element);
    const ListShape shape{group ? std::max<int>(1, group->down) : 1, group ? std::max<int>(1, group->across) : 1,
                          (list.flags & flagWrap) != 0};
    const int rows = shape.rows();
    auto& keyboard = keyboardState();
    keyboard.menuChoice = 0;

    const Variable* rowVariable = useVariable(s, element);
    if (!rowVariable && group) rowVariable = variableFor(s, group->indexRef);
    int n = rowVariable ? static_cast<int>(rowVariable->numberValue()) : 1;
    if (n < 1 || n > rows) n = 1;

    auto bar = [&](int row) { return instanceArea(s, element, row); };
    auto blank = [&](int row) {
        const ScreenArea a = bar(row);
        return areaIsBlank(a.row, a.col, a.height, a.width);
    };
    if (blank(n)) {
        int found = 0;
        for (int row = 1; row <= rows && found == 0; ++row)
            if (!blank(row)) found = row;
        if (found == 0) {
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
        restoreRect(under);
        const ListStep step = listKey(shape, n, key, blank);
        switch (step.action) {
            case ListAction::show: n = step.row; continue;
            case ListAction::beep: beep(); continue;
            case ListAction::back: return current - 1;
            case ListAction::edge: store(step.row); return current + 1;
            case ListAction::select:
                store(step.row);
                node.display.assign(std::max<std::size_t>(1, node.display.size()), std::to_string(step.row));
                if (!keyboard.alertFlag) keyboard.menuChoice = static_cast<std::uint16_t>(step.row);
                return current + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// The menu field.

struct Menu {
    OpenScreen& s;
    FieldNode& node;
    int element;
    const MenuField& field;
    const Variable* variable;

    int count() const { return static_cast<int>(node.items.size()); }
    const MenuItemRecord& item(int i) const { return node.items[static_cast<std::size_t>(i)]; }
    const MenuItem& itemElement(int i) const { return std::get<MenuItem>(s.element(item(i).element)); }
    std::string value(int i) const { return elementText(s.element(item(i).element)); }
    bool blank(int i) const {
        const MenuItemRecord& r = item(i);
        return areaIsBlank(r.row, r.col, 1, r.length);
    }
    // The menu field's own display (a menu with a picture shows the item under the bar).
    void showOwn(const std::string& text, bool active) const {
        if (!hasPicture(s, element)) return;
        const ScreenArea at = instanceArea(s, element, currentInstance(s, element));
        if (at.width <= 0) return;
        std::string cells = text.substr(0, static_cast<std::size_t>(at.width));
        cells.resize(static_cast<std::size_t>(at.width), ' ');
        const std::uint8_t colour = active ? highlightOf(s, element) : s.shownColour[static_cast<std::size_t>(element)];
        writeCells(at.row, at.col, at.width, cells, colour, writeColour | writeTransparent);
    }
    std::string shownValue(int i) const {
        const MenuItem& m = itemElement(i);
        return m.showRef != noDescriptor ? valueText(s, m.showRef) : value(i);
    }
    void makeCurrent(int i, bool active) const {
        node.currentItem = i;
        showOwn(shownValue(i), active);
    }
    MenuItemKey keyOf(int i) const {
        MenuItemKey key;
        const std::string text = value(i);
        const auto first = text.find_first_not_of(' ');
        if (first != std::string::npos) key.firstCharacter = static_cast<std::uint8_t>(text[first]);
        const MenuItem& m = itemElement(i);
        if (m.hotKeyRef != noDescriptor)
            if (const auto n = valueNumber(s, m.hotKeyRef)) key.hotKey = static_cast<KeyCode>(*n);
        return key;
    }
};

// The item whose text begins with the variable's value; the first item
// when none does or there is no value.
int itemMatching(const Menu& menu, const std::string& wanted) {
    if (wanted.empty()) return 0;
    for (int i = 0; i < menu.count(); ++i) {
        std::string text = menu.value(i);
        text.resize(wanted.size(), ' ');
        if (text == wanted) return i;
    }
    return 0;
}

// The item the bar starts on: the one matching the variable, else the first
// that is not blank; none when every item is blank (or there are none).
std::optional<int> startingItem(const Menu& menu, const std::string& wanted) {
    const int start = itemMatching(menu, wanted);
    if (menu.count() > 0 && !menu.blank(start)) return start;
    for (int i = 0; i < menu.count(); ++i)
        if (!menu.blank(i)) return i;
    return std::nullopt;
}

std::vector<MenuLinks> linksOf(const FieldNode& node) {
    std::vector<MenuLinks> links;
    for (const MenuItemRecord& r : node.items) links.push_back({r.up, r.down, r.left, r.right});
    return links;
}

std::vector<MenuItemKey> keysOf(const Menu& menu) {
    std::vector<MenuItemKey> keys;
    for (int i = 0; i < menu.count(); ++i) keys.push_back(menu.keyOf(i));
    return keys;
}

// Shows the bar on an item and waits for a key; the item gets its own
// colours back before the key is looked at.
KeyCode keyOnItem(const Menu& menu, int at) {
    menu.makeCurrent(at, true);
    const MenuItemRecord& r = menu.item(at);
    setLastArea({r.row, r.col, 1, r.length});
    const MenuItem& m = menu.itemElement(at);
    menu.s.helpTopic = m.helpRef != noDescriptor ? m.helpRef : menu.field.helpRef;
    const std::uint8_t former = videoState().frame.at(r.row, r.col).attribute;
    recolour(r.row, r.col, 1, r.length, resolveColour(menu.s.highlightColour[r.element], true));
    const KeyCode key = readKey();
    recolour(r.row, r.col, 1, r.length, former);
    return key;
}

// How the field was entered: its number, the variable's value then, and the
// item the bar started on.
struct MenuEntry {
    int field = 0;
    std::string wanted;
    int start = 0;
};

// Item `i` chosen: the choice and the variable take it unless an alert
// came, and the field moves on.
int selectItem(const Menu& menu, const MenuEntry& entry, int i) {
    auto& keyboard = keyboardState();
    if (!keyboard.alertFlag) {
        keyboard.menuChoice = static_cast<std::uint16_t>(i + 1);
        if (menu.variable) menu.variable->assign(menu.value(i));
    }
    menu.node.currentItem = i;
    menu.node.display.assign(std::max<std::size_t>(1, menu.node.display.size()), menu.value(i));
    menu.showOwn(menu.shownValue(i), false);
    return entry.field + 1;
}

// The field to go to for a step that leaves the menu (every step but show
// and search).
int leaveMenu(const Menu& menu, const MenuEntry& entry, const MenuStep& step) {
    switch (step.action) {
        case MenuAction::select: return selectItem(menu, entry, step.item);
        case MenuAction::forward: menu.makeCurrent(step.item, false); return entry.field + 1;
        case MenuAction::forwardReset:
            menu.node.currentItem = step.item;
            menu.showOwn(entry.wanted, false);
            return entry.field + 1;
        case MenuAction::back: menu.makeCurrent(step.item, false); return entry.field - 1;
        case MenuAction::backToStart: menu.makeCurrent(entry.start, false); return entry.field - 1;
        case MenuAction::show:
        case MenuAction::search: break;
    }
    return entry.field;
}

int menuField(OpenScreen& s, int current) {
    FieldNode& node = s.field(current);
    const int element = node.element;
    const Menu menu{s, node, element, std::get<MenuField>(s.element(element)), useVariable(s, element)};
    keyboardState().menuChoice = 0;
    const std::string wanted = menu.variable ? menu.variable->value() : std::string();
    const std::optional<int> start = startingItem(menu, wanted);
    if (!start) {
        node.visited = false;
        if (menu.variable) menu.variable->assign("");
        return current + 1;
    }
    const MenuEntry entry{current, wanted, *start};
    const std::vector<MenuLinks> links = linksOf(node);
    const bool wrap = (menu.field.flags & flagWrap) != 0;
    auto blank = [&](int i) { return menu.blank(i); };

    int at = *start;
    for (;;) {
        const KeyCode key = keyOnItem(menu, at);
        const MenuStep step = menuKey(links, wrap, at, key, blank);
        if (step.action == MenuAction::show) {
            at = step.item;
            continue;
        }
        if (step.action != MenuAction::search) return leaveMenu(menu, entry, step);
        const auto found = menuLetterSearch(keysOf(menu), at, key);
        if (!found) {
            beep();
            continue;
        }
        at = *found;
        menu.makeCurrent(at, true);
        if (menu.field.flags & flagAutoComplete) return selectItem(menu, entry, at);
    }
}

// ---------------------------------------------------------------------------
// The loop.

int runField(OpenScreen& s, int current) {
    const Element& element = s.fieldElement(current);
    switch (kindOf(element)) {
        case kindEntryField:
            if (!hasPicture(s, s.field(current).element)) {
                // A place where the program takes control between fields.
                s.field(current).visited = false;
                return current + 1;
            }
            return entryField(s, current);
        case kindPauseField: return pauseField(s, current);
        case kindMenuField: return menuField(s, current);
        case kindListField: return listField(s, current);
        default: return current + 1;
    }
}

// One step back from a field, through the instances of a repeat group.
int stepBack(OpenScreen& s, int field) {
    const RepeatGroup* group = repeatOf(s, field);
    if (group && !isList(s, field) && field == group->firstField && groupIndex(s, *group) > 1) {
        setGroupIndex(s, *group, groupIndex(s, *group) - 1);
        return group->lastField;
    }
    return field - 1;
}

int clampField(const OpenScreen& s, int field) {
    const int count = static_cast<int>(s.fields.size());
    return std::clamp(field, 1, count);
}

// The program selected a field away from where the loop was: the fields in
// between are no longer visited.
void forgetFieldsPassedOver(OpenScreen& s) {
    if (s.currentField == 0 || s.previousFieldNumber == 0) return;
    const int from = std::min<int>(s.currentField, s.previousFieldNumber);
    const int to = std::max<int>(s.currentField, s.previousFieldNumber);
    if (to - from > 1)
        for (int f = from + 1; f < to; ++f) s.field(f).visited = false;
}

// Makes a field the one being accepted: a repeat group that came round
// again moves to its next instance, and the field's help and area are the
// screen's.
void enterField(OpenScreen& s, int current) {
    s.currentFieldNumber = static_cast<std::uint16_t>(current);
    FieldNode& node = s.field(current);
    const RepeatGroup* group = repeatOf(s, current);
    if (s.repeatRestarted && group) {
        s.repeatRestarted = false;
        const std::int32_t index = groupIndex(s, *group);
        setGroupIndex(s, *group, index < 1 ? 1 : index + 1);
    }
    node.visited = true;
    s.helpTopic = helpRefOf(s.fieldElement(current));
    const ScreenArea at = instanceArea(s, node.element, currentInstance(s, node.element));
    setLastArea({at.row, at.col, 1, fieldWidth(s, node.element)});
    s.completedField = static_cast<std::uint16_t>(current);
}

// A field completed forwards: the next accept starts on the next field, or
// on the group's first field again while the group has instances left.
void moveForward(OpenScreen& s, int current) {
    const RepeatGroup* group = repeatOf(s, current);
    if (group && !isList(s, current) && current == group->lastField && groupIndex(s, *group) < declaredInstances(*group)) {
        s.currentField = group->firstField;
        s.repeatRestarted = true;
    } else {
        s.currentField = current < static_cast<int>(s.fields.size()) ? current + 1 : 0;
    }
}

// The field a back reference names, when it gives a number. A relative
// field value (0x8000 up) counts from this field: 0xBFFF is the one before it.
std::optional<int> backReferenceTarget(const OpenScreen& s, int current) {
    const DescriptorId backRef = backRefOf(s.fieldElement(current));
    if (backRef == noDescriptor) return std::nullopt;
    const auto target = valueNumber(s, backRef);
    if (!target) return std::nullopt;
    int field = *target;
    if (field >= 0x8000 && field <= 0xFFFF) field = (field + 0x4000 + current) & 0xFFFF;
    return clampField(s, field);
}

// A field left backwards: to the field its back reference names, else to
// the nearest visited field before it.
void moveBack(OpenScreen& s, int current) {
    if (!repeatOf(s, current)) s.field(current).visited = false;
    if (const auto target = backReferenceTarget(s, current)) {
        s.currentField = *target;
        return;
    }
    int f = stepBack(s, current);
    while (f >= 1 && !s.field(f).visited) f = stepBack(s, f);
    if (f < 1) {
        if (current == 1) beep();  // there was no field before it
        f = 1;
    }
    s.currentField = f;
}

}  // namespace

int accept() {
    OpenScreen* screen = currentScreen();
    if (!screen) files::raiseFatal("", noOpenScreen);
    OpenScreen& s = *screen;
    const int count = static_cast<int>(s.fields.size());
    if (count == 0) return 0;
    forgetFieldsPassedOver(s);
    for (;;) {
        if (s.currentField == 0) s.currentField = count;
        const int current = s.currentField;
        enterField(s, current);
        const int next = runField(s, current);
        s.previousFieldNumber = static_cast<std::uint16_t>(current);
        if (next >= current) {
            moveForward(s, current);
            return current;
        }
        moveBack(s, current);
    }
}

void selectField(int field) {
    OpenScreen* s = currentScreen();
    if (!s || s->fields.empty()) return;
    if (field >= 0x8000) field = effectiveField(field);
    s->currentField = clampField(*s, field);
    s->repeatRestarted = false;
}

int completedField() {
    const OpenScreen* s = currentScreen();
    return s ? s->completedField : 0;
}

int menuChoice() { return keyboardState().menuChoice; }

}  // namespace cantidex::screen
