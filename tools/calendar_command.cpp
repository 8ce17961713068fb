// calendar YEAR | calendar --date DATE: the church year computed from the
// date, one line a day: the date, the day's name and its season, a tab
// between them. A year gives its Sundays and principal feasts in date
// order; --date gives that one day. No hymnal is read.

#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "command_options.h"
#include "commands.h"
#include "planning/church_calendar.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

constexpr std::array<std::string_view, 1> calendarOptions{"--date"};

// A year or a date outside the calendar is refused in one line: the
// command's words were right, the calendar does not reach there.
int yearFrom(const std::string& text) {
    int year = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), year);
    if (error != std::errc{} || stop != text.data() + text.size() || year < planning::firstCalendarYear ||
        year > planning::lastCalendarYear)
        throw RefusedUse("calendar takes a year from 1583 to 9999, not \"" + text + "\"");
    return year;
}

planning::CivilDate dateFrom(const std::string& text) {
    const auto date = planning::parseIsoDate(text);
    if (!date) throw RefusedUse("calendar --date takes a date YYYY-MM-DD from 1583-01-01 to 9999-12-31, not \"" + text + "\"");
    return *date;
}

struct CalendarRequest {
    std::optional<int> year;
    std::optional<planning::CivilDate> date;
};

CalendarRequest requestFrom(Arguments arguments) {
    CalendarRequest request;
    for (const auto& word : readCommandWords(arguments, calendarOptions, "calendar")) {
        if (word.option) {
            if (request.date) throw UsageError("calendar takes one --date");
            request.date = dateFrom(word.value);
        } else {
            if (request.year) throw UsageError("calendar takes one year");
            request.year = yearFrom(word.value);
        }
    }
    if (request.year && request.date) throw UsageError("calendar takes a year or --date, not both");
    if (!request.year && !request.date) throw UsageError("calendar needs a year or --date DATE");
    return request;
}

std::string lineOf(const planning::CalendarDay& day) {
    return planning::isoDate(day.date) + "\t" + day.name + "\t" + std::string(planning::seasonName(day.season)) + "\n";
}

}  // namespace

void checkCalendar(Arguments arguments) { requestFrom(arguments); }

int runCalendar(Arguments arguments) {
    const CalendarRequest request = requestFrom(arguments);
    std::string out;
    if (request.date) {
        out = lineOf(planning::dayOfChurchYear(*request.date));
    } else {
        for (const auto& day : planning::churchYearDays(*request.year)) out += lineOf(day);
    }
    writeStandardOutput(out);
    return 0;
}

}  // namespace cantidex::tool
