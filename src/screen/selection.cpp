#include "screen/selection.h"

#include <cstdlib>
#include <limits>

namespace cantidex::screen {

using namespace platform;

namespace {

bool selectsListRow(KeyCode key) {
    switch (key) {
        case keyEnter:
        case keyBackspace:
        case keyPgUp:
        case keyPgDn:
        case keyIns:
        case keyDel:
        case keyCtrlPgUp:
        case keyCtrlPgDn: return true;
        default: return key >= 0x20 && key <= 0xFF;
    }
}

bool movesListBar(KeyCode key) {
    switch (key) {
        case keyDown:
        case keyUp:
        case keyRight:
        case keyLeft:
        case keyTab:
        case keyShiftTab:
        case keyHome:
        case keyEnd: return true;
        default: return false;
    }
}

// One movement of the bar, before blank rows are looked at. Gives the new
// row, or an action that ends the field.
std::optional<ListStep> listMove(const ListShape& s, int& n, KeyCode key) {
    const int m = s.down;
    const int h = s.across;
    const int l = s.rows();
    switch (key) {
        case keyDown:
            if (n % m != 0) {
                ++n;
            } else if (s.wrap) {
                n = n - m + 1;
            } else {
                return ListStep{ListAction::edge, n};
            }
            break;
        case keyUp:
            if (m > 1 && n % m != 1) {
                --n;
            } else if (s.wrap) {
                n = n + m - 1;
            } else {
                return ListStep{ListAction::edge, n};
            }
            break;
        case keyRight: n = n + m <= l ? n + m : n - m * (h - 1); break;
        case keyLeft: n = n > m ? n - m : n + m * (h - 1); break;
        case keyTab:
            if (n < l) {
                ++n;
            } else if (s.wrap) {
                n = 1;
            } else {
                return ListStep{ListAction::edge, n};
            }
            break;
        case keyShiftTab:
            if (n > 1) {
                --n;
            } else if (s.wrap) {
                n = l;
            } else {
                return ListStep{ListAction::back, n};
            }
            break;
        case keyHome: n = 1; break;
        case keyEnd: n = l; break;
        default: break;
    }
    return std::nullopt;
}

}  // namespace

ListStep listKey(const ListShape& shape, int row, KeyCode key, const std::function<bool(int)>& blank) {
    if (key == keyEsc) return {ListAction::back, row};
    if (selectsListRow(key)) return {ListAction::select, row};
    if (!movesListBar(key)) return {ListAction::beep, row};
    int n = row;
    // Every movement comes round to the row it started from within a few
    // laps of the list, and that row is not blank; the bound only guards.
    for (int step = 0; step < 4 * shape.rows() + 4; ++step) {
        const int old = n;
        if (auto ends = listMove(shape, n, key)) return *ends;
        if (key == keyHome) key = keyTab;         // blank rows are passed over as Tab does
        else if (key == keyEnd) key = keyShiftTab;
        if (n == old) {
            // A single row or column: Up and Left act as Shift-Tab, Down and Right as Tab.
            if (key == keyUp || key == keyLeft) {
                key = keyShiftTab;
                continue;
            }
            if (key == keyDown || key == keyRight) {
                key = keyTab;
                continue;
            }
        }
        if (!blank(n)) return {ListAction::show, n};
    }
    return {ListAction::show, row};
}

namespace {

// The best item offered so far for one link: lower ranks are better, and
// the first offered wins a tie.
struct Candidate {
    long rank = std::numeric_limits<long>::max();
    int item = -1;

    void offer(long r, int b) {
        if (r < rank) rank = r, item = b;
    }
};

// The rank of an item on the same row, `toward` columns the link's way:
// the nearest that way first, then the farthest the other way.
long alongRowRank(long toward) { return toward > 0 ? toward : 100000 - (-toward); }

bool columnsOverlap(const MenuItemPlace& A, const MenuItemPlace& B) {
    const int aEnd = A.col + A.length - 1;
    const int bEnd = B.col + B.length - 1;
    return (B.col <= A.col && A.col <= bEnd) || (B.col <= aEnd && aEnd <= bEnd) || (A.col <= B.col && bEnd <= aEnd);
}

// The rank of an item whose columns overlap, `rowsToward` rows the link's
// way (negative: the other way, reached by wrapping): by group (nearest
// that way first, then the farthest the other way), column distance, then
// side (the link's own side first).
long acrossRowsRank(int rowsToward, long columnDistance, bool onOwnSide) {
    const long group = rowsToward > 0 ? rowsToward : 100 + (100 + rowsToward);
    const long side = onOwnSide ? 0 : 1;
    return (group * 1000 + columnDistance) * 2 + side;
}

// The first pass: left and right along the same row, up and down among
// items whose columns overlap. A link with no such item stays -1.
MenuLinks linksByRowsAndColumns(const std::vector<MenuItemPlace>& items, int a, bool wrap) {
    const MenuItemPlace& A = items[static_cast<std::size_t>(a)];
    Candidate up, down, left, right;
    for (int b = 0; b < static_cast<int>(items.size()); ++b) {
        if (b == a) continue;
        const MenuItemPlace& B = items[static_cast<std::size_t>(b)];
        if (B.row == A.row) {
            right.offer(alongRowRank(B.col - A.col), b);
            left.offer(alongRowRank(A.col - B.col), b);
        }
        if (!columnsOverlap(A, B)) continue;
        const long columnDistance = std::labs(static_cast<long>(A.col - B.col));
        const int above = A.row - B.row;  // > 0: B is above A
        if (above > 0 || wrap) up.offer(acrossRowsRank(above, columnDistance, B.col < A.col), b);
        if (above < 0 || wrap) down.offer(acrossRowsRank(-above, columnDistance, B.col > A.col), b);
    }
    MenuLinks link;
    link.up = up.item;
    link.down = down.item;
    link.left = left.item;
    link.right = right.item;
    return link;
}

// Distance on the screen, squared, counting rows as wide as columns.
long screenDistance(const MenuItemPlace& A, const MenuItemPlace& B) {
    const long dr = (static_cast<long>(A.row - B.row) * 80) / 25;
    const long dc = A.col - B.col;
    return dr * dr + dc * dc;
}

// The nearest item to item `a` that `accepts` takes, among items not too
// far away; -1 when there is none.
template <typename Accepts>
int nearestItem(const std::vector<MenuItemPlace>& items, int a, Accepts accepts) {
    const MenuItemPlace& A = items[static_cast<std::size_t>(a)];
    int found = -1;
    long best = 9999;
    for (int b = 0; b < static_cast<int>(items.size()); ++b) {
        if (b == a) continue;
        const MenuItemPlace& B = items[static_cast<std::size_t>(b)];
        const long d = screenDistance(A, B);
        if (d < best && accepts(B)) best = d, found = b;
    }
    return found;
}

// The second pass, for the links the first left open: the nearest item that
// way; left and right, failing that, the nearest item at all, or the item
// itself.
void linkByDistance(const std::vector<MenuItemPlace>& items, int a, MenuLinks& link) {
    const MenuItemPlace& A = items[static_cast<std::size_t>(a)];
    if (link.up < 0) link.up = nearestItem(items, a, [&](const MenuItemPlace& B) { return B.row < A.row; });
    if (link.down < 0) link.down = nearestItem(items, a, [&](const MenuItemPlace& B) { return B.row > A.row; });
    if (link.left < 0) link.left = nearestItem(items, a, [&](const MenuItemPlace& B) { return B.col < A.col; });
    if (link.right < 0) link.right = nearestItem(items, a, [&](const MenuItemPlace& B) { return B.col > A.col; });
    auto anyNear = [&] {
        const int found = nearestItem(items, a, [](const MenuItemPlace&) { return true; });
        return found >= 0 ? found : a;
    };
    if (link.left < 0) link.left = anyNear();
    if (link.right < 0) link.right = anyNear();
}

bool complete(const MenuLinks& link) { return link.up >= 0 && link.down >= 0 && link.left >= 0 && link.right >= 0; }

}  // namespace

std::vector<MenuLinks> menuNeighbours(const std::vector<MenuItemPlace>& items, bool wrap) {
    std::vector<MenuLinks> links(items.size());
    for (int a = 0; a < static_cast<int>(items.size()); ++a) {
        MenuLinks link = linksByRowsAndColumns(items, a, wrap);
        if (!complete(link)) linkByDistance(items, a, link);
        links[static_cast<std::size_t>(a)] = link;
    }
    return links;
}

namespace {

// The last item reached by following one kind of link.
int followToLast(const std::vector<MenuLinks>& links, int item, int MenuLinks::*link) {
    int at = item;
    for (std::size_t guard = 0; guard < links.size(); ++guard) {
        const int next = links[static_cast<std::size_t>(at)].*link;
        if (next < 0 || next == item) break;
        at = next;
    }
    return at;
}

}  // namespace

MenuStep menuKey(const std::vector<MenuLinks>& links, bool wrap, int item, KeyCode key,
                 const std::function<bool(int)>& blank) {
    const int count = static_cast<int>(links.size());
    if (key == keyEsc) return {MenuAction::backToStart, item};
    if (key == keyEnter) return {MenuAction::select, item};
    int at = item;
    for (int step = 0; step < 4 * count + 4; ++step) {
        const MenuLinks& here = links[static_cast<std::size_t>(at)];
        switch (key) {
            case keyUp:
                if (here.up < 0) return {MenuAction::backToStart, at};
                at = here.up;
                break;
            case keyDown:
                if (here.down < 0) return {wrap ? MenuAction::select : MenuAction::forward, at};
                at = here.down;
                break;
            case keyLeft: at = here.left >= 0 ? here.left : followToLast(links, at, &MenuLinks::right); break;
            case keyRight: at = here.right >= 0 ? here.right : followToLast(links, at, &MenuLinks::left); break;
            case keyHome:
                at = 0;
                key = keyTab;
                if (!blank(at)) return {MenuAction::show, at};
                continue;
            case keyEnd:
                at = count - 1;
                key = keyShiftTab;
                if (!blank(at)) return {MenuAction::show, at};
                continue;
            case keyTab:
                if (at + 1 < count) {
                    ++at;
                } else if (wrap) {
                    at = 0;
                } else {
                    return {MenuAction::forwardReset, at};
                }
                break;
            case keyShiftTab:
                if (at > 0) {
                    --at;
                } else if (wrap) {
                    at = count - 1;
                } else {
                    return {MenuAction::back, at};
                }
                break;
            default: return {MenuAction::search, item};
        }
        if (!blank(at)) return {MenuAction::show, at};
    }
    return {MenuAction::show, item};
}

std::optional<int> menuLetterSearch(const std::vector<MenuItemKey>& items, int item, KeyCode key) {
    auto fold = [](KeyCode k) { return k >= 'A' && k <= 'Z' ? static_cast<KeyCode>(k - 'A' + 'a') : k; };
    const KeyCode wanted = fold(key);
    const int count = static_cast<int>(items.size());
    for (int step = 1; step <= count; ++step) {
        const int at = (item + step) % count;
        const MenuItemKey& candidate = items[static_cast<std::size_t>(at)];
        if (!candidate.firstCharacter) continue;  // a blank item
        const KeyCode own = candidate.hotKey ? *candidate.hotKey : KeyCode{*candidate.firstCharacter};
        if (fold(own) == wanted) return at;
    }
    return std::nullopt;
}

}  // namespace cantidex::screen
