#include "hymnal/text_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cantidex::hymnal {
namespace {

TEST(TextMatchTest, FoldingTakesOffCaseAndTheAccentsOfCodePage437Letters) {
    struct Case {
        std::string cp437;
        std::string folded;
    } cases[] = {
        {"Abide With ME", "abide with me"},
        {"Cr\x81ger", "cruger"},                // ü
        {"\x90glise \x82t\x82", "eglise ete"},  // É, é
        {"Gl\x84ser \x8E\x99\x9A", "glaser aou"},  // ä, Ä Ö Ü
        {"se\xA4or \xA5", "senor n"},           // ñ, Ñ
        {"\x80\x87", "cc"},                     // Ç ç
        {"\x91on \x92", "aeon ae"},             // æ Æ: spelt out
        {"Gro\xE1", "gross"},                   // ß
        {"\xA0\xA1\xA2\xA3", "aiou"},           // á í ó ú
        {"1982, \"A\" & b!", "1982, \"a\" & b!"},  // the rest as it is
    };
    for (const auto& c : cases) EXPECT_EQ(foldText(c.cp437), c.folded) << c.cp437;
    EXPECT_EQ(upperText("Cr\x81ger \x82t\x82 \xA4"), "CR\x9AGER \x90T\x90 \xA5");
}

TEST(TextMatchTest, AWordMatchesTheBeginningsOfWordsOnly) {
    struct Case {
        std::string word;  // UTF-8, as typed
        std::string text;  // code page 437, as stored
        bool matches;
    } cases[] = {
        {"luk", "LUK 24:13-35", true},
        {"uk", "LUK 24:13-35", false},          // inside a word
        {"24", "LUK 24:13-35", true},
        {"13", "LUK 24:13-35", true},           // after the colon
        {"easter", "Easter Day", true},
        {"EASTER", "easter day", true},
        {"day", "Easter Day", true},
        {"ster", "Easter Day", false},
        {"holy n", "Silent Night, Holy Night", true},  // a phrase
        {"holy x", "Silent Night, Holy Night", false},
        {"cruger", "Johann Cr\x81ger", true},   // an accent in the text
        {"crüger", "Johann Cruger", true},      // ... or in the word
        {"CRÜGER", "Johann Cr\x81ger", true},
        {"eglise", "\x90glise", true},
        {"aeon", "\x91on", true},               // a ligature spelt out
        {"a", "\x91on", true},
        {"gross", "Gro\xE1", true},
        {"s", "God's Power", true},              // after an apostrophe a word begins
        {"god's", "God's Power", true},
        {"gods", "God's Power", false},
        {"'s", "God's Power", true},             // not a letter first: anywhere
        {"%", "100% sure", true},
        {"%", "all sure", false},                // no wildcard
        {"ő", "o", false},                       // a letter code page 437 lacks
        {"tune", "", false},
    };
    for (const auto& c : cases) {
        const auto word = WordPrefix::fromUtf8(c.word);
        ASSERT_TRUE(word) << c.word;
        EXPECT_EQ(word->matches(c.text), c.matches) << "\"" << c.word << "\" in \"" << c.text << "\"";
    }
    EXPECT_FALSE(WordPrefix::fromUtf8("\xC3("));  // not UTF-8
}

TEST(TextMatchTest, ARecordIsSearchedFieldByFieldInOnePass) {
    // Three pieces of 10: a full piece runs into the next without a blank,
    // which still begins a word, and no match runs across.
    const std::string record = "AbcdefghijKlmnopqrstGrace     ";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(record.data()), record.size());
    EXPECT_EQ(WordPrefix::fromUtf8("klm")->firstMatchIn(bytes, 10), 10u);
    EXPECT_EQ(WordPrefix::fromUtf8("grace")->firstMatchIn(bytes, 10), 20u);
    EXPECT_EQ(WordPrefix::fromUtf8("jk")->firstMatchIn(bytes, 10), std::string_view::npos);
    EXPECT_EQ(WordPrefix::fromUtf8("abcdefghijk")->firstMatchIn(bytes, 10), std::string_view::npos);
    // Long texts go eight bytes at a time; every place is still found.
    for (std::size_t at = 0; at < 40; ++at) {
        std::string text(48, '.');
        text.replace(at, 5, "Grace");
        const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        EXPECT_EQ(WordPrefix::fromUtf8("gra")->firstMatchIn(all, 48), at);
        text.replace(at, 5, "\x82" "clat");  // éclat: a start above ASCII
        EXPECT_EQ(WordPrefix::fromUtf8("ecl")->firstMatchIn(all, 48), at);
    }
}

TEST(TextMatchTest, WordsAreSplitAtBlanks) {
    const auto words = wordPrefixesFromUtf8("  holy   Spirit ");
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 2u);
    EXPECT_EQ((*words)[0].folded(), "holy");
    EXPECT_EQ((*words)[1].folded(), "spirit");
    EXPECT_FALSE(wordPrefixesFromUtf8("ok \xFF"));
}

TEST(TextMatchTest, TextsAreOrderedAsPeopleReadThem) {
    EXPECT_EQ(orderKey("O God, Our Help in Ages Past"), "o god our help in ages past");
    EXPECT_EQ(orderKey("  Jesus' Name!"), "jesus name");
    EXPECT_EQ(orderKey("Cr\x81ger"), "cruger");
    const std::vector<std::string> inOrder{
        "A Mighty Fortress", "Abide with Me", "Cr\x81ger", "Crusaders", "O God", "O God, Our Help", "Of the Father",
        "Psalm 9", "Psalm 10", "Psalm 100", "The Church Triumphant", "The Church's One", "The Churchyard",
    };
    std::vector<std::string> sorted(inOrder.rbegin(), inOrder.rend());
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) { return compareForReading(a, b) < 0; });
    EXPECT_EQ(sorted, inOrder);
    // Texts that read alike still differ, so no two are equal.
    EXPECT_LT(compareForReading("Holy, Holy", "holy holy"), 0);
    EXPECT_EQ(compareForReading("Same", "Same"), 0);
    EXPECT_EQ(sortingKey("Psalm 007"), sortingKey("psalm 7"));
}

}  // namespace
}  // namespace cantidex::hymnal
