// verify [N...]: checks each hymnal's data file (the header's counters, the
// deleted chain, the status bytes) and key file (the tree, and that it holds
// exactly the live records with a title). It changes nothing.

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/hymnals.h"
#include "commands.h"
#include "files/errors.h"
#include "files/file_io.h"
#include "files/key_check.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "platform/dos_files.h"
#include "platform/name_case.h"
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
};

std::string number(std::uint64_t n) { return std::to_string(n); }

void checkDataFile(files::FileControlBlock& file, Report& report) {
    const std::uint64_t length = files::fileLength(file.handle);
    const std::uint64_t expected = file.firstRecordOffset + std::uint64_t{file.recordSlots} * file.recordLength;
    std::uint32_t readable = file.recordSlots;
    if (length < expected) {
        report.problem("the data file ends inside its " + number(file.recordSlots) + " record slots");
        readable = length < file.firstRecordOffset ? 0 : static_cast<std::uint32_t>((length - file.firstRecordOffset) / file.recordLength);
    } else if (length > expected) {
        report.problem("the data file has " + number(length - expected) + " bytes after its last record slot");
    }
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
    if (readable < file.recordSlots) return;
    if (deleted != file.deletedCount)
        report.problem("the header counts " + number(file.deletedCount) + " deleted records, the file holds " + number(deleted));
    if (highest != file.highestLive)
        report.problem("the header's highest live record is " + number(file.highestLive) + ", not " + number(highest));
    if (lowest != file.lowestLive)
        report.problem("the header's lowest live record is " + number(file.lowestLive) + ", not " + number(lowest));
    std::set<std::uint32_t> chain;
    for (std::uint32_t r = file.deletedHead; r != 0;) {
        if (r > file.recordSlots) {
            report.problem("the deleted chain leads to record " + number(r) + ", beyond the file");
            return;
        }
        if (!chain.insert(r).second) {
            report.problem("the deleted chain runs in a circle at record " + number(r));
            return;
        }
        const files::RecordPrefix prefix = files::readRecordPrefix(file, r);
        if ((prefix.status & files::recDeleted) == 0) {
            report.problem("the deleted chain holds record " + number(r) + ", which is not deleted");
            return;
        }
        r = prefix.link;
    }
    if (chain.size() != deleted)
        report.problem("the deleted chain holds " + number(chain.size()) + " of the " + number(deleted) + " deleted records");
}

void checkKey(ToolHymnal& hymnal, Report& report) {
    files::FileControlBlock& file = hymnal.file;
    files::KeyState& key = file.keys[0];
    const files::KeyCheck check = files::checkKeyTree(key);
    for (const auto& problem : check.problems) report.problem("key: " + problem);
    std::vector<files::LeafEntry> expected;
    for (std::uint32_t r = 1; r <= file.recordSlots; ++r) {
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

void verifyHymnal(int hymnalNumber, Report& report) {
    ToolHymnal hymnal(hymnalNumber);
    report.hymnal = hymnal.name();
    const app::Hymnal& table = app::hymnals[static_cast<std::size_t>(hymnalNumber - 1)];
    const std::string dataFile(table.dataFile);
    if (!platform::dosExists(platform::resolveNameCase(platform::currentFolder() + "/" + dataFile))) {
        report.problem(dataFile + " is missing");
        return;
    }
    const std::uint16_t code = files::OPEN(hymnal.file);
    bool keyOpen = true;
    if (code == files::errKeyFileMustBeRebuilt || code == files::errInvalidKeyFile) {
        report.problem(hymnal.name() + ".K01: " + files::ERROR());
        keyOpen = false;
        files::openFile(hymnal.file, files::OpenKind::rebuild);
    } else if (code != 0 && code != files::errFileOpenedReadOnly) {
        report.problem(dataFile + ": " + files::ERROR());
        return;
    }
    checkDataFile(hymnal.file, report);
    if (keyOpen) checkKey(hymnal, report);
    files::CLOSE(hymnal.file);
}

}  // namespace

int runVerify(Arguments arguments) {
    std::vector<int> numbers;
    for (const auto& argument : arguments) numbers.push_back(hymnalNumberFrom(argument));
    if (numbers.empty())
        for (int n = 1; n <= static_cast<int>(app::hymnalCount); ++n) numbers.push_back(n);
    int problems = 0;
    for (const int n : numbers) {
        Report report;
        verifyHymnal(n, report);
        problems += report.problems;
    }
    std::printf("%d problems\n", problems);
    return problems == 0 ? 0 : 1;
}

}  // namespace cantidex::tool
