// Starting the program in a real terminal (tmux) on hymnal files that need
// work before the opening screen: what the terminal shows while it is done.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "files/data_file.h"
#include "files/open_close.h"
#include "support/declared_file.h"
#include "support/tmux_session.h"
#include "support/working_folder.h"

namespace cantidex::testing {
namespace {

constexpr const char* exitFile = "exit-code.txt";

// Blocks until a file whose name starts with the prefix is created in the
// folder; false when none came in the time given.
bool waitForCreated(int watch, const std::string& prefix, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    while (std::chrono::steady_clock::now() < until) {
        const ssize_t got = ::read(watch, buffer.data(), buffer.size());
        if (got <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            if (event->len > 0 && std::string(event->name).starts_with(prefix)) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

class OpeningInTmux : public WorkingFolderTest {
protected:
    // Hymnal 1 with that many hymns and no key file, written record by
    // record through the data file layer; the other six empty and whole.
    static void writeHymnalsWithoutKey(int count) {
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
        ASSERT_EQ(files::CREATE(hymns.file), 0);
        hymnal::HymnRecord hymn;
        for (int i = 0; i < count; ++i) {
            hymn.setText(hymnal::HymnField::TITLE, "Hymn " + std::to_string((i * 7919) % count));
            std::copy(hymn.bytes.begin(), hymn.bytes.end(), hymns.record.begin());
            hymns.file.currentPrefix = {files::recAdded, 0};
            files::writeRecord(hymns.file, 0);
        }
        files::writeHeader(hymns.file);
        files::CLOSE(hymns.file);
        ASSERT_EQ(::unlink("HYMNS1.K01"), 0);
        for (int n = 2; n <= 7; ++n) {
            DeclaredFile empty(hymnal::hymnalDeclaration(n));
            ASSERT_EQ(files::CREATE(empty.file), 0);
            files::CLOSE(empty.file);
        }
    }

    // The program under a shell that notes its process number first and
    // its exit code afterwards.
    std::vector<std::string> programNotingItself(const std::string& arguments = {}) const {
        return {"/bin/sh", "-c",
                std::string("sh -c 'echo $$ > program.pid; exec \"") + CANTIDEX_PROGRAM + "\" " + arguments +
                    "'; echo $? > " + exitFile + "; sleep 30"};
    }

    pid_t programPid() const { return static_cast<pid_t>(std::stol(readWholeFile(folder.file("program.pid")))); }

    // Starts the program on 20,000 hymns whose key file must be rebuilt and
    // holds it (SIGSTOP) as soon as the rebuild has made its first file, so
    // that what the terminal shows then is what a person sees while it runs.
    // Gives the program's process number, or 0 when the rebuild never began.
    pid_t startAndHoldWhileRebuilding(std::optional<TmuxSession>& tmux) {
        writeHymnalsWithoutKey(20000);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, folder.path().c_str(), IN_CREATE) < 0) return 0;
        tmux.emplace(programNotingItself(), folder.path());
        const bool building = waitForCreated(watch, "HYMNS1.K", std::chrono::seconds(20));
        ::close(watch);
        if (!building) return 0;
        const pid_t program = programPid();
        return ::kill(program, SIGSTOP) == 0 ? program : 0;
    }

    std::string exitCode() const {
        for (int i = 0; i < 200; ++i) {
            const std::string code = readWholeFile(folder.file(exitFile));
            if (!code.empty()) return code;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }
};


TEST_F(OpeningInTmux, TheRebuildingMessageIsShownWhileTheKeyFileIsRebuilt) {
    std::optional<TmuxSession> session;
    const pid_t program = startAndHoldWhileRebuilding(session);
    ASSERT_NE(program, 0) << "the key file was never rebuilt";
    TmuxSession& tmux = *session;
    const bool shown = tmux.waitFor("REBUILDING KEY FILES FOR HYMNS1");
    const auto screen = tmux.screen();
    const bool stillBuilding = ::access(folder.file("HYMNS1.K01").c_str(), F_OK) != 0;
    ASSERT_EQ(::kill(program, SIGCONT), 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(stillBuilding) << "the rebuild was over before the program was stopped";
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[24], std::string(25, ' ') + "REBUILDING KEY FILES FOR HYMNS1" + std::string(24, ' '));

    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue", std::chrono::seconds(20)));
    tmux.press({"Escape"});
    EXPECT_EQ(exitCode(), "0\n");
    EXPECT_EQ(::access(folder.file("HYMNS1.K01").c_str(), F_OK), 0);
}

// Ctrl-C typed while a hymnal's key file is rebuilt: the stop window comes
// while the hymnals are still being opened, before the opening screen.
TEST_F(OpeningInTmux, CtrlCTypedWhileTheHymnalsOpenStopsBeforeTheOpeningScreen) {
    std::optional<TmuxSession> session;
    const pid_t program = startAndHoldWhileRebuilding(session);
    ASSERT_NE(program, 0) << "the key file was never rebuilt";
    TmuxSession& tmux = *session;
    // Typed while the program is held, so that the key is waiting, unread,
    // when the rebuild goes on.
    tmux.press({"C-c"});
    ASSERT_EQ(::kill(program, SIGCONT), 0);
    ASSERT_TRUE(tmux.waitFor("Ctrl-Break", std::chrono::seconds(20)));
    const auto stopped = tmux.settled();
    // Nothing of the opening screen is drawn yet (its title would show
    // above the window).
    EXPECT_TRUE(std::none_of(stopped.begin(), stopped.end(), [](const std::string& line) {
        return line.find("CANTIDEX") != std::string::npos;
    }));
    tmux.press({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Press Enter To Continue", std::chrono::seconds(20)));
    tmux.press({"Escape"});
    EXPECT_EQ(exitCode(), "0\n");
}

// With the stop window off (option C), a hymnal that cannot be opened ends
// the program with 255 at once, and the reason is left in the terminal.
TEST_F(OpeningInTmux, WithOptionCAHymnalThatCannotBeOpenedEndsTheProgramWith255) {
    writeHymnalsWithoutKey(3);
    writeWholeFile(folder.file("HYMNS1.K01"), std::string(1024, 'X'));  // a key file with a damaged header
    TmuxSession tmux(programNotingItself("C=Y"), folder.path());
    EXPECT_EQ(exitCode(), "255\n");
    EXPECT_TRUE(tmux.waitFor("cantidex: HYMNS1: INVALID KEY FILE"));
}

}  // namespace
}  // namespace cantidex::testing
