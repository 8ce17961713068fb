#pragma once
// When hymns were sung, by the service log: for a hymn of a hymnal, every
// day it was sung, counting the same hymn sung from another hymnal or under
// another title as the concordance joins them (title_holdings.h). An entry
// of the log is the hymn its hymnal holds under its HYMNBOOK reference; one
// whose reference that hymnal no longer holds is the hymn of its title.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "hymnal/hymn_record.h"
#include "hymnal/title_holdings.h"
#include "planning/service_log.h"

namespace cantidex::planning {

// A live hymn of one of the seven hymnals.
struct HymnalHymn {
    int hymnal = 0;
    std::uint32_t record = 0;
    hymnal::HymnRecord hymn;
};

// What the days sung need of a hymn of the hymnals: where it is, its
// HYMNBOOK reference and what the rule of one hymn compares. Kept instead
// of the whole hymn, so that the seven hymnals cost little memory.
struct SungHymn {
    int hymnal = 0;
    std::uint32_t record = 0;
    std::string hymnbook;  // trailing blanks off
    hymnal::HymnLikeness likeness;
};

SungHymn sungHymnOf(int hymnal, std::uint32_t record, const hymnal::HymnRecord& hymn);

// A time a hymn was sung: the day and the service's occasion (code page
// 437, may be blank).
struct SungDay {
    std::string date;
    std::string occasion;

    bool operator==(const SungDay&) const = default;
};

struct SungIndex {
    // Each hymn of the hymnals, by hymnal and record (hymnKey), to its
    // group of hymns that are one hymn.
    std::unordered_map<std::uint64_t, std::size_t> groupOfHymn;
    // Each group's days, newest first, one for each time it was sung; and
    // the same with each day's occasion, in the same order.
    std::vector<std::vector<std::string>> datesOfGroup;
    std::vector<std::vector<SungDay>> daysOfGroup;
};

// Made once from every hymn of the hymnals and the whole log.
SungIndex indexSung(const std::vector<HymnalHymn>& hymns, const std::vector<ServiceHymn>& log);
SungIndex indexSung(const std::vector<SungHymn>& hymns, const std::vector<ServiceHymn>& log);

// The days hymn `record` of hymnal `hymnal` was sung, newest first; none
// for a hymn never sung or not among the hymns the index was made from.
const std::vector<std::string>& datesSung(const SungIndex& index, int hymnal, std::uint32_t record);

// The same days, each with its occasion; of one day, the service logged
// first first.
const std::vector<SungDay>& daysSung(const SungIndex& index, int hymnal, std::uint32_t record);

}  // namespace cantidex::planning
