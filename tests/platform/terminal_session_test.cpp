// The terminal session under a pseudo-terminal: raw mode with nothing
// translated, the set-up bytes, and the terminal put back at the end, on
// std::exit and on signals.

#include "platform/terminal_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace cantidex::platform {
namespace {

// Each test gets a new pseudo-terminal. The code under test works on the slave, while the test
// plays the terminal at the master: it reads what was written there and types by writing to it.
// Tests that need a process to end fork a child, wait for its READY, collect its output and wait
// status with finish, and then check the order of the bytes and the terminal's settings. Output is
// appended to one string, so positions in it show what came first.
class TerminalSessionTest : public ::testing::Test {
protected:
    int master = -1;
    // The test keeps its own slave open throughout, so it can still read the settings after a
    // child has ended, and on Linux reading the master does not fail once the child's copy is
    // closed.
    int slave = -1;
    termios original{};

    void SetUp() override {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        // Taken before any session starts, as the reference for expectRestored.
        ASSERT_EQ(tcgetattr(slave, &original), 0);
    }
    void TearDown() override {
        close(master);
        close(slave);
    }

    // Reads what the child writes until text appears (or the time is up).
    std::string readUntil(std::string& seen, std::string_view text, int timeoutMs = 5000) {
        // Each pass counts as 20 ms even when output came sooner, so the default allows 250 reads.
        // Running out of time is not reported here; the caller's checks then miss the text. The
        // whole string is searched, so a text split over two reads is found.
        for (int waited = 0; seen.find(text) == std::string::npos && waited < timeoutMs; waited += 20) readSome(seen, 20);
        return seen;
    }
    // One read of what has come within the time; false when nothing came.
    bool readSome(std::string& seen, int timeoutMs) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
            return n > 0;
        }
        return false;
    }
    // Everything that comes until the terminal has been quiet for the time:
    // a whole frame can take more than one read.
    void readAll(std::string& seen, int quietMs) {
        // The quiet time starts again after each read that brought something.
        while (readSome(seen, quietMs)) {
        }
    }
    // Reads until the child has ended and nothing more comes; its wait status.
    int finish(pid_t child, std::string& seen) {
        int status = 0;
        for (int waited = 0; waited < 5000; waited += 20) {
            // Reading goes on while waiting, because a child whose output nobody takes can block
            // in write and never end.
            readSome(seen, 20);
            if (waitpid(child, &status, WNOHANG) == child) {
                // Picks up what the child wrote between the last read and its end.
                readSome(seen, 50);
                return status;
            }
        }
        // After about five seconds the child is killed and then reaped, so no process is left
        // behind, and the test fails.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the child did not end";
        return status;
    }
    // Compares the four flag words; the control characters and line speeds are not looked at.
    void expectRestored() {
        termios now{};
        ASSERT_EQ(tcgetattr(slave, &now), 0);
        EXPECT_EQ(now.c_iflag, original.c_iflag);
        EXPECT_EQ(now.c_oflag, original.c_oflag);
        EXPECT_EQ(now.c_lflag, original.c_lflag);
        EXPECT_EQ(now.c_cflag, original.c_cflag);
    }
    // KEYS-ON and KEYS-OFF are plain markers that the tests install as keyboard sequences. The
    // other strings are standard: ?7l and ?7h switch auto-wrap off and on, ?25h shows the cursor
    // and 0m resets the colours.
    static void expectSetUpThenRestore(const std::string& seen) {
        const std::size_t setUp = seen.find("\x1b[?7l");
        const std::size_t ready = seen.find("READY");
        const std::size_t wrapOn = seen.find("\x1b[?7h");
        ASSERT_NE(setUp, std::string::npos);
        ASSERT_NE(ready, std::string::npos);
        ASSERT_NE(wrapOn, std::string::npos) << "auto-wrap not switched back on";
        EXPECT_LT(setUp, ready);
        EXPECT_LT(ready, wrapOn);
        // The searches start at READY, so a match during set-up does not count as restoring.
        EXPECT_NE(seen.find("\x1b[?25h", ready), std::string::npos) << "cursor not shown again";
        EXPECT_NE(seen.find("\x1b[0m", ready), std::string::npos) << "colours not restored";
        EXPECT_NE(seen.find("KEYS-OFF", ready), std::string::npos) << "keyboard protocol not switched off";
        // If KEYS-ON is missing, find gives npos, the largest value, and the comparison fails as
        // it should.
        EXPECT_LT(seen.find("KEYS-ON"), ready);
    }
};

TEST_F(TerminalSessionTest, RawModeLetsControlKeysThroughAsBytes) {
    const pid_t child = fork();
    if (child == 0) {
        setKeyboardProtocolSequences("KEYS-ON", "KEYS-OFF");
        // The child leaves through _exit, which skips the exit handlers copied from the test
        // program. Its exit code tells which step failed: 10 the start, 11 a read, 12 a session
        // still active after its end.
        if (!startTerminalSession(slave, slave)) _exit(10);
        write(slave, "READY", 5);
        std::string echo = "GOT";
        for (int i = 0; i < 5; ++i) {
            unsigned char byte = 0;
            if (read(slave, &byte, 1) != 1) _exit(11);
            static const char hex[] = "0123456789ABCDEF";
            // Two hex digits per byte, high half first: 0x1C gives 1 and C.
            echo += ' ';
            echo += hex[byte >> 4];
            echo += hex[byte & 15];
        }
        echo += " END\n";
        write(slave, echo.data(), echo.size());
        endTerminalSession();
        _exit(terminalSessionActive() ? 12 : 0);
    }
    std::string seen;
    readUntil(seen, "READY");
    termios raw{};
    // The settings belong to the terminal and not to the process, so the child's changes can be
    // read here. Waiting for READY ensures that they are in place.
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    // Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-\ and Enter, exactly as typed.
    ASSERT_EQ(write(master, "\x03\x13\x11\x1c\r", 5), 5);
    readUntil(seen, "END");
    const int status = finish(child, seen);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The line feed straight after END also checks the output side, as with OPOST on it would
    // normally arrive as a carriage return and a line feed.
    EXPECT_NE(seen.find("GOT 03 13 11 1C 0D END\n"), std::string::npos) << seen;
    expectSetUpThenRestore(seen);
    expectRestored();
}

TEST_F(TerminalSessionTest, NotATerminalChangesNothing) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Runs in the test process itself, without a fork, because a refused start must leave nothing
    // to undo.
    EXPECT_FALSE(startTerminalSession(pipeEnds[0], pipeEnds[1]));
    EXPECT_FALSE(terminalSessionActive());
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST_F(TerminalSessionTest, RestoredOnExit) {
    const pid_t child = fork();
    if (child == 0) {
        setKeyboardProtocolSequences("KEYS-ON", "KEYS-OFF");
        if (!startTerminalSession(slave, slave)) _exit(10);
        write(slave, "READY", 5);
        // Unlike _exit, this runs the exit handlers. The status 3 has to come through unchanged.
        std::exit(3);  // the exit handler restores the terminal
    }
    std::string seen;
    const int status = finish(child, seen);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    expectSetUpThenRestore(seen);
    expectRestored();
}

// The fixture is an ordinary one without parameters, so the signal number comes in through the
// separate interface.
class TerminalSignalTest : public TerminalSessionTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalSignalTest, RestoredOnTheSignalWhichThenEndsTheProgram) {
    const int signal = GetParam();
    const pid_t child = fork();
    if (child == 0) {
        setKeyboardProtocolSequences("KEYS-ON", "KEYS-OFF");
        if (!startTerminalSession(slave, slave)) _exit(10);
        write(slave, "READY", 5);
        if (signal == SIGTERM || signal == SIGHUP) {
            for (;;) pause();  // killed from outside
        }
        std::raise(signal);  // a fatal signal of its own
        // Reached only if the raised signal did not end the process; the parent then sees a normal
        // exit and fails.
        _exit(13);
    }
    std::string seen;
    // A signal sent before READY could arrive before the session has its handlers in place.
    readUntil(seen, "READY");
    if (signal == SIGTERM || signal == SIGHUP) kill(child, signal);
    const int status = finish(child, seen);
    // The parent must see death by the signal itself and not an exit code, so restoring the
    // terminal may not swallow the signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    expectSetUpThenRestore(seen);
    expectRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGFPE));

// Job control stops only a process whose process group is not orphaned: the
// test starts a session leader, which starts the program in a group of its
// own and reports over a pipe what becomes of it (as a shell would see it).
TEST_F(TerminalSessionTest, AStopFromOutsidePutsTheTerminalBackUntilTheProgramContinues) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t leader = fork();
    if (leader == 0) {
        close(report[0]);
        setsid();
        const pid_t program = fork();
        if (program == 0) {
            // Set here and again in the leader, so the group exists whichever of the two runs
            // first.
            setpgid(0, 0);
            setKeyboardProtocolSequences("KEYS-ON", "KEYS-OFF");
            if (!startTerminalSession(slave, slave)) _exit(10);
            // Clears a resize noted earlier, so that the loop below ends on the one noted by the
            // continue.
            takeResize();
            write(slave, "READY", 5);
            for (int i = 0; i < 500 && !takeResize(); ++i) usleep(10000);  // the continue notes a redraw
            write(slave, "REDRAW", 6);
            endTerminalSession();
            _exit(0);
        }
        setpgid(program, program);
        const std::string pid = "PID " + std::to_string(program) + "\n";
        write(report[1], pid.data(), pid.size());
        for (;;) {
            int status = 0;
            // The two flags make waitpid return on a stop and a continue as well as on the end.
            if (waitpid(program, &status, WUNTRACED | WCONTINUED) != program) _exit(0);
            const std::string what = WIFSTOPPED(status) ? "STOPPED\n" : WIFCONTINUED(status) ? "CONTINUED\n"
                                     : WIFEXITED(status) ? "EXIT " + std::to_string(WEXITSTATUS(status)) + "\n"
                                                         : "SIGNAL\n";
            write(report[1], what.data(), what.size());
            if (!WIFSTOPPED(status) && !WIFCONTINUED(status)) _exit(0);
        }
    }
    // With the parent's copy closed, the pipe reports its end once the leader and the program are
    // gone.
    close(report[1]);
    std::string reported;
    // Earlier reports stay in the string, so one that arrived ahead of its wait is found without
    // reading.
    auto waitReport = [&](std::string_view text) {
        for (int i = 0; i < 500 && reported.find(text) == std::string::npos; ++i) {
            pollfd p{report[0], POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buffer[256];
                const ssize_t n = read(report[0], buffer, sizeof buffer);
                if (n > 0) reported.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return reported.find(text) != std::string::npos;
    };
    pid_t program = -1;
    // The leader writes the PID line first. For "PID 1234\n" the text from position 4 is "1234\n",
    // and stoi stops at the line feed. Waiting for the line feed avoids a number cut short.
    if (waitReport("\n")) program = std::stoi(reported.substr(4));
    struct Reaper {  // nothing outlives the test
        pid_t leader, program;
        int fd;
        ~Reaper() {
            // The test matters: without a reported PID the value is -1, and kill would then signal
            // every process the user may signal. The destructor also runs when an ASSERT leaves
            // the test early.
            if (program > 0) kill(program, SIGKILL);
            kill(leader, SIGKILL);
            waitpid(leader, nullptr, 0);
            close(fd);
        }
    } reaper{leader, program, report[0]};
    ASSERT_GT(program, 0);

    std::string seen;
    readUntil(seen, "READY");
    kill(program, SIGTSTP);
    ASSERT_TRUE(waitReport("STOPPED")) << reported;
    readSome(seen, 50);
    expectSetUpThenRestore(seen);
    expectRestored();
    // Marks the end of the output so far, so that the first set-up is not taken for the second.
    const std::size_t restoredAt = seen.size();
    kill(program, SIGCONT);
    readUntil(seen, "REDRAW");
    EXPECT_NE(seen.find("\x1b[?7l", restoredAt), std::string::npos) << "not set up again";
    EXPECT_NE(seen.find("KEYS-ON", restoredAt), std::string::npos);
    EXPECT_TRUE(waitReport("EXIT 0")) << reported;
    expectRestored();
}

TEST_F(TerminalSessionTest, TheTerminalSizeAndTheResizeFlag) {
    int rows = 0;
    int cols = 0;
    ASSERT_TRUE(terminalSize(slave, rows, cols));
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(cols, 80);
    // Asking also clears the flag, hence false, then true once after noteResize, then false again.
    // The flag belongs to the process and not to this fixture's terminal.
    EXPECT_FALSE(takeResize());
    noteResize();
    EXPECT_TRUE(takeResize());
    EXPECT_FALSE(takeResize());
}

TEST_F(TerminalSessionTest, ThePresenterRedrawsInFullAfterAResize) {
    Frame frame;
    frame.at(1, 1) = {'A', 0x1F};
    frame.cursorShape = cursorHidden;
    TerminalPresenter presenter(slave, ColourMode::ansi16);
    std::string seen;
    presenter.present(frame);
    readAll(seen, 100);
    EXPECT_NE(seen.find("A"), std::string::npos);
    seen.clear();
    presenter.present(frame);
    readAll(seen, 50);
    EXPECT_EQ(seen, "");  // nothing changed
    winsize small{};
    small.ws_row = 20;
    small.ws_col = 60;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &small), 0);
    noteResize();
    // Redraws without another call of present, so the presenter's last frame must still be
    // available. At 60 x 20 the size message takes the frame's place.
    serviceResize();
    readAll(seen, 100);
    EXPECT_NE(seen.find("of at least 80 x 25."), std::string::npos);
    seen.clear();
    winsize large{};
    large.ws_row = 30;
    large.ws_col = 100;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &large), 0);
    noteResize();
    serviceResize();
    readAll(seen, 100);
    // The sequence that erases the whole screen, so nothing of the message stays around the frame.
    EXPECT_NE(seen.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(seen.find("A"), std::string::npos);
}

}  // namespace
}  // namespace cantidex::platform
