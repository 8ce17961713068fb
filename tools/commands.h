#pragma once
// The commands of cantidex-tool. Each is one function over the arguments
// that follow its name; main finds it in the table by name.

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
    bool readsOnly = false;    // changes no file: --dir is not created for it
};

// rebuild N [--sort-memory BYTES]: BUILD of hymnal N's keys.
int runRebuild(Arguments arguments);

// list N, get N RECNO, import N FILE.csv, export N [FILE], update N RECNO
// FIELD=VALUE..., delete N RECNO...: hymns through the record operations.
int runList(Arguments arguments);
int runGet(Arguments arguments);
int runImport(Arguments arguments);
int runExport(Arguments arguments);
int runUpdate(Arguments arguments);
int runDelete(Arguments arguments);

// repair N: recounts the header and the deleted chain from the records and
// rebuilds the key.
int runRepair(Arguments arguments);

// verify [N...]: checks data and key files and changes nothing.
int runVerify(Arguments arguments);

// find [WORDS...] [--title T] ... [--format text|csv|json]: the hymns of
// the seven hymnals that meet every condition; exit 0 with some, 1 with none.
int runFind(Arguments arguments);

// index N|all --by KIND|all [--format text|csv|html] [--output FILE]: the
// indexes of a printed hymnal.
int runIndex(Arguments arguments);

}  // namespace cantidex::tool
