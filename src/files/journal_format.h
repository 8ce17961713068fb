#pragma once
// The journal's bytes, and nothing else: no file, no control block. A log
// of single changes and a batch's undo journal are encoded here and read
// back into a report of what the bytes hold: the whole entries, the byte
// where they end and why.
//
// Layout (integers little-endian).
// - The log: a start of 16 bytes, "CXJ2", the generation, 4 bytes of 0, and
//   a CRC-32 of those 12 bytes. Then the entries from byte 16, one after the
//   other: the generation, the entry's number since the start of the log
//   (from 1), the number of pieces, the length of the pieces, the pieces
//   (each an offset, a length and the bytes), and a CRC-32 of all of the
//   entry before it. An entry counts only whole, with the log's generation
//   and the number after the one before it. Settling writes the start again
//   with the next generation, which ends the log before its first entry.
// - A batch's journal: a start of 17 bytes, "CXJ1", the kind (2, undo), the
//   data file's length before the batch, the number of pieces (0: they are
//   appended as the batch goes), and a CRC-32 of those 13 bytes; then the
//   pieces, each an offset, a length, the bytes, and a CRC-32 of the three.
//   A journal of this layout with kind 1 (redo) and its number of pieces
//   holds one change to write again, as a log of one entry does.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "files/file_io.h"

namespace cantidex::files {

enum class JournalKind : std::uint8_t { redo = 1, undo = 2 };

inline constexpr std::size_t logStartSize = 16;
inline constexpr std::size_t entryHeadSize = 16;       // generation, number, pieces, their length
inline constexpr std::size_t entryPieceHeadSize = 8;   // offset, length
inline constexpr std::size_t entryCheckSize = 4;
inline constexpr std::size_t undoStartSize = 17;
inline constexpr std::size_t undoPieceOverhead = 12;  // offset, length, CRC

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// What the bytes of a journal file are.
enum class JournalLayout : std::uint8_t {
    nothing,  // no bytes, or none where the start goes: no change was recorded
    log,      // a log of single changes
    undo,     // a batch's undo journal
    unknown,  // bytes that are no journal of this program's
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
    std::uint32_t generation = 0;    // of a log
    std::uint32_t lengthBefore = 0;  // of the data file before a batch
    // The whole entries in order; each piece of an undo journal is an entry
    // of its own.
    std::vector<std::vector<HeldWrite>> entries;
    std::uint64_t end = 0;  // the byte after the last whole entry, or after the start
    JournalEnd endReason = JournalEnd::endOfBytes;

    // Whether the data file must be made whole from it: a log with an
    // entry, an undo journal with its start.
    bool holdsChange() const;
};

JournalRead decodeJournal(std::span<const std::uint8_t> bytes);

// A log: its start, then entries appended one by one.
std::vector<std::uint8_t> encodeLogStart(std::uint32_t generation);
void appendLogEntry(std::vector<std::uint8_t>& out, std::uint32_t generation, std::uint32_t number,
                    const std::vector<HeldWrite>& writes);
// The bytes of a log of these changes, each an entry.
std::vector<std::uint8_t> encodeLog(std::uint32_t generation, const std::vector<std::vector<HeldWrite>>& changes);

// An undo journal: its start, then the old bytes appended piece by piece.
std::vector<std::uint8_t> encodeUndoStart(std::uint32_t lengthBefore);
void appendUndoPiece(std::vector<std::uint8_t>& out, const HeldWrite& piece);
std::vector<std::uint8_t> encodeUndoJournal(std::uint32_t lengthBefore, const std::vector<HeldWrite>& pieces);

}  // namespace cantidex::files
