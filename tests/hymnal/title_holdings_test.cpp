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

using app::HymnField;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class TitleHoldingsTest : public cantidex::testing::WorkingFolderTest {
protected:
    void TearDown() override {
        app::resetHymnalFiles();
        WorkingFolderTest::TearDown();
    }

    // Hymnal n created in the folder, open as the program has it, with
    // these hymns (title and HYMNBOOK), added in this order.
    void makeHymnal(int number, const std::vector<std::pair<std::string, std::string>>& hymns) {
        app::HymnalFile& hymnal = app::hymnalFile(number);
        ASSERT_EQ(files::CREATE(hymnal.file), 0);
        for (const auto& [title, hymnbook] : hymns) {
            hymnal.record.clear();
            hymnal.record.setText(HymnField::TITLE, title);
            hymnal.record.setText(HymnField::HYMNBOOK, hymnbook);
            ASSERT_EQ(files::ADD(hymnal.file), 0);
        }
    }
};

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
    files::CLOSE(app::hymnalFile(6).file);  // not open: not asked

    std::vector<std::string> expected{"1 #2 662", "2 #1 5", "2 #3 7 b"};
    for (int i = 1; i <= 25; i += 2) expected.push_back("5 #" + std::to_string(i) + " " + std::to_string(100 + i));
    EXPECT_EQ(described(hymnalsHoldingTitle(bytesOf("Abide with Me"))), expected);
    // As stored: padded with blanks to the field's length.
    std::string padded = "Abide with Me";
    padded.resize(app::hymnFieldLength, ' ');
    EXPECT_EQ(described(hymnalsHoldingTitle(bytesOf(padded))), expected);
    EXPECT_TRUE(hymnalsHoldingTitle(bytesOf("Abide with")).empty());
    EXPECT_TRUE(hymnalsHoldingTitle(bytesOf("Nowhere")).empty());
}

TEST_F(TitleHoldingsTest, EachFileIsLeftWhereItWasAndNothingIsWritten) {
    makeHymnal(1, {{"Abide with Me", "662"}, {"Be Thou My Vision", "488"}, {"Come Down, O Love Divine", "516"}});
    makeHymnal(2, {{"Be Thou My Vision", "3"}});
    app::HymnalFile& first = app::hymnalFile(1);
    files::SET(files::keyOf(first.file));
    ASSERT_EQ(files::NEXT(first.file), 0);
    ASSERT_EQ(files::NEXT(first.file), 0);  // on "Be Thou My Vision", record 2
    first.record.setText(HymnField::SUBJECT, "typed, not yet saved");
    const app::HymnRecord before = first.record;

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
