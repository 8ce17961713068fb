#include "hymnal/title_holdings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/open_close.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "hymnal/hymnal_files.h"
#include "platform/write_recording.h"
#include "support/working_folder.h"

namespace cantidex::hymnal {
namespace {

using hymnal::HymnField;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class TitleHoldingsTest : public cantidex::testing::WorkingFolderTest {
protected:
    // Hymnal n created in the folder, open as the program has it, with
    // these hymns (title and HYMNBOOK), added in this order.
    void makeHymnal(int number, const std::vector<std::pair<std::string, std::string>>& hymns) {
        std::vector<Sung> full;
        for (const auto& [title, hymnbook] : hymns) full.push_back({title, hymnbook, "", ""});
        makeHymnalOf(number, full);
    }

    struct Sung {
        std::string title, hymnbook, firstLine, tune;
    };
    void makeHymnalOf(int number, const std::vector<Sung>& hymns) {
        hymnal::HymnalFile& hymnal = hymnal::hymnalFile(number);
        ASSERT_EQ(files::CREATE(hymnal.file), 0);
        for (const Sung& hymn : hymns) {
            hymnal.record.clear();
            hymnal.record.setText(HymnField::TITLE, hymn.title);
            hymnal.record.setText(HymnField::HYMNBOOK, hymn.hymnbook);
            hymnal.record.setText(HymnField::VERSEA, hymn.firstLine);
            hymnal.record.setText(HymnField::TUNE, hymn.tune);
            ASSERT_EQ(files::ADD(hymnal.file), 0);
        }
    }
};

hymnal::HymnRecord hymnOf(const std::string& title, const std::string& firstLine, const std::string& tune) {
    hymnal::HymnRecord hymn;
    hymn.setText(HymnField::TITLE, title);
    hymn.setText(HymnField::VERSEA, firstLine);
    hymn.setText(HymnField::TUNE, tune);
    return hymn;
}

// The rule, two hymns at a time.
TEST(SameHymnTest, EqualTitlesOrAnEqualFirstLineToTheSameTuneInAnotherHymnal) {
    struct Case {
        const char* why;
        int hymnalA;
        hymnal::HymnRecord a;
        int hymnalB;
        hymnal::HymnRecord b;
        bool same;
    };
    const std::string grace = "Amazing grace! How sweet the sound";
    const std::vector<Case> cases{
        {"punctuation and case aside", 1, hymnOf("Amazing Grace", "", ""), 2, hymnOf("AMAZING GRACE!", "", ""), true},
        {"accents aside", 1, hymnOf("Ave Mar\xA1" "a", "", ""), 2, hymnOf("Ave Maria", "", ""), true},
        {"equal titles in one hymnal", 1, hymnOf("Be Still", "", ""), 1, hymnOf("Be still", "", ""), true},
        {"a title that says more", 1, hymnOf("Abide with Me", "", ""), 2, hymnOf("Abide with Me, O Lord", "", ""), false},
        {"one first line to one tune", 1, hymnOf("Amazing Grace", grace, "NEW BRITAIN"), 2,
         hymnOf("Amazing Grace! How Sweet the Sound", "amazing grace, how sweet the sound,", "New Britain"), true},
        {"... but within one hymnal", 1, hymnOf("Amazing Grace", grace, "NEW BRITAIN"), 1, hymnOf("Grace", grace, "NEW BRITAIN"),
         false},
        {"another tune", 1, hymnOf("Amazing Grace", grace, "NEW BRITAIN"), 2, hymnOf("Grace", grace, "ST. ANNE"), false},
        {"no tune known", 1, hymnOf("Amazing Grace", grace, ""), 2, hymnOf("Grace", grace, ""), false},
        {"no first line", 1, hymnOf("Amazing Grace", "", "NEW BRITAIN"), 2, hymnOf("Grace", "", "NEW BRITAIN"), false},
        {"blank titles", 1, hymnOf("", "", ""), 2, hymnOf("", "", ""), false},
        {"a title of punctuation only equals itself", 1, hymnOf("!!!", "", ""), 2, hymnOf("!!!", "", ""), true},
        {"... and no other", 1, hymnOf("!!!", "", ""), 2, hymnOf("???", "", ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto groups = sameHymnGroups({likenessOf(c.hymnalA, c.a), likenessOf(c.hymnalB, c.b)});
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0], 0u);
        EXPECT_EQ(groups[1], c.same ? 0u : 1u);
    }
}

// Joins carry over, and the groups are numbered as their first hymns come.
TEST(SameHymnTest, AHymnJoinedToTwoOthersJoinsThem) {
    const std::vector<HymnLikeness> hymns{
        likenessOf(3, hymnOf("Grace", "other words", "ST. ANNE")),
        likenessOf(1, hymnOf("Amazing Grace", "Amazing grace", "NEW BRITAIN")),
        likenessOf(2, hymnOf("Amazing Grace! How Sweet", "Amazing grace", "NEW BRITAIN")),  // to 1 by first line
        likenessOf(3, hymnOf("Amazing Grace! How Sweet", "Amazing grace,", "")),            // to 2 by title
        likenessOf(1, hymnOf("Other", "Amazing grace", "NEW BRITAIN")),  // to 1 and 2 by first line
    };
    EXPECT_EQ(sameHymnGroups(hymns), (std::vector<std::size_t>{0, 1, 1, 1, 1}));
}

std::vector<std::string> described(const std::vector<TitleHolding>& holdings) {
    std::vector<std::string> lines;
    for (const auto& h : holdings) lines.push_back(std::to_string(h.hymnal) + " #" + std::to_string(h.record) + " " + h.hymnbook);
    return lines;
}

TEST_F(TitleHoldingsTest, EveryOpenHymnalHoldingAnEqualTitleIsNamedWithRecordAndReference) {
    makeHymnal(1, {{"Amazing Grace", "671"}, {"Abide with Me", "662"}});
    makeHymnal(2, {{"ABIDE WITH ME", "5"}, {"Be Still", "6"}, {"abide with me", "7 b"}});
    makeHymnal(3, {{"Abide with Me, O Lord", "1"}, {"Abide", "2"}});  // not the same title
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 1; i <= 25; ++i) many.emplace_back(i % 2 ? "Abide with Me" : "Zion", std::to_string(100 + i));
    makeHymnal(5, many);  // equal titles over several leaves of the key
    makeHymnal(6, {{"Abide with Me", "9"}});
    files::CLOSE(hymnal::hymnalFile(6).file);  // not open: not asked

    std::vector<std::string> expected{"1 #2 662", "2 #1 5", "2 #3 7 b"};
    for (int i = 1; i <= 25; i += 2) expected.push_back("5 #" + std::to_string(i) + " " + std::to_string(100 + i));
    EXPECT_EQ(described(hymnalsHoldingTitle(bytesOf("Abide with Me"))), expected);
    // As stored: padded with blanks to the field's length.
    std::string padded = "Abide with Me";
    padded.resize(hymnal::hymnFieldLength, ' ');
    EXPECT_EQ(described(hymnalsHoldingTitle(bytesOf(padded))), expected);
    EXPECT_TRUE(hymnalsHoldingTitle(bytesOf("Abide with")).empty());
    EXPECT_TRUE(hymnalsHoldingTitle(bytesOf("Nowhere")).empty());
}

// The window's lines: the same hymn in every open hymnal, under its
// titles there, with each one's title and tune as that hymnal has them.
TEST_F(TitleHoldingsTest, TheSameHymnUnderAnotherTitleIsFoundByItsFirstLineAndTune) {
    const std::string grace = "Amazing grace! How sweet the sound";
    makeHymnalOf(1, {{"Amazing Grace", "671", grace, "NEW BRITAIN"}, {"Grace", "12", grace, "NEW BRITAIN"}});
    makeHymnalOf(2, {{"Amazing Grace! How Sweet the Sound", "116", "Amazing grace! how sweet the sound,", "NEW BRITAIN"},
                     {"O Little Town of Bethlehem", "19", "O little town", "ST. LOUIS"}});
    makeHymnalOf(3, {{"Grace Abounding", "9", grace, "ST. ANNE"}, {"AMAZING GRACE", "212", "", ""}});
    const auto holdings = hymnalsHoldingTitle(bytesOf("Amazing Grace"));
    std::vector<std::string> shown;
    for (const auto& h : holdings) shown.push_back(described({h})[0] + " | " + h.title + " | " + h.tune);
    EXPECT_EQ(shown, (std::vector<std::string>{
        "1 #1 671 | Amazing Grace | NEW BRITAIN",
        "1 #2 12 | Grace | NEW BRITAIN",  // joined through hymnal 2's hymn
        "2 #1 116 | Amazing Grace! How Sweet the Sound | NEW BRITAIN",
        "3 #2 212 | AMAZING GRACE | ",
    }));
    // Asked from the other side, the same hymn.
    EXPECT_EQ(hymnalsHoldingTitle(bytesOf("Amazing Grace! How Sweet the Sound")).size(), 4u);
    EXPECT_EQ(described(hymnalsHoldingTitle(bytesOf("Grace Abounding"))), std::vector<std::string>{"3 #1 9"});
}

TEST_F(TitleHoldingsTest, EachFileIsLeftWhereItWasAndNothingIsWritten) {
    makeHymnal(1, {{"Abide with Me", "662"}, {"Be Thou My Vision", "488"}, {"Come Down, O Love Divine", "516"}});
    makeHymnal(2, {{"Be Thou My Vision", "3"}});
    hymnal::HymnalFile& first = hymnal::hymnalFile(1);
    files::SET(files::keyOf(first.file));
    ASSERT_EQ(files::NEXT(first.file), 0);
    ASSERT_EQ(files::NEXT(first.file), 0);  // on "Be Thou My Vision", record 2
    first.record.setText(HymnField::SUBJECT, "typed, not yet saved");
    const hymnal::HymnRecord before = first.record;

    platform::startWriteRecording();
    EXPECT_EQ(described(hymnalsHoldingTitle(bytesOf("Abide with Me"))), (std::vector<std::string>{"1 #1 662"}));
    EXPECT_EQ(described(hymnalsHoldingTitle(bytesOf("Be Thou My Vision"))), (std::vector<std::string>{"1 #2 488", "2 #1 3"}));
    platform::stopWriteRecording();
    EXPECT_EQ(platform::recordedDiskChangeCount(), 0u);

    EXPECT_EQ(first.record.bytes, before.bytes);
    EXPECT_EQ(files::POINTER(first.file), 2u);
    ASSERT_EQ(files::NEXT(first.file), 0);
    EXPECT_EQ(first.record.text(HymnField::TITLE).substr(0, 24), "Come Down, O Love Divine");
}

}  // namespace
}  // namespace cantidex::hymnal
