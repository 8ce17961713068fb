#include "hymnal/church_year.h"

#include <gtest/gtest.h>

#include <string>

namespace cantidex::hymnal {
namespace {

TEST(ChurchYearTest, TheNamesOfEachSeasonAreReadAsIt) {
    // Each name, the heading of the season it is read as ("-" for none), and
    // whether it is a name of the season itself rather than a day of it.
    struct Case {
        std::string text;
        std::string heading;
        bool seasonName;
    } cases[] = {
        {"Advent", "Advent", true},
        {"ADVENT", "Advent", true},
        {"Advent 2", "Advent", false},
        {"Christmas", "Christmas", true},
        {"Christmastide", "Christmas", true},
        {"Nativity", "Christmas", true},
        {"Christmas Eve", "Christmas", false},
        {"Epiphany", "Epiphany", true},
        {"Epiphanytide", "Epiphany", true},
        {"Lent", "Lent", true},
        {"Lenten", "Lent", true},
        {"Ash Wednesday", "Lent", false},
        {"Holy Week", "Holy Week", true},
        {"Passiontide", "Holy Week", true},
        {"Palm Sunday", "Holy Week", false},
        {"Maundy Thursday", "Holy Week", false},
        {"Good Friday", "Holy Week", false},
        {"Easter", "Easter", true},
        {"Eastertide", "Easter", true},
        {"Paschaltide", "Easter", true},
        {"Easter Day", "Easter", false},
        {"Ascension", "Ascension", true},
        {"Ascension Day", "Ascension", false},
        {"Pentecost", "Pentecost", true},
        {"Whitsun", "Pentecost", true},
        {"Whitsuntide", "Pentecost", true},
        {"Whitsunday", "Pentecost", true},
        {"Trinity", "Trinity", true},
        {"Trinity Sunday", "Trinity", true},
        {"Holy Trinity", "Trinity", true},
        {"Reformation", "Reformation", true},
        {"Reformation Day", "Reformation", true},
        {"All Saints", "All Saints", true},
        {"All Saints'", "All Saints", true},
        {"All Saints' Day", "All Saints", true},
        {"Thanksgiving", "Thanksgiving", true},
        {"Christ the King", "Christ the King", true},
        {"Reign of Christ", "Christ the King", true},
        {"General", "-", false},
        {"Evening", "-", false},
        {"Eastern Churches", "-", false},   // a word that only begins like a season
        {"Lentil Harvest", "-", false},
        {"", "-", false},
    };
    for (const auto& c : cases) {
        const std::size_t place = seasonPlace(c.text);
        EXPECT_EQ(place == seasonCount ? "-" : std::string(seasonHeading(place)), c.heading) << c.text;
        EXPECT_EQ(isSeasonName(c.text), c.seasonName) << c.text;
        EXPECT_EQ(seasonNamedBy(c.text), c.seasonName ? std::optional(place) : std::nullopt) << c.text;
    }
}

TEST(ChurchYearTest, TheSeasonsAreInTheOrderOfTheYear) {
    const char* const inOrder[] = {"Advent",    "Christmas", "Epiphany",    "Lent",       "Holy Week",    "Easter",         "Ascension",
                                   "Pentecost", "Trinity",   "Reformation", "All Saints", "Thanksgiving", "Christ the King"};
    for (std::size_t place = 0; place < seasonCount; ++place) {
        EXPECT_EQ(seasonHeading(place), inOrder[place]);
        EXPECT_EQ(seasonPlace(inOrder[place]), place);
    }
    EXPECT_EQ(seasonHeading(seasonCount), "");
}

}  // namespace
}  // namespace cantidex::hymnal
