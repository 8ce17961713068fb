// Text from outside the tool made safe for a terminal: every control
// character and every byte that is not UTF-8 escaped, the rest as it is.

#include "shown_text.h"

#include <gtest/gtest.h>

namespace cantidex::tool {
namespace {

TEST(ShownTextTest, ControlCharactersAndBytesThatAreNotUtf8AreEscaped) {
    struct Case {
        std::string text, shownAs;
    } cases[] = {
        {"Amazing Grace", "Amazing Grace"},
        {"Crüger, “Nun danket”", "Crüger, “Nun danket”"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},  // an operating system command
        {"\x1b[2J", "\\x1b[2J"},
        {"a\tb\rc\nd\x7f", "a\\x09b\\x0dc\\x0ad\\x7f"},
        {"\xC2\x9B" "31m", "\\xc2\\x9b31m"},  // CSI as a C1 control in UTF-8
        {"\x9b" "31m", "\\x9b31m"},           // and as a lone byte
        {"\xC3\x28", "\\xc3("},               // a lead byte without its follower
        {"end\xE2\x82", "end\\xe2\\x82"},      // a character cut short
        {std::string("nul\0byte", 8), "nul\\x00byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.shownAs) << c.shownAs;
}

TEST(ShownTextTest, LineEndsCanBeKeptForTextOfSeveralLines) {
    EXPECT_EQ(shown("one\r\ntwo\nthree\rfour\x1b", true), "one\r\ntwo\nthree\\x0dfour\\x1b");
}

}  // namespace
}  // namespace cantidex::tool
