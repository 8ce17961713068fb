#include "import_review.h"

#include <algorithm>

#include "files/key_file.h"
#include "files/sequence.h"
#include "hymn_text.h"
#include "hymnal/hymn_record.h"

namespace cantidex::tool {

namespace {

using hymnal::HymnField;

// The file's HYMNBOOK numbers are kept, 8 bytes and a line each, up to this
// many; a hymnal numbers a few thousand hymns at most, and the memory of an
// import stays bounded whatever the file holds. Past them, a number is
// looked for among those kept only.
constexpr std::size_t fileNumbersKept = 1 << 16;

std::span<const std::uint8_t> fieldOf(std::span<const std::uint8_t> record, HymnField field) {
    return record.subspan(hymnal::fieldOffset(field), hymnal::hymnFieldLength);
}

// A HYMNBOOK number without its blanks, hashed (64-bit FNV-1a, which two
// numbers of one hymnal do not share in practice); 0 for none.
std::uint64_t numberHash(std::span<const std::uint8_t> record) {
    auto number = fieldOf(record, HymnField::HYMNBOOK);
    while (!number.empty() && number.front() == ' ') number = number.subspan(1);
    while (!number.empty() && number.back() == ' ') number = number.first(number.size() - 1);
    if (number.empty()) return 0;
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint8_t byte : number) hash = (hash ^ byte) * 1099511628211ull;
    return hash == 0 ? 1 : hash;
}

}  // namespace

void RowNotice::note(std::size_t line, const std::string& title, const std::string& more) {
    if (count++ == 0) first = "line " + std::to_string(line) + " \"" + title + "\"" + more;
}

ImportReview::ImportReview(ToolHymnal& hymnal, bool replacing) {
    if (replacing || hymnal.file.header.recordSlots == hymnal.file.header.deletedCount) return;
    files::SET(files::keyOf(hymnal.file));
    while (files::NEXT(hymnal.file) == 0) {
        const auto title = fieldOf(hymnal.record, HymnField::TITLE);
        titles_.emplace_back(title.begin(), title.end());
        if (const std::uint64_t number = numberHash(hymnal.record); number != 0) heldNumbers_.push_back(number);
    }
    std::sort(titles_.begin(), titles_.end());
    std::sort(heldNumbers_.begin(), heldNumbers_.end());
}

void ImportReview::review(std::span<const std::uint8_t> record, std::size_t line) {
    const auto title = fieldOf(record, HymnField::TITLE);
    const auto titleText = [&] { return fieldUtf8(record, HymnField::TITLE); };
    if (std::binary_search(titles_.begin(), titles_.end(), TitleBytes(title.begin(), title.end()))) titlesHeld.note(line, titleText());
    const std::uint64_t number = numberHash(record);
    if (number == 0) return;
    const std::string has = " has " + fieldUtf8(record, HymnField::HYMNBOOK);
    if (std::binary_search(heldNumbers_.begin(), heldNumbers_.end(), number)) {
        numbersUsedTwice.note(line, titleText(), has + ", as a hymn the hymnal holds has");
        return;
    }
    if (const auto seen = fileNumbers_.find(number); seen != fileNumbers_.end()) {
        numbersUsedTwice.note(line, titleText(), has + ", as line " + std::to_string(seen->second) + " has");
        return;
    }
    if (fileNumbers_.size() < fileNumbersKept) fileNumbers_.emplace(number, line);
}

}  // namespace cantidex::tool
