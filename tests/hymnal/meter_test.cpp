#include "hymnal/meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cantidex::hymnal {
namespace {

TEST(MeterTest, TheMeterInAFieldIsFoundAndWrittenOut) {
    struct Case {
        std::string field;
        std::string numbers;  // doubled ones written out; "irregular", or "-" for no meter
        std::string note;
        std::string page;
        std::string name;
    } cases[] = {
        {"SM", "6.6.8.6", "", "", "SM"},
        {"S.M.", "6.6.8.6", "", "", "SM"},
        {"SMD", "6.6.8.6.6.6.8.6", "", "", "SMD"},
        {"S.M.D.", "6.6.8.6.6.6.8.6", "", "", "SMD"},
        {"S. M. D.", "6.6.8.6.6.6.8.6", "", "", "SMD"},
        {"CM", "8.6.8.6", "", "", "CM"},
        {"C.M.", "8.6.8.6", "", "", "CM"},
        {"c.m.", "8.6.8.6", "", "", "CM"},
        {"CMD", "8.6.8.6.8.6.8.6", "", "", "CMD"},
        {"C.M.D.", "8.6.8.6.8.6.8.6", "", "", "CMD"},
        {"DCM", "8.6.8.6.8.6.8.6", "", "", "CMD"},
        {"C.M. D", "8.6.8.6.8.6.8.6", "", "", "CMD"},
        {"LM", "8.8.8.8", "", "", "LM"},
        {"L.M.", "8.8.8.8", "", "", "LM"},
        {"LMD", "8.8.8.8.8.8.8.8", "", "", "LMD"},
        {"L.M.D.", "8.8.8.8.8.8.8.8", "", "", "LMD"},
        {"8.6.8.6", "8.6.8.6", "", "", "CM"},             // the numbers of a shorthand are it
        {"8.7.8.7 D", "8.7.8.7.8.7.8.7", "", "", "8.7.8.7 D"},
        {"8.7.8.7.8.7.8.7", "8.7.8.7.8.7.8.7", "", "", "8.7.8.7 D"},
        {"87.87 D", "8.7.8.7.8.7.8.7", "", "", "8.7.8.7 D"},
        {"87.87", "8.7.8.7", "", "", "8.7.8.7"},
        {"664.6664", "6.6.4.6.6.6.4", "", "", "6.6.4.6.6.6.4"},
        {"10.10.10.10", "10.10.10.10", "", "", "10.10.10.10"},
        {"10 10.10 10", "10.10.10.10", "", "", "10.10.10.10"},
        {"11 10.11 10", "11.10.11.10", "", "", "11.10.11.10"},
        {"11.12.12.10", "11.12.12.10", "", "", "11.12.12.10"},
        {"6.6.11 D", "6.6.11.6.6.11", "", "", "6.6.11 D"},
        {"8.8.8.8.8.8", "8.8.8.8.8.8", "", "", "8.8.8.8.8.8"},  // six equal lines stay
        {"7.7.7.7 D", "7.7.7.7.7.7.7.7", "", "", "7.7.7.7 D"},
        {"8.7.8.7 with refrain", "8.7.8.7", "with refrain", "", "8.7.8.7 with refrain"},
        {"7.7.7.7 D with Refrain", "7.7.7.7.7.7.7.7", "with refrain", "", "7.7.7.7 D with refrain"},
        {"8.8.4.4.8.8 with alleluias", "8.8.4.4.8.8", "with alleluias", "", "8.8.4.4.8.8 with alleluias"},
        {"C.M. with repeats", "8.6.8.6", "with repeats", "", "CM with repeats"},
        {"Irregular", "irregular", "", "", "Irregular"},
        {"Irreg.", "irregular", "", "", "Irregular"},
        {"P.M.", "irregular", "", "", "Irregular"},
        {"Irregular with refrain", "irregular", "with refrain", "", "Irregular with refrain"},
        {"123 C.M.", "8.6.8.6", "", "123", "CM"},              // a page before it
        {"p. 45 8.7.8.7 D", "8.7.8.7.8.7.8.7", "", "p. 45", "8.7.8.7 D"},
        {"Page 12, 10.10.10.10", "10.10.10.10", "", "Page 12", "10.10.10.10"},
        {"12 10 10.10 10", "10.10.10.10", "", "12", "10.10.10.10"},
        {"p.321 LM with refrain", "8.8.8.8", "with refrain", "p.321", "LM with refrain"},
        {"8.7.8.7 (p. 12)", "8.7.8.7", "", "p. 12", "8.7.8.7"},
        {"p. 12", "-", "", "p. 12", ""},
        {"hello", "-", "", "hello", ""},
        {"", "-", "", "", ""},
        {"8.0.8.7", "-", "", "8.0.8.7", ""},
    };
    for (const auto& c : cases) {
        const Meter meter = readMeter(c.field);
        const std::string numbers = !meter.recognised ? "-" : meter.irregular ? "irregular" : meterNumbers(meter);
        EXPECT_EQ(numbers, c.numbers) << c.field;
        EXPECT_EQ(meter.note, c.note) << c.field;
        EXPECT_EQ(meter.page, c.page) << c.field;
        EXPECT_EQ(meterName(meter), c.name) << c.field;
    }
    EXPECT_EQ(meterHeading(readMeter("C.M.")), "CM (8.6.8.6)");
    EXPECT_EQ(meterHeading(readMeter("CMD with refrain")), "CMD (8.6.8.6 D) with refrain");
    EXPECT_EQ(meterHeading(readMeter("87.87 D")), "8.7.8.7 D");
}

TEST(MeterTest, TheSpellingsOfHymnalsAndMusiciansReadAsOneMeter) {
    // Each spelling, and the meter it is read as, written out.
    struct Case {
        std::string field;
        std::string name;
    } cases[] = {
        {"87.87 D", "8.7.8.7 D"},
        {"87.87D", "8.7.8.7 D"},
        {"87.87.D", "8.7.8.7 D"},
        {"8.7.8.7.D", "8.7.8.7 D"},
        {"8.7.8.7D", "8.7.8.7 D"},
        {"87 87 D", "8.7.8.7 D"},
        {"8 7 8 7 D", "8.7.8.7 D"},
        {"87 87", "8.7.8.7"},
        {"10 10 10 10", "10.10.10.10"},
        {"76 76 D", "7.6.7.6 D"},
        {"664 6664", "6.6.4.6.6.6.4"},
        {"888 with alleluias", "8.8.8 with alleluias"},
        {"888 and alleluias", "8.8.8 with alleluias"},
        {"8.8.8 with Alleluia", "8.8.8 with alleluias"},
        {"77.77 with Alleluias!", "7.7.7.7 with alleluias"},
        {"CM", "CM"},
        {"C.M.", "CM"},
        {"Common Metre", "CM"},
        {"Common Meter", "CM"},
        {"common metre", "CM"},
        {"Long Metre", "LM"},
        {"Short Metre", "SM"},
        {"Short Meter Double", "SMD"},
        {"Common Metre Double", "CMD"},
        {"Double Common Metre", "CMD"},
        {"Long Metre D", "LMD"},
        {"CMD", "CMD"},
        {"C.M.D.", "CMD"},
        {"D.C.M.", "CMD"},
        {"DCM", "CMD"},
        {"CM D", "CMD"},
        {"L.M. and refrain", "LM with refrain"},
        {"LM with Refrain", "LM with refrain"},
        {"8.7.8.7 & refrain", "8.7.8.7 with refrain"},
        {"8.7.8.7 (with refrain)", "8.7.8.7 with refrain"},
        {"8.7.8.7 Refrain", "8.7.8.7 with refrain"},
        {"87 87 D and refrain", "8.7.8.7 D with refrain"},
        {"C.M. with repeat", "CM with repeats"},
        {"Irregular", "Irregular"},
        {"Irr.", "Irregular"},
        {"Irreg.", "Irregular"},
        {"P.M.", "Irregular"},
        {"Peculiar Metre", "Irregular"},
        {"Irregular Meter with refrain", "Irregular with refrain"},
    };
    for (const auto& c : cases) {
        const Meter meter = readMeter(c.field);
        EXPECT_TRUE(meter.recognised) << c.field;
        EXPECT_EQ(meterName(meter), c.name) << c.field;
        EXPECT_EQ(meter.page, "") << c.field;
        EXPECT_EQ(readAskedMeter(c.field), meter) << c.field;
    }
}

TEST(MeterTest, ALoneGroupOfDigitsIsAPageInAFieldButAMeterAskedFor) {
    struct Case {
        std::string text;
        std::string field;   // the meter read from a field, "-" for none
        std::string page;    // the page beside it in the field
        std::string asked;   // the meter read as asked for, "-" for none
    } cases[] = {
        {"888", "-", "888", "8.8.8"},
        {"664", "-", "664", "6.6.4"},
        {"45", "-", "45", "-"},           // two lines: no meter, also asked for
        {"123", "-", "123", "-"},
        {"87 D", "8.7.8.7", "", "8.7.8.7"},  // a D makes it one
        {"p. 45", "-", "p. 45", "-"},
        {"p. 45 87 87 D", "8.7.8.7 D", "p. 45", "-"},
        {"page 12 888 with alleluias", "8.8.8 with alleluias", "page 12", "-"},
        {"123 C.M.", "CM", "123", "-"},
    };
    for (const auto& c : cases) {
        const Meter field = readMeter(c.text);
        EXPECT_EQ(field.recognised ? meterName(field) : "-", c.field) << c.text;
        EXPECT_EQ(field.page, c.page) << c.text;
        const Meter asked = readAskedMeter(c.text);
        EXPECT_EQ(asked.recognised && asked.page.empty() ? meterName(asked) : "-", c.asked) << c.text;
    }
}

TEST(MeterTest, AMeterAskedForFitsTheSameNumbersWrittenAnyWay) {
    struct Case {
        std::string asked;
        std::string field;
        bool fits;
    } cases[] = {
        {"87.87", "8.7.8.7", true},
        {"8.7.8.7", "87.87", true},
        {"CM", "8.6.8.6", true},
        {"8.6.8.6", "C.M.", true},
        {"CMD", "8.6.8.6 D", true},
        {"CM", "C.M.D.", false},
        {"8.7.8.7", "8.7.8.7 D", false},
        {"8.7.8.7", "8.7.8.7 with refrain", true},   // no note asked: any
        {"8.7.8.7 with refrain", "8.7.8.7", false},
        {"8.7.8.7 with refrain", "87.87 with refrain", true},
        {"irregular", "Irregular with refrain", true},
        {"irregular", "P.M.", true},
        {"irregular", "8.7.8.7", false},
        {"LM", "p. 12 L.M.", true},                   // the page aside
        {"LM", "p. 12", false},
        {"87.87 D", "87 87 D", true},
        {"8 7 8 7 D", "8.7.8.7.D", true},
        {"888", "888 with alleluias", true},
        {"888 with alleluias", "8.8.8 with Alleluia", true},
        {"Common Metre", "C.M.", true},
        {"DCM", "Common Metre Double", true},
        {"LM with refrain", "L.M. and refrain", true},
        {"irregular", "Irr.", true},
    };
    for (const auto& c : cases) {
        const Meter asked = readAskedMeter(c.asked);
        ASSERT_TRUE(asked.recognised) << c.asked;
        EXPECT_EQ(meterFits(asked, readMeter(c.field)), c.fits) << c.asked << " for " << c.field;
    }
}

TEST(MeterTest, TheMetricalOrderPutsTheShorthandsFirstAndIrregularLast) {
    const std::vector<std::string> inOrder{
        "SM", "SMD", "CM", "CM with repeats", "CMD", "LM", "LMD", "4.4.7 D", "5.5.5.5", "6.6.4.6.6.6.4",
        "7.6.7.6", "7.6.7.6 D", "8.7.8.7", "8.7.8.7 with refrain", "8.7.8.7.4.7", "8.7.8.7 D", "10.10.10.10",
        "11.11.11.11", "Irregular", "Irregular with refrain",
    };
    std::vector<Meter> meters;
    for (auto it = inOrder.rbegin(); it != inOrder.rend(); ++it) meters.push_back(readMeter(*it));
    std::sort(meters.begin(), meters.end(), [](const Meter& a, const Meter& b) { return compareMeters(a, b) < 0; });
    std::vector<std::string> sorted;
    for (const auto& meter : meters) sorted.push_back(meterName(meter));
    EXPECT_EQ(sorted, inOrder);
}

}  // namespace
}  // namespace cantidex::hymnal
