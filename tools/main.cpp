// cantidex-tool: the command-line companion of Cantidex. It works on the
// hymnal files of the current folder, or of the folder given by --dir, with
// the same engine as the program.
//
//   cantidex-tool [--dir DIR] COMMAND ARGUMENTS...

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/program_exit.h"
#include "tool_support.h"

namespace cantidex::tool {
namespace {

// Every command, by name. A new command is a function and a row here.
constexpr std::array<Command, 9> commands{{
    {"list", "N", "the hymns of hymnal N in title order: record number, tab, title", runList},
    {"get", "N RECNO", "the thirteen fields of one hymn, NAME=value", runGet},
    {"import", "N FILE.csv", "add every row of a CSV file with a header row of field names", runImport},
    {"export", "N [FILE]", "every hymn as CSV, in title order, to FILE or the standard output", runExport},
    {"update", "N RECNO FIELD=VALUE...", "change fields of one hymn", runUpdate},
    {"delete", "N RECNO...", "delete hymns", runDelete},
    {"verify", "[N...]", "check the data and key files of the hymnals (all when none is named)", runVerify},
    {"rebuild", "N [--sort-memory BYTES]", "rebuild the key file of hymnal N from its data file", runRebuild},
    {"repair", "N", "recount hymnal N's header and deleted chain from its records, rebuild its key", runRepair},
}};

void printHelp(std::FILE* to) {
    std::fputs("usage: cantidex-tool [--dir DIR] COMMAND ARGUMENTS...\n\n"
               "Works on the hymnal files HYMNS1.DAT to HYMNS7.DAT of the current folder,\n"
               "or of DIR. N is the number of a hymnal, 1 to 7.\n\ncommands:\n",
               to);
    for (const auto& command : commands) {
        const std::string line = std::string(command.name) + " " + std::string(command.usage);
        std::fprintf(to, "  %-36s %s\n", line.c_str(), std::string(command.summary).c_str());
    }
}

const Command* commandNamed(const std::string& name) {
    for (const auto& command : commands)
        if (command.name == name) return &command;
    return nullptr;
}

int runTool(const std::vector<std::string>& words) {
    std::size_t at = 0;
    std::string folder;
    for (; at < words.size() && words[at].starts_with("-"); ++at) {
        if (words[at] == "--help" || words[at] == "-h") {
            printHelp(stdout);
            return 0;
        }
        if (words[at] != "--dir" || at + 1 == words.size()) throw UsageError("unknown option \"" + words[at] + "\"");
        folder = words[++at];
    }
    if (at == words.size()) throw UsageError("no command given");
    const Command* command = commandNamed(words[at]);
    if (command == nullptr) throw UsageError("unknown command \"" + words[at] + "\"");
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "cantidex-tool: %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    return command->run(Arguments(words).subspan(at + 1));
}

}  // namespace
}  // namespace cantidex::tool

int main(int argc, char** argv) {
    using namespace cantidex;
    try {
        return tool::runTool(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const tool::ToolFailure&) {
        return 1;
    } catch (const tool::UsageError& wrongUse) {
        std::fprintf(stderr, "cantidex-tool: %s\n\n", wrongUse.what());
        tool::printHelp(stderr);
        return 2;
    } catch (const platform::ProgramExit& end) {
        // A fatal file error: its four-line report.
        if (!end.report.empty()) std::fputs(end.report.c_str(), stderr);
        return end.exitCode;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "cantidex-tool: %s\n", failure.what());
        return 255;
    }
}
