#include "files/repair.h"

#include <algorithm>
#include <vector>

#include "files/change_lock.h"
#include "files/errors.h"
#include "files/file_io.h"
#include "files/little_endian.h"

namespace cantidex::files {

namespace {

// How many slots are read in one transfer while the status bytes are counted.
constexpr std::size_t slotsPerRead = 256;

struct SlotCensus {
    std::vector<std::uint32_t> deleted;  // ascending
    std::uint32_t highestLive = 0;
    std::uint32_t lowestLive = 0;
};

SlotCensus takeCensus(FileControlBlock& file, std::uint32_t slots) {
    SlotCensus census;
    std::vector<std::uint8_t> block;
    for (std::uint32_t first = 1; first <= slots; first += slotsPerRead) {
        const std::uint32_t count = std::min<std::uint32_t>(slotsPerRead, slots - first + 1);
        block.resize(std::size_t{count} * file.header.recordLength);
        if (readAt(file.handle, recordPosition(file, first), block) < block.size()) raiseFatal(dataFilePath(file), errInvalidDataFile);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t r = first + i;
            if ((block[std::size_t{i} * file.header.recordLength] & recDeleted) != 0) {
                census.deleted.push_back(r);
                continue;
            }
            census.highestLive = r;
            if (census.lowestLive == 0) census.lowestLive = r;
        }
    }
    return census;
}

// Whether the chain from the header's head visits every deleted record once
// and nothing else. The walk takes at most as many steps as there are
// deleted records, so a damaged chain cannot hold it.
bool chainIsSound(FileControlBlock& file, const SlotCensus& census) {
    std::vector<bool> seen(census.deleted.size(), false);
    std::uint32_t r = file.header.deletedHead;
    for (std::size_t step = 0; step < census.deleted.size(); ++step) {
        const auto at = std::lower_bound(census.deleted.begin(), census.deleted.end(), r);
        if (r == 0 || at == census.deleted.end() || *at != r) return false;
        const auto index = static_cast<std::size_t>(at - census.deleted.begin());
        if (seen[index]) return false;
        seen[index] = true;
        r = readRecordPrefix(file, r).link;
    }
    return r == 0;
}

// Links the deleted records in ascending order, the lowest at the head, so
// that new records fill the lowest free slots first. Only the links are
// written; a record's status and data stay as they are.
void rebuildChain(FileControlBlock& file, const SlotCensus& census) {
    for (std::size_t i = 0; i < census.deleted.size(); ++i) {
        const std::uint32_t r = census.deleted[i];
        const std::uint32_t next = i + 1 < census.deleted.size() ? census.deleted[i + 1] : 0;
        std::array<std::uint8_t, 4> link{};
        putU32(link, 0, next);
        writeAt(file.handle, recordPosition(file, r) + 1, link);
    }
    file.header.deletedHead = census.deleted.empty() ? 0 : census.deleted.front();
}

}  // namespace

RepairOutcome REPAIR(FileControlBlock& file) {
    const ChangeLock lock(file);
    RepairOutcome outcome;
    const std::uint64_t length = fileLength(file.handle);
    if (length < file.header.firstRecordOffset || file.header.recordLength <= recordPrefixSize) raiseFatal(dataFilePath(file), errInvalidDataFile);
    const std::uint64_t wholeSlots = (length - file.header.firstRecordOffset) / file.header.recordLength;
    if (wholeSlots > 0xFFFFFFFFu) raiseFatal(dataFilePath(file), errInvalidDataFile);
    outcome.slots = static_cast<std::uint32_t>(wholeSlots);
    // A slot cut short can only be a record whose adding never finished.
    const std::uint64_t wholeLength = file.header.firstRecordOffset + wholeSlots * file.header.recordLength;
    if (length > wholeLength) {
        if (!platform::dosSetLength(file.handle, static_cast<std::uint32_t>(wholeLength))) raiseDosFailure(file.handle);
        outcome.bytesCut = static_cast<std::uint32_t>(length - wholeLength);
    }

    const SlotCensus census = takeCensus(file, outcome.slots);
    outcome.deleted = static_cast<std::uint32_t>(census.deleted.size());
    outcome.live = outcome.slots - outcome.deleted;
    if (!chainIsSound(file, census)) {
        rebuildChain(file, census);
        outcome.chainRebuilt = true;
    }
    outcome.headerRewritten = outcome.chainRebuilt || file.header.recordSlots != outcome.slots || file.header.deletedCount != outcome.deleted ||
                              file.header.highestLive != census.highestLive || file.header.lowestLive != census.lowestLive;
    if (outcome.headerRewritten) {
        file.header.recordSlots = outcome.slots;
        file.header.deletedCount = outcome.deleted;
        file.header.highestLive = census.highestLive;
        file.header.lowestLive = census.lowestLive;
        stamp(file);
        writeHeader(file);
    }
    if (!platform::dosCommit(file.handle)) raiseDosFailure(file.handle);
    return outcome;
}

}  // namespace cantidex::files
