// rebuild N [--sort-memory BYTES]: rebuilds the key file of hymnal N from its
// data file, as the program does at start when the key file is missing, and
// also when the key file is damaged or merely worn by many changes.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>

#include "commands.h"
#include "files/errors.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "progress_line.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

// The progress line of the rebuild under way, for the build's report hook,
// which takes a plain function; the hook is taken off again however the
// build ends.
ProgressLine* rebuildProgress = nullptr;

void showRebuildProgress(std::uint32_t slotsRead, std::uint32_t slotsTotal) {
    if (rebuildProgress == nullptr) return;
    rebuildProgress->setTotal(slotsTotal);
    rebuildProgress->update(slotsRead);
}

struct RebuildProgressShown {
    ProgressLine line;
    explicit RebuildProgressShown(const std::string& hymnalName) : line("rebuild " + hymnalName, 0) {
        rebuildProgress = &line;
        files::setBuildProgress(showRebuildProgress);
    }
    ~RebuildProgressShown() {
        files::setBuildProgress(nullptr);
        rebuildProgress = nullptr;
    }
    RebuildProgressShown(const RebuildProgressShown&) = delete;
    RebuildProgressShown& operator=(const RebuildProgressShown&) = delete;
};

// The memory of this machine, which no sort area can be larger than.
std::uint64_t machineMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::uint64_t>::max();  // not known: no bound
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// The sort area that --sort-memory asks for, 0 when none. Refused before
// anything is opened, so that the key file stays as it was.
std::size_t sortAreaFrom(Arguments arguments, const ToolHymnal& hymnal) {
    std::size_t area = 0;
    // Options come in pairs: the name, then its value.
    for (std::size_t i = 1; i < arguments.size(); i += 2) {
        if (arguments[i] != "--sort-memory" || i + 1 == arguments.size())
            throw UsageError("rebuild does not take \"" + arguments[i] + "\"");
        area = byteCountFrom(arguments[i], arguments[i + 1]);
        const std::size_t smallest = files::smallestSortArea(hymnal.file);
        if (area < smallest)
            throw UsageError("--sort-memory must be at least " + std::to_string(smallest) + " bytes, the room of one key entry");
        if (const std::uint64_t memory = machineMemory(); area > memory)
            throw RefusedUse("--sort-memory of " + std::to_string(area) + " bytes is more than the " + std::to_string(memory) +
                             " bytes of this machine's memory");
    }
    return area;
}

int rebuiltHymnalFrom(Arguments arguments) {
    if (arguments.empty()) throw UsageError("rebuild needs a hymnal number");
    return hymnalNumberFrom(arguments[0]);
}

}  // namespace

void checkRebuild(Arguments arguments) {
    const ToolHymnal hymnal(rebuiltHymnalFrom(arguments));
    sortAreaFrom(arguments, hymnal);
}

int runRebuild(Arguments arguments) {
    const int number = rebuiltHymnalFrom(arguments);
    ToolHymnal hymnal(number);
    if (const std::size_t area = sortAreaFrom(arguments, hymnal); area != 0) files::setSortAreaLimit(area);
    if (hymnal.refusedAsInUse()) return 1;
    // Opening first lets the build know the key's stored attributes when the
    // key file is sound. A missing data file is created empty, as at start;
    // a key file that is missing or damaged leaves the file closed for the
    // build to open.
    std::uint16_t code = files::OPEN(hymnal.file);
    hymnal.tellJournalSetAside();
    if (code == files::errFileNotFound) code = files::CREATE(hymnal.file);
    if (code != 0 && code != files::errKeyFileMustBeRebuilt && code != files::errInvalidKeyFile) {
        hymnal.reportOpenFailure();
        return 1;
    }
    // An answer of 40 says only that the old key file's attributes did not
    // allow equal titles, or were unknown because it was missing or damaged:
    // the hymnal key allows them, and the new key holds every title.
    {
        const RebuildProgressShown progress(hymnal.name());
        files::BUILD(hymnal.file);
    }
    const files::KeyState& key = hymnal.file.keys[0];
    std::printf("rebuilt %d: %u entries, %u levels, %u nodes\n", number, unsigned{key.header.entries}, unsigned{key.header.depth},
                unsigned{key.header.nodes});
    files::CLOSE(hymnal.file);
    return 0;
}

}  // namespace cantidex::tool
