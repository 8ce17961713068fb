// verify [N|services...]: checks each hymnal's data file (the header's
// counters, the deleted chain, the status bytes) and key file (the tree, and
// that it holds exactly the live records with a title), and so the service
// log's. It changes nothing, and reads a
// hymnal that a running program has open beside it, between two changes.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "hymnal/hymnals.h"
#include "commands.h"
#include "files/change_journal.h"
#include "files/file_names.h"
#include "files/journal_recovery.h"
#include "files/errors.h"
#include "files/file_io.h"
#include "files/key_check.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "hymn_text.h"
#include "platform/dos_errors.h"
#include "platform/dos_files.h"
#include "planning/service_log.h"
#include "platform/name_case.h"
#include "progress_line.h"
#include "shown_text.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

constexpr std::uint8_t knownStatusBits = files::recAdded | files::recChanged | files::recDeleted | files::recHeld;

struct Report {
    std::string hymnal;
    int problems = 0;

    void problem(const std::string& text) {
        std::printf("%s: %s\n", hymnal.c_str(), text.c_str());
        ++problems;
    }

    // What the files hold soundly but a reader should look at: no problem.
    void warning(const std::string& text) {
        std::printf("%s: warning: %s\n", hymnal.c_str(), text.c_str());
        ++warnings;
    }
    int warnings = 0;
};

std::string number(std::uint64_t n) { return std::to_string(n); }

std::string fileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The record slots the file holds in full, of those its header counts.
std::uint32_t readableSlots(files::FileControlBlock& file) {
    const std::uint64_t length = files::dataFileLength(file);
    if (length < file.header.firstRecordOffset || file.header.recordLength == 0) return 0;
    const std::uint64_t held = (length - file.header.firstRecordOffset) / file.header.recordLength;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(held, file.header.recordSlots));
}

// The header against itself and the file's length, as opening checks it.
void checkDataHeader(files::FileControlBlock& file, Report& report) {
    const auto length = files::dataFileLength(file);
    for (const auto& problem : files::dataHeaderContradictions(file.header, length))
        report.problem(problem);
    const std::uint64_t expected = file.header.firstRecordOffset + std::uint64_t{file.header.recordSlots} * file.header.recordLength;
    if (length > expected) report.problem("the data file has " + number(length - expected) + " bytes after its last record slot");
}

// The deleted chain, from the header's head: every link a deleted record
// within the slots, and every deleted record on it. A chain that goes on
// past as many links as there are deleted records runs in a circle.
void checkDeletedChain(files::FileControlBlock& file, std::uint32_t deleted, Report& report) {
    std::uint32_t chained = 0;
    for (std::uint32_t r = file.header.deletedHead; r != 0; ++chained) {
        if (r > file.header.recordSlots) {
            report.problem("the deleted chain leads to record " + number(r) + ", beyond the file");
            return;
        }
        const files::RecordPrefix prefix = files::readRecordPrefix(file, r);
        if ((prefix.status & files::recDeleted) == 0) {
            report.problem("the deleted chain holds record " + number(r) + ", which is not deleted");
            return;
        }
        if (chained == deleted) {
            report.problem("the deleted chain runs in a circle through record " + number(r));
            return;
        }
        r = prefix.link;
    }
    if (chained != deleted)
        report.problem("the deleted chain holds " + number(chained) + " of the " + number(deleted) + " deleted records");
}

void checkDataFile(files::FileControlBlock& file, std::uint32_t readable, Report& report) {
    checkDataHeader(file, report);
    std::uint32_t deleted = 0, highest = 0, lowest = 0;
    for (std::uint32_t r = 1; r <= readable; ++r) {
        const std::uint8_t status = files::readStatus(file, r);
        if ((status & ~knownStatusBits) != 0) report.problem("record " + number(r) + " has the unknown status bits " + number(status));
        if ((status & files::recDeleted) != 0) {
            ++deleted;
            continue;
        }
        highest = r;
        if (lowest == 0) lowest = r;
    }
    // Counts of a file cut short would mislead.
    if (readable < file.header.recordSlots) return;
    if (deleted != file.header.deletedCount)
        report.problem("the header counts " + number(file.header.deletedCount) + " deleted records, the file holds " + number(deleted));
    if (highest != file.header.highestLive)
        report.problem("the header's highest live record is " + number(file.header.highestLive) + ", not " + number(highest));
    if (lowest != file.header.lowestLive)
        report.problem("the header's lowest live record is " + number(file.header.lowestLive) + ", not " + number(lowest));
    checkDeletedChain(file, deleted, report);
}

void checkKey(ToolHymnal& hymnal, std::uint32_t readable, Report& report) {
    files::FileControlBlock& file = hymnal.file;
    files::KeyState& key = file.keys[0];
    const files::KeyCheck check = files::checkKeyTree(key);
    for (const auto& problem : check.problems) report.problem("key: " + problem);
    std::vector<files::LeafEntry> expected;
    ProgressLine progress("verify " + hymnal.name(), readable);
    for (std::uint32_t r = 1; r <= readable; ++r) {
        progress.update(r);
        if ((files::readStatus(file, r) & files::recDeleted) != 0) continue;
        files::readRecord(file, r);
        if (files::BLANKKEY(*file.declaration, *key.declaration, key.currentValue)) continue;
        expected.push_back({key.currentValue, r});
    }
    const auto order = [](const files::LeafEntry& a, const files::LeafEntry& b) {
        return files::compareEntries(a.value, a.record, b.value, b.record) < 0;
    };
    std::sort(expected.begin(), expected.end(), order);
    std::vector<files::LeafEntry> missing, extra;
    std::set_difference(expected.begin(), expected.end(), check.entries.begin(), check.entries.end(), std::back_inserter(missing), order);
    std::set_difference(check.entries.begin(), check.entries.end(), expected.begin(), expected.end(), std::back_inserter(extra), order);
    for (const auto& entry : missing) report.problem("key: record " + number(entry.record) + " has no entry");
    for (const auto& entry : extra) report.problem("key: an entry for record " + number(entry.record) + " matches no live record");
}

// The references of the live hymns that cannot be read as scripture.
void checkReferences(files::FileControlBlock& file, std::uint32_t readable, Report& report) {
    for (std::uint32_t r = 1; r <= readable; ++r) {
        if ((files::readStatus(file, r) & files::recDeleted) != 0) continue;
        files::readRecord(file, r);
        for (const auto& warning : scriptureWarnings(file.record)) report.warning("record " + number(r) + ": " + shown(warning));
    }
}

// The journal beside the data file, judged as the next opening for changes
// would judge it, without renaming or applying anything. The journal of a
// running writer holds changes that are in the data file already.
void reportJournal(const files::JournalFinding& finding, bool writerHolds, Report& report) {
    if (finding.verdict == files::JournalVerdict::holdsChange && !writerHolds)
        report.problem("a change was interrupted; the next opening by the program or the tool finishes it");
    if (finding.verdict == files::JournalVerdict::notApplicable)
        report.problem("the journal " + report.hymnal + ".JNL would be set aside, not applied: " + finding.reason);
}

// A folder where the journal belongs, which the examination of the
// journal passes over as no file at all; the other kinds of file that are
// not regular it names itself.
void checkJournalPlace(const std::string& dataPath, Report& report) {
    const std::string path = platform::resolveNameCase(files::journalPathFor(dataPath));
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        report.problem(std::filesystem::path(path).filename().string() + " is a folder, not a journal");
}

// What a killed rebuild left beside the key file; the opening for changes
// removes it, verify only names it.
void checkBuildLeftovers(const files::FileControlBlock& file, Report& report) {
    for (const std::string& path : files::leftoverBuildFiles(file)) {
        const bool dataFile = path == files::newDataFilePath(file.fullPath);
        report.problem(fileName(path) + " was left by " + (dataFile ? "a compact or a replacing import" : "a rebuild") +
                       " that did not finish; the next change removes it");
    }
}

// A hymnal, or the service log beside them (number 0).
void verifyFile(ToolHymnal& hymnal, Report& report) {
    report.hymnal = hymnal.name();
    const std::string dataFile = hymnal.file.declaration->fileName;
    const std::string dataPath = hymnal.dataPath();
    if (!platform::dosExists(dataPath)) {
        report.problem(dataFile + " is missing");
        return;
    }
    // Opened as the files stand, to look only: read-only, beside a program
    // that has the hymnal open, under the shared change lock until it is
    // closed, so that what is checked lies between two changes. What opening
    // would refuse is reported here.
    hymnal.file.lenientHeader = true;
    hymnal.file.inspectOnly = true;
    for (auto& key : hymnal.file.keys) key.lenientHeader = true;
    const std::uint16_t code = files::OPEN(hymnal.file);
    const bool writerHolds = hymnal.heldByWriter();
    bool keyOpen = true;
    if (code == files::errKeyFileMustBeRebuilt || code == files::errInvalidKeyFile) {
        report.problem(hymnal.name() + ".K01: " + files::ERROR());
        keyOpen = false;
        files::openFile(hymnal.file, files::OpenKind::rebuild);
    } else if (code != 0 && code != files::errFileOpenedReadOnly) {
        report.problem(dataFile + ": " + files::ERROR());
        if (const auto finding = files::examineJournalBeside(hymnal.file, dataPath)) reportJournal(*finding, writerHolds, report);
        return;
    }
    checkJournalPlace(dataPath, report);
    reportJournal(files::examineJournal(hymnal.file), writerHolds, report);
    // A running writer's rebuild makes these files as it goes.
    if (!writerHolds) checkBuildLeftovers(hymnal.file, report);
    const std::uint32_t readable = readableSlots(hymnal.file);
    checkDataFile(hymnal.file, readable, report);
    if (keyOpen) checkKey(hymnal, readable, report);
    if (hymnal.number != 0) checkReferences(hymnal.file, readable, report);
    files::CLOSE(hymnal.file);
}

void verifyHymnal(int hymnalNumber, Report& report) {
    ToolHymnal hymnal = hymnalNumber != 0 ? ToolHymnal(hymnalNumber) : ToolHymnal(planning::serviceLogDeclaration(), std::string(planning::serviceLogName));
    verifyFile(hymnal, report);
}

// The hymnals named ("services", the service log, as 0), or all seven and
// the log when there is one.
std::vector<int> hymnalsToVerify(Arguments arguments, bool logToo) {
    std::vector<int> numbers;
    for (const auto& argument : arguments) numbers.push_back(argument == "services" ? 0 : hymnalNumberFrom(argument));
    if (numbers.empty())
        for (int n = 1; n <= static_cast<int>(hymnal::hymnalCount); ++n) numbers.push_back(n);
    if (arguments.empty() && logToo) numbers.push_back(0);
    return numbers;
}

}  // namespace

void checkVerify(Arguments arguments) { hymnalsToVerify(arguments, false); }

int runVerify(Arguments arguments) {
    const std::vector<int> numbers = hymnalsToVerify(arguments, platform::dosExists(planning::serviceLogPathHere()));
    int problems = 0, warnings = 0;
    for (const int n : numbers) {
        Report report;
        verifyHymnal(n, report);
        problems += report.problems;
        warnings += report.warnings;
    }
    // Warnings are counted beside the problems, and leave the exit code alone.
    const std::string warned = warnings == 0 ? "" : ", " + counted(static_cast<std::size_t>(warnings), "warning");
    std::printf("%s%s\n", counted(static_cast<std::size_t>(problems), "problem").c_str(), warned.c_str());
    return problems == 0 ? 0 : 1;
}

}  // namespace cantidex::tool
