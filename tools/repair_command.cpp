// repair N: puts hymnal N right from its records. The header is recounted
// (slots, deleted records, highest and lowest live record), the chain of
// deleted records is made anew when it does not hold exactly the deleted
// records, and the key file is rebuilt. The records themselves are never
// changed. The opening after an interrupted change runs the same repair.

#include <cstdio>

#include "commands.h"
#include "files/change_journal.h"
#include "files/change_lock.h"
#include "files/errors.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "files/repair.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

const char* soundOr(bool wrong, const char* fixed) { return wrong ? fixed : "sound"; }

int repairedHymnalFrom(Arguments arguments) {
    if (arguments.size() != 1) throw UsageError("repair takes a hymnal number");
    return hymnalNumberFrom(arguments[0]);
}

}  // namespace

void checkRepair(Arguments arguments) { repairedHymnalFrom(arguments); }

int runRepair(Arguments arguments) {
    const int number = repairedHymnalFrom(arguments);
    ToolHymnal hymnal(number);
    // Counters that contradict the file are what the repair mends: they are
    // taken as they stand. The opening makes an interrupted change whole first. A key file that is
    // missing or damaged leaves the data file closed: it is opened without
    // its key files, which the repair rebuilds anyway.
    if (hymnal.refusedAsInUse()) return 1;
    hymnal.file.lenientHeader = true;
    std::uint16_t code = files::OPEN(hymnal.file);
    hymnal.tellJournalSetAside();
    if (code == files::errFileNotFound) code = files::CREATE(hymnal.file);
    if (code == files::errKeyFileMustBeRebuilt || code == files::errInvalidKeyFile)
        code = files::openFile(hymnal.file, files::OpenKind::rebuild, files::subject::build);
    if (code == files::errFileOpenedReadOnly) {
        std::fprintf(stderr, "cantidex-tool: %s: the hymnal can only be read, and is not repaired\n", hymnal.name().c_str());
        return 1;
    }
    if (code != 0) {
        hymnal.reportOpenFailure();
        return 1;
    }
    // Recorded as a change of no bytes: should the repair be interrupted, the
    // next opening repairs again.
    files::RepairOutcome outcome;
    {
        // One change for a reader beside, from the journal's entry to the
        // new key file.
        const files::ChangeLock lock(hymnal.file);
        files::recordChange(hymnal.file, {});
        outcome = files::REPAIR(hymnal.file);
        files::BUILD(hymnal.file);
        files::endChange(hymnal.file);
    }
    const files::KeyState& key = hymnal.file.keys[0];
    std::printf("repaired %d: %u slots, %u live, %u deleted; header %s; deleted chain %s; key rebuilt: %u entries\n", number,
                outcome.slots, outcome.live, outcome.deleted, soundOr(outcome.headerRewritten, "recounted"),
                soundOr(outcome.chainRebuilt, "rebuilt"), unsigned{key.header.entries});
    if (outcome.bytesCut != 0) std::printf("cut %u bytes of an unfinished record at the end\n", outcome.bytesCut);
    files::CLOSE(hymnal.file);
    return 0;
}

}  // namespace cantidex::tool
