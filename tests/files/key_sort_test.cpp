#include "files/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "files/key_file.h"

namespace cantidex::files {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
    std::uint32_t record;
    Bytes value;
};

// The runs in memory, written only forwards.
class MemoryStore final : public RunStore {
public:
    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        EXPECT_EQ(offset, bytes_.size());
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void read(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
        ASSERT_LE(offset + bytes.size(), bytes_.size());
        std::memcpy(bytes.data(), bytes_.data() + offset, bytes.size());
        // The first entry of the first run made to share more bytes than its
        // value has.
        if (garbled && offset == 0 && !bytes.empty()) bytes[0] = 0xFF;
    }
    [[noreturn]] void damaged() override { throw std::runtime_error("a run read back is damaged"); }
    bool used() const { return !bytes_.empty(); }

    bool garbled = false;

private:
    Bytes bytes_;
};

class Collected final : public SortOutput {
public:
    void begin(std::uint32_t total) override { total_ = total; }
    void take(std::uint32_t record, std::span<const std::uint8_t> value) override {
        entries_.push_back({record, Bytes(value.begin(), value.end())});
    }
    std::uint32_t total() const { return total_; }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::uint32_t total_ = 0;
    std::vector<Entry> entries_;
};

std::vector<Entry> sorted(std::size_t keyLength, std::size_t areaEntries, const std::vector<Entry>& entries, MemoryStore& store) {
    Collected out;
    sortEntries(
        keyLength, areaEntries, store,
        [&](SortInput& input) {
            for (const Entry& entry : entries) input.add(entry.record, entry.value);
        },
        out);
    EXPECT_EQ(out.total(), entries.size());
    return out.entries();
}

// Key order as the key files hold it: compareEntries.
std::vector<Entry> expected(std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return compareEntries(a.value, a.record, b.value, b.record) < 0;
    });
    return entries;
}

void expectSame(const std::vector<Entry>& got, const std::vector<Entry>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].record, want[i].record) << "entry " << i;
        ASSERT_EQ(got[i].value, want[i].value) << "entry " << i;
    }
}

// Values alike but for a byte or two at any place, the last included, and
// many equal to others, their records in no order: every key length the sort
// treats apart (shorter than a word, not a whole number of words or of the
// merge's units, longer than its 14-byte sort keys) and areas of one entry,
// of a few, of many runs and of all.
TEST(KeySort, GivesCompareEntriesOrderForAnyKeyLengthAndArea) {
    std::mt19937 random(20260512);
    for (const std::size_t keyLength : {0u, 1u, 3u, 4u, 5u, 8u, 13u, 14u, 15u, 27u, 50u}) {
        std::vector<Entry> entries;
        Bytes base(keyLength);
        for (auto& byte : base) byte = static_cast<std::uint8_t>('A' + random() % 3);
        std::vector<std::uint32_t> records(1500);
        for (std::uint32_t i = 0; i < records.size(); ++i) records[i] = i * 7 + 1;
        std::shuffle(records.begin(), records.end(), random);
        for (const std::uint32_t record : records) {
            Bytes value = base;
            if (keyLength > 0 && random() % 4 != 0) {
                value[random() % keyLength] = static_cast<std::uint8_t>(random() % 256);
                if (random() % 2 == 0) value[keyLength - 1] = static_cast<std::uint8_t>('A' + random() % 2);
            }
            entries.push_back({record, value});
        }
        const auto want = expected(entries);
        for (const std::size_t area : {1u, 2u, 9u, 100u, 1499u, 1500u, 100000u}) {
            SCOPED_TRACE("key length " + std::to_string(keyLength) + ", area of " + std::to_string(area));
            MemoryStore store;
            expectSame(sorted(keyLength, area, entries, store), want);
            EXPECT_EQ(store.used(), area < entries.size());
        }
    }
}

// Entries alike in their first 14, 28 or 42 bytes and differing in the 12
// after (or the 8 left), many of them equal: the sort keys of a stretch tie
// again and again and the merge meets equal codes, in stretches and runs of
// every size the areas give. The records come in order, as BUILD gives them,
// and equal values keep it.
TEST(KeySort, EntriesAlikeFarIntoTheirValuesAndEqualOnesKeepRecordOrder) {
    constexpr std::size_t keyLength = 50;
    std::mt19937 random(7);
    std::vector<Entry> entries;
    for (std::uint32_t record = 1; record <= 40000; ++record) {
        Bytes value(keyLength, ' ');
        const std::size_t alike = std::size_t{14} * (random() % 4);
        for (std::size_t i = 0; i < alike; ++i) value[i] = static_cast<std::uint8_t>('a' + i % 26);
        for (std::size_t i = alike; i < std::min(keyLength, alike + 12); ++i) value[i] = static_cast<std::uint8_t>('0' + random() % 2);
        entries.push_back({record, value});
    }
    const auto want = expected(entries);
    for (const std::size_t area : {50u, 3000u, 20000u, 40000u}) {
        SCOPED_TRACE("area of " + std::to_string(area));
        MemoryStore store;
        expectSame(sorted(keyLength, area, entries, store), want);
    }
}

TEST(KeySort, ARunThatReadsBackOtherThanWrittenIsDamaged) {
    std::vector<Entry> entries;
    for (std::uint32_t record = 1; record <= 100; ++record) entries.push_back({record, Bytes(10, static_cast<std::uint8_t>(record))});
    MemoryStore store;
    store.garbled = true;
    EXPECT_THROW(sorted(10, 30, entries, store), std::runtime_error);
}

TEST(KeySort, NoEntriesGiveAnEmptyStream) {
    MemoryStore store;
    const auto got = sorted(50, 10, {}, store);
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(store.used());
}

}  // namespace
}  // namespace cantidex::files
