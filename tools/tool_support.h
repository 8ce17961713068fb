#pragma once
// What the commands of cantidex-tool share: reading their arguments, and a
// hymnal opened as the program opens it at start.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/data_file.h"

namespace cantidex::tool {

// A wrong use of the tool: main prints the message, the command's usage and
// where the help is, exit 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A use refused for what it would do, not for its words (an output over a
// hymnal's own file, a sort area larger than the machine's memory), or for
// a value that cannot be read as what its option takes (a meter, a
// scripture reference): main prints the one line, without the usage, exit 2.
class RefusedUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command that has already said why it failed: exit 1.
struct ToolFailure {};

// "-": the standard input or output in place of a file.
inline constexpr std::string_view standardStreamName = "-";

// File names on the command line are taken from the folder the tool was
// started in, also after --dir has moved it to the folder of hymnals.
void rememberStartingFolder();
std::string fromStartingFolder(const std::string& name);

// Writes to the standard output at once, keeping the reason of the first
// failure (a later call on the stream would overwrite errno), so that the
// end of the tool can name it.
void writeStandardOutput(std::string_view bytes);
// The errno of the first failed write of the standard output; 0 when none.
int standardOutputError();

// "1 problem", "2 problems".
std::string counted(std::size_t count, std::string_view noun);

// A hymnal number from 1 to 7.
int hymnalNumberFrom(std::string_view text);

// A count of bytes, a whole number from 1 up.
std::size_t byteCountFrom(std::string_view option, std::string_view text);

// Whether a running program or tool holds hymnal N open for changes.
bool hymnalInUse(int number);

// One hymnal file with its record buffer and control block, closed when it
// goes.
struct ToolHymnal {
    explicit ToolHymnal(int number);
    // Another file of the engine beside the hymnals (the service log), by
    // its declaration and the short name its messages give it; number 0.
    ToolHymnal(const files::FileDeclaration& declaration, std::string shortName);
    ~ToolHymnal();
    ToolHymnal(const ToolHymnal&) = delete;
    ToolHymnal& operator=(const ToolHymnal&) = delete;

    // The short name, "HYMNS1", for messages.
    std::string name() const;

    // The path of the data file in the current folder, in any letter case.
    std::string dataPath() const;

    // Whether a running program or tool holds the file open for changes.
    bool heldByWriter() const;

    // Whether a running program (or another tool) has the hymnal open for
    // changes; when it has, says so and gives true.
    bool refusedAsInUse() const;

    // Opens the hymnal as the program does at start: a missing data file is
    // created empty, a missing or damaged key file rebuilt. False, with the
    // reason printed, when it cannot be opened.
    bool openAsAtStart();

    // After an opening: a journal the opening set aside instead of applying
    // is told on the standard error, with the file it became and why.
    void tellJournalSetAside() const;

    // Prints why the opening failed: in use by another Cantidex when another
    // writer holds the hymnal (one may have taken it since refusedAsInUse
    // looked, and the opening's own refusal says so), else the file layer's
    // message.
    void reportOpenFailure() const;

    // The record number given on the command line: a whole number from 1.
    static std::uint32_t recordNumberFrom(std::string_view text);

    int number;
    std::string shortName;
    std::vector<std::uint8_t> record;
    files::FileControlBlock file;
};

}  // namespace cantidex::tool
