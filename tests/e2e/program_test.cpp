// The program itself, run in a real terminal (tmux) on a folder of hymnal
// files, as a person starts it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <csignal>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "support/declared_file.h"
#include "support/scratch_folder.h"
#include "support/tmux_session.h"

namespace cantidex::testing {
namespace {

constexpr const char* exitFile = "exit-code.txt";

// The program under a shell that notes its exit code and then keeps the
// pane open, so that what the terminal shows afterwards can be read.
std::vector<std::string> programNotingItsExit() {
    return {"/bin/sh", "-c", std::string("'") + CANTIDEX_PROGRAM + "'; echo $? > " + exitFile + "; sleep 30"};
}

// Waits for the exit code the shell writes; empty when it never comes.
std::string exitCodeIn(const ScratchFolder& folder) {
    for (int i = 0; i < 100; ++i) {
        const std::string code = readWholeFile(folder.file(exitFile));
        if (!code.empty()) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

bool screenShows(const std::vector<std::string>& screen, const std::string& text) {
    for (const auto& line : screen)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(ProgramInTmux, AFatalErrorShowsTheHaltWindowAndEndsWith255) {
    ScratchFolder folder;
    writeWholeFile(folder.file("HYMNS1.DAT"), "NOT A HYMNAL");
    TmuxSession tmux(programNotingItsExit(), folder.path());
    ASSERT_TRUE(tmux.waitFor("Program Halt"));
    const auto halted = tmux.settled();
    EXPECT_TRUE(screenShows(halted, "ERROR CODE:36 INVALID DATA FILE"));
    EXPECT_TRUE(screenShows(halted, folder.file("HYMNS1.DAT")));
    EXPECT_TRUE(screenShows(halted, "Press any key to continue"));
    tmux.press({"Enter"});
    EXPECT_EQ(exitCodeIn(folder), "255\n");
    // The terminal is the shell's again: the program's screen is gone.
    EXPECT_FALSE(screenShows(tmux.settled(), "Program Halt"));
    const std::string dump = readWholeFile(folder.file("VORANTE.DMP"));
    EXPECT_NE(dump.find("ERROR CODE:36 INVALID DATA FILE\r\n"), std::string::npos);
    EXPECT_NE(dump.find("-------------------\r\n"), std::string::npos);
    EXPECT_EQ(readWholeFile(folder.file("HYMNS1.DAT")), "NOT A HYMNAL");
}

// A link planted at the dump file's name is never followed: the report is
// left on the terminal with why the dump file was not written, and what the
// link leads to is not touched.
TEST(ProgramInTmux, ADumpFileThatIsALinkIsNotWrittenAndTheTerminalSaysWhy) {
    ScratchFolder folder;
    ScratchFolder elsewhere;
    writeWholeFile(elsewhere.file("log"), "someone else's\n");
    writeWholeFile(folder.file("HYMNS1.DAT"), "NOT A HYMNAL");
    std::filesystem::create_symlink(elsewhere.file("log"), folder.file("VORANTE.DMP"));
    TmuxSession tmux(programNotingItsExit(), folder.path());
    ASSERT_TRUE(tmux.waitFor("Program Halt"));
    tmux.press({"Enter"});
    EXPECT_EQ(exitCodeIn(folder), "255\n");
    const auto after = tmux.settled();
    EXPECT_TRUE(screenShows(after, "ERROR CODE:36 INVALID DATA FILE"));
    EXPECT_TRUE(screenShows(after, "VORANTE.DMP NOT WRITTEN: IT IS NOT A REGULAR FILE"));
    EXPECT_EQ(readWholeFile(elsewhere.file("log")), "someone else's\n");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("VORANTE.DMP")));
}

TEST(ProgramInTmux, AHymnalHeldByAnotherCantidexRefusesTheStartWithCode1) {
    ScratchFolder folder;
    // The test holds hymnal 1 open for changes, as a first running copy does.
    DeclaredFile holder(hymnal::hymnalDeclaration(1));
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    ASSERT_EQ(files::CREATE(holder.file), 0);
    std::filesystem::current_path(previous);
    TmuxSession tmux(programNotingItsExit(), folder.path());
    ASSERT_TRUE(tmux.waitFor("Program Stop"));
    EXPECT_TRUE(screenShows(tmux.settled(), "HYMNS1"));
    tmux.press({"Escape"});
    EXPECT_EQ(exitCodeIn(folder), "1\n");
    files::CLOSE(holder.file);
}

TEST(ProgramInTmux, AFirstStartCreatesTheSevenHymnals) {
    ScratchFolder folder;
    TmuxSession tmux(programNotingItsExit(), folder.path());
    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue"));
    tmux.press({"Escape"});
    EXPECT_EQ(exitCodeIn(folder), "0\n");
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(readWholeFile(folder.file("HYMNS" + std::to_string(n) + ".DAT")).size(), 461u) << n;
        EXPECT_EQ(readWholeFile(folder.file("HYMNS" + std::to_string(n) + ".K01")).size(), 1024u) << n;
    }
}

TEST(ProgramInTmux, FromTheOpeningScreenToTheMenuAndBackThenEsc) {
    ScratchFolder folder;
    TmuxSession tmux(programNotingItsExit(), folder.path());
    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue"));
    const auto opening = tmux.settled();
    EXPECT_TRUE(screenShows(opening, "CANTIDEX"));
    EXPECT_TRUE(screenShows(opening, "F4- About us"));
    EXPECT_TRUE(screenShows(opening, "Press Esc To Exit"));
    // The window on row 2 from column 16, its frame in code page 437's
    // double lines.
    std::string top = "\u2554";
    for (int i = 0; i < 48; ++i) top += "\u2550";
    top += "\u2557";
    EXPECT_EQ(opening[1], std::string(15, ' ') + top + std::string(15, ' '));

    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.waitFor("CANTIDEX MAIN MENU"));
    const auto menu = tmux.settled();
    EXPECT_TRUE(screenShows(menu, "1982 Episcopal Hymnal"));
    EXPECT_TRUE(screenShows(menu, "Use \u2191\u2193 To Select Database, Then Press Enter"));

    // Up wraps the bar round to QUIT; Enter leaves the menu. Nothing was
    // written, so the opening prompt waits again.
    tmux.press({"Up", "Enter"});
    tmux.waitForGone("CANTIDEX MAIN MENU");
    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue"));
    const auto back = tmux.settled();
    EXPECT_FALSE(screenShows(back, "CANTIDEX MAIN MENU"));
    EXPECT_FALSE(tmux.ended());

    tmux.press({"Escape"});
    EXPECT_EQ(exitCodeIn(folder), "0\n");
    EXPECT_FALSE(screenShows(tmux.settled(), "Press Enter To Continue"));
}

}  // namespace
}  // namespace cantidex::testing

namespace cantidex::testing {
namespace {

// A first hymn, as a new user adds it: the empty hymnal opens its form at
// once, the title is typed and Ctrl-Enter writes it; the browse shows it;
// leaving the menu after a write ends the program.
TEST(ProgramInTmux, AHymnAddedThroughTheFormIsOnFileAndInTheBrowse) {
    ScratchFolder folder;
    TmuxSession tmux(programNotingItsExit(), folder.path());
    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue"));
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.waitFor("CANTIDEX MAIN MENU"));
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Record will be Added"));
    tmux.type("Amazing Grace");
    ASSERT_TRUE(tmux.waitFor("TITLE: Amazing Grace"));
    tmux.press({"C-Enter"});
    ASSERT_TRUE(tmux.waitFor("Locate:"));
    EXPECT_TRUE(screenShows(tmux.settled(), "      Amazing Grace"));
    tmux.press({"C-Escape"});
    ASSERT_TRUE(tmux.waitFor("CANTIDEX MAIN MENU"));
    tmux.press({"Up", "Enter"});
    EXPECT_EQ(exitCodeIn(folder), "0\n");
    const std::string data = readWholeFile(folder.file("HYMNS1.DAT"));
    ASSERT_EQ(data.size(), 461u + 655u);
    EXPECT_EQ(data.substr(461 + 5, 13), "Amazing Grace");
}

}  // namespace
}  // namespace cantidex::testing

namespace cantidex::testing {
namespace {

// SIGTERM while the program waits for a key ends it through its clean-up:
// exit code 0, the terminal given back.
TEST(ProgramInTmux, SigtermAndSighupEndTheProgramThroughItsCleanUpWith128PlusTheSignal) {
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        ScratchFolder folder;
        // An inner shell notes its own process number and becomes the program,
        // which keeps the terminal as its input; the outer shell notes how it ended.
        const std::string script = std::string("sh -c 'echo $$ > program.pid; exec \"") + CANTIDEX_PROGRAM +
                                   "\"'; echo $? > " + exitFile + "; sleep 30";
        TmuxSession tmux({"/bin/sh", "-c", script}, folder.path());
        ASSERT_TRUE(tmux.waitFor("Press Enter To Continue"));
        const std::string pid = readWholeFile(folder.file("program.pid"));
        ASSERT_FALSE(pid.empty());
        ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(pid)), signalNumber), 0);
        EXPECT_EQ(exitCodeIn(folder), std::to_string(128 + signalNumber) + "\n");
        EXPECT_FALSE(screenShows(tmux.settled(), "CANTIDEX"));
        for (int n = 1; n <= 7; ++n) EXPECT_EQ(readWholeFile(folder.file("HYMNS" + std::to_string(n) + ".DAT")).size(), 461u);
    }
}

}  // namespace
}  // namespace cantidex::testing

namespace cantidex::testing {
namespace {

struct Hymn {
    std::string title;
    std::string hymnbook;
};

// Writes hymns into hymnal n of the folder through the file layer, as the
// program would have added them.
void writeHymnal(const ScratchFolder& folder, int hymnal, const std::vector<Hymn>& hymns) {
    DeclaredFile h(hymnal::hymnalDeclaration(hymnal));
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    ASSERT_EQ(files::CREATE(h.file), 0);
    for (const Hymn& hymn : hymns) {
        std::fill(h.record.begin(), h.record.end(), ' ');
        std::copy(hymn.title.begin(), hymn.title.end(), h.record.begin() + hymnal::fieldOffset(hymnal::HymnField::TITLE));
        std::copy(hymn.hymnbook.begin(), hymn.hymnbook.end(),
                  h.record.begin() + hymnal::fieldOffset(hymnal::HymnField::HYMNBOOK));
        ASSERT_EQ(files::ADD(h.file), 0) << hymn.title;
    }
    files::CLOSE(h.file);
    std::filesystem::current_path(previous);
}

// F2 in the browse of the first hymnal, on a title the third hymnal also
// holds: the window names the title and shows both lines; Enter on the
// third hymnal's line opens its browse on the hymn; Esc there comes back to
// the first browse, the bar on the same hymn (F2 names it again); Esc then
// goes back to the menu.
TEST(ProgramInTmux, F2InTheBrowseShowsTheHymnalsHoldingTheTitle) {
    ScratchFolder folder;
    writeHymnal(folder, 1, {{"Abide With Me", "662"}, {"Amazing Grace", "671"}, {"Rock Of Ages", "685"}});
    writeHymnal(folder, 3, {{"All Creatures Of Our God", "527"}, {"Amazing Grace", "448"}});
    TmuxSession tmux(programNotingItsExit(), folder.path());
    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue"));
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.waitFor("CANTIDEX MAIN MENU"));
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Locate:"));
    tmux.press({"Down", "F2"});
    ASSERT_TRUE(tmux.waitFor("In Other Hymnals"));
    const auto window = tmux.settled();
    EXPECT_TRUE(screenShows(window, "1982 Episcopal Hymnal           671"));
    EXPECT_TRUE(screenShows(window, "Lutheran Book Of Worship        448"));
    EXPECT_TRUE(screenShows(window, "Use \u2191\u2193 to Select   Enter to Open   Esc to Return"));
    // The frame's top with the window's name, and the title it looked up
    // on the row below, centred, the shadow beside it, in code page 437's
    // lines and shade.
    const auto repeated = [](const std::string& piece, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += piece;
        return text;
    };
    const std::string top = "\u2554" + repeated("\u2550", 29) + " In Other Hymnals " + repeated("\u2550", 29) + "\u2557";
    const std::string lookedUp = "\u2551" + repeated(" ", 31) + "Amazing Grace" + repeated(" ", 32) + "\u2551\u2591";
    EXPECT_NE(window[4].find(top), std::string::npos) << window[4];
    EXPECT_NE(window[5].find(lookedUp), std::string::npos) << window[5];

    tmux.press({"Down", "Enter"});
    tmux.waitForGone("In Other Hymnals");
    ASSERT_TRUE(tmux.waitFor("Lutheran Book Of Worship"));
    const auto other = tmux.settled();
    EXPECT_TRUE(screenShows(other, "Locate:"));
    EXPECT_TRUE(screenShows(other, "      Amazing Grace"));
    EXPECT_FALSE(screenShows(other, "Rock Of Ages"));
    // Esc: back in the first hymnal's browse, not the menu.
    tmux.press({"Escape"});
    tmux.waitForGone("Lutheran Book Of Worship");
    ASSERT_TRUE(tmux.waitFor("1982 Episcopal Hymnal"));
    const auto back = tmux.settled();
    EXPECT_TRUE(screenShows(back, "Locate:"));
    EXPECT_TRUE(screenShows(back, "Rock Of Ages"));
    EXPECT_FALSE(screenShows(back, "CANTIDEX MAIN MENU"));
    // The bar is on Amazing Grace still: F2 looks that title up.
    tmux.press({"F2"});
    ASSERT_TRUE(tmux.waitFor("In Other Hymnals"));
    const auto again = tmux.settled();
    EXPECT_NE(again[5].find(lookedUp), std::string::npos) << again[5];
    tmux.press({"Escape"});
    tmux.waitForGone("In Other Hymnals");
    tmux.press({"Escape"});
    ASSERT_TRUE(tmux.waitFor("CANTIDEX MAIN MENU"));
    // Nothing was written: QUIT goes back to the opening screen, Esc ends.
    tmux.press({"Up", "Enter"});
    tmux.waitForGone("CANTIDEX MAIN MENU");
    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue"));
    tmux.press({"Escape"});
    EXPECT_EQ(exitCodeIn(folder), "0\n");
}

}  // namespace
}  // namespace cantidex::testing

namespace cantidex::testing {
namespace {

struct ToolOutcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the real cantidex-tool on the folder, as a second terminal would.
ToolOutcome runTool(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
    const std::string outPath = folder.file("tool.out");
    const std::string errPath = folder.file("tool.err");
    const pid_t child = fork();
    if (child == 0) {
        dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<std::string> all{CANTIDEX_TOOL_PATH, "--dir", folder.path()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : all) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(CANTIDEX_TOOL_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ToolOutcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readWholeFile(outPath), readWholeFile(errPath)};
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return outcome;
}

// The program holds the seven hymnals from its opening screen on. Beside
// it, the tool's reading commands read them, and see a hymn as soon as the
// program's form has written it; a second writer, the tool's changing
// commands or a second program, is refused.
TEST(ProgramInTmux, TheToolReadsBesideTheRunningProgramAndASecondWriterIsRefused) {
    ScratchFolder folder;
    writeHymnal(folder, 3, {{"Amazing Grace", "448"}, {"Rock Of Ages", "685"}});
    TmuxSession tmux(programNotingItsExit(), folder.path());
    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue"));

    const ToolOutcome found = runTool(folder, {"find", "grace"});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.out, "3\t448\tAmazing Grace\n");  // hymnal, number, title
    EXPECT_EQ(found.err, "");
    const ToolOutcome listed = runTool(folder, {"list", "3"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "1\tAmazing Grace\n2\tRock Of Ages\n");
    const ToolOutcome exported = runTool(folder, {"export", "3"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(exported.out.find("\r\nRock Of Ages,,,685,"), std::string::npos) << exported.out;
    const ToolOutcome indexed = runTool(folder, {"index", "3", "--by", "title"});
    EXPECT_EQ(indexed.exitCode, 0) << indexed.err;
    EXPECT_NE(indexed.out.find("Amazing Grace"), std::string::npos) << indexed.out;

    // A hymn added through the form of the empty first hymnal.
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.waitFor("CANTIDEX MAIN MENU"));
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Record will be Added"));
    tmux.type("Wondrous Love");
    ASSERT_TRUE(tmux.waitFor("TITLE: Wondrous Love"));
    tmux.press({"C-Enter"});
    ASSERT_TRUE(tmux.waitFor("Locate:"));
    const ToolOutcome added = runTool(folder, {"find", "wondrous"});
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "1\t\tWondrous Love\n");

    const ToolOutcome update = runTool(folder, {"update", "1", "1", "TITLE=Changed"});
    EXPECT_EQ(update.exitCode, 1);
    EXPECT_EQ(update.err, "cantidex-tool: HYMNS1 is in use by another Cantidex\n");
    {
        TmuxSession second(programNotingItsExit(), folder.path());
        ASSERT_TRUE(second.waitFor("Program Stop"));
        const auto stopped = second.settled();
        EXPECT_TRUE(screenShows(stopped, "HYMNS1")) << second.capture();
        EXPECT_TRUE(screenShows(stopped, "ACCESS DENIED")) << second.capture();
        second.press({"Escape"});
        ASSERT_TRUE(second.waitUntil([&] { return !readWholeFile(folder.file(exitFile)).empty(); }));
        EXPECT_EQ(exitCodeIn(folder), "1\n");
        std::remove(folder.file(exitFile).c_str());
    }

    tmux.press({"C-Escape"});
    ASSERT_TRUE(tmux.waitFor("CANTIDEX MAIN MENU"));
    tmux.press({"Up", "Enter"});
    EXPECT_EQ(exitCodeIn(folder), "0\n");
    EXPECT_EQ(runTool(folder, {"find", "wondrous"}).out, "1\t\tWondrous Love\n");
    EXPECT_EQ(runTool(folder, {"verify"}).out, "0 problems\n");
}

}  // namespace
}  // namespace cantidex::testing

namespace cantidex::testing {
namespace {

// F5 in the browse, on a hymn the tool logged as sung from another
// hymnal under the same title and on a day of its own: the window Sung
// lists both days, newest first, with their occasions (the second named by
// the calendar); Esc closes it, and the browse is as it was.
TEST(ProgramInTmux, F5InTheBrowseShowsTheDaysTheHymnWasSung) {
    ScratchFolder folder;
    writeHymnal(folder, 1, {{"Abide With Me", "662"}, {"Amazing Grace", "671"}, {"Rock Of Ages", "685"}});
    writeHymnal(folder, 3, {{"Amazing Grace", "448"}});
    ASSERT_EQ(runTool(folder, {"service", "add", "2026-12-25", "--occasion", "Christmas Day", "3:448@Gradual"}).exitCode, 0);
    ASSERT_EQ(runTool(folder, {"service", "add", "2027-01-03", "1:671"}).exitCode, 0);
    TmuxSession tmux(programNotingItsExit(), folder.path());
    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue"));
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.waitFor("CANTIDEX MAIN MENU"));
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Locate:"));
    tmux.press({"Down"});
    const auto before = tmux.settled();
    tmux.press({"F5"});
    ASSERT_TRUE(tmux.waitFor("Esc to Return"));
    const auto window = tmux.settled();
    const auto repeated = [](const std::string& piece, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += piece;
        return text;
    };
    EXPECT_NE(window[4].find("\u2554" + repeated("\u2550", 35) + " Sung " + repeated("\u2550", 35) + "\u2557"), std::string::npos)
        << window[4];
    EXPECT_NE(window[5].find("Amazing Grace"), std::string::npos) << window[5];
    EXPECT_TRUE(screenShows(window, "Date         Occasion"));
    EXPECT_TRUE(screenShows(window, "Sung 2 Times"));
    EXPECT_NE(window[8].find("2027-01-03   Second Sunday after Christmas"), std::string::npos) << window[8];
    EXPECT_NE(window[9].find("2026-12-25   Christmas Day"), std::string::npos) << window[9];
    EXPECT_NE(window[9].find("\u2551\u2591"), std::string::npos) << window[9];  // the shadow
    tmux.press({"Escape"});
    tmux.waitForGone("Esc to Return");
    EXPECT_EQ(tmux.settled(), before);
    tmux.press({"C-Escape"});
    ASSERT_TRUE(tmux.waitFor("CANTIDEX MAIN MENU"));
    tmux.press({"Up", "Enter"});
    tmux.waitForGone("CANTIDEX MAIN MENU");
    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue"));
    tmux.press({"Escape"});
    EXPECT_EQ(exitCodeIn(folder), "0\n");
}

}  // namespace
}  // namespace cantidex::testing
