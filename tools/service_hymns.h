#pragma once
// The service log as the tool's commands read it (service list, show and
// export, sung, find): beside a program or tool that is changing it, and a
// missing log as an empty one; and when the hymns of the hymnals were sung.

#include <optional>
#include <string>
#include <vector>

#include "hymnal/hymn_search.h"
#include "planning/hymns_sung.h"
#include "planning/service_log.h"

namespace cantidex::tool {

// The log's hymns, by date and order. One that cannot be read is named and
// ToolFailure thrown.
std::vector<planning::ServiceHymn> readServiceLogOrFail();

// The days each found hymn was sung, newest first, as the log tells them
// and the hymns of the seven hymnals join them into one hymn.
std::vector<std::vector<std::string>> datesSungOf(const std::vector<hymnal::FoundHymn>& hymns);

// The last day each found hymn was sung, "" for one never sung.
std::vector<std::string> lastSungOf(const std::vector<hymnal::FoundHymn>& hymns);

// Keeps the hymns (and their last days, side by side) last sung on or after
// `since`, and those not sung on or after `notSince`; each when given.
void keepSungAsAsked(std::vector<hymnal::FoundHymn>& hymns, std::vector<std::string>& lastSung,
                     const std::optional<std::string>& since, const std::optional<std::string>& notSince);

// A day of the command line, YYYY-MM-DD: RefusedUse naming `what` otherwise.
std::string isoDateFrom(std::string_view what, const std::string& text);

}  // namespace cantidex::tool
