// Reads served from a view of the file: the same bytes and the same short
// reads as the system call gives, also after the file was written, cut by
// this process or cut by another program under the view, and a bus error
// that is no copy's still reaches whoever handled it before.

#include "platform/file_views.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/dos_files.h"
#include "platform/fault_plan.h"
#include "platform/terminal_session.h"
#include "support/clean_state.h"
#include "support/scratch_folder.h"

namespace cantidex::platform {
namespace {

using cantidex::testing::ScratchFolder;

constexpr std::size_t page = 4096;

class FileViewsTest : public cantidex::testing::CleanStateTest {
protected:
    ScratchFolder folder;

    // The bytes of the files made here: none of them zero.
    static std::string textAt(std::size_t offset, std::size_t length) {
        std::string text(length, ' ');
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + (offset + i) % 23);
        return text;
    }

    std::string makeFile(const std::string& name, std::size_t length) {
        const std::string path = folder.file(name);
        cantidex::testing::writeWholeFile(path, textAt(0, length));
        return path;
    }

    static std::string readText(FileHandle handle, std::uint64_t offset, std::size_t length) {
        std::vector<std::uint8_t> buffer(length, '#');
        const auto got = dosReadAt(handle, offset, buffer);
        if (!got) return "failed";
        return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
};

// The reads a record file makes: inside a page, across pages, up to the end,
// across the end, past it, and bytes that end in zero.
struct Read {
    std::uint64_t offset;
    std::size_t length;
};
const Read reads[] = {{0, 85}, {100, 655}, {page - 5, 655}, {3 * page - 10, 10}, {3 * page - 10, 30}, {3 * page + 7, 5}, {9 * page, 8}};

TEST_F(FileViewsTest, ReadsThroughAViewGiveWhatTheSystemCallGives) {
    const std::string path = makeFile("A.DAT", 3 * page);
    const auto viewed = dosOpen(path, OpenAccess::readOnly);
    const auto plain = dosOpen(path, OpenAccess::readOnly);
    ASSERT_TRUE(viewed && plain);
    dosReadThroughView(*viewed);
    ASSERT_TRUE(dosReadsThroughView(*viewed));
    EXPECT_FALSE(dosReadsThroughView(*plain));
    for (const Read& read : reads)
        EXPECT_EQ(readText(*viewed, read.offset, read.length), readText(*plain, read.offset, read.length)) << read.offset;
    dosClose(*viewed);
    dosClose(*plain);
    EXPECT_EQ(openHandleCount(), 0u);
}

TEST_F(FileViewsTest, AViewedFileSeesItsOwnWritesAndItsOwnCuts) {
    const std::string path = makeFile("A.DAT", page);
    const auto handle = dosOpen(path, OpenAccess::readWrite);
    ASSERT_TRUE(handle);
    dosReadThroughView(*handle);
    const std::vector<std::uint8_t> written{'N', 'E', 'W'};
    ASSERT_TRUE(dosWriteAt(*handle, 10, written));
    EXPECT_EQ(readText(*handle, 9, 5), textAt(9, 1) + "NEW" + textAt(13, 1));
    // Growing: the new bytes are there, the gap reads as zero bytes.
    ASSERT_TRUE(dosWriteAt(*handle, 2 * page + 1, written));
    EXPECT_EQ(readText(*handle, 2 * page - 1, 5), std::string("\0\0NEW", 5));
    EXPECT_EQ(readText(*handle, 2 * page, 8), std::string("\0NEW", 4));
    // Cut: what lay past the new end is not read.
    ASSERT_TRUE(dosSetLength(*handle, 12));
    EXPECT_EQ(readText(*handle, 9, 5), textAt(9, 1) + "NE");
    EXPECT_EQ(readText(*handle, 2 * page, 4), "");
    dosClose(*handle);
}

// Another program cuts the file under the view: whole pages past the new
// end fault, and the rest of the last page reads as zeros; either way the
// read is as short as the system call makes it, and reading goes on.
TEST_F(FileViewsTest, AFileCutByAnotherProgramReadsShortUnderTheView) {
    const std::string path = makeFile("A.DAT", 3 * page);
    const auto handle = dosOpen(path, OpenAccess::readOnly);
    ASSERT_TRUE(handle);
    dosReadThroughView(*handle);
    EXPECT_EQ(readText(*handle, 2 * page, 4), textAt(2 * page, 4));  // the view's pages are in use
    ASSERT_EQ(truncate(path.c_str(), page + 100), 0);
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(readText(*handle, 2 * page + 10, 20), "") << again;                // a page past the end
        EXPECT_EQ(readText(*handle, page + 90, 20), textAt(page + 90, 10)) << again;  // across the end
        EXPECT_EQ(readText(*handle, page + 200, 20), "") << again;                   // the last page's tail
        EXPECT_EQ(readText(*handle, 50, 5), textAt(50, 5)) << again;                 // inside
    }
    dosClose(*handle);
}

// A prefetch is a hint: it neither reads nor faults, even over pages that a
// cut by another program has taken from under the view, and asks nothing
// of a handle without a view or of bytes past the known end.
TEST_F(FileViewsTest, APrefetchNeverFaultsAndChangesNoRead) {
    const std::string path = makeFile("A.DAT", 4 * page);
    const auto viewed = dosOpen(path, OpenAccess::readOnly);
    const auto plain = dosOpen(path, OpenAccess::readOnly);
    ASSERT_TRUE(viewed && plain);
    dosReadThroughView(*viewed);
    EXPECT_EQ(readText(*viewed, 3 * page, 4), textAt(3 * page, 4));  // the view's pages are in use
    ASSERT_EQ(truncate(path.c_str(), page + 100), 0);
    for (const Read& read : reads) {
        dosPrefetch(*viewed, read.offset, read.length);
        dosPrefetch(*plain, read.offset, read.length);
    }
    dosPrefetch(*viewed, 0, 4 * page);
    dosPrefetch(*viewed, 0, 0);
    dosPrefetch(*viewed, 0xFFFFFFFF, 655);
    dosPrefetch(FileHandle{9999}, 0, 655);
    EXPECT_EQ(readText(*viewed, page + 90, 20), textAt(page + 90, 10));
    EXPECT_EQ(readText(*viewed, 2 * page, 4), "");
    dosClose(*viewed);
    dosClose(*plain);
}

TEST_F(FileViewsTest, TheFaultPlanFailsAReadThroughAView) {
    const std::string path = makeFile("A.DAT", page);
    const auto handle = dosOpen(path, OpenAccess::readOnly);
    ASSERT_TRUE(handle);
    dosReadThroughView(*handle);
    planFault({.call = FileCall::read, .posixErrno = EIO});
    std::vector<std::uint8_t> buffer(8);
    EXPECT_FALSE(dosReadAt(*handle, 0, buffer));
    EXPECT_EQ(dosErrorState().dosError, 14);
    EXPECT_EQ(dosErrorState().extendedError, 31);
    EXPECT_TRUE(dosReadAt(*handle, 0, buffer));
    dosClose(*handle);
}

volatile std::sig_atomic_t formerHandlerCalls = 0;
extern "C" void countBusError(int) { formerHandlerCalls = formerHandlerCalls + 1; }

TEST_F(FileViewsTest, ABusErrorOutsideACopyGoesToTheFormerHandler) {
    struct sigaction counting {}, before {};
    counting.sa_handler = countBusError;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGBUS, &counting, &before), 0);
    const auto handle = dosOpen(makeFile("A.DAT", page), OpenAccess::readOnly);
    ASSERT_TRUE(handle);
    dosReadThroughView(*handle);
    formerHandlerCalls = 0;
    raise(SIGBUS);
    EXPECT_EQ(formerHandlerCalls, 1);
    dosClose(*handle);
    sigaction(SIGBUS, &before, nullptr);
}

// The terminal session handles bus errors too (it puts the terminal back
// before the end), whether it took the signal before the view or after; and
// when it ends, the copies' handler is in place again. Each order runs in a
// child of its own, which answers 0 when every read came back short.
TEST_F(FileViewsTest, CopiesAreLeftWhateverOrderTheTerminalSessionTookTheSignalIn) {
    for (const bool sessionFirst : {true, false}) {
        const std::string path = makeFile(sessionFirst ? "S.DAT" : "V.DAT", 3 * page);
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const pid_t child = fork();
        if (child == 0) {
            const auto cutRead = [&path](FileHandle handle) {
                if (truncate(path.c_str(), page) != 0) return false;
                std::vector<std::uint8_t> buffer(20);
                const auto got = dosReadAt(handle, 2 * page, buffer);
                return got && *got == 0;
            };
            if (sessionFirst && !startTerminalSession(slave, slave)) _exit(10);
            const auto handle = dosOpen(path, OpenAccess::readOnly);
            if (!handle) _exit(11);
            dosReadThroughView(*handle);
            if (!sessionFirst && !startTerminalSession(slave, slave)) _exit(12);
            if (!cutRead(*handle)) _exit(13);
            endTerminalSession();
            if (truncate(path.c_str(), 3 * page) != 0) _exit(14);
            if (!cutRead(*handle)) _exit(15);
            _exit(0);
        }
        // The session writes its set-up and restore bytes; they are not looked at.
        fcntl(master, F_SETFL, O_NONBLOCK);
        int status = 0;
        bool ended = false;
        for (int waited = 0; !ended && waited < 5000; waited += 10) {
            char drain[4096];
            while (read(master, drain, sizeof drain) > 0) {
            }
            ended = waitpid(child, &status, WNOHANG) == child;
            if (!ended) usleep(10000);
        }
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        close(master);
        close(slave);
        ASSERT_TRUE(ended) << sessionFirst;
        ASSERT_TRUE(WIFEXITED(status)) << sessionFirst;
        EXPECT_EQ(WEXITSTATUS(status), 0) << sessionFirst;
    }
}

}  // namespace
}  // namespace cantidex::platform
