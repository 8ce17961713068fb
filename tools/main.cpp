// cantidex-tool: the command-line companion of Cantidex. It works on the
// hymnal files of the current folder, or of the folder given by --dir, with
// the same engine as the program.
//
//   cantidex-tool [-C DIR | --dir=DIR] [--] COMMAND ARGUMENTS...

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "files/open_close.h"
#include "files/open_files.h"
#include "platform/program_exit.h"
#include "shown_text.h"
#include "tool_line.h"
#include "tool_support.h"
#include "version.h"

namespace cantidex::tool {
namespace {

// Moves to the folder of hymnals; a missing one is created, except for a
// command that changes nothing. False, with the reason printed, when it fails.
bool enterHymnalFolder(const std::string& folder, bool createWhenMissing) {
    std::error_code failure;
    if (createWhenMissing) std::filesystem::create_directories(folder, failure);
    if (!failure && chdir(folder.c_str()) != 0) failure.assign(errno, std::generic_category());
    if (!failure) return true;
    std::fprintf(stderr, "cantidex-tool: %s: %s\n", shown(folder).c_str(), failure.message().c_str());
    return false;
}

// What was printed must have reached the standard output: a full disk or a
// closed pipe there is a failure of the command, not a success.
int withStandardOutputWritten(int exitCode) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exitCode;
    const int failure = standardOutputError() != 0 ? standardOutputError() : errno != 0 ? errno : EIO;
    std::fprintf(stderr, "cantidex-tool: standard output: %s\n", std::strerror(failure));
    return exitCode == 0 ? 1 : exitCode;
}

// What could not be forced to the disk at closing is a failure of the
// command too, though nothing is lost: the journal stays for the next opening.
int withFilesClosed(int exitCode) {
    files::closeAll();
    for (const auto& failure : files::closingFailures()) std::fprintf(stderr, "cantidex-tool: %s\n", shown(failure).c_str());
    return files::closingFailures().empty() || exitCode != 0 ? exitCode : 1;
}

// A wrong use: one line that says what, the command's usage when there is
// a command, and where the rest is.
int wrongUse(const UsageError& mistake, const Command* command) {
    std::fprintf(stderr, "cantidex-tool: %s\n", shown(mistake.what()).c_str());
    if (command != nullptr) printCommandUsage(stderr, *command);
    std::fputs("Try 'cantidex-tool --help' for more information.\n", stderr);
    return 2;
}

int runCommand(const ToolLine& line) {
    // A wrong use is refused before the folder of hymnals is made.
    line.command->check(line.arguments);
    rememberStartingFolder();
    const bool readsOnly = line.command->readsOnlyWith != nullptr ? line.command->readsOnlyWith(line.arguments) : line.command->readsOnly;
    if (!line.folder.empty() && !enterHymnalFolder(line.folder, !readsOnly)) return 1;
    return withStandardOutputWritten(withFilesClosed(line.command->run(line.arguments)));
}

int runTool(const std::vector<std::string>& words) {
    ToolLine line;
    try {
        line = readToolLine(words);
    } catch (const UsageError& mistake) {
        return wrongUse(mistake, nullptr);
    }
    if (line.help) {
        if (line.command != nullptr)
            printCommandHelp(stdout, *line.command);
        else
            printHelp(stdout);
        return withStandardOutputWritten(0);
    }
    if (line.version) {
        std::printf("cantidex-tool %.*s\n", static_cast<int>(programVersion.size()), programVersion.data());
        return withStandardOutputWritten(0);
    }
    try {
        return runCommand(line);
    } catch (const UsageError& mistake) {
        return wrongUse(mistake, line.command);
    }
}

}  // namespace
}  // namespace cantidex::tool

int main(int argc, char** argv) {
    using namespace cantidex;
    try {
        return tool::runTool(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const tool::ToolFailure&) {
        return 1;
    } catch (const tool::RefusedUse& refused) {
        std::fprintf(stderr, "cantidex-tool: %s\n", tool::shown(refused.what()).c_str());
        return 2;
    } catch (const platform::ProgramExit& end) {
        // A fatal file error: its four-line report, which names the file.
        if (!end.report.empty()) std::fputs(tool::shown(end.report, true).c_str(), stderr);
        return end.exitCode;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "cantidex-tool: %s\n", tool::shown(failure.what()).c_str());
        return 255;
    }
}
