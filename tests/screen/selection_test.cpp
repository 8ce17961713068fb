#include "screen/selection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace cantidex::screen {
namespace {

using namespace platform;

// A list whose rows from `firstBlank` on are blank.
auto blankFrom(int firstBlank) {
    return [firstBlank](int row) { return row >= firstBlank; };
}

TEST(ListBar, DownOverBlankRowsCompletesAtTheBottomEdge) {
    const ListShape list{15, 1, false};
    const ListStep step = listKey(list, 9, keyDown, blankFrom(10));
    EXPECT_EQ(step.action, ListAction::edge);
    EXPECT_EQ(step.row, 15);
}

TEST(ListBar, TheKeysOfAOneColumnList) {
    struct Case {
        int row;
        KeyCode key;
        ListAction action;
        int to;
    };
    const ListShape list{15, 1, false};
    const std::vector<Case> cases = {
        {1, keyUp, ListAction::edge, 1},
        {1, keyShiftTab, ListAction::back, 1},
        {4, keyEnter, ListAction::select, 4},
        {4, keyDel, ListAction::select, 4},
        {4, keyIns, ListAction::select, 4},
        {4, keyPgDn, ListAction::select, 4},
        {4, keyCtrlPgUp, ListAction::select, 4},
        {4, 'b', ListAction::select, 4},
        {4, 0x82, ListAction::select, 4},
        {4, keyEsc, ListAction::back, 4},
        {4, keyDown, ListAction::show, 5},
        {4, keyUp, ListAction::show, 3},
        {4, keyLeft, ListAction::show, 3},    // one column: as Shift-Tab
        {4, keyRight, ListAction::show, 5},   // as Tab
        {1, keyLeft, ListAction::back, 1},
        {9, keyRight, ListAction::edge, 15},  // over the blank rows to the last
        {9, keyTab, ListAction::edge, 15},
        {5, keyHome, ListAction::show, 1},
        {5, keyEnd, ListAction::show, 9},     // the last row that is not blank
        {4, keyF1, ListAction::beep, 4},
        {4, ctrlKey('A'), ListAction::beep, 4},
    };
    for (const auto& c : cases) {
        const ListStep step = listKey(list, c.row, c.key, blankFrom(10));
        EXPECT_EQ(step.action, c.action) << "row " << c.row << " key 0x" << std::hex << c.key;
        EXPECT_EQ(step.row, c.to) << "row " << c.row << " key 0x" << std::hex << c.key;
    }
}

TEST(ListBar, WrapAroundAndColumns) {
    const ListShape wrapping{5, 1, true};
    EXPECT_EQ(listKey(wrapping, 5, keyDown, blankFrom(99)).row, 1);
    EXPECT_EQ(listKey(wrapping, 1, keyUp, blankFrom(99)).row, 5);
    EXPECT_EQ(listKey(wrapping, 1, keyShiftTab, blankFrom(99)).row, 5);
    EXPECT_EQ(listKey(wrapping, 3, keyDown, blankFrom(4)).row, 1);  // over 4 and 5 to the top

    const ListShape grid{3, 2, false};  // rows 1-3 in the first column, 4-6 in the second
    EXPECT_EQ(listKey(grid, 2, keyRight, blankFrom(99)).row, 5);
    EXPECT_EQ(listKey(grid, 5, keyRight, blankFrom(99)).row, 2);    // back to the first column
    EXPECT_EQ(listKey(grid, 2, keyLeft, blankFrom(99)).row, 5);
    EXPECT_EQ(listKey(grid, 3, keyDown, blankFrom(99)).action, ListAction::edge);
    EXPECT_EQ(listKey(grid, 3, keyTab, blankFrom(99)).row, 4);
    EXPECT_EQ(listKey(grid, 2, keyRight, blankFrom(5)).row, 2);     // 5 blank: across again
}

struct Place {
    int row, col, length;
};

std::vector<MenuItemPlace> places(std::initializer_list<Place> list) {
    std::vector<MenuItemPlace> items;
    for (const auto& p : list) items.push_back({p.row, p.col, p.length});
    return items;
}

TEST(MenuNeighbours, OneColumnMovesInRowOrderAndWrapsWithTheFlag) {
    // Eight items in one column, as the main menu has them.
    std::vector<MenuItemPlace> items;
    for (int i = 0; i < 8; ++i) items.push_back({6 + 2 * i, 25, 30});
    const auto wrap = menuNeighbours(items, true);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(wrap[i].up, (i + 7) % 8) << i;
        EXPECT_EQ(wrap[i].down, (i + 1) % 8) << i;
        // Nothing beside it: the nearest item of all, the earlier one of two.
        EXPECT_EQ(wrap[i].left, i == 0 ? 1 : i - 1) << i;
        EXPECT_EQ(wrap[i].right, i == 0 ? 1 : i - 1) << i;
    }
    const auto plain = menuNeighbours(items, false);
    EXPECT_EQ(plain[0].up, -1);
    EXPECT_EQ(plain[7].down, -1);
    EXPECT_EQ(plain[3].up, 2);
    EXPECT_EQ(plain[3].down, 4);
    // An item with no other item near enough is its own left and right.
    const auto alone = menuNeighbours(places({{1, 1, 5}, {25, 80, 1}}), false);
    EXPECT_EQ(alone[0].left, 0);
    EXPECT_EQ(alone[0].right, 0);
    EXPECT_EQ(alone[0].down, -1);
    EXPECT_EQ(alone[1].left, 1);
    EXPECT_EQ(alone[1].up, -1);
}

TEST(MenuNeighbours, RowsAndColumns) {
    //   0: A (1,1)    1: B (1,20)   2: C (1,40)
    //   3: D (3,1)                  4: E (3,40)
    const auto items = places({{1, 1, 10}, {1, 20, 10}, {1, 40, 10}, {3, 1, 10}, {3, 40, 10}});
    const auto links = menuNeighbours(items, false);
    EXPECT_EQ(links[0].right, 1);
    EXPECT_EQ(links[2].right, 0);  // the leftmost of the row
    EXPECT_EQ(links[0].left, 2);   // the rightmost
    EXPECT_EQ(links[0].down, 3);
    EXPECT_EQ(links[3].up, 0);
    EXPECT_EQ(links[4].up, 2);
    EXPECT_EQ(links[3].right, 4);
    // B overlaps nothing below: the second pass takes the nearest below,
    // D at 6^2 + 19^2 before E at 6^2 + 20^2.
    EXPECT_EQ(links[1].down, 3);
    EXPECT_EQ(links[3].down, -1);  // nothing below stays empty
}

TEST(MenuKeys, MovingAndLeaving) {
    std::vector<MenuItemPlace> items;
    for (int i = 0; i < 8; ++i) items.push_back({6 + 2 * i, 25, 30});
    const auto wrap = menuNeighbours(items, true);
    const auto none = [](int) { return false; };
    EXPECT_EQ(menuKey(wrap, true, 0, keyUp, none).item, 7);
    EXPECT_EQ(menuKey(wrap, true, 7, keyDown, none).item, 0);
    EXPECT_EQ(menuKey(wrap, true, 3, keyEsc, none).action, MenuAction::backToStart);
    EXPECT_EQ(menuKey(wrap, true, 3, keyEnter, none).action, MenuAction::select);
    EXPECT_EQ(menuKey(wrap, true, 3, 'u', none).action, MenuAction::search);
    EXPECT_EQ(menuKey(wrap, true, 7, keyTab, none).item, 0);
    EXPECT_EQ(menuKey(wrap, true, 0, keyShiftTab, none).item, 7);
    EXPECT_EQ(menuKey(wrap, true, 5, keyHome, none).item, 0);
    EXPECT_EQ(menuKey(wrap, true, 2, keyEnd, none).item, 7);
    EXPECT_EQ(menuKey(wrap, true, 2, keyDown, [](int i) { return i == 3 || i == 4; }).item, 5);

    const auto plain = menuNeighbours(items, false);
    EXPECT_EQ(menuKey(plain, false, 0, keyUp, none).action, MenuAction::backToStart);
    EXPECT_EQ(menuKey(plain, false, 7, keyDown, none).action, MenuAction::forward);
    EXPECT_EQ(menuKey(plain, false, 7, keyTab, none).action, MenuAction::forwardReset);
    EXPECT_EQ(menuKey(plain, false, 0, keyShiftTab, none).action, MenuAction::back);
    EXPECT_EQ(menuKey(plain, false, 3, keyHome, [](int i) { return i < 2; }).item, 2);
    EXPECT_EQ(menuKey(plain, false, 3, keyEnd, [](int i) { return i == 7; }).item, 6);
    // Down past the last item with the wrap flag selects the item.
    auto noDown = plain;
    EXPECT_EQ(menuKey(noDown, true, 7, keyDown, none).action, MenuAction::select);
}

TEST(MenuLetterSearch, FindsTheNextItemWithTheLetterAfterTheCurrentOne) {
    auto key = [](char c) { return MenuItemKey{std::nullopt, static_cast<std::uint8_t>(c)}; };
    const std::vector<MenuItemKey> items = {key('1'), key('U'), key('H'), key('U'), key('Q'),
                                            MenuItemKey{std::nullopt, std::nullopt}};
    EXPECT_EQ(menuLetterSearch(items, 0, 'u'), 1);
    EXPECT_EQ(menuLetterSearch(items, 1, 'u'), 3);
    EXPECT_EQ(menuLetterSearch(items, 3, 'U'), 1);   // round from the end
    EXPECT_EQ(menuLetterSearch(items, 1, 'h'), 2);
    EXPECT_EQ(menuLetterSearch(items, 2, 'h'), 2);   // ends with the item itself
    EXPECT_EQ(menuLetterSearch(items, 0, 'z'), std::nullopt);
    EXPECT_EQ(menuLetterSearch(items, 0, keyPgUp), std::nullopt);
    const std::vector<MenuItemKey> hot = {key('a'), MenuItemKey{KeyCode{keyF1}, 'b'}};
    EXPECT_EQ(menuLetterSearch(hot, 0, keyF1), 1);
    EXPECT_EQ(menuLetterSearch(hot, 0, 'b'), std::nullopt);
}

}  // namespace
}  // namespace cantidex::screen
