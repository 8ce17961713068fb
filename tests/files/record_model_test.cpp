// Long random runs of adding, changing, deleting and reading in key order,
// each answer checked against a plain model of the same rules: the sorted
// entries (upper-cased title, record number), the live slots and the
// reading position. After every step the tree is checked whole.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "files/key_build.h"
#include "hymnal_fixture.h"

namespace cantidex::files {
namespace {

using ModelEntry = std::pair<std::string, std::uint32_t>;  // key value, record number

// The reading position: a point in entry order that may no longer be in
// the key, and what the next read does from it.
struct ModelPosition {
    bool pending = true;
    ModelEntry point;
    bool repeatOnNext = false;
    bool repeatOnPrevious = false;
};

// The reading position in file order: a record number, which may be of a
// deleted record, and what the next read does from it.
struct ModelFilePosition {
    bool active = false;  // the sequence is in file order
    bool pending = false;
    std::uint32_t record = 0;
    bool repeatOnNext = false;
    bool repeatOnPrevious = false;
};

// The key under test: its length and attributes.
struct ModelKey {
    std::uint8_t length;
    std::uint8_t attributes;
    const char* name;
};

class RecordModelTest : public HymnalFileTest, public ::testing::WithParamInterface<ModelKey> {
protected:
    std::mt19937 random;
    std::map<std::uint32_t, std::string> live;  // record number -> title as stored
    std::set<ModelEntry> entries;
    std::vector<std::uint32_t> deletedChain;  // most recently deleted last
    std::uint32_t slots = 0;
    std::uint32_t current = 0;
    ModelPosition position;
    ModelFilePosition inFileOrder;

    unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random); }

    std::string randomTitle() {
        static const std::vector<std::string> pool{
            "Amazing Grace", "amazing grace", "AMAZING GRACE", "Abide With Me", "Be Thou My Vision",
            "Holy, Holy, Holy", "O God, Our Help", "Rock Of Ages", "a", "Z", "Zion's Hill", "Nearer, My God, To Thee"};
        const unsigned pick = below(20);
        if (pick < 3) return "";
        if (pick < 16) return pool[below(static_cast<unsigned>(pool.size()))];
        return "Hymn " + std::to_string(below(100000));
    }

    std::string keyValueOf(const std::string& title) const {
        std::string value = title.substr(0, titleLength());
        value.resize(titleLength(), ' ');
        for (auto& c : value)
            if (c >= 'a' && c <= 'z' && (GetParam().attributes & keyUpperCase) != 0) c = static_cast<char>(c - 0x20);
        return value;
    }
    bool blank(const std::string& title) const { return title.find_first_not_of(' ') == std::string::npos; }
    // Whether the record has an entry: a blank title has none unless the key keeps blanks.
    bool keyed(const std::string& title) const { return !blank(title) || (GetParam().attributes & keyBlanksKept) != 0; }

    void modelInsert(std::uint32_t record, const std::string& title) {
        live[record] = title;
        if (keyed(title)) entries.insert({keyValueOf(title), record});
    }
    void modelErase(std::uint32_t record) {
        const std::string title = live.at(record);
        live.erase(record);
        if (keyed(title)) entries.erase({keyValueOf(title), record});
    }

    std::optional<ModelEntry> firstAtOrAfter(const ModelEntry& point, bool orEqual) const {
        const auto it = orEqual ? entries.lower_bound(point) : entries.upper_bound(point);
        if (it == entries.end()) return std::nullopt;
        return *it;
    }
    std::optional<ModelEntry> lastAtOrBefore(const ModelEntry& point, bool orEqual) const {
        auto it = orEqual ? entries.upper_bound(point) : entries.lower_bound(point);
        if (it == entries.begin()) return std::nullopt;
        return *std::prev(it);
    }
    bool present(const ModelEntry& entry) const { return entries.count(entry) != 0; }

    // --- the steps ---

    // A key without duplicates refuses a value another record holds.
    bool refused(const std::string& title) const {
        if ((GetParam().attributes & keyDuplicates) != 0 || !keyed(title)) return false;
        const auto it = entries.lower_bound({keyValueOf(title), 0});
        return it != entries.end() && it->first == keyValueOf(title);
    }

    void stepAdd() {
        const std::string title = randomTitle();
        const std::uint32_t expected = deletedChain.empty() ? slots + 1 : deletedChain.back();
        setTitle(title);
        setAuthor("Author " + std::to_string(below(10)));
        if (refused(title)) {
            ASSERT_EQ(ADD(file()), errDuplicateKey) << "ADD of '" << title << "'";
            return;
        }
        ASSERT_EQ(ADD(file()), 0);
        ASSERT_EQ(file().currentRecord, expected) << "ADD of '" << title << "'";
        if (deletedChain.empty())
            ++slots;
        else
            deletedChain.pop_back();
        modelInsert(expected, title);
        current = expected;
    }

    std::uint32_t randomLive() {
        auto it = live.begin();
        std::advance(it, below(static_cast<unsigned>(live.size())));
        return it->first;
    }

    void stepGet() {
        const std::uint32_t record = below(slots + 2);
        const std::uint16_t code = GET(file(), record);
        if (live.count(record) == 0) {
            ASSERT_EQ(code, errRecordNotFound) << "GET " << record;
            current = 0;
            return;
        }
        ASSERT_EQ(code, 0) << "GET " << record;
        ASSERT_EQ(title(), trimTrailingBlanksOf(live[record]));
        current = record;
    }

    void stepPut() {
        if (current == 0) {
            ASSERT_EQ(PUT(file()), errRecordNotAvailable);
            return;
        }
        const bool newTitle = below(3) != 0;
        const std::string titleText = newTitle ? randomTitle() : live[current];
        setTitle(titleText);
        setAuthor("Changed " + std::to_string(below(10)));
        if (keyValueOf(titleText) != keyValueOf(live[current]) && refused(titleText)) {
            ASSERT_EQ(PUT(file()), errDuplicateKey) << "PUT of '" << titleText << "'";
            return;
        }
        ASSERT_EQ(PUT(file()), 0);
        modelErase(current);
        modelInsert(current, titleText);
    }

    void stepDelete() {
        if (current == 0 && !live.empty() && below(4) != 0) {
            current = randomLive();
            ASSERT_EQ(GET(file(), current), 0);
        }
        if (current == 0) {
            ASSERT_EQ(DELETE(file()), errRecordNotAvailable);
            return;
        }
        ASSERT_EQ(DELETE(file()), 0);
        modelErase(current);
        deletedChain.push_back(current);
        current = 0;
    }

    void stepSetFileOrder() {
        inFileOrder = {true, false, 0, false, false};
        const bool fromRecord = below(2) == 0;
        std::uint32_t start = fromRecord ? 1 + below(slots + 3) : 0;
        ASSERT_EQ(fromRecord ? SET(file(), start) : SET(file()), 0);
        if (live.empty()) return;  // at both ends, on no record
        if (start == 0) {
            inFileOrder = {true, true, 1, true, true};
            return;
        }
        inFileOrder = {true, false, std::min(start, slots), true, true};
    }

    std::optional<std::uint32_t> liveFrom(std::uint32_t record, bool forward) const {
        if (forward) {
            const auto it = live.lower_bound(record);
            if (it == live.end()) return std::nullopt;
            return it->first;
        }
        auto it = live.upper_bound(record);
        if (it == live.begin()) return std::nullopt;
        return std::prev(it)->first;
    }

    void expectFileRead(std::uint16_t code, std::optional<std::uint32_t> target, bool forward) {
        const char* name = forward ? "NEXT in file order" : "PREVIOUS in file order";
        if (!target) {
            ASSERT_EQ(code, errRecordNotAvailable) << name << " should find nothing";
            current = 0;
            return;
        }
        ASSERT_EQ(code, 0) << name << " should read record " << *target;
        ASSERT_EQ(file().currentRecord, *target) << name;
        ASSERT_EQ(title(), trimTrailingBlanksOf(live.at(*target))) << name;
        if (forward)
            ASSERT_EQ(EOF_(file()), *target == live.rbegin()->first) << "EOF after NEXT";
        else
            ASSERT_EQ(BOF_(file()), *target == live.begin()->first) << "BOF after PREVIOUS";
        current = *target;
        inFileOrder = {true, false, *target, false, false};
    }

    void stepFileNext() {
        ModelFilePosition& at = inFileOrder;
        std::optional<std::uint32_t> target;
        if (slots > 0) target = at.pending ? liveFrom(1, true) : liveFrom(at.repeatOnNext ? at.record : at.record + 1, true);
        expectFileRead(NEXT(file()), target, true);
        if (!target && slots > 0) {
            // Past the last slot: the position stays, and PREVIOUS reads the
            // record there again, whatever it holds by then.
            at.pending = false;
            at.repeatOnNext = false;
            at.repeatOnPrevious = true;
        }
    }

    void stepFilePrevious() {
        ModelFilePosition& at = inFileOrder;
        std::optional<std::uint32_t> target;
        const std::uint32_t highest = live.empty() ? 0 : live.rbegin()->first;
        if (slots > 0) {
            if (at.pending)
                target = highest == 0 ? std::nullopt : liveFrom(highest, false);
            else if (at.repeatOnPrevious || at.record > 0)
                target = liveFrom(at.repeatOnPrevious ? at.record : at.record - 1, false);
            if (target && *target == 0) target.reset();
        }
        const bool fromZero = !at.pending && !at.repeatOnPrevious && at.record == 0;
        expectFileRead(PREVIOUS(file()), target, false);
        if (!target && slots > 0) {
            // Before record 1 NEXT reads the first again; below 0 nothing is set.
            at.repeatOnNext = !fromZero;
            at.repeatOnPrevious = false;
            at.pending = false;
        }
    }

    void stepFileSkip() {
        ModelFilePosition& at = inFileOrder;
        std::int32_t count = static_cast<std::int32_t>(below(11)) - 5;
        ASSERT_EQ(SKIP(file(), count), 0);
        if (count == 0 || live.empty()) return;
        at.repeatOnNext = at.repeatOnPrevious = false;
        const std::uint32_t highest = live.rbegin()->first;
        const std::uint32_t lowest = live.begin()->first;
        std::uint32_t pos = at.record;
        if (count > 0) {
            if (at.pending) {
                at.pending = false;
                pos = 1;
                --count;  // record 1 counts whatever its state
            }
            while (count > 0) {
                ++pos;
                if (pos > highest) break;
                if (live.count(pos) != 0) --count;
            }
            if (pos > highest) {
                at.pending = true;
                at.record = highest;
            } else {
                at.record = pos;
            }
            return;
        }
        if (at.pending) {
            at.pending = false;
            pos = highest;
        }
        if (pos != 0) {
            while (count < 0) {
                --pos;
                if (pos < lowest) break;
                if (live.count(pos) != 0) ++count;
            }
        }
        if (pos < lowest) {
            at.pending = true;
            at.record = lowest;
        } else {
            at.record = pos;
        }
    }

    void stepSet() {
        if (below(4) == 0) {
            stepSetFileOrder();
            return;
        }
        inFileOrder.active = false;
        const unsigned kind = below(3);
        if (kind == 0 || entries.empty()) {
            SET(byTitle());
            position = {};
            return;
        }
        if (kind == 1) {
            // From a value: often a title of the key, sometimes a prefix of one.
            std::string start = randomTitle();
            if (below(3) == 0 && !start.empty()) start = start.substr(0, 1 + below(static_cast<unsigned>(start.size())));
            setTitle(start);
            ASSERT_EQ(SET(byTitle(), byTitle()), 0);
            const std::string value = keyValueOf(start);
            const auto found = firstAtOrAfter({value, 0}, true);
            if (found) {
                position = {false, *found, true, found->first == value};
            } else {
                position = {false, *entries.rbegin(), false, true};
            }
            return;
        }
        const std::uint32_t n = 1 + below(static_cast<unsigned>(entries.size()));
        ASSERT_EQ(SET(byTitle(), n), 0);
        auto it = entries.begin();
        std::advance(it, n - 1);
        position = {false, *it, true, true};
    }

    void expectRead(std::uint16_t code, const std::optional<ModelEntry>& target, bool forward) {
        const char* name = forward ? "NEXT" : "PREVIOUS";
        if (!target) {
            ASSERT_EQ(code, errRecordNotAvailable) << name << " should find nothing";
            current = 0;
            return;
        }
        ASSERT_EQ(code, 0) << name << " should read record " << target->second;
        ASSERT_EQ(file().currentRecord, target->second) << name;
        ASSERT_EQ(keyValueOf(title()), target->first) << name;
        if (forward)
            ASSERT_EQ(EOF_(file()), *target == *entries.rbegin()) << "EOF after NEXT";
        else
            ASSERT_EQ(BOF_(file()), *target == *entries.begin()) << "BOF after PREVIOUS";
        current = target->second;
        position = {false, *target, false, false};
    }

    void stepNext() {
        if (inFileOrder.active) {
            stepFileNext();
            return;
        }
        std::optional<ModelEntry> target;
        if (position.pending) {
            if (!entries.empty()) target = *entries.begin();
        } else {
            target = firstAtOrAfter(position.point, position.repeatOnNext);
        }
        expectRead(NEXT(file()), target, true);
        if (!target && !position.pending) {
            position.repeatOnNext = false;
            position.repeatOnPrevious = present(position.point);
        }
    }

    void stepPrevious() {
        if (inFileOrder.active) {
            stepFilePrevious();
            return;
        }
        std::optional<ModelEntry> target;
        if (position.pending) {
            if (!entries.empty()) target = *entries.rbegin();
        } else {
            target = lastAtOrBefore(position.point, position.repeatOnPrevious);
        }
        expectRead(PREVIOUS(file()), target, false);
        if (!target && !position.pending) {
            position.repeatOnPrevious = false;
            position.repeatOnNext = true;
        }
    }

    void stepSkip() {
        if (inFileOrder.active) {
            stepFileSkip();
            return;
        }
        std::int32_t count = static_cast<std::int32_t>(below(11)) - 5;
        ASSERT_EQ(SKIP(file(), count), 0);
        if (count == 0 || live.empty()) return;
        position.repeatOnNext = position.repeatOnPrevious = false;
        if (entries.empty()) return;
        std::optional<ModelEntry> at;
        if (position.pending) {
            position.pending = false;
            if (count > 0) {
                at = *entries.begin();
                --count;
            } else {
                at = *entries.rbegin();
            }
        } else {
            at = position.point;
        }
        for (; count > 0; --count) {
            const auto step = firstAtOrAfter(*at, false);
            if (!step) {
                position = {true, *entries.rbegin(), false, false};
                return;
            }
            at = step;
        }
        for (; count < 0; ++count) {
            const auto step = lastAtOrBefore(*at, false);
            if (!step) {
                position = {true, *entries.begin(), false, false};
                return;
            }
            at = step;
        }
        position.point = *at;
    }

    // --- the checks after every step ---

    void expectFileMatchesModel(bool walkChain) {
        ASSERT_EQ(file().header.recordSlots, slots);
        ASSERT_EQ(file().header.deletedCount, deletedChain.size());
        ASSERT_EQ(file().header.deletedHead, deletedChain.empty() ? 0u : deletedChain.back());
        ASSERT_EQ(file().header.highestLive, live.empty() ? 0u : live.rbegin()->first);
        ASSERT_EQ(file().header.lowestLive, live.empty() ? 0u : live.begin()->first);
        ASSERT_EQ(RECORDS(byTitle()), entries.size());
        const KeyCheck check = checkKeyTree(key());
        for (const auto& problem : check.problems) ADD_FAILURE() << problem;
        ASSERT_TRUE(check.problems.empty());
        std::vector<ModelEntry> inTree;
        for (const auto& entry : check.entries)
            inTree.emplace_back(std::string(entry.value.begin(), entry.value.end()), entry.record);
        ASSERT_EQ(inTree, std::vector<ModelEntry>(entries.begin(), entries.end()));
        expectCacheMatchesFile();
        if (!walkChain) return;
        std::vector<std::uint32_t> chain;
        for (std::uint32_t r = file().header.deletedHead; r != 0 && chain.size() <= slots; r = readRecordPrefix(file(), r).link) {
            ASSERT_NE(readStatus(file(), r) & recDeleted, 0) << r;
            chain.push_back(r);
        }
        std::reverse(chain.begin(), chain.end());
        ASSERT_EQ(chain, deletedChain);
    }

    void run(unsigned seed, int steps, std::size_t targetSize) {
        random.seed(seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        SET(byTitle());
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const unsigned pick = below(100);
            // Grow towards the target size, then hover around it.
            // The small file is emptied now and then, so that the tree
            // collapses to its root and grows again.
            const std::size_t target = targetSize < 100 && (step / 400) % 2 == 1 ? 0 : targetSize;
            const bool grow = live.size() < target;
            if (pick < (grow ? 30u : 4u)) stepAdd();
            else if (pick < 30) target == 0 ? stepDelete() : stepGet();
            else if (pick < 40) stepPut();
            else if (pick < 50) stepDelete();
            else if (pick < 56) stepSet();
            else if (pick < 72) stepNext();
            else if (pick < 86) stepPrevious();
            else stepSkip();
            if (HasFatalFailure() || HasFailure()) return;
            expectFileMatchesModel(step % 64 == 0);
            if (HasFatalFailure() || HasFailure()) return;
            if (step % 1000 == 999) {
                // The key rebuilt from the data file: compact, every node
                // full, and the reading starts afresh without a new SET.
                ASSERT_EQ(BUILD(file()), 0);
                position = {};
                current = 0;
            } else if (step % 500 == 499) {
                // What is on disk is the whole state: open it afresh.
                reopen();
                SET(byTitle());
                position = {};
                inFileOrder = {};
                current = 0;
            }
        }
    }
};

TEST_P(RecordModelTest, RandomChangesAndReadsAgreeWithTheModel) {
    const ModelKey modelKey = GetParam();
    const std::uint8_t keyLength = modelKey.length;
    create(std::string(modelKey.name) == "hymnal" ? hymnal::hymnalDeclaration(1)
                                                  : titleKeyedDeclaration(keyLength, modelKey.attributes));
    // CANTIDEX_MODEL_SEEDS runs more seeds, for a longer soak than every run needs.
    const char* seedsWanted = std::getenv("CANTIDEX_MODEL_SEEDS");
    const unsigned seeds = seedsWanted ? static_cast<unsigned>(std::max(2, std::atoi(seedsWanted))) : 2u;
    for (unsigned seed = 1; seed <= seeds && !HasFailure(); ++seed) {
        if (seed > 1) {
            CREATE(file());
            live.clear();
            entries.clear();
            deletedChain.clear();
            slots = 0;
            current = 0;
            position = {};
            inFileOrder = {};
        }
        // A small file empties and collapses often; a large one grows deep.
        run(seed * 7919 + keyLength + modelKey.attributes, 2000, seed % 2 == 0 ? 250 : 40);
    }
}

// The hymnal key (9 entries a node), a long key (3 a node, so the tree grows
// deep with few records and every kind of split and move comes often), a
// key that refuses equal titles, and a short one that keeps blank titles and
// the letter case.
INSTANTIATE_TEST_SUITE_P(Keys, RecordModelTest,
                         ::testing::Values(ModelKey{50, keyUpperCase | keyDuplicates, "hymnal"},
                                           ModelKey{162, keyUpperCase | keyDuplicates, "long"},
                                           ModelKey{50, keyUpperCase, "unique"},
                                           ModelKey{30, keyDuplicates | keyBlanksKept, "blanks"}),
                         [](const ::testing::TestParamInfo<ModelKey>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cantidex::files
