#include "screen/program_line.h"

#include <gtest/gtest.h>

namespace cantidex::screen {
namespace {

using Words = std::vector<std::string>;

TEST(ProgramLine, TakesOutTheUnixOptionsAndLeavesTheRunTimeItemsInTheirOrder) {
    struct Case {
        Words words;
        std::string folder;
        Words optionItems;
    } cases[] = {
        {{}, "", {}},
        {{"V=5", "/B"}, "", {"V=5", "/B"}},
        {{"--dir", "h", "V=0", "N"}, "h", {"V=0", "N"}},
        {{"X", "-C", "a b", "5"}, "a b", {"X", "5"}},
        {{"--dir=h/i", "/C"}, "h/i", {"/C"}},
        {{"-Ch", "V=1"}, "h", {"V=1"}},              // -CDIR, as getopt reads it
        {{"V=1", "--", "-c", "--help", "-"}, "", {"V=1", "-c", "--help", "-"}},  // after "--", all the run-time's
        {{"--"}, "", {}},
    };
    for (const auto& c : cases) {
        const ProgramLine line = readProgramLine(c.words);
        EXPECT_EQ(line.action, ProgramAction::run) << ::testing::PrintToString(c.words);
        EXPECT_EQ(line.folder, c.folder) << ::testing::PrintToString(c.words);
        EXPECT_EQ(line.optionItems, c.optionItems) << ::testing::PrintToString(c.words);
    }
}

TEST(ProgramLine, HelpVersionAndWrongUse) {
    struct Case {
        Words words;
        ProgramAction action;
        std::string problem;
    } cases[] = {
        {{"--help"}, ProgramAction::help, ""},
        {{"V=5", "-h"}, ProgramAction::help, ""},
        {{"--version"}, ProgramAction::version, ""},
        {{"--versions"}, ProgramAction::wrongUse, "unknown option '--versions'"},
        {{"--colour=red"}, ProgramAction::wrongUse, "unknown option '--colour'"},
        {{"--dir"}, ProgramAction::wrongUse, "option '--dir' needs a folder"},
        {{"--dir="}, ProgramAction::wrongUse, "option '--dir' needs a folder"},
        {{"-C", ""}, ProgramAction::wrongUse, "option '-C' needs a folder"},
        {{"--bogus", "--help"}, ProgramAction::wrongUse, "unknown option '--bogus'"},
        // Every other word that begins with one '-' is a mistake, not a value.
        {{"-v"}, ProgramAction::wrongUse, "unknown option '-v'"},
        {{"-help"}, ProgramAction::wrongUse, "unknown option '-help'"},
        {{"V=5", "-x"}, ProgramAction::wrongUse, "unknown option '-x'"},
        {{"-"}, ProgramAction::wrongUse, "unknown option '-'"},
        {{"-c", "/B"}, ProgramAction::wrongUse, "unknown option '-c'"},
        {{"--", "-v"}, ProgramAction::run, ""},
    };
    for (const auto& c : cases) {
        const ProgramLine line = readProgramLine(c.words);
        EXPECT_EQ(line.action, c.action) << ::testing::PrintToString(c.words);
        EXPECT_EQ(line.problem, c.problem) << ::testing::PrintToString(c.words);
    }
}

}  // namespace
}  // namespace cantidex::screen
