// The program's own command line, run as a process: what --help, --version,
// --dir and a wrong option do, and the refusal of a terminal that cannot show
// the screen, all before anything is drawn or any hymnal file is made.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"
#include "support/tmux_session.h"

namespace cantidex::testing {
namespace {

struct ProgramRun {
    int exitCode = -1;  // -1 when a signal ended it
    std::string out;
    std::string err;
};

// Where the program's standard input and output are: /dev/null and a file,
// or a terminal (a pseudo-terminal nobody types on) for one or both.
struct ProgramStreams {
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
};

// Runs the program in `folder` with these arguments and TERM; its output is
// caught in a folder of its own, so that `folder` shows only what the
// program made there.
ProgramRun runProgram(const std::string& folder, const std::vector<std::string>& arguments,
                      const char* term = "xterm-256color", const std::string& terminfo = {},
                      ProgramStreams streams = {}) {
    ScratchFolder captures;
    const std::string outPath = captures.file("out");
    const std::string errPath = captures.file("err");
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_TRUE(terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0);
    const std::string terminalPath = ptsname(terminal);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(streams.inputIsTerminal ? terminalPath.c_str() : "/dev/null", O_RDONLY | O_NOCTTY);
        const int out = streams.outputIsTerminal ? open(terminalPath.c_str(), O_WRONLY | O_NOCTTY)
                                                 : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("TERM", term, 1);
        if (!terminfo.empty()) setenv("TERMINFO", terminfo.c_str(), 1);
        alarm(20);  // a program that waits for keys it cannot get fails the test
        std::vector<char*> argv{const_cast<char*>(CANTIDEX_PROGRAM)};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(CANTIDEX_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readWholeFile(outPath);
    run.err = readWholeFile(errPath);
    return run;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

TEST(ProgramCommandLine, HelpPrintsTheUsageOnStandardOutputAndMakesNothing) {
    for (const std::string option : {"--help", "-h"}) {
        ScratchFolder folder;
        const ProgramRun run = runProgram(folder.path(), {option});
        EXPECT_EQ(run.exitCode, 0) << option;
        EXPECT_EQ(run.err, "") << option;
        EXPECT_TRUE(run.out.starts_with("Usage: cantidex")) << option;
        // Every option letter the program reads and every environment variable.
        for (const std::string named : {"V=", "B=", "E=", "L=", "S=", "C=", "F=", "--dir", "-C", "--version",
                                        "NO_COLOR", "COLORTERM", "ESCDELAY", "VORVID", "HYMNS1.DAT"})
            EXPECT_NE(run.out.find(named), std::string::npos) << option << " lacks " << named;
        EXPECT_TRUE(namesIn(folder.path()).empty()) << option;
    }
}

TEST(ProgramCommandLine, VersionPrintsTheProjectsVersion) {
    ScratchFolder folder;
    const ProgramRun run = runProgram(folder.path(), {"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("cantidex ") + CANTIDEX_PROJECT_VERSION + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// What each command line does when standard output is a file: the exit
// code, the stream that speaks and its first line, and that nothing is made
// (no folder for --dir, no hymnal) unless it is a start on a terminal.
TEST(ProgramCommandLine, EachCommandLineEndsWithItsCodeAndItsFirstLineOnItsStreamAndMakesNothing) {
    enum Stream { out, err };
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        Stream speaks;
        std::string firstLine;
        bool usage;  // the usage's first line follows
    };
    std::vector<std::string> nineteen(19, "x");
    const std::vector<Case> cases = {
        {{"--help"}, 0, out, "Usage: cantidex [-C DIR | --dir=DIR] [--] [OPTION=VALUE | /OPTION | VALUE]...", false},
        {{"V=5", "-h"}, 0, out, "Usage: cantidex [-C DIR | --dir=DIR] [--] [OPTION=VALUE | /OPTION | VALUE]...", false},
        {{"--version"}, 0, out, std::string("cantidex ") + CANTIDEX_PROJECT_VERSION, false},
        {{"--halp"}, 2, err, "cantidex: unknown option '--halp'", true},
        {{"V=5", "--colour"}, 2, err, "cantidex: unknown option '--colour'", true},
        {{"-v"}, 2, err, "cantidex: unknown option '-v'", true},
        {{"-help"}, 2, err, "cantidex: unknown option '-help'", true},
        {{"-x", "--dir", "made"}, 2, err, "cantidex: unknown option '-x'", true},
        {{"--dir"}, 2, err, "cantidex: option '--dir' needs a folder", true},
        {{"--dir="}, 2, err, "cantidex: option '--dir' needs a folder", true},
        {{"-C"}, 2, err, "cantidex: option '-C' needs a folder", true},
        // A start whose screen would go into a file is refused in one line,
        // before the folder is made.
        {{}, 2, err, "cantidex: standard output is not a terminal: the program draws its screen there", false},
        {{"--dir", "made", "V=5"}, 2, err, "cantidex: standard output is not a terminal: the program draws its screen there", false},
        {{"-Cmade", "--", "-v"}, 2, err, "cantidex: standard output is not a terminal: the program draws its screen there", false},
        {nineteen, 255, err, "cantidex: Too many arguments on the command line!", false},
    };
    for (const auto& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments);
        ScratchFolder folder;
        const ProgramRun run = runProgram(folder.path(), c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << shown;
        const std::string& spoken = c.speaks == out ? run.out : run.err;
        EXPECT_EQ(c.speaks == out ? run.err : run.out, "") << shown;
        EXPECT_EQ(spoken.substr(0, spoken.find('\n')), c.firstLine) << shown;
        if (c.usage) {
            EXPECT_NE(spoken.find("\nUsage: cantidex"), std::string::npos) << shown;
            EXPECT_TRUE(spoken.ends_with("Try 'cantidex --help' for more information.\n")) << spoken;
        } else if (c.speaks == err) {
            EXPECT_EQ(spoken.find('\n'), spoken.size() - 1) << "one line: " << spoken;
        }
        EXPECT_TRUE(namesIn(folder.path()).empty()) << shown;
    }
}

TEST(ProgramCommandLine, ATerminalThatCannotPlaceTheCursorIsRefusedBeforeAnythingIsMade) {
    // A terminfo entry of 80 x 25 that can clear the screen but not place
    // the cursor, compiled into a folder of its own.
    ScratchFolder terminfo;
    writeWholeFile(terminfo.file("nocup.src"), "cantidex-nocup|a terminal without cursor addressing,\n"
                                               "\tcols#80, lines#25, clear=\\E[H\\E[2J,\n");
    ASSERT_EQ(std::system(("tic -o '" + terminfo.path() + "' '" + terminfo.file("nocup.src") + "'").c_str()), 0);
    for (const char* term : {"dumb", "cantidex-nocup"}) {
        ScratchFolder folder;
        const ProgramRun run = runProgram(folder.path(), {}, term, terminfo.path());
        EXPECT_EQ(run.exitCode, 2) << term;
        EXPECT_NE(run.err.find("80 x 25 terminal"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.out, "") << term;
        EXPECT_TRUE(namesIn(folder.path()).empty()) << term;
    }
}

// Standard output a terminal, standard input not: the start is refused
// before the folder is made.
TEST(ProgramCommandLine, AStartWithoutATerminalOnStandardInputIsRefusedBeforeTheFolderIsMade) {
    ScratchFolder folder;
    const ProgramRun run = runProgram(folder.path(), {"--dir", "made"}, "xterm-256color", {}, {.outputIsTerminal = true});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.err, "cantidex: needs a terminal (standard input is not one)\n");
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(ProgramCommandLine, AFolderThatCannotBeMadeEndsTheStartWithCode1) {
    ScratchFolder folder;
    writeWholeFile(folder.file("plain-file"), "x");
    const ProgramRun run = runProgram(folder.path(), {"--dir", "plain-file/hymnals"}, "xterm-256color", {},
                                      {.inputIsTerminal = true, .outputIsTerminal = true});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.starts_with("cantidex: plain-file/hymnals: ")) << run.err;
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"plain-file"});
}

// Waits for a file the program makes; false when it never comes.
bool appears(const std::string& path) {
    for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(ProgramCommandLine, DirAndCRunTheProgramOnThatFolderCreatingItWhenMissing) {
    for (const std::string option : {"--dir", "-C"}) {
        ScratchFolder folder;
        TmuxSession tmux({CANTIDEX_PROGRAM, option, "hymnals/mine"}, folder.path());
        ASSERT_TRUE(tmux.waitFor("Press Enter To Continue")) << option;
        tmux.press({"Escape"});
        tmux.waitForEnd();
        EXPECT_TRUE(tmux.ended()) << option;
        for (int n = 1; n <= 7; ++n)
            EXPECT_TRUE(appears(folder.file("hymnals/mine/HYMNS" + std::to_string(n) + ".DAT"))) << option << n;
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"hymnals"}) << option;
    }
}

}  // namespace
}  // namespace cantidex::testing
