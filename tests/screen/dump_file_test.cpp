#include "screen/dump_file.h"

#include <gtest/gtest.h>

#include "hymnal/hymnals.h"
#include "files/open_close.h"
#include "platform/clock.h"
#include "support/declared_file.h"
#include "support/working_folder.h"

namespace cantidex::screen {
namespace {

using cantidex::testing::readWholeFile;

class DumpFileTest : public cantidex::testing::WorkingFolderTest {
protected:
    void SetUp() override {
        WorkingFolderTest::SetUp();
        platform::setFixedClock(platform::DosDateTime{2026, 12, 22, 14, 5, 0, 0});
    }
};

TEST_F(DumpFileTest, BlockHoldsTheReportTheMachineAndTheOpenFiles) {
    cantidex::testing::DeclaredFile hymns(app::hymnalDeclaration(1));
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

}  // namespace
}  // namespace cantidex::screen
