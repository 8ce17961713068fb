#include "hymnal/contributors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cantidex::hymnal {
namespace {

// "heading (role, year)" for each contributor, for one line per case.
std::string described(const std::vector<Contributor>& contributors) {
    std::string text;
    for (const auto& c : contributors) {
        text += (text.empty() ? "" : " | ") + c.heading;
        if (!c.role.empty() || !c.year.empty()) text += " (" + c.role + (c.role.empty() || c.year.empty() ? "" : ", ") + c.year + ")";
    }
    return text;
}

TEST(ContributorsTest, PeopleAreIndexedBySurnameAndSourcesAsWritten) {
    struct Case {
        std::string field;
        std::string contributors;
    } cases[] = {
        {"Isaac Watts", "Watts, Isaac"},
        {"Henry F. Lyte", "Lyte, Henry F."},
        {"C. A. Walworth", "Walworth, C. A."},
        {"John H. Hopkins Jr.", "Hopkins, John H., Jr."},
        {"Ludwig van Beethoven", "Beethoven, Ludwig van"},
        {"Katharina von Schlegel", "Schlegel, Katharina von"},
        {"Johann Cr\x81ger", "Cr\x81ger, Johann"},
        {"Sabine Baring-Gould", "Baring-Gould, Sabine"},
        {"Isaac Watts, 1719", "Watts, Isaac (1719)"},
        {"Irish, tr. Mary E. Byrne", "Irish | Byrne, Mary E. (tr.)"},
        {"Ignaz Franz, tr. C. A. Walworth", "Franz, Ignaz | Walworth, C. A. (tr.)"},
        {"Latin, tr. John M. Neale", "Latin | Neale, John M. (tr.)"},
        {"arr. Lowell Mason", "Mason, Lowell (arr.)"},
        {"Joachim Neander; tr. by Catherine Winkworth", "Neander, Joachim | Winkworth, Catherine (tr.)"},
        {"Charles Wesley, alt.", "Wesley, Charles (alt.)"},
        {"Scottish Psalter, 1650", "Scottish Psalter, 1650"},
        {"Lyra Davidica, 1708", "Lyra Davidica, 1708"},
        {"M\x81nster Gesangbuch, 1677", "M\x81nster Gesangbuch, 1677"},
        {"Wyeth's Repository, 1813", "Wyeth's Repository, 1813"},
        {"Anonymous, c. 1757", "Anonymous, c. 1757"},
        {"American folk melody", "American folk melody"},
        {"African American spiritual", "African American spiritual"},
        {"Francis of Assisi", "Francis of Assisi"},
        {"Liturgy of St. James", "Liturgy of St. James"},
        {"Plainsong", "Plainsong"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(described(contributorsOf(c.field)), c.contributors) << c.field;
}

}  // namespace
}  // namespace cantidex::hymnal
