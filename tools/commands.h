#pragma once
// The commands of cantidex-tool. Each is one function over the arguments
// that follow its name, and one that only checks them, throwing UsageError
// for a wrong use; main finds them in the table by name, and checks the
// whole command line before it makes or enters the folder of hymnals.

#include <span>
#include <string>
#include <string_view>

namespace cantidex::tool {

using Arguments = std::span<const std::string>;

struct Command {
    std::string_view name;
    std::string_view usage;    // the arguments, as the help shows them
    std::string_view summary;  // one line for the help
    int (*run)(Arguments arguments);
    void (*check)(Arguments arguments);
    bool readsOnly = false;    // changes no file: --dir is not created for it
    // For a command whose subcommands differ in that: whether these
    // arguments change no file (readsOnly is not looked at then).
    bool (*readsOnlyWith)(Arguments arguments) = nullptr;
};

// rebuild N [--sort-memory BYTES]: BUILD of hymnal N's keys.
int runRebuild(Arguments arguments);
void checkRebuild(Arguments arguments);

// list N, get N RECNO, import N FILE.csv, export N [FILE], update N RECNO
// FIELD=VALUE..., delete N RECNO...: hymns through the record operations.
int runList(Arguments arguments);
void checkList(Arguments arguments);
int runGet(Arguments arguments);
void checkGet(Arguments arguments);
int runImport(Arguments arguments);
void checkImport(Arguments arguments);
int runExport(Arguments arguments);
void checkExport(Arguments arguments);
int runUpdate(Arguments arguments);
void checkUpdate(Arguments arguments);
int runDelete(Arguments arguments);
void checkDelete(Arguments arguments);

// repair N: recounts the header and the deleted chain from the records and
// rebuilds the key.
int runRepair(Arguments arguments);
void checkRepair(Arguments arguments);

// compact N: writes hymnal N anew without its deleted slots, its hymns
// renumbered in their order, and rebuilds its key.
int runCompact(Arguments arguments);
void checkCompact(Arguments arguments);

// verify [N...]: checks data and key files and changes nothing.
int runVerify(Arguments arguments);
void checkVerify(Arguments arguments);

// find [WORDS...] [--title T] ... [--format text|csv|json]: the hymns of
// the seven hymnals that meet every condition; exit 0 with some, 1 with none,
// 3 when a hymnal could not be searched.
int runFind(Arguments arguments);
void checkFind(Arguments arguments);

// index N|all --by KIND|all [--format text|csv|html] [--output FILE]: the
// indexes of a printed hymnal.
int runIndex(Arguments arguments);
void checkIndex(Arguments arguments);

// calendar YEAR | calendar --date DATE: the Sundays and principal feasts of
// a year, or one day, each with its name and season of the church year.
int runCalendar(Arguments arguments);
void checkCalendar(Arguments arguments);

// service add|list|show|delete|import|export ...: the service log, what
// was sung when.
int runService(Arguments arguments);
void checkService(Arguments arguments);
bool serviceReadsOnly(Arguments arguments);

// sung [WORDS...] [--title T] [--hymnal N]...: how often and when the
// hymns found were sung.
int runSung(Arguments arguments);
void checkSung(Arguments arguments);

// board DATE [--format text|html] [--output FILE]: the hymn board and the
// bulletin of a day's service.
int runBoard(Arguments arguments);
void checkBoard(Arguments arguments);

// suggest DATE [--readings REFS] [--lectionary FILE.csv] [--weeks N]
// [--hymnal N]... [--format text|csv|json]: hymns ranked for a day by its
// readings, season and occasion, those sung lately after the others.
int runSuggest(Arguments arguments);
void checkSuggest(Arguments arguments);

}  // namespace cantidex::tool
