// Cantidex's file engine side by side with SQLite on the same work, in one
// run on one machine: each row of the table runs both (interleaved, three
// rounds, the median kept) and prints the two times and their ratio, ours
// over SQLite's. SQLite gets the same 13 fields, an index on the title
// without letter case, and synchronous=FULL.
//
// Sizes can be made smaller for a quick look: VERSUS_ROWS (default 100000)
// for the import, the scans and the locates, VERSUS_BUILD_ROWS (default
// 1000000) for the key build.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "bench_folder.h"
#include "files/change_journal.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "files/sequence.h"

namespace cantidex {
namespace {

using Clock = std::chrono::steady_clock;

std::size_t sizeFromEnvironment(const char* name, std::size_t otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atol(text) > 0 ? static_cast<std::size_t>(std::atol(text)) : otherwise;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The title of hymn i, the same for both engines; spread so that key order is
// not record order.
std::string titleOf(std::size_t i) {
    static const char* const words[] = {"Abide", "Blessed", "Christ", "Come", "Glory", "Holy", "Jesus", "Joyful", "Lord", "O",
                                        "Praise", "Savior", "Spirit", "The", "We", "When"};
    const std::size_t mixed = (i * 2654435761u) % 1000003;
    return std::string(words[mixed % 16]) + " " + words[(mixed / 16) % 16] + " " + std::to_string(mixed);
}

std::string fieldOf(std::size_t i, std::size_t field) {
    return field == 0 ? titleOf(i) : "field " + std::to_string(field) + " of hymn " + std::to_string(i);
}

// ---- Cantidex ------------------------------------------------------------

struct Hymnal {
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(app::hymnRecordLength, ' ');
    files::FileControlBlock file = files::makeControlBlock(app::hymnalDeclaration(1), record);

    void fill(std::size_t i) {
        app::HymnRecord hymn;
        for (std::size_t f = 0; f < app::hymnFieldCount; ++f) hymn.setText(static_cast<app::HymnField>(f), fieldOf(i, f));
        std::copy(hymn.bytes.begin(), hymn.bytes.end(), record.begin());
    }
    void setTitle(const std::string& title) {
        std::fill(record.begin(), record.begin() + app::hymnFieldLength, std::uint8_t{' '});
        std::copy(title.begin(), title.end(), record.begin());
    }
};

// A hymnal of `count` hymns written slot by slot, its key built once.
void makeHymnal(std::size_t count, bool withKey) {
    Hymnal hymnal;
    files::CREATE(hymnal.file);
    for (std::size_t i = 0; i < count; ++i) {
        hymnal.fill(i);
        hymnal.file.currentPrefix = {files::recAdded, 0};
        files::writeRecord(hymnal.file, 0);
    }
    hymnal.file.header.highestLive = static_cast<std::uint32_t>(count);
    hymnal.file.header.lowestLive = count > 0 ? 1 : 0;
    files::writeHeader(hymnal.file);
    if (withKey) files::BUILD(hymnal.file);
    files::CLOSE(hymnal.file);
}

// ---- SQLite ---------------------------------------------------------------

class Database {
public:
    explicit Database(const std::string& path, const char* journalMode = "WAL") {
        sqlite3_open(path.c_str(), &db_);
        exec(std::string("PRAGMA journal_mode=") + journalMode);
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS hymns(TITLE,AUTHOR,COMPOSER,HYMNBOOK,SUBJECT,CHURCHYR,FORMAT,BIBLE,STYLE,METER,TUNE,"
             "VERSEA,VERSEB)");
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        return statement;
    }

    void insert(sqlite3_stmt* statement, std::size_t i) {
        std::vector<std::string> values;
        for (std::size_t f = 0; f < app::hymnFieldCount; ++f) values.push_back(fieldOf(i, f));
        for (std::size_t f = 0; f < values.size(); ++f)
            sqlite3_bind_text(statement, static_cast<int>(f + 1), values[f].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }

    void fill(std::size_t count, bool withIndex) {
        sqlite3_stmt* statement = prepare("INSERT INTO hymns VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
        exec("BEGIN");
        for (std::size_t i = 0; i < count; ++i) insert(statement, i);
        exec("COMMIT");
        sqlite3_finalize(statement);
        if (withIndex) exec("CREATE INDEX by_title ON hymns(TITLE COLLATE NOCASE)");
    }

private:
    sqlite3* db_ = nullptr;
};

// ---- running programs and printing rows ------------------------------------

int runProgram(std::vector<std::string> arguments, const std::string& input) {
    const pid_t child = fork();
    if (child == 0) {
        const int in = input.empty() ? open("/dev/null", O_RDONLY) : open(input.c_str(), O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void printRow(const std::string& work, double ours, double theirs, const std::string& unit, double scale) {
    std::printf("%-52s %12.3f %12.3f %8.2f   (%s)\n", work.c_str(), ours * scale, theirs * scale, ours / theirs, unit.c_str());
}

// Runs both three times, interleaved, and prints the medians.
void compare(const std::string& work, const std::function<double()>& ours, const std::function<double()>& theirs,
             const std::string& unit = "s", double scale = 1.0) {
    std::vector<double> a, b;
    for (int round = 0; round < 3; ++round) {
        a.push_back(ours());
        b.push_back(theirs());
    }
    printRow(work, median(a), median(b), unit, scale);
}

bool dropPageCache() {
    sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    return static_cast<bool>(drop.flush());
}

// ---- the rows ---------------------------------------------------------------

void importRow(std::size_t rows) {
    {
        std::ofstream csv("hymns.csv");
        csv << "TITLE,AUTHOR,COMPOSER,HYMNBOOK,SUBJECT,CHURCHYR,FORMAT,BIBLE,STYLE,METER,TUNE,VERSEA,VERSEB\n";
        for (std::size_t i = 0; i < rows; ++i) {
            for (std::size_t f = 0; f < app::hymnFieldCount; ++f) csv << (f ? "," : "") << fieldOf(i, f);
            csv << "\n";
        }
    }
    const std::string here = std::filesystem::current_path();
    compare(
        "import of " + std::to_string(rows) + " CSV rows",
        [&] {
            std::filesystem::remove_all("ours");
            return secondsOf([&] { runProgram({CANTIDEX_TOOL_PATH, "--dir", "ours", "import", "1", here + "/hymns.csv"}, ""); });
        },
        [&] {
            std::filesystem::remove("theirs.db");
            {
                std::ofstream script("import.sql");
                script << "PRAGMA synchronous=FULL;\nCREATE TABLE hymns(TITLE,AUTHOR,COMPOSER,HYMNBOOK,SUBJECT,CHURCHYR,FORMAT,BIBLE,"
                          "STYLE,METER,TUNE,VERSEA,VERSEB);\nCREATE INDEX by_title ON hymns(TITLE COLLATE NOCASE);\n.mode csv\n"
                          ".import --skip 1 hymns.csv hymns\n";
            }
            return secondsOf([&] { runProgram({"sqlite3", "theirs.db"}, "import.sql"); });
        });
}

// One durable ADD into a hymnal of 10,000, as a mean over many.
void addRow() {
    constexpr std::size_t base = 10000, adds = 200;
    makeHymnal(base, true);
    Database wal("wal.db", "WAL"), rollback("rollback.db", "DELETE");
    wal.fill(base, true);
    rollback.fill(base, true);
    Hymnal hymnal;
    files::OPEN(hymnal.file);
    std::size_t next = base;
    const auto ours = [&] {
        return secondsOf([&] {
                   for (std::size_t i = 0; i < adds; ++i) {
                       hymnal.fill(next++);
                       files::ADD(hymnal.file);
                   }
               }) / adds;
    };
    const auto sqliteAdds = [&](Database& db) {
        sqlite3_stmt* statement = db.prepare("INSERT INTO hymns VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
        const double seconds = secondsOf([&] {
            for (std::size_t i = 0; i < adds; ++i) db.insert(statement, next++);
        });
        sqlite3_finalize(statement);
        return seconds / adds;
    };
    // The floor: one record-sized block and one node-sized block written to
    // two files, each forced to the disk, as an ADD must at the least.
    const int data = open("floor.dat", O_RDWR | O_CREAT, 0644), key = open("floor.k01", O_RDWR | O_CREAT, 0644);
    const auto floor = [&] {
        const std::vector<char> slot(655, 'x'), node(512, 'y');
        return secondsOf([&] {
                   for (std::size_t i = 0; i < adds; ++i) {
                       if (pwrite(data, slot.data(), slot.size(), static_cast<off_t>(461 + i * 655)) < 0 ||
                           pwrite(key, node.data(), node.size(), static_cast<off_t>(512 * (1 + i % 8))) < 0)
                           std::perror("floor");
                       fdatasync(data);
                       fdatasync(key);
                   }
               }) / adds;
    };
    std::vector<double> a, w, r, f;
    for (int round = 0; round < 3; ++round) {
        a.push_back(ours());
        w.push_back(sqliteAdds(wal));
        r.push_back(sqliteAdds(rollback));
        f.push_back(floor());
    }
    close(data);
    close(key);
    files::CLOSE(hymnal.file);
    printRow("durable ADD into 10,000, vs SQLite WAL", median(a), median(w), "ms per add", 1000);
    printRow("durable ADD into 10,000, vs SQLite rollback journal", median(a), median(r), "ms per add", 1000);
    printRow("durable ADD into 10,000, vs the two-fdatasync floor", median(a), median(f), "ms per add", 1000);
}

void scanRows(std::size_t rows) {
    std::filesystem::create_directory("scan");
    std::filesystem::current_path("scan");
    makeHymnal(rows, true);
    Database db("scan.db");
    db.fill(rows, true);
    Hymnal hymnal;
    files::OPEN(hymnal.file);
    std::size_t sink = 0;
    const auto ours = [&] {
        return secondsOf([&] {
            files::SET(files::keyOf(hymnal.file));
            while (files::NEXT(hymnal.file) == 0) sink += hymnal.record[0];
        });
    };
    sqlite3_stmt* all = db.prepare("SELECT * FROM hymns ORDER BY TITLE COLLATE NOCASE");
    const auto theirs = [&] {
        return secondsOf([&] {
            while (sqlite3_step(all) == SQLITE_ROW)
                for (int c = 0; c < 13; ++c) sink += static_cast<std::size_t>(sqlite3_column_bytes(all, c));
            sqlite3_reset(all);
        });
    };
    compare("key-order scan of " + std::to_string(rows) + " hymns, warm", ours, theirs);
    if (dropPageCache()) {
        // The hymnal is closed across the drop: the pages a view of the data
        // file has in use would stay in memory through it.
        const auto oursCold = [&] {
            files::CLOSE(hymnal.file);
            dropPageCache();
            files::OPEN(hymnal.file);
            return ours();
        };
        compare("key-order scan, cold (page cache dropped)", oursCold, [&] { return dropPageCache(), theirs(); });
    } else {
        std::printf("%-52s cannot drop the page cache here (needs root)\n", "key-order scan, cold");
    }

    // The browse's locate: find the first title at or after a prefix and
    // fill the fifteen rows of a page.
    constexpr std::size_t locates = 1000;
    std::mt19937 random(7);
    std::vector<std::string> prefixes;
    for (std::size_t i = 0; i < locates; ++i) prefixes.push_back(titleOf(random() % rows).substr(0, 9));
    sqlite3_stmt* page = db.prepare("SELECT * FROM hymns WHERE TITLE >= ?1 COLLATE NOCASE ORDER BY TITLE COLLATE NOCASE LIMIT 15");
    compare(
        "locate a prefix and fill 15 rows",
        [&] {
            return secondsOf([&] {
                       for (const auto& prefix : prefixes) {
                           hymnal.setTitle(prefix);
                           files::SET(files::keyOf(hymnal.file), files::keyOf(hymnal.file));
                           for (int row = 0; row < 15 && files::NEXT(hymnal.file) == 0; ++row) sink += hymnal.record[0];
                       }
                   }) / locates;
        },
        [&] {
            return secondsOf([&] {
                       for (const auto& prefix : prefixes) {
                           sqlite3_bind_text(page, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
                           while (sqlite3_step(page) == SQLITE_ROW) sink += static_cast<std::size_t>(sqlite3_column_bytes(page, 0));
                           sqlite3_reset(page);
                       }
                   }) / locates;
        },
        "us per locate", 1e6);
    sqlite3_finalize(page);
    sqlite3_finalize(all);
    files::CLOSE(hymnal.file);
    if (sink == 42) std::printf(" ");  // keeps the reads from being optimised away
    std::filesystem::current_path("..");
}

void buildRow(std::size_t rows) {
    std::filesystem::create_directory("build");
    std::filesystem::current_path("build");
    makeHymnal(rows, false);
    Database db("build.db");
    db.fill(rows, false);
    compare(
        "BUILD of " + std::to_string(rows) + " hymns vs CREATE INDEX",
        [&] {
            Hymnal hymnal;
            const double seconds = secondsOf([&] { files::BUILD(hymnal.file); });
            files::CLOSE(hymnal.file);
            return seconds;
        },
        [&] {
            db.exec("DROP INDEX IF EXISTS by_title");
            return secondsOf([&] { db.exec("CREATE INDEX by_title ON hymns(TITLE COLLATE NOCASE)"); });
        });
    std::filesystem::current_path("..");
}

}  // namespace
}  // namespace cantidex

int main() {
    using namespace cantidex;
    const std::size_t rows = sizeFromEnvironment("VERSUS_ROWS", 100000);
    const std::size_t buildRows = sizeFromEnvironment("VERSUS_BUILD_ROWS", 1000000);
    const BenchFolder folder;
    std::printf("%-52s %12s %12s %8s\n", "work", "Cantidex", "SQLite", "ratio");
    importRow(rows);
    addRow();
    scanRows(rows);
    buildRow(buildRows);
    return 0;
}
