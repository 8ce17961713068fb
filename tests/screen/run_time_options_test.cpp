/*
 * Checks the way from a command line to the behaviour it selects. Raw text is split into items,
 * the items fill one value per option letter, and small functions turn those values into a tick
 * count or a yes or no. The last two tests set the values directly, so they do not depend on the
 * parsing.
 */
#include "screen/run_time_options.h"

#include <gtest/gtest.h>

namespace cantidex::screen {
namespace {

using Items = std::vector<std::string>;

// A comma ends an item even when the item is empty, and blanks around a comma add nothing. A comma
// at the very start only opens the list, so ",,5" gives one empty item and not two. Quotes may
// begin inside an item: x"y z"w becomes xy zw.
TEST(CommandTail, SplitsAtBlanksAndCommasAndKeepsQuotedText) {
    struct Case {
        std::string tail;
        Items items;
    } cases[] = {
        {"", {}},
        {"  a   b ", {"a", "b"}},
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {",,5", {"", "5"}},
        {"a , , b", {"a", "", "b"}},
        {"\"two words\" c", {"two words", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"a\tb\x01" "c", {"a", "b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitCommandTail(c.tail), c.items) << c.tail;
}

TEST(CommandLine, SwitchesLettersAndPositionsFillTheOptions) {
    const auto options = parseCommandLine("one V=5 /bs two c=y");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->value('V'), "5");
    EXPECT_EQ(options->value('B'), " ");
    EXPECT_EQ(options->value('S'), " ");
    EXPECT_EQ(options->value('C'), "y");
    // The items left over fill X, then E (V, B are set), in their order.
    EXPECT_EQ(options->value('X'), "one");
    // The places are filled in the order X, V, B, E, and a letter already set by name is passed
    // over.
    EXPECT_EQ(options->value('E'), "two");
    EXPECT_EQ(options->value('L'), "");
    EXPECT_EQ(options->value('F'), "");
}

TEST(CommandLine, EmptyItemsHoldTheirPlace) {
    const auto options = parseCommandLine(",,3,N");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->value('X'), "");
    EXPECT_EQ(options->value('V'), "3");
    EXPECT_EQ(options->value('B'), "N");
}

// An option without a value is stored as one blank, which keeps it apart from an option not given,
// stored as an empty string.
TEST(CommandLine, ValuesAreCutAndAnEmptyValueIsASwitch) {
    const auto options = parseCommandLine("V= X=" + std::string(100, 'a'));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->value('V'), " ");
    EXPECT_EQ(options->value('X'), std::string(78, 'a'));
}

TEST(CommandLine, NineteenItemsAreTooMany) {
    std::string eighteen;
    for (int i = 0; i < 18; ++i) eighteen += "a ";
    EXPECT_TRUE(parseCommandLine(eighteen));
    EXPECT_FALSE(parseCommandLine(eighteen + "a"));
    // The first comma makes no item, so n commas give n - 1 items.
    EXPECT_TRUE(parseCommandLine(std::string(19, ',')));   // eighteen empty items
    EXPECT_FALSE(parseCommandLine(std::string(20, ',')));  // nineteen
}

// The program name is left out. Words that are empty or hold a blank or comma are quoted, or
// splitting would break them up or lose them.
TEST(CommandLine, ShellArgumentsKeepTheirItems) {
    const char* argv[] = {"cantidex", "V=5", "two words", "a,b", ""};
    EXPECT_EQ(commandTailOf(5, argv), "V=5 \"two words\" \"a,b\" \"\"");
    EXPECT_EQ(splitCommandTail(commandTailOf(5, argv)), (Items{"V=5", "two words", "a,b", ""}));
}

// One minute is 1092 ticks. The count stops at 60 minutes, 65520, because 61 would give 66612,
// which does not fit 16 bits. A missing or unreadable number means ten minutes.
TEST(OptionEffects, BlankDelayComesFromMinutes) {
    struct Case {
        std::string value;
        std::uint16_t ticks;
    } cases[] = {{"", 10920}, {" ", 10920}, {"0", 0}, {"1", 1092}, {"10", 10920}, {"59", 64428}, {"60", 65520},
                 {"61", 65520}, {"999999", 65520}, {"x", 10920}};
    for (const auto& c : cases) {
        RunTimeOptions options;
        options.value('V') = c.value;
        EXPECT_EQ(blankDelayTicks(options), c.ticks) << "'" << c.value << "'";
    }
}

// A lone switch, stored as a blank, selects the opposite of the default: it turns B and S off but
// E and C on.
TEST(OptionEffects, YesNoAndSwitchesMeanWhatEachOptionSays) {
    struct Case {
        char letter;
        std::string value;
        bool (*effect)(const RunTimeOptions&);
        bool expected;
    } cases[] = {
        {'B', "", soundOn, true},           {'B', "N", soundOn, false},         {'B', " ", soundOn, false},
        {'B', "Y", soundOn, true},          {'E', "", enhancedKeyboard, false}, {'E', "y", enhancedKeyboard, true},
        {'E', " ", enhancedKeyboard, true}, {'L', "", numLockControl, true},    {'L', "n", numLockControl, false},
        {'S', "", haltWaitsForKey, true},   {'S', "N", haltWaitsForKey, false}, {'S', " ", haltWaitsForKey, false},
        {'C', "", stopWindowSuppressed, false}, {'C', "Y", stopWindowSuppressed, true},
        {'C', " ", stopWindowSuppressed, true}, {'F', "", noRetraceWait, false}, {'F', "y", noRetraceWait, true},
    };
    for (const auto& c : cases) {
        RunTimeOptions options;
        options.value(c.letter) = c.value;
        EXPECT_EQ(c.effect(options), c.expected) << c.letter << "='" << c.value << "'";
    }
}

}  // namespace
}  // namespace cantidex::screen
