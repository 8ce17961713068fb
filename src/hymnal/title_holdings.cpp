#include "hymnal/title_holdings.h"

#include <algorithm>
#include <vector>

#include "files/key_file.h"
#include "files/key_search.h"
#include "files/record_access.h"
#include "hymnal/hymn_record.h"
#include "hymnal/hymnal_files.h"
#include "hymnal/hymnals.h"
#include "hymnal/text_match.h"

namespace cantidex::hymnal {

namespace {

using app::HymnField;

bool isOpen(const files::FileControlBlock& file) { return (file.openState & files::openStateOpen) != 0; }

// The BY_TITLE value of a title, made as the key makes it from a record.
std::vector<std::uint8_t> titleKeyValue(const files::FileControlBlock& file, const files::KeyState& key,
                                        std::span<const std::uint8_t> title) {
    app::HymnRecord record;
    std::copy_n(title.begin(), std::min(title.size(), app::hymnFieldLength), record.field(HymnField::TITLE).begin());
    std::vector<std::uint8_t> value(key.keyLength());
    files::MAKEKEY(*file.declaration, *key.declaration, record.bytes, value);
    return value;
}

// The HYMNBOOK of record n. GET loads the record into the buffer and makes
// it the current one; the block and the buffer are put back as they were,
// so that the browse or form that uses them finds them unchanged.
std::string hymnbookOf(files::FileControlBlock& file, std::uint32_t record) {
    const files::FileControlBlock saved = file;
    const std::vector<std::uint8_t> buffer(file.record.begin(), file.record.end());
    std::string hymnbook;
    if (files::GET(file, record) == 0)
        hymnbook = std::string(trimmed(file.record.subspan(app::fieldOffset(HymnField::HYMNBOOK), app::hymnFieldLength)));
    file = saved;
    std::copy(buffer.begin(), buffer.end(), file.record.begin());
    return hymnbook;
}

void addHoldings(int number, files::FileControlBlock& file, std::span<const std::uint8_t> title,
                 std::vector<TitleHolding>& holdings) {
    if (!isOpen(file) || file.keys.empty() || !file.keys[0].open) return;
    files::KeyState& key = file.keys[0];
    const std::vector<std::uint8_t> value = titleKeyValue(file, key, title);
    // The first entry of the title, then each next one: the search by value
    // and record number finds the entry at or after the record given.
    files::KeySearchResult found = files::FINDKEY(key, value, 0, false);
    for (std::uint32_t steps = 0; steps <= key.header.entries; ++steps) {
        if (found.outcome == files::SearchOutcome::pastEnd) return;
        const auto entryValue = found.buffer.keyValue(found.index, key.entrySize());
        if (!std::equal(entryValue.begin(), entryValue.end(), value.begin(), value.end())) return;
        holdings.push_back({number, found.record, hymnbookOf(file, found.record)});
        found = files::FINDKEY(key, value, found.record + 1, true);
    }
}

}  // namespace

std::vector<TitleHolding> hymnalsHoldingTitle(std::span<const std::uint8_t> title, const OpenHymnal& openHymnal) {
    std::vector<TitleHolding> holdings;
    for (int number = 1; number <= static_cast<int>(app::hymnalCount); ++number)
        if (files::FileControlBlock* file = openHymnal(number)) addHoldings(number, *file, title, holdings);
    return holdings;
}

std::vector<TitleHolding> hymnalsHoldingTitle(std::span<const std::uint8_t> title) {
    return hymnalsHoldingTitle(title, [](int number) { return &app::hymnalFile(number).file; });
}

}  // namespace cantidex::hymnal
