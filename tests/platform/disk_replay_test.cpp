// The replay of a recording up to a power cut, on recordings small enough
// to work out by hand: what a cut keeps with every write, what it may lose
// of the writes not yet forced to the disk, and that a file keeps its
// commits when it is renamed.

#include "support/disk_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace cantidex::testing {
namespace {

using platform::DiskChange;
using platform::DiskChangeKind;

const std::string folder = "/disk";

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string text(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

DiskChange create(const std::string& name) { return {DiskChangeKind::create, folder + "/" + name, {}, 0, {}}; }
DiskChange write(const std::string& name, std::uint64_t offset, std::string_view data) {
    return {DiskChangeKind::write, folder + "/" + name, {}, offset, bytes(data)};
}
DiskChange commit(const std::string& name) { return {DiskChangeKind::commit, folder + "/" + name, {}, 0, {}}; }
DiskChange rename(const std::string& from, const std::string& to) {
    return {DiskChangeKind::rename, folder + "/" + from, folder + "/" + to, 0, {}};
}
DiskChange remove(const std::string& name) { return {DiskChangeKind::remove, folder + "/" + name, {}, 0, {}}; }
DiskChange setLength(const std::string& name, std::uint64_t length) {
    return {DiskChangeKind::setLength, folder + "/" + name, {}, length, {}};
}
DiskChange commitFolder() { return {DiskChangeKind::commitFolder, folder + "/A", {}, 0, {}}; }

// The folder as "NAME=text NAME=text", by name.
std::string shown(const FolderImage& image) {
    std::string line;
    for (const auto& [name, data] : image) line += (line.empty() ? "" : " ") + name + "=" + text(data);
    return line;
}

// A file A that is synced, changed and not synced again; a new file B
// written, synced, renamed to C (over the old C) and written once more.
const std::vector<DiskChange> recording{
    write("A", 0, "ab"), commit("A"), write("A", 0, "X"),
    create("B"), write("B", 0, "q"), commit("B"), rename("B", "C"), commitFolder(), write("C", 1, "r"),
};
const FolderImage start{{"A", bytes("--")}, {"C", bytes("old")}};

TEST(DiskReplayTest, ACutWithEveryWriteKeptHasEveryChangeBeforeIt) {
    const struct {
        std::size_t cut;
        std::string folder;
    } cases[] = {
        {0, "A=-- C=old"},
        {1, "A=ab C=old"},
        {3, "A=Xb C=old"},
        {4, "A=Xb B= C=old"},
        {5, "A=Xb B=q C=old"},
        {7, "A=Xb C=q"},
        {9, "A=Xb C=qr"},
        {100, "A=Xb C=qr"},  // a cut past the end is the end
    };
    std::mt19937 unused;
    for (const auto& c : cases)
        EXPECT_EQ(shown(replayUpToCut(start, recording, c.cut, folder, CutModel::inOrder, unused).files), c.folder) << "cut " << c.cut;
}

TEST(DiskReplayTest, ACutThatLosesUnsyncedWritesLosesOnlyWritesAfterTheirFilesLastCommit) {
    // At the end, A's last write and C's last write came after the last
    // commit of their file (B's commit counts for C, the same file): each
    // may be lost on its own, and nothing else may.
    const std::map<std::string, std::size_t> lostFor{{"A=Xb C=qr", 0}, {"A=ab C=qr", 1}, {"A=Xb C=q", 1}, {"A=ab C=q", 2}};
    std::set<std::string> seen;
    std::mt19937 coin(1);
    for (int i = 0; i < 64; ++i) {
        const CutState state = replayUpToCut(start, recording, recording.size(), folder, CutModel::losesUnsynced, coin);
        const std::string left = shown(state.files);
        ASSERT_EQ(lostFor.count(left), 1u) << left;
        EXPECT_EQ(state.lostWrites, lostFor.at(left)) << left;
        seen.insert(left);
    }
    EXPECT_EQ(seen.size(), lostFor.size());  // each write lost on its own

    // Cut before B's commit: B's only write is unsynced too.
    seen.clear();
    for (int i = 0; i < 64; ++i)
        seen.insert(shown(replayUpToCut(start, recording, 5, folder, CutModel::losesUnsynced, coin).files));
    EXPECT_EQ(seen, (std::set<std::string>{"A=Xb B=q C=old", "A=ab B=q C=old", "A=Xb B= C=old", "A=ab B= C=old"}));
}

TEST(DiskReplayTest, DeletedFilesGoAndSetLengthsCutOrExtendWithZeros) {
    const std::vector<DiskChange> changes{setLength("A", 1), setLength("C", 5), remove("A")};
    std::mt19937 unused;
    const auto cut = [&](std::size_t at) { return replayUpToCut(start, changes, at, folder, CutModel::inOrder, unused).files; };
    EXPECT_EQ(text(cut(1).at("A")), "-");
    EXPECT_EQ(cut(2).at("C"), (std::vector<std::uint8_t>{'o', 'l', 'd', 0, 0}));
    EXPECT_EQ(cut(3).count("A"), 0u);
}

TEST(DiskReplayTest, AChangeToAFileThatIsNotThereOrOutsideTheFolderIsAnError) {
    std::mt19937 unused;
    const std::vector<DiskChange> missing{write("NONE", 0, "x")};
    EXPECT_THROW(replayUpToCut(start, missing, 1, folder, CutModel::inOrder, unused), std::runtime_error);
    const std::vector<DiskChange> outside{{DiskChangeKind::create, "/elsewhere/A", {}, 0, {}}};
    EXPECT_THROW(replayUpToCut(start, outside, 1, folder, CutModel::inOrder, unused), std::runtime_error);
}

TEST(DiskReplayTest, CutPointsFallAtBothEndsAroundEveryCommitAndBetweenThem) {
    std::mt19937 random(3);
    const auto points = cutPoints(recording, 1, 1000, random);
    // Both ends; before and after each of the three commits (at 1, 5 and 7);
    // and one point strictly inside the one stretch between commits that
    // has room for it, 3 or 4.
    for (const std::size_t expected : {0u, 1u, 2u, 5u, 6u, 7u, 8u, 9u})
        EXPECT_NE(std::find(points.begin(), points.end(), expected), points.end()) << expected;
    EXPECT_EQ(points.size(), 9u);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
    EXPECT_EQ(cutPoints(recording, 1, 4, random).size(), 4u);
}

}  // namespace
}  // namespace cantidex::testing
