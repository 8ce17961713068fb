#include "files/key_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace cantidex::files {

namespace {

using Byte = std::uint8_t;

// Runs are written to the store in pieces of about this size.
constexpr std::size_t pieceBytes = 64 * 1024;
// The area is sorted in stretches of at most this many entries: with a
// 50-byte key, some 900 KB of entries and 512 KB of sort keys, which stay in
// the processor's caches while the stretch is sorted. Longer stretches make
// the sort of each slower and the merge of them faster.
constexpr std::size_t stretchEntries = 16384;
// The merge of the runs reads at most the bytes of this many entries of a
// run at a time.
constexpr std::size_t entriesPerRead = 65519;

std::uint64_t loadBigEndian(const Byte* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

// An entry as the sort holds it: the key value, then the record number most
// significant byte first, so that key order is the order of its bytes, the
// first that differs deciding. Its bytes are read eight at a time as an
// integer, most significant first.
class EntryForm {
public:
    explicit EntryForm(std::size_t keyLength)
        : keyLength_(keyLength), size_(keyLength + 4), units_((size_ + unitBytes - 1) / unitBytes) {}

    std::size_t size() const { return size_; }
    std::size_t keyLength() const { return keyLength_; }

    void put(Byte* entry, std::uint32_t record, std::span<const Byte> value) const {
        if (keyLength_ > 0) std::memcpy(entry, value.data(), keyLength_);
        for (std::size_t i = 0; i < 4; ++i) entry[keyLength_ + i] = static_cast<Byte>(record >> (24 - 8 * i));
    }
    std::uint32_t record(const Byte* entry) const {
        std::uint32_t record = 0;
        for (std::size_t i = 0; i < 4; ++i) record = record << 8 | entry[keyLength_ + i];
        return record;
    }
    std::span<const Byte> value(const Byte* entry) const { return {entry, keyLength_}; }

    // The eight bytes from `at` on as an integer; bytes past the end are 0.
    std::uint64_t word(const Byte* entry, std::size_t at) const {
        if (at >= size_) return 0;
        if (size_ >= 8) {
            // The last word of the entry is loaded whole and shifted, so that
            // nothing past the entry is read.
            const std::size_t from = std::min(at, size_ - 8);
            return loadBigEndian(entry + from) << (8 * (at - from));
        }
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i) word = word << 8 | (at + i < size_ ? entry[at + i] : 0);
        return word;
    }

    // Where two entries, equal before `from`, first differ: the offset of the
    // byte, or the size when they do not.
    std::size_t firstDifference(const Byte* left, const Byte* right, std::size_t from) const {
        if (size_ >= 8) {
            for (; from + 8 <= size_; from += 8) {
                const std::uint64_t differ = loadBigEndian(left + from) ^ loadBigEndian(right + from);
                if (differ != 0) return from + static_cast<std::size_t>(std::countl_zero(differ)) / 8;
            }
            if (from >= size_) return size_;
            // The last bytes, loaded as the last whole word and shifted.
            const std::size_t last = size_ - 8;
            const std::uint64_t differ = (loadBigEndian(left + last) ^ loadBigEndian(right + last)) << (8 * (from - last));
            return differ != 0 ? from + static_cast<std::size_t>(std::countl_zero(differ)) / 8 : size_;
        }
        for (; from < size_; ++from)
            if (left[from] != right[from]) return from;
        return size_;
    }

    // Whether `left` comes before `right`, the two being equal before `from`.
    bool before(const Byte* left, const Byte* right, std::size_t from) const {
        const std::size_t at = firstDifference(left, right, from);
        return at < size_ && left[at] < right[at];
    }

    // The merge compares entries by offset-value codes. An entry's code
    // against an entry before it in key order names the first unit (of six
    // bytes) where the two differ, higher for an earlier unit, and that
    // unit's bytes: of two entries coded against the same entry, the one with
    // the lower code comes first, and the loser's code against the winner is
    // its code as it was; only equal codes send the merge to the bytes after
    // the unit. An entry codes 0 against itself, lower than the code
    // `first`, which stands for a place before every entry, and than
    // `exhausted`, the end of a sequence.
    static constexpr std::size_t unitBytes = 6;
    std::uint64_t codeAt(const Byte* entry, std::size_t differsAt) const {
        const std::size_t unit = differsAt / unitBytes;
        return static_cast<std::uint64_t>(units_ - unit) << 48 | word(entry, unit * unitBytes) >> 16;
    }
    std::uint64_t code(const Byte* entry, const Byte* earlier) const {
        const std::size_t at = firstDifference(entry, earlier, 0);
        return at == size_ ? 0 : codeAt(entry, at);
    }
    std::uint64_t first() const { return static_cast<std::uint64_t>(units_ + 1) << 48; }
    static constexpr std::uint64_t exhausted = ~std::uint64_t{0};
    // Where two entries of the same code may first differ: past its unit.
    std::size_t pastUnit(std::uint64_t code) const { return (units_ + 1 - static_cast<std::size_t>(code >> 48)) * unitBytes; }

private:
    std::size_t keyLength_;
    std::size_t size_;
    std::size_t units_;
};

// A stretch of the area is sorted through a key per entry: 14 bytes of the
// entry from some offset on as two integers, the low 16 bits of the second
// holding the entry's place in the stretch. The keys are sorted by their
// bytes, most significant first (a radix sort): the keys are dealt by the
// first byte in which they differ, and each group dealt on by the next, the
// bytes the whole group shares passed over, until the groups are small
// enough for an insertion sort; a group whose 14 bytes all agree takes the
// next 14 bytes of its entries. The entries are read only for that, and are
// moved once, at the end.
struct SortKey {
    std::uint64_t high;
    std::uint64_t low;
};
constexpr std::size_t sortKeyBytes = 14;
constexpr std::uint64_t placeBits = 0xFFFF;
static_assert(stretchEntries <= placeBits + 1, "a place in a stretch must fit its 16 bits");

class StretchSort {
public:
    // The keys of a stretch and as many again for dealing them.
    static std::size_t keysFor(std::size_t stretch) { return 2 * stretch; }

    StretchSort(const EntryForm& form, std::span<SortKey> keys)
        : form_(form), keys_(keys.first(keys.size() / 2)), dealt_(keys.subspan(keys.size() / 2)), entry_(form.size()) {}

    // Puts the entries of the stretch in key order, where they are.
    void sort(Byte* entries, std::size_t count) {
        entries_ = entries;
        for (std::size_t i = 0; i < count; ++i) keys_[i] = keyOf(i, 0);
        sortKeys(0, count, 0);
        permute(entries, count);
    }

private:
    static constexpr std::size_t insertionMost = 16;

    SortKey keyOf(std::size_t place, std::size_t offset) const {
        const Byte* entry = entries_ + place * form_.size();
        return {form_.word(entry, offset), (form_.word(entry, offset + 8) & ~placeBits) | place};
    }
    static std::size_t placeOf(const SortKey& key) { return key.low & placeBits; }
    static unsigned byteOf(const SortKey& key, std::size_t at) {
        return static_cast<unsigned>((at < 8 ? key.high >> (56 - 8 * at) : key.low >> (56 - 8 * (at - 8))) & 0xFF);
    }

    // Sorts keys [first, first + count), which agree in the entries' bytes
    // before `offset` and hold the 14 from there.
    void sortKeys(std::size_t first, std::size_t count, std::size_t offset) {
        for (;;) {
            if (count <= insertionMost) {
                insertionSort(first, count, offset);
                return;
            }
            std::uint64_t highAll = ~std::uint64_t{0}, highAny = 0, lowAll = ~std::uint64_t{0}, lowAny = 0;
            for (std::size_t i = first; i < first + count; ++i) {
                highAll &= keys_[i].high;
                highAny |= keys_[i].high;
                lowAll &= keys_[i].low;
                lowAny |= keys_[i].low;
            }
            const std::uint64_t highDiffer = highAll ^ highAny;
            const std::uint64_t lowDiffer = (lowAll ^ lowAny) & ~placeBits;
            if (highDiffer == 0 && lowDiffer == 0) {
                offset += sortKeyBytes;
                if (offset >= form_.size()) return;  // the same entry more than once
                for (std::size_t i = first; i < first + count; ++i) keys_[i] = keyOf(placeOf(keys_[i]), offset);
                continue;
            }
            const std::size_t at = highDiffer != 0 ? static_cast<std::size_t>(std::countl_zero(highDiffer)) / 8
                                                   : 8 + static_cast<std::size_t>(std::countl_zero(lowDiffer)) / 8;
            deal(first, count, at);
            for (std::size_t start = first; start < first + count;) {
                const unsigned byte = byteOf(keys_[start], at);
                std::size_t end = start + 1;
                while (end < first + count && byteOf(keys_[end], at) == byte) ++end;
                if (end - start > 1) sortKeys(start, end - start, offset);
                start = end;
            }
            return;
        }
    }

    // Orders keys [first, first + count) by their byte `at`, keeping the
    // order of keys with the same byte.
    void deal(std::size_t first, std::size_t count, std::size_t at) {
        counts_.fill(0);
        for (std::size_t i = first; i < first + count; ++i) ++counts_[byteOf(keys_[i], at)];
        std::uint32_t next = 0;
        for (std::uint32_t& c : counts_) next += std::exchange(c, next);
        for (std::size_t i = first; i < first + count; ++i) dealt_[first + counts_[byteOf(keys_[i], at)]++] = keys_[i];
        std::copy(dealt_.begin() + first, dealt_.begin() + first + count, keys_.begin() + first);
    }

    void insertionSort(std::size_t first, std::size_t count, std::size_t offset) {
        for (std::size_t i = first + 1; i < first + count; ++i) {
            const SortKey key = keys_[i];
            std::size_t j = i;
            for (; j > first && before(key, keys_[j - 1], offset); --j) keys_[j] = keys_[j - 1];
            keys_[j] = key;
        }
    }

    bool before(const SortKey& left, const SortKey& right, std::size_t offset) const {
        if (left.high != right.high) return left.high < right.high;
        if (((left.low ^ right.low) & ~placeBits) != 0) return left.low < right.low;
        return form_.before(entries_ + placeOf(left) * form_.size(), entries_ + placeOf(right) * form_.size(),
                            offset + sortKeyBytes);
    }

    // Moves each entry to its place in key order, a cycle of places at a time
    // through one spare entry; a place done is marked as its own source.
    void permute(Byte* entries, std::size_t count) {
        const std::size_t size = form_.size();
        for (std::size_t start = 0; start < count; ++start) {
            if (placeOf(keys_[start]) == start) continue;
            std::memcpy(entry_.data(), entries + start * size, size);
            std::size_t place = start;
            for (;;) {
                const std::size_t source = placeOf(keys_[place]);
                keys_[place].low = (keys_[place].low & ~placeBits) | place;
                if (source == start) break;
                std::memcpy(entries + place * size, entries + source * size, size);
                place = source;
            }
            std::memcpy(entries + place * size, entry_.data(), size);
        }
    }

    const EntryForm& form_;
    std::span<SortKey> keys_;   // the keys being sorted
    std::span<SortKey> dealt_;  // where a group is dealt before it is copied back
    std::vector<Byte> entry_;
    std::array<std::uint32_t, 256> counts_{};
    const Byte* entries_ = nullptr;
};

// A run as the store holds it: its entries one after another, each as the
// number of the value's bytes it shares with the entry before it (none for
// the first), the number of blanks that end the value after those, the
// value's other bytes, and the record number. The entries of a run are
// alike at their start and blank-padded at their end, so that a run takes a
// fraction of the bytes of its entries.
constexpr std::size_t runHeadBytes = 2;

struct Run {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::uint32_t entries = 0;
};

// Writes an entry in the run form; the bytes written.
std::size_t encodeRunEntry(const EntryForm& form, const Byte* entry, const Byte* previous, Byte* out) {
    const std::size_t keyLength = form.keyLength();
    const std::size_t shared = previous == nullptr ? 0 : std::min(form.firstDifference(entry, previous, 0), keyLength);
    std::size_t blanks = 0;
    while (blanks < keyLength - shared && entry[keyLength - 1 - blanks] == ' ') ++blanks;
    const std::size_t kept = keyLength - shared - blanks;
    out[0] = static_cast<Byte>(shared);
    out[1] = static_cast<Byte>(blanks);
    std::memcpy(out + runHeadBytes, entry + shared, kept);
    std::memcpy(out + runHeadBytes + kept, entry + keyLength, 4);
    return runHeadBytes + kept + 4;
}

// A run being read back: a buffer of its bytes and its head entry, which the
// next is made from in place.
class RunReader {
public:
    RunReader(const EntryForm& form, RunStore& store, const Run& run, std::span<Byte> buffer, std::span<Byte> head)
        : form_(form), store_(store), next_(run.offset), unread_(run.bytes), remaining_(run.entries), buffer_(buffer), head_(head) {}

    const Byte* head() const { return head_.data(); }

    // Reads the first entry; false when the run has none.
    bool start() {
        if (remaining_ == 0) return false;
        decode();
        return true;
    }

    // Steps to the next entry: its code against the one before, or
    // exhausted at the end of the run.
    std::uint64_t next() {
        if (remaining_ == 0) return EntryForm::exhausted;
        const std::size_t differsAt = decode();
        return differsAt == form_.size() ? 0 : form_.codeAt(head_.data(), differsAt);
    }

private:
    // Makes the next entry over the head; where it first differs from the
    // entry it replaces.
    std::size_t decode() {
        const std::size_t keyLength = form_.keyLength();
        if (filled_ - at_ < runHeadBytes + form_.size() && unread_ > 0) readOn();
        if (filled_ - at_ < runHeadBytes) store_.damaged();
        const Byte* in = buffer_.data() + at_;
        const std::size_t shared = in[0], blanks = in[1];
        if (shared + blanks > keyLength) store_.damaged();
        const std::size_t kept = keyLength - shared - blanks;
        if (filled_ - at_ < runHeadBytes + kept + 4) store_.damaged();
        Byte* entry = head_.data();
        const Byte* record = in + runHeadBytes + kept;
        // A value the same as the one before differs in the record number,
        // if at all; any other first differs where it stops sharing.
        std::size_t differsAt = shared;
        if (shared == keyLength) {
            differsAt = keyLength;
            while (differsAt < form_.size() && entry[differsAt] == record[differsAt - keyLength]) ++differsAt;
        }
        std::memcpy(entry + shared, in + runHeadBytes, kept);
        std::memset(entry + keyLength - blanks, ' ', blanks);
        std::memcpy(entry + keyLength, record, 4);
        at_ += runHeadBytes + kept + 4;
        --remaining_;
        return differsAt;
    }

    // Moves the bytes not yet used to the front of the buffer and reads as
    // many more of the run as fit behind them.
    void readOn() {
        const std::size_t left = filled_ - at_;
        std::memmove(buffer_.data(), buffer_.data() + at_, left);
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - left, unread_));
        store_.read(next_, buffer_.subspan(left, count));
        next_ += count;
        unread_ -= count;
        at_ = 0;
        filled_ = left + count;
    }

    const EntryForm& form_;
    RunStore& store_;
    std::uint64_t next_;       // the offset of the first byte not yet read
    std::uint64_t unread_;     // the bytes of the run not yet read
    std::uint32_t remaining_;  // the entries not yet made
    std::span<Byte> buffer_;
    std::size_t at_ = 0;      // the first byte of the buffer not yet used
    std::size_t filled_ = 0;  // the bytes of the buffer read
    std::span<Byte> head_;
};

// One sorted sequence of a merge: a stretch of the area, or a run being read.
struct Source {
    const Byte* head = nullptr;
    const Byte* end = nullptr;
    RunReader* reader = nullptr;
};

// Merges sorted sequences through a tree of losers: each node of the tree
// holds the sequence that lost the match there, with its head's code against
// the winner; the winner of the whole goes out, the next entry of its
// sequence plays up the tree from its leaf, and the codes decide nearly every
// match without the entries' bytes.
class Merge {
public:
    Merge(const EntryForm& form, std::vector<Source> sources) : form_(form), sources_(std::move(sources)) {
        std::size_t leaves = 1;
        while (leaves < sources_.size()) leaves *= 2;
        leaves_ = leaves;
        sources_.resize(leaves);
        loserCode_.assign(leaves, EntryForm::exhausted);
        loser_.assign(leaves, 0);
        // The first matches, from the leaves up: every head codes against the
        // first of all entries, a sequence without entries as exhausted.
        std::vector<std::uint64_t> winnerCode(2 * leaves);
        std::vector<std::uint32_t> winner(2 * leaves);
        for (std::size_t s = 0; s < leaves; ++s) {
            winnerCode[leaves + s] = sources_[s].head == sources_[s].end ? EntryForm::exhausted : form_.first();
            winner[leaves + s] = static_cast<std::uint32_t>(s);
        }
        for (std::size_t node = leaves - 1; node >= 1; --node) {
            std::uint32_t left = winner[2 * node], right = winner[2 * node + 1];
            std::uint64_t leftCode = winnerCode[2 * node], rightCode = winnerCode[2 * node + 1];
            if (leftCode == rightCode && leftCode != EntryForm::exhausted) {
                std::uint64_t loserCode = 0;
                if (!breakTie(left, right, leftCode, loserCode)) std::swap(left, right);
                rightCode = loserCode;
            } else if (rightCode < leftCode) {
                std::swap(left, right);
                std::swap(leftCode, rightCode);
            }
            winner[node] = left;
            winnerCode[node] = leftCode;
            loser_[node] = right;
            loserCode_[node] = rightCode;
        }
        winner_ = winner[1];
        winnerCode_ = winnerCode[1];
    }

    // Gives every entry, in key order, to `emit`.
    template <typename Emit>
    void run(Emit&& emit) {
        std::uint32_t winner = winner_;
        std::uint64_t winnerCode = winnerCode_;
        while (winnerCode != EntryForm::exhausted) {
            Source& source = sources_[winner];
            emit(source.head);
            winnerCode = advance(source);
            for (std::size_t node = (leaves_ + winner) / 2; node >= 1; node /= 2) {
                const std::uint32_t loser = loser_[node];
                const std::uint64_t loserCode = loserCode_[node];
                if (loserCode == winnerCode) [[unlikely]] {
                    if (winnerCode == EntryForm::exhausted) continue;
                    std::uint64_t newLoserCode = 0;
                    if (breakTie(loser, winner, winnerCode, newLoserCode)) {
                        loser_[node] = winner;
                        winner = loser;
                    }
                    loserCode_[node] = newLoserCode;
                    continue;
                }
                // The two change places when the loser wins, by a mask and
                // not a branch, which would guess wrong half the time.
                const std::uint64_t swap = 0 - static_cast<std::uint64_t>(loserCode < winnerCode);
                const std::uint32_t sources = (loser ^ winner) & static_cast<std::uint32_t>(swap);
                const std::uint64_t codes = (loserCode ^ winnerCode) & swap;
                loser_[node] = loser ^ sources;
                loserCode_[node] = loserCode ^ codes;
                winner ^= sources;
                winnerCode ^= codes;
            }
        }
    }

private:
    // Two heads with the same code: true when `left` comes first. The
    // loser's code against the winner goes to `loserCode`.
    bool breakTie(std::uint32_t left, std::uint32_t right, std::uint64_t code, std::uint64_t& loserCode) const {
        const Byte* leftHead = sources_[left].head;
        const Byte* rightHead = sources_[right].head;
        const std::size_t at = form_.firstDifference(leftHead, rightHead, form_.pastUnit(code));
        if (at == form_.size()) {  // the same entry twice: none is told apart
            loserCode = 0;
            return true;
        }
        const bool leftFirst = leftHead[at] < rightHead[at];
        loserCode = form_.codeAt(leftFirst ? rightHead : leftHead, at);
        return leftFirst;
    }

    // Steps past the head of a sequence; the code of the new head against
    // the old one.
    std::uint64_t advance(Source& source) {
        if (source.reader != nullptr) return source.reader->next();
        const Byte* previous = source.head;
        source.head += form_.size();
        if (source.head == source.end) return EntryForm::exhausted;
        __builtin_prefetch(source.head + 256);
        return form_.code(source.head, previous);
    }

    const EntryForm form_;
    std::vector<Source> sources_;
    std::size_t leaves_ = 1;
    std::vector<std::uint64_t> loserCode_;
    std::vector<std::uint32_t> loser_;
    std::uint32_t winner_ = 0;
    std::uint64_t winnerCode_ = EntryForm::exhausted;
};

// The sort area and the runs: entries go into the area, each stretch sorted
// as it fills; a full area goes out to the store as one run.
class EntrySort final : public SortInput {
public:
    EntrySort(std::size_t keyLength, std::size_t areaEntries, RunStore& store)
        : form_(keyLength),
          capacity_(areaEntries),
          store_(store),
          stretch_(std::clamp<std::size_t>(areaEntries / 8, 1, stretchEntries)),
          pieceSize_(std::min(pieceBytes, areaEntries * (runHeadBytes + form_.size()))),
          // The area is not cleared first: a large area that a small file
          // does not fill then costs only the memory it uses.
          area_(new Byte[areaEntries * form_.size()]),
          work_(std::max(StretchSort::keysFor(stretch_), (pieceSize_ + sizeof(SortKey) - 1) / sizeof(SortKey))),
          stretchSort_(form_, std::span(work_).first(StretchSort::keysFor(stretch_))) {}

    void add(std::uint32_t record, std::span<const std::uint8_t> value) override {
        if (held_ == capacity_) writeRun();
        form_.put(area_.get() + held_ * form_.size(), record, value);
        ++held_;
        ++total_;
        if (held_ - sorted_ == stretch_) sortStretch();
    }

    void finish(SortOutput& output) {
        if (runs_.empty()) {
            sortStretch();
            output.begin(total_);
            Merge(form_, stretches()).run([&](const Byte* entry) { output.take(form_.record(entry), form_.value(entry)); });
            return;
        }
        if (held_ > 0) writeRun();
        std::vector<SortKey>().swap(work_);  // no stretch is sorted again
        output.begin(total_);
        mergeRuns(output);
    }

private:
    void sortStretch() {
        if (sorted_ == held_) return;
        stretchSort_.sort(area_.get() + sorted_ * form_.size(), held_ - sorted_);
        sorted_ = held_;
    }

    std::vector<Source> stretches() const {
        std::vector<Source> sources;
        const std::size_t size = form_.size();
        for (std::size_t first = 0; first < held_; first += stretch_) {
            const Byte* start = area_.get() + first * size;
            sources.push_back({start, start + std::min(stretch_, held_ - first) * size, nullptr});
        }
        return sources;
    }

    // The area, merged, as the next run of the store, written a piece at a
    // time. The piece is gathered where the stretches' keys are kept, idle
    // until the area fills again.
    void writeRun() {
        sortStretch();
        const std::size_t most = runHeadBytes + form_.size();  // the bytes of an entry at most
        const std::span<Byte> piece(reinterpret_cast<Byte*>(work_.data()), pieceSize_);
        Run run{end_, 0, static_cast<std::uint32_t>(held_)};
        std::size_t filled = 0;
        const auto flush = [&] {
            store_.write(end_, piece.first(filled));
            end_ += filled;
            filled = 0;
        };
        const Byte* previous = nullptr;
        Merge(form_, stretches()).run([&](const Byte* entry) {
            if (piece.size() - filled < most) flush();
            filled += encodeRunEntry(form_, entry, previous, piece.data() + filled);
            previous = entry;
        });
        if (filled > 0) flush();
        run.bytes = end_ - run.offset;
        runs_.push_back(run);
        held_ = 0;
        sorted_ = 0;
    }

    // Every run read back through a buffer of its own and its head entry,
    // together taking the area: each buffer takes at least two entries' room,
    // so that a whole entry is always at hand, and only an area too small to
    // give every run that is replaced by a larger block.
    void mergeRuns(SortOutput& output) {
        const std::size_t size = form_.size();
        const std::size_t runCount = runs_.size();
        const std::size_t room = std::max(capacity_, 3 * runCount);
        if (room > capacity_) {
            area_.reset();
            area_.reset(new Byte[room * size]);
        }
        const std::size_t perRun = std::clamp<std::size_t>(room / runCount - 1, 2, entriesPerRead) * size;
        std::vector<RunReader> readers;
        readers.reserve(runCount);
        std::vector<Source> sources(runCount);
        Byte* at = area_.get();
        for (std::size_t r = 0; r < runCount; ++r) {
            const auto buffer = static_cast<std::size_t>(std::min<std::uint64_t>(perRun, runs_[r].bytes));
            readers.emplace_back(form_, store_, runs_[r], std::span(at, buffer), std::span(at + buffer, size));
            at += buffer + size;
            if (!readers.back().start()) continue;
            sources[r] = {readers.back().head(), readers.back().head() + size, &readers.back()};
        }
        Merge(form_, std::move(sources)).run([&](const Byte* entry) { output.take(form_.record(entry), form_.value(entry)); });
    }

    EntryForm form_;
    std::size_t capacity_;  // entries the area holds
    RunStore& store_;
    std::size_t stretch_;
    std::size_t pieceSize_;  // bytes of the pieces in which runs are written, an entry at least
    std::unique_ptr<Byte[]> area_;
    std::vector<SortKey> work_;  // the stretches' keys, or the piece of a run
    StretchSort stretchSort_;
    std::size_t held_ = 0;    // entries in the area
    std::size_t sorted_ = 0;  // of them, those in sorted stretches
    std::uint32_t total_ = 0;
    std::vector<Run> runs_;
    std::uint64_t end_ = 0;  // the end of the runs in the store
};

}  // namespace

void sortEntries(std::size_t keyLength, std::size_t areaEntries, RunStore& runs, const std::function<void(SortInput&)>& collect,
                 SortOutput& output) {
    EntrySort sort(keyLength, areaEntries, runs);
    collect(sort);
    sort.finish(output);
}

}  // namespace cantidex::files
