// The progress line: written in place only where it is shown, changing only
// with its percentage, and wiped at the end.

#include "progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace cantidex::tool {
namespace {

// What the line wrote into a temporary file.
std::string writtenBy(bool shown, std::size_t total, const std::vector<std::size_t>& updates) {
    std::FILE* file = std::tmpfile();
    {
        ProgressLine line("import HYMNS1", total, file, shown);
        for (const std::size_t done : updates) line.update(done);
    }
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

TEST(ProgressLine, ShownItRewritesOneLineAtEachNewPercentageAndWipesItAtTheEnd) {
    EXPECT_EQ(writtenBy(true, 200, {1, 2, 3, 100, 101, 200}),
              "\rimport HYMNS1: 0%\rimport HYMNS1: 1%\rimport HYMNS1: 50%\rimport HYMNS1: 100%\r\x1b[K");
}

TEST(ProgressLine, NotShownOrWithNothingToDoItWritesNothing) {
    EXPECT_EQ(writtenBy(false, 200, {1, 100, 200}), "");
    EXPECT_EQ(writtenBy(true, 0, {0, 1}), "");
}

TEST(ProgressLine, ATotalLearntOnTheWayCounts) {
    std::FILE* file = std::tmpfile();
    {
        ProgressLine line("rebuild HYMNS1", 0, file, true);
        line.update(3);  // nothing to measure against yet
        line.setTotal(4);
        line.update(3);
    }
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    EXPECT_EQ(text, "\rrebuild HYMNS1: 75%\r\x1b[K");
}

TEST(ProgressLine, OnAFileOrPipeItIsNotShown) {
    std::FILE* file = std::tmpfile();
    { ProgressLine line("export HYMNS1", 10, file); line.update(5); }
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
}

}  // namespace
}  // namespace cantidex::tool
