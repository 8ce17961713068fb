#include "hymnal/hymnal_files.h"

#include <array>
#include <memory>

#include "files/open_close.h"

namespace cantidex::hymnal {

namespace {

std::array<std::unique_ptr<HymnalFile>, hymnalCount> files;

HymnalFile& make(int number) {
    auto& slot = files.at(static_cast<std::size_t>(number - 1));
    slot = std::make_unique<HymnalFile>();
    slot->file = files::makeControlBlock(hymnalDeclaration(number), slot->record.bytes);
    return *slot;
}

}  // namespace

HymnalFile& hymnalFile(int number) {
    auto& slot = files.at(static_cast<std::size_t>(number - 1));
    return slot ? *slot : make(number);
}

void resetHymnalFiles() {
    for (auto& slot : files) {
        if (slot) files::releaseFile(slot->file);
        slot.reset();
    }
}

}  // namespace cantidex::hymnal
