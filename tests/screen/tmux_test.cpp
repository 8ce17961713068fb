// End to end in a real terminal: a small program built on the screen model
// runs in tmux, and what tmux shows (capture-pane, characters and colours)
// is compared cell by cell with the cells the program presented.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/terminal_emulator.h"
#include "support/tmux_session.h"

namespace cantidex::testing {
namespace {

struct Configuration {
    const char* name;
    const char* environment;  // for env(1), before the program: words apart by blanks
    ColourMode mode;
};

class TmuxTest : public ::testing::TestWithParam<Configuration> {
protected:
    std::optional<ScratchFolder> folder;
    std::optional<TmuxSession> tmux;

    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) FAIL() << "tmux is not installed: make test installs it (apt-get install tmux)";
        folder.emplace();
    }

    std::string cellsFile() const { return folder->file("cells"); }

    // The demo under env(1), without the colour variables of the test's own
    // environment, in a pane whose keys all arrive as plain bytes.
    void start(const Configuration& configuration) {
        std::vector<std::string> command = {"env", "-u", "NO_COLOR", "-u", "COLORTERM"};
        std::istringstream words(configuration.environment);
        for (std::string word; words >> word;) command.push_back(word);
        command.insert(command.end(), {CANTIDEX_SCREEN_DEMO, cellsFile()});
        tmux.emplace(command, folder->path(), TmuxSettings{.extendedKeys = false, .terminal = "tmux-256color"});
    }
    std::string capture(bool colours) { return tmux->capture(colours); }
    // The cells the program presented last, and its colour mode.
    bool presented(Frame& frame, ColourMode& mode) {
        std::ifstream in(cellsFile(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() != 4001) return false;
        for (std::size_t i = 0; i < 2000; ++i)
            frame.cells[i] = {static_cast<std::uint8_t>(bytes[i * 2]), static_cast<std::uint8_t>(bytes[i * 2 + 1])};
        mode = static_cast<ColourMode>(bytes[4000]);
        return true;
    }
    // Waits until the cells the program presented show `text` on `row`: the
    // program writes them just after the frame, so the pane may show the
    // frame first.
    void waitUntilPresented(int row, const std::string& text) {
        tmux->waitUntil([&] {
            Frame frame;
            ColourMode mode{};
            if (!presented(frame, mode)) return false;
            std::string characters;
            for (int col = 1; col <= frameCols; ++col) characters.push_back(static_cast<char>(frame.at(row, col).character));
            return characters.find(text) != std::string::npos;
        });
    }
    // What tmux shows, read back through a terminal emulator.
    int compareWithPane(const Frame& frame, ColourMode mode) {
        std::string shown = capture(true);
        std::string lines;
        for (char c : shown) {
            if (c == '\n') lines += "\r\n";  // tmux carries the pen from line to line
            else lines += c;
        }
        Emulator emulator(26, 80);
        emulator.feed(lines);
        return compare(emulator, frame, mode);
    }
    // Waits until the pane shows the frame: tmux may be part-way through
    // drawing it when the text waited for has come.
    void waitUntilPaneShows(const Frame& frame, ColourMode mode) {
        tmux->waitUntil([&] { return compareWithPane(frame, mode) == 0; });
    }
    bool endedCleanly() { return std::filesystem::exists(cellsFile() + ".ended"); }
};

TEST_P(TmuxTest, WhatTmuxShowsIsWhatTheProgramPresented) {
    const Configuration configuration = GetParam();
    start(configuration);
    ASSERT_TRUE(tmux->waitFor(" CANTIDEX ")) << capture(false);
    waitUntilPresented(1, " CANTIDEX ");
    Frame frame;
    ColourMode mode{};
    ASSERT_TRUE(presented(frame, mode));
    EXPECT_EQ(mode, configuration.mode);
    waitUntilPaneShows(frame, mode);
    EXPECT_EQ(compareWithPane(frame, mode), 0) << capture(true);
    const std::string plain = capture(false);
    EXPECT_NE(plain.find("\u2554\u2550\u2550"), std::string::npos);  // the frame line in box-drawing glyphs

    // Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-\ reach the program as bytes.
    tmux->press({"C-c", "C-s", "C-q", "C-\\"});
    ASSERT_TRUE(tmux->waitFor("Keys: 03 13 11 1C")) << capture(false);
    waitUntilPresented(12, "Keys: 03 13 11 1C");
    ASSERT_TRUE(presented(frame, mode));
    waitUntilPaneShows(frame, mode);
    EXPECT_EQ(compareWithPane(frame, mode), 0);

    // Too small: the message names the size needed; large enough again: the frame.
    tmux->resize(60, 20);
    ASSERT_TRUE(tmux->waitFor("of at least 80 x 25.")) << capture(false);
    EXPECT_NE(capture(false).find("This one is 60 x 20."), std::string::npos);
    tmux->resize(80, 25);
    ASSERT_TRUE(tmux->waitFor(" CANTIDEX ")) << capture(false);
    waitUntilPaneShows(frame, mode);
    EXPECT_EQ(compareWithPane(frame, mode), 0);

    // q ends it; the terminal leaves the alternate screen.
    tmux->press({"q"});
    tmux->waitForEnd();
    const std::string status = tmux->paneStatus();
    EXPECT_TRUE(status == "1 0\n" || status == "1 \n") << status;
    EXPECT_TRUE(endedCleanly());
    EXPECT_EQ(capture(false).find("CANTIDEX"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(ColourModes, TmuxTest,
                         ::testing::Values(Configuration{"ansi16", "", ColourMode::ansi16},
                                           Configuration{"direct", "COLORTERM=truecolor", ColourMode::direct},
                                           Configuration{"ansi8", "TERM=screen", ColourMode::ansi8},
                                           Configuration{"mono", "NO_COLOR=1", ColourMode::mono}),
                         [](const auto& parameter) { return std::string(parameter.param.name); });

TEST_F(TmuxTest, SigtermRestoresTheTerminal) {
    start(Configuration{"ansi16", "", ColourMode::ansi16});
    ASSERT_TRUE(tmux->waitFor(" CANTIDEX ")) << capture(false);
    const std::string pid = tmux->panePid();
    ASSERT_FALSE(pid.empty());
    ::kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
    tmux->waitForEnd();
    EXPECT_EQ(tmux->paneStatus().substr(0, 1), "1");
    EXPECT_FALSE(endedCleanly());  // it ended by the signal
    EXPECT_TRUE(tmux->waitForGone("CANTIDEX")) << capture(false);
}

}  // namespace
}  // namespace cantidex::testing
