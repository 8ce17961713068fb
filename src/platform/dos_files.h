#pragma once
// The operating system's file services, as the indexed record files use
// them, over POSIX. Every call first clears the error state and leaves the
// operating-system error numbers of its failure in it (dos_errors.h).
//
// Sharing, by record locks on open file descriptions (which an ended
// process never leaves behind, and which conflict between two opens in one
// process as between two processes), each on one byte far past any data:
// - the session lock, taken by the open itself: a file opened for reading
//   and writing holds it exclusively for as long as it is open, so a second
//   writer is refused; one opened read-only holds it shared, which keeps
//   writers out too. A refused open is access denied (5) with the extended
//   error sharing violation (32).
// - the change lock, taken on demand (dosLockChanges): a writer holds it
//   exclusively while the bytes of one change are written, and a reader
//   opened beside the writers (readBeside) holds it shared while it reads,
//   so that a reader waits for a change to end and never sees half of one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace cantidex::platform {

using FileHandle = std::uint16_t;

enum class OpenAccess : std::uint8_t {
    readWrite,  // read and write, others denied writing
    readOnly,   // read only, others denied writing
    readBeside, // read only, no session lock: beside a writer, under the change lock
};

// Files are reached only by their own names: a name that is a link (even to
// a regular file), a folder, a device or a pipe is never opened, written or
// created through, and is refused as access denied (5) with the extended
// error extNotRegularFile, the name kept in the error state. A hard link is
// a regular file like any other.
//
// Removes whatever has the name, then creates a new file exclusively and
// opens it for reading and writing: an old file is removed, a link is
// removed as a link and its target left as it was. A file that another
// open holds is refused and left untouched (its sharing lock is taken
// before it is removed), and so is a folder.
std::optional<FileHandle> dosCreate(const std::string& path);
// Opens an existing regular file.
std::optional<FileHandle> dosOpen(const std::string& path, OpenAccess access);

// Positioned transfers: each reads or writes at the offset it is given, in
// one system call in the normal case (none for a read through a view), and
// leaves no file position behind for another call to depend on. Offsets are 32-bit: one beyond is an
// invalid request.
//
// Reads up to buffer.size() bytes at the offset; fewer only at the end of
// the file.
std::optional<std::size_t> dosReadAt(FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer);

// Writes all bytes at the offset; a write that transfers fewer (full disk)
// fails with 5.
bool dosWriteAt(FileHandle handle, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// The length of the file.
std::optional<std::uint32_t> dosFileLength(FileHandle handle);

// Serves the handle's reads from a view of the file in memory (file_views.h)
// instead of a system call each, where the system gives one; for a file read
// a little at a time in no order. The reads are dosReadAt's all the same:
// the fault plan is asked first, bytes past the file's end are not read, and
// a read the view cannot give is made by the system call, with its error.
void dosReadThroughView(FileHandle handle);
// Whether a handle's reads are served so, for tests.
bool dosReadsThroughView(FileHandle handle);
// Asks the processor to bring bytes of the file into its caches ahead of a
// read of them, where the handle's reads are served from a view: a record
// read in key order lies anywhere in the file, and the reads of the next
// few overlap instead of waiting for memory one after another. A hint only:
// it reads nothing, cannot fault, and does nothing without a view.
void dosPrefetch(FileHandle handle, std::uint64_t offset, std::size_t length);

bool dosClose(FileHandle handle);

// Whether another open (of this process or another) holds the file's
// session lock for writing, as a running program holds its hymnals. Asks
// only: takes no lock, changes nothing, and says false when the file
// cannot be opened at all.
bool dosHeldForWriting(const std::string& path);

// Whether the name still stands for the open file: another file may have
// been renamed over it since it was opened (a hymnal made compact).
bool dosStillNamed(FileHandle handle, const std::string& path);

// Takes the change lock of an open file, waiting while another open holds
// it in conflict: exclusively (the handle open for writing) or shared. Takes
// nest on one handle: the lock is let go when the last of them is released,
// or when the handle closes. False, with the error state set, when the
// system refuses it.
bool dosLockChanges(FileHandle handle, bool exclusive);
void dosUnlockChanges(FileHandle handle);

// Cuts the file, or extends it with zero bytes, to that length (a write of
// no bytes at that position).
bool dosSetLength(FileHandle handle, std::uint32_t length);
bool dosDelete(const std::string& path);

// Whether a file of that name exists (find first): anything but a folder,
// looked at without following a link, so that a link, even a dangling one,
// is there (and an open of it is refused). A missing file leaves error 18
// (no more files), a missing folder 3.
bool dosExists(const std::string& path);

// Forces the file's data to the disk.
bool dosCommit(FileHandle handle);

// Gives the file a new name, replacing a file of that name in one step: a
// reader sees the old file or the new one, never neither. A handle open on
// it is known by the new name from then on.
bool dosRename(const std::string& from, const std::string& to);

// Forces the folder that holds the file to the disk, so that a file created,
// renamed or deleted in it stays so across a power cut.
bool dosCommitFolder(const std::string& pathInFolder);

// Flushes the operating system's buffers before an open; nothing to do here.
void dosDiskReset();

// The path a handle was opened with (empty for an unknown handle). The
// reference holds until the next open or close.
const std::string& pathOfHandle(FileHandle handle);

// How many handles are open now; tests use it to prove nothing is leaked.
std::size_t openHandleCount();

}  // namespace cantidex::platform
