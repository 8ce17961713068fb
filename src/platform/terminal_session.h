#pragma once
// The terminal session: setting the terminal up for the program and putting
// it back. Raw mode with nothing translated (Ctrl-C, Ctrl-S, Ctrl-Q and
// Ctrl-\ arrive as bytes: ISIG, IXON/IXOFF, ICRNL, IEXTEN and OPOST off),
// the alternate screen, auto-wrap off while the program draws, the cursor
// hidden until a frame shows it. Everything is restored at exit (normal
// end, std::exit) and on SIGTERM, SIGHUP and the fatal signals (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT), which then take their default
// action. SIGWINCH is caught (without SA_RESTART, so a waiting read or poll
// returns EINTR) and noted for a redraw. A stop from outside (SIGTSTP;
// Ctrl-Z itself arrives as a byte) puts the terminal back while stopped and
// sets it up again, with a full redraw noted, when the program continues.
//
// SIGINT is not handled here: the key input (Ctrl-C and SIGINT as the
// break flag) installs its own handler.

#include <string>
#include <string_view>

#include "platform/frame.h"
#include "platform/presenter.h"
#include "platform/terminal_renderer.h"

namespace cantidex::platform {

// The key input's protocol switch-on and switch-off sequences (kitty
// keyboard, modifyOtherKeys, ...): written right after the set-up and
// right before the restore, also by the signal handlers. May be called
// before or during the session.
void setKeyboardProtocolSequences(std::string_view switchOn, std::string_view switchOff);

// What the terminal offers, from terminfo and the environment (COLORTERM,
// NO_COLOR). hasColours is false without colours or with NO_COLOR set.
struct TerminalInfo {
    int colours = 0;
    bool hasColours = false;
    ColourMode mode = ColourMode::mono;
};
TerminalInfo terminalInfo(int outputFd = 1);

// Whether the terminal can show a screen of cells at all: false for
// TERM=dumb and for a terminal whose entry has no cursor addressing. A TERM
// with no entry here is taken to be an ANSI terminal, as it is drawn.
bool terminalCanAddressCursor(int outputFd = 1);

// Sets the terminal up. False, and nothing changed, when inputFd is not a terminal.
bool startTerminalSession(int inputFd = 0, int outputFd = 1);
// Puts the terminal back as it was; does nothing when no session is active.
void endTerminalSession();
bool terminalSessionActive();

// The bytes that set up and restore the screen (without the termios part);
// exposed for tests.
std::string setUpSequence();
std::string restoreSequence();

// The size of the terminal on fd; false when it cannot be told.
bool terminalSize(int fd, int& rows, int& cols);

// Whether the terminal was resized since the last call (SIGWINCH).
bool takeResize();
// Marks a resize as pending (what the SIGWINCH handler does).
void noteResize();

// Presents frames on the terminal through a TerminalRenderer, re-measuring
// the terminal each time: smaller than 80 x 25 shows the message that names
// the size needed; a change of size redraws the whole frame.
class TerminalPresenter : public Presenter {
public:
    TerminalPresenter(int outputFd, ColourMode mode);
    ~TerminalPresenter() override;
    TerminalPresenter(const TerminalPresenter&) = delete;
    TerminalPresenter& operator=(const TerminalPresenter&) = delete;

    void present(const Frame& frame) override;
    // Measures the terminal again and redraws the last frame in full.
    void redraw();

private:
    int fd_;
    TerminalRenderer renderer_;
    Frame last_{};
};

// When a resize is pending, redraws the frame of the terminal presenter
// that exists (if any). The key reader calls it when a wait is interrupted.
void serviceResize();

}  // namespace cantidex::platform
