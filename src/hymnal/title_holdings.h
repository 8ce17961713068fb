#pragma once
// One hymn in several hymnals: the rule that tells that hymns of different
// hymnals are the same hymn, for the concordance of titles and for the
// window that shows, beside a hymn of one hymnal, where the others have it.
// Hymnals title one hymn differently ("Amazing Grace", "Amazing Grace! How
// Sweet the Sound"), so equal titles are not the only sign: a first line
// sung to the same tune is one too.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "hymnal/hymn_record.h"

namespace cantidex::hymnal {

// What the rule compares of a hymn, each read as orderKey reads text
// (punctuation, letter case and accents set aside).
struct HymnLikeness {
    int hymnal = 0;
    std::string title;      // a title of no letter or digit: its bytes in capitals
    std::string firstLine;  // VERSEA
    std::string tune;       // TUNE
};

HymnLikeness likenessOf(int hymnal, const HymnRecord& hymn);

// Which hymns are one hymn, as a group number for each (0 up, in the order
// of each group's first hymn). Equal titles are one hymn, in any hymnals;
// equal first lines with the same tune join hymns of different hymnals
// (two hymns of one hymnal are not joined by that alone); and a hymn joined
// to two others joins them too. A blank title, first line or tune matches
// nothing.
std::vector<std::size_t> sameHymnGroups(const std::vector<HymnLikeness>& hymns);

// A hymn of a hymnal that is the same hymn as the one asked about.
struct TitleHolding {
    int hymnal = 0;
    std::uint32_t record = 0;
    std::string hymnbook;  // the HYMNBOOK reference, code page 437, trailing blanks off
    std::string title;     // the title as that hymnal has it, trailing blanks off
    std::string tune;      // its TUNE, trailing blanks off
};

// The open hymnal file of hymnal n (1 to 7), or null when it is not open.
using OpenHymnal = std::function<files::FileControlBlock*(int number)>;

// Every hymn, in every open hymnal, that is the same hymn as the hymns
// titled `title` (code page 437, as stored; shorter than 50 bytes is
// padded), by the rule above: by hymnal, then by record number. Every live
// hymn of each open hymnal is read, in large transfers; nothing of a file
// changes (position, current record, record buffer) and nothing is written.
std::vector<TitleHolding> hymnalsHoldingTitle(std::span<const std::uint8_t> title, const OpenHymnal& openHymnal);

// The same over the seven hymnal files of the program's run (hymnal_files.h).
std::vector<TitleHolding> hymnalsHoldingTitle(std::span<const std::uint8_t> title);

}  // namespace cantidex::hymnal
