// The service log's record and declaration, through the engine's own file
// operations, and the days hymns were sung by it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "files/key_search.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "planning/hymns_sung.h"
#include "planning/service_log.h"
#include "support/declared_file.h"
#include "support/working_folder.h"

namespace cantidex::planning {
namespace {

ServiceHymn sung(std::string date, int order, int hymnal, std::string hymnbook, std::string title, std::string place = "") {
    return {std::move(date), order, "", std::move(place), hymnal, std::move(hymnbook), std::move(title)};
}

TEST(ServiceLogTest, AHymnSungIsStoredAtItsFieldsAsBlankPaddedText) {
    ServiceHymn hymn = sung("2027-01-03", 7, 3, "474a", "Amazing Grace", "Entrance");
    hymn.occasion = "The Epiphany";
    std::string record(serviceRecordLength, '#');
    encodeServiceHymn(hymn, std::span(reinterpret_cast<std::uint8_t*>(record.data()), record.size()));
    EXPECT_EQ(record.substr(0, 13), "2027-01-03007");
    EXPECT_EQ(record.substr(13, 50), "The Epiphany" + std::string(38, ' '));
    EXPECT_EQ(record.substr(63, 30), "Entrance" + std::string(22, ' '));
    EXPECT_EQ(record.substr(93, 5), "3474a");
    EXPECT_EQ(record.substr(144), "Amazing Grace" + std::string(37, ' '));
    EXPECT_EQ(decodeServiceHymn(std::span(reinterpret_cast<const std::uint8_t*>(record.data()), record.size())), hymn);
    // The fields lie end to end over the whole record, in the declaration too.
    const files::FileDeclaration& declaration = serviceLogDeclaration();
    ASSERT_EQ(declaration.fields.size(), serviceFieldCount);
    std::size_t at = 0;
    for (const auto& field : declaration.fields) {
        EXPECT_EQ(field.offset, at) << field.name;
        at += field.length;
    }
    EXPECT_EQ(at, serviceRecordLength);
    EXPECT_EQ(declaration.recordLength, serviceRecordLength);
}

TEST(ServiceLogTest, AHymnSungThatCannotBeKeptIsNamedByItsField) {
    const struct {
        ServiceHymn hymn;
        std::optional<std::string> problem;
    } cases[] = {
        {sung("2027-01-03", 1, 1, "1", "A"), std::nullopt},
        {sung("2027-02-29", 1, 1, "1", "A"), "DATE \"2027-02-29\" is not a day (YYYY-MM-DD)"},
        {sung("3 Jan 2027", 1, 1, "1", "A"), "DATE \"3 Jan 2027\" is not a day (YYYY-MM-DD)"},
        {sung("2027-01-03", 0, 1, "1", "A"), "ORDER 0 is not 1 to 999"},
        {sung("2027-01-03", 1000, 1, "1", "A"), "ORDER 1000 is not 1 to 999"},
        {sung("2027-01-03", 1, 8, "1", "A"), "HYMNAL 8 is not 1 to 7"},
        {sung("2027-01-03", 1, 1, "1", ""), "TITLE is empty"},
        {sung("2027-01-03", 1, 1, "1", std::string(51, 't')), "TITLE has 51 characters, more than 50"},
        {sung("2027-01-03", 1, 1, "1", "A", std::string(31, 'p')), "PLACE has 31 characters, more than 30"},
    };
    for (const auto& c : cases) EXPECT_EQ(serviceHymnProblem(c.hymn), c.problem) << c.hymn.date << " " << c.hymn.title;
}

class ServiceLogFileTest : public cantidex::testing::WorkingFolderTest {};

TEST_F(ServiceLogFileTest, TheKeyReadsTheServicesByDateAndEachInItsOrderAndRefusesADayAndOrderTwice) {
    cantidex::testing::DeclaredFile log(serviceLogDeclaration());
    ASSERT_EQ(files::CREATE(log.file), 0);
    const ServiceHymn added[] = {
        sung("2027-01-10", 2, 1, "2", "B"), sung("2026-12-25", 1, 1, "3", "C"), sung("2027-01-10", 10, 2, "4", "D"),
        sung("2027-01-10", 1, 1, "5", "E"), sung("2027-01-03", 1, 1, "6", "F"),
    };
    for (const auto& hymn : added) {
        encodeServiceHymn(hymn, log.record);
        ASSERT_EQ(files::ADD(log.file), 0) << hymn.title;
    }
    encodeServiceHymn(sung("2027-01-10", 2, 1, "9", "Again"), log.record);
    EXPECT_EQ(files::ADD(log.file), 40);
    std::string titles;
    files::SET(files::keyOf(log.file));
    while (files::NEXT(log.file) == 0) titles += decodeServiceHymn(log.record).title;
    EXPECT_EQ(titles, "CFEBD");  // 1 before 2 before 10: the order is zero-padded
    ASSERT_EQ(files::CLOSE(log.file), 0);
    // Read to look, as the reading commands read it: the same order.
    const ServiceLogReading reading = readServiceLog();
    ASSERT_EQ(reading.outcome, hymnal::ReadingOutcome::read);
    ASSERT_EQ(reading.hymns.size(), 5u);
    EXPECT_EQ(reading.hymns[0], added[1]);
    EXPECT_EQ(reading.hymns[4], added[2]);
}

TEST_F(ServiceLogFileTest, AMissingLogIsReadAsAnEmptyOneAndNotMade) {
    const ServiceLogReading reading = readServiceLog();
    EXPECT_EQ(reading.outcome, hymnal::ReadingOutcome::missing);
    EXPECT_TRUE(reading.hymns.empty());
    EXPECT_FALSE(platform::dosExists(serviceLogPathHere()));
}

HymnalHymn hymnOf(int hymnal, std::uint32_t record, const std::string& hymnbook, const std::string& title, const std::string& firstLine,
                  const std::string& tune) {
    HymnalHymn hymn{hymnal, record, {}};
    hymn.hymn.setText(hymnal::HymnField::HYMNBOOK, hymnbook);
    hymn.hymn.setText(hymnal::HymnField::TITLE, title);
    hymn.hymn.setText(hymnal::HymnField::VERSEA, firstLine);
    hymn.hymn.setText(hymnal::HymnField::TUNE, tune);
    return hymn;
}

TEST(HymnsSungTest, AHymnIsSungWhenItsReferenceItsTitleOrTheSameHymnElsewhereWas) {
    const std::vector<HymnalHymn> hymns{
        hymnOf(1, 1, "378", "Amazing Grace", "Amazing grace! how sweet the sound", "NEW BRITAIN"),
        hymnOf(2, 4, "92", "Amazing Grace! How Sweet the Sound", "Amazing grace! How sweet the sound,", "NEW BRITAIN"),
        hymnOf(1, 2, "680", "O God, Our Help in Ages Past", "O God our help", "ST. ANNE"),
        hymnOf(2, 5, "117", "Our God, Our Help", "Our God our help", "ST. ANNE"),
        hymnOf(3, 1, "12", "o god, our help in ages past", "", ""),  // one title, one hymn, in any hymnal
    };
    const std::vector<ServiceHymn> log{
        sung("2027-01-03", 1, 1, "378", "Amazing Grace"),
        // The second hymnal's number for it, under its old title.
        sung("2027-02-14", 1, 2, "92", "Amazing Grace, How Sweet"),
        // A number the hymnal no longer holds: the hymn of its title.
        sung("2026-11-01", 1, 1, "999", "O God, Our Help in Ages Past"),
        sung("2027-03-07", 1, 2, "117", "Our God, Our Help"),
        sung("2027-03-07", 2, 2, "117", "Our God, Our Help"),  // twice in one service: twice sung
        sung("2027-01-03", 2, 4, "1", "A Hymn of No Hymnal"),
    };
    const SungIndex index = indexSung(hymns, log);
    using Dates = std::vector<std::string>;
    EXPECT_EQ(datesSung(index, 1, 1), (Dates{"2027-02-14", "2027-01-03"}));
    EXPECT_EQ(datesSung(index, 2, 4), (Dates{"2027-02-14", "2027-01-03"}));
    EXPECT_EQ(datesSung(index, 1, 2), (Dates{"2026-11-01"}));
    EXPECT_EQ(datesSung(index, 3, 1), (Dates{"2026-11-01"}));
    EXPECT_EQ(datesSung(index, 2, 5), (Dates{"2027-03-07", "2027-03-07"}));
    EXPECT_EQ(datesSung(index, 5, 1), Dates{});  // no such hymn
    EXPECT_EQ(datesSung(indexSung(hymns, {}), 1, 1), Dates{});
}

// Each time sung with its service's occasion, newest first, the same days
// as datesSung; of one day, in the log's order.
TEST(HymnsSungTest, TheDaysSungCarryTheirOccasionsNewestFirst) {
    const std::vector<HymnalHymn> hymns{
        hymnOf(1, 1, "378", "Amazing Grace", "Amazing grace! how sweet the sound", "NEW BRITAIN"),
        hymnOf(2, 4, "92", "Amazing Grace! How Sweet the Sound", "Amazing grace! How sweet the sound,", "NEW BRITAIN"),
        hymnOf(1, 2, "662", "Abide with Me", "Abide with me", "EVENTIDE"),
    };
    const auto withOccasion = [](ServiceHymn hymn, const std::string& occasion) {
        hymn.occasion = occasion;
        return hymn;
    };
    const std::vector<ServiceHymn> log{
        withOccasion(sung("2026-12-25", 1, 1, "378", "Amazing Grace"), "Christmas Day"),
        withOccasion(sung("2027-01-03", 1, 2, "92", "Amazing Grace! How Sweet the Sound"), "Second Sunday after Christmas"),
        withOccasion(sung("2027-01-03", 2, 1, "378", "Amazing Grace"), "Evensong"),
        sung("2027-01-10", 1, 1, "662", "Abide with Me"),
    };
    const SungIndex index = indexSung(hymns, log);
    const std::vector<SungDay> expected{
        {"2027-01-03", "Second Sunday after Christmas"}, {"2027-01-03", "Evensong"}, {"2026-12-25", "Christmas Day"}};
    EXPECT_EQ(daysSung(index, 1, 1), expected);
    EXPECT_EQ(daysSung(index, 2, 4), expected);
    EXPECT_EQ(daysSung(index, 1, 2), (std::vector<SungDay>{{"2027-01-10", ""}}));
    EXPECT_EQ(datesSung(index, 1, 1), (std::vector<std::string>{"2027-01-03", "2027-01-03", "2026-12-25"}));
    EXPECT_TRUE(daysSung(index, 7, 1).empty());
}

}  // namespace
}  // namespace cantidex::planning
