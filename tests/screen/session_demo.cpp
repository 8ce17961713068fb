// A small program for the end-to-end terminal test: it opens a screen
// through the screen model, shows it on the terminal through the terminal
// presenter, and shows the bytes it receives (in hex on row 12) until it
// reads 'q'. After every frame it writes the cells it presented (4000 bytes,
// character and attribute per cell) and the colour mode to the file named
// by its first argument, so the test can compare what tmux shows.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/terminal_session.h"
#include "screen/presentation.h"
#include "screen/screens.h"
#include "screen/video.h"

using namespace cantidex;

namespace {

constexpr std::string_view frameTop{"\xC9\xFF\xCD\x17\xFF\x00\x1F\xFF\xCD\x18\xBB", 11};
constexpr std::string_view frameBottom{"\xC8\xFF\xCD\x4E\xBC", 5};

constexpr std::array<screen::Element, 8> elements{
    screen::TextElement{.flags = screen::flagConstantText, .colour = 0x4E, .row = 1, .col = 36, .length = 10, .text = " CANTIDEX "},
    screen::TextElement{.flags = screen::flagConstantText | screen::flagPacked, .colour = 0x1F, .row = 1, .col = 1, .length = 11, .text = frameTop},
    screen::TextElement{.flags = screen::flagConstantText | screen::flagPacked, .colour = 0x1F, .row = 25, .col = 1, .length = 5, .text = frameBottom},
    screen::PaintArea{.colour = 0x70, .row = 4, .col = 5, .height = 3, .width = 30},
    screen::TextElement{.flags = screen::flagConstantText | screen::flagInherit, .colour = 0x00, .row = 5, .col = 7, .length = 15, .text = "On a grey paint"},
    screen::TextElement{.flags = screen::flagConstantText, .colour = 0x9E, .row = 8, .col = 5, .length = 12, .text = "Blinking \x01\x02\x03"},
    screen::TextElement{.colour = 0x2F, .row = 10, .col = 5, .length = 40},
    screen::TextElement{.flags = screen::flagConstantText, .colour = 0x17, .row = 12, .col = 5, .length = 6, .text = "Keys: "},
};
constexpr screen::ScreenDefinition demo{screen::ScreenHeader{.colour = 0x17}, elements};

void writeCells(const char* path, platform::ColourMode mode) {
    if (!path) return;
    const std::string temporary = std::string(path) + ".new";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return;
    for (const platform::Cell& cell : screen::videoState().frame.cells) {
        std::fputc(cell.character, file);
        std::fputc(cell.attribute, file);
    }
    std::fputc(static_cast<int>(mode), file);
    std::fclose(file);
    std::rename(temporary.c_str(), path);
}

}  // namespace

int main(int argc, char** argv) {
    const char* cellsPath = argc > 1 ? argv[1] : nullptr;
    const platform::TerminalInfo info = platform::terminalInfo(1);
    screen::setUpDisplayFromEnvironment(info.hasColours);
    if (!platform::startTerminalSession(0, 1)) {
        std::fputs("not a terminal\n", stderr);
        return 2;
    }
    platform::TerminalPresenter presenter(1, info.mode);
    screen::setPresenter(&presenter);

    screen::DescriptorArea owner;
    screen::openScreen(demo, owner);
    std::string glyphs;
    for (int c = 0xB0; c < 0xB0 + 40; ++c) glyphs.push_back(static_cast<char>(c));
    screen::assignText(demo.elements[6], glyphs);
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c == ' ' ? '.' : c));
    for (int row = 0; row < 4; ++row) screen::showText(15 + row, 2, std::string_view(all).substr(static_cast<std::size_t>(row) * 64, 64));
    screen::writeCells(24, 80, 1, "Z", 0x4F, screen::writeColour);  // the bottom-right cell, without scrolling
    std::string keys;
    screen::setCursor(12, 11);
    screen::present();
    writeCells(cellsPath, info.mode);

    // A resize is taken only while waiting: SIGWINCH stays blocked outside
    // ppoll, so that one coming between drawing and the wait is not lost
    // until the next key.
    sigset_t winch;
    sigset_t whileWaiting;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    sigprocmask(SIG_BLOCK, &winch, &whileWaiting);
    sigdelset(&whileWaiting, SIGWINCH);
    for (;;) {
        pollfd input{0, POLLIN, 0};
        const int ready = ppoll(&input, 1, nullptr, &whileWaiting);
        if (ready < 0) {
            if (errno == EINTR) {
                platform::serviceResize();
                continue;
            }
            break;
        }
        unsigned char byte = 0;
        if (read(0, &byte, 1) != 1) break;
        if (byte == 'q') break;
        static const char hex[] = "0123456789ABCDEF";
        keys += hex[byte >> 4];
        keys += hex[byte & 15];
        keys += ' ';
        screen::showText(12, 11, keys);
        screen::setCursor(12, 11 + static_cast<int>(keys.size()));
        screen::present();
        writeCells(cellsPath, info.mode);
    }
    screen::closeScreen();
    platform::endTerminalSession();
    if (cellsPath) {
        // The test's sign of a clean end (tmux does not always report the exit status).
        if (FILE* ended = std::fopen((std::string(cellsPath) + ".ended").c_str(), "w")) std::fclose(ended);
    }
    return 0;
}
