#include "files/key_build.h"

#include <algorithm>
#include <new>
#include <string>

#include "files/change_lock.h"
#include "files/errors.h"
#include "files/file_names.h"
#include "files/key_build_file.h"
#include "files/key_sort.h"
#include "files/key_tree_writer.h"
#include "files/open_close.h"
#include "files/open_files.h"
#include "files/scramble.h"
#include "platform/dos_errors.h"
#include "platform/name_case.h"

namespace cantidex::files {

namespace {

using keybuild::BuildFailure;
using keybuild::BuildFile;
using keybuild::LeafWriter;
using keybuild::allocate;
using keybuild::failBuild;
using keybuild::failWithDosError;
using keybuild::getBytes;
using keybuild::putBytes;

std::size_t sortAreaBytes = defaultSortAreaBytes;
BuildProgress buildProgress = nullptr;

// The data file is read in blocks of whole records of about this size, or
// of a thirty-second of a small sort area, so that the block stays small
// beside the memory the build was given.
constexpr std::size_t transferBytes = 64 * 1024;
std::size_t readBlockBytes() { return std::clamp<std::size_t>(sortAreaBytes / 32, 16 * 1024, transferBytes); }
// Each sort entry is counted with 8 bytes of bookkeeping besides its own
// bytes, so a limit gives the same runs however the entries are kept.
constexpr std::size_t sortEntryOverhead = 8;

// The temporary file as the sort's run store: made when the first run is
// written to it. Any failure to make, write or read it is 42.
class RunFileStore final : public RunStore {
public:
    explicit RunFileStore(BuildFile& file) : file_(file) {}

    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (!file_.isOpen() && (isPathRegistered(file_.path) || !file_.create())) failBuild(errInvalidKeyDeclaration);
        putBytes(file_, offset, bytes, errInvalidKeyDeclaration);
    }

    void read(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
        const auto got = getBytes(file_.handle, offset, bytes);
        if (!got || *got < bytes.size()) failBuild(errInvalidKeyDeclaration);
    }

    [[noreturn]] void damaged() override { failBuild(errInvalidKeyDeclaration); }

private:
    BuildFile& file_;
};

// One key's build from start to end. The new key file is written beside the
// old one (HYMNS1.K01.NEW beside HYMNS1.K01) and takes its name only once it
// is complete and on disk, so that a build that fails or is killed leaves
// the old key file as it was. Whatever way it ends, the temporary file is
// closed and deleted, and so is an unfinished new key file.
class KeyBuild {
public:
    KeyBuild(FileControlBlock& file, KeyState& key) : file_(file), key_(key) {
        key.path = platform::resolveNameCase(keyFileName(file.fullPath, key.ordinal, key.isIndex()));
        keyFile_.path = newKeyFilePath(key.path);
        runFile_.path = platform::resolveNameCase(sortRunFilePath(key.path));
    }

    KeyBuild(const KeyBuild&) = delete;
    KeyBuild& operator=(const KeyBuild&) = delete;

    ~KeyBuild() {
        runFile_.closeAndDelete();
        if (keyFile_.isOpen()) {
            keyFile_.closeAndDelete();
        } else if (!replaced_) {
            platform::dosDelete(keyFile_.path);
        }
    }

    // Builds the key; true when it holds duplicates its stored attributes
    // forbid.
    bool run(std::uint8_t storedAttributes) {
        if (isPathRegistered(key_.path) || isPathRegistered(keyFile_.path)) failBuild(errFileAlreadyOpen);
        if (!keyFile_.create()) failWithDosError(errAccessDenied);
        const KeyDeclaration& declaration = *key_.declaration;
        header_.root = 1;
        header_.lastLeaf = 1;
        header_.attributes = static_cast<std::uint8_t>(declaration.attributes | (key_.isIndex() ? keyKindIndex : 0));
        header_.entrySize = key_.entrySize();
        header_.maxEntries = maxEntriesFor(header_.entrySize);
        header_.componentCount = static_cast<std::uint8_t>(declaration.components.size());

        const std::size_t capacity = sortAreaBytes / (header_.entrySize + sortEntryOverhead);
        if (capacity == 0) failBuild(errInsufficientMemory);
        const bool duplicatesAllowed = (storedAttributes & keyDuplicates) != 0;
        LeafWriter leaves(keyFile_, header_.maxEntries, header_.entrySize, duplicatesAllowed);
        RunFileStore runs(runFile_);
        try {
            sortEntries(key_.keyLength(), capacity, runs, [this](SortInput& entries) { collectEntries(entries); }, leaves);
        } catch (const std::bad_alloc&) {
            failBuild(errInsufficientMemory);
        }
        if (leaves.total() == 0) {
            writeEmptyTree();
            return false;
        }
        leaves.finish();
        runFile_.closeAndDelete();
        writeUpperLevels(keyFile_, leaves.writer(), leaves.shape(), header_.maxEntries, header_.entrySize);
        header_.entries = leaves.total();
        header_.nodes = leaves.shape().totalNodes;
        header_.lastLeaf = leaves.shape().totalNodes;
        header_.firstRecord = leaves.firstRecord();
        header_.lastRecord = leaves.lastRecord();
        header_.depth = leaves.shape().depth();
        writeHeaderBlock();
        return leaves.duplicates();
    }

    // Forces the finished key file to the disk, closes it for good, and puts
    // it in the old one's place; the folder is forced to the disk too, so
    // that the new name stays after a power cut.
    void finish() {
        if (!platform::dosCommit(keyFile_.handle)) failWithDosError(errAccessDenied);
        keyFile_.close();
        runFile_.closeAndDelete();
        // A reader beside sees the old key file or the new one whole, each
        // beside the data file it was made from.
        const ChangeLock lock(file_);
        if (!platform::dosRename(keyFile_.path, key_.path)) failWithDosError(errAccessDenied);
        replaced_ = true;
        if (!platform::dosCommitFolder(key_.path)) failWithDosError(errAccessDenied);
    }

private:
    // Reads every slot once, in large blocks, and gives the sort one entry
    // for each live record with a key value the key keeps.
    void collectEntries(SortInput& entries) {
        const std::size_t recordLength = file_.header.recordLength;
        const std::size_t dataLength = recordLength - recordPrefixSize;
        const std::size_t perBlock = std::max<std::size_t>(1, readBlockBytes() / recordLength);
        std::vector<std::uint8_t> block;
        allocate(block, perBlock * recordLength);
        std::vector<std::uint8_t> value(key_.keyLength());
        const bool blanksKept = (header_.attributes & keyBlanksKept) != 0;
        const bool encrypted = (file_.header.attributes & attrEncrypt) != 0;
        for (std::uint32_t first = 1; first <= file_.header.recordSlots;) {
            const auto inBlock = static_cast<std::uint32_t>(std::min<std::uint64_t>(perBlock, file_.header.recordSlots - first + 1ull));
            const auto want = std::span(block).first(inBlock * recordLength);
            const auto got = getBytes(file_.handle, recordPosition(file_, first), want);
            if (!got) failWithDosError(errInvalidDataFile);
            // The header promises more records than the file holds: the data
            // file is damaged, as the record reader reports it.
            if (*got < want.size()) throw BuildFailure{errInvalidDataFile, dataFilePath(file_), platform::dosErrorState()};
            for (std::uint32_t i = 0; i < inBlock; ++i) {
                const auto slot = want.subspan(i * recordLength, recordLength);
                if ((slot[0] & recDeleted) != 0) continue;
                const auto data = slot.subspan(recordPrefixSize, dataLength);
                if (encrypted) scramble(data, file_.scrambleKey);
                MAKEKEY(*file_.declaration, *key_.declaration, data, value);
                if (!blanksKept && BLANKKEY(*file_.declaration, *key_.declaration, value)) continue;
                entries.add(first + i, value);
            }
            first += inBlock;
            if (buildProgress != nullptr) buildProgress(first - 1, file_.header.recordSlots);
        }
    }

    void writeHeaderBlock() {
        std::array<std::uint8_t, keyNodeSize> block{};
        const auto bytes = encodeKeyFileHeader(header_);
        std::copy(bytes.begin(), bytes.end(), block.begin());
        putBytes(keyFile_, 0, block, 0);
    }

    // An empty key: the header, then node 1 as an empty root leaf.
    void writeEmptyTree() {
        header_.nodes = 1;
        header_.depth = 1;
        writeHeaderBlock();
        const std::array<std::uint8_t, keyNodeSize> emptyNode{};
        putBytes(keyFile_, keyNodePosition(1), emptyNode, 0);
    }

    FileControlBlock& file_;
    KeyState& key_;
    BuildFile keyFile_;
    BuildFile runFile_;
    KeyFileHeader header_;
    bool replaced_ = false;  // the new key file has taken the old one's name
};

// A reading position that rested on the old tree names nodes that no longer
// hold what it remembers: the sequence starts afresh, as just after SET of
// the key without a start value (seqKey holds the ordering key's ordinal).
void restartKeySequence(FileControlBlock& file, const KeyState& key) {
    if (file.seqMode != SequenceMode::keyOrder || file.seqKey != key.ordinal) return;
    file.statusFlags &= static_cast<std::uint16_t>(~(statusAtStart | statusAtEnd | statusStartPending | statusRepeatOnNext |
                                                     statusRepeatOnPrevious | statusLeafChanged | statusPositionedByValue));
    file.leafNode = 0;
    file.leafIndex = 0;
    if (key.header.entries == 0) {
        file.seqPosition = 0;
        file.statusFlags |= statusAtStart | statusAtEnd;
    } else {
        file.statusFlags |= statusStartPending;
    }
    file.statusFlags |= statusRepeatOnNext | statusRepeatOnPrevious | statusPositionedByValue;
}

// Builds one key of an open file; true when it holds forbidden duplicates.
bool buildKey(FileControlBlock& file, KeyState& key) {
    closeKeyFile(key);
    bool duplicates = false;
    try {
        KeyBuild build(file, key);
        duplicates = build.run(key.header.attributes);
        build.finish();
    } catch (const BuildFailure& failure) {
        // The clean-up has run; the report shows the error of the call
        // that failed.
        platform::dosErrorState() = failure.dos;
        raiseFatal(failure.subject, failure.code);
    } catch (const std::bad_alloc&) {
        raiseFatal(subject::build, errInsufficientMemory);
    }
    file.statusFlags &= static_cast<std::uint16_t>(~statusCurrentLoaded);
    if (const std::uint16_t code = openKeyFile(file, key); code != 0) {
        raiseFatal(subject::build, code);
    }
    restartKeySequence(file, key);
    return duplicates;
}

// Opens the file for the build unless it is open already. The build needs the
// file to itself: of the ways this program opens a file, only the read-only
// fallback (taken when the file could not be had for writing) is not that,
// so a file open that way counts as open for sharing and is refused.
void prepareFile(FileControlBlock& file) {
    if (file.declaration == nullptr) raiseFatal(subject::build, errInvalidRecordDeclaration);
    if ((file.openState & openStateOpen) != 0) {
        if ((file.openState & openStateReadOnly) != 0) raiseFatal(subject::build, errExclusiveAccessRequired);
    } else {
        openFile(file, OpenKind::rebuild, subject::build);
    }
    const std::string logPath = platform::resolveNameCase(withExtension(file.fullPath, ".LOG"));
    if (platform::dosExists(logPath)) raiseFatal(logPath, errLogoutAlreadyActive);
}

std::uint16_t finishBuild(bool duplicates) {
    return errorState().errorCode = duplicates ? std::uint16_t{errDuplicateKey} : std::uint16_t{0};
}

}  // namespace

void setSortAreaLimit(std::size_t bytes) { sortAreaBytes = bytes; }
std::size_t sortAreaLimit() { return sortAreaBytes; }

void setBuildProgress(BuildProgress report) { buildProgress = report; }

std::size_t smallestSortArea(const FileControlBlock& file) {
    std::size_t longest = 0;
    for (const KeyState& key : file.keys) longest = std::max<std::size_t>(longest, key.entrySize());
    return longest + sortEntryOverhead;
}

std::uint16_t BUILD(FileControlBlock& file) {
    errorState().errorCode = 0;
    prepareFile(file);
    bool duplicates = false;
    for (auto& key : file.keys) {
        if (key.isIndex()) continue;
        duplicates = buildKey(file, key) || duplicates;
    }
    return finishBuild(duplicates);
}

std::uint16_t BUILD(KeyRef key) {
    errorState().errorCode = 0;
    if (key.file == nullptr || key.index >= key.file->keys.size() || key.state().declaration == nullptr)
        raiseFatal(subject::build, errInvalidRecordDeclaration);
    prepareFile(*key.file);
    return finishBuild(buildKey(*key.file, key.state()));
}

}  // namespace cantidex::files
