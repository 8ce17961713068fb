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
        {{"-c", "-"}, "", {"-c", "-"}},  // short items other than -C and -h are the run-time's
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
    } cases[] = {
        {{"--help"}, ProgramAction::help},     {{"V=5", "-h"}, ProgramAction::help},
        {{"--version"}, ProgramAction::version}, {{"--versions"}, ProgramAction::wrongUse},
        {{"--"}, ProgramAction::wrongUse},     {{"--dir"}, ProgramAction::wrongUse},
        {{"-C", ""}, ProgramAction::wrongUse}, {{"--bogus", "--help"}, ProgramAction::wrongUse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readProgramLine(c.words).action, c.action) << ::testing::PrintToString(c.words);
}

}  // namespace
}  // namespace cantidex::screen
