#pragma once
// The records a data file's control block keeps of its journal
// (change_journal.h) and of a batch of changes (change_batch.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/journal_format.h"
#include "platform/dos_files.h"

namespace cantidex::files {

// The journal: open from the first change on, its length, and pending from
// a change's recording until the change is made or wholly put back. As a
// log of changes: where the next entry goes (0 until the log is laid out),
// the generation its entries carry, and how many of them the data and key
// files may not hold on disk yet.
// What an opening to look (inspectOnly) lays over what it reads of the data
// file: the pieces of a valid journal's whole entries, merged as if made in
// their order (file_io.h: sorted, none overlapping, so that a read finds the
// few it meets by halving, however many entries the log holds), and for an
// undo journal the length it cuts the file to. Empty: the file as it stands.
struct JournalOverlay {
    std::vector<HeldWrite> pieces;
    std::optional<std::uint64_t> cutAt;
    bool empty() const { return pieces.empty() && !cutAt; }
};

struct JournalState {
    platform::FileHandle handle = 0;
    std::uint64_t length = 0;
    std::uint64_t end = 0;
    std::uint32_t generation = 0;
    std::uint32_t entries = 0;
    bool pending = false;
    JournalIdentity identity;
    JournalOverlay overlay;
};

// A journal found beside the data file that the opening did not apply: it
// names another data file, is damaged, or holds a write this program could
// not have made. It was renamed (badPath, HYMNS1.JNL.BAD; empty when even
// that failed) and the hymnal opened as its data file stands. Callers read
// it after OPEN and tell the user.
struct JournalSetAside {
    std::string reason;
    std::string badPath;
};

// A batch of changes undone as a whole: whether one is running, the data
// file's length before it and the slots whose old bytes the journal holds,
// in ascending order; whether it may leave its keys to a rebuild at its
// end, the live records before it, and the changes it has made.
struct BatchState {
    bool active = false;
    std::uint32_t lengthBefore = 0;
    std::vector<std::uint32_t> savedSlots;
    bool mayRebuildKeys = false;
    std::uint32_t liveBefore = 0;
    std::uint32_t changes = 0;
    // The slots the batch's changes wrote one after the other, not written
    // yet: they go to the data file in one transfer once they fill a block
    // (change_batch.h), and every read of the data file sees them.
    HeldWrite gathered;
};

}  // namespace cantidex::files
