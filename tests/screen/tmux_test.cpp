// End to end in a real terminal: a small program built on the screen model
// runs in tmux, and what tmux shows (capture-pane, characters and colours)
// is compared cell by cell with the cells the program presented.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/terminal_emulator.h"

namespace cantidex::testing {
namespace {

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

struct Configuration {
    const char* name;
    const char* environment;  // for env(1), before the program
    ColourMode mode;
};

class TmuxTest : public ::testing::TestWithParam<Configuration> {
protected:
    std::filesystem::path folder;
    std::string tmux;

    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) FAIL() << "tmux is not installed: make test installs it (apt-get install tmux)";
        char pattern[] = "/tmp/cantidex-tmux-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        std::ofstream(folder / "tmux.conf") << "set -g status off\nset -g default-terminal tmux-256color\n"
                                               "set -g remain-on-exit on\nset -g escape-time 0\n";
        tmux = "tmux -S " + (folder / "socket").string() + " -f " + (folder / "tmux.conf").string() + " ";
    }
    void TearDown() override {
        if (folder.empty()) return;
        run(tmux + "kill-server 2>/dev/null");
        std::filesystem::remove_all(folder);
    }

    void start(const Configuration& configuration) {
        const std::string command = "exec env -u NO_COLOR -u COLORTERM " + std::string(configuration.environment) + " " +
                                    CANTIDEX_SCREEN_DEMO + " " + (folder / "cells").string();
        run(tmux + "new-session -d -s demo -x 80 -y 25 '" + command + "'");
    }
    std::string capture(bool colours) {
        return run(tmux + "capture-pane -p -N " + (colours ? "-e " : "") + "-t demo 2>/dev/null");
    }
    bool waitFor(const std::string& text, bool present = true) {
        for (int i = 0; i < 250; ++i) {
            if ((capture(false).find(text) != std::string::npos) == present) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The cells the program presented last, and its colour mode.
    bool presented(Frame& frame, ColourMode& mode) {
        std::ifstream in(folder / "cells", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() != 4001) return false;
        for (std::size_t i = 0; i < 2000; ++i)
            frame.cells[i] = {static_cast<std::uint8_t>(bytes[i * 2]), static_cast<std::uint8_t>(bytes[i * 2 + 1])};
        mode = static_cast<ColourMode>(bytes[4000]);
        return true;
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
    std::string paneStatus() { return run(tmux + "display -p -t demo '#{pane_dead} #{pane_dead_status}'"); }
    // Waits until the pane's program has ended. tmux 3.3 may mark the pane
    // dead at the end of its output before it has the exit status, and then
    // shows the status empty; "0" or empty both count as dead here.
    std::string waitForEnd() {
        std::string status;
        for (int i = 0; i < 250; ++i) {
            status = paneStatus();
            if (status.rfind("1 ", 0) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status;
    }
    bool endedCleanly() { return std::filesystem::exists(folder / "cells.ended"); }
};

TEST_P(TmuxTest, WhatTmuxShowsIsWhatTheProgramPresented) {
    const Configuration configuration = GetParam();
    start(configuration);
    ASSERT_TRUE(waitFor(" CANTIDEX ")) << capture(false);
    Frame frame;
    ColourMode mode{};
    ASSERT_TRUE(presented(frame, mode));
    EXPECT_EQ(mode, configuration.mode);
    EXPECT_EQ(compareWithPane(frame, mode), 0) << capture(true);
    const std::string plain = capture(false);
    EXPECT_NE(plain.find("\u2554\u2550\u2550"), std::string::npos);  // the frame line in box-drawing glyphs

    // Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-\ reach the program as bytes.
    run(tmux + "send-keys -t demo C-c C-s C-q 'C-\\'");
    ASSERT_TRUE(waitFor("Keys: 03 13 11 1C")) << capture(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(presented(frame, mode));
    EXPECT_EQ(compareWithPane(frame, mode), 0);

    // Too small: the message names the size needed; large enough again: the frame.
    run(tmux + "resize-window -t demo -x 60 -y 20");
    ASSERT_TRUE(waitFor("of at least 80 x 25.")) << capture(false);
    EXPECT_NE(capture(false).find("This one is 60 x 20."), std::string::npos);
    run(tmux + "resize-window -t demo -x 80 -y 25");
    ASSERT_TRUE(waitFor(" CANTIDEX ")) << capture(false);
    EXPECT_EQ(compareWithPane(frame, mode), 0);

    // q ends it; the terminal leaves the alternate screen.
    run(tmux + "send-keys -t demo q");
    const std::string status = waitForEnd();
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
    ASSERT_TRUE(waitFor(" CANTIDEX ")) << capture(false);
    const std::string pid = run(tmux + "display -p -t demo '#{pane_pid}'");
    ASSERT_FALSE(pid.empty());
    run("kill -TERM " + pid);
    EXPECT_EQ(waitForEnd().substr(0, 1), "1");
    EXPECT_FALSE(endedCleanly());  // it ended by the signal
    EXPECT_TRUE(waitFor("CANTIDEX", false)) << capture(false);
}

}  // namespace
}  // namespace cantidex::testing
