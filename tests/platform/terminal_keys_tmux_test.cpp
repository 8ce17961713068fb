// The keys of a real terminal: tmux sends them as a terminal does, the key
// source reads them as the program does.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/tmux_session.h"

namespace cantidex::testing {
namespace {

// The lines of the keys read so far: those after "ready" that are not blank.
std::vector<std::string> keyLines(const std::vector<std::string>& screen) {
    auto line = std::find(screen.begin(), screen.end(), "ready");
    std::vector<std::string> keys;
    if (line == screen.end()) return keys;
    for (++line; line != screen.end(); ++line)
        if (line->find_first_not_of(' ') != std::string::npos) keys.push_back(*line);
    return keys;
}

TEST(TerminalKeysInTmux, KeysArriveAsTheirCodes) {
    ScratchFolder folder;
    TmuxSession tmux({KEY_ECHO}, folder.path());
    ASSERT_TRUE(tmux.waitFor("ready"));
    // One key at a time, as fingers press them, each once the one before has
    // come through: a lone Esc must be read as a key before the next comes.
    for (const std::string key : {"C-Enter", "C-Escape", "Escape", "Escape", "BTab", "F1", "S-F1", "C-PgUp", "Up",
                                  "Home", "BSpace", "C-a", "M-x", "C-c", "C-s"}) {
        const std::size_t before = keyLines(tmux.screen()).size();
        tmux.press({key});
        tmux.waitUntil([&] { return keyLines(tmux.screen()).size() > before; });
    }
    tmux.type("\xC3\xA9z");
    ASSERT_TRUE(tmux.waitFor("007A"));  // the last key has come through
    // The key lines, from the first on.
    auto shown = tmux.settled();
    const auto first = std::find(shown.begin(), shown.end(), "0118");
    shown.erase(shown.begin(), first);
    const std::vector<std::string> expected = {
        "0118",  // Ctrl-Enter
        "0117",  // Ctrl-Esc
        "0100",  // Esc
        "0100",  // Esc again, not Alt-Esc
        "0114",  // Shift-Tab
        "0801",  // F1
        "0E01",  // Shift-F1
        "011C",  // Ctrl-PgUp
        "0106",  // Up
        "0105",  // Home
        "0102",  // Backspace
        "0241",  // Ctrl-A
        "0458",  // Alt-X
        "BREAK",  // Ctrl-C
        "0253",  // Ctrl-S reaches the program
        "0082",  // é in code page 437
        "007A",
    };
    ASSERT_GE(shown.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + static_cast<long>(expected.size())), expected);
    tmux.press({"q"});
    tmux.waitForEnd();
    EXPECT_TRUE(tmux.ended());
}

}  // namespace
}  // namespace cantidex::testing
