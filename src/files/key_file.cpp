#include "files/key_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "files/errors.h"
#include "files/file_io.h"
#include "files/little_endian.h"
#include "files/open_files.h"
#include "files/read_counts.h"
#include "platform/dos_errors.h"

namespace cantidex::files {

namespace {

constexpr char base36Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

void checkNodeNumber(KeyState& key, std::uint32_t number, std::string_view operationText) {
    if (number == 0 || number > key.header.nodes) keyFileDamaged(key, operationText);
}

}  // namespace

void setKeyFileAside(const KeyState& key) {
    if (key.lenientHeader || key.path.empty()) return;
    const platform::DosErrorState reported = platform::dosErrorState();
    if (platform::dosRename(key.path, key.path + ".BAD")) platform::dosCommitFolder(key.path);
    platform::dosErrorState() = reported;
}

namespace {

// The field a component reads, or a declaration that names no field.
const FieldDeclaration* componentField(const FileDeclaration& file, const KeyComponentDeclaration& component) {
    if (component.fieldNumber == 0 || component.fieldNumber > file.fields.size()) return nullptr;
    return &file.fields[component.fieldNumber - 1];
}

std::uint8_t componentType(const FileDeclaration& file, const KeyComponentDeclaration& component) {
    const FieldDeclaration* field = componentField(file, component);
    return field ? field->type : component.type;
}

// Appends the order-preserving bytes of one component's value.
void encodeComponent(std::uint8_t type, bool upperCase, std::span<const std::uint8_t> field, std::span<std::uint8_t> out) {
    const std::size_t length = out.size();
    if (isCharacterType(type)) {
        // Without a branch per byte, so that the loop runs many bytes at once.
        const std::uint8_t fold = upperCase ? 0x20 : 0;
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t byte = field[i];
            const bool lower = static_cast<std::uint8_t>(byte - 'a') < 26;
            out[i] = static_cast<std::uint8_t>(byte - (lower ? fold : 0));
        }
        return;
    }
    switch (type) {
        case fieldTypeShort:
        case fieldTypeLong:
        case fieldTypeReal: {
            // Stored little-endian: the key takes them most significant first.
            for (std::size_t i = 0; i < length; ++i) out[i] = field[length - 1 - i];
            const bool negativeReal = type == fieldTypeReal && (out[0] & 0x80) != 0;
            if (negativeReal)
                for (auto& byte : out) byte = static_cast<std::uint8_t>(~byte);
            else
                out[0] ^= 0x80;
            return;
        }
        case fieldTypeDecimal: {
            std::copy_n(field.begin(), length, out.begin());
            if ((out[0] & 0x80) != 0)
                for (auto& byte : out) byte = static_cast<std::uint8_t>(~byte);
            else
                out[0] |= 0x80;
            return;
        }
        default:  // byte, and any type without an encoding of its own
            std::copy_n(field.begin(), length, out.begin());
    }
}

// Whether one encoded component holds the empty value of its type.
bool componentIsEmpty(std::uint8_t type, std::span<const std::uint8_t> encoded) {
    if (isCharacterType(type)) {
        // Blanks up to the end or to a zero byte, the first other byte
        // deciding at once.
        for (const std::uint8_t byte : encoded) {
            if (byte == 0) return true;
            if (byte != ' ') return false;
        }
        return true;
    }
    const auto allZeroFrom = [&encoded](std::size_t from) {
        return std::all_of(encoded.begin() + static_cast<std::ptrdiff_t>(from), encoded.end(),
                           [](std::uint8_t byte) { return byte == 0; });
    };
    switch (type) {
        case fieldTypeShort:
        case fieldTypeLong:
            return encoded[0] == 0x80 && allZeroFrom(1);
        case fieldTypeReal:
            // Positive zero encodes as 80 00 ...; negative zero as 7F FF ... FF.
            return (encoded[0] == 0x80 && allZeroFrom(1)) ||
                   (encoded[0] == 0x7F && std::all_of(encoded.begin() + 1, encoded.end(), [](std::uint8_t b) { return b == 0xFF; }));
        case fieldTypeDecimal: {
            // Undo the encoding, then zero is all zero bytes with or without
            // the sign bit in the first.
            std::vector<std::uint8_t> stored(encoded.begin(), encoded.end());
            if ((stored[0] & 0x80) != 0)
                stored[0] &= 0x7F;
            else
                for (auto& byte : stored) byte = static_cast<std::uint8_t>(~byte);
            return (stored[0] & 0x7F) == 0 &&
                   std::all_of(stored.begin() + 1, stored.end(), [](std::uint8_t byte) { return byte == 0; });
        }
        default:
            return allZeroFrom(0);
    }
}

}  // namespace

std::array<std::uint8_t, keyHeaderSize> encodeKeyFileHeader(const KeyFileHeader& header) {
    std::array<std::uint8_t, keyHeaderSize> bytes{};
    putU32(bytes, 0, header.root);
    putU32(bytes, 4, header.entries);
    putU32(bytes, 8, header.nodes);
    putU32(bytes, 12, header.lastLeaf);
    putU32(bytes, 16, header.lastRecord);
    putU32(bytes, 20, header.firstRecord);
    putU32(bytes, 24, 0);
    bytes[28] = header.attributes;
    bytes[29] = header.maxEntries;
    bytes[30] = header.componentCount;
    putU16(bytes, 31, header.entrySize);
    putU16(bytes, 33, header.depth);
    return bytes;
}

KeyFileHeader decodeKeyFileHeader(std::span<const std::uint8_t, keyHeaderSize> bytes) {
    KeyFileHeader header;
    header.root = getU32(bytes, 0);
    header.entries = getU32(bytes, 4);
    header.nodes = getU32(bytes, 8);
    header.lastLeaf = getU32(bytes, 12);
    header.lastRecord = getU32(bytes, 16);
    header.firstRecord = getU32(bytes, 20);
    header.attributes = bytes[28];
    header.maxEntries = bytes[29];
    header.componentCount = bytes[30];
    header.entrySize = getU16(bytes, 31);
    header.depth = getU16(bytes, 33);
    return header;
}

std::vector<std::string> keyHeaderContradictions(const KeyFileHeader& header, std::uint64_t fileLength) {
    const auto text = [](std::uint64_t n) { return std::to_string(n); };
    std::vector<std::string> problems;
    const bool entriesFit = header.entrySize > keyPointerSize && maxEntriesFor(header.entrySize) > 0;
    if (!entriesFit)
        problems.push_back("the entry size " + text(header.entrySize) + " leaves no room for a key value in a node");
    else if (header.maxEntries != maxEntriesFor(header.entrySize))
        problems.push_back("the header's " + text(header.maxEntries) + " entries a node are not the " +
                           text(maxEntriesFor(header.entrySize)) + " that entries of " + text(header.entrySize) + " bytes fill");
    // Block 0 holds the header; node n is block n.
    const std::uint64_t nodesInFile = fileLength / keyNodeSize == 0 ? 0 : fileLength / keyNodeSize - 1;
    if (header.nodes == 0)
        problems.push_back("the header counts no nodes");
    else if (header.nodes > nodesInFile)
        problems.push_back("the header counts " + text(header.nodes) + " nodes, the file holds " + text(nodesInFile));
    const auto isNode = [&header](std::uint32_t number) { return number >= 1 && number <= header.nodes; };
    if (!isNode(header.root)) problems.push_back("the root " + text(header.root) + " is not one of the " + text(header.nodes) + " nodes");
    if (!isNode(header.lastLeaf))
        problems.push_back("the last leaf " + text(header.lastLeaf) + " is not one of the " + text(header.nodes) + " nodes");
    // Every level of a tree holds at least one node of its own.
    if (header.depth == 0)
        problems.push_back("the depth is 0");
    else if (header.depth > header.nodes)
        problems.push_back("a depth of " + text(header.depth) + " needs more than the " + text(header.nodes) + " nodes");
    if (entriesFit && std::uint64_t{header.entries} > std::uint64_t{header.nodes} * maxEntriesFor(header.entrySize))
        problems.push_back("the " + text(header.entries) + " entries do not fit in " + text(header.nodes) + " nodes");
    return problems;
}

std::uint32_t KeyNode::next() const { return getU32(bytes, keyNodeNextOffset); }
void KeyNode::setNext(std::uint32_t node) { putU32(bytes, keyNodeNextOffset, node); }
std::uint32_t KeyNode::previous() const { return getU32(bytes, keyNodePreviousOffset); }
void KeyNode::setPrevious(std::uint32_t node) { putU32(bytes, keyNodePreviousOffset, node); }
std::uint32_t KeyNode::parent() const { return getU32(bytes, keyNodeParentOffset); }
void KeyNode::setParent(std::uint32_t node) { putU32(bytes, keyNodeParentOffset, node); }

std::span<std::uint8_t> KeyNode::entry(std::size_t index, std::size_t entrySize) {
    return std::span(bytes).subspan(keyNodePrefixSize + index * entrySize, entrySize);
}

std::span<const std::uint8_t> KeyNode::entry(std::size_t index, std::size_t entrySize) const {
    return std::span(bytes).subspan(keyNodePrefixSize + index * entrySize, entrySize);
}

std::uint32_t KeyNode::pointer(std::size_t index, std::size_t entrySize) const { return getU32(entry(index, entrySize), 0); }

void KeyNode::setPointer(std::size_t index, std::size_t entrySize, std::uint32_t pointer) {
    putU32(entry(index, entrySize), 0, pointer);
}

std::span<const std::uint8_t> KeyNode::keyValue(std::size_t index, std::size_t entrySize) const {
    return entry(index, entrySize).subspan(keyPointerSize);
}

std::string keyFileName(const std::string& dataFilePath, unsigned ordinal, bool index) {
    const auto slash = dataFilePath.find_last_of('/');
    const auto dot = dataFilePath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string path = hasExtension ? dataFilePath.substr(0, dot) : dataFilePath;
    path += '.';
    path += index ? 'I' : 'K';
    path += base36Digits[(ordinal / 36) % 36];
    path += base36Digits[ordinal % 36];
    return path;
}

std::vector<std::uint8_t> initialKeyFile(const KeyDeclaration& key) {
    KeyFileHeader header;
    header.root = 1;
    header.nodes = 1;
    header.lastLeaf = 1;
    header.attributes = key.attributes;
    header.componentCount = static_cast<std::uint8_t>(key.components.size());
    header.entrySize = static_cast<std::uint16_t>(key.keyLength + keyPointerSize);
    header.maxEntries = maxEntriesFor(header.entrySize);
    header.depth = 1;
    std::vector<std::uint8_t> blocks(2 * keyNodeSize, 0);
    const auto bytes = encodeKeyFileHeader(header);
    std::copy(bytes.begin(), bytes.end(), blocks.begin());
    return blocks;
}

void NodeCache::unlink(std::uint32_t at) {
    Slot& slot = slots_[at];
    (slot.newer == none ? newest_ : slots_[slot.newer].older) = slot.older;
    (slot.older == none ? oldest_ : slots_[slot.older].newer) = slot.newer;
    slot.newer = slot.older = none;
}

void NodeCache::makeNewest(std::uint32_t at) {
    Slot& slot = slots_[at];
    slot.older = newest_;
    slot.newer = none;
    (newest_ == none ? oldest_ : slots_[newest_].newer) = at;
    newest_ = at;
}

const KeyNode* NodeCache::find(std::uint32_t number) {
    const auto found = where_.find(number);
    if (found == where_.end()) return nullptr;
    unlink(found->second);
    makeNewest(found->second);
    return &slots_[found->second].node;
}

void NodeCache::keep(std::uint32_t number, const KeyNode& node) {
    std::uint32_t at = none;
    if (const auto found = where_.find(number); found != where_.end()) {
        at = found->second;
        unlink(at);
    } else if (!freeSlots_.empty()) {
        at = freeSlots_.back();
        freeSlots_.pop_back();
    } else if (slots_.size() < capacity) {
        at = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        // The node used longest ago gives way.
        at = oldest_;
        unlink(at);
        where_.erase(slots_[at].number);
    }
    slots_[at].number = number;
    slots_[at].node = node;
    where_[number] = at;
    makeNewest(at);
}

void NodeCache::forget(std::uint32_t number) {
    const auto found = where_.find(number);
    if (found == where_.end()) return;
    unlink(found->second);
    freeSlots_.push_back(found->second);
    where_.erase(found);
}

void NodeCache::clear() {
    slots_.clear();
    freeSlots_.clear();
    where_.clear();
    newest_ = oldest_ = none;
}

void keyFileDamaged(KeyState& key, std::string_view operationText) {
    key.nodeCache.clear();
    const std::string registered = nameOfOpenFile(key.handle, {});
    setKeyFileAside(key);
    raiseFatal(registered.empty() ? std::string(operationText) : registered, errInvalidKeyFile);
}

std::uint16_t READKEYHDR(KeyState& key) {
    // Loading the header starts every opening: nothing cached from a file
    // that was open under this state before may stand for this one's nodes.
    key.nodeCache.clear();
    std::array<std::uint8_t, keyHeaderSize> bytes{};
    std::size_t got;
    std::uint64_t length;
    try {
        got = readAt(key.handle, 0, bytes);
        length = fileLength(key.handle);
    } catch (...) {
        key.open = false;
        throw;
    }
    if (got < keyHeaderSize) {
        key.open = false;
        return errInvalidKeyFile;
    }
    const KeyFileHeader header = decodeKeyFileHeader(bytes);
    if (header.entrySize < keyPointerSize || header.entrySize - keyPointerSize != key.keyLength()) {
        key.open = false;
        return errKeyEntrySizeMismatch;
    }
    if (!key.lenientHeader && !keyHeaderContradictions(header, length).empty()) {
        key.open = false;
        return errInvalidKeyFile;
    }
    key.header = header;
    key.hintLeaf = 0;
    return 0;
}

// The header as written: the open file's copy, with the component count
// and entry size its declaration gives.
KeyFileHeader headerAsWritten(const KeyState& key) {
    KeyFileHeader header = key.header;
    header.componentCount = static_cast<std::uint8_t>(key.declaration->components.size());
    header.entrySize = key.entrySize();
    return header;
}

void WRITEKEYHDR(KeyState& key) {
    writeAt(key.handle, 0, encodeKeyFileHeader(headerAsWritten(key)));
}

void GETNODE(KeyState& key, KeyNode& node, std::uint32_t number) {
    checkNodeNumber(key, number, subject::getNode);
    if (number == key.header.root) {
        node = key.rootBuffer;
        return;
    }
    if (const KeyNode* cached = key.nodeCache.find(number)) {
        node = *cached;
        return;
    }
    ++readCounts().nodeReads;
    if (readAt(key.handle, keyNodePosition(number), node.bytes) < keyNodeSize) {
        // The read worked but the file ends inside the node: the key file is
        // damaged, and there is no operating-system error to show.
        keyFileDamaged(key, subject::getNode);
    }
    key.nodeCache.keep(number, node);
}

void PUTNODE(KeyState& key, const KeyNode& node, std::uint32_t number) {
    checkNodeNumber(key, number, subject::putNode);
    // The old copy goes before the write: a write that fails part-way leaves
    // the node to be read from the file again. A node that is the root now
    // is held in the root buffer; once another node is the root, it is read
    // from the file afresh.
    key.nodeCache.forget(number);
    if (number == key.header.root) key.rootBuffer = node;
    writeAt(key.handle, keyNodePosition(number), node.bytes);
    if (number != key.header.root) key.nodeCache.keep(number, node);
}

void putNodeField(KeyState& key, std::uint32_t number, std::size_t offset, std::uint32_t value) {
    std::optional<KeyNode> cached;
    if (const KeyNode* found = key.nodeCache.find(number)) cached = *found;
    key.nodeCache.forget(number);
    std::array<std::uint8_t, 4> bytes{};
    putU32(bytes, 0, value);
    writeAt(key.handle, keyNodePosition(number) + offset, bytes);
    if (number == key.header.root) putU32(key.rootBuffer.bytes, offset, value);
    if (!cached) return;
    putU32(cached->bytes, offset, value);
    key.nodeCache.keep(number, *cached);
}

void readRootNode(KeyState& key) {
    const bool inTree = key.header.root != 0 && key.header.root <= key.header.nodes;
    if (inTree) ++readCounts().nodeReads;
    const bool read = inTree && readAt(key.handle, keyNodePosition(key.header.root), key.rootBuffer.bytes) == keyNodeSize;
    if (!read) key.rootBuffer = {};
    // A root that counts more entries than a node holds is as unreadable:
    // its entries would lie past its 512 bytes. Leniently it is kept as read,
    // for verify to name.
    if (read && key.rootBuffer.count() <= maxEntriesFor(key.entrySize())) return;
    if (!key.lenientHeader) keyFileDamaged(key, subject::open);
}

void MAKEKEY(const FileDeclaration& file, const KeyDeclaration& key, std::span<const std::uint8_t> record,
             std::span<std::uint8_t> value) {
    const bool upperCase = (key.attributes & keyUpperCase) != 0;
    std::size_t at = 0;
    for (const auto& component : key.components) {
        const FieldDeclaration* field = componentField(file, component);
        const std::size_t offset = field ? field->offset : component.offset;
        const std::size_t length = component.length;
        if (at + length > value.size() || offset + length > record.size()) break;
        encodeComponent(componentType(file, component), upperCase, record.subspan(offset, length), value.subspan(at, length));
        at += length;
    }
}

bool BLANKKEY(const FileDeclaration& file, const KeyDeclaration& key, std::span<const std::uint8_t> value) {
    std::size_t at = 0;
    for (const auto& component : key.components) {
        const std::size_t length = component.length;
        if (at + length > value.size()) break;
        if (!componentIsEmpty(componentType(file, component), value.subspan(at, length))) return false;
        at += length;
    }
    return true;
}

int compareKeyValues(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right) {
    const std::size_t length = std::min(left.size(), right.size());
    const int order = length == 0 ? 0 : std::memcmp(left.data(), right.data(), length);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int compareEntries(std::span<const std::uint8_t> leftValue, std::uint32_t leftRecord,
                   std::span<const std::uint8_t> rightValue, std::uint32_t rightRecord) {
    const int order = compareKeyValues(leftValue, rightValue);
    if (order != 0) return order;
    return leftRecord < rightRecord ? -1 : leftRecord > rightRecord ? 1 : 0;
}

void closeKeyFile(KeyState& key) {
    if (key.handle != 0) {
        unregisterOpenFile(key.handle);
        platform::dosClose(key.handle);
    }
    key.handle = 0;
    key.open = false;
    // What the file may become before it is opened again (rebuilt, removed
    // after a failed change, replaced by another program) is read afresh.
    key.nodeCache.clear();
}

}  // namespace cantidex::files
