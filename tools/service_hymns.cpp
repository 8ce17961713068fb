#include "service_hymns.h"

#include <cstdio>

#include "files/errors.h"
#include "hymnal/hymnal_reading.h"
#include "planning/civil_date.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

// Every live hymn of the seven hymnals, for the rule of one hymn. A hymnal
// that cannot be read is passed over here: the command's own reading of
// the hymnals names it.
std::vector<planning::SungHymn> hymnsOfTheHymnals() {
    std::vector<planning::SungHymn> hymns;
    hymnal::HymnRecord hymn;
    for (int number = 1; number <= static_cast<int>(hymnal::hymnalCount); ++number)
        hymnal::readHymnal(number, [&](std::uint32_t record, std::span<const std::uint8_t> bytes) {
            std::copy(bytes.begin(), bytes.begin() + hymnal::hymnRecordLength, hymn.bytes.begin());
            hymns.push_back(planning::sungHymnOf(number, record, hymn));
        });
    return hymns;
}

}  // namespace

std::vector<planning::ServiceHymn> readServiceLogOrFail() {
    planning::ServiceLogReading reading = planning::readServiceLog();
    if (reading.outcome == hymnal::ReadingOutcome::failed) {
        std::fprintf(stderr, "cantidex-tool: %s: %s\n", std::string(planning::serviceLogName).c_str(), files::ERROR().c_str());
        throw ToolFailure();
    }
    return std::move(reading.hymns);
}

std::vector<std::vector<std::string>> datesSungOf(const std::vector<hymnal::FoundHymn>& hymns) {
    const std::vector<planning::ServiceHymn> log = readServiceLogOrFail();
    std::vector<std::vector<std::string>> dates(hymns.size());
    if (log.empty() || hymns.empty()) return dates;
    const planning::SungIndex index = planning::indexSung(hymnsOfTheHymnals(), log);
    for (std::size_t i = 0; i < hymns.size(); ++i) dates[i] = planning::datesSung(index, hymns[i].hymnal, hymns[i].record);
    return dates;
}

std::vector<std::string> lastSungOf(const std::vector<hymnal::FoundHymn>& hymns) {
    std::vector<std::string> last;
    for (const auto& dates : datesSungOf(hymns)) last.push_back(dates.empty() ? std::string() : dates.front());
    return last;
}

void keepSungAsAsked(std::vector<hymnal::FoundHymn>& hymns, std::vector<std::string>& lastSung,
                     const std::optional<std::string>& since, const std::optional<std::string>& notSince) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < hymns.size(); ++i) {
        // ISO days order as their text does; "" (never sung) before every day.
        const bool sungSince = !since || lastSung[i] >= *since;
        const bool notSungSince = !notSince || lastSung[i] < *notSince;
        if (!sungSince || !notSungSince) continue;
        if (kept != i) {
            hymns[kept] = std::move(hymns[i]);
            lastSung[kept] = std::move(lastSung[i]);
        }
        ++kept;
    }
    hymns.resize(kept);
    lastSung.resize(kept);
}

std::string isoDateFrom(std::string_view what, const std::string& text) {
    if (!planning::parseIsoDate(text)) throw RefusedUse(std::string(what) + " \"" + text + "\" is not a day such as 2027-01-03");
    return text;
}

}  // namespace cantidex::tool
