#include "platform/terminal_session.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/file_views.h"
#include "platform/terminfo.h"

namespace cantidex::platform {

namespace {

constexpr std::string_view defaultEnterAltScreen = "\x1b[?1049h";
constexpr std::string_view defaultExitAltScreen = "\x1b[?1049l";
constexpr std::string_view autoWrapOff = "\x1b[?7l";
constexpr std::string_view autoWrapOn = "\x1b[?7h";

std::string protocolOn;
std::string protocolOff;
std::string enterAltScreen{defaultEnterAltScreen};
std::string exitAltScreen{defaultExitAltScreen};

bool active = false;
int sessionInput = -1;
int sessionOutput = -1;
termios savedTermios{};
termios rawTermios{};

// The restore bytes as the signal handlers write them: a fixed buffer,
// rebuilt whenever what it holds changes, never while a handler could run
// half-way through it (handlers only read).
using SignalBytes = std::array<char, 512>;
SignalBytes signalRestore{};
volatile std::size_t signalRestoreLength = 0;
SignalBytes signalSetUp{};
volatile std::size_t signalSetUpLength = 0;

volatile std::sig_atomic_t resizePending = 0;

constexpr int fatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousActions[std::size(fatalSignals)];
struct sigaction previousWinch;
struct sigaction previousStop;
bool atExitRegistered = false;

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Keeps bytes for the handlers: the length is cleared first, so that a
// handler that runs meanwhile writes nothing rather than half of a sequence.
void keepForHandlers(std::string_view bytes, SignalBytes& buffer, volatile std::size_t& length) {
    length = 0;
    const std::size_t kept = std::min(bytes.size(), buffer.size());
    std::memcpy(buffer.data(), bytes.data(), kept);
    length = kept;
}

void rebuildSignalRestore() {
    keepForHandlers(restoreSequence(), signalRestore, signalRestoreLength);
    keepForHandlers(setUpSequence(), signalSetUp, signalSetUpLength);
}

// Writes kept bytes to the session's output from a signal handler: write(2)
// only, again when interrupted, given up on any other failure.
void writeFromHandler(const SignalBytes& buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t written = ::write(sessionOutput, buffer.data() + done, length - done);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
}

void writeRestoreFromHandler() { writeFromHandler(signalRestore, signalRestoreLength); }

extern "C" void onFatalSignal(int signal) {
    // A bus error in a copy from a file's view is no end: the copy is left,
    // and the read is made again by the system call.
    if (signal == SIGBUS) leaveFaultedViewCopy();
    if (active) {
        writeRestoreFromHandler();
        ::tcsetattr(sessionInput, TCSAFLUSH, &savedTermios);
        active = false;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void onWinch(int) { resizePending = 1; }

// Stopped from outside (Ctrl-Z arrives as a byte and stops nothing): the
// terminal is put back while the program is stopped, and set up again, with
// a full redraw, when it continues.
extern "C" void onStop(int) {
    const int savedErrno = errno;
    if (active) {
        writeRestoreFromHandler();
        ::tcsetattr(sessionInput, TCSAFLUSH, &savedTermios);
    }
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stopOnly;
    sigemptyset(&stopOnly);
    sigaddset(&stopOnly, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);  // blocked while its handler runs
    std::raise(SIGTSTP);                           // stops here until SIGCONT
    struct sigaction again {};
    again.sa_handler = onStop;
    sigemptyset(&again.sa_mask);
    sigaction(SIGTSTP, &again, nullptr);
    if (active) {
        ::tcsetattr(sessionInput, TCSAFLUSH, &rawTermios);
        writeFromHandler(signalSetUp, signalSetUpLength);
        resizePending = 1;  // the frame is drawn again in full
    }
    errno = savedErrno;
}

void onExit() { endTerminalSession(); }

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (std::size_t i = 0; i < std::size(fatalSignals); ++i) sigaction(fatalSignals[i], &action, &previousActions[i]);
    struct sigaction winch {};
    winch.sa_handler = onWinch;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = 0;  // no SA_RESTART: a waiting read returns EINTR
    sigaction(SIGWINCH, &winch, &previousWinch);
    struct sigaction stop {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &previousStop);
}

void removeHandlers() {
    for (std::size_t i = 0; i < std::size(fatalSignals); ++i) sigaction(fatalSignals[i], &previousActions[i], nullptr);
    sigaction(SIGWINCH, &previousWinch, nullptr);
    sigaction(SIGTSTP, &previousStop, nullptr);
    // A view made while the session was on put its bus-error handler over
    // the session's, and putting back the one from before took it away.
    keepViewCopyHandler();
}

TerminalPresenter* livePresenter = nullptr;

}  // namespace

void setKeyboardProtocolSequences(std::string_view switchOn, std::string_view switchOff) {
    const bool wasActive = active;
    if (wasActive && protocolOn != switchOn) writeAll(sessionOutput, switchOn);
    protocolOn = std::string(switchOn);
    protocolOff = std::string(switchOff);
    rebuildSignalRestore();
}

TerminalInfo terminalInfo(int outputFd) {
    TerminalInfo info;
    const TerminalCapabilities capabilities = queryCapabilities(outputFd);
    const char* term = std::getenv("TERM");
    info.colours = capabilities.known ? capabilities.colours : (term && std::strcmp(term, "dumb") != 0 ? 8 : 0);
    const char* noColour = std::getenv("NO_COLOR");
    const bool noColourSet = noColour != nullptr && noColour[0] != '\0';
    info.hasColours = info.colours >= 8 && !noColourSet;
    info.mode = chooseColourMode(info.colours, std::getenv("COLORTERM"), !info.hasColours);
    return info;
}

bool terminalCanAddressCursor(int outputFd) {
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
    const TerminalCapabilities capabilities = queryCapabilities(outputFd);
    return !capabilities.known || capabilities.cursorAddressing;
}

std::string setUpSequence() {
    std::string out = enterAltScreen;
    out += autoWrapOff;
    out += "\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
    out += protocolOn;
    return out;
}

std::string restoreSequence() {
    std::string out = protocolOff;
    out += "\x1b[0m\x1b[0 q\x1b[?25h";
    out += autoWrapOn;
    out += exitAltScreen;
    return out;
}

bool startTerminalSession(int inputFd, int outputFd) {
    if (active) return true;
    if (!::isatty(inputFd)) return false;
    if (::tcgetattr(inputFd, &savedTermios) != 0) return false;

    const TerminalCapabilities capabilities = queryCapabilities(outputFd);
    enterAltScreen = capabilities.enterAltScreen.empty() ? std::string(defaultEnterAltScreen) : capabilities.enterAltScreen;
    exitAltScreen = capabilities.exitAltScreen.empty() ? std::string(defaultExitAltScreen) : capabilities.exitAltScreen;

    termios raw = savedTermios;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawTermios = raw;

    sessionInput = inputFd;
    sessionOutput = outputFd;
    rebuildSignalRestore();
    installHandlers();
    if (::tcsetattr(inputFd, TCSAFLUSH, &raw) != 0) {
        removeHandlers();
        return false;
    }
    active = true;
    writeAll(outputFd, setUpSequence());
    if (!atExitRegistered) {
        std::atexit(onExit);
        atExitRegistered = true;
    }
    return true;
}

void endTerminalSession() {
    if (!active) return;
    writeAll(sessionOutput, restoreSequence());
    ::tcsetattr(sessionInput, TCSAFLUSH, &savedTermios);
    active = false;
    removeHandlers();
}

bool terminalSessionActive() { return active; }

bool terminalSize(int fd, int& rows, int& cols) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
    rows = size.ws_row;
    cols = size.ws_col;
    return true;
}

bool takeResize() {
    const bool pending = resizePending != 0;
    resizePending = 0;
    return pending;
}

void noteResize() { resizePending = 1; }

TerminalPresenter::TerminalPresenter(int outputFd, ColourMode mode) : fd_(outputFd), renderer_(mode) { livePresenter = this; }

TerminalPresenter::~TerminalPresenter() {
    if (livePresenter == this) livePresenter = nullptr;
}

void TerminalPresenter::present(const Frame& frame) {
    last_ = frame;
    int rows = minimumRows;
    int cols = minimumCols;
    if (terminalSize(fd_, rows, cols)) renderer_.setTerminalSize(rows, cols);
    writeAll(fd_, renderer_.render(frame));
}

void TerminalPresenter::redraw() {
    renderer_.invalidate();
    present(last_);
}

void serviceResize() {
    if (takeResize() && livePresenter) livePresenter->redraw();
}

}  // namespace cantidex::platform
