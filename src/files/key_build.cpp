#include "files/key_build.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "files/errors.h"
#include "files/file_names.h"
#include "files/key_sort.h"
#include "files/little_endian.h"
#include "files/open_close.h"
#include "files/open_files.h"
#include "files/scramble.h"
#include "platform/dos_errors.h"
#include "platform/name_case.h"

namespace cantidex::files {

namespace {

std::size_t sortAreaBytes = defaultSortAreaBytes;
BuildProgress buildProgress = nullptr;

// The data file is read in blocks of whole records of about this size.
constexpr std::size_t transferBytes = 64 * 1024;
// Consecutive nodes are written together, up to this many at a time.
constexpr std::size_t nodesPerWrite = 128;
// Each sort entry is counted with 8 bytes of bookkeeping besides its own
// bytes, so a limit gives the same runs however the entries are kept.
constexpr std::size_t sortEntryOverhead = 8;

// How a build ends early: the code and subject of its fatal report, and the
// operating-system error of the call that failed, for the report's last line
// (the clean-up that comes first makes calls of its own).
struct BuildFailure {
    std::uint16_t code;
    std::string subject;
    platform::DosErrorState dos;
};

[[noreturn]] void failBuild(std::uint16_t code) {
    throw BuildFailure{code, std::string(subject::build), platform::dosErrorState()};
}

// A failed call gives the operating system's error; a call that worked but
// moved too little (a short read has no error of its own) gives `otherwise`.
[[noreturn]] void failWithDosError(std::uint16_t otherwise) { failBuild(dosError() != 0 ? dosError() : otherwise); }

// A file the build holds open: the new key file or the temporary file. It is
// registered while open so that the end of the program closes it in any case.
struct BuildFile {
    std::string path;
    platform::FileHandle handle = 0;

    bool isOpen() const { return handle != 0; }

    // Creates (or truncates) the file; false when the system refuses.
    bool create() {
        const auto created = platform::dosCreate(path);
        if (!created) return false;
        handle = *created;
        registerOpenFile(handle, path, nullptr, OpenFileKind::other);
        return true;
    }

    void close() {
        if (!isOpen()) return;
        unregisterOpenFile(handle);
        platform::dosClose(handle);
        handle = 0;
    }

    void closeAndDelete() {
        if (!isOpen()) return;
        close();
        platform::dosDelete(path);
    }
};

// Writes at an offset; a failure ends the build with `failure`, or with the
// operating system's error when `failure` is 0.
void putBytes(const BuildFile& file, std::uint64_t offset, std::span<const std::uint8_t> bytes, std::uint16_t failure) {
    if (platform::dosWriteAt(file.handle, offset, bytes)) return;
    if (failure != 0) failBuild(failure);
    failWithDosError(errAccessDenied);
}

// Reads at an offset; nothing when the call fails, else the bytes read.
std::optional<std::size_t> getBytes(platform::FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    return platform::dosReadAt(handle, offset, buffer);
}

template <typename T>
void allocate(std::vector<T>& buffer, std::size_t size) {
    try {
        buffer.assign(size, T{});
    } catch (const std::bad_alloc&) {
        failBuild(errInsufficientMemory);
    }
}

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

// Writes nodes at their numbers, gathering consecutive ones into one write.
class NodeWriter {
public:
    explicit NodeWriter(const BuildFile& file) : file_(file) { allocate(batch_, nodesPerWrite * keyNodeSize); }

    void put(const KeyNode& node, std::uint32_t number) {
        if (count_ > 0 && (number != first_ + count_ || count_ == nodesPerWrite)) flush();
        if (count_ == 0) first_ = number;
        std::copy(node.bytes.begin(), node.bytes.end(), batch_.begin() + static_cast<std::ptrdiff_t>(count_ * keyNodeSize));
        ++count_;
    }

    void flush() {
        if (count_ == 0) return;
        putBytes(file_, std::uint64_t{first_} * keyNodeSize, std::span<const std::uint8_t>(batch_).first(count_ * keyNodeSize), 0);
        count_ = 0;
    }

private:
    const BuildFile& file_;
    std::vector<std::uint8_t> batch_;
    std::uint32_t first_ = 0;
    std::size_t count_ = 0;
};

// Gives a node of a level its place: neighbours within the level and the
// parent, the node of the level above that takes every M consecutive nodes.
void link(KeyNode& node, std::uint32_t index, const TreeShape& shape, std::size_t level, std::uint8_t maxEntries) {
    const std::uint32_t first = shape.firstNodeOf(level);
    const std::uint32_t count = shape.levelNodes[level];
    node.setPrevious(index == 0 ? 0 : first + index - 1);
    node.setNext(index + 1 == count ? 0 : first + index + 1);
    const bool root = level + 1 == shape.levelNodes.size();
    node.setParent(root ? 0 : shape.firstNodeOf(level + 1) + index / maxEntries);
}

// The leaves, written as the sorted entries come, every one but the last
// full. What they tell the header, and whether equal values met, is kept.
class LeafWriter final : public SortOutput {
public:
    LeafWriter(const BuildFile& keyFile, std::uint8_t maxEntries, std::size_t entrySize, bool duplicatesAllowed)
        : keyFile_(keyFile), maxEntries_(maxEntries), entrySize_(entrySize), duplicatesAllowed_(duplicatesAllowed) {}

    void begin(std::uint32_t total) override {
        total_ = total;
        if (total == 0) return;
        // A node must take two entries for the levels to narrow to a root.
        if (maxEntries_ < 2 && total > 1) failBuild(errInvalidKeyDeclaration);
        shape_ = treeShapeFor(total, maxEntries_);
        writer_.emplace(keyFile_);
    }

    void take(std::uint32_t record, std::span<const std::uint8_t> value) override {
        if (written_ == total_) failBuild(errInvalidKeyDeclaration);
        if (written_ == 0) firstRecord_ = record;
        if (!duplicatesAllowed_ && !duplicates_) {
            if (written_ > 0 && compareKeyValues(value, previousValue_) == 0) duplicates_ = true;
            previousValue_.assign(value.begin(), value.end());
        }
        const auto entry = node_.entry(inLeaf_, entrySize_);
        putU32(entry, 0, record);
        std::copy(value.begin(), value.end(), entry.begin() + keyPointerSize);
        lastRecord_ = record;
        ++written_;
        ++inLeaf_;
        if (inLeaf_ == maxEntries_ || written_ == total_) {
            node_.setCount(inLeaf_);
            link(node_, leaf_, shape_, 0, maxEntries_);
            writer_->put(node_, shape_.firstNodeOf(0) + leaf_);
            node_ = KeyNode{};
            inLeaf_ = 0;
            ++leaf_;
        }
    }

    // Once the sort has given every entry: the last leaves go to the file.
    void finish() {
        if (written_ != total_) failBuild(errInvalidKeyDeclaration);
        if (writer_) writer_->flush();
    }

    std::uint32_t total() const { return total_; }
    const TreeShape& shape() const { return shape_; }
    NodeWriter& writer() { return *writer_; }
    std::uint32_t firstRecord() const { return firstRecord_; }
    std::uint32_t lastRecord() const { return lastRecord_; }
    bool duplicates() const { return duplicates_; }

private:
    const BuildFile& keyFile_;
    std::uint8_t maxEntries_;
    std::size_t entrySize_;
    bool duplicatesAllowed_;
    std::uint32_t total_ = 0;
    TreeShape shape_;
    std::optional<NodeWriter> writer_;
    KeyNode node_;             // the leaf being filled
    std::uint8_t inLeaf_ = 0;  // entries in it
    std::uint32_t leaf_ = 0;   // its place among the leaves
    std::uint32_t written_ = 0;
    std::uint32_t firstRecord_ = 0;
    std::uint32_t lastRecord_ = 0;
    bool duplicates_ = false;
    std::vector<std::uint8_t> previousValue_;
};

// Each node above the leaves holds the last entry of each of its children,
// pointing at the child; the children are read back a group at a time.
void writeUpperLevels(const BuildFile& keyFile, NodeWriter& writer, const TreeShape& shape, std::uint8_t maxEntries,
                      std::size_t entrySize) {
    std::vector<std::uint8_t> group;
    allocate(group, std::size_t{maxEntries} * keyNodeSize);
    for (std::size_t level = 1; level < shape.levelNodes.size(); ++level) {
        const std::uint32_t below = shape.levelNodes[level - 1];
        const std::uint32_t firstBelow = shape.firstNodeOf(level - 1);
        for (std::uint32_t index = 0; index < shape.levelNodes[level]; ++index) {
            const std::uint32_t firstChild = firstBelow + index * maxEntries;
            const std::uint32_t children = std::min<std::uint32_t>(maxEntries, below - index * maxEntries);
            const auto want = std::span(group).first(children * keyNodeSize);
            const auto got = getBytes(keyFile.handle, std::uint64_t{firstChild} * keyNodeSize, want);
            if (!got || *got < want.size()) failWithDosError(errInvalidKeyFile);
            KeyNode node;
            for (std::uint32_t c = 0; c < children; ++c) {
                const auto child = want.subspan(c * keyNodeSize, keyNodeSize);
                const std::uint8_t childCount = child[0];
                if (childCount == 0 || keyNodePrefixSize + childCount * entrySize > keyNodeSize) failBuild(errInvalidKeyFile);
                const auto last = child.subspan(keyNodePrefixSize + (childCount - 1) * entrySize, entrySize);
                std::copy(last.begin(), last.end(), node.entry(c, entrySize).begin());
                node.setPointer(c, entrySize, firstChild + c);
            }
            node.setCount(static_cast<std::uint8_t>(children));
            link(node, index, shape, level, maxEntries);
            writer.put(node, shape.firstNodeOf(level) + index);
        }
        writer.flush();
    }
}

// One key's build from start to end. The new key file is written beside the
// old one (HYMNS1.K01.NEW beside HYMNS1.K01) and takes its name only once it
// is complete and on disk, so that a build that fails or is killed leaves
// the old key file as it was. Whatever way it ends, the temporary file is
// closed and deleted, and so is an unfinished new key file.
class KeyBuild {
public:
    KeyBuild(FileControlBlock& file, KeyState& key) : file_(file), key_(key) {
        key.path = platform::resolveNameCase(keyFileName(file.fullPath, key.ordinal, key.isIndex()));
        keyFile_.path = key.path + ".NEW";
        runFile_.path = platform::resolveNameCase(withExtension(key.path, ".KTP"));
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
        const std::size_t perBlock = std::max<std::size_t>(1, transferBytes / recordLength);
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
        putBytes(keyFile_, keyNodeSize, emptyNode, 0);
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
        errorState().errorCode = failure.code;
        raiseFatal(failure.subject, failure.code);
    } catch (const std::bad_alloc&) {
        errorState().errorCode = errInsufficientMemory;
        raiseFatal(subject::build, errInsufficientMemory);
    }
    file.statusFlags &= static_cast<std::uint16_t>(~statusCurrentLoaded);
    if (const std::uint16_t code = openKeyFile(file, key); code != 0) {
        errorState().errorCode = code;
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

std::uint32_t TreeShape::firstNodeOf(std::size_t level) const {
    std::uint32_t first = 1;
    for (std::size_t above = level + 1; above < levelNodes.size(); ++above) first += levelNodes[above];
    return first;
}

TreeShape treeShapeFor(std::uint32_t entries, std::uint8_t maxEntries) {
    TreeShape shape;
    // A node of one entry could never narrow a level; the build refuses
    // such keys before it asks for a shape of more than one entry.
    const std::uint32_t perNode = std::max<std::uint32_t>(maxEntries, 2);
    std::uint32_t nodes = std::max<std::uint32_t>(1, (entries + perNode - 1) / perNode);
    shape.levelNodes.push_back(nodes);
    while (nodes > 1) {
        nodes = (nodes + perNode - 1) / perNode;
        shape.levelNodes.push_back(nodes);
    }
    for (const std::uint32_t count : shape.levelNodes) shape.totalNodes += count;
    return shape;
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
