#pragma once
// Which hymnals hold a title: for the window that shows, beside a hymn of
// one hymnal, where the others have it. Each hymnal is asked through its
// BY_TITLE key, which orders titles without regard to the case of their
// letters, and nothing is written.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "files/data_file.h"

namespace cantidex::hymnal {

struct TitleHolding {
    int hymnal = 0;
    std::uint32_t record = 0;
    std::string hymnbook;  // the HYMNBOOK reference, code page 437, trailing blanks off
};

// The open hymnal file of hymnal n (1 to 7), or null when it is not open.
using OpenHymnal = std::function<files::FileControlBlock*(int number)>;

// Every hymn, in every open hymnal, whose title equals `title` (code page
// 437, as stored; shorter than 50 bytes is padded) as BY_TITLE compares
// titles: by hymnal, then by record number. Each file's position, current
// record and record buffer are as they were afterwards.
std::vector<TitleHolding> hymnalsHoldingTitle(std::span<const std::uint8_t> title, const OpenHymnal& openHymnal);

// The same over the seven hymnal files of the program's run (hymnal_files.h).
std::vector<TitleHolding> hymnalsHoldingTitle(std::span<const std::uint8_t> title);

}  // namespace cantidex::hymnal
