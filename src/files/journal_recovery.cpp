#include "files/journal_recovery.h"

#include "files/change_journal.h"
#include "files/errors.h"
#include "files/file_names.h"
#include "files/repair.h"
#include "platform/dos_errors.h"
#include "platform/name_case.h"

namespace cantidex::files {

bool applyJournal(FileControlBlock& file, const JournalRead& journal) {
    for (const auto& entry : journal.entries)
        for (const HeldWrite& piece : entry)
            if (!platform::dosWriteAt(file.handle, piece.offset, piece.bytes)) return false;
    if (journal.kind == JournalKind::undo && !platform::dosSetLength(file.handle, journal.lengthBefore)) return false;
    return platform::dosCommit(file.handle);
}

bool removeKeyFiles(FileControlBlock& file) {
    bool removed = true;
    for (auto& key : file.keys) {
        if (key.isIndex()) continue;
        closeKeyFile(key);
        const std::string path = platform::resolveNameCase(keyFileName(file.fullPath, key.ordinal, false));
        if (platform::dosExists(path) && !platform::dosDelete(path)) removed = false;
    }
    return platform::dosCommitFolder(file.fullPath) && removed;
}

bool replayInterruptedChange(FileControlBlock& file) {
    // The journal's name is made from the data file's as it was found, so
    // one look tells.
    const std::string path = journalPath(file);
    if (!platform::dosExists(path)) return false;
    const auto handle = openFoundJournal(file);
    if (!handle) raiseFatal(path, dosError());
    const auto bytes = readJournalBytes(*handle);
    if (!bytes) raiseDosFailure(*handle);
    const JournalRead journal = decodeJournal(*bytes);
    if (!journal.holdsChange()) {
        // Cut short before its change began, or emptied after it ended.
        closeJournalHandle(file);
        platform::dosDelete(path);
        return false;
    }
    file.journal.pending = true;
    if (!applyJournal(file, journal)) raiseDosFailure(file.handle);
    return true;
}

void finishRecovery(FileControlBlock& file) {
    REPAIR(file);
    if (!removeKeyFiles(file)) raiseFatal(dataFilePath(file), dosError());
    if (!removeJournal(file)) raiseFatal(journalPath(file), dosError());
}

}  // namespace cantidex::files
