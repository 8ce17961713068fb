#pragma once
// A recording of every change the file services make to the disk, in the
// order they were made: files created or truncated, bytes written, lengths
// set, files and folders forced to the disk, files deleted and renamed.
// Tests switch it on to replay a run up to any point, as a power cut would
// have left the disk there; the program never does, and then it costs one
// test of a flag per call.
//
// Changes are recorded by path, not by handle, since a handle number is
// given again once its file is closed. Only what reached the operating
// system is recorded: a call that fails records nothing, and a write that
// stops part-way records the bytes it transferred.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cantidex::platform {

enum class DiskChangeKind : std::uint8_t {
    create,        // the file made anew, or an existing one cut to length 0
    write,         // bytes written at an offset
    setLength,     // the file cut or extended with zero bytes to a length
    commit,        // the file's data forced to the disk
    remove,        // the file deleted
    rename,        // the file given the name `target`, replacing a file of that name
    commitFolder,  // the folder that holds `path` forced to the disk
};

struct DiskChange {
    DiskChangeKind kind = DiskChangeKind::write;
    std::string path;
    std::string target;               // rename: the new name
    std::uint64_t offset = 0;         // write: where the bytes went; setLength: the length
    std::vector<std::uint8_t> bytes;  // write: the bytes
};

void startWriteRecording();  // forgets what was recorded before
void stopWriteRecording();   // keeps what was recorded
void resetWriteRecording();  // off, and nothing kept
bool writeRecordingOn();

// What was recorded so far, oldest first.
const std::vector<DiskChange>& recordedDiskChanges();
std::size_t recordedDiskChangeCount();

// Called by the file services after a change reached the operating system.
void recordCreate(const std::string& path);
void recordWrite(const std::string& path, std::uint64_t offset, std::span<const std::uint8_t> bytes);
void recordSetLength(const std::string& path, std::uint64_t length);
void recordCommit(const std::string& path);
void recordRemove(const std::string& path);
void recordRename(const std::string& from, const std::string& to);
void recordCommitFolder(const std::string& pathInFolder);

}  // namespace cantidex::platform
