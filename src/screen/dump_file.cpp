#include "screen/dump_file.h"

#include <cstdio>

#include "files/data_file.h"
#include "files/little_endian.h"
#include "files/open_files.h"

namespace cantidex::screen {

namespace {

constexpr std::string_view lineEnd = "\r\n";

std::string format(const char* pattern, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

const char* kindText(files::OpenFileKind kind) {
    switch (kind) {
        case files::OpenFileKind::data: return "FILE";
        case files::OpenFileKind::key: return "KEY";
        case files::OpenFileKind::memo: return "MEMO";
        default: return "OTHR";
    }
}

// Closed, open or shared; locked; read-only: only a data file says.
std::string stateLetters(const files::OpenFileEntry& entry) {
    std::string letters = "   ";
    if (entry.kind != files::OpenFileKind::data || entry.owner == nullptr) return letters;
    const files::FileControlBlock& file = *entry.owner;
    if (file.openState == 0)
        letters[0] = 'C';
    else if ((file.openState & 0x01) != 0)
        letters[0] = 'O';
    else if ((file.openState & 0x04) != 0)
        letters[0] = 'S';
    if ((file.header.attributes & files::attrLocked) != 0) letters[1] = 'L';
    if ((file.openState & files::openStateReadOnly) != 0) letters[2] = 'R';
    return letters;
}

std::string openFileLine(int number, const files::OpenFileEntry& entry) {
    const std::string letters = stateLetters(entry);
    const std::string line = format("%3d: %02X %4.4s %c%c%c %-.78s", number, static_cast<unsigned>(entry.handle),
                                    kindText(entry.kind), letters[0], letters[1], letters[2], entry.path.c_str());
    return std::string(files::trimTrailingBlanks(line));
}

}  // namespace

std::string dumpBlock(const files::FatalReport& report, const platform::MachineDescription& machine) {
    std::string block = report.text();
    block += format("Computer  :%s 80%u %s", machine.machineType.c_str(), machine.processor,
                    machine.coprocessor ? "8087" : " ");
    block += lineEnd;
    block += format("Oper. Sys.:%u.%u", machine.systemMajor, machine.systemMinor);
    block += lineEnd;
    const auto& entries = files::openFiles();
    if (!entries.empty()) {
        block += "Open Files:";
        block += lineEnd;
        int number = 1;
        for (const auto& entry : entries) {
            block += openFileLine(number++, entry);
            block += lineEnd;
        }
    }
    block += "-------------------";
    block += lineEnd;
    return block;
}

std::string appendToDumpFile(const files::FatalReport& report) {
    std::string why = platform::appendToSharedFile(std::string(dumpFileName), dumpBlock(report, platform::describeMachine()));
    if (why.empty()) return why;
    for (char& c : why)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return std::string(dumpFileName) + " NOT WRITTEN: " + why;
}

}  // namespace cantidex::screen
