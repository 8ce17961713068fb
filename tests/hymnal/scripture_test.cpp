#include "hymnal/scripture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cantidex::hymnal {
namespace {

std::vector<std::string> textsOf(const ScriptureField& field) {
    std::vector<std::string> texts;
    for (const auto& range : field.ranges) texts.push_back(scriptureText(range));
    return texts;
}

TEST(ScriptureTest, TheBooksAreTheSixtySixInCanonicalOrderWithZephaniah) {
    ASSERT_EQ(bibleBooks.size(), 66u);
    EXPECT_EQ(bibleBooks.front().abbreviation, "GEN");
    EXPECT_EQ(bibleBooks[38].abbreviation, "MAL");
    EXPECT_EQ(bibleBooks[39].abbreviation, "MAT");
    EXPECT_EQ(bibleBooks.back().abbreviation, "REV");
    const auto zep = std::find_if(bibleBooks.begin(), bibleBooks.end(), [](const BibleBook& b) { return b.abbreviation == "ZEP"; });
    ASSERT_NE(zep, bibleBooks.end());
    EXPECT_EQ(zep->name, "Zephaniah");
    EXPECT_EQ((zep - 1)->abbreviation, "HAB");
    EXPECT_EQ((zep + 1)->abbreviation, "HAG");
    for (const auto& book : bibleBooks) {
        const auto same = std::count_if(bibleBooks.begin(), bibleBooks.end(), [&](const BibleBook& b) { return b.abbreviation == book.abbreviation; });
        EXPECT_EQ(same, 1) << book.abbreviation;
    }
}

TEST(ScriptureTest, FieldsAreReadIntoRangesAndWhatCannotBeReadIsKeptAsWritten) {
    struct Case {
        std::string field;
        std::vector<std::string> ranges;
        std::vector<std::string> unread;
    } cases[] = {
        {"PSA 23", {"PSA 23"}, {}},
        {"JOH 3:16", {"JOH 3:16"}, {}},
        {"PHI 2:9-11", {"PHI 2:9-11"}, {}},
        {"LUK 24:13-35", {"LUK 24:13-35"}, {}},
        {"JOH 3:16-4:2", {"JOH 3:16-4:2"}, {}},
        {"PSA 23-24", {"PSA 23-24"}, {}},
        {"psa 23", {"PSA 23"}, {}},
        {"1SA 7:12", {"1SA 7:12"}, {}},
        {"ZEP 3:17", {"ZEP 3:17"}, {}},
        {"JOH 3 : 16", {"JOH 3:16"}, {}},
        {"JOH 3.16", {"JOH 3:16"}, {}},
        {"ROM 8:28a", {"ROM 8:28"}, {}},
        {"GEN", {"GEN"}, {}},                                        // the whole book
        {"Psalm 23", {"PSA 23"}, {}},                                // names too
        {"1 John 4:8", {"1JO 4:8"}, {}},
        {"I Samuel 3:10", {"1SA 3:10"}, {}},
        {"Song of Solomon 2:4", {"SON 2:4"}, {}},
        {"JUD 24", {"JUD 1:24"}, {}},                                // one chapter: a verse
        {"LUK 24:13-35; JOH 20:19, 26", {"LUK 24:13-35", "JOH 20:19", "JOH 20:26"}, {}},
        {"PSA 23; 24", {"PSA 23", "PSA 24"}, {}},                    // ";" a chapter
        {"JOH 3:16, 18-21", {"JOH 3:16", "JOH 3:18-21"}, {}},       // "," verses
        {"PSA 46, ISA 6:3", {"PSA 46", "ISA 6:3"}, {}},
        {"ISA 6:3; 7:14", {"ISA 6:3", "ISA 7:14"}, {}},
        {"XYZ 3:4", {}, {"XYZ 3:4"}},                                // no such book
        {"JOH 22", {}, {"JOH 22"}},                                  // John has 21 chapters
        {"JOH 3:0", {}, {"JOH 3:0"}},
        {"JOH 3:16-10", {}, {"JOH 3:16-10"}},                        // ends before it begins
        {"JOH three", {}, {"JOH three"}},
        {"Johnson 3", {}, {"Johnson 3"}},
        {"see the preface", {}, {"see the preface"}},
        {"PSA 23; passim", {"PSA 23"}, {"passim"}},
        {"", {}, {}},
        {" ; , ", {}, {}},
    };
    for (const auto& c : cases) {
        const ScriptureField read = readScripture(c.field);
        EXPECT_EQ(textsOf(read), c.ranges) << c.field;
        EXPECT_EQ(read.unread, c.unread) << c.field;
    }
}

TEST(ScriptureTest, AReferenceFindsEveryReferenceThatSharesAVerseWithIt) {
    struct Case {
        std::string asked;
        std::string field;
        bool overlap;
    } cases[] = {
        {"JOH 3", "JOH 3:16", true},
        {"JOH 3:16", "JOH 3:1-21", true},
        {"JOH 3:16", "JOH 3", true},
        {"JOH 3:16", "JOH 3:16", true},
        {"JOH 3:16", "JOH 3:17-21", false},
        {"JOH 3:16", "JOH 3:1-15", false},
        {"JOH 3", "JOH 4:1", false},
        {"JOH 3", "1JO 3:1", false},            // another book
        {"JOH 3:16-4:2", "JOH 4:1", true},      // across chapters
        {"JOH 3:16-4:2", "JOH 4:3", false},
        {"PSA 23-24", "PSA 24:1", true},
        {"PSA 23-24", "PSA 25", false},
        {"LUK 24:13-35", "LUK 24:29", true},
        {"LUK 24:13-35", "LUK 24:36", false},
        {"LUK 24", "MAT 28:6; LUK 24:29", true},  // several in the field
        {"ROM", "ROM 5:5", true},               // the whole book
        {"PHI 2:9", "PHI 2:9-11", true},
        {"PHI 2:12", "PHI 2:9-11", false},
        {"JOH 3", "see John", false},           // unread text holds no verse
    };
    for (const auto& c : cases) {
        const auto asked = readScripture(c.asked).ranges;
        ASSERT_FALSE(asked.empty()) << c.asked;
        EXPECT_EQ(anyOverlap(asked, readScripture(c.field).ranges), c.overlap) << c.asked << " and " << c.field;
        EXPECT_EQ(anyOverlap(readScripture(c.field).ranges, asked), c.overlap) << c.field << " and " << c.asked;
    }
}

TEST(ScriptureTest, CanonicalOrderIsBookThenChapterThenVerse) {
    const std::vector<std::string> inOrder{"GEN 1:1", "GEN 28:12", "EXO 13:21", "PSA 9", "PSA 23", "PSA 23:1", "PSA 100",
                                           "ZEP 3:17", "MAT 2:11", "JOH 3:16", "JOH 3:16-18", "JOH 10:11", "REV 22:20"};
    std::vector<ScriptureRange> ranges;
    for (auto it = inOrder.rbegin(); it != inOrder.rend(); ++it) ranges.push_back(readScripture(*it).ranges.at(0));
    std::sort(ranges.begin(), ranges.end(), canonicallyBefore);
    std::vector<std::string> sorted;
    for (const auto& range : ranges) sorted.push_back(scriptureText(range));
    EXPECT_EQ(sorted, inOrder);
    EXPECT_EQ(chapterAndVerse(readScripture("PHI 2:9-11").ranges.at(0)), "2:9-11");
    EXPECT_EQ(chapterAndVerse(readScripture("GEN").ranges.at(0)), "");
}

}  // namespace
}  // namespace cantidex::hymnal
