#pragma once
// Reading the hymns of a hymnal without changing anything: the data file
// is opened only to be looked at (a stale lock mark and a damaged key file
// are left as they are found, and a change that an interruption left in the
// journal is read through it, in memory, so that every acknowledged change is
// seen), the key file is not needed, and the records are read in record
// order in large transfers. A hymnal that a running program or tool has open
// for changes is read beside it: the reading waits for a change in progress
// and sees every change whole or not at all.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace cantidex::files {
struct FileControlBlock;
struct FileDeclaration;
}

namespace cantidex::hymnal {

enum class ReadingOutcome : std::uint8_t {
    read,     // every live hymn was visited
    missing,  // the hymnal has no data file
    failed,   // it could not be opened; the reason is in files::ERROR()
};

// A live hymn: its record number and its 650 bytes.
using HymnVisit = std::function<void(std::uint32_t record, std::span<const std::uint8_t> hymn)>;

// Visits every live hymn of hymnal n (1 to 7) of the current folder, in
// record order. A damaged data file ends the program with the fatal report,
// as any reading of it does.
ReadingOutcome readHymnal(int number, const HymnVisit& visit);

// The same for another file of the engine beside the hymnals (the service
// log): its declaration and the path of its data file. Each visit gives a
// live record's bytes, as long as the declaration's record.
ReadingOutcome readDeclaredFile(const files::FileDeclaration& declaration, const std::string& path, const HymnVisit& visit);

// Visits every live hymn of a hymnal file that is open, in record order,
// in large transfers, through its journal as every reading does. Nothing
// of the file changes: its position, current record and record buffer are
// as they were.
void visitLiveHymns(const files::FileControlBlock& file, const HymnVisit& visit);

// The path of a data file in the current folder, as the file layer finds
// it (in any letter case): of a hymnal, or of another declared file beside
// them. The one place these paths are made.
std::string dataPathHere(std::string_view fileName);

// The path of hymnal n's data file in the current folder.
std::string hymnalDataPathHere(int number);

}  // namespace cantidex::hymnal
