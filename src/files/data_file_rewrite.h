#pragma once
// A data file written anew beside the open one and put in its place: what
// makes a hymnal compact (its live records only, renumbered in their order)
// and what an import that replaces every hymn writes.
//
// The new file (HYMNS1.DAT.NEW) is created exclusively, never through a
// link, with the open file's header and descriptor area; the records are
// appended to it in order, and nothing of the open file changes meanwhile.
// Only once it is complete and forced to the disk does it take the data
// file's name, under the change lock, after a change of no bytes is recorded
// in the journal: so a kill before the rename leaves the old file whole (and
// the next opening for changes removes the leftover .NEW), one after it the
// new file whole, and in both cases the next opening recounts the header and
// rebuilds the key from the data file that bears the name. A reader beside
// sees the old hymnal or the new one: the change lock of both files is held
// from before the rename to after the new key, and a reader that opened the
// old file meanwhile opens the new one instead (open_close.cpp).

#include <cstdint>
#include <span>
#include <vector>

#include "files/data_file.h"

namespace cantidex::files {

class DataFileRewrite {
public:
    // Creates the new file beside the open one, which must be open for
    // writing and outside a batch; a failure ends the program.
    explicit DataFileRewrite(FileControlBlock& file);
    // A rewrite not put in place is closed and removed: the old file stays.
    ~DataFileRewrite();
    DataFileRewrite(const DataFileRewrite&) = delete;
    DataFileRewrite& operator=(const DataFileRewrite&) = delete;

    // A live record's slot as the open file stores it (prefix and data).
    void addSlot(std::span<const std::uint8_t> slot);
    // A new record from the record buffer's layout (the data, unscrambled).
    void addRecord(std::span<const std::uint8_t> data);

    std::uint32_t records() const { return records_; }

    // Puts the new file in the open file's place and rebuilds its keys; the
    // control block then stands for the new file, without a current record.
    // A failure ends the program, leaving the old file or the new one whole.
    void replaceOpenFile();

private:
    void flush();

    FileControlBlock& file_;
    std::string path_;
    platform::FileHandle handle_ = 0;
    std::vector<std::uint8_t> pending_;  // slots not yet written
    std::uint64_t written_ = 0;          // where the pending slots go
    std::uint32_t records_ = 0;
    bool replaced_ = false;
};

struct CompactOutcome {
    std::uint32_t slotsBefore = 0;
    std::uint32_t live = 0;
};

// Writes the open file anew without its deleted slots, its live records
// renumbered in their order, and rebuilds its keys.
CompactOutcome COMPACT(FileControlBlock& file);

}  // namespace cantidex::files
