#pragma once
// The journal's bytes, and nothing else: no file, no control block. A log
// of single changes and a batch's undo journal are encoded here and read
// back into a report of what the bytes hold: the whole entries, the byte
// where they end and why.
//
// Layout (integers little-endian). Both layouts begin with the identity of
// the data file they belong to: its name as the opening found it, in upper
// case ("HYMNS1.DAT", 12 bytes, padded with zeros), its record length, 2
// bytes of 0 and a CRC-32 of the bytes of its header and descriptor area
// that no change ever writes (data_file.h, declaredHeaderBytes).
// - The log: a start of 32 bytes, "CXJ3", the generation, the identity, and
//   a CRC-32 of those 28 bytes. Then the entries from byte 32, one after the
//   other: the generation, the entry's number since the start of the log
//   (from 1), the number of pieces, the length of the pieces, the pieces
//   (each an offset, a length and the bytes), and a CRC-32 of all of the
//   entry before it. An entry counts only whole, with the log's generation
//   and the number after the one before it. Settling writes the start again
//   with the next generation, which ends the log before its first entry.
// - A batch's undo journal: a start of 32 bytes, "CXJ4", the data file's
//   length before the batch, the identity, and a CRC-32 of those 28 bytes;
//   then the pieces, appended as the batch goes, each an offset, a length,
//   the bytes, and a CRC-32 of the three.
// The earlier layouts ("CXJ1", a single change or a batch, and "CXJ2", a
// log) name no data file; they are read as earlierLayout and never applied.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/file_io.h"

namespace cantidex::files {

enum class JournalKind : std::uint8_t { redo = 1, undo = 2 };

// The data file a journal belongs to.
struct JournalIdentity {
    std::string dataFileName;  // upper case, at most 12 characters
    std::uint16_t recordLength = 0;
    std::uint32_t declaredCheck = 0;
    bool operator==(const JournalIdentity&) const = default;
};

inline constexpr std::size_t journalNameSize = 12;
inline constexpr std::size_t logStartSize = 32;
inline constexpr std::size_t entryHeadSize = 16;       // generation, number, pieces, their length
inline constexpr std::size_t entryPieceHeadSize = 8;   // offset, length
inline constexpr std::size_t entryCheckSize = 4;
inline constexpr std::size_t undoStartSize = 32;
inline constexpr std::size_t undoPieceOverhead = 12;  // offset, length, CRC

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// What the bytes of a journal file are.
enum class JournalLayout : std::uint8_t {
    nothing,  // no bytes, or none where the start goes: no change was recorded
    log,      // a log of single changes
    undo,           // a batch's undo journal
    earlierLayout,  // a journal of a layout that names no data file
    unknown,        // bytes that are no journal of this program's
};

// Why the whole entries end where they do.
enum class JournalEnd : std::uint8_t {
    endOfBytes,       // the bytes end after the last whole entry
    cutShort,         // the next entry's bytes are not all there
    checkFailed,      // the next entry fails its check
    otherGeneration,  // the next entry is of an earlier log in the same bytes
    outOfNumber,      // the next entry is not the one after the last
};

struct JournalRead {
    JournalLayout layout = JournalLayout::nothing;
    JournalKind kind = JournalKind::redo;
    bool startSound = false;         // the start passed its check
    JournalIdentity identity;        // of a sound start
    std::uint32_t generation = 0;    // of a log
    std::uint32_t lengthBefore = 0;  // of the data file before a batch
    // The whole entries in order; each piece of an undo journal is an entry
    // of its own.
    std::vector<std::vector<HeldWrite>> entries;
    std::uint64_t end = 0;  // the byte after the last whole entry, or after the start
    JournalEnd endReason = JournalEnd::endOfBytes;
    std::vector<std::uint8_t> startBytes;  // where the start goes, as found (at most its 32 bytes)

    // Whether the data file must be made whole from it: a log with an
    // entry, an undo journal with its start.
    bool holdsChange() const;
};

JournalRead decodeJournal(std::span<const std::uint8_t> bytes);

// Whether a start that is not sound (cut short, failing its check, or with
// a signature torn into bytes that are no journal) is made only of bytes
// that this program's own writes of a start for the data file of
// `identity` leave when the power cuts them part-way: every byte is either
// zero (a new journal's) or what one of the starts, of a log or of an undo
// journal, holds there. The generation or length before and the check may be
// anything, as both the old start and the new one may have left some of
// theirs. A sound start is never one.
bool startCutPartWay(const JournalRead& read, const JournalIdentity& identity);

// A log: its start, then entries appended one by one.
std::vector<std::uint8_t> encodeLogStart(std::uint32_t generation, const JournalIdentity& identity);
void appendLogEntry(std::vector<std::uint8_t>& out, std::uint32_t generation, std::uint32_t number,
                    const std::vector<HeldWrite>& writes);
// The bytes of a log of these changes, each an entry.
std::vector<std::uint8_t> encodeLog(std::uint32_t generation, const JournalIdentity& identity,
                                    const std::vector<std::vector<HeldWrite>>& changes);

// An undo journal: its start, then the old bytes appended piece by piece.
std::vector<std::uint8_t> encodeUndoStart(std::uint32_t lengthBefore, const JournalIdentity& identity);
void appendUndoPiece(std::vector<std::uint8_t>& out, const HeldWrite& piece);
std::vector<std::uint8_t> encodeUndoJournal(std::uint32_t lengthBefore, const JournalIdentity& identity,
                                            const std::vector<HeldWrite>& pieces);

}  // namespace cantidex::files
