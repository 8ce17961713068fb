#pragma once
// The hymn board and the bulletin of one day's service, from the service
// log: the day's hymns in the order they were sung, each as it was logged
// (its place in the service, hymnal, HYMNBOOK reference and title) with the
// tune its hymnal gives it, when the hymnal still holds that hymn. The
// tool prints them; this only gathers them.

#include <string>
#include <vector>

#include "planning/civil_date.h"
#include "planning/hymns_sung.h"
#include "planning/service_log.h"

namespace cantidex::planning {

struct BoardHymn {
    ServiceHymn sung;  // as the log holds it, code page 437
    std::string tune;  // TUNE of the hymn in its hymnal, or "" when it is not there
};

struct HymnBoard {
    std::string date;      // "2027-01-03"
    std::string occasion;  // the service's, code page 437; may be blank
    std::vector<BoardHymn> hymns;  // in order; none when the day had no service
    // The service drew on more than one hymnal, so that a reference alone
    // does not say which hymn it is.
    bool severalHymnals = false;
};

// The service of `date` in the log (by date and order), each hymn's tune
// taken from `hymns` (the live hymns of the hymnals): the hymn of its
// hymnal with its reference and its title, without regard to case and
// trailing blanks; for one logged without a reference, the hymn of its
// title.
HymnBoard hymnBoardOf(const std::string& date, const std::vector<ServiceHymn>& log, const std::vector<HymnalHymn>& hymns);

// A day as a heading writes it: "Sunday, 3 January 2027".
std::string longDate(const CivilDate& date);

}  // namespace cantidex::planning
