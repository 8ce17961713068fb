// Cantidex's file engine side by side with SQLite on the same work, in one
// run on one machine: each row of the table runs both (interleaved, three
// rounds, the median kept) and prints the two times and their ratio, ours
// over SQLite's. SQLite gets the same 13 fields, an index on the title
// without letter case, and synchronous=FULL.
//
// At the end a table holds each ratio the engine is held to against its
// goal, and whether the run met it.
//
// VERSUS_ONLY names the rows to run, for a quick look at some of them:
// words of import, add, scan, build, find and index, separated by commas.
// Sizes can be made smaller for a quick look: VERSUS_ROWS (default 100000)
// for the import, the scans and the locates, VERSUS_BUILD_ROWS (default
// 1000000) for the key build. The key build runs on both sides' files as
// they were written, then on them as read back from the disk with three sort
// areas (1 MB, the default, and one that holds every entry), and prints its
// peak memory beside each.

#include <fcntl.h>
#include <malloc.h>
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
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "bench_folder.h"
#include "bench_records.h"
#include "bench_timing.h"
#include "files/change_journal.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "hymnal/hymn_search.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"

namespace cantidex {
namespace {

using bench::Clock;
using bench::median;
using bench::secondsOf;
using bench::sizeFromEnvironment;

// The title of hymn i, the same for both engines; spread so that key order is
// not record order.
std::string titleOf(std::size_t i) {
    static const char* const words[] = {"Abide", "Blessed", "Christ", "Come", "Glory", "Holy", "Jesus", "Joyful", "Lord", "O",
                                        "Praise", "Savior", "Spirit", "The", "We", "When"};
    const std::size_t mixed = (i * 2654435761u) % 1000003;
    return std::string(words[mixed % 16]) + " " + words[(mixed / 16) % 16] + " " + std::to_string(mixed);
}

// Field `field` of hymn i. BIBLE holds a reference that reads (as a real
// hymnal's do), so that the import has no warning to write for each row.
std::string fieldOf(std::size_t i, std::size_t field) {
    static const char* const books[] = {"PSA", "ISA", "MAT", "LUK", "JOH", "ROM", "REV", "GEN", "EXO", "HEB"};
    if (field == 0) return titleOf(i);
    if (field == static_cast<std::size_t>(hymnal::HymnField::BIBLE))
        return std::string(books[i % 10]) + " " + std::to_string(1 + i % 12) + ":" + std::to_string(1 + i % 9);
    return "field " + std::to_string(field) + " of hymn " + std::to_string(i);
}

// ---- Cantidex ------------------------------------------------------------

struct Hymnal {
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(hymnal::hymnRecordLength, ' ');
    files::FileControlBlock file = files::makeControlBlock(hymnal::hymnalDeclaration(1), record);

    void fill(std::size_t i) {
        hymnal::HymnRecord hymn;
        for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f) hymn.setText(static_cast<hymnal::HymnField>(f), fieldOf(i, f));
        std::copy(hymn.bytes.begin(), hymn.bytes.end(), record.begin());
    }
    void setTitle(const std::string& title) {
        std::fill(record.begin(), record.begin() + hymnal::hymnFieldLength, std::uint8_t{' '});
        std::copy(title.begin(), title.end(), record.begin());
    }
};

// A hymnal of `count` hymns written slot by slot, its key built once.
void makeHymnal(std::size_t count, bool withKey) {
    Hymnal hymnal;
    bench::writeSlotBySlot(hymnal.file, count, [&](std::size_t i) { hymnal.fill(i); });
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
        for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f) values.push_back(fieldOf(i, f));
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

// The ratios the goals hold, by the row they come from.
std::map<std::string, double>& ratiosOfRows() {
    static std::map<std::string, double> ratios;
    return ratios;
}

// Prints a row; one that a goal holds keeps its ratio under `goal`.
void printRow(const std::string& work, double ours, double theirs, const std::string& unit, double scale,
              const std::string& goal = {}) {
    std::printf("%-52s %12.3f %12.3f %8.2f   (%s)\n", work.c_str(), ours * scale, theirs * scale, ours / theirs, unit.c_str());
    std::fflush(stdout);
    if (!goal.empty()) ratiosOfRows()[goal] = ours / theirs;
}

// Runs both three times, interleaved, and prints the medians.
void compare(const std::string& work, const std::function<double()>& ours, const std::function<double()>& theirs,
             const std::string& unit = "s", double scale = 1.0, const std::string& goal = {}) {
    std::vector<double> a, b;
    for (int round = 0; round < 3; ++round) {
        a.push_back(ours());
        b.push_back(theirs());
    }
    printRow(work, median(a), median(b), unit, scale, goal);
}

// What the engine is held to: the ratio of a row, ours over the other, at
// most this.
struct Goal {
    const char* what;  // also the key its row keeps the ratio under
    double most;
};

namespace goal {
constexpr const char* addVersusWal = "durable ADD / SQLite WAL (synchronous=FULL)";
constexpr const char* addVersusOneWrite = "durable ADD / one durable write";
constexpr const char* import = "import / sqlite3 .import, title index";
constexpr const char* scanWarm = "key-order scan, warm";
constexpr const char* scanCold = "key-order scan, cold";
constexpr const char* locate = "locate a prefix and fill 15 rows";
constexpr const char* build = "BUILD, default sort area / CREATE INDEX";
}  // namespace goal

// Each goal with the run's figure and whether it was met. A row that did not
// run (a cold scan without root) is said to be missing, not met.
void printGoals() {
    const Goal goals[] = {
        {goal::addVersusWal, 1.0}, {goal::addVersusOneWrite, 1.5}, {goal::import, 1.0}, {goal::scanWarm, 0.30},
        {goal::scanCold, 0.35},    {goal::locate, 0.25},           {goal::build, 0.35},
    };
    std::printf("\n%-52s %8s %8s   %s\n", "goal (ours / other)", "at most", "figure", "met");
    int met = 0, all = 0;
    for (const Goal& goal : goals) {
        ++all;
        const auto found = ratiosOfRows().find(goal.what);
        if (found == ratiosOfRows().end()) {
            std::printf("%-52s %8.2f %8s   %s\n", goal.what, goal.most, "-", "not measured");
            continue;
        }
        const bool ok = found->second <= goal.most;
        met += ok ? 1 : 0;
        std::printf("%-52s %8.2f %8.2f   %s\n", goal.what, goal.most, found->second, ok ? "met" : "NOT MET");
    }
    std::printf("%d of %d goals met\n", met, all);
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
            for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f) csv << (f ? "," : "") << fieldOf(i, f);
            csv << "\n";
        }
    }
    const std::string here = std::filesystem::current_path();
    compare(
        "import of " + std::to_string(rows) + " CSV rows",
        [&] {
            std::filesystem::remove_all("ours");
            int status = 0;
            const double seconds =
                secondsOf([&] { status = runProgram({CANTIDEX_TOOL_PATH, "--dir", "ours", "import", "1", here + "/hymns.csv"}, ""); });
            if (status != 0) std::printf("the import failed (exit %d)\n", status);
            return seconds;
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
        },
        "s", 1.0, goal::import);
}

// A file laid out in advance (zeros written and forced to the disk), as a
// floor's writes go into it.
int laidOutFile(const char* name, std::size_t bytes) {
    const int fd = open(name, O_RDWR | O_CREAT | O_TRUNC, 0644);
    const std::vector<char> zeros(bytes, 0);
    if (pwrite(fd, zeros.data(), zeros.size(), 0) != static_cast<ssize_t>(zeros.size())) std::perror("floor");
    fsync(fd);
    return fd;
}

// One durable ADD into a hymnal of 10,000, as a mean over many: enough of
// them that the journal settles at its usual rate within each round (and
// SQLite's WAL checkpoints at its own), so that the mean holds the cost of
// those too. The disk is shared with whatever else the machine runs, so
// each round takes its turns in slices, every engine and floor one slice
// after the other, and all of them meet the same load.
void addRow() {
    constexpr std::size_t base = 10000, adds = 1000, slices = 10, perSlice = adds / slices;
    makeHymnal(base, true);
    Database wal("wal.db", "WAL"), rollback("rollback.db", "DELETE");
    wal.fill(base, true);
    rollback.fill(base, true);
    Hymnal hymnal;
    files::OPEN(hymnal.file);
    std::size_t next = base;
    const auto ours = [&] {
        return secondsOf([&] {
            for (std::size_t i = 0; i < perSlice; ++i) {
                hymnal.fill(next++);
                files::ADD(hymnal.file);
            }
        });
    };
    const auto sqliteAdds = [&](Database& db) {
        sqlite3_stmt* statement = db.prepare("INSERT INTO hymns VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
        const double seconds = secondsOf([&] {
            for (std::size_t i = 0; i < perSlice; ++i) db.insert(statement, next++);
        });
        sqlite3_finalize(statement);
        return seconds;
    };
    const std::vector<char> slot(655, 'x'), node(512, 'y');
    // The least an ADD must do if the data and the key file are each to be
    // on disk: one record-sized write and one node-sized write to two
    // files, each forced to the disk.
    const int data = laidOutFile("floor.dat", 461 + 3 * adds * slot.size()), key = laidOutFile("floor.k01", 512 * 9);
    std::size_t twoNext = 0;
    const auto twoWriteFloor = [&] {
        return secondsOf([&] {
            for (std::size_t i = 0; i < perSlice; ++i, ++twoNext) {
                if (pwrite(data, slot.data(), slot.size(), static_cast<off_t>(461 + twoNext * slot.size())) < 0 ||
                    pwrite(key, node.data(), node.size(), static_cast<off_t>(512 * (1 + twoNext % 8))) < 0)
                    std::perror("floor");
                fdatasync(data);
                fdatasync(key);
            }
        });
    };
    // The least one durable write can cost here: a record-sized write into
    // a file laid out in advance (so that it lengthens nothing), then that
    // file forced to the disk. A change made durable by one forced write of
    // its journal cannot cost less.
    const int one = laidOutFile("floor.one", 3 * adds * slot.size());
    std::size_t oneNext = 0;
    const auto oneWriteFloor = [&] {
        return secondsOf([&] {
            for (std::size_t i = 0; i < perSlice; ++i, ++oneNext) {
                if (pwrite(one, slot.data(), slot.size(), static_cast<off_t>(oneNext * slot.size())) < 0) std::perror("floor");
                fdatasync(one);
            }
        });
    };
    std::vector<double> a, w, r, f, o;
    for (int round = 0; round < 3; ++round) {
        double sa = 0, sw = 0, sr = 0, sf = 0, so = 0;
        for (std::size_t slice = 0; slice < slices; ++slice) {
            sa += ours();
            sw += sqliteAdds(wal);
            sr += sqliteAdds(rollback);
            sf += twoWriteFloor();
            so += oneWriteFloor();
        }
        a.push_back(sa / adds);
        w.push_back(sw / adds);
        r.push_back(sr / adds);
        f.push_back(sf / adds);
        o.push_back(so / adds);
    }
    close(data);
    close(key);
    close(one);
    files::CLOSE(hymnal.file);
    printRow("durable ADD into 10,000, vs SQLite WAL", median(a), median(w), "ms per add", 1000, goal::addVersusWal);
    printRow("durable ADD into 10,000, vs SQLite rollback journal", median(a), median(r), "ms per add", 1000);
    printRow("durable ADD into 10,000, vs the two-fdatasync floor", median(a), median(f), "ms per add", 1000);
    printRow("durable ADD into 10,000, vs the one-write floor", median(a), median(o), "ms per add", 1000, goal::addVersusOneWrite);
}

// A writer in a child process: it opens the hymnal of the current folder,
// writes `changes` of its hymns again as they were (entries in its
// journal), and keeps it open until it is let go.
class WriterBeside {
public:
    WriterBeside(std::size_t rows, std::uint32_t changes) {
        int ready[2], done[2];
        if (pipe(ready) != 0 || pipe(done) != 0) std::perror("pipe");
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            close(done[1]);
            Hymnal writer;
            files::OPEN(writer.file);
            for (std::uint32_t r = 1; r <= changes; ++r)
                if (files::GET(writer.file, r * static_cast<std::uint32_t>(rows / changes)) == 0) files::PUT(writer.file);
            char byte = 1;
            if (write(ready[1], &byte, 1) != 1) std::perror("write");
            while (read(done[0], &byte, 1) > 0) {
            }
            files::CLOSE(writer.file);
            _exit(0);  // no destructors: the bench folder belongs to the parent
        }
        close(ready[1]);
        close(done[0]);
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1) std::fprintf(stderr, "the writer beside did not start\n");
        close(ready[0]);
        letGo_ = done[1];
    }
    ~WriterBeside() {
        close(letGo_);
        int status = 0;
        waitpid(child_, &status, 0);
    }
    WriterBeside(const WriterBeside&) = delete;
    WriterBeside& operator=(const WriterBeside&) = delete;

private:
    pid_t child_ = -1;
    int letGo_ = -1;
};

// Opens a hymnal as the tool's readings do: to look only, beside the
// writer, holding the shared change lock until it is closed.
void openBeside(Hymnal& reader) {
    reader.file.inspectOnly = true;
    for (auto& key : reader.file.keys) key.lenientHeader = true;
    files::OPEN(reader.file);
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
    const auto scan = [&](Hymnal& through) {
        return secondsOf([&] {
            files::SET(files::keyOf(through.file));
            while (files::NEXT(through.file) == 0) sink += through.record[0];
        });
    };
    const auto ours = [&] { return scan(hymnal); };
    sqlite3_stmt* all = db.prepare("SELECT * FROM hymns ORDER BY TITLE COLLATE NOCASE");
    const auto theirs = [&] {
        return secondsOf([&] {
            while (sqlite3_step(all) == SQLITE_ROW)
                for (int c = 0; c < 13; ++c) sink += static_cast<std::size_t>(sqlite3_column_bytes(all, c));
            sqlite3_reset(all);
        });
    };
    compare("key-order scan of " + std::to_string(rows) + " hymns, warm", ours, theirs, "s", 1.0, goal::scanWarm);
    if (dropPageCache()) {
        // The hymnal is closed across the drop: the pages a view of the data
        // file has in use would stay in memory through it.
        const auto oursCold = [&] {
            files::CLOSE(hymnal.file);
            dropPageCache();
            files::OPEN(hymnal.file);
            return ours();
        };
        compare("key-order scan, cold (page cache dropped)", oursCold, [&] { return dropPageCache(), theirs(); }, "s", 1.0,
                goal::scanCold);
    } else {
        std::printf("%-52s cannot drop the page cache here (needs root)\n", "key-order scan, cold");
    }

    // The browse's locate: find the first title at or after a prefix and
    // fill the fifteen rows of a page, at ten thousand places all over the
    // hymnal, so that few locates find their records in the processor's
    // caches from the ones before, and a round is long enough to stand out
    // of the machine's noise.
    constexpr std::size_t locates = 10000;
    std::mt19937 random(7);
    std::vector<std::string> prefixes;
    for (std::size_t i = 0; i < locates; ++i) prefixes.push_back(titleOf(random() % rows).substr(0, 9));
    sqlite3_stmt* page = db.prepare("SELECT * FROM hymns WHERE TITLE >= ?1 COLLATE NOCASE ORDER BY TITLE COLLATE NOCASE LIMIT 15");
    const auto locate = [&](Hymnal& through) {
        return secondsOf([&] {
                   for (const auto& prefix : prefixes) {
                       through.setTitle(prefix);
                       files::SET(files::keyOf(through.file), files::keyOf(through.file));
                       for (int row = 0; row < 15 && files::NEXT(through.file) == 0; ++row) sink += through.record[0];
                   }
               }) / locates;
    };
    const auto theirLocate = [&] {
        return secondsOf([&] {
                   for (const auto& prefix : prefixes) {
                       sqlite3_bind_text(page, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
                       while (sqlite3_step(page) == SQLITE_ROW) sink += static_cast<std::size_t>(sqlite3_column_bytes(page, 0));
                       sqlite3_reset(page);
                   }
               }) / locates;
    };
    compare("locate a prefix and fill 15 rows", [&] { return locate(hymnal); }, theirLocate, "us per locate", 1e6, goal::locate);

    // The same as a reader beside a writer (another process, as the program
    // would be) that has changes in its journal: each hymn of a few hundred
    // written again as it was. Each reading opens to look, takes the shared
    // change lock, lays the journal's entries over what it reads, and lets
    // the lock go as it closes.
    files::CLOSE(hymnal.file);
    const WriterBeside writer(rows, 200);
    // The whole reading is timed, its opening and closing too.
    const auto beside = [&](const std::function<double(Hymnal&)>& reading, double each) {
        return [&, reading, each] {
            Hymnal reader;
            return secondsOf([&] {
                       openBeside(reader);
                       reading(reader);
                       files::CLOSE(reader.file);
                   }) / each;
        };
    };
    compare("key-order scan, warm, as a reader beside a writer", beside(scan, 1), theirs);
    compare("locate, as a reader beside a writer", beside(locate, locates), theirLocate, "us per locate", 1e6);
    // What the shared change lock itself costs a reading: it is taken as
    // the reading opens and let go as it closes.
    {
        Hymnal reader;
        openBeside(reader);
        constexpr int takes = 1000;
        const double seconds = secondsOf([&] {
            for (int i = 0; i < takes; ++i) {
                platform::dosUnlockChanges(reader.file.handle);
                platform::dosLockChanges(reader.file.handle, false);
            }
        });
        files::CLOSE(reader.file);
        std::printf("%-52s %12.3f %12s %8s   (us per reading)\n", "  the shared change lock, taken and let go", seconds / takes * 1e6, "-", "-");
    }
    sqlite3_finalize(page);
    sqlite3_finalize(all);
    if (sink == 42) std::printf(" ");  // keeps the reads from being optimised away
    std::filesystem::current_path("..");
}

// What one BUILD took: its time, and how far the resident memory of the
// process rose above where it stood when the build began.
struct BuildRun {
    double seconds = 0;
    std::size_t peakBytes = 0;
    bool measured = false;  // false where the high-water mark cannot be reset
};

std::size_t statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return static_cast<std::size_t>(std::atol(line.c_str() + prefix.size()));
    return 0;
}

// Builds the small hymnal in the folder "warm" with a sort area too small
// for it and with one that holds it all, so that every path of the build
// has run once.
void warmBuilds() {
    std::filesystem::current_path("warm");
    for (const std::size_t area : {std::size_t{64} << 10, std::size_t{1} << 30}) {
        files::setSortAreaLimit(area);
        Hymnal warm;
        files::BUILD(warm.file);
        files::CLOSE(warm.file);
    }
    std::filesystem::current_path("..");
}

// Runs BUILD with a sort area in a child process of its own, and measures
// the memory it takes as the rise of the child's resident memory: the
// high-water mark is reset to what the child holds when the build begins
// (clear_refs 5), and the peak is the high-water mark at its end less that.
// Everything the build touches counts, the sort area and every buffer
// besides; the page cache does not. Two things that are not the build's
// memory are kept out first: the program's code, which a child maps afresh
// page by page as it runs it (a build of the small hymnal runs it all), and
// the heap's free memory, which the build could reuse without its counting
// (malloc_trim hands it back).
BuildRun buildInChild(std::size_t sortArea) {
    int channel[2];
    if (pipe(channel) != 0) std::perror("pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        warmBuilds();
        files::setSortAreaLimit(sortArea);
        Hymnal hymnal;
        malloc_trim(0);
        bool reset = false;
        {
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5\n";
            reset = static_cast<bool>(clear.flush());
        }
        const std::size_t before = statusKilobytes("VmRSS");
        BuildRun run;
        run.seconds = secondsOf([&] { files::BUILD(hymnal.file); });
        const std::size_t peak = statusKilobytes("VmHWM");
        run.peakBytes = (peak > before ? peak - before : 0) * 1024;
        run.measured = reset;
        files::CLOSE(hymnal.file);
        if (write(channel[1], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) std::perror("write");
        _exit(0);  // no destructors: the bench folder belongs to the parent
    }
    close(channel[1]);
    BuildRun run;
    if (read(channel[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) std::fprintf(stderr, "the build's child failed\n");
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return run;
}

// Puts a file's pages on the disk, has the system forget them, and reads the
// file back, so that the cache holds it as it holds a file read from the
// disk: in the large pieces the system reads ahead in. A file just written a
// few hundred bytes at a time is held a page at a time instead, and every
// read of it then pays for each page on its own (for the data file of the
// build row, some 0.1 s of BUILD's 0.37). Both sides' files are read back
// alike.
void readBackFromDisk(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0) return;
    fdatasync(descriptor);
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<char> buffer(1 << 20);
    while (read(descriptor, buffer.data(), buffer.size()) > 0) {
    }
    close(descriptor);
}

// Three builds with a sort area against three CREATE INDEX, interleaved;
// the row, then the build's peak memory (the highest of three) against
// its sort area.
void buildRounds(const std::string& work, Database& db, std::size_t sortArea, const std::string& goal) {
    std::vector<double> ours, theirs;
    std::size_t peak = 0;
    bool measured = true;
    for (int round = 0; round < 3; ++round) {
        const BuildRun run = buildInChild(sortArea);
        ours.push_back(run.seconds);
        peak = std::max(peak, run.peakBytes);
        measured = measured && run.measured;
        db.exec("DROP INDEX IF EXISTS by_title");
        theirs.push_back(secondsOf([&] { db.exec("CREATE INDEX by_title ON hymns(TITLE COLLATE NOCASE)"); }));
    }
    printRow(work, median(ours), median(theirs), "s", 1.0, goal);
    const auto megabytes = [](std::size_t bytes) { return static_cast<double>(bytes) / 1048576.0; };
    if (measured)
        std::printf("%-52s %12.2f %12.2f %8.2f   (MB: peak of the build, sort area)\n", "  peak memory of the build",
                    megabytes(peak), megabytes(sortArea), megabytes(peak) / megabytes(sortArea));
    else
        std::printf("%-52s cannot be measured here (no /proc/self/clear_refs)\n", "  peak memory of the build");
}

// BUILD with a 1 MB sort area, the default one, and one large enough for
// every entry, each against CREATE INDEX in the same run, on both sides'
// files as read back from the disk; first the default area on the files as
// they were written, held in the cache a page at a time.
void buildRow(std::size_t rows) {
    std::filesystem::create_directory("build");
    std::filesystem::current_path("build");
    makeHymnal(rows, false);
    Database db("build.db");
    db.fill(rows, false);
    // The large area has room for one entry more than there are, so that
    // no build writes a run.
    const Hymnal hymnal;
    const std::size_t everyEntry = (rows + 1) * files::smallestSortArea(hymnal.file);
    std::filesystem::create_directory("warm");
    std::filesystem::current_path("warm");
    makeHymnal(20000, false);
    std::filesystem::current_path("..");
    const std::string hymns = "BUILD of " + std::to_string(rows) + " hymns, ";
    buildRounds(hymns + "default area, as written", db, files::defaultSortAreaBytes, "");
    for (const std::string& path : {files::dataFilePath(hymnal.file), std::string("build.db"), std::string("build.db-wal")})
        readBackFromDisk(path);
    const struct {
        const char* name;
        std::size_t bytes;
    } areas[] = {{"1 MB", std::size_t{1} << 20}, {"default", files::defaultSortAreaBytes}, {"large", everyEntry}};
    for (const auto& area : areas)
        buildRounds(hymns + area.name + " area, vs CREATE INDEX", db, area.bytes, area.bytes == files::defaultSortAreaBytes ? goal::build : "");
    std::filesystem::current_path("..");
}


// ---- find and the printed indexes ------------------------------------------

// Field f of hymn i of hymnal h, for find and index: words that hymns are
// made of, spread so that each word is in some hymns and not in most.
std::string searchFieldOf(int h, std::size_t i, std::size_t field) {
    static const char* const words[] = {"abide", "blessed", "christ", "come", "glory", "holy", "jesus", "joyful",
                                        "lord", "praise", "savior", "spirit", "grace", "light", "love", "king",
                                        "heaven", "morning", "peace", "shepherd", "cross", "crown", "faith", "hope"};
    static const char* const people[] = {"Isaac Watts", "Charles Wesley", "Fanny J. Crosby", "John Newton", "Johann Cr\x81ger",
                                         "Lowell Mason", "John B. Dykes", "Henry F. Lyte", "William H. Monk", "Martin Luther",
                                         "Catherine Winkworth", "John M. Neale", "Reginald Heber", "Philip P. Bliss"};
    static const char* const meters[] = {"C.M.", "L.M.", "S.M.", "8.7.8.7 D", "7.6.7.6 D", "10.10.10.10", "Irregular",
                                         "8.7.8.7", "11.11.11.11", "C.M.D.", "6.6.4.6.6.6.4", "7.7.7.7 with alleluias"};
    static const char* const books[] = {"PSA", "ISA", "MAT", "LUK", "JOH", "ROM", "REV", "GEN", "EXO", "HEB"};
    static const char* const seasons[] = {"Advent", "Christmas", "Epiphany", "Lent", "Holy Week", "Easter", "Pentecost", "General"};
    const std::size_t mixed = (i * 2654435761u + static_cast<std::size_t>(h) * 40503u) % 1000003;
    const auto word = [&](std::size_t k) { return std::string(words[(mixed / (k + 1) + k * 7) % 24]); };
    const auto capital = [](std::string w) { w[0] = static_cast<char>(w[0] - 0x20); return w; };
    switch (field) {
        case 0: return capital(word(0)) + " " + word(1) + " of " + word(2) + " " + std::to_string(mixed % 1000);
        case 1: return people[mixed % 14];
        case 2: return people[(mixed / 14) % 14];
        case 3: return std::to_string(i + 1);
        case 4: return capital(word(3));
        case 5: return seasons[mixed % 8];
        case 7: return std::string(books[mixed % 10]) + " " + std::to_string(1 + mixed % 20) + ":" + std::to_string(1 + mixed % 30);
        case 9: return "p. " + std::to_string(mixed % 600) + " " + meters[mixed % 12];
        case 10: return "TUNE " + std::to_string(mixed % 5000);
        case 11: return capital(word(4)) + " " + word(5) + ", " + word(6) + " and " + word(7) + " evermore";
        case 12: return "the " + word(8) + " of the " + word(9) + " " + word(10);
        default: return "";
    }
}

// Seven hymnals of `count` hymns each, written slot by slot, their keys
// built; and the same rows in one SQLite table with the hymnal's number.
void makeSearchHymnals(std::size_t count, Database& db) {
    for (int h = 1; h <= 7; ++h) {
        std::vector<std::uint8_t> record(hymnal::hymnRecordLength, ' ');
        files::FileControlBlock file = files::makeControlBlock(hymnal::hymnalDeclaration(h), record);
        hymnal::HymnRecord hymn;
        bench::writeSlotBySlot(file, count, [&](std::size_t i) {
            for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f) hymn.setText(static_cast<hymnal::HymnField>(f), searchFieldOf(h, i, f));
            std::copy(hymn.bytes.begin(), hymn.bytes.end(), record.begin());
        });
        files::BUILD(file);
        files::CLOSE(file);
    }
    db.exec("CREATE TABLE IF NOT EXISTS found(HYMNAL,TITLE,AUTHOR,COMPOSER,HYMNBOOK,SUBJECT,CHURCHYR,FORMAT,BIBLE,STYLE,METER,"
            "TUNE,VERSEA,VERSEB)");
    sqlite3_stmt* statement = db.prepare("INSERT INTO found VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    db.exec("BEGIN");
    for (int h = 1; h <= 7; ++h)
        for (std::size_t i = 0; i < count; ++i) {
            sqlite3_bind_int(statement, 1, h);
            for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f) {
                // SQLite holds the same text in UTF-8.
                const std::string value = platform::cp437TextToUtf8(searchFieldOf(h, i, f));
                sqlite3_bind_text(statement, static_cast<int>(f + 2), value.c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
    db.exec("COMMIT");
    sqlite3_finalize(statement);
}

// find WORDS over seven hymnals of 10,000, beside SQLite with a LIKE of each
// word on every field, both giving the hymns in title order.
void findRow() {
    constexpr std::size_t perHymnal = 10000;
    std::filesystem::create_directory("find");
    std::filesystem::current_path("find");
    Database db("find.db");
    makeSearchHymnals(perHymnal, db);
    std::size_t sink = 0;
    const std::vector<std::vector<std::string>> searches{{"grace"}, {"holy", "spirit"}, {"shepherd", "psa", "watts"}};
    for (const auto& search : searches) {
        hymnal::HymnQuery query;
        std::string where, label;
        for (const auto& word : search) {
            query.words.push_back(*hymnal::WordPrefix::fromUtf8(word));
            std::string any;
            for (const auto name : hymnal::hymnFieldNames) any += std::string(any.empty() ? "" : " OR ") + std::string(name) + " LIKE '%" + word + "%'";
            where += std::string(where.empty() ? "" : " AND ") + "(" + any + ")";
            label += " " + word;
        }
        sqlite3_stmt* statement = db.prepare(("SELECT * FROM found WHERE " + where + " ORDER BY TITLE COLLATE NOCASE, HYMNAL").c_str());
        std::size_t ours = 0, theirs = 0;
        compare(
            "find" + label + " in 7 x 10,000",
            [&] {
                return secondsOf([&] {
                    ours = hymnal::findHymns(query).hymns.size();
                    sink += ours;
                });
            },
            [&] {
                return secondsOf([&] {
                    theirs = 0;
                    while (sqlite3_step(statement) == SQLITE_ROW) {
                        sink += static_cast<std::size_t>(sqlite3_column_bytes(statement, 1));
                        ++theirs;
                    }
                    sqlite3_reset(statement);
                });
            },
            "ms", 1000);
        std::printf("%-52s %12zu %12zu\n", "  hymns found", ours, theirs);
        sqlite3_finalize(statement);
    }
    if (sink == 42) std::printf(" ");
    std::filesystem::current_path("..");
}

// index all --by all --format html of seven hymnals of 1,000, the real tool.
void indexRow() {
    std::filesystem::create_directory("index");
    std::filesystem::current_path("index");
    {
        Database db("index.db");
        makeSearchHymnals(1000, db);
    }
    const std::string here = std::filesystem::current_path();
    std::vector<double> times;
    for (int round = 0; round < 3; ++round)
        times.push_back(secondsOf([&] {
            runProgram({CANTIDEX_TOOL_PATH, "--dir", here, "index", "all", "--by", "all", "--format", "html", "--output", here + "/index.html"}, "");
        }));
    std::printf("%-52s %12.3f %12s %8s   (s; goal under 1)\n", "index all --by all --format html, 7 x 1,000", median(times), "-", "-");
    std::printf("%-52s %12ju bytes\n", "  its page", static_cast<std::uintmax_t>(std::filesystem::file_size("index.html")));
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
    const char* only = std::getenv("VERSUS_ONLY");
    const auto runs = [only](const char* row) { return only == nullptr || std::string(only).find(row) != std::string::npos; };
    if (runs("import")) importRow(rows);
    if (runs("add")) addRow();
    if (runs("scan")) scanRows(rows);
    if (runs("build")) buildRow(buildRows);
    if (runs("find")) findRow();
    if (runs("index")) indexRow();
    printGoals();
    return 0;
}
