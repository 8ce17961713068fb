#include "tool_line.h"

#include <array>

#include "tool_support.h"

namespace cantidex::tool {

namespace {

// Every command, by name. A new command is a function and a row here.
constexpr std::array<Command, 9> commands{{
    {"list", "N", "the hymns of hymnal N in title order: record number, tab, title", runList},
    {"get", "N RECNO", "the thirteen fields of one hymn, NAME=value", runGet},
    {"import", "N FILE.csv [--replace] [--no-duplicates]", "add every row of a CSV file (- the standard input)", runImport},
    {"export", "N [FILE]", "every hymn as CSV, in title order, to FILE or the standard output (-)", runExport},
    {"update", "N RECNO FIELD=VALUE...", "change fields of one hymn", runUpdate},
    {"delete", "N RECNO...", "delete hymns", runDelete},
    {"verify", "[N...]", "check the data and key files of the hymnals (all when none is named)", runVerify},
    {"rebuild", "N [--sort-memory BYTES]", "rebuild the key file of hymnal N from its data file", runRebuild},
    {"repair", "N", "recount hymnal N's header and deleted chain from its records, rebuild its key", runRepair},
}};

const Command* commandNamed(const std::string& name) {
    for (const auto& command : commands)
        if (command.name == name) return &command;
    return nullptr;
}

}  // namespace

ToolLine readToolLine(const std::vector<std::string>& words) {
    ToolLine line;
    std::size_t at = 0;
    for (; at < words.size() && words[at].starts_with("-"); ++at) {
        if (words[at] == "--help" || words[at] == "-h") {
            line.help = true;
            return line;
        }
        if (words[at] == "--version") {
            line.version = true;
            return line;
        }
        if (words[at] != "--dir" || at + 1 == words.size()) throw UsageError("unknown option \"" + words[at] + "\"");
        line.folder = words[++at];
    }
    if (at == words.size()) throw UsageError("no command given");
    line.command = commandNamed(words[at]);
    if (line.command == nullptr) throw UsageError("unknown command \"" + words[at] + "\"");
    line.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end());
    return line;
}

void printHelp(std::FILE* to) {
    std::fputs("usage: cantidex-tool [--dir DIR] COMMAND ARGUMENTS...\n"
               "       cantidex-tool --help | --version\n\n"
               "Works on the hymnal files HYMNS1.DAT to HYMNS7.DAT of the current folder,\n"
               "or of DIR. N is the number of a hymnal, 1 to 7.\n\ncommands:\n",
               to);
    for (const auto& command : commands) {
        const std::string line = std::string(command.name) + " " + std::string(command.usage);
        std::fprintf(to, "  %-36s %s\n", line.c_str(), std::string(command.summary).c_str());
    }
}

}  // namespace cantidex::tool
