#pragma once
// A CSV file of hymns as import reads it: as a stream, never whole, so that
// the memory of an import stays bounded whatever the file's size. It is
// read once to check every row, keeping only counts and the first problems,
// and again for the rows to add. A pipe (also as the standard input), which
// cannot be read twice, is first copied into an unnamed temporary file in
// the folder of hymnals, where the hymns are to go anyway.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cantidex::tool {

// How many problems an import names; the rest are counted.
inline constexpr std::size_t importProblemsNamed = 100;

struct ImportProblems {
    std::size_t count = 0;           // every problem found
    std::vector<std::string> named;  // the first ones, "line N: ...", in the order of their lines

    void add(std::string problem);
};

// Told each row that makes a hymn, as its record, with the line it starts
// on; false stops the reading.
using HymnVisit = std::function<bool(std::span<const std::uint8_t> record, std::size_t line)>;

class ImportFile {
public:
    // The file of that name (from the starting folder), or for "-" the
    // standard input. One that cannot be read is named and ToolFailure thrown.
    explicit ImportFile(std::string name);
    ~ImportFile();
    ImportFile(const ImportFile&) = delete;
    ImportFile& operator=(const ImportFile&) = delete;

    // Reads the file from its start: each row that is a good hymn goes to
    // visit as a record of recordLength bytes, each problem to problems.
    // False when visit stopped it. A failure to read is named and
    // ToolFailure thrown.
    bool readHymns(std::size_t recordLength, ImportProblems& problems, const HymnVisit& visit);

    const std::string& name() const { return name_; }

    // Whether the file is read as separated by semicolons (as a spreadsheet
    // set to a language that writes decimal commas saves it): its header row
    // holds a semicolon and no comma. Known after the first reading.
    bool separatedBySemicolons() const { return separator_ == ';'; }

private:
    class Source;
    char separatorOfFirstLine();

    std::string name_;
    std::unique_ptr<Source> source_;
    std::optional<char> separator_;
};

}  // namespace cantidex::tool
