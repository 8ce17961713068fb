#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/critical_error.h"
#include "platform/dos_errors.h"
#include "platform/fault_plan.h"
#include "support/clean_state.h"
#include "support/scratch_folder.h"

namespace cantidex::platform {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::ScratchFolder;
using cantidex::testing::writeWholeFile;

class DosFilesTest : public cantidex::testing::CleanStateTest {
protected:
    ScratchFolder folder;

    std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

    void expectError(std::uint16_t dos, std::uint16_t extended) {
        EXPECT_EQ(dosErrorState().dosError, dos);
        EXPECT_EQ(dosErrorState().extendedError, extended);
    }
};

// Runs body in a child process and returns its exit status.
template <typename Body>
int inChildProcess(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DosFilesTest, CreateWriteReadAtOffsetsAndClose) {
    const auto handle = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(handle);
    ASSERT_TRUE(dosWriteAt(*handle, 0, bytes("HELLO WORLD")));
    std::vector<std::uint8_t> buffer(10);
    EXPECT_EQ(dosReadAt(*handle, 6, buffer), 5u);  // fewer at the end of the file
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5), "WORLD");
    EXPECT_EQ(dosFileLength(*handle), 11u);
    // Each transfer goes where it says, whatever came before it.
    ASSERT_TRUE(dosWriteAt(*handle, 2, bytes("ll")));
    EXPECT_EQ(dosReadAt(*handle, 0, buffer), 10u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "HEllO WORL");
    EXPECT_EQ(dosReadAt(*handle, 11, buffer), 0u);
    // A write past the end lengthens the file with zero bytes between.
    ASSERT_TRUE(dosWriteAt(*handle, 13, bytes("!")));
    EXPECT_EQ(dosFileLength(*handle), 14u);
    EXPECT_EQ(readWholeFile(folder.file("A.DAT")), std::string("HEllO WORLD\0\0!", 14));
    EXPECT_TRUE(dosCommit(*handle));
    EXPECT_TRUE(dosClose(*handle));
    expectError(0, 0);
    EXPECT_EQ(openHandleCount(), 0u);
}

TEST_F(DosFilesTest, CreateTruncatesAnExistingFile) {
    writeWholeFile(folder.file("A.DAT"), "old contents");
    const auto handle = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(handle);
    dosClose(*handle);
    EXPECT_EQ(readWholeFile(folder.file("A.DAT")), "");
}

// What can stand at a file's name besides a regular file, planted beside an
// outside file (in a folder of its own) that a link may lead to.
struct PlantedName {
    const char* what;
    void (*plant)(const std::string& name, const std::string& outside);
    bool outsideExists;  // whether the link's target is there to be harmed
};

void plantLink(const std::string& name, const std::string& outside) { ASSERT_EQ(symlink(outside.c_str(), name.c_str()), 0); }
void plantFolder(const std::string& name, const std::string&) { ASSERT_EQ(mkdir(name.c_str(), 0755), 0); }
void plantPipe(const std::string& name, const std::string&) { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); }

const PlantedName plantedNames[] = {
    {"a link to a file outside", plantLink, true},
    {"a dangling link", plantLink, false},
    {"a folder", plantFolder, false},
    {"a named pipe", plantPipe, false},
};

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool nameIsThere(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

TEST_F(DosFilesTest, ANameThatIsNotARegularFileIsNeverOpenedAndNamedInTheError) {
    ScratchFolder elsewhere;
    for (const auto& planted : plantedNames) {
        SCOPED_TRACE(planted.what);
        const std::string name = folder.file("HYMNS1.DAT");
        const std::string outside = elsewhere.file("TARGET");
        if (planted.outsideExists) writeWholeFile(outside, "outside");
        planted.plant(name, outside);
        for (const auto access : {OpenAccess::readWrite, OpenAccess::readOnly}) {
            EXPECT_FALSE(dosOpen(name, access));
            expectError(5, extNotRegularFile);
            EXPECT_EQ(dosErrorState().notRegularFile, name);
        }
        // A link or a pipe is a name that is there; a folder is not a file.
        EXPECT_EQ(dosExists(name), std::string(planted.what) != "a folder");
        EXPECT_EQ(planted.outsideExists ? readWholeFile(outside) : std::string(), planted.outsideExists ? "outside" : "");
        EXPECT_EQ(nameIsThere(outside), planted.outsideExists);
        EXPECT_EQ(openHandleCount(), 0u);
        std::filesystem::remove_all(name);
        std::filesystem::remove_all(outside);
    }
}

TEST_F(DosFilesTest, CreateRemovesALinkOrAPipeAsANameAndRefusesAFolder) {
    ScratchFolder elsewhere;
    for (const auto& planted : plantedNames) {
        SCOPED_TRACE(planted.what);
        const std::string name = folder.file("HYMNS1.K01.NEW");
        const std::string outside = elsewhere.file("TARGET");
        if (planted.outsideExists) writeWholeFile(outside, "outside");
        planted.plant(name, outside);
        const auto handle = dosCreate(name);
        if (std::string(planted.what) == "a folder") {
            EXPECT_FALSE(handle);
            expectError(5, extNotRegularFile);
            EXPECT_EQ(dosErrorState().notRegularFile, name);
            EXPECT_TRUE(std::filesystem::is_directory(name));
        } else {
            ASSERT_TRUE(handle);
            EXPECT_TRUE(dosWriteAt(*handle, 0, bytes("new")));
            dosClose(*handle);
            EXPECT_TRUE(isRegularFile(name));
            EXPECT_EQ(readWholeFile(name), "new");
        }
        EXPECT_EQ(planted.outsideExists ? readWholeFile(outside) : std::string(), planted.outsideExists ? "outside" : "");
        EXPECT_EQ(nameIsThere(outside), planted.outsideExists);
        std::filesystem::remove_all(name);
        std::filesystem::remove_all(outside);
    }
}

// A hard link is a regular file: it is opened as any other, and a create
// at its name makes a new file there, leaving the other name's bytes.
TEST_F(DosFilesTest, AHardLinkIsARegularFileThatCreateReplacesWithoutWritingThrough) {
    ScratchFolder elsewhere;
    writeWholeFile(elsewhere.file("SHARED"), "shared bytes");
    ASSERT_EQ(link(elsewhere.file("SHARED").c_str(), folder.file("A.DAT").c_str()), 0);
    const auto opened = dosOpen(folder.file("A.DAT"), OpenAccess::readWrite);
    ASSERT_TRUE(opened);
    dosClose(*opened);
    const auto created = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(created);
    EXPECT_TRUE(dosWriteAt(*created, 0, bytes("new")));
    dosClose(*created);
    EXPECT_EQ(readWholeFile(folder.file("A.DAT")), "new");
    EXPECT_EQ(readWholeFile(elsewhere.file("SHARED")), "shared bytes");
}

// The file is removed only once its sharing lock is taken: a file another
// open holds, for writing or for reading, is refused and stays as it was,
// the same file under the same name.
TEST_F(DosFilesTest, CreateRefusesAFileAnotherOpenHoldsAndLeavesItInPlace) {
    const std::string path = folder.file("HELD.DAT");
    for (const auto access : {OpenAccess::readWrite, OpenAccess::readOnly}) {
        writeWholeFile(path, "held");
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const auto holder = dosOpen(path, access);
        ASSERT_TRUE(holder);
        const int outcome = inChildProcess([&path] {
            if (dosCreate(path)) return 1;
            return dosErrorState().dosError == 5 && dosErrorState().extendedError == 32 ? 0 : 2;
        });
        EXPECT_EQ(outcome, 0);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(readWholeFile(path), "held");
        dosClose(*holder);
    }
}

TEST_F(DosFilesTest, OpeningFailuresKeepTheirOwnNumbers) {
    writeWholeFile(folder.file("PLAIN"), "x");
    struct Case {
        std::string path;
        std::uint16_t dosError;
    } cases[] = {
        {folder.file("MISSING.DAT"), 2},
        {folder.file("NOFOLDER/A.DAT"), 3},
        {folder.file("PLAIN/A.DAT"), 3},  // a file where a folder should be
        {folder.path(), 5},               // a folder is not a file
    };
    for (const auto& access : {OpenAccess::readWrite, OpenAccess::readOnly}) {
        for (const auto& test : cases) {
            EXPECT_FALSE(dosOpen(test.path, access)) << test.path;
            EXPECT_EQ(dosErrorState().dosError, test.dosError) << test.path;
        }
    }
    EXPECT_FALSE(dosCreate(folder.file("NOFOLDER/A.DAT")));
    expectError(3, 3);
    EXPECT_FALSE(dosCreate(folder.path()));
    expectError(5, extNotRegularFile);
}

TEST_F(DosFilesTest, AnUnknownHandleIsInvalid) {
    std::vector<std::uint8_t> buffer(4);
    EXPECT_FALSE(dosReadAt(999, 0, buffer));
    expectError(6, 6);
    EXPECT_FALSE(dosWriteAt(999, 0, buffer));
    expectError(6, 6);
    EXPECT_FALSE(dosFileLength(999));
    expectError(6, 6);
    EXPECT_FALSE(dosClose(999));
    expectError(6, 6);
}

TEST_F(DosFilesTest, EveryCallClearsTheErrorFirst) {
    EXPECT_FALSE(dosOpen(folder.file("MISSING.DAT"), OpenAccess::readOnly));
    expectError(2, 2);
    const auto handle = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(handle);
    expectError(0, 0);
    dosClose(*handle);
}

TEST_F(DosFilesTest, ExistsTellsAMissingFileFromAMissingFolder) {
    writeWholeFile(folder.file("HERE.LOG"), "");
    EXPECT_TRUE(dosExists(folder.file("HERE.LOG")));
    EXPECT_FALSE(dosExists(folder.file("GONE.LOG")));
    expectError(18, 18);
    EXPECT_FALSE(dosExists(folder.file("NOFOLDER/GONE.LOG")));
    expectError(3, 3);
}

TEST_F(DosFilesTest, DeleteRemovesTheFileAndReportsAMissingOne) {
    writeWholeFile(folder.file("A.KTP"), "x");
    EXPECT_TRUE(dosDelete(folder.file("A.KTP")));
    EXPECT_FALSE(dosExists(folder.file("A.KTP")));
    EXPECT_FALSE(dosDelete(folder.file("A.KTP")));
    expectError(2, 2);
}

TEST_F(DosFilesTest, RenameReplacesTheTargetAndTheFolderCanBeCommitted) {
    writeWholeFile(folder.file("A.NEW"), "new");
    writeWholeFile(folder.file("A.K01"), "old");
    EXPECT_TRUE(dosRename(folder.file("A.NEW"), folder.file("A.K01")));
    EXPECT_TRUE(dosCommitFolder(folder.file("A.K01")));
    EXPECT_EQ(readWholeFile(folder.file("A.K01")), "new");
    EXPECT_FALSE(dosExists(folder.file("A.NEW")));
    EXPECT_FALSE(dosRename(folder.file("A.NEW"), folder.file("A.K01")));
    expectError(2, 2);
    EXPECT_FALSE(dosCommitFolder(folder.file("MISSING/A.K01")));
    expectError(3, 3);
}

TEST_F(DosFilesTest, AWriterDeniesWritingToEveryOtherProcess) {
    const std::string path = folder.file("SHARED.DAT");
    writeWholeFile(path, "shared");
    const auto writer = dosOpen(path, OpenAccess::readWrite);
    ASSERT_TRUE(writer);

    // 1: refused for writing with 5 and sharing violation; 2: also refused
    // for reading (a reader denies writers, and one writes already); 3: the
    // create would truncate, and is refused too.
    const int outcome = inChildProcess([&path] {
        if (dosOpen(path, OpenAccess::readWrite)) return 10;
        if (dosErrorState().dosError != 5 || dosErrorState().extendedError != 32) return 11;
        if (dosOpen(path, OpenAccess::readOnly)) return 20;
        if (dosErrorState().dosError != 5 || dosErrorState().extendedError != 32) return 21;
        if (dosCreate(path)) return 30;
        if (dosErrorState().dosError != 5 || dosErrorState().extendedError != 32) return 31;
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(readWholeFile(path), "shared");

    dosClose(*writer);
    const int afterClose = inChildProcess([&path] { return dosOpen(path, OpenAccess::readWrite) ? 0 : 1; });
    EXPECT_EQ(afterClose, 0);
}

TEST_F(DosFilesTest, ReadersShareAFileButKeepWritersOut) {
    const std::string path = folder.file("READ.DAT");
    writeWholeFile(path, "read");
    const auto reader = dosOpen(path, OpenAccess::readOnly);
    ASSERT_TRUE(reader);
    const int outcome = inChildProcess([&path] {
        const auto second = dosOpen(path, OpenAccess::readOnly);
        if (!second) return 1;
        if (dosOpen(path, OpenAccess::readWrite)) return 2;
        return dosErrorState().extendedError == 32 ? 0 : 3;
    });
    EXPECT_EQ(outcome, 0);
    dosClose(*reader);
}

// Two opens in one process conflict as two processes do: the sharing is a
// matter of opens, not of processes.
TEST_F(DosFilesTest, InOneProcessASecondWriterIsRefusedAndAReaderBesideIsNot) {
    const std::string path = folder.file("ONE.DAT");
    writeWholeFile(path, "one");
    const auto writer = dosOpen(path, OpenAccess::readWrite);
    ASSERT_TRUE(writer);
    EXPECT_TRUE(dosHeldForWriting(path));
    EXPECT_FALSE(dosOpen(path, OpenAccess::readWrite));
    expectError(5, 32);
    EXPECT_FALSE(dosOpen(path, OpenAccess::readOnly));
    expectError(5, 32);
    const auto reader = dosOpen(path, OpenAccess::readBeside);
    ASSERT_TRUE(reader);
    std::vector<std::uint8_t> buffer(3);
    EXPECT_EQ(dosReadAt(*reader, 0, buffer), 3u);
    // A reader beside takes the change lock shared while no change holds it.
    EXPECT_TRUE(dosLockChanges(*reader, false));
    dosUnlockChanges(*reader);
    dosClose(*reader);
    dosClose(*writer);
    EXPECT_FALSE(dosHeldForWriting(path));
}

TEST_F(DosFilesTest, AReadOnlyOpenKeepsWritersOutAndIsNoWriter) {
    const std::string path = folder.file("RO.DAT");
    writeWholeFile(path, "ro");
    const auto fallback = dosOpen(path, OpenAccess::readOnly);
    ASSERT_TRUE(fallback);
    EXPECT_FALSE(dosHeldForWriting(path));
    EXPECT_FALSE(dosOpen(path, OpenAccess::readWrite));
    expectError(5, 32);
    const int outcome = inChildProcess([&path] {
        if (dosOpen(path, OpenAccess::readWrite)) return 1;
        if (dosErrorState().extendedError != 32) return 2;
        return dosOpen(path, OpenAccess::readBeside) ? 0 : 3;
    });
    EXPECT_EQ(outcome, 0);
    dosClose(*fallback);
    const auto writer = dosOpen(path, OpenAccess::readWrite);
    EXPECT_TRUE(writer);
    if (writer) dosClose(*writer);
}

// Whether the system lists a lock request on the file that waits for
// another, as a reader held off by a change does.
bool aLockWaitsOn(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
    return false;
}

// A reader beside waits while a change holds the change lock, and then
// reads the change whole. The order is told by events: the reader is seen
// waiting (in the system's list of locks) and has read nothing before the
// change is finished and the lock let go.
TEST_F(DosFilesTest, AReaderWaitsForTheChangeLockAndThenSeesTheWholeChange) {
    const std::string path = folder.file("CHANGE.DAT");
    writeWholeFile(path, "OLD AND OLD!");
    const auto writer = dosOpen(path, OpenAccess::readWrite);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(dosLockChanges(*writer, true));
    ASSERT_TRUE(dosLockChanges(*writer, true));  // nested, as a change inside a batch
    dosUnlockChanges(*writer);                    // still held by the outer take
    ASSERT_TRUE(dosWriteAt(*writer, 0, bytes("NEW")));  // the first half of the change

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const auto reader = dosOpen(path, OpenAccess::readBeside);
        if (!reader || write(pipeEnds[1], "o", 1) != 1) _exit(1);
        if (!dosLockChanges(*reader, false)) _exit(2);
        std::vector<std::uint8_t> seen(12);
        const auto got = dosReadAt(*reader, 0, seen);
        if (!got || write(pipeEnds[1], seen.data(), *got) != static_cast<ssize_t>(*got)) _exit(3);
        _exit(0);
    }
    close(pipeEnds[1]);
    char opened = 0;
    ASSERT_EQ(read(pipeEnds[0], &opened, 1), 1);
    bool waiting = false;
    for (int look = 0; look < 2000 && !(waiting = aLockWaitsOn(path)); ++look) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(waiting);
    // Nothing read yet: the reader waits.
    const int flags = fcntl(pipeEnds[0], F_GETFL);
    fcntl(pipeEnds[0], F_SETFL, flags | O_NONBLOCK);
    char early = 0;
    EXPECT_EQ(read(pipeEnds[0], &early, 1), -1);
    fcntl(pipeEnds[0], F_SETFL, flags);

    ASSERT_TRUE(dosWriteAt(*writer, 4, bytes("AND NEW!")));  // the second half
    dosUnlockChanges(*writer);
    std::string seen;
    char buffer[32];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(seen, "NEW AND NEW!");
    dosClose(*writer);
}

TEST_F(DosFilesTest, FaultPlanFailsTheChosenCallOnly) {
    const auto handle = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(handle);
    planFault({.call = FileCall::write, .nth = 2, .posixErrno = EIO});
    EXPECT_TRUE(dosWriteAt(*handle, 0, bytes("one")));
    EXPECT_FALSE(dosWriteAt(*handle, 3, bytes("two")));
    expectError(14, 31);
    EXPECT_TRUE(dosWriteAt(*handle, 3, bytes("three")));
    dosClose(*handle);
    EXPECT_EQ(readWholeFile(folder.file("A.DAT")), "onethree");
}

TEST_F(DosFilesTest, AShortWriteOnAFullDiskIsAccessDenied) {
    const auto handle = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(handle);
    planFault({.call = FileCall::write, .posixErrno = ENOSPC, .transferBefore = 3});
    EXPECT_FALSE(dosWriteAt(*handle, 0, bytes("ABCDEFGH")));
    EXPECT_EQ(dosErrorState().dosError, 5);
    dosClose(*handle);
    EXPECT_EQ(readWholeFile(folder.file("A.DAT")), "ABC");
}

TEST_F(DosFilesTest, FaultPlanCanMatchAPathAndPersist) {
    planFault({.call = FileCall::open, .posixErrno = EACCES, .pathContains = ".K01", .persistent = true});
    writeWholeFile(folder.file("A.DAT"), "");
    writeWholeFile(folder.file("A.K01"), "");
    const auto data = dosOpen(folder.file("A.DAT"), OpenAccess::readWrite);
    ASSERT_TRUE(data);
    EXPECT_FALSE(dosOpen(folder.file("A.K01"), OpenAccess::readWrite));
    EXPECT_FALSE(dosOpen(folder.file("A.K01"), OpenAccess::readOnly));
    expectError(5, 5);
    clearFaultPlan();
    const auto key = dosOpen(folder.file("A.K01"), OpenAccess::readOnly);
    EXPECT_TRUE(key);
    dosClose(*data);
    if (key) dosClose(*key);
}

}  // namespace
}  // namespace cantidex::platform

namespace cantidex::platform {
namespace {

class CriticalErrorTest : public DosFilesTest {};

TEST_F(CriticalErrorTest, RetryRepeatsTheCallUntilItSucceeds) {
    const auto handle = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(handle);
    std::vector<CriticalError> asked;
    setCriticalErrorHandler([&asked](const CriticalError& error) {
        asked.push_back(error);
        return CriticalAnswer::retry;
    });
    planFault({.call = FileCall::write, .posixErrno = EIO});
    EXPECT_TRUE(dosWriteAt(*handle, 0, bytes("AFTER RETRY")));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].errorNumber, criticalGeneralFailure);
    EXPECT_TRUE(asked[0].writing);
    EXPECT_EQ(asked[0].path, folder.file("A.DAT"));
    expectError(0, 0);
    dosClose(*handle);
    EXPECT_EQ(readWholeFile(folder.file("A.DAT")), "AFTER RETRY");
}

TEST_F(CriticalErrorTest, AWriteProtectedDiskIsAskedAboutAndCanFail) {
    writeWholeFile(folder.file("A.DAT"), "x");
    std::vector<CriticalError> asked;
    setCriticalErrorHandler([&asked](const CriticalError& error) {
        asked.push_back(error);
        return CriticalAnswer::fail;
    });
    planFault({.call = FileCall::open, .posixErrno = EROFS});
    EXPECT_FALSE(dosOpen(folder.file("A.DAT"), OpenAccess::readWrite));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].errorNumber, criticalWriteProtected);
    expectError(5, 19);
}

TEST_F(CriticalErrorTest, OtherErrorsAndNoHandlerJustFail) {
    int asked = 0;
    setCriticalErrorHandler([&asked](const CriticalError&) {
        ++asked;
        return CriticalAnswer::retry;
    });
    EXPECT_FALSE(dosOpen(folder.file("MISSING.DAT"), OpenAccess::readOnly));
    EXPECT_EQ(asked, 0);
    setCriticalErrorHandler(nullptr);
    const auto handle = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(handle);
    planFault({.call = FileCall::read, .posixErrno = EIO});
    std::vector<std::uint8_t> buffer(4);
    EXPECT_FALSE(dosReadAt(*handle, 0, buffer));
    expectError(14, 31);
    dosClose(*handle);
}

}  // namespace
}  // namespace cantidex::platform
