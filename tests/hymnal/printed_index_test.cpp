#include "hymnal/printed_index.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace cantidex::hymnal {
namespace {

using hymnal::HymnField;

HeldHymn hymn(int hymnal, const std::string& hymnbook, std::initializer_list<std::pair<HymnField, std::string>> fields) {
    HeldHymn held;
    held.hymnal = hymnal;
    held.hymn.setText(HymnField::HYMNBOOK, hymnbook);
    for (const auto& [field, text] : fields) held.hymn.setText(field, text);
    return held;
}

// An index as lines: "# heading" for a group, then "text | detail | refs"
// with a "*" before a marked title, references as "hymnal:reference".
std::vector<std::string> linesOf(const PrintedIndex& index) {
    std::vector<std::string> lines;
    for (const auto& group : index.groups) {
        if (!group.heading.empty()) lines.push_back("# " + group.heading + (group.dates.empty() ? "" : " (" + group.dates + ")"));
        for (const auto& entry : group.entries) {
            const auto describe = [](const IndexEntry& e) {
                std::string references;
                for (const auto& r : e.references)
                    references += (references.empty() ? "" : " ") + std::to_string(r.hymnal) + ":" + r.reference +
                                  (r.tune.empty() ? "" : " " + r.tune);
                return (e.title ? "*" : "") + e.text + " | " + e.detail + " | " + references;
            };
            lines.push_back(describe(entry));
            for (const auto& other : entry.otherTitles) lines.push_back("  > " + describe(other));
        }
    }
    return lines;
}

TEST(PrintedIndexTest, FirstLinesAndTitlesAreOneListWithTheTitlesThatDifferMarked) {
    const std::vector<HeldHymn> hymns{
        hymn(1, "10", {{HymnField::TITLE, "It Is Well with My Soul"}, {HymnField::VERSEA, "When peace, like a river, attendeth my way,"}}),
        hymn(1, "662", {{HymnField::TITLE, "Abide with Me"}, {HymnField::VERSEA, "Abide with me; fast falls the eventide;"}}),
        hymn(1, "9", {{HymnField::TITLE, "Amazing Grace!"}, {HymnField::VERSEA, "Amazing grace! How sweet the sound"}}),
        hymn(1, "101", {{HymnField::TITLE, "Be Still"}}),  // no first line: the title stands, marked
        hymn(1, "11", {{HymnField::TITLE, "Old Hundredth"}, {HymnField::VERSEA, "All people that on earth do dwell,"}}),
        hymn(1, "100", {{HymnField::TITLE, "All People"}, {HymnField::VERSEA, "All people that on earth do dwell,"}}),
    };
    // The comma, semicolon or colon that leads on to the next line is left
    // off, as first-line indexes print them.
    EXPECT_EQ(linesOf(makeIndex(IndexKind::firstLine, hymns)), (std::vector<std::string>{
        "Abide with me; fast falls the eventide |  | 1:662",
        "All people that on earth do dwell |  | 1:11 1:100",  // one entry, its numbers read as numbers
        "Amazing grace! How sweet the sound |  | 1:9",
        "*Be Still |  | 1:101",
        "*It Is Well with My Soul |  | 1:10",
        "*Old Hundredth |  | 1:11",
        "When peace, like a river, attendeth my way |  | 1:10",
    }));
    EXPECT_TRUE(titleBeginsFirstLine("All People", "All people that on earth do dwell,"));
    EXPECT_FALSE(titleBeginsFirstLine("All Peoples", "All people that on earth do dwell,"));
}

TEST(PrintedIndexTest, FirstLinesAreInOrderWithoutTheirLeadingPunctuationOrApostrophes) {
    const std::vector<HeldHymn> hymns{
        hymn(1, "1", {{HymnField::TITLE, "Welcome, Happy Morning"}, {HymnField::VERSEA, "\"Welcome, happy morning!\" age to age shall say:"}}),
        hymn(1, "2", {{HymnField::TITLE, "'Tis So Sweet"}, {HymnField::VERSEA, "'Tis so sweet to trust in Jesus,"}}),
        hymn(1, "3", {{HymnField::TITLE, "Thine Be the Glory"}, {HymnField::VERSEA, "Thine be the glory, risen, conquering Son;"}}),
        hymn(1, "4", {{HymnField::TITLE, "We Gather Together"}, {HymnField::VERSEA, "We gather together to ask the Lord's blessing;"}}),
        hymn(1, "5", {{HymnField::TITLE, "The Strife Is O'er"}, {HymnField::VERSEA, "The strife is o'er, the battle done; ,"}}),
    };
    EXPECT_EQ(linesOf(makeIndex(IndexKind::firstLine, hymns)), (std::vector<std::string>{
        "The strife is o'er, the battle done |  | 1:5",
        "Thine be the glory, risen, conquering Son |  | 1:3",
        "'Tis so sweet to trust in Jesus |  | 1:2",          // as "tis so sweet"
        "We gather together to ask the Lord's blessing |  | 1:4",
        "\"Welcome, happy morning!\" age to age shall say |  | 1:1",  // as "welcome happy morning"
    }));
}

// The concordance: a line for each title as a hymnal has it, and beneath
// it the same hymn under its other titles and spellings.
TEST(PrintedIndexTest, TitlesAcrossHymnalsAreGivenWithTheSameHymnUnderItsOtherTitles) {
    const std::vector<HeldHymn> hymns{
        hymn(3, "45", {{HymnField::TITLE, "Holy, Holy, Holy"}}),
        hymn(1, "362", {{HymnField::TITLE, "Holy, Holy, Holy"}}),
        hymn(2, "", {{HymnField::TITLE, "holy holy holy"}}),  // reads the same, spelt otherwise
        hymn(1, "9", {{HymnField::TITLE, "Abide with Me"}}),
        hymn(7, "2", {{HymnField::TITLE, "Zion's Glory"}}),
        // One first line to one tune, under two titles in two hymnals.
        hymn(1, "671", {{HymnField::TITLE, "Amazing Grace"}, {HymnField::VERSEA, "Amazing grace! How sweet the sound"},
                        {HymnField::TUNE, "NEW BRITAIN"}}),
        hymn(2, "116", {{HymnField::TITLE, "Amazing Grace! How Sweet the Sound"},
                        {HymnField::VERSEA, "Amazing grace! how sweet the sound,"}, {HymnField::TUNE, "New Britain"}}),
        // Two settings in one hymnal, and the same text elsewhere: the
        // tunes tell the settings apart, and only there.
        hymn(2, "20", {{HymnField::TITLE, "O Little Town of Bethlehem"}, {HymnField::TUNE, "FOREST GREEN"}}),
        hymn(2, "19", {{HymnField::TITLE, "O Little Town of Bethlehem"}, {HymnField::TUNE, "ST. LOUIS"}}),
        hymn(3, "129", {{HymnField::TITLE, "O Little Town of Bethlehem"}, {HymnField::TUNE, "ST. LOUIS"}}),
        // The same first line to another tune is another hymn.
        hymn(3, "5", {{HymnField::TITLE, "Grace"}, {HymnField::VERSEA, "Amazing grace! How sweet the sound"},
                      {HymnField::TUNE, "ST. ANNE"}}),
        hymn(1, "", {{HymnField::TITLE, ""}}),  // no title: no entry
    };
    EXPECT_EQ(linesOf(makeIndex(IndexKind::title, hymns)), (std::vector<std::string>{
        "Abide with Me |  | 1:9",
        "Amazing Grace |  | 1:671",
        "  > Amazing Grace! How Sweet the Sound |  | 2:116",
        "Amazing Grace! How Sweet the Sound |  | 2:116",
        "  > Amazing Grace |  | 1:671",
        "Grace |  | 3:5",
        "Holy, Holy, Holy |  | 1:362 3:45",  // the same order key: the bytes decide
        "  > holy holy holy |  | 2:",
        "holy holy holy |  | 2:",
        "  > Holy, Holy, Holy |  | 1:362 3:45",
        "O Little Town of Bethlehem |  | 2:19 ST. LOUIS 2:20 FOREST GREEN 3:129",
        "Zion's Glory |  | 7:2",
    }));
}

// Joins carry over: a hymn joined to two others by title and by first line
// joins them; two titles of one hymnal with one first line and tune are
// two entries of their own.
TEST(PrintedIndexTest, TheConcordanceJoinsWhatIsJoinedThroughAnotherHymn) {
    const auto sung = [](int hymnal, const std::string& number, const std::string& title, const std::string& firstLine) {
        return hymn(hymnal, number, {{HymnField::TITLE, title}, {HymnField::VERSEA, firstLine}, {HymnField::TUNE, "HYFRYDOL"}});
    };
    const std::vector<HeldHymn> hymns{
        sung(1, "1", "Love Divine", "Love divine, all loves excelling"),
        sung(2, "2", "Love Divine, All Loves Excelling", "Love divine, all loves excelling"),
        sung(3, "3", "Love Divine, All Loves Excelling", "Love divine, all love's excelling,"),
        sung(4, "4", "Hymn of Praise", "Praise the Lord"),
        sung(4, "5", "Praise Him", "Praise the Lord"),
    };
    EXPECT_EQ(linesOf(makeIndex(IndexKind::title, hymns)), (std::vector<std::string>{
        "Hymn of Praise |  | 4:4",
        "Love Divine |  | 1:1",
        "  > Love Divine, All Loves Excelling |  | 2:2 3:3",
        "Love Divine, All Loves Excelling |  | 2:2 3:3",
        "  > Love Divine |  | 1:1",
        "Praise Him |  | 4:5",
    }));
}

TEST(PrintedIndexTest, TunesAreAlphabeticalWithTheirMetersAndTheMetricalIndexIsInItsOrder) {
    const std::vector<HeldHymn> hymns{
        hymn(1, "1", {{HymnField::TUNE, "STILLE NACHT"}, {HymnField::METER, "Irregular"}}),
        hymn(1, "2", {{HymnField::TUNE, "HYFRYDOL"}, {HymnField::METER, "8.7.8.7 D"}}),
        hymn(1, "3", {{HymnField::TUNE, "ST. ANNE"}, {HymnField::METER, "C.M."}}),
        hymn(1, "4", {{HymnField::TUNE, "AZMON"}, {HymnField::METER, "p. 20 CM"}}),
        hymn(1, "5", {{HymnField::TUNE, "DIADEMATA"}, {HymnField::METER, "S.M.D."}}),
        hymn(1, "6", {{HymnField::TUNE, "TRENTHAM"}, {HymnField::METER, "S.M."}}),
        hymn(1, "7", {{HymnField::TUNE, "OLD HUNDREDTH"}, {HymnField::METER, "L.M."}}),
        hymn(1, "8", {{HymnField::TUNE, "EVENTIDE"}, {HymnField::METER, "10.10.10.10"}}),
        hymn(1, "9", {{HymnField::TUNE, "ADESTE FIDELES"}, {HymnField::METER, "Irregular with refrain"}}),
        hymn(1, "10", {{HymnField::TUNE, "NETTLETON"}, {HymnField::METER, "87.87 D"}}),
        hymn(1, "11", {{HymnField::TUNE, "DOMINUS REGIT ME"}, {HymnField::METER, "8.7.8.7"}}),
        hymn(1, "12", {{HymnField::TUNE, "MATERNA"}, {HymnField::METER, "C.M.D."}}),
        hymn(1, "13", {{HymnField::TUNE, "CREATION"}, {HymnField::METER, "L.M.D."}}),
        hymn(1, "14", {{HymnField::TUNE, "BETHANY"}, {HymnField::METER, "6.4.6.4.6.6.6.4"}}),
    };
    EXPECT_EQ(linesOf(makeIndex(IndexKind::tune, hymns)), (std::vector<std::string>{
        "ADESTE FIDELES | Irregular with refrain | 1:9", "AZMON | CM | 1:4", "BETHANY | 6.4.6.4.6.6.6.4 | 1:14",
        "CREATION | LMD | 1:13", "DIADEMATA | SMD | 1:5", "DOMINUS REGIT ME | 8.7.8.7 | 1:11", "EVENTIDE | 10.10.10.10 | 1:8",
        "HYFRYDOL | 8.7.8.7 D | 1:2", "MATERNA | CMD | 1:12", "NETTLETON | 8.7.8.7 D | 1:10", "OLD HUNDREDTH | LM | 1:7",
        "ST. ANNE | CM | 1:3", "STILLE NACHT | Irregular | 1:1", "TRENTHAM | SM | 1:6",
    }));
    EXPECT_EQ(linesOf(makeIndex(IndexKind::meter, hymns)), (std::vector<std::string>{
        "# SM (6.6.8.6)", "TRENTHAM |  | 1:6",
        "# SMD (6.6.8.6 D)", "DIADEMATA |  | 1:5",
        "# CM (8.6.8.6)", "AZMON |  | 1:4", "ST. ANNE |  | 1:3",
        "# CMD (8.6.8.6 D)", "MATERNA |  | 1:12",
        "# LM (8.8.8.8)", "OLD HUNDREDTH |  | 1:7",
        "# LMD (8.8.8.8 D)", "CREATION |  | 1:13",
        "# 6.4.6.4.6.6.6.4", "BETHANY |  | 1:14",
        "# 8.7.8.7", "DOMINUS REGIT ME |  | 1:11",
        "# 8.7.8.7 D", "HYFRYDOL |  | 1:2", "NETTLETON |  | 1:10",
        "# 10.10.10.10", "EVENTIDE |  | 1:8",
        "# Irregular", "STILLE NACHT |  | 1:1",
        "# Irregular with refrain", "ADESTE FIDELES |  | 1:9",
    }));
}

TEST(PrintedIndexTest, ScriptureIsInTheOrderOfTheBooksThenChapterAndVerse) {
    const std::vector<HeldHymn> hymns{
        hymn(1, "1", {{HymnField::TITLE, "Emmaus"}, {HymnField::BIBLE, "LUK 24:13-35; JOH 20:19"}}),
        hymn(1, "2", {{HymnField::TITLE, "Shepherd"}, {HymnField::BIBLE, "PSA 23"}}),
        hymn(1, "3", {{HymnField::TITLE, "Ladder"}, {HymnField::BIBLE, "GEN 28:12"}}),
        hymn(1, "4", {{HymnField::TITLE, "Rejoice"}, {HymnField::BIBLE, "ZEP 3:17"}}),
        hymn(1, "5", {{HymnField::TITLE, "Nativity"}, {HymnField::BIBLE, "LUK 2:7"}}),
        hymn(1, "6", {{HymnField::TITLE, "Psalm Ten"}, {HymnField::BIBLE, "PSA 10"}}),
        hymn(1, "7", {{HymnField::TITLE, "Odd"}, {HymnField::BIBLE, "the whole Bible"}}),
    };
    EXPECT_EQ(linesOf(makeIndex(IndexKind::scripture, hymns)), (std::vector<std::string>{
        "# Genesis", "28:12 | Ladder | 1:3",
        "# Psalms", "10 | Psalm Ten | 1:6", "23 | Shepherd | 1:2",
        "# Zephaniah", "3:17 | Rejoice | 1:4",
        "# Luke", "2:7 | Nativity | 1:5", "24:13-35 | Emmaus | 1:1",
        "# John", "20:19 | Emmaus | 1:1",
        "# Other references", "the whole Bible | Odd | 1:7",
    }));
}

TEST(PrintedIndexTest, SubjectsAreAlphabeticalAndTheChurchYearInTheOrderOfItsSeasons) {
    const std::vector<HeldHymn> hymns{
        hymn(1, "1", {{HymnField::TITLE, "Veni"}, {HymnField::SUBJECT, "Advent; Hope"}, {HymnField::CHURCHYR, "Advent"}}),
        hymn(1, "2", {{HymnField::TITLE, "Holy"}, {HymnField::SUBJECT, "Trinity"}, {HymnField::CHURCHYR, "Trinity Sunday"}}),
        hymn(1, "3", {{HymnField::TITLE, "Risen"}, {HymnField::SUBJECT, "Resurrection"}, {HymnField::CHURCHYR, "Easter"}}),
        hymn(1, "4", {{HymnField::TITLE, "Hosanna"}, {HymnField::SUBJECT, "Palm Sunday"}, {HymnField::CHURCHYR, "Palm Sunday"}}),
        hymn(1, "5", {{HymnField::TITLE, "Fortress"}, {HymnField::SUBJECT, "God's Power"}, {HymnField::CHURCHYR, "Reformation"}}),
        hymn(1, "6", {{HymnField::TITLE, "Grace"}, {HymnField::SUBJECT, "grace"}, {HymnField::CHURCHYR, "General"}}),
        hymn(1, "7", {{HymnField::TITLE, "Crowns"}, {HymnField::SUBJECT, "Christ the King"}, {HymnField::CHURCHYR, "Christ the King"}}),
        hymn(1, "8", {{HymnField::TITLE, "Wind"}, {HymnField::CHURCHYR, "Pentecost"}}),
        hymn(1, "9", {{HymnField::TITLE, "Night"}, {HymnField::CHURCHYR, "Christmas"}}),
        hymn(1, "10", {{HymnField::TITLE, "Ashes"}, {HymnField::CHURCHYR, "Lent"}}),
        hymn(1, "11", {{HymnField::TITLE, "Star"}, {HymnField::CHURCHYR, "Epiphany"}}),
        hymn(1, "12", {{HymnField::TITLE, "Clouds"}, {HymnField::CHURCHYR, "Ascension"}}),
        hymn(1, "13", {{HymnField::TITLE, "Head"}, {HymnField::CHURCHYR, "Holy Week"}}),
        hymn(1, "14", {{HymnField::TITLE, "Saints"}, {HymnField::CHURCHYR, "All Saints"}}),
    };
    EXPECT_EQ(linesOf(makeIndex(IndexKind::subject, hymns)), (std::vector<std::string>{
        "# Advent", "Veni |  | 1:1", "# Christ the King", "Crowns |  | 1:7", "# God's Power", "Fortress |  | 1:5",
        "# grace", "Grace |  | 1:6", "# Hope", "Veni |  | 1:1", "# Palm Sunday", "Hosanna |  | 1:4",
        "# Resurrection", "Risen |  | 1:3", "# Trinity", "Holy |  | 1:2",
    }));
    std::vector<std::string> seasons;
    for (const auto& group : makeIndex(IndexKind::season, hymns).groups) seasons.push_back(group.heading);
    EXPECT_EQ(seasons, (std::vector<std::string>{"Advent", "Christmas", "Epiphany", "Lent", "Holy Week", "Easter", "Ascension",
                                                 "Pentecost", "Trinity", "Reformation", "All Saints", "Christ the King",
                                                 "General"}));
}

TEST(PrintedIndexTest, EachSeasonIsOneHeadingWhicheverOfItsNamesTheHymnsGive) {
    const std::vector<HeldHymn> hymns{
        hymn(2, "1", {{HymnField::TITLE, "Christ the Lord Is Risen Today"}, {HymnField::CHURCHYR, "Easter"}}),
        hymn(3, "101", {{HymnField::TITLE, "Christ the Lord Is Risen Today"}, {HymnField::CHURCHYR, "Eastertide"}}),
        hymn(3, "102", {{HymnField::TITLE, "The Day of Resurrection"}, {HymnField::CHURCHYR, "Paschaltide"}}),
        hymn(2, "2", {{HymnField::TITLE, "Silent Night"}, {HymnField::CHURCHYR, "Christmastide"}}),
        hymn(2, "3", {{HymnField::TITLE, "Joy to the World"}, {HymnField::CHURCHYR, "Christmas"}}),
        hymn(2, "4", {{HymnField::TITLE, "Forty Days and Forty Nights"}, {HymnField::CHURCHYR, "Lenten"}}),
        hymn(2, "5", {{HymnField::TITLE, "Rock of Ages"}, {HymnField::CHURCHYR, "Lent; Ash Wednesday"}}),
        hymn(2, "6", {{HymnField::TITLE, "All Glory, Laud, and Honor"}, {HymnField::CHURCHYR, "Palm Sunday"}}),
        hymn(2, "7", {{HymnField::TITLE, "O Sacred Head"}, {HymnField::CHURCHYR, "Good Friday"}}),
        hymn(2, "8", {{HymnField::TITLE, "Ah, Holy Jesus"}, {HymnField::CHURCHYR, "Holy Week"}}),
        hymn(2, "9", {{HymnField::TITLE, "Come Down, O Love Divine"}, {HymnField::CHURCHYR, "Whitsuntide"}}),
        hymn(2, "10", {{HymnField::TITLE, "Holy, Holy, Holy"}, {HymnField::CHURCHYR, "Trinity Sunday"}}),
        hymn(2, "11", {{HymnField::TITLE, "Now Thank We All Our God"}, {HymnField::CHURCHYR, "Thanksgiving"}}),
        hymn(2, "12", {{HymnField::TITLE, "For All the Saints"}, {HymnField::CHURCHYR, "All Saints' Day"}}),
        hymn(2, "13", {{HymnField::TITLE, "Crown Him with Many Crowns"}, {HymnField::CHURCHYR, "Reign of Christ"}}),
        hymn(2, "14", {{HymnField::TITLE, "As with Gladness"}, {HymnField::CHURCHYR, "Epiphanytide"}}),
        hymn(2, "15", {{HymnField::TITLE, "Abide with Me"}, {HymnField::CHURCHYR, "Evening"}}),
    };
    EXPECT_EQ(linesOf(makeIndex(IndexKind::season, hymns)), (std::vector<std::string>{
        "# Christmas", "Joy to the World |  | 2:3", "Silent Night |  | 2:2",
        "# Epiphany", "As with Gladness |  | 2:14",
        "# Lent", "Forty Days and Forty Nights |  | 2:4", "Rock of Ages |  | 2:5", "Rock of Ages | Ash Wednesday | 2:5",
        "# Holy Week", "Ah, Holy Jesus |  | 2:8", "All Glory, Laud, and Honor | Palm Sunday | 2:6", "O Sacred Head | Good Friday | 2:7",
        "# Easter", "Christ the Lord Is Risen Today |  | 2:1 3:101", "The Day of Resurrection |  | 3:102",
        "# Pentecost", "Come Down, O Love Divine |  | 2:9",
        "# Trinity", "Holy, Holy, Holy |  | 2:10",
        "# All Saints", "For All the Saints |  | 2:12",
        "# Thanksgiving", "Now Thank We All Our God |  | 2:11",
        "# Christ the King", "Crown Him with Many Crowns |  | 2:13",
        "# Evening", "Abide with Me |  | 2:15",
    }));
}

TEST(PrintedIndexTest, AuthorsAndComposersAreBySurname) {
    const std::vector<HeldHymn> hymns{
        hymn(1, "1", {{HymnField::TITLE, "Hark"}, {HymnField::AUTHOR, "Charles Wesley"}, {HymnField::COMPOSER, "Felix Mendelssohn"}}),
        hymn(1, "2", {{HymnField::TITLE, "Joy"}, {HymnField::AUTHOR, "Isaac Watts"}, {HymnField::COMPOSER, "arr. Lowell Mason"}}),
        hymn(1, "3", {{HymnField::TITLE, "Blessed"}, {HymnField::AUTHOR, "Fanny J. Crosby"}, {HymnField::COMPOSER, "Phoebe P. Knapp"}}),
        hymn(1, "4", {{HymnField::TITLE, "Vision"}, {HymnField::AUTHOR, "Irish, tr. Mary E. Byrne"}, {HymnField::COMPOSER, "Irish melody"}}),
        hymn(1, "5", {{HymnField::TITLE, "Cross"}, {HymnField::AUTHOR, "Isaac Watts"}, {HymnField::COMPOSER, "Lowell Mason"}}),
    };
    EXPECT_EQ(linesOf(makeIndex(IndexKind::author, hymns)), (std::vector<std::string>{
        "# Byrne, Mary E.", "Vision | tr. | 1:4", "# Crosby, Fanny J.", "Blessed |  | 1:3", "# Irish", "Vision |  | 1:4",
        "# Watts, Isaac", "Cross |  | 1:5", "Joy |  | 1:2", "# Wesley, Charles", "Hark |  | 1:1",
    }));
    EXPECT_EQ(linesOf(makeIndex(IndexKind::composer, hymns)), (std::vector<std::string>{
        "# Irish melody", "Vision |  | 1:4", "# Knapp, Phoebe P.", "Blessed |  | 1:3", "# Mason, Lowell", "Cross |  | 1:5",
        "Joy | arr. | 1:2", "# Mendelssohn, Felix", "Hark |  | 1:1",
    }));
}

TEST(PrintedIndexTest, APersonIsOneGroupWithTheDatesOnceWhateverEachHymnGives) {
    const std::vector<HeldHymn> hymns{
        hymn(1, "1", {{HymnField::TITLE, "Joy"}, {HymnField::AUTHOR, "Isaac Watts, 1674-1748"}}),
        hymn(1, "2", {{HymnField::TITLE, "Cross"}, {HymnField::AUTHOR, "Isaac Watts"}}),
        hymn(1, "3", {{HymnField::TITLE, "Psalm 90"}, {HymnField::AUTHOR, "Isaac Watts, 1719"}}),
        hymn(1, "4", {{HymnField::TITLE, "Praise"}, {HymnField::AUTHOR, "Joachim Neander, 1650-1680; tr. C. Winkworth"}}),
        hymn(1, "5", {{HymnField::TITLE, "Emmanuel"}, {HymnField::AUTHOR, "Latin, 9th cent.; tr. John M. Neale, 1818-1866"}}),
        hymn(1, "6", {{HymnField::TITLE, "Gates"}, {HymnField::AUTHOR, "Latin, 12th cent.; tr. John M. Neale"}}),
        hymn(1, "7", {{HymnField::TITLE, "Wenceslas"}, {HymnField::AUTHOR, "John M. Neale"}}),
        hymn(1, "8", {{HymnField::TITLE, "Risen"}, {HymnField::AUTHOR, "Lyra Davidica, 1708; st. 4 Charles Wesley"}}),
    };
    EXPECT_EQ(linesOf(makeIndex(IndexKind::author, hymns)), (std::vector<std::string>{
        "# Latin, 9th cent.", "Emmanuel |  | 1:5",
        "# Latin, 12th cent.", "Gates |  | 1:6",
        "# Lyra Davidica, 1708", "Risen |  | 1:8",
        "# Neale, John M. (1818-1866)", "Emmanuel | tr. | 1:5", "Gates | tr. | 1:6", "Wenceslas |  | 1:7",
        "# Neander, Joachim (1650-1680)", "Praise |  | 1:4",
        "# Watts, Isaac (1674-1748)", "Cross |  | 1:2", "Joy |  | 1:1", "Psalm 90 |  | 1:3",
        "# Wesley, Charles", "Risen | st. 4 | 1:8",
        "# Winkworth, C.", "Praise | tr. | 1:4",
    }));
}

TEST(PrintedIndexTest, EveryKindHasItsNameAndHeading) {
    for (const auto kind : allIndexKinds) {
        EXPECT_EQ(indexKindNamed(indexKindName(kind)), kind);
        EXPECT_TRUE(indexHeading(kind).starts_with("Index of") || indexHeading(kind).starts_with("Metrical Index")) << indexHeading(kind);
    }
    EXPECT_FALSE(indexKindNamed("titles"));
    EXPECT_TRUE(makeIndex(IndexKind::title, {}).groups.empty());
}

}  // namespace
}  // namespace cantidex::hymnal
