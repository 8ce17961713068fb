#pragma once
// The sort of a key build: entries in, as the data file gives them; one
// stream out, in key order. Key order is that of compareEntries: the value's
// bytes, unsigned, then the record number, so that equal values come out
// lowest record first.
//
// The entries are kept in a sort area of a fixed number of entries. As the
// area fills it is sorted a stretch at a time, each stretch small enough to
// stay in the processor's cache while it is sorted, and the stretches are
// merged as the stream is read out. An area that fills is merged into a run
// of the run store instead, and the runs are merged at the end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace cantidex::files {

// Where a sort that outgrows its area keeps its runs: written one after
// another from offset 0, read back at any offset. A write or a read that
// fails, or reads less than asked, does not return; nor does damaged(),
// called when what is read back is not what the sort wrote.
class RunStore {
public:
    virtual void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    virtual void read(std::uint64_t offset, std::span<std::uint8_t> bytes) = 0;
    [[noreturn]] virtual void damaged() = 0;

protected:
    ~RunStore() = default;
};

// What the sort is given: each entry, a record number and a value of the
// key's length.
class SortInput {
public:
    virtual void add(std::uint32_t record, std::span<const std::uint8_t> value) = 0;

protected:
    ~SortInput() = default;
};

// What the sort gives: the number of entries, once all are in and before the
// first comes out; then every entry in key order, its value valid only during
// the call.
class SortOutput {
public:
    virtual void begin(std::uint32_t total) = 0;
    virtual void take(std::uint32_t record, std::span<const std::uint8_t> value) = 0;

protected:
    ~SortOutput() = default;
};

// Sorts every entry that `collect` adds to the input it is handed, and hands
// them in key order to `output`; a key is at most 255 bytes long, as its
// declaration says. The sort area holds `areaEntries` entries
// (at least one), of the key length + 4 bytes each; sorting its stretches
// takes at most 4 bytes more per entry, and the same room serves to write a
// full area out as a run (in pieces of up to 64 KB, the room made larger
// for them only when it is smaller). A run holds each entry without the
// bytes it shares with the one before it and the blanks that end its value.
// The merge of the runs reads them back into the area. The store is used only when the entries do not all fit the
// area. A failure to allocate throws std::bad_alloc; whatever `collect`,
// `output` or the store throw goes through.
void sortEntries(std::size_t keyLength, std::size_t areaEntries, RunStore& runs, const std::function<void(SortInput&)>& collect,
                 SortOutput& output);

}  // namespace cantidex::files
