// Planning a service, beside SQLite on the same work: `suggest` for a day
// and `sung` for one title, over seven hymnals of 10,000 hymns each and a
// log of 5,000 services. Each row runs both (interleaved, three rounds, the
// median kept) and prints the two times and their ratio, ours over
// SQLite's; the goal is at most 1.
//
// SQLite holds the same rows in three tables, hymns (hymnal, record and
// the 13 fields), services (date, occasion) and service_hymns (date, order,
// place, hymnal, reference, title), with indexes on the hymns' hymnal and
// reference and title, the services' date and the service hymns' date and
// hymnal and reference. SQL does the filtering it can: the hymns that have
// a reference, a season or a subject at all (it cannot read references as
// hymnals write them, "Jn 3,16" or "1 Cor 15"), the title's words of `sung`,
// the day's occasion and the log before the day. What SQL cannot do is the
// same C++ on both sides: scoring the hymns for the day, joining the same
// hymn under other titles and in other hymnals, and the order.
//
// BENCH_HYMNS (default 10000) sets the hymns of each hymnal and BENCH_SERVICES
// (default 5000) the services, for a quick look.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "bench_records.h"
#include "bench_timing.h"
#include "files/data_file.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "hymnal/hymn_record.h"
#include "hymnal/hymn_search.h"
#include "hymnal/hymnals.h"
#include "planning/service_log.h"
#include "planning/suggestions.h"
#include "platform/cp437.h"
#include "service_hymns.h"

namespace cantidex {
namespace {

using bench::Clock;
using bench::median;
using bench::secondsOf;
using bench::sizeFromEnvironment;
using hymnal::HymnField;

void compare(const std::string& work, const std::function<double()>& ours, const std::function<double()>& theirs) {
    std::vector<double> a, b;
    for (int round = 0; round < 3; ++round) {
        a.push_back(ours());
        b.push_back(theirs());
    }
    const double x = median(a), y = median(b);
    std::printf("%-52s %12.3f %12.3f %8.2f   (ms; goal at most 1)\n", work.c_str(), x * 1000, y * 1000, x / y);
}

// ---- the rows both engines hold -------------------------------------------

// Hymns are drawn from a pool of titles, so that most hymns stand in
// several hymnals; some hymnals title a hymn of the pool otherwise, with its
// first line and tune, as real hymnals do.
constexpr std::size_t titlePool = 20000;

std::size_t poolOf(int h, std::size_t i) { return (i * 7919u + static_cast<std::size_t>(h) * 104729u) % titlePool; }

std::string hymnField(int h, std::size_t i, HymnField field) {
    static const char* const words[] = {"abide", "blessed", "christ", "come", "glory", "holy", "jesus", "joyful", "lord", "praise",
                                        "savior", "spirit", "grace", "light", "love", "king", "heaven", "morning", "peace", "shepherd"};
    static const char* const subjects[] = {"Baptism", "Harvest", "Grace", "Love; Peace", "Creation", "Resurrection", "Holy Communion",
                                           "Mission", "Praise", "Trust", "", "", ""};
    static const char* const seasons[] = {"Advent", "Christmas", "Epiphany", "Lent", "Holy Week", "Easter", "Eastertide", "Pentecost",
                                          "Trinity", "General", "", "", ""};
    static const char* const books[] = {"JOH", "John", "Jn", "Ps", "PSA", "LUK", "Luke", "ISA", "ROM", "Acts", "1 Cor", "MAT", "REV", "GEN"};
    const std::size_t p = poolOf(h, i);
    const std::size_t mixed = (p * 2654435761u) % 1000003;
    const auto word = [&](std::size_t k) { return std::string(words[(mixed / (k + 1) + k * 7) % 20]); };
    switch (field) {
        case HymnField::TITLE: {
            std::string title = word(0) + " " + word(1) + " of " + word(2) + " " + std::to_string(p);
            title[0] = static_cast<char>(title[0] - 0x20);
            return h % 2 == 1 && p % 5 == 0 ? title + " (alt)" : title;
        }
        case HymnField::HYMNBOOK: return std::to_string(i + 1);
        case HymnField::SUBJECT: return subjects[mixed % 13];
        case HymnField::CHURCHYR: return seasons[(mixed / 13) % 13];
        case HymnField::BIBLE: {
            if (mixed % 5 < 2) return "";
            std::string bible = std::string(books[mixed % 14]) + " " + std::to_string(1 + mixed % 24) + ":" + std::to_string(1 + mixed % 30);
            if (mixed % 3 == 0) bible += "; " + std::string(books[(mixed / 14) % 14]) + " " + std::to_string(1 + (mixed / 7) % 20);
            return bible;
        }
        case HymnField::METER: return mixed % 2 == 0 ? "CM" : "87.87 D";
        case HymnField::TUNE: return "TUNE " + std::to_string(p % 6000);
        case HymnField::VERSEA: return word(3) + " " + word(4) + " the first line " + std::to_string(p);
        default: return "";
    }
}

void makeHymnals(std::size_t count) {
    for (int h = 1; h <= 7; ++h) {
        std::vector<std::uint8_t> record(hymnal::hymnRecordLength, ' ');
        files::FileControlBlock file = files::makeControlBlock(hymnal::hymnalDeclaration(h), record);
        hymnal::HymnRecord hymn;
        bench::writeSlotBySlot(file, count, [&](std::size_t i) {
            for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f) hymn.setText(static_cast<HymnField>(f), hymnField(h, i, static_cast<HymnField>(f)));
            std::copy(hymn.bytes.begin(), hymn.bytes.end(), record.begin());
        });
        files::BUILD(file);
        files::CLOSE(file);
    }
}

// A service every Sunday up to the one before the day, four hymns each,
// drawn at random from the seven hymnals; one in ten has an occasion.
std::vector<planning::ServiceHymn> serviceLog(std::size_t services, std::size_t perHymnal, const planning::CivilDate& day) {
    std::mt19937 random(11);
    std::vector<planning::ServiceHymn> log;
    for (std::size_t s = 0; s < services; ++s) {
        const auto date = planning::isoDate(planning::addDays(day, -7 * static_cast<std::int64_t>(services - s)));
        const std::string occasion = s % 10 == 0 ? "Harvest Festival" : "";
        for (int order = 1; order <= 4; ++order) {
            const int h = static_cast<int>(random() % 7) + 1;
            const std::size_t i = random() % perHymnal;
            log.push_back({date, order, occasion, "Hymn", h, std::to_string(i + 1), hymnField(h, i, HymnField::TITLE)});
        }
    }
    return log;
}

void makeServiceLog(const std::vector<planning::ServiceHymn>& log) {
    std::vector<std::uint8_t> record(planning::serviceRecordLength, ' ');
    files::FileControlBlock file = files::makeControlBlock(planning::serviceLogDeclaration(), record);
    bench::writeSlotBySlot(file, log.size(), [&](std::size_t i) { planning::encodeServiceHymn(log[i], record); });
    files::BUILD(file);
    files::CLOSE(file);
}

// ---- SQLite ---------------------------------------------------------------

class Database {
public:
    explicit Database(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) std::fprintf(stderr, "sqlite: %s\n", message);
        sqlite3_free(message);
    }

    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
        return statement;
    }

private:
    sqlite3* db_ = nullptr;
};

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

void fillDatabase(Database& db, std::size_t perHymnal, const std::vector<planning::ServiceHymn>& log) {
    db.exec("CREATE TABLE hymns(hymnal INTEGER, record INTEGER, TITLE, AUTHOR, COMPOSER, HYMNBOOK, SUBJECT, CHURCHYR, FORMAT, BIBLE, "
            "STYLE, METER, TUNE, VERSEA, VERSEB, PRIMARY KEY(hymnal, record))");
    db.exec("CREATE TABLE services(date TEXT PRIMARY KEY, occasion TEXT)");
    db.exec("CREATE TABLE service_hymns(date TEXT, ord INTEGER, place TEXT, hymnal INTEGER, hymnbook TEXT, title TEXT, PRIMARY KEY(date, ord))");
    db.exec("BEGIN");
    sqlite3_stmt* hymn = db.prepare("INSERT INTO hymns VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int h = 1; h <= 7; ++h)
        for (std::size_t i = 0; i < perHymnal; ++i) {
            sqlite3_bind_int(hymn, 1, h);
            sqlite3_bind_int64(hymn, 2, static_cast<sqlite3_int64>(i + 1));
            for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f) {
                const std::string value = platform::cp437TextToUtf8(hymnField(h, i, static_cast<HymnField>(f)));
                sqlite3_bind_text(hymn, static_cast<int>(f + 3), value.c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_step(hymn);
            sqlite3_reset(hymn);
        }
    sqlite3_finalize(hymn);
    sqlite3_stmt* service = db.prepare("INSERT OR IGNORE INTO services VALUES(?,?)");
    sqlite3_stmt* sung = db.prepare("INSERT INTO service_hymns VALUES(?,?,?,?,?,?)");
    for (const auto& entry : log) {
        sqlite3_bind_text(service, 1, entry.date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(service, 2, entry.occasion.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(service);
        sqlite3_reset(service);
        sqlite3_bind_text(sung, 1, entry.date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(sung, 2, entry.order);
        sqlite3_bind_text(sung, 3, entry.place.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(sung, 4, entry.hymnal);
        sqlite3_bind_text(sung, 5, entry.hymnbook.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(sung, 6, platform::cp437TextToUtf8(entry.title).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(sung);
        sqlite3_reset(sung);
    }
    sqlite3_finalize(service);
    sqlite3_finalize(sung);
    db.exec("COMMIT");
    db.exec("CREATE INDEX hymns_by_reference ON hymns(hymnal, HYMNBOOK)");
    db.exec("CREATE INDEX hymns_by_title ON hymns(TITLE COLLATE NOCASE)");
    db.exec("CREATE INDEX sung_by_reference ON service_hymns(hymnal, hymnbook)");
    db.exec("ANALYZE");
}

// A hymn of a row whose columns from `first` on are the 13 fields.
hymnal::HymnRecord hymnOfRow(sqlite3_stmt* statement, int first) {
    hymnal::HymnRecord hymn;
    for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f)
        hymn.setText(static_cast<HymnField>(f), platform::utf8TextToCp437(columnText(statement, first + static_cast<int>(f))));
    return hymn;
}

// The log before a day, in its order.
std::vector<planning::ServiceHymn> logBefore(sqlite3_stmt* statement, const std::string& day) {
    std::vector<planning::ServiceHymn> log;
    sqlite3_bind_text(statement, 1, day.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW)
        log.push_back({columnText(statement, 0), sqlite3_column_int(statement, 1), platform::utf8TextToCp437(columnText(statement, 2)),
                       platform::utf8TextToCp437(columnText(statement, 3)), sqlite3_column_int(statement, 4), columnText(statement, 5),
                       platform::utf8TextToCp437(columnText(statement, 6))});
    sqlite3_reset(statement);
    return log;
}

// What the same hymn needs of every hymn: hymnal, record, title, reference,
// tune and first line.
std::vector<planning::SungHymn> everyHymn(sqlite3_stmt* statement) {
    std::vector<planning::SungHymn> hymns;
    hymnal::HymnRecord hymn;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        hymn.setText(HymnField::TITLE, platform::utf8TextToCp437(columnText(statement, 2)));
        hymn.setText(HymnField::HYMNBOOK, columnText(statement, 3));
        hymn.setText(HymnField::TUNE, platform::utf8TextToCp437(columnText(statement, 4)));
        hymn.setText(HymnField::VERSEA, platform::utf8TextToCp437(columnText(statement, 5)));
        hymns.push_back(planning::sungHymnOf(sqlite3_column_int(statement, 0), static_cast<std::uint32_t>(sqlite3_column_int64(statement, 1)), hymn));
    }
    sqlite3_reset(statement);
    return hymns;
}

// ---- the rows ---------------------------------------------------------------

constexpr const char* easterReadings = "Acts 10:34-43; Ps 118:1-2, 14-24; 1 Cor 15:1-11; John 20:1-18";

void suggestRow(Database& db, const planning::CivilDate& day) {
    const std::string iso = planning::isoDate(day);
    const auto readings = hymnal::readScripture(easterReadings).ranges;
    std::size_t ours = 0, theirs = 0;
    std::string oursFirst, theirsFirst;
    const auto titleOf = [](const planning::Suggestion& s) { return std::string(hymnal::trimmed(s.hymn.field(HymnField::TITLE))); };

    sqlite3_stmt* logStatement = db.prepare(
        "SELECT h.date, h.ord, s.occasion, h.place, h.hymnal, h.hymnbook, h.title FROM service_hymns h JOIN services s USING(date) "
        "WHERE h.date < ?1 ORDER BY h.date, h.ord");
    sqlite3_stmt* occasion = db.prepare("SELECT occasion FROM services WHERE date = ?1 AND occasion <> ''");
    sqlite3_stmt* candidates = db.prepare("SELECT * FROM hymns WHERE BIBLE <> '' OR CHURCHYR <> '' OR SUBJECT <> ''");
    sqlite3_stmt* likeness = db.prepare("SELECT hymnal, record, TITLE, HYMNBOOK, TUNE, VERSEA FROM hymns");
    compare(
        "suggest " + iso + " (4 readings), 7 x hymns, log",
        [&] {
            return secondsOf([&] {
                const std::vector<planning::ServiceHymn> log = tool::readServiceLogOrFail();
                planning::SuggestionDay suggestionDay = planning::dayOf(day, log);
                suggestionDay.readings = readings;
                const auto result = planning::suggestHymns(suggestionDay, {true, true, true, true, true, true, true}, log);
                ours = result.suggestions.size();
                oursFirst = ours == 0 ? "" : titleOf(result.suggestions.front());
            });
        },
        [&] {
            return secondsOf([&] {
                const std::vector<planning::ServiceHymn> log = logBefore(logStatement, iso);
                planning::SuggestionDay suggestionDay = planning::dayOf(day, {});
                sqlite3_bind_text(occasion, 1, iso.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(occasion) == SQLITE_ROW) suggestionDay.occasion = platform::utf8TextToCp437(columnText(occasion, 0));
                sqlite3_reset(occasion);
                suggestionDay.readings = readings;
                const planning::DayMatcher matcher = planning::matcherFor(suggestionDay);
                std::vector<planning::Suggestion> suggestions;
                while (sqlite3_step(candidates) == SQLITE_ROW) {
                    const hymnal::HymnRecord hymn = hymnOfRow(candidates, 2);
                    if (auto s = planning::suggestionFor(matcher, sqlite3_column_int(candidates, 0),
                                                         static_cast<std::uint32_t>(sqlite3_column_int64(candidates, 1)), hymn.bytes))
                        suggestions.push_back(std::move(*s));
                }
                sqlite3_reset(candidates);
                planning::noteWhenSung(suggestions, planning::indexSung(everyHymn(likeness), log), suggestionDay);
                planning::rankSuggestions(suggestions);
                theirs = suggestions.size();
                theirsFirst = theirs == 0 ? "" : titleOf(suggestions.front());
            });
        });
    std::printf("%-52s %12zu %12zu   %s\n", "  hymns suggested", ours, theirs, oursFirst == theirsFirst ? "the same first" : "FIRST DIFFERS");
    for (auto* statement : {logStatement, occasion, candidates, likeness}) sqlite3_finalize(statement);
}

void sungRow(Database& db, const std::string& title) {
    const std::vector<hymnal::WordPrefix> words = *hymnal::wordPrefixesFromUtf8(title);
    hymnal::HymnQuery query;
    query.fields.push_back({HymnField::TITLE, words});
    // A word begins the title or a word of it.
    std::string where;
    for (const auto& word : words)
        where += std::string(where.empty() ? "" : " AND ") + "(TITLE LIKE '" + word.folded() + "%' OR TITLE LIKE '% " + word.folded() + "%')";
    sqlite3_stmt* found = db.prepare("SELECT * FROM hymns WHERE " + where + " ORDER BY TITLE COLLATE NOCASE, hymnal, record");
    sqlite3_stmt* logStatement = db.prepare(
        "SELECT h.date, h.ord, s.occasion, h.place, h.hymnal, h.hymnbook, h.title FROM service_hymns h JOIN services s USING(date) "
        "WHERE h.date < ?1 ORDER BY h.date, h.ord");
    sqlite3_stmt* likeness = db.prepare("SELECT hymnal, record, TITLE, HYMNBOOK, TUNE, VERSEA FROM hymns");
    std::size_t ours = 0, theirs = 0, oursDays = 0, theirsDays = 0;
    compare(
        "sung \"" + title + "\", 7 x hymns, log",
        [&] {
            return secondsOf([&] {
                const hymnal::FindResult result = hymnal::findHymns(query);
                const auto dates = tool::datesSungOf(result.hymns);
                ours = result.hymns.size();
                oursDays = 0;
                for (const auto& d : dates) oursDays += d.size();
            });
        },
        [&] {
            return secondsOf([&] {
                std::vector<hymnal::FoundHymn> hymns;
                while (sqlite3_step(found) == SQLITE_ROW) {
                    hymnal::FoundHymn& hymn = hymns.emplace_back();
                    hymn.hymnal = sqlite3_column_int(found, 0);
                    hymn.record = static_cast<std::uint32_t>(sqlite3_column_int64(found, 1));
                    hymn.hymn = hymnOfRow(found, 2);
                }
                sqlite3_reset(found);
                const auto log = logBefore(logStatement, "9999-12-31");
                const planning::SungIndex index = planning::indexSung(everyHymn(likeness), log);
                theirs = hymns.size();
                theirsDays = 0;
                for (const auto& hymn : hymns) theirsDays += planning::datesSung(index, hymn.hymnal, hymn.record).size();
            });
        });
    std::printf("%-52s %12zu %12zu\n", "  hymns found", ours, theirs);
    std::printf("%-52s %12zu %12zu\n", "  days they were sung", oursDays, theirsDays);
    for (auto* statement : {found, logStatement, likeness}) sqlite3_finalize(statement);
}

}  // namespace
}  // namespace cantidex

int main() {
    using namespace cantidex;
    const std::size_t perHymnal = sizeFromEnvironment("BENCH_HYMNS", 10000);
    const std::size_t services = sizeFromEnvironment("BENCH_SERVICES", 5000);
    const planning::CivilDate easter = planning::easterDay(2027);
    const BenchFolder folder;
    makeHymnals(perHymnal);
    const auto log = serviceLog(services, perHymnal, easter);
    makeServiceLog(log);
    Database db("planning.db");
    fillDatabase(db, perHymnal, log);
    std::printf("planning: 7 hymnals of %zu hymns, a log of %zu services (%zu hymns sung)\n", perHymnal, services, log.size());
    std::printf("%-52s %12s %12s %8s\n", "work", "Cantidex", "SQLite", "ratio");
    suggestRow(db, easter);
    sungRow(db, platform::cp437TextToUtf8(hymnField(1, 0, hymnal::HymnField::TITLE)));
    return 0;
}
