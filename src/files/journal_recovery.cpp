#include "files/journal_recovery.h"

#include <array>

#include "files/change_journal.h"
#include "files/errors.h"
#include "files/file_names.h"
#include "files/little_endian.h"
#include "files/repair.h"
#include "platform/dos_errors.h"
#include "platform/name_case.h"

namespace cantidex::files {

namespace {

constexpr std::uint64_t fourGiB = std::uint64_t{1} << 32;

std::string number(std::uint64_t n) { return std::to_string(n); }

// The data file as the journal would find it, read with the plain calls.
struct DataFileAsFound {
    std::array<std::uint8_t, dataHeaderSize> header{};
    bool headerRead = false;
    std::uint64_t length = 0;
    std::uint32_t firstRecordOffset = 0;  // as declared
    std::uint16_t recordLength = 0;       // as declared
};

DataFileAsFound dataFileAsFound(const FileControlBlock& file) {
    DataFileAsFound data;
    const auto got = platform::dosReadAt(file.handle, 0, data.header);
    data.headerRead = got && *got == data.header.size();
    data.length = platform::dosFileLength(file.handle).value_or(0);
    data.firstRecordOffset = declaredFirstRecordOffset(file);
    data.recordLength = file.declaration ? static_cast<std::uint16_t>(file.declaration->recordLength + recordPrefixSize)
                                         : file.header.recordLength;
    return data;
}

// What is wrong with a piece that writes the header: only the whole header
// is written, and never its declarations, nor attributes other than those
// the data file has (a change writes them as the opening found them, the
// lock taken off at most), which would make the hymnal unopenable.
std::optional<std::string> headerPieceProblem(const DataFileAsFound& data, const HeldWrite& piece) {
    if (piece.bytes.size() != dataHeaderSize)
        return "writes " + number(piece.bytes.size()) + " bytes at the start of the header, not the header";
    const std::span<const std::uint8_t, dataHeaderSize> written(piece.bytes.data(), dataHeaderSize);
    if (!data.headerRead || declaredHeaderBytes(written) != declaredHeaderBytes(data.header))
        return "writes over the declarations in the header";
    const auto attributes = [](std::span<const std::uint8_t> header) { return getU16(header, 2) & ~attrLocked; };
    if (attributes(written) != attributes(data.header)) return "writes other attributes in the header";
    return std::nullopt;
}

// What is wrong with one piece: it must be the header, or lie at a slot
// boundary and be a slot or a record prefix (for an undo journal, a slot or
// what the file held of it), within `slotLimit` slots (a log) or the length
// before the batch (an undo journal), and below 4 GiB.
std::optional<std::string> pieceProblem(const DataFileAsFound& data, const JournalRead& journal, const HeldWrite& piece,
                                        std::uint64_t slotLimit) {
    const std::uint64_t end = piece.offset + piece.bytes.size();
    const std::string what = number(piece.bytes.size()) + " bytes at " + number(piece.offset);
    if (end > fourGiB) return "writes " + what + ", across 4 GiB";
    if (piece.offset == 0) return headerPieceProblem(data, piece);
    if (piece.offset < data.firstRecordOffset || data.recordLength <= recordPrefixSize)
        return "writes " + what + ", over the header's declarations";
    const std::uint64_t intoSlots = piece.offset - data.firstRecordOffset;
    if (intoSlots % data.recordLength != 0) return "writes " + what + ", off a slot boundary";
    const std::size_t length = piece.bytes.size();
    const bool undo = journal.kind == JournalKind::undo;
    const bool fits = undo ? length > 0 && length <= data.recordLength : length == data.recordLength || length == recordPrefixSize;
    if (!fits) return "writes " + what + ", neither a slot nor a record prefix";
    if (undo ? end > journal.lengthBefore : intoSlots / data.recordLength + 1 > slotLimit)
        return "writes " + what + ", past the end of the data file";
    return std::nullopt;
}

// Whether the journal's identity and, for an undo journal, its length
// before fit the data file.
std::optional<std::string> identityProblem(const FileControlBlock& file, const JournalRead& journal, const DataFileAsFound& data) {
    const auto found = dataFileIdentity(file);
    if (!found) return std::string("the data file's header cannot be read, so nothing tells whose it is");
    const JournalIdentity& own = *found;
    const std::string& named = journal.identity.dataFileName;
    if (named != own.dataFileName) return "it belongs to " + (named.empty() ? std::string("no data file") : named);
    if (journal.identity.recordLength != own.recordLength || journal.identity.declaredCheck != own.declaredCheck)
        return "it belongs to another " + named + " than this one";
    if (journal.kind != JournalKind::undo) return std::nullopt;
    if (journal.lengthBefore < data.firstRecordOffset)
        return "it would cut the data file to " + number(journal.lengthBefore) + " bytes, into its header and declarations";
    if (journal.lengthBefore > data.length)
        return "it would lengthen the data file from " + number(data.length) + " to " + number(journal.lengthBefore) + " bytes";
    return std::nullopt;
}

// A start torn by the power cutting this program's own write of it holds
// nothing to apply, and such a journal goes as one without a whole entry
// does. The start is written at four places, and none can hide a change that
// counts as made without being wholly in the data file already:
// - a new log's start (layOutLog), and a batch's undo start
//   (writeUndoJournal) on a new or emptied journal: over zeros, forced to
//   the disk before the log's first entry or the batch's first write to the
//   data file is made, so that nothing of them can be in any file yet;
// - settling (at closing too), which writes the next generation's start over
//   the log's only after the key files and the data file are forced to the
//   disk, so that every entry behind the torn start is on disk in the data
//   file already;
// - a batch's undo start over the log, which its beginning settles first (as
//   above), forced to the disk before the batch writes to the data file.
// A start is never written while a change that counts as made is only in the
// log, so whatever entries a torn start hides are in the data file.
bool tornOwnStart(const FileControlBlock& file, const JournalRead& journal) {
    if (journal.layout == JournalLayout::nothing || journal.layout == JournalLayout::earlierLayout) return false;
    return startCutPartWay(journal, dataFileIdentity(file).value_or(JournalIdentity{}));
}

std::optional<std::string> problemOf(const FileControlBlock& file, const JournalRead& journal, const DataFileAsFound& data) {
    if (tornOwnStart(file, journal)) return std::nullopt;
    switch (journal.layout) {
        case JournalLayout::nothing:
            return std::nullopt;
        case JournalLayout::unknown:
            return "it is not a journal of this program";
        case JournalLayout::earlierLayout:
            return "it is of an earlier layout, which does not name its hymnal";
        case JournalLayout::log:
        case JournalLayout::undo:
            break;
    }
    if (!journal.startSound) return "its start is damaged";
    if (auto problem = identityProblem(file, journal, data)) return problem;
    // Each entry of a log adds a slot at most.
    const std::uint64_t slotsFound =
        data.length > data.firstRecordOffset ? (data.length - data.firstRecordOffset + data.recordLength - 1) / data.recordLength : 0;
    for (std::size_t e = 0; e < journal.entries.size(); ++e)
        for (const HeldWrite& piece : journal.entries[e])
            if (auto problem = pieceProblem(data, journal, piece, slotsFound + e + 1))
                return (journal.kind == JournalKind::undo ? "piece " : "entry ") + number(e + 1) + " " + *problem;
    return std::nullopt;
}

// Gives the journal another name, HYMNS1.JNL.BAD (replacing an older one),
// forced to the disk, and notes it for the caller. Nothing of it is applied.
void setJournalAside(FileControlBlock& file, const std::string& path, const std::string& reason) {
    const KeepDosError keep;
    closeJournalHandle(file);
    JournalSetAside notice{reason, {}};
    const std::string bad = path + ".BAD";
    if (platform::dosRename(path, bad) && platform::dosCommitFolder(path)) notice.badPath = bad;
    file.journalSetAside = notice;
}

}  // namespace

std::optional<std::string> journalProblem(const FileControlBlock& file, const JournalRead& journal) {
    return problemOf(file, journal, dataFileAsFound(file));
}

JournalFinding examineJournal(const FileControlBlock& file) {
    JournalFinding finding;
    const std::string path = journalPath(file);
    if (!platform::dosExists(path)) return finding;
    const KeepDosError keep;
    // Read beside the writer that holds the journal open for its session;
    // the reading holds the change lock, so the writer is not writing it.
    const auto handle = platform::dosOpen(path, platform::OpenAccess::readBeside);
    const bool irregular = !handle && platform::dosErrorState().extendedError == platform::extNotRegularFile;
    const auto bytes = handle ? readJournalBytes(*handle) : std::nullopt;
    if (handle) platform::dosClose(*handle);
    if (!bytes) {
        finding.verdict = JournalVerdict::notApplicable;
        finding.reason = irregular ? "it is not a regular file" : "it cannot be read";
        return finding;
    }
    finding.journal = decodeJournal(*bytes);
    if (auto problem = journalProblem(file, finding.journal)) {
        finding.verdict = JournalVerdict::notApplicable;
        finding.reason = *problem;
    } else if (finding.journal.holdsChange()) {
        finding.verdict = JournalVerdict::holdsChange;
    }
    return finding;
}

std::optional<JournalFinding> examineJournalBeside(FileControlBlock& file, const std::string& dataPath) {
    const KeepDosError keep;
    const auto handle = platform::dosOpen(dataPath, platform::OpenAccess::readOnly);
    if (!handle) return std::nullopt;
    const platform::FileHandle openHandle = file.handle;
    const std::string openPath = file.fullPath;
    file.handle = *handle;
    file.fullPath = dataPath;
    JournalFinding finding = examineJournal(file);
    platform::dosClose(*handle);
    file.handle = openHandle;
    file.fullPath = openPath;
    return finding;
}

void layJournalOver(FileControlBlock& file) {
    JournalOverlay& overlay = file.journal.overlay;
    overlay = {};
    const JournalFinding finding = examineJournal(file);
    if (finding.verdict != JournalVerdict::holdsChange) return;
    for (const auto& entry : finding.journal.entries)
        for (const HeldWrite& piece : entry) layWriteInto(overlay.pieces, piece);
    if (finding.journal.kind == JournalKind::undo) overlay.cutAt = finding.journal.lengthBefore;
}

bool applyJournal(FileControlBlock& file, const JournalRead& journal) {
    for (const auto& entry : journal.entries)
        for (const HeldWrite& piece : entry)
            if (!platform::dosWriteAt(file.handle, piece.offset, piece.bytes)) return false;
    if (journal.kind == JournalKind::undo && !platform::dosSetLength(file.handle, journal.lengthBefore)) return false;
    return platform::dosCommit(file.handle);
}

bool removeKeyFiles(FileControlBlock& file) {
    for (auto& key : file.keys)
        if (!key.isIndex()) closeKeyFile(key);
    // Stops at a failure, so that its error is the one the report gives.
    for (auto& key : file.keys) {
        if (key.isIndex()) continue;
        const std::string path = platform::resolveNameCase(keyFileName(file.fullPath, key.ordinal, false));
        if (platform::dosExists(path) && !platform::dosDelete(path)) return false;
    }
    return platform::dosCommitFolder(file.fullPath);
}

bool replayInterruptedChange(FileControlBlock& file) {
    // The journal's name is made from the data file's as it was found, so
    // one look tells.
    const std::string path = journalPath(file);
    if (!platform::dosExists(path)) return false;
    const auto handle = openFoundJournal(file);
    if (!handle && platform::dosErrorState().extendedError == platform::extNotRegularFile) {
        // A link, a folder or a device at the journal's name is nothing this
        // program wrote: it is moved out of the way, never followed.
        setJournalAside(file, path, "it is not a regular file");
        return false;
    }
    if (!handle) raiseFatal(path, dosError());
    const auto bytes = readJournalBytes(*handle);
    if (!bytes) raiseDosFailure(*handle);
    const JournalRead journal = decodeJournal(*bytes);
    if (const auto problem = journalProblem(file, journal)) {
        setJournalAside(file, path, *problem);
        return false;
    }
    if (!journal.holdsChange()) {
        // Cut short before its change began, its start torn (tornOwnStart),
        // or emptied after it ended.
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
