#pragma once
// What an import says of rows that are good hymns but likely not meant:
// titles the hymnal holds already, and HYMNBOOK numbers used twice in the
// hymnal (within the file, or beside a hymn the hymnal holds). Each kind is
// told in one line, with its count and its first row, however many rows
// it has. A new kind of notice is a RowNotice and a look in review().

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tool_support.h"

namespace cantidex::tool {

// One kind of row worth a word: how many, and what to say of the first.
struct RowNotice {
    std::size_t count = 0;
    std::string first;  // of the first row: "line 2 \"Abide with Me\""

    void note(std::size_t line, const std::string& title, const std::string& more = {});
};

class ImportReview {
public:
    // What the hymnal holds (nothing, for an import that replaces it): its
    // titles and its HYMNBOOK numbers, read through its key.
    ImportReview(ToolHymnal& hymnal, bool replacing);

    // One good row of the file, in the order of the file.
    void review(std::span<const std::uint8_t> record, std::size_t line);

    RowNotice titlesHeld;        // titles the hymnal holds already
    RowNotice numbersUsedTwice;  // HYMNBOOK numbers used before

private:
    using TitleBytes = std::vector<std::uint8_t>;
    std::vector<TitleBytes> titles_;            // the hymnal's, sorted
    std::vector<std::uint64_t> heldNumbers_;    // the hymnal's HYMNBOOK numbers, hashed, sorted
    std::unordered_map<std::uint64_t, std::size_t> fileNumbers_;  // the file's, hashed, with their first line
};

}  // namespace cantidex::tool
