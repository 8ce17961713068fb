#include "files/record_scan.h"

#include <algorithm>
#include <vector>

#include "files/scramble.h"

namespace cantidex::files {

namespace {

// Records read in one transfer: large enough that the system calls cost
// little beside the visits, small enough to stay in the cache.
constexpr std::uint32_t recordsPerTransfer = 256;

// The slots the file holds in full as the journal leaves it.
std::uint32_t wholeSlots(const FileControlBlock& file) {
    const std::uint64_t length = dataFileLength(file);
    const std::uint64_t room = length > file.header.firstRecordOffset ? length - file.header.firstRecordOffset : 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(file.header.recordSlots, room / file.header.recordLength));
}

}  // namespace

void visitLiveRecords(const FileControlBlock& file, const LiveRecordVisit& visit) {
    const std::uint32_t slots = wholeSlots(file);
    const std::size_t slotLength = file.header.recordLength;
    const bool scrambled = (file.header.attributes & attrEncrypt) != 0;
    std::vector<std::uint8_t> buffer(std::size_t{recordsPerTransfer} * slotLength);
    for (std::uint32_t first = 1; first <= slots; first += recordsPerTransfer) {
        const std::uint32_t count = std::min(recordsPerTransfer, slots - first + 1);
        const std::span<std::uint8_t> transfer(buffer.data(), std::size_t{count} * slotLength);
        const std::size_t got = readThroughJournal(file, recordPosition(file, first), transfer);
        for (std::uint32_t i = 0; i < count && (i + 1) * slotLength <= got; ++i) {
            const auto slot = transfer.subspan(std::size_t{i} * slotLength, slotLength);
            if ((decodeRecordPrefix(slot.first<recordPrefixSize>()).status & recDeleted) != 0) continue;
            const auto data = slot.subspan(recordPrefixSize, slotLength - recordPrefixSize);
            if (scrambled) scramble(data, file.scrambleKey);
            visit(first + i, data);
        }
    }
}

}  // namespace cantidex::files
