// A change of a hymn that fails half-way on a full disk or a failing drive
// ends the program, and leaves the hymnal as it was before the change: the
// data file put back, and, when the key had begun to change, the key file
// gone so that the next start rebuilds it from the data. No journal of the
// change is left to replay it.

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "files/open_files.h"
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
    hymnal::HymnRecord hymn;
    hymn.setText(hymnal::HymnField::TITLE, title);
    hymn.setText(hymnal::HymnField::AUTHOR, "An author of " + title);
    std::copy(hymn.bytes.begin(), hymn.bytes.end(), hymns.record.begin());
}

class ChangeFailureTest : public cantidex::testing::WorkingFolderTest {
protected:

    // A hymnal of three hymns, closed again.
    void makeHymnal() {
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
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
                DeclaredFile hymns(hymnal::hymnalDeclaration(1));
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
            DeclaredFile hymns(hymnal::hymnalDeclaration(1));
            ASSERT_EQ(OPEN(hymns.file), 0);
            titlesBefore = titlesInKeyOrder(hymns);
        }
        {
            DeclaredFile hymns(hymnal::hymnalDeclaration(1));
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
        DeclaredFile reopened(hymnal::hymnalDeclaration(1));
        EXPECT_EQ(OPEN(reopened.file), errKeyFileMustBeRebuilt) << change.name;
        BUILD(reopened.file);
        EXPECT_EQ(titlesInKeyOrder(reopened), titlesBefore) << change.name;
    }
}

// An input/output error on each sync a change of a hymn meets, while the
// change runs (the fatal report) or when the hymnal closes (told in the
// closing failures, exit 1 for the tool): what was told is what the next
// opening finds.
TEST_F(ChangeFailureTest, AFailedSyncIsToldTrulyAndTheNextOpeningAgreesWithIt) {
    enum class Told : std::uint8_t { changeFailed, changeFailedPerhapsMadeLater, closingFailed };
    struct Case {
        const char* what;
        platform::PlannedFault fault;
        bool plannedBeforeTheChange;
        Told told;
        bool changedAfter;  // by the next opening
    } cases[] = {
        {"the journal's start", {.call = platform::FileCall::commit, .nth = 1, .posixErrno = EIO, .pathContains = ".JNL"}, true,
         Told::changeFailed, false},
        {"the journal's entry", {.call = platform::FileCall::commit, .nth = 2, .posixErrno = EIO, .pathContains = ".JNL"}, true,
         Told::changeFailed, false},
        {"the entry and its voiding",
         {.call = platform::FileCall::commit, .nth = 2, .posixErrno = EIO, .pathContains = ".JNL", .persistent = true}, true,
         Told::changeFailedPerhapsMadeLater, false},
        {"the data file at closing", {.call = platform::FileCall::commit, .nth = 1, .posixErrno = EIO, .pathContains = ".DAT"}, false,
         Told::closingFailed, true},
        {"the key file at closing", {.call = platform::FileCall::commit, .nth = 1, .posixErrno = EIO, .pathContains = ".K01"}, false,
         Told::closingFailed, true},
        {"the journal's settling at closing", {.call = platform::FileCall::commit, .nth = 1, .posixErrno = EIO, .pathContains = ".JNL"},
         false, Told::closingFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeHymnal();
        const std::string dataBefore = readWholeFile("HYMNS1.DAT");
        {
            DeclaredFile hymns(hymnal::hymnalDeclaration(1));
            ASSERT_EQ(OPEN(hymns.file), 0);
            ASSERT_EQ(GET(hymns.file, 2), 0);
            if (c.plannedBeforeTheChange) {
                platform::planFault(c.fault);
                const FatalReport report = cantidex::testing::fatalReportOf([&] { setTitle(hymns, "Zion"), PUT(hymns.file); });
                EXPECT_NE(report.lines[1].find("HYMNS1.JNL"), std::string::npos) << report.lines[1];
                const bool perhapsLater = report.lines[1].find("MAY STILL BE MADE AT THE NEXT START") != std::string::npos;
                EXPECT_EQ(perhapsLater, c.told == Told::changeFailedPerhapsMadeLater) << report.lines[1];
                EXPECT_EQ(readWholeFile("HYMNS1.DAT"), dataBefore);
            } else {
                setTitle(hymns, "Zion");
                ASSERT_EQ(PUT(hymns.file), 0);
                platform::planFault(c.fault);
                EXPECT_EQ(CLOSE(hymns.file), 0);
                ASSERT_EQ(closingFailures().size(), 1u);
                EXPECT_NE(closingFailures()[0].find(c.fault.pathContains == ".K01" ? "HYMNS1.K01" : c.fault.pathContains == ".DAT" ? "HYMNS1.DAT" : "HYMNS1.JNL"),
                          std::string::npos)
                    << closingFailures()[0];
                closingFailures().clear();
            }
            platform::clearFaultPlan();
        }
        EXPECT_TRUE(closingFailures().empty());
        DeclaredFile reopened(hymnal::hymnalDeclaration(1));
        const std::uint16_t code = OPEN(reopened.file);
        if (code == errKeyFileMustBeRebuilt) BUILD(reopened.file);
        EXPECT_TRUE(code == 0 || code == errKeyFileMustBeRebuilt) << code;
        EXPECT_FALSE(reopened.file.journalSetAside.has_value());
        const auto titles = titlesInKeyOrder(reopened);
        ASSERT_EQ(titles.size(), 3u);
        const bool changed = std::any_of(titles.begin(), titles.end(), [](const std::string& t) { return t.starts_with("Zion"); });
        EXPECT_EQ(changed, c.changedAfter);
        CLOSE(reopened.file);
        std::remove("HYMNS1.JNL");
    }
}

}  // namespace
}  // namespace cantidex::files
