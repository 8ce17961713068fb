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

// A wrong use of the tool: main prints the message and the usage, exit 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command that has already said why it failed: exit 1.
struct ToolFailure {};

// A hymnal number from 1 to 7.
int hymnalNumberFrom(std::string_view text);

// A count of bytes, a whole number from 1 up.
std::size_t byteCountFrom(std::string_view option, std::string_view text);

// One hymnal file with its record buffer and control block, closed when it
// goes.
struct ToolHymnal {
    explicit ToolHymnal(int number);
    ~ToolHymnal();
    ToolHymnal(const ToolHymnal&) = delete;
    ToolHymnal& operator=(const ToolHymnal&) = delete;

    // The short name, "HYMNS1", for messages.
    std::string name() const;

    // Opens the hymnal as the program does at start: a missing data file is
    // created empty, a missing or damaged key file rebuilt. False, with the
    // reason printed, when it cannot be opened.
    bool openAsAtStart();

    // The record number given on the command line: a whole number from 1.
    static std::uint32_t recordNumberFrom(std::string_view text);

    int number;
    std::vector<std::uint8_t> record;
    files::FileControlBlock file;
};

}  // namespace cantidex::tool
