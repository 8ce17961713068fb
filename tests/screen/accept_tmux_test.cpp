// A screen in a real terminal: what is typed shows in the field, the bar
// moves over the list, and the choice comes back to the program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/tmux_session.h"

namespace cantidex::testing {
namespace {

// The row (1-5) of the list that carries the bar: the one item line whose
// colours differ from the other four.
int barRow(TmuxSession& tmux) {
    const auto plain = tmux.screen(false);
    const auto coloured = tmux.screen(true);
    std::vector<std::string> items;
    for (int i = 0; i < 5; ++i) {
        const std::string& line = coloured.at(static_cast<std::size_t>(5 + i));
        std::string shape = line;
        const auto at = shape.find("Item " + std::to_string(i + 1));
        if (at == std::string::npos) return 0;
        shape[at + 5] = '#';
        items.push_back(shape);
    }
    for (int i = 0; i < 5; ++i) {
        int same = 0;
        for (int j = 0; j < 5; ++j) same += items[static_cast<std::size_t>(i)] == items[static_cast<std::size_t>(j)];
        if (same == 1) return i + 1;
    }
    return 0;
}

TEST(ScreenInTmux, TypedTextShowsAndTheBarMoves) {
    ScratchFolder folder;
    TmuxSession tmux({SCREEN_DEMO}, folder.path());
    ASSERT_TRUE(tmux.waitFor("Item 5"));
    tmux.type("Abide with me");
    ASSERT_TRUE(tmux.waitFor("Title:  Abide with me"));
    tmux.press({"Enter"});
    tmux.waitUntil([&] { return barRow(tmux) == 1; });
    EXPECT_EQ(barRow(tmux), 1);
    tmux.press({"Down", "Down"});
    tmux.waitUntil([&] { return barRow(tmux) == 3; });
    EXPECT_EQ(barRow(tmux), 3);
    tmux.press({"Up"});
    tmux.waitUntil([&] { return barRow(tmux) == 2; });
    EXPECT_EQ(barRow(tmux), 2);
    tmux.press({"Enter"});
    EXPECT_TRUE(tmux.waitFor("Chosen 2: Abide with me"));
    tmux.press({"Enter"});
    tmux.waitForEnd();
    EXPECT_TRUE(tmux.ended());
}

}  // namespace
}  // namespace cantidex::testing
