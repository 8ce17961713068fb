#include "files/journal_format.h"

#include <algorithm>
#include <array>

#include "files/little_endian.h"

namespace cantidex::files {

namespace {

constexpr std::array<std::uint8_t, 4> logSignature{'C', 'X', 'J', '3'};
constexpr std::array<std::uint8_t, 4> undoSignature{'C', 'X', 'J', '4'};
constexpr std::array<std::uint8_t, 4> earlierSignature{'C', 'X', 'J', '1'};
constexpr std::array<std::uint8_t, 4> earlierLogSignature{'C', 'X', 'J', '2'};
// Where the identity lies in either start, and its length.
constexpr std::size_t identityAt = 8;
constexpr std::size_t identitySize = journalNameSize + 2 + 2 + 4;
constexpr std::size_t startCheckAt = identityAt + identitySize;
static_assert(startCheckAt + 4 == logStartSize && logStartSize == undoStartSize);

bool startsWith(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 4>& signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// A journal made but never written to, or emptied, begins with zeros (a
// log is laid out in zeros before its start is written).
bool blankStart(std::span<const std::uint8_t> bytes) {
    const auto start = bytes.first(std::min(bytes.size(), logStartSize));
    return std::all_of(start.begin(), start.end(), [](std::uint8_t byte) { return byte == 0; });
}

void putIdentity(std::span<std::uint8_t> start, const JournalIdentity& identity) {
    for (std::size_t i = 0; i < journalNameSize; ++i)
        start[identityAt + i] = i < identity.dataFileName.size() ? static_cast<std::uint8_t>(identity.dataFileName[i]) : 0;
    putU16(start, identityAt + journalNameSize, identity.recordLength);
    putU16(start, identityAt + journalNameSize + 2, 0);
    putU32(start, identityAt + journalNameSize + 4, identity.declaredCheck);
}

JournalIdentity getIdentity(std::span<const std::uint8_t> start) {
    JournalIdentity identity;
    for (std::size_t i = 0; i < journalNameSize && start[identityAt + i] != 0; ++i)
        identity.dataFileName.push_back(static_cast<char>(start[identityAt + i]));
    identity.recordLength = getU16(start, identityAt + journalNameSize);
    identity.declaredCheck = getU32(start, identityAt + journalNameSize + 4);
    return identity;
}

// A start of either layout: its signature, a word of its own, the identity,
// and a CRC-32 of the rest.
std::vector<std::uint8_t> encodeStart(const std::array<std::uint8_t, 4>& signature, std::uint32_t word,
                                      const JournalIdentity& identity) {
    std::vector<std::uint8_t> bytes(startCheckAt + 4, 0);
    std::copy(signature.begin(), signature.end(), bytes.begin());
    putU32(bytes, 4, word);
    putIdentity(bytes, identity);
    putU32(bytes, startCheckAt, crc32(std::span(bytes).first(startCheckAt)));
    return bytes;
}

// Reads a start of either layout into `read`; false when it is cut short or
// fails its check.
bool decodeStart(std::span<const std::uint8_t> bytes, JournalRead& read) {
    if (bytes.size() < startCheckAt + 4) {
        read.endReason = JournalEnd::cutShort;
        return false;
    }
    read.startSound = getU32(bytes, startCheckAt) == crc32(bytes.first(startCheckAt));
    if (!read.startSound) {
        read.endReason = JournalEnd::checkFailed;
        return false;
    }
    read.identity = getIdentity(bytes);
    return true;
}

struct EntryRead {
    std::vector<HeldWrite> pieces;
    std::size_t length = 0;
    JournalEnd failure = JournalEnd::endOfBytes;  // endOfBytes: the entry is whole
};

EntryRead ended(JournalEnd why) {
    EntryRead read;
    read.failure = why;
    return read;
}

// One entry of a log at the start of `bytes`: whole, or why the log ends
// there.
EntryRead decodeEntry(std::span<const std::uint8_t> bytes, std::uint32_t generation, std::uint32_t number) {
    if (bytes.empty()) return ended(JournalEnd::endOfBytes);
    if (bytes.size() < entryHeadSize + entryCheckSize) return ended(JournalEnd::cutShort);
    if (getU32(bytes, 0) != generation) return ended(JournalEnd::otherGeneration);
    if (getU32(bytes, 4) != number) return ended(JournalEnd::outOfNumber);
    const std::uint32_t pieceCount = getU32(bytes, 8);
    const std::uint32_t piecesLength = getU32(bytes, 12);
    if (piecesLength > bytes.size() - entryHeadSize - entryCheckSize) return ended(JournalEnd::cutShort);
    const std::size_t checked = entryHeadSize + piecesLength;
    if (getU32(bytes, checked) != crc32(bytes.first(checked))) return ended(JournalEnd::checkFailed);
    EntryRead read;
    std::size_t at = entryHeadSize;
    for (std::uint32_t p = 0; p < pieceCount; ++p) {
        if (checked - at < entryPieceHeadSize) return ended(JournalEnd::checkFailed);
        const std::uint32_t length = getU32(bytes, at + 4);
        if (length > checked - at - entryPieceHeadSize) return ended(JournalEnd::checkFailed);
        const auto piece = bytes.subspan(at + entryPieceHeadSize, length);
        read.pieces.push_back({getU32(bytes, at), {piece.begin(), piece.end()}});
        at += entryPieceHeadSize + length;
    }
    if (at != checked) return ended(JournalEnd::checkFailed);
    read.length = checked + entryCheckSize;
    return read;
}

void decodeLog(std::span<const std::uint8_t> bytes, JournalRead& read) {
    read.layout = JournalLayout::log;
    read.kind = JournalKind::redo;
    if (!decodeStart(bytes, read)) return;
    read.generation = getU32(bytes, 4);
    std::size_t at = logStartSize;
    for (;;) {
        EntryRead entry = decodeEntry(bytes.subspan(at), read.generation, static_cast<std::uint32_t>(read.entries.size() + 1));
        if (entry.length == 0) {
            read.endReason = entry.failure;
            break;
        }
        read.entries.push_back(std::move(entry.pieces));
        at += entry.length;
    }
    read.end = at;
}

void decodeUndo(std::span<const std::uint8_t> bytes, JournalRead& read) {
    read.layout = JournalLayout::undo;
    read.kind = JournalKind::undo;
    if (!decodeStart(bytes, read)) return;
    read.lengthBefore = getU32(bytes, 4);
    std::size_t at = undoStartSize;
    for (;;) {
        if (bytes.size() == at) {
            read.endReason = JournalEnd::endOfBytes;
            break;
        }
        const std::uint32_t length = bytes.size() - at >= 8 ? getU32(bytes, at + 4) : 0;
        if (bytes.size() - at < undoPieceOverhead || length > bytes.size() - at - undoPieceOverhead) {
            read.endReason = JournalEnd::cutShort;
            break;
        }
        const auto piece = bytes.subspan(at, 8 + length);
        if (getU32(bytes, at + 8 + length) != crc32(piece)) {
            read.endReason = JournalEnd::checkFailed;
            break;
        }
        read.entries.push_back({{getU32(bytes, at), {piece.begin() + 8, piece.end()}}});
        at += undoPieceOverhead + length;
    }
    read.end = at;
}

}  // namespace

// Eight bytes at a step (slicing by eight): table k gives the CRC of a byte
// followed by k zero bytes, so the eight lookups of a step are independent.
// A change's entry is checked as it is written and as it is read, and this
// is several times quicker than a byte at a time.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    static const auto tables = [] {
        std::array<std::array<std::uint32_t, 256>, 8> made{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[0][n] = c;
        }
        for (std::size_t k = 1; k < made.size(); ++k)
            for (std::uint32_t n = 0; n < 256; ++n) made[k][n] = made[0][made[k - 1][n] & 0xFF] ^ (made[k - 1][n] >> 8);
        return made;
    }();
    crc = ~crc;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        const std::uint32_t low = crc ^ getU32(bytes, at);
        const std::uint32_t high = getU32(bytes, at + 4);
        crc = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^ tables[4][low >> 24] ^
              tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^ tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
    }
    for (; at < bytes.size(); ++at) crc = tables[0][(crc ^ bytes[at]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool JournalRead::holdsChange() const {
    if (!startSound) return false;
    return layout == JournalLayout::undo || (layout == JournalLayout::log && !entries.empty());
}

JournalRead decodeJournal(std::span<const std::uint8_t> bytes) {
    JournalRead read;
    const auto start = bytes.first(std::min(bytes.size(), logStartSize));
    read.startBytes.assign(start.begin(), start.end());
    if (startsWith(bytes, logSignature))
        decodeLog(bytes, read);
    else if (startsWith(bytes, undoSignature))
        decodeUndo(bytes, read);
    else if (startsWith(bytes, earlierSignature) || startsWith(bytes, earlierLogSignature))
        read.layout = JournalLayout::earlierLayout;
    else if (!blankStart(bytes))
        read.layout = JournalLayout::unknown;
    return read;
}

bool startCutPartWay(const JournalRead& read, const JournalIdentity& identity) {
    if (read.startSound) return false;
    // The bytes each of this program's starts for the data file holds; the
    // signature's last byte is a log's or an undo journal's.
    std::vector<std::uint8_t> own = encodeStart(logSignature, 0, identity);
    for (std::size_t i = 0; i < read.startBytes.size(); ++i) {
        const std::uint8_t found = read.startBytes[i];
        const bool freeWord = (i >= 4 && i < identityAt) || i >= startCheckAt;
        const bool ownByte = found == own[i] || (i == 3 && found == undoSignature[3]);
        if (found != 0 && !freeWord && !ownByte) return false;
    }
    return true;
}

std::vector<std::uint8_t> encodeLogStart(std::uint32_t generation, const JournalIdentity& identity) {
    return encodeStart(logSignature, generation, identity);
}

void appendLogEntry(std::vector<std::uint8_t>& out, std::uint32_t generation, std::uint32_t number,
                    const std::vector<HeldWrite>& writes) {
    std::size_t piecesLength = 0;
    for (const HeldWrite& write : writes) piecesLength += entryPieceHeadSize + write.bytes.size();
    const std::size_t at = out.size();
    out.resize(at + entryHeadSize + piecesLength + entryCheckSize);
    const std::span<std::uint8_t> entry(out.data() + at, out.size() - at);
    putU32(entry, 0, generation);
    putU32(entry, 4, number);
    putU32(entry, 8, static_cast<std::uint32_t>(writes.size()));
    putU32(entry, 12, static_cast<std::uint32_t>(piecesLength));
    std::size_t next = entryHeadSize;
    for (const HeldWrite& write : writes) {
        putU32(entry, next, static_cast<std::uint32_t>(write.offset));
        putU32(entry, next + 4, static_cast<std::uint32_t>(write.bytes.size()));
        std::copy(write.bytes.begin(), write.bytes.end(), entry.begin() + static_cast<std::ptrdiff_t>(next + entryPieceHeadSize));
        next += entryPieceHeadSize + write.bytes.size();
    }
    putU32(entry, next, crc32(entry.first(next)));
}

std::vector<std::uint8_t> encodeLog(std::uint32_t generation, const JournalIdentity& identity,
                                    const std::vector<std::vector<HeldWrite>>& changes) {
    std::vector<std::uint8_t> bytes = encodeLogStart(generation, identity);
    for (std::size_t c = 0; c < changes.size(); ++c) appendLogEntry(bytes, generation, static_cast<std::uint32_t>(c + 1), changes[c]);
    return bytes;
}

std::vector<std::uint8_t> encodeUndoStart(std::uint32_t lengthBefore, const JournalIdentity& identity) {
    return encodeStart(undoSignature, lengthBefore, identity);
}

void appendUndoPiece(std::vector<std::uint8_t>& out, const HeldWrite& piece) {
    const std::size_t at = out.size();
    out.resize(at + undoPieceOverhead + piece.bytes.size());
    const std::span<std::uint8_t> bytes(out.data() + at, out.size() - at);
    putU32(bytes, 0, static_cast<std::uint32_t>(piece.offset));
    putU32(bytes, 4, static_cast<std::uint32_t>(piece.bytes.size()));
    std::copy(piece.bytes.begin(), piece.bytes.end(), bytes.begin() + 8);
    putU32(bytes, 8 + piece.bytes.size(), crc32(bytes.first(8 + piece.bytes.size())));
}

std::vector<std::uint8_t> encodeUndoJournal(std::uint32_t lengthBefore, const JournalIdentity& identity,
                                            const std::vector<HeldWrite>& pieces) {
    std::vector<std::uint8_t> bytes = encodeUndoStart(lengthBefore, identity);
    for (const HeldWrite& piece : pieces) appendUndoPiece(bytes, piece);
    return bytes;
}

}  // namespace cantidex::files
