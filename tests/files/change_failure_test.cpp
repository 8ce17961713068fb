// A change of a hymn that fails half-way on a full disk or a failing drive
// ends the program, and leaves the hymnal as it was before the change: the
// data file put back, and, when the key had begun to change, the key file
// gone so that the next start rebuilds it from the data. No journal of the
// change is left to replay it.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "platform/fault_plan.h"
#include "support/declared_file.h"
#include "support/fatal_report.h"
#include "support/working_folder.h"

namespace cantidex::files {
namespace {

using cantidex::testing::DeclaredFile;
using cantidex::testing::readWholeFile;

void setTitle(DeclaredFile& hymns, const std::string& title) {
    app::HymnRecord hymn;
    hymn.setText(app::HymnField::TITLE, title);
    hymn.setText(app::HymnField::AUTHOR, "An author of " + title);
    std::copy(hymn.bytes.begin(), hymn.bytes.end(), hymns.record.begin());
}

class ChangeFailureTest : public cantidex::testing::WorkingFolderTest {
protected:

    // A hymnal of three hymns, closed again.
    void makeHymnal() {
        DeclaredFile hymns(app::hymnalDeclaration(1));
        ASSERT_EQ(CREATE(hymns.file), 0);
        for (const char* title : {"Abide with Me", "Be Thou My Vision", "Come Down, O Love Divine"}) {
            setTitle(hymns, title);
            ASSERT_EQ(ADD(hymns.file), 0);
        }
    }

    // The titles in key order, and the number of live records, as a fresh
    // opening sees them.
    static std::vector<std::string> titlesInKeyOrder(DeclaredFile& hymns) {
        std::vector<std::string> titles;
        if (SET(keyOf(hymns.file)) != 0) return titles;
        while (NEXT(hymns.file) == 0 && titles.size() < 100)
            titles.emplace_back(hymns.record.begin(), hymns.record.begin() + 30);
        return titles;
    }
};

struct Change {
    const char* name;
    std::function<void(DeclaredFile&)> run;
};

// Each change starts on the current record "Be Thou My Vision".
const std::vector<Change> changes{
    {"add", [](DeclaredFile& hymns) { setTitle(hymns, "All Creatures"), ADD(hymns.file); }},
    {"put", [](DeclaredFile& hymns) { setTitle(hymns, "Zion"), PUT(hymns.file); }},
    {"delete", [](DeclaredFile& hymns) { DELETE(hymns.file); }},
};

TEST_F(ChangeFailureTest, AFailedDataFileWriteLeavesTheDataFileAsItWas) {
    for (const auto& change : changes) {
        for (const unsigned nth : {1u, 2u}) {
            makeHymnal();
            const std::string dataBefore = readWholeFile("HYMNS1.DAT");
            const std::string keyBefore = readWholeFile("HYMNS1.K01");
            {
                DeclaredFile hymns(app::hymnalDeclaration(1));
                ASSERT_EQ(OPEN(hymns.file), 0);
                ASSERT_EQ(GET(hymns.file, 2), 0);
                // The first or the second write to the data file gives out half-way.
                platform::planFault({.call = platform::FileCall::write, .nth = nth, .posixErrno = ENOSPC,
                                     .pathContains = "HYMNS1.DAT", .transferBefore = 3});
                const FatalReport report = cantidex::testing::fatalReportOf([&] { change.run(hymns); });
                EXPECT_EQ(report.lines[2], "ERROR CODE:5 ACCESS DENIED") << change.name << " " << nth;
                platform::clearFaultPlan();
            }
            EXPECT_EQ(readWholeFile("HYMNS1.DAT"), dataBefore) << change.name << " " << nth;
            EXPECT_EQ(readWholeFile("HYMNS1.K01"), keyBefore) << change.name << " " << nth;
            EXPECT_FALSE(platform::dosExists("HYMNS1.JNL")) << change.name << " " << nth;
        }
    }
}

TEST_F(ChangeFailureTest, AFailedKeyChangePutsTheDataFileBackAndRemovesTheKeyFile) {
    for (const auto& change : changes) {
        makeHymnal();
        const std::string dataBefore = readWholeFile("HYMNS1.DAT");
        std::vector<std::string> titlesBefore;
        {
            DeclaredFile hymns(app::hymnalDeclaration(1));
            ASSERT_EQ(OPEN(hymns.file), 0);
            titlesBefore = titlesInKeyOrder(hymns);
        }
        {
            DeclaredFile hymns(app::hymnalDeclaration(1));
            ASSERT_EQ(OPEN(hymns.file), 0);
            ASSERT_EQ(GET(hymns.file, 2), 0);
            platform::planFault({.call = platform::FileCall::write, .posixErrno = EIO, .pathContains = "HYMNS1.K01"});
            const FatalReport report = cantidex::testing::fatalReportOf([&] { change.run(hymns); });
            EXPECT_EQ(report.lines[2], "ERROR CODE:14 UNKNOWN DOS ERROR") << change.name;
            platform::clearFaultPlan();
        }
        EXPECT_EQ(readWholeFile("HYMNS1.DAT"), dataBefore) << change.name;
        EXPECT_FALSE(platform::dosExists("HYMNS1.K01")) << change.name;
        EXPECT_FALSE(platform::dosExists("HYMNS1.JNL")) << change.name;
        DeclaredFile reopened(app::hymnalDeclaration(1));
        EXPECT_EQ(OPEN(reopened.file), errKeyFileMustBeRebuilt) << change.name;
        BUILD(reopened.file);
        EXPECT_EQ(titlesInKeyOrder(reopened), titlesBefore) << change.name;
    }
}

}  // namespace
}  // namespace cantidex::files
