#include "hymnal/contributors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cantidex::hymnal {
namespace {

// One line per field: each contributor as "heading (dates) as role",
// a source marked "src:" and a line not understood "whole:".
std::string described(const std::vector<Contributor>& contributors) {
    std::string text;
    for (const auto& c : contributors) {
        text += text.empty() ? "" : " | ";
        if (c.kind == ContributorKind::source) text += "src:";
        if (c.kind == ContributorKind::unread) text += "whole:";
        text += c.heading;
        if (!c.dates.empty()) text += " (" + c.dates + ")";
        if (!c.role.empty()) text += " as " + c.role;
    }
    return text;
}

struct Case {
    std::string field;  // code page 437
    std::string contributors;
};

void expectRead(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(described(contributorsOf(c.field)), c.contributors) << c.field;
}

TEST(ContributorsTest, PeopleAreTurnedRoundWithTheirDatesApartInEitherForm) {
    expectRead({
        {"Isaac Watts", "Watts, Isaac"},
        {"Isaac Watts, 1674-1748", "Watts, Isaac (1674-1748)"},
        {"Johann Cr\x81ger, 1598-1662", "Cr\x81ger, Johann (1598-1662)"},
        {"Johann Cr\x81ger (1598-1662)", "Cr\x81ger, Johann (1598-1662)"},
        {"Watts, Isaac, 1674-1748", "Watts, Isaac (1674-1748)"},  // already surname first
        {"Katharina von Schlegel, b. 1697", "Schlegel, Katharina von (b. 1697)"},
        {"John Hatton, d. 1793", "Hatton, John (d. 1793)"},
        {"Thomas Tallis, c. 1505-1585", "Tallis, Thomas (c. 1505-1585)"},
        {"Heinrich Isaac, c.1450-1517", "Isaac, Heinrich (c.1450-1517)"},
        {"John Farmer, fl. 1591", "Farmer, John (fl. 1591)"},
        {"Aurelius C. Prudentius, 348-c.413", "Prudentius, Aurelius C. (348-c.413)"},
        {"Bernard of Cluny, 12th cent.", "Bernard of Cluny (12th cent.)"},
        {"Isaac Watts, 1719", "Watts, Isaac (1719)"},
        {"Henry F. Lyte", "Lyte, Henry F."},
        {"C. A. Walworth", "Walworth, C. A."},
        {"H. Percy Smith, 1825-1898", "Smith, H. Percy (1825-1898)"},
        {"Frank Mason North, 1850-1935", "North, Frank Mason (1850-1935)"},
        {"John H. Hopkins Jr., 1820-1891", "Hopkins, John H., Jr. (1820-1891)"},
        {"George Duffield Jr.", "Duffield, George, Jr."},
        {"Samuel Webbe the younger, 1770-1843", "Webbe, Samuel, the younger (1770-1843)"},
        {"Ludwig van Beethoven, 1770-1827", "Beethoven, Ludwig van (1770-1827)"},
        {"Felice de Giardini, 1716-1796", "Giardini, Felice de (1716-1796)"},
        {"G. P. da Palestrina", "Palestrina, G. P. da"},
        {"Henry van Dyke, 1852-1933", "van Dyke, Henry (1852-1933)"},
        {"Ralph Vaughan Williams, 1872-1958", "Vaughan Williams, Ralph (1872-1958)"},
        {"Karolina W. Sandell-Berg, 1832-1903", "Sandell-Berg, Karolina W. (1832-1903)"},
        {"Fran\x87ois H. Barth\x82l\x82mon, 1741-1808", "Barth\x82l\x82mon, Fran\x87ois H. (1741-1808)"},
        {"Carol Owens", "Owens, Carol"},
        // Known by a name and a place, or by a name alone: as written.
        {"Francis of Assisi, 1182-1226", "Francis of Assisi (1182-1226)"},
        {"John of Damascus, c.675-749", "John of Damascus (c.675-749)"},
        {"Bianco da Siena, d. 1434", "Bianco da Siena (d. 1434)"},
        {"Bede, 673-735", "Bede (673-735)"},
        {"St. Patrick, 372-466", "Patrick, St. (372-466)"},
        {"F. B. P., c. 1580", "F. B. P. (c. 1580)"},  // known by initials: never "P., F. B."
    });
}

TEST(ContributorsTest, RolesGoBeforeANameOrAfterIt) {
    expectRead({
        {"tr. John M. Neale", "Neale, John M. as tr."},
        {"arr. Lowell Mason", "Mason, Lowell as arr."},
        {"harm. J. S. Bach", "Bach, J. S. as harm."},
        {"adapt. William H. Monk", "Monk, William H. as adapt."},
        {"para. Isaac Watts", "Watts, Isaac as para."},
        {"attr. Bernard of Clairvaux", "Bernard of Clairvaux as attr."},
        {"Translated by Catherine Winkworth", "Winkworth, Catherine as tr."},
        {"Charles Wesley, alt.", "Wesley, Charles as alt."},
        {"Charles Wesley, 1707-1788, alt.", "Wesley, Charles (1707-1788) as alt."},
        {"Isaac Watts; alt. John Wesley", "Watts, Isaac | Wesley, John as alt."},
        {"Isaac Watts; alt.", "Watts, Isaac as alt."},
        {"tr. and alt. John Ellerton", "Ellerton, John as tr., alt."},
        {"Lyra Davidica, 1708; st. 4 Charles Wesley", "src:Lyra Davidica, 1708 | Wesley, Charles as st. 4"},
        {"st. 1-3 John Smith; st. 4 Mary Jones", "Smith, John as st. 1-3 | Jones, Mary as st. 4"},
        {"Irish, tr. Mary E. Byrne", "src:Irish | Byrne, Mary E. as tr."},
        {"Ignaz Franz, 1719-1790; tr. C. A. Walworth", "Franz, Ignaz (1719-1790) | Walworth, C. A. as tr."},
        {"Joachim Neander; tr. by Catherine Winkworth", "Neander, Joachim | Winkworth, Catherine as tr."},
        {"Carl G. Gl\x84ser, 1784-1829; arr. Lowell Mason", "Gl\x84ser, Carl G. (1784-1829) | Mason, Lowell as arr."},
        {"Hans L. Hassler, 1564-1612; harm. J. S. Bach", "Hassler, Hans L. (1564-1612) | Bach, J. S. as harm."},
        {"Katharina von Schlegel, b. 1697; tr. J. Borthwick", "Schlegel, Katharina von (b. 1697) | Borthwick, J. as tr."},
        {"Bianco da Siena, d. 1434; tr. R. F. Littledale", "Bianco da Siena (d. 1434) | Littledale, R. F. as tr."},
        {"Theodulph of Orleans, c.750-821; tr. J. M. Neale", "Theodulph of Orleans (c.750-821) | Neale, J. M. as tr."},
    });
}

TEST(ContributorsTest, SeveralPeopleAreJoinedBySemicolonsCommasAndAmpersands) {
    expectRead({
        {"Nahum Tate and Nicholas Brady", "Tate, Nahum | Brady, Nicholas"},
        {"Nahum Tate & Nicholas Brady", "Tate, Nahum | Brady, Nicholas"},
        {"tr. Jane Borthwick & Sarah Findlater", "Borthwick, Jane as tr. | Findlater, Sarah as tr."},
        {"John Smith, 1800-1850, and Mary Jones, 1810-1870", "Smith, John (1800-1850) | Jones, Mary (1810-1870)"},
        {"Charles Wesley; John Wesley", "Wesley, Charles | Wesley, John"},
        {"Hymns Ancient and Modern, 1861", "src:Hymns Ancient and Modern, 1861"},  // a book, not two people
    });
}

TEST(ContributorsTest, CenturiesAndTraditionsStandAsWritten) {
    expectRead({
        {"Latin, 9th cent.; tr. John M. Neale, 1818-1866", "src:Latin, 9th cent. | Neale, John M. (1818-1866) as tr."},
        {"Latin, 1695; tr. Francis Pott, 1832-1909", "src:Latin, 1695 | Pott, Francis (1832-1909) as tr."},
        {"German, 15th cent.; tr. Theodore Baker", "src:German, 15th cent. | Baker, Theodore as tr."},
        {"German carol, 14th cent.", "src:German carol, 14th cent."},
        {"French carol, 15th cent.", "src:French carol, 15th cent."},
        {"Salzburg, 12th cent.", "src:Salzburg, 12th cent."},
        {"Irish", "src:Irish"},
        {"Greek; tr. John Brownlie, 1857-1925", "src:Greek | Brownlie, John (1857-1925) as tr."},
        {"African American spiritual", "src:African American spiritual"},
        {"Silesian folk melody", "src:Silesian folk melody"},
        {"Netherlands folk hymn; tr. Theodore Baker", "src:Netherlands folk hymn | Baker, Theodore as tr."},
        {"Polish carol; tr. Edith M. G. Reed", "src:Polish carol | Reed, Edith M. G. as tr."},
        {"Traditional", "src:Traditional"},
        {"Anon.", "src:Anon."},
        {"Anonymous, c. 1757", "src:Anonymous, c. 1757"},
        {"Liturgy of St. James; tr. Gerard Moultrie", "src:Liturgy of St. James | Moultrie, Gerard as tr."},
    });
}

TEST(ContributorsTest, SourcesStandAsWrittenWithTheirPlacesAndYears) {
    expectRead({
        {"Piae Cantiones, 1582", "src:Piae Cantiones, 1582"},
        {"Geistliche Kirchenges\x84ng, Cologne, 1623", "src:Geistliche Kirchenges\x84ng, Cologne, 1623"},
        {"Stralsund Gesangbuch, 1665", "src:Stralsund Gesangbuch, 1665"},
        {"Plainsong, Mode V", "src:Plainsong, Mode V"},
        {"Plainsong; adapt. Thomas Helmore, 1811-1890", "src:Plainsong | Helmore, Thomas (1811-1890) as adapt."},
        {"Enchiridion, Erfurt, 1524", "src:Enchiridion, Erfurt, 1524"},
        {"Erfurt Enchiridion, 1524", "src:Erfurt Enchiridion, 1524"},
        {"Katholisches Gesangbuch, Vienna, c. 1774", "src:Katholisches Gesangbuch, Vienna, c. 1774"},
        {"Freylinghausen, Gesangbuch, 1704", "src:Freylinghausen, Gesangbuch, 1704"},
        {"La Feill\x82" "e, M\x82thode du plain-chant, 1782", "src:La Feill\x82" "e, M\x82thode du plain-chant, 1782"},
        {"William Gardiner, Sacred Melodies, 1815", "src:William Gardiner, Sacred Melodies, 1815"},
        {"Gesangbuch der Herzogl. Hofkapelle, 1784", "src:Gesangbuch der Herzogl. Hofkapelle, 1784"},
        {"\"K\" in Rippon's Selection, 1787", "src:\"K\" in Rippon's Selection, 1787"},
        {"Wyeth's Repository, 1813", "src:Wyeth's Repository, 1813"},
        {"Bohemian Brethren, 1566", "src:Bohemian Brethren, 1566"},
        {"Lyra Davidica, 1708", "src:Lyra Davidica, 1708"},
        {"Psalmodia Evangelica, 1789", "src:Psalmodia Evangelica, 1789"},
        {"Thesaurus Musicus, 1744", "src:Thesaurus Musicus, 1744"},
        {"Nederlandtsch Gedenckclanck, 1626", "src:Nederlandtsch Gedenckclanck, 1626"},
        {"Musikalisches Handbuch, 1690", "src:Musikalisches Handbuch, 1690"},
        {"Hymns for the Young, 1836", "src:Hymns for the Young, 1836"},
        {"M\x81nster Gesangbuch, 1677; tr. J. A. Seiss", "src:M\x81nster Gesangbuch, 1677 | Seiss, J. A. as tr."},
        {"Scottish Psalter, 1650", "src:Scottish Psalter, 1650"},
        {"Piae Cantiones (1582)", "src:Piae Cantiones (1582)"},
    });
}

TEST(ContributorsTest, WhatCannotBeReadIsKeptWholeAndNothingIsAFragment) {
    expectRead({
        {"", ""},
        {"   ", ""},
        {"1582", "whole:1582"},                                              // a date with no name
        {"John Smith, 1800-1850, Boston", "whole:John Smith, 1800-1850, Boston"},  // a name after the dates
        {"Isaac Watts; 1719, 1720", "Watts, Isaac | whole:1719, 1720"},
        {"words by the Rev. J. Smith", "src:words by the Rev. J. Smith"},
        {"tr.", ""},
    });
    // No heading is ever a bare date, role or turned-round source.
    for (const std::string field : {"Latin, 5th cent.", "Plainsong, Mode V", "Piae Cantiones, 1582", "Bede, 673-735; tr. Benjamin Webb, 1819-1885"})
        for (const auto& c : contributorsOf(field)) {
            EXPECT_FALSE(c.heading.empty()) << field;
            EXPECT_NE(c.heading.front(), ' ') << field;
            EXPECT_EQ(c.heading.find("cent.") != std::string::npos, field.starts_with("Latin")) << field;
        }
}

TEST(ContributorsTest, TheDatesPrintedAreALifeBeforeAYearThenTheMostOftenGiven) {
    EXPECT_EQ(datesToPrint({}), "");
    EXPECT_EQ(datesToPrint({"", ""}), "");
    EXPECT_EQ(datesToPrint({"", "1674-1748", ""}), "1674-1748");
    EXPECT_EQ(datesToPrint({"1719", "1674-1748"}), "1674-1748");
    EXPECT_EQ(datesToPrint({"b. 1697", "1697-1768"}), "1697-1768");
    EXPECT_EQ(datesToPrint({"c.1485-1541", "c. 1485-1541", "c. 1485-1541"}), "c. 1485-1541");
    EXPECT_EQ(datesToPrint({"1600-1650", "1601-1650"}), "1600-1650");
}

}  // namespace
}  // namespace cantidex::hymnal
