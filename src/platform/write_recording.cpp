/*
 * Appends each reported disk change to one list in memory while a flag is on. The record functions
 * differ only in the DiskChange they build; they all hand it to keep, which tests the flag.
 */
#include "platform/write_recording.h"

namespace cantidex::platform {

namespace {

bool recording = false;
std::vector<DiskChange> changes;

// Builds the change only while recording, so that the program, which never
// records, pays for the test of the flag alone.
template <typename Make>
void keep(Make make) {
    // make runs before keep returns, which is why the callers' lambdas can capture their
    // parameters by reference.
    if (recording) changes.push_back(make());
}

}  // namespace

void startWriteRecording() {
    changes.clear();
    recording = true;
}

void stopWriteRecording() { recording = false; }

void resetWriteRecording() {
    recording = false;
    changes.clear();
}

bool writeRecordingOn() { return recording; }

// This is the live list, not a copy: a later record may move its elements, and starting or
// resetting empties it.
const std::vector<DiskChange>& recordedDiskChanges() { return changes; }

std::size_t recordedDiskChangeCount() { return changes.size(); }

void recordCreate(const std::string& path) {
    keep([&] { return DiskChange{DiskChangeKind::create, path, {}, 0, {}}; });
}

void recordWrite(const std::string& path, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // The bytes are copied out of the span, so the caller may reuse its buffer at once.
    keep([&] { return DiskChange{DiskChangeKind::write, path, {}, offset, {bytes.begin(), bytes.end()}}; });
}

void recordSetLength(const std::string& path, std::uint64_t length) {
    keep([&] { return DiskChange{DiskChangeKind::setLength, path, {}, length, {}}; });
}

void recordCommit(const std::string& path) {
    keep([&] { return DiskChange{DiskChangeKind::commit, path, {}, 0, {}}; });
}

void recordRemove(const std::string& path) {
    keep([&] { return DiskChange{DiskChangeKind::remove, path, {}, 0, {}}; });
}

void recordRename(const std::string& from, const std::string& to) {
    keep([&] { return DiskChange{DiskChangeKind::rename, from, to, 0, {}}; });
}

void recordCommitFolder(const std::string& pathInFolder) {
    keep([&] { return DiskChange{DiskChangeKind::commitFolder, pathInFolder, {}, 0, {}}; });
}

}  // namespace cantidex::platform
