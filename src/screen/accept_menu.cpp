// The menu field of the accept loop: the item the bar starts on, the bar
// moving between items by their links and by first letters or hot keys,
// and what choosing an item, or leaving without a choice, leaves in the
// field's variable, its display and the menu choice.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "screen/accept_internal.h"
#include "screen/keyboard.h"
#include "screen/screens.h"
#include "screen/selection.h"
#include "screen/video.h"

namespace cantidex::screen::detail {

using namespace platform;

namespace {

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

}  // namespace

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


}  // namespace cantidex::screen::detail
