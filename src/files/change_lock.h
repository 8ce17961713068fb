#pragma once
// The change lock of an open data file (dos_files.h), as the changes take
// it: exclusively, for the time the bytes of one change are written to the
// data file, its key files and its journal. A reader opened beside the
// writer holds it shared while it reads, so it waits for a change in
// progress and sees every change whole or not at all.
//
// A ChangeLock holds it for its scope; locks nest, so a change inside a
// batch or a settling inside a change takes it again at no cost. A batch
// holds it from its beginning to its end or its undoing, so that a reader
// sees an import whole or not at all. A file open only to be read (the
// read-only fallback, or beside the writers) takes nothing here.

#include "files/data_file.h"

namespace cantidex::files {

class ChangeLock {
public:
    explicit ChangeLock(const FileControlBlock& file);
    ~ChangeLock();
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

private:
    platform::FileHandle handle_ = 0;  // 0: nothing taken
};

// Whether changes to this open file take the change lock: it is open for
// writing.
bool takesChangeLock(const FileControlBlock& file);

// A batch begins or ends: its hold on the change lock is taken or let go.
void holdChangesForBatch(const FileControlBlock& file);
void releaseChangesOfBatch(const FileControlBlock& file);

// A reading beside the writer: the shared change lock on the data file just
// opened, held until the file is closed. A failure ends the program.
void lockForReading(platform::FileHandle handle);

}  // namespace cantidex::files
