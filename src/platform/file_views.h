#pragma once
// Views of files in memory, for the files that are read a little at a time
// in no order: a data file read in key order touches its records all over
// the file, and a copy from a view costs no system call where a positioned
// read costs one. The file services serve a handle's reads from its view
// when the files layer asks for one (dos_files.h).
//
// A copy from a view faults where the file cannot give the bytes (a disk
// that fails, a file another program cut short): the system signals a bus
// error. Such a copy is abandoned and reports false, so that the caller
// reads the bytes again by the system call, which fails as an error the
// caller can report. A bus error anywhere else goes to whatever handled it
// before.

#include <cstddef>
#include <cstdint>

namespace cantidex::platform {

// A read-only view of the whole reach of a file (its offsets are 32-bit),
// or null where the system gives none. Only the bytes inside the file can
// be copied from it.
const std::uint8_t* mapFileForReading(int descriptor);
void unmapFileView(const std::uint8_t* view);

// Copies bytes from a view: false when the copy faulted, `to` then being
// partly written.
bool copyFromView(std::uint8_t* to, const std::uint8_t* from, std::size_t count);

// For another handler of bus errors (the terminal session's), called first
// thing: abandons a copy from a view that faulted, and returns when no copy
// was under way.
void leaveFaultedViewCopy();

// Puts the copies' handler of bus errors back in place while views exist,
// for whoever has just put back the handler it had before them.
void keepViewCopyHandler();

}  // namespace cantidex::platform
