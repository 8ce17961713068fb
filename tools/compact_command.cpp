// compact N: writes hymnal N anew without its deleted slots. Its live hymns
// keep their order and are numbered from 1 again, so record numbers change;
// the key is rebuilt from the new data file. The new file is written
// beside the old one and takes its place only when it is complete
// (files/data_file_rewrite.h), so a compact that fails or is killed leaves
// the old hymnal or the new one whole.

#include <cstdio>

#include "commands.h"
#include "files/data_file_rewrite.h"
#include "files/open_close.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

int compactedHymnalFrom(Arguments arguments) {
    if (arguments.size() != 1) throw UsageError("compact takes a hymnal number");
    return hymnalNumberFrom(arguments[0]);
}

}  // namespace

void checkCompact(Arguments arguments) { compactedHymnalFrom(arguments); }

int runCompact(Arguments arguments) {
    const int number = compactedHymnalFrom(arguments);
    ToolHymnal hymnal(number);
    // Opened as at start, which finishes a change an interruption left, so
    // that the journal holds nothing when the file is written anew; the
    // opening holds the hymnal for writing, and refuses one another
    // Cantidex holds.
    if (!hymnal.openAsAtStart()) return 1;
    const files::CompactOutcome outcome = files::COMPACT(hymnal.file);
    std::printf("compacted %d: %u hymns in %u slots (%u deleted slots removed)\n", number, outcome.live, outcome.live,
                outcome.slotsBefore - outcome.live);
    files::CLOSE(hymnal.file);
    return 0;
}

}  // namespace cantidex::tool
