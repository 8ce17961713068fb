#include "files/sequence.h"

#include <algorithm>
#include <vector>

#include "files/errors.h"
#include "files/little_endian.h"
#include "files/memo_text.h"
#include "files/open_close.h"
#include "files/open_files.h"
#include "files/record_access.h"

namespace cantidex::files {

namespace {

constexpr std::uint16_t setCleared = statusAtStart | statusAtEnd | statusStartPending | statusRepeatOnNext |
                                     statusRepeatOnPrevious | statusLeafChanged;

bool isOpen(const FileControlBlock& file) { return (file.openState & openStateOpen) != 0; }
bool has(const FileControlBlock& file, std::uint16_t bits) { return (file.statusFlags & bits) != 0; }
void raise(FileControlBlock& file, std::uint16_t bits) { file.statusFlags |= bits; }
void lower(FileControlBlock& file, std::uint16_t bits) { file.statusFlags &= static_cast<std::uint16_t>(~bits); }
std::uint32_t liveRecords(const FileControlBlock& file) { return file.header.recordSlots - file.header.deletedCount; }

void ensureOpen(FileControlBlock& file, std::string_view operationText) {
    if (!isOpen(file)) openFile(file, OpenKind::implicit, operationText);
}

void checkSameFile(const FileControlBlock& file, KeyRef key) {
    if (key.file != &file) raiseFatal(dataFilePath(file), errKeyAndFileMismatch);
}

// The entry at the file's leaf position becomes the position's value.
void rememberPosition(FileControlBlock& file, const KeyState& key) {
    const KeyNode& leaf = file.leafBuffer;
    auto& value = file.keys[file.seqKey - 1u].positionValue;
    value.assign(keyPointerSize + key.keyLength(), 0);
    if (file.leafIndex < leaf.count()) {
        const auto entry = leaf.entry(file.leafIndex, key.entrySize());
        std::copy(entry.begin(), entry.end(), value.begin());
    }
    putU32(value, 0, file.seqPosition);
}

// The common start of every SET: the file opened, the old position dropped.
void startSet(FileControlBlock& file, SequenceMode mode, std::uint16_t key) {
    errorState().errorCode = 0;
    file.lastOperation = FileOperation::set;
    ensureOpen(file, subject::set);
    file.seqMode = mode;
    file.seqKey = key;
    lower(file, setCleared);
}

std::uint16_t noLiveRecords(FileControlBlock& file) {
    file.seqPosition = 0;
    raise(file, statusAtStart | statusAtEnd);
    return 0;
}

// An empty key: reads answer 33 and skips move nowhere, until entries come;
// then reading starts at either end.
void emptyKeySequence(FileControlBlock& file) {
    file.seqPosition = 0;
    raise(file, statusAtStart | statusAtEnd | statusRepeatOnNext | statusRepeatOnPrevious | statusStartPending);
}

// Takes the position from a search answer. Reading goes on forward from
// a search most often (a page filled from a located title).
void positionAt(FileControlBlock& file, const KeyState& key, const KeySearchResult& answer) {
    storeLeaf(file, answer.buffer, answer.node);
    file.leafIndex = answer.index;
    prefetchRecordsAhead(file, key, true, true);
}

// The leaf changed under the position: find its entry again by value. The
// answer is the entry itself, the entry after it, or past the end. The
// position value is always an entry, also after SET from a value, so an
// entry equal in value but before it is never the answer.
KeySearchResult findPositionAgain(FileControlBlock& file, KeyState& key) {
    const auto& position = key.positionValue;
    const std::span<const std::uint8_t> value = std::span(position).subspan(keyPointerSize);
    KeySearchResult answer = FINDKEY(key, value, getU32(position, 0), true);
    positionAt(file, key, answer);
    return answer;
}

KeyState& orderingKey(FileControlBlock& file, std::string_view operationText) {
    KeyState* key = sequenceKey(file);
    if (key == nullptr) raiseFatal(operationText, errInvalidRecordDeclaration);
    if (!key->open) raiseFatal(nameOfOpenFile(key->handle, key->path), errFileNotOpen);
    return *key;
}

struct Stepper {
    bool searched = false;  // the position was found again by value on the way
};

std::uint16_t finishRead(FileControlBlock& file, bool forward) {
    if (file.seqMode == SequenceMode::recordOrder) {
        if (forward && file.seqPosition == file.header.highestLive) raise(file, statusAtEnd);
        if (!forward && file.seqPosition == file.header.lowestLive) raise(file, statusAtStart);
    } else {
        KeyState& key = file.keys[file.seqKey - 1u];
        if (forward && file.seqPosition == key.header.lastRecord) raise(file, statusAtEnd);
        if (!forward && file.seqPosition == key.header.firstRecord) raise(file, statusAtStart);
        auto& value = key.positionValue;
        value.resize(keyPointerSize + key.keyLength());
        makeKeyValueOfBuffer(file, key, std::span(value).subspan(keyPointerSize));
        putU32(value, 0, file.seqPosition);
        lower(file, statusLeafChanged);
    }
    raise(file, statusCurrentLoaded);
    lower(file, forward ? statusRepeatOnNext : statusRepeatOnPrevious);
    file.currentRecord = file.seqPosition;
    if ((file.header.attributes & attrMemo) != 0) readMemoText(file);
    return 0;
}

// One step of NEXT (forward) or PREVIOUS in key order; returns the record
// number stepped to (0 before the start, above recordSlots past the end).
std::uint32_t keyStep(FileControlBlock& file, KeyState& key, bool forward, std::uint32_t saved, Stepper& stepper) {
    const std::uint16_t repeat = forward ? statusRepeatOnNext : statusRepeatOnPrevious;
    if (has(file, statusStartPending)) {
        lower(file, statusStartPending | statusRepeatOnNext | statusRepeatOnPrevious | statusLeafChanged |
                        statusPositionedByValue);
        return forward ? FIRSTKEY(file) : LASTKEY(file, key);
    }
    std::uint32_t candidate = saved;
    if (has(file, statusLeafChanged)) {
        const KeySearchResult answer = findPositionAgain(file, key);
        lower(file, statusLeafChanged);
        stepper.searched = true;
        candidate = answer.record;
        // When the position's entry is still there the repeat flags keep
        // their meaning; when it is gone the entry found is the next one.
        if (answer.outcome != SearchOutcome::found) {
            if (forward)
                raise(file, statusRepeatOnNext);
            else
                lower(file, statusRepeatOnPrevious);
        }
    }
    lower(file, statusPositionedByValue);
    if (has(file, repeat)) {
        lower(file, repeat);
        return candidate;
    }
    return forward ? NEXTKEY(file) : PREVKEY(file);
}

std::uint16_t readInSequence(FileControlBlock& file, bool forward) {
    errorState().errorCode = 0;
    file.lastOperation = forward ? FileOperation::next : FileOperation::previous;
    const std::uint16_t endBit = forward ? statusAtEnd : statusAtStart;
    if (!isOpen(file) || file.header.recordSlots == 0 || file.seqMode == SequenceMode::unset) {
        raise(file, endBit);
        return errorState().errorCode = errRecordNotAvailable;
    }
    const std::uint32_t saved = file.seqPosition;
    lower(file, statusAtStart | statusAtEnd | statusCurrentLoaded | (forward ? statusRepeatOnPrevious : statusRepeatOnNext));
    Stepper stepper;
    for (;;) {
        if (file.seqMode == SequenceMode::recordOrder) {
            const std::uint16_t repeat = forward ? statusRepeatOnNext : statusRepeatOnPrevious;
            file.seqPosition = forward ? file.seqPosition + 1 : file.seqPosition - 1;
            // A repeat reads the record at the position again; on no record
            // (a file set while it had no live records) NEXT goes on to the first.
            if (has(file, repeat)) {
                lower(file, repeat);
                if (saved != 0 || !forward) file.seqPosition = saved;
            }
            if (has(file, statusStartPending)) {
                lower(file, statusStartPending);
                file.seqPosition = forward ? 1 : file.header.highestLive;
            }
        } else {
            KeyState& key = orderingKey(file, forward ? subject::next : subject::previous);
            if (has(file, statusStartPending) && key.header.entries == 0) {
                raise(file, endBit);
                return errorState().errorCode = errRecordNotAvailable;
            }
            file.seqPosition = keyStep(file, key, forward, saved, stepper);
        }
        const bool before = file.seqPosition < 1;
        const bool beyond = file.seqPosition > file.header.recordSlots;
        if (before || beyond) {
            file.seqPosition = saved;
            // A position found again by value stays by value.
            if (stepper.searched) raise(file, statusLeafChanged);
            if (forward) raise(file, statusAtEnd | (beyond ? statusRepeatOnPrevious : 0));
            else raise(file, statusAtStart | (before ? statusRepeatOnNext : 0));
            return errorState().errorCode = errRecordNotAvailable;
        }
        readRecord(file, file.seqPosition);
        if ((file.currentPrefix.status & recDeleted) == 0) return finishRead(file, forward);
    }
}

void skipFileOrder(FileControlBlock& file, std::int32_t count) {
    std::uint32_t pos = file.seqPosition;
    if (count > 0) {
        if (has(file, statusStartPending)) {
            lower(file, statusStartPending | statusPositionedByValue);
            pos = 1;
            --count;
        }
        while (count > 0) {
            ++pos;
            if (pos > file.header.highestLive) break;
            if ((readStatus(file, pos) & recDeleted) == 0) --count;
        }
        if (pos > file.header.highestLive) {
            raise(file, statusStartPending);
            file.seqPosition = file.header.highestLive;
        } else {
            file.seqPosition = pos;
        }
        if (file.seqPosition == file.header.highestLive) raise(file, statusAtEnd);
        return;
    }
    if (has(file, statusStartPending)) {
        lower(file, statusStartPending | statusPositionedByValue);
        pos = file.header.highestLive;
    }
    if (pos != 0) {
        while (count < 0) {
            --pos;
            if (pos < file.header.lowestLive) break;
            if ((readStatus(file, pos) & recDeleted) == 0) ++count;
        }
    }
    if (pos < file.header.lowestLive) {
        raise(file, statusStartPending);
        file.seqPosition = file.header.lowestLive;
    } else {
        file.seqPosition = pos;
    }
    if (file.seqPosition == file.header.lowestLive) raise(file, statusAtStart);
}

// Where a skip in key order starts from: the first or the last entry when
// the sequence is still to start, or the entry found again when the leaf
// changed under the position. A step that this takes already counts as one
// of the skip's; returns the steps left.
std::int32_t settleKeyPosition(FileControlBlock& file, KeyState& key, bool forward, std::int32_t count) {
    if (has(file, statusStartPending)) {
        lower(file, statusStartPending | statusPositionedByValue | statusLeafChanged);
        if (forward) {
            file.seqPosition = FIRSTKEY(file);
            --count;
        } else {
            file.seqPosition = LASTKEY(file, key);
        }
    } else if (has(file, statusLeafChanged)) {
        const KeySearchResult answer = findPositionAgain(file, key);
        lower(file, statusLeafChanged);
        if (answer.outcome == SearchOutcome::pastEnd) {
            // Past the end: the last entry is one step back.
            file.seqPosition = LASTKEY(file, key);
            if (!forward) ++count;
        } else {
            // The entry after a vanished one is one step forward.
            file.seqPosition = answer.record;
            if (forward && answer.outcome == SearchOutcome::greater) --count;
        }
    }
    return count;
}

// Steps forward `count` entries; a skip past the last entry rests on it,
// with the sequence to start again.
void skipKeyOrderForward(FileControlBlock& file, KeyState& key, std::int32_t count) {
    while (count > 0 && file.seqPosition <= file.header.recordSlots) {
        file.seqPosition = NEXTKEY(file);
        --count;
    }
    if (file.seqPosition > file.header.recordSlots) {
        file.seqPosition = LASTKEY(file, key);
        raise(file, statusStartPending);
    }
    if (file.seqPosition == key.header.lastRecord) raise(file, statusAtEnd);
}

// Steps back -`count` entries; a skip before the first entry rests on it,
// with the sequence to start again.
void skipKeyOrderBack(FileControlBlock& file, const KeyState& key, std::int32_t count) {
    while (count < 0 && file.seqPosition != 0) {
        file.seqPosition = PREVKEY(file);
        ++count;
    }
    if (file.seqPosition == 0) {
        file.seqPosition = FIRSTKEY(file);
        raise(file, statusStartPending);
    }
    if (file.seqPosition == key.header.firstRecord) raise(file, statusAtStart);
}

void skipKeyOrder(FileControlBlock& file, std::int32_t count) {
    KeyState* found = sequenceKey(file);
    if (found == nullptr) raiseFatal(subject::skip, errInvalidRecordDeclaration);
    KeyState& key = *found;
    if (!key.open) return;
    if (key.header.entries == 0) {
        raise(file, statusAtStart | statusAtEnd);
        return;
    }
    const bool forward = count > 0;
    count = settleKeyPosition(file, key, forward, count);
    lower(file, statusPositionedByValue);
    if (forward) {
        skipKeyOrderForward(file, key, count);
    } else {
        skipKeyOrderBack(file, key, count);
    }
    rememberPosition(file, key);
}

std::uint16_t readFoundRecord(FileControlBlock& file, std::uint32_t record) {
    if (record < 1 || record > file.header.recordSlots) return errorState().errorCode = errRecordNotFound;
    readRecord(file, record);
    if ((file.currentPrefix.status & recDeleted) != 0) return errorState().errorCode = errRecordNotFound;
    raise(file, statusCurrentLoaded);
    file.currentRecord = record;
    if ((file.header.attributes & attrMemo) != 0) readMemoText(file);
    return 0;
}

void startGet(FileControlBlock& file) {
    errorState().errorCode = 0;
    file.lastOperation = FileOperation::get;
    lower(file, statusCurrentLoaded);
    ensureOpen(file, subject::get);
}

}  // namespace

std::uint16_t SET(FileControlBlock& file) { return SET(file, std::uint32_t{0}); }

std::uint16_t SET(FileControlBlock& file, std::uint32_t start) {
    startSet(file, SequenceMode::recordOrder, 0);
    if (liveRecords(file) == 0) return noLiveRecords(file);
    if (start == 0) {
        raise(file, statusStartPending | statusRepeatOnNext | statusRepeatOnPrevious);
        file.seqPosition = 1;
        return 0;
    }
    if (start > file.header.recordSlots) {
        raise(file, statusAtEnd);
        start = file.header.recordSlots;
    }
    raise(file, statusRepeatOnNext | statusRepeatOnPrevious);
    file.seqPosition = start;
    return 0;
}

std::uint16_t SET(FileControlBlock& file, KeyRef startKey) {
    checkSameFile(file, startKey);
    startSet(file, SequenceMode::recordOrder, 0);
    if (liveRecords(file) == 0) return noLiveRecords(file);
    KeyState& key = startKey.state();
    openKeyOrStop(file, key);
    if (key.header.entries == 0) return noLiveRecords(file);
    const auto value = keyValueOfBuffer(file, key);
    const KeySearchResult answer = FINDKEY(key, value, 0, false);
    if (answer.outcome == SearchOutcome::pastEnd) {
        raise(file, statusAtEnd | statusRepeatOnPrevious);
        file.seqPosition = LASTKEY(file, key);
        return 0;
    }
    file.seqPosition = answer.record;
    const bool exact = answer.outcome == SearchOutcome::found;
    if (answer.record == file.header.lowestLive && !exact) raise(file, statusAtStart);
    raise(file, statusRepeatOnNext | (exact ? statusRepeatOnPrevious : 0));
    return 0;
}

std::uint16_t SET(KeyRef key) { return SET(key, std::uint32_t{0}); }

std::uint16_t SET(KeyRef key, KeyRef startKey) {
    FileControlBlock& file = *key.file;
    checkSameFile(file, startKey);
    startSet(file, SequenceMode::keyOrder, key.ordinal());
    KeyState& sequence = key.state();
    KeyState& start = startKey.state();
    openKeyOrStop(file, sequence);
    openKeyOrStop(file, start);
    if (sequence.header.entries == 0 || start.header.entries == 0) {
        emptyKeySequence(file);
    } else {
        const auto value = keyValueOfBuffer(file, start);
        const KeySearchResult answer = FINDKEY(sequence, value, 0, false);
        if (answer.outcome == SearchOutcome::pastEnd) {
            file.seqPosition = LASTKEY(file, sequence);
            raise(file, statusAtEnd | statusRepeatOnPrevious);
        } else {
            positionAt(file, sequence, answer);
            file.seqPosition = answer.record;
            const bool exact = answer.outcome == SearchOutcome::found;
            if (answer.record == sequence.header.firstRecord && !exact) raise(file, statusAtStart);
            raise(file, statusRepeatOnNext | (exact ? statusRepeatOnPrevious : 0));
        }
        // The position rests on the entry found, so that a change of the tree
        // before the next read finds that entry again.
        rememberPosition(file, sequence);
    }
    raise(file, statusPositionedByValue);
    return 0;
}

std::uint16_t SET(KeyRef key, std::uint32_t start) {
    FileControlBlock& file = *key.file;
    startSet(file, SequenceMode::keyOrder, key.ordinal());
    KeyState& sequence = key.state();
    openKeyOrStop(file, sequence);
    if (sequence.header.entries == 0) {
        emptyKeySequence(file);
    } else if (start == 0) {
        raise(file, statusStartPending | statusRepeatOnNext | statusRepeatOnPrevious);
    } else {
        if (start > sequence.header.entries) {
            raise(file, statusAtEnd);
            start = sequence.header.entries;
        }
        const KeySearchResult answer = FINDPOS(sequence, start);
        if (answer.outcome == SearchOutcome::pastEnd) {
            raise(file, statusAtEnd | statusRepeatOnPrevious);
        } else {
            positionAt(file, sequence, answer);
            file.seqPosition = answer.record;
            rememberPosition(file, sequence);
            raise(file, statusRepeatOnNext | statusRepeatOnPrevious);
        }
    }
    raise(file, statusPositionedByValue);
    return 0;
}

std::uint16_t NEXT(FileControlBlock& file) { return readInSequence(file, true); }
std::uint16_t PREVIOUS(FileControlBlock& file) { return readInSequence(file, false); }

std::uint16_t SKIP(FileControlBlock& file, std::int32_t count) {
    errorState().errorCode = 0;
    file.lastOperation = FileOperation::skip;
    if (!isOpen(file) || count == 0 || file.seqMode == SequenceMode::unset) return 0;
    if (liveRecords(file) == 0) {
        raise(file, statusAtStart | statusAtEnd);
        return 0;
    }
    lower(file, statusAtStart | statusAtEnd | statusRepeatOnNext | statusRepeatOnPrevious);
    if (file.seqMode == SequenceMode::recordOrder)
        skipFileOrder(file, count);
    else
        skipKeyOrder(file, count);
    return 0;
}

std::uint16_t GET(FileControlBlock& file, KeyRef key) {
    checkSameFile(file, key);
    startGet(file);
    if (liveRecords(file) == 0) return errorState().errorCode = errRecordNotFound;
    KeyState& state = key.state();
    openKeyOrStop(file, state);
    const auto value = keyValueOfBuffer(file, state);
    const KeySearchResult answer = FINDKEY(state, value, 0, false);
    if (answer.outcome != SearchOutcome::found) return errorState().errorCode = errRecordNotFound;
    return readFoundRecord(file, answer.record);
}

std::uint16_t GET(KeyRef key, std::uint32_t n) {
    FileControlBlock& file = *key.file;
    startGet(file);
    if (liveRecords(file) == 0) return errorState().errorCode = errRecordNotFound;
    KeyState& state = key.state();
    openKeyOrStop(file, state);
    if (n < 1 || n > state.header.entries) return errorState().errorCode = errRecordNotFound;
    const KeySearchResult answer = FINDPOS(state, n);
    if (answer.outcome != SearchOutcome::found) return errorState().errorCode = errRecordNotFound;
    return readFoundRecord(file, answer.record);
}

std::uint32_t POINTER(KeyRef key) {
    const FileControlBlock& file = *key.file;
    if (!isOpen(file) || !has(file, statusCurrentLoaded)) return 0;
    return KEYPOS(key.state(), file.currentRecord);
}

std::uint32_t RECORDS(KeyRef key) {
    errorState().errorCode = 0;
    FileControlBlock& file = *key.file;
    KeyState& state = key.state();
    if (!state.open) {
        ensureOpen(file, subject::open);
        openKeyOrStop(file, state);
    }
    return state.header.entries;
}

}  // namespace cantidex::files
