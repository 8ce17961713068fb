#include "files/change_lock.h"

#include "files/errors.h"

namespace cantidex::files {

namespace {

void lockOrStop(platform::FileHandle handle, bool exclusive) {
    if (!platform::dosLockChanges(handle, exclusive)) raiseDosFailure(handle);
}

}  // namespace

bool takesChangeLock(const FileControlBlock& file) {
    return file.handle != 0 && (file.openState & openStateReadOnly) == 0 && !file.inspectOnly;
}

ChangeLock::ChangeLock(const FileControlBlock& file) {
    if (!takesChangeLock(file)) return;
    lockOrStop(file.handle, true);
    handle_ = file.handle;
}

ChangeLock::~ChangeLock() {
    if (handle_ != 0) platform::dosUnlockChanges(handle_);
}

void holdChangesForBatch(const FileControlBlock& file) {
    if (takesChangeLock(file)) lockOrStop(file.handle, true);
}

void releaseChangesOfBatch(const FileControlBlock& file) {
    if (takesChangeLock(file)) platform::dosUnlockChanges(file.handle);
}

void lockForReading(platform::FileHandle handle) { lockOrStop(handle, false); }

}  // namespace cantidex::files
