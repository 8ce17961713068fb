#include "screen/dump_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "hymnal/hymnals.h"
#include "files/open_close.h"
#include "platform/clock.h"
#include "support/declared_file.h"
#include "support/scratch_folder.h"
#include "support/working_folder.h"

namespace cantidex::screen {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

class DumpFileTest : public cantidex::testing::WorkingFolderTest {
protected:
    void SetUp() override {
        WorkingFolderTest::SetUp();
        platform::setFixedClock(platform::DosDateTime{2026, 12, 22, 14, 5, 0, 0});
    }
};

TEST_F(DumpFileTest, BlockHoldsTheReportTheMachineAndTheOpenFiles) {
    cantidex::testing::DeclaredFile hymns(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(files::CREATE(hymns.file), 0);
    const auto report = files::buildFatalReport(hymns.file.fullPath, 36);
    const platform::MachineDescription machine{"PC-AT", 286, false, 3, 30};
    const std::string block = dumpBlock(report, machine);
    char dataLine[300];
    char keyLine[300];
    std::snprintf(dataLine, sizeof dataLine, "  1: %02X FILE O   %s\r\n", hymns.file.handle, hymns.file.fullPath.c_str());
    std::snprintf(keyLine, sizeof keyLine, "  2: %02X  KEY     %s\r\n", hymns.file.keys[0].handle,
                  hymns.file.keys[0].path.c_str());
    EXPECT_EQ(block, report.text() + "Computer  :PC-AT 80286  \r\nOper. Sys.:3.30\r\nOpen Files:\r\n" + dataLine + keyLine +
                         "-------------------\r\n");
}

TEST_F(DumpFileTest, WithoutOpenFilesThereIsNoFileList) {
    const auto report = files::buildFatalReport("ERROR IN OPEN", 66);
    const std::string block = dumpBlock(report, {"PC-AT", 386, true, 6, 1});
    EXPECT_EQ(block, report.text() + "Computer  :PC-AT 80386 8087\r\nOper. Sys.:6.1\r\n-------------------\r\n");
}

TEST_F(DumpFileTest, EachFatalErrorAppendsABlock) {
    appendToDumpFile(files::buildFatalReport("FIRST", 36));
    appendToDumpFile(files::buildFatalReport("SECOND", 38));
    const std::string dump = readWholeFile(std::string(dumpFileName));
    const std::string closing = "-------------------\r\n";
    const auto first = dump.find(closing);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(dump.find(closing, first + 1) + closing.size(), dump.size());
    EXPECT_NE(dump.find("\r\nFIRST\r\nERROR CODE:36 INVALID DATA FILE\r\n"), std::string::npos);
    EXPECT_NE(dump.find("\r\nSECOND\r\nERROR CODE:38 INVALID KEY FILE\r\n", first), std::string::npos);
    // This machine describes itself in the same lines.
    EXPECT_NE(dump.find("\r\nComputer  :"), std::string::npos);
    EXPECT_NE(dump.find("\r\nOper. Sys.:"), std::string::npos);
}

// Only a regular file at the dump file's name is written: a link (to a file
// elsewhere, or to none), a folder or a pipe is left as it is, nothing is
// written through it, and the line for the report says why.
TEST_F(DumpFileTest, WhatIsNoRegularFileAtItsNameIsNeverWrittenAndSaysWhy) {
    cantidex::testing::ScratchFolder elsewhere;
    const std::string target = elsewhere.file("log");
    writeWholeFile(target, "someone else's\n");
    const std::string name(dumpFileName);
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a link to a file elsewhere", [&] { ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0); }},
        {"a link to nothing", [&] { ASSERT_EQ(symlink(elsewhere.file("new").c_str(), name.c_str()), 0); }},
        {"a folder", [&] { ASSERT_EQ(mkdir(name.c_str(), 0755), 0); }},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        EXPECT_EQ(appendToDumpFile(files::buildFatalReport("FIRST", 36)), "VORANTE.DMP NOT WRITTEN: IT IS NOT A REGULAR FILE");
        EXPECT_EQ(readWholeFile(target), "someone else's\n");
        EXPECT_NE(access(elsewhere.file("new").c_str(), F_OK), 0);
        struct stat status {};
        ASSERT_EQ(lstat(name.c_str(), &status), 0);
        EXPECT_FALSE(S_ISREG(status.st_mode));
        if (S_ISDIR(status.st_mode)) rmdir(name.c_str()); else unlink(name.c_str());
    }
    // A regular file is written, and the line is empty.
    EXPECT_EQ(appendToDumpFile(files::buildFatalReport("SECOND", 36)), "");
    EXPECT_NE(readWholeFile(name).find("\r\nSECOND\r\n"), std::string::npos);
}

}  // namespace
}  // namespace cantidex::screen
