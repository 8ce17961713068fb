// The ranking of hymns for a day: what a hymn's references share with the
// readings, the season, the occasion's words, the days sung, the order,
// and the row of a lectionary for the day.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "planning/suggestions.h"

namespace cantidex::planning {
namespace {

using hymnal::HymnField;

hymnal::ScriptureRange rangeOf(const std::string& text) {
    const auto read = hymnal::readScripture(text);
    EXPECT_EQ(read.ranges.size(), 1u) << text;
    EXPECT_TRUE(read.unread.empty()) << text;
    return read.ranges.empty() ? hymnal::ScriptureRange{} : read.ranges.front();
}

CivilDate dateOf(const std::string& iso) { return *parseIsoDate(iso); }

std::string titleOf(const hymnal::HymnRecord& hymn) { return std::string(hymnal::trimmed(hymn.field(HymnField::TITLE))); }

hymnal::HymnRecord hymnOf(const std::string& title, const std::string& bible, const std::string& churchYear = "",
                       const std::string& subject = "") {
    hymnal::HymnRecord hymn;
    hymn.setText(HymnField::TITLE, title);
    hymn.setText(HymnField::BIBLE, bible);
    hymn.setText(HymnField::CHURCHYR, churchYear);
    hymn.setText(HymnField::SUBJECT, subject);
    return hymn;
}

TEST(SuggestionsTest, AReferenceSharesAVerseAChapterTheBookOrNothingWithAReading) {
    const struct {
        const char *reading, *hymn;
        Sharing sharing;
    } cases[] = {
        {"JOH 3:16", "JOH 3:16", Sharing::verse},
        {"JOH 3:16", "JOH 3:14-17", Sharing::verse},
        {"JOH 3:16", "JOH 3", Sharing::verse},       // a whole chapter holds the verse
        {"PSA 23", "PSA 23:1", Sharing::verse},
        {"JOH 3:16", "JOH 3:1-8", Sharing::chapter},
        {"JOH 3:16-4:2", "JOH 4:10", Sharing::chapter},
        {"PSA 118:14-24", "PSA 118:1-2", Sharing::chapter},
        {"JOH 3:16", "JOH 10:11", Sharing::book},
        {"JOH 3:16", "JOH", Sharing::book},          // a whole book only the book
        {"JOH", "JOH 3:16", Sharing::book},
        {"JOH 3:16", "LUK 3:16", Sharing::nothing},
        {"1JO 3:16", "JOH 3:16", Sharing::nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sharingOf(rangeOf(c.reading), rangeOf(c.hymn)), c.sharing) << c.reading << " / " << c.hymn;
}

TEST(SuggestionsTest, TheOccasionsWordsLeaveOutSeasonsDaysAndTheWordsOfTheCalendarsNames) {
    const struct {
        const char* occasion;
        std::vector<std::string> words;
    } cases[] = {
        {"The Baptism of Christ", {"baptism"}},
        {"Fourth Sunday in Lent", {}},
        {"Wednesday after Easter Day", {}},
        {"All Saints' Day", {}},
        {"Christ the King", {}},
        {"Palm Sunday", {}},
        {"Second Sunday after Pentecost", {}},
        {"Harvest Thanksgiving", {"harvest"}},
        {"The Presentation of Christ in the Temple", {"presentation", "temple"}},
        {"Confirmation; Baptisms, baptism", {"confirmation", "baptism"}},
        {"Jesus, Our Lord and God", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(occasionWords(c.occasion), c.words) << c.occasion;
}

TEST(SuggestionsTest, AHymnScoresEachReadingTheSeasonAndTheOccasionsWordsAndNothingIsNotSuggested) {
    SuggestionDay day;
    day.date = dateOf("2027-03-07");
    day.season = Season::lent;
    day.occasion = "Harvest Festival";
    day.readings = hymnal::readScripture("JOH 3:16; PSA 118:1-2, 14-24; ISA 55").ranges;
    const DayMatcher matcher = matcherFor(day);
    ASSERT_EQ(matcher.readings.size(), 3u);  // the Psalm's two pieces are one reading
    const struct {
        hymnal::HymnRecord hymn;
        int score;
        std::vector<std::string> reasons;
    } cases[] = {
        {hymnOf("A", "JOH 3:16; PSA 118:4", "Lent 2", "Harvest"), verseWeight + chapterWeight + seasonWeight + occasionWordWeight,
         {"JOH 3:16 verse", "PSA 118:4 chapter", "Lent season", "occasion: harvest"}},
        {hymnOf("B", "PSA 118:1; PSA 118:20"), verseWeight, {"PSA 118:1 verse"}},  // one reading counts once, at its best
        {hymnOf("C", "ISA 1:1", "Easter; Lenten"), bookWeight + seasonWeight, {"ISA 1:1 book", "Lent season"}},
        {hymnOf("D", "", "", "Harvests; Festival"), 2 * occasionWordWeight, {"occasion: harvest, festival"}},
        {hymnOf("E", "Jn 3,16"), verseWeight, {"JOH 3:16 verse"}},
        {hymnOf("F", "Hezekiah 4", "Holy Week"), 0, {}},
        {hymnOf("G", "GEN 1", "General", "Creation"), 0, {}},
    };
    for (const auto& c : cases) {
        const auto suggestion = suggestionFor(matcher, 3, 9, c.hymn.bytes);
        ASSERT_EQ(suggestion.has_value(), c.score != 0) << titleOf(c.hymn);
        if (!suggestion) continue;
        EXPECT_EQ(suggestion->score, c.score) << titleOf(c.hymn);
        EXPECT_EQ(suggestion->reasons, c.reasons) << titleOf(c.hymn);
        EXPECT_EQ(suggestion->hymnal, 3);
        EXPECT_EQ(suggestion->record, 9u);
    }
    // A verse outranks a chapter, a chapter the season, the season a word
    // of the occasion, and that the book alone.
    EXPECT_GT(verseWeight, chapterWeight);
    EXPECT_GT(chapterWeight, seasonWeight);
    EXPECT_GT(seasonWeight, occasionWordWeight);
    EXPECT_GT(occasionWordWeight, bookWeight);
}

TEST(SuggestionsTest, AHymnSungWithinTheWeeksBeforeTheDayGoesAfterTheOthersWithItsLastDay) {
    // Hymn 1 was sung 56 days before (within eight weeks) and on the day
    // itself, which does not count; hymn 2, the same hymn in the second
    // hymnal, is sung with it; hymn 3 was sung 57 days before.
    std::vector<HymnalHymn> hymns(4);
    const char* const titles[] = {"Alpha", "Alpha", "Gamma", "Beta"};
    for (std::size_t i = 0; i < hymns.size(); ++i) {
        hymns[i].hymnal = i == 1 ? 2 : 1;
        hymns[i].record = static_cast<std::uint32_t>(i + 1);
        hymns[i].hymn = hymnOf(titles[i], "JOH 3:16");
        hymns[i].hymn.setText(HymnField::HYMNBOOK, std::to_string(i + 1));
    }
    const std::vector<ServiceHymn> log{
        {"2027-01-09", 1, "", "", 1, "3", "Gamma"},
        {"2027-01-10", 1, "", "", 1, "1", "Alpha"},
        {"2027-03-07", 1, "", "", 1, "1", "Alpha"},
    };
    SuggestionDay day;
    day.date = dateOf("2027-03-07");
    day.readings = {rangeOf("JOH 3:16")};
    const DayMatcher matcher = matcherFor(day);
    std::vector<Suggestion> suggestions;
    for (const auto& hymn : hymns) suggestions.push_back(*suggestionFor(matcher, hymn.hymnal, hymn.record, hymn.hymn.bytes));
    suggestions[3].score += 1;  // Beta outranks the others
    noteWhenSung(suggestions, indexSung(hymns, log), day);
    rankSuggestions(suggestions);
    const struct {
        std::string title;
        int hymnal;
        std::string lastSung;
        bool lately;
    } expected[] = {
        {"Beta", 1, "", false},
        {"Gamma", 1, "2027-01-09", false},
        {"Alpha", 1, "2027-01-10", true},
        {"Alpha", 2, "2027-01-10", true},
    };
    ASSERT_EQ(suggestions.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(titleOf(suggestions[i].hymn), expected[i].title) << i;
        EXPECT_EQ(suggestions[i].hymnal, expected[i].hymnal) << i;
        EXPECT_EQ(suggestions[i].lastSung, expected[i].lastSung) << i;
        EXPECT_EQ(suggestions[i].sungLately, expected[i].lately) << i;
    }
    EXPECT_EQ(reasonsText(suggestions[2]), "JOH 3:16 verse; sung 2027-01-10");
    EXPECT_EQ(reasonsText(suggestions[1]), "JOH 3:16 verse");
    // Over seven weeks, Alpha was not sung lately.
    day.recentWeeks = 7;
    noteWhenSung(suggestions, indexSung(hymns, log), day);
    EXPECT_FALSE(suggestions[2].sungLately);
}

TEST(SuggestionsTest, TheDaysOccasionIsItsLoggedServicesOrElseTheCalendarsName) {
    const std::vector<ServiceHymn> log{
        {"2027-03-07", 1, "", "", 1, "1", "A"},
        {"2027-03-07", 2, "Mothering Sunday", "", 1, "2", "B"},
        {"2027-03-14", 1, "", "", 1, "1", "A"},
    };
    const SuggestionDay logged = dayOf(dateOf("2027-03-07"), log);
    EXPECT_EQ(logged.occasion, "Mothering Sunday");
    EXPECT_EQ(logged.season, Season::lent);
    EXPECT_EQ(dayOf(dateOf("2027-03-14"), log).occasion, "Fifth Sunday in Lent");
    EXPECT_EQ(dayOf(dateOf("2027-01-10"), {}).occasion, "The Baptism of Christ");
    EXPECT_EQ(dayOf(dateOf("2027-01-10"), {}).season, Season::epiphany);
}

TEST(SuggestionsTest, ALectionaryRowIsFoundByItsDateOrByTheDaysNameWithoutCaseOrPunctuation) {
    const std::vector<LectionaryRow> rows{
        {2, "2026-03-15", "Fourth Sunday in Lent", "GEN 1"},
        {3, "", "FOURTH SUNDAY IN LENT!", "JOH 3:16"},
        {4, "", "Mothering Sunday", "LUK 2:33-35"},
        {5, "2027-03-07", "", "JOH 9:1-41"},
    };
    const struct {
        const char* date;
        std::vector<std::string_view> names;
        std::size_t line;  // 0 for none
    } cases[] = {
        {"2027-03-07", {"Fourth Sunday in Lent"}, 5},         // its date first
        {"2028-03-26", {"fourth sunday, in lent"}, 3},        // a dated row is its day's only
        {"2028-03-26", {"Mothering Sunday", "Fourth Sunday in Lent"}, 4},  // the names in their order
        {"2026-03-15", {"Fourth Sunday in Lent"}, 2},
        {"2027-03-14", {"Fifth Sunday in Lent"}, 0},
        {"2027-03-14", {""}, 0},
    };
    for (const auto& c : cases) {
        const LectionaryRow* row = lectionaryRowFor(rows, dateOf(c.date), c.names);
        EXPECT_EQ(row == nullptr ? 0 : row->line, c.line) << c.date;
    }
}

}  // namespace
}  // namespace cantidex::planning
