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

TEST(ScriptureTest, TheShortFormsOfTheBooksAreReadAsTheirAbbreviations) {
    // Each spelling, and the references it is read as.
    struct Case {
        std::string field;
        std::vector<std::string> ranges;
    } cases[] = {
        {"Ps 23", {"PSA 23"}},
        {"Ps. 23", {"PSA 23"}},
        {"Pss 23", {"PSA 23"}},
        {"Ps23", {"PSA 23"}},
        {"Psalms 23:1", {"PSA 23:1"}},
        {"Jn 3:16", {"JOH 3:16"}},
        {"Jhn 3:16", {"JOH 3:16"}},
        {"John 3:16", {"JOH 3:16"}},
        {"Joh 3:16", {"JOH 3:16"}},
        {"Mt 5:8", {"MAT 5:8"}},
        {"Matt. 5:8", {"MAT 5:8"}},
        {"Mk 16:15", {"MAR 16:15"}},
        {"Lk 2:14", {"LUK 2:14"}},
        {"1 Cor 15:3-4", {"1CO 15:3-4"}},
        {"1Cor 15:3-4", {"1CO 15:3-4"}},
        {"1 Cor. 15:3-4", {"1CO 15:3-4"}},
        {"I Cor 15:3-4", {"1CO 15:3-4"}},
        {"I. Cor. 15:3-4", {"1CO 15:3-4"}},
        {"1. Kor 15:3", {"1CO 15:3"}},
        {"II Cor 5:17", {"2CO 5:17"}},
        {"2 Corinthians 5:17", {"2CO 5:17"}},
        {"Phil 2:5-11", {"PHI 2:5-11"}},
        {"Phil. 2:5-11", {"PHI 2:5-11"}},
        {"Php 4:4", {"PHI 4:4"}},
        {"Phlm 6", {"PHM 1:6"}},
        {"Heb 12:1", {"HEB 12:1"}},
        {"Rev 21:2", {"REV 21:2"}},
        {"Apoc 21:2", {"REV 21:2"}},
        {"Isa 9:6", {"ISA 9:6"}},
        {"Is 9:6", {"ISA 9:6"}},
        {"Jer 31:3", {"JER 31:3"}},
        {"Gen 1:1", {"GEN 1:1"}},
        {"Gn 1:1", {"GEN 1:1"}},
        {"Ex 15:1-21", {"EXO 15:1-21"}},
        {"Exod 15:1-21", {"EXO 15:1-21"}},
        {"Deut 6:4", {"DEU 6:4"}},
        {"Judg 5:3", {"JDG 5:3"}},
        {"1 Sam 7:12", {"1SA 7:12"}},
        {"1 Kgs 19:12", {"1KI 19:12"}},
        {"2 Chr 7:14", {"2CH 7:14"}},
        {"Prov 3:5", {"PRO 3:5"}},
        {"Eccl 3:1", {"ECC 3:1"}},
        {"Song 2:4", {"SON 2:4"}},
        {"Song of Songs 2:4", {"SON 2:4"}},
        {"Ezek 37:1", {"EZE 37:1"}},
        {"Zech 9:9", {"ZEC 9:9"}},
        {"Zeph 3:17", {"ZEP 3:17"}},
        {"Rom 8:38-39", {"ROM 8:38-39"}},
        {"Gal 6:14", {"GAL 6:14"}},
        {"Eph 2:8", {"EPH 2:8"}},
        {"Col 1:15-20", {"COL 1:15-20"}},
        {"1 Thess 4:16", {"1TH 4:16"}},
        {"1 Tim 1:17", {"1TI 1:17"}},
        {"Jas 1:17", {"JAM 1:17"}},
        {"1 Pet 2:7", {"1PE 2:7"}},
        {"1 Jn 4:19", {"1JO 4:19"}},
        {"1Jn 4:19", {"1JO 4:19"}},
        {"3 Jn 4", {"3JO 1:4"}},
        {"Jude 24", {"JUD 1:24"}},
        {"Acts 2:1-4", {"ACT 2:1-4"}},
        {"Apg 2:1-4", {"ACT 2:1-4"}},
        {"Offb 21:2", {"REV 21:2"}},
        {"Jes 9:6", {"ISA 9:6"}},
    };
    for (const auto& c : cases) {
        const ScriptureField read = readScripture(c.field);
        EXPECT_EQ(textsOf(read), c.ranges) << c.field;
        EXPECT_TRUE(read.unread.empty()) << c.field;
    }
}

TEST(ScriptureTest, ACommaBetweenTwoDigitsIsTheVerseAndAPointerBeforeAReferenceIsReadPast) {
    struct Case {
        std::string field;
        std::vector<std::string> ranges;
    } cases[] = {
        {"Joh 3,16", {"JOH 3:16"}},
        {"JOH 3,16", {"JOH 3:16"}},
        {"Joh 3,16-18", {"JOH 3:16-18"}},
        {"Ps 23,1-4", {"PSA 23:1-4"}},
        {"Joh 3,16; 4,1", {"JOH 3:16", "JOH 4:1"}},
        {"Joh 3,16, 18", {"JOH 3:16", "JOH 3:18"}},        // after the verse, a "," is another verse
        {"JOH 20:19,26", {"JOH 20:19", "JOH 20:26"}},      // a verse named already: the same
        {"JOH 3:16; 4:1", {"JOH 3:16", "JOH 4:1"}},
        {"PSA 23, 24", {"PSA 23", "PSA 24"}},              // with a blank it parts two chapters
        {"R\x94m 8,38-39", {"ROM 8:38-39"}},             // "Röm", in code page 437
        {"cf. ROM 8", {"ROM 8"}},
        {"Cf. ROM 8", {"ROM 8"}},
        {"cf ROM 8", {"ROM 8"}},
        {"see PSA 23", {"PSA 23"}},
        {"See also JOH 3:16", {"JOH 3:16"}},
        {"PSA 23; cf. JOH 10:11", {"PSA 23", "JOH 10:11"}},
    };
    for (const auto& c : cases) {
        const ScriptureField read = readScripture(c.field);
        EXPECT_EQ(textsOf(read), c.ranges) << c.field;
        EXPECT_TRUE(read.unread.empty()) << c.field;
    }
}

TEST(ScriptureTest, WhatCannotBeReadIsKeptWithWhy) {
    struct Case {
        std::string field;
        std::vector<std::string> unread;
        std::vector<std::string> reasons;
    } cases[] = {
        {"PSA 151", {"PSA 151"}, {"Psalms has 150 chapters"}},
        {"cf. PSA 151", {"cf. PSA 151"}, {"Psalms has 150 chapters"}},
        {"OBA 2:1", {"OBA 2:1"}, {"Obadiah has 1 chapter"}},
        {"XYZ 3:4", {"XYZ 3:4"}, {"it names no book of the Bible"}},
        {"3:16", {"3:16"}, {"it names no book of the Bible"}},
        {"JOH 3:16-10", {"JOH 3:16-10"}, {"it ends before it begins"}},
        {"JOH three", {"JOH three"}, {"no chapter and verse can be read in it"}},
        {"PSA 23; Jn 22", {"Jn 22"}, {"John has 21 chapters"}},
    };
    for (const auto& c : cases) {
        const ScriptureField read = readScripture(c.field);
        EXPECT_EQ(read.unread, c.unread) << c.field;
        EXPECT_EQ(read.reasons, c.reasons) << c.field;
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
        {"JOH 3", "the Gospel of John", false},  // unread text holds no verse
        {"JOH 3", "see John", true},            // "see" is read past: the whole book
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
