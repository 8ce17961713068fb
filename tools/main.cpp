// cantidex-tool: the command-line companion of Cantidex. It works on the
// hymnal files of the current folder, or of the folder given by --dir, with
// the same engine as the program.
//
//   cantidex-tool [--dir DIR] COMMAND ARGUMENTS...

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/program_exit.h"
#include "tool_line.h"
#include "tool_support.h"

namespace cantidex::tool {
namespace {

int runTool(const std::vector<std::string>& words) {
    const ToolLine line = readToolLine(words);
    if (line.help) {
        printHelp(stdout);
        return 0;
    }
    if (!line.folder.empty() && chdir(line.folder.c_str()) != 0) {
        std::fprintf(stderr, "cantidex-tool: %s: %s\n", line.folder.c_str(), std::strerror(errno));
        return 1;
    }
    return line.command->run(line.arguments);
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
