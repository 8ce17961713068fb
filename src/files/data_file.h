#pragma once
// The data file: its header, the record slots with their prefixes, and the
// control block that mirrors an open data file in memory.

#include <array>
#include <optional>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/day_time.h"
#include "files/declaration.h"
#include "files/journal_state.h"
#include "files/key_file.h"
#include "platform/dos_files.h"

namespace cantidex::files {

inline constexpr std::size_t dataHeaderSize = 85;
inline constexpr std::size_t recordPrefixSize = 5;
// The file attribute bits (attrOwner, attrMemo, ...) are declared beside
// the file declaration (declaration.h).

// Status bits of a record prefix.
inline constexpr std::uint8_t recAdded = 0x01;
inline constexpr std::uint8_t recChanged = 0x04;
inline constexpr std::uint8_t recDeleted = 0x10;
inline constexpr std::uint8_t recHeld = 0x40;

// Bits of the control block's statusFlags.
inline constexpr std::uint16_t statusAtStart = 0x0001;
inline constexpr std::uint16_t statusAtEnd = 0x0002;
inline constexpr std::uint16_t statusCurrentLoaded = 0x0004;
inline constexpr std::uint16_t statusStartPending = 0x0008;      // no position yet
inline constexpr std::uint16_t statusRepeatOnNext = 0x0020;      // NEXT reads the record at the position
inline constexpr std::uint16_t statusRepeatOnPrevious = 0x0040;  // PREVIOUS reads the record at the position
inline constexpr std::uint16_t statusPositionedByValue = 0x0400;  // SET left the value searched for
inline constexpr std::uint16_t statusLeafChanged = 0x0800;        // the leaf copy is stale: find the position again

// Bits of the control block's openState.
inline constexpr std::uint8_t openStateOpen = 0x01;
inline constexpr std::uint8_t openStateReadOnly = 0x80;

// How NEXT, PREVIOUS and SKIP read the file: not at all before a SET, in
// record-number order, or in the order of the key seqKey names.
enum class SequenceMode : std::uint8_t { unset = 0, recordOrder = 1, keyOrder = 2 };

// Codes of lastOperation.
enum class FileOperation : std::uint8_t {
    none = 0, set = 1, get = 2, next = 3, previous = 4, add = 5, put = 6, remove = 7, skip = 18,
};

struct DataFileHeader {
    std::uint16_t attributes = 0;
    std::uint8_t keyCount = 0;
    std::uint32_t recordSlots = 0;
    std::uint32_t deletedCount = 0;
    std::uint16_t fieldDescriptorCount = 0;
    std::uint16_t pictureCount = 0;
    std::uint16_t arrayCount = 0;
    std::uint16_t recordLength = 0;  // prefix plus record data
    std::uint32_t firstRecordOffset = 0;
    std::uint32_t highestLive = 0;
    std::uint32_t lowestLive = 0;
    std::uint32_t deletedHead = 0;
    std::string recordName;  // 12
    std::string memoName;    // 12
    std::string prefix;      // 3
    std::string secondCode;  // 3
    std::uint16_t memoLength = 0;
    std::uint16_t memoWord = 0;
    std::uint32_t lockMark = 0;
    std::uint32_t changeTime = 0;
    std::uint32_t changeDate = 0;
    std::uint16_t checksum = 0;
};

// The 85 header bytes. With an owner the checksum is computed and bytes 4 to
// 83 are scrambled with the key.
std::array<std::uint8_t, dataHeaderSize> encodeDataFileHeader(const DataFileHeader& header, bool owned,
                                                                std::uint16_t scrambleKey);

enum class HeaderCheck : std::uint8_t { valid, badSignature, badChecksum };

// Decodes 85 header bytes (unscrambling them when the file has an owner).
HeaderCheck decodeDataFileHeader(std::span<const std::uint8_t, dataHeaderSize> bytes, bool owned,
                                 std::uint16_t scrambleKey, DataFileHeader& header);

// The header counts as locked while attrLocked is set or lockMark is not 0;
// opening waits for it.
bool headerIsLocked(const DataFileHeader& header);

// What in a data file's header contradicts itself or the file's length, each
// as a sentence; none for a sound header. The record slots must lie after
// the header and inside the file (bytes after the last slot are allowed), and
// the deleted count and the header's record numbers must be within the slots,
// since every walk over the records is bounded by them.
std::vector<std::string> dataHeaderContradictions(const DataFileHeader& header, std::uint64_t fileLength);

struct RecordPrefix {
    std::uint8_t status = 0;
    std::uint32_t link = 0;  // deleted chain, or the first memo block
};

std::array<std::uint8_t, recordPrefixSize> encodeRecordPrefix(const RecordPrefix& prefix);
RecordPrefix decodeRecordPrefix(std::span<const std::uint8_t, recordPrefixSize> bytes);

struct FileControlBlock {
    // The header, the authority while the file is open and what
    // writeHeader writes: made from the declaration, then taken from the
    // data file at opening, except for the attributes, the memo name and
    // the change stamp, which stay as the declaration and this program's
    // last change set them.
    DataFileHeader header;
    std::uint32_t descriptorAreaLength = 0;

    // The open file.
    platform::FileHandle handle = 0;
    std::uint16_t scrambleKey = 0;
    std::uint8_t openState = 0;
    std::uint16_t statusFlags = 0;
    FileOperation lastOperation = FileOperation::none;
    RecordPrefix currentPrefix;
    std::uint32_t currentRecord = 0;
    std::uint32_t seqPosition = 0;
    SequenceMode seqMode = SequenceMode::unset;
    std::uint16_t seqKey = 0;
    // The leaf the key-order position rests in, read in place by every
    // step along the leaves.
    KeyNode leafBuffer;
    // Where a record's slot is read to, so that a deleted record leaves the
    // record buffer alone; sized once, so a read allocates nothing.
    std::vector<std::uint8_t> slotBuffer;
    std::uint8_t leafIndex = 0;
    std::uint32_t leafNode = 0;

    // The memo file, for files with attrMemo.
    platform::FileHandle memoHandle = 0;
    std::uint32_t memoFreeHead = 0;
    // The declared memo field (memoLength bytes), owned like the record
    // buffer, and the checksum of its text as last read or written.
    std::span<std::uint8_t> memoField;
    std::uint16_t memoChecksum = 0;

    // The full path of the data file while it is open.
    std::string fullPath;
    // The header's bytes as last read from the data file or written to it,
    // which a failed change puts back.
    std::array<std::uint8_t, dataHeaderSize> headerBytes{};

    // The journal of changes and the batch running, if any.
    JournalState journal;
    BatchState batch;
    // Set by the opening when it set a journal aside instead of applying it.
    std::optional<JournalSetAside> journalSetAside;
    // Set by verify and repair before they open the file: a header that
    // contradicts itself or the file's length is taken as it stands, for
    // verify to report and repair to mend, instead of ending the program.
    bool lenientHeader = false;
    // Set by verify, which looks without changing anything: an interrupted
    // change and a stale lock mark are left as found.
    bool inspectOnly = false;

    // Leaves the key-order position has crossed one after another in one
    // direction since it was last stored otherwise (by a search, at either
    // end, by a change of the key): fewer than the key's nodes in a sound
    // leaf chain, however many reads the crossing took.
    std::uint32_t leafCrossings = 0;
    bool leafCrossingsForward = true;

    // One state per declared key and index, in declaration order.
    std::vector<KeyState> keys;

    // The declaration this block was made from, and the record buffer: the
    // declared record itself, owned by whoever declared the file.
    const FileDeclaration* declaration = nullptr;
    std::span<std::uint8_t> record;
};

// A closed control block for a declaration, with its record buffer.
FileControlBlock makeControlBlock(const FileDeclaration& declaration, std::span<std::uint8_t> record);

// Writes the control block's header at offset 0.
void writeHeader(FileControlBlock& file);

// Reads and checks the header: a short header, a wrong signature or (with an
// owner) a wrong checksum ends the program with 36 and the file's path.
DataFileHeader readHeader(FileControlBlock& file);

// Checks a header that is no longer locked against itself and the file's
// length: a contradiction ends the program with 36 and the file's path,
// unless the file has lenientHeader.
void checkHeaderAgainstFile(FileControlBlock& file, const DataFileHeader& header);

// The control block stands for a file just opened: no current record, no
// reading position, at the start and at the end.
void forgetPosition(FileControlBlock& file);

// Sets the control block's change stamp to now, never equal to the last one.
void stamp(FileControlBlock& file);

// The bytes of a data file's header that no change writes, one after the
// other: the signature, the key count, the field, picture and array counts,
// the record length, the first record's offset, the record name, the
// prefix, the second code and the memo declaration. (Changes write the
// counters, the stamp, the lock mark and the attributes; the memo name is
// written as declared.) Positions of an owned file's scrambled header stay
// where they are, so its bytes compare as well.
std::vector<std::uint8_t> declaredHeaderBytes(std::span<const std::uint8_t, dataHeaderSize> header);

// Where the first record starts as the declaration lays the file out.
std::uint32_t declaredFirstRecordOffset(const FileControlBlock& file);

// Reads the data file as a reader must see it: through the journal's overlay
// (journal_state.h), which an opening to look lays from a valid journal
// beside the file, so that every change the journal acknowledged is seen
// and nothing is written; without one, the file as it stands. Inside a
// batch, the slots it gathered and has not written yet are seen too. The
// bytes read (fewer at the end of the file); a failed read ends the program.
std::size_t readThroughJournal(const FileControlBlock& file, std::uint64_t offset, std::span<std::uint8_t> bytes);

// The data file's length as the same reading sees it.
std::uint64_t dataFileLength(const FileControlBlock& file);

// File offset of record n (n from 1).
std::uint64_t recordPosition(const FileControlBlock& file, std::uint32_t recordNumber);

// Reads the prefix of record n; a short read ends the program with 36.
RecordPrefix readRecordPrefix(FileControlBlock& file, std::uint32_t recordNumber);
std::uint8_t readStatus(FileControlBlock& file, std::uint32_t recordNumber);

// Reads record n, prefix and data, in one transfer: the prefix into
// currentPrefix and, when the record is not deleted, the data into the
// record buffer (unscrambled when the file is encrypted). A deleted record
// leaves the buffer as it was. Returns whether the record is live. A read
// shorter than the prefix, or for a live record shorter than the slot, ends
// the program with 36.
bool readRecordSlot(FileControlBlock& file, std::uint32_t recordNumber);

// Writes currentPrefix and the record buffer as record n. With n = 0 a slot
// is allocated first: the head of the deleted chain when the file reclaims
// deleted slots and the head really is deleted, else a new slot at the end.
// Returns the record number written.
std::uint32_t writeRecord(FileControlBlock& file, std::uint32_t recordNumber);

// Sets or clears recHeld of record n on disk, writing that one byte only.
void markHeld(FileControlBlock& file, std::uint32_t recordNumber);
void markReleased(FileControlBlock& file, std::uint32_t recordNumber);

// Forces the data file to the disk; commitKeys does the same for its open
// key files (indexes aside). A failure ends the program.
void commit(FileControlBlock& file);
void commitKeys(FileControlBlock& file);

// Forces the open key files (indexes aside) to the disk with the plain
// calls, whatever write through says: the handle whose commit failed, if one
// did, and nothing is reported.
std::optional<platform::FileHandle> commitOpenKeyFiles(const FileControlBlock& file);

// The path of the open data file, for reports.
std::string dataFilePath(const FileControlBlock& file);

}  // namespace cantidex::files
