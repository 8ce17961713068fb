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

std::vector<MenuLinks> menuNeighbours(const std::vector<MenuItemPlace>& items, bool wrap) {
    const int count = static_cast<int>(items.size());
    std::vector<MenuLinks> links(items.size());
    for (int a = 0; a < count; ++a) {
        const MenuItemPlace& A = items[static_cast<std::size_t>(a)];
        MenuLinks& link = links[static_cast<std::size_t>(a)];

        // Same row: the nearest to the right (left), else the farthest the
        // other way. Ranks: lower is better; the first in element order wins a tie.
        long bestRight = std::numeric_limits<long>::max();
        long bestLeft = std::numeric_limits<long>::max();
        // Overlapping columns: rank by (group, row distance, column distance, side).
        long bestUp = std::numeric_limits<long>::max();
        long bestDown = std::numeric_limits<long>::max();
        for (int b = 0; b < count; ++b) {
            if (b == a) continue;
            const MenuItemPlace& B = items[static_cast<std::size_t>(b)];
            if (B.row == A.row) {
                const long toRight = B.col - A.col;
                const long rankRight = toRight > 0 ? toRight : 100000 - (-toRight);
                if (rankRight < bestRight) bestRight = rankRight, link.right = b;
                const long toLeft = A.col - B.col;
                const long rankLeft = toLeft > 0 ? toLeft : 100000 - (-toLeft);
                if (rankLeft < bestLeft) bestLeft = rankLeft, link.left = b;
            }
            const int aEnd = A.col + A.length - 1;
            const int bEnd = B.col + B.length - 1;
            const bool overlaps = (B.col <= A.col && A.col <= bEnd) || (B.col <= aEnd && aEnd <= bEnd) ||
                                  (A.col <= B.col && bEnd <= aEnd);
            if (!overlaps) continue;
            const long columnDistance = std::labs(static_cast<long>(A.col - B.col));
            const int above = A.row - B.row;  // > 0: B is above A
            if (above > 0 || wrap) {
                // Above first, nearest first; then (wrapping) the farthest below.
                const long group = above > 0 ? above : 100 + (100 + above);
                const long side = B.col < A.col ? 0 : 1;
                const long rank = (group * 1000 + columnDistance) * 2 + side;
                if (rank < bestUp) bestUp = rank, link.up = b;
            }
            if (above < 0 || wrap) {
                const long group = above < 0 ? -above : 100 + (100 - above);
                const long side = B.col > A.col ? 0 : 1;
                const long rank = (group * 1000 + columnDistance) * 2 + side;
                if (rank < bestDown) bestDown = rank, link.down = b;
            }
        }
        if (link.up >= 0 && link.down >= 0 && link.left >= 0 && link.right >= 0) continue;

        // Second pass: by distance on the screen, counting rows as wide as
        // columns, among items not too far away.
        auto distance = [&](const MenuItemPlace& B) {
            const long dr = (static_cast<long>(A.row - B.row) * 80) / 25;
            const long dc = A.col - B.col;
            return dr * dr + dc * dc;
        };
        auto nearest = [&](auto accept) {
            int found = -1;
            long best = 9999;
            for (int b = 0; b < count; ++b) {
                if (b == a) continue;
                const MenuItemPlace& B = items[static_cast<std::size_t>(b)];
                const long d = distance(B);
                if (d < best && accept(B)) best = d, found = b;
            }
            return found;
        };
        if (link.up < 0) link.up = nearest([&](const MenuItemPlace& B) { return B.row < A.row; });
        if (link.down < 0) link.down = nearest([&](const MenuItemPlace& B) { return B.row > A.row; });
        if (link.left < 0) link.left = nearest([&](const MenuItemPlace& B) { return B.col < A.col; });
        if (link.right < 0) link.right = nearest([&](const MenuItemPlace& B) { return B.col > A.col; });
        auto anyNear = [&] {
            const int found = nearest([](const MenuItemPlace&) { return true; });
            return found >= 0 ? found : a;
        };
        if (link.left < 0) link.left = anyNear();
        if (link.right < 0) link.right = anyNear();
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
