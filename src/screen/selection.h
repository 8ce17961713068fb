#pragma once
// How a selection bar moves: over the rows of a list and over the items of
// a menu, passing over blank ones, and the neighbour links that let a menu
// move up, down, left and right. Pure: the handlers draw and read keys.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/key_codes.h"

namespace cantidex::screen {

using platform::KeyCode;

// ---------------------------------------------------------------------------
// Lists: down * across rows numbered down the columns from 1.

struct ListShape {
    int down = 1;    // rows per column
    int across = 1;  // columns
    bool wrap = false;
    int rows() const { return down * across; }
};

enum class ListAction : std::uint8_t {
    show,    // the bar moves to (or stays on) `row` and waits for the next key
    select,  // `row` is chosen
    edge,    // the bar tried to leave the list: `row` is kept, nothing chosen
    back,    // back to the previous field
    beep,    // the key means nothing here; the bar stays
};

struct ListStep {
    ListAction action;
    int row;
};

// What `key` does with the bar on `row`; `blank(n)` tells whether row n is
// blank (blank rows cannot carry the bar).
ListStep listKey(const ListShape& shape, int row, KeyCode key, const std::function<bool(int)>& blank);

// ---------------------------------------------------------------------------
// Menus: items numbered from 0 in element order here.

struct MenuItemPlace {
    int row = 0;
    int col = 0;
    int length = 0;
};

struct MenuLinks {
    int up = -1, down = -1, left = -1, right = -1;  // -1: none
};

// The four neighbours of every item, computed once when the menu's screen
// opens. `wrap` is the menu's wrap-around flag.
std::vector<MenuLinks> menuNeighbours(const std::vector<MenuItemPlace>& items, bool wrap);

enum class MenuAction : std::uint8_t {
    show,          // the bar moves to `item` and waits for the next key
    select,        // `item` is chosen
    forward,       // on to the next field without a choice (bar left on `item`)
    forwardReset,  // the same, showing the menu variable's value again (Tab past the last item)
    back,          // back to the previous field (Shift-Tab before the first item)
    backToStart,   // Esc: the starting item is current again; back to the previous field
    search,        // not a movement key: search the items for it
};

struct MenuStep {
    MenuAction action;
    int item;
};

// What a movement key does with the bar on `item`; other keys give `search`.
MenuStep menuKey(const std::vector<MenuLinks>& links, bool wrap, int item, KeyCode key,
                 const std::function<bool(int)>& blank);

// The letter search: the items after `item` in element order, wrapping
// round, ending with `item` itself. An item's key is its hot key, or the
// first non-blank character of its text; letters match in either case.
// nullopt when no item has the key.
struct MenuItemKey {
    std::optional<KeyCode> hotKey;
    std::optional<std::uint8_t> firstCharacter;  // none: the text is blank
};

std::optional<int> menuLetterSearch(const std::vector<MenuItemKey>& items, int item, KeyCode key);

}  // namespace cantidex::screen
