#include "tool_line.h"

#include <algorithm>
#include <array>

#include "tool_support.h"

namespace cantidex::tool {

namespace {

// Every command, by name. A new command is a function and a row here.
constexpr std::array<Command, 16> commands{{
    {"list", "N", "the hymns of hymnal N in title order: record number, tab, title", runList, checkList},
    {"get", "N RECNO", "the thirteen fields of one hymn, NAME=value", runGet, checkGet},
    {"import", "N FILE.csv [--replace] [--no-duplicates]", "add every row of a CSV file (- the standard input)", runImport, checkImport},
    {"export", "N [FILE] [--bom]", "every hymn as CSV, in title order, to FILE or the standard output (-)", runExport, checkExport},
    {"update", "N RECNO FIELD=VALUE...", "change fields of one hymn", runUpdate, checkUpdate},
    {"delete", "N RECNO...", "delete hymns", runDelete, checkDelete},
    {"verify", "[N|services...]", "check the data and key files of the hymnals and the service log (all when none is named)",
     runVerify, checkVerify, true},
    {"find", "[WORDS...] [--title T] [--author A] [--composer C] [--subject S] [--season S] [--scripture REF] "
             "[--meter M] [--tune T] [--hymnal N]... [--sung-since DATE] [--not-sung-since DATE] [--format text|csv|json]",
     "the hymns of all seven hymnals (or those named) that meet every condition", runFind, checkFind, true},
    {"index", "N|all --by title|firstline|tune|meter|scripture|subject|season|author|composer|all "
              "[--format text|csv|html] [--output FILE]",
     "the indexes of a printed hymnal, of hymnal N or across all seven", runIndex, checkIndex, true},
    {"calendar", "YEAR | --date DATE", "the Sundays and feasts of a year, or one day: date, name, season", runCalendar,
     checkCalendar, true},
    {"rebuild", "N [--sort-memory BYTES]", "rebuild the key file of hymnal N from its data file", runRebuild, checkRebuild},
    {"repair", "N|services", "recount hymnal N's header and deleted chain from its records, rebuild its key", runRepair, checkRepair},
    {"compact", "N", "write hymnal N anew without its deleted slots (record numbers change)", runCompact, checkCompact},
    {"service", "add DATE [--occasion TEXT] N:NUMBER|N:\"TITLE\"[@PLACE]... | list [--from DATE] [--to DATE] "
                "[--format text|csv|json] | show DATE | delete DATE [N] | import FILE.csv | export [FILE]",
     "the service log: what was sung when (SERVICES.DAT)", runService, checkService, false, serviceReadsOnly},
    {"sung", "[WORDS...] [--title T] [--hymnal N]...", "how often and when the hymns found were sung, newest first", runSung,
     checkSung, true},
    {"suggest", "DATE [--readings \"REF; REF\"] [--lectionary FILE.csv] [--weeks N] [--hymnal N]... [--format text|csv|json]",
     "hymns ranked for a day by its readings, season and occasion", runSuggest, checkSuggest, true},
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

namespace {

// A command's line of the help: the name and usage in a column of 36, the
// summary beside it; a usage too long for the column is wrapped at its
// blanks on lines of its own, and the summary follows under the column.
void printCommand(std::FILE* to, const Command& command) {
    constexpr std::size_t column = 36, width = 78;
    const std::string line = std::string(command.name) + " " + std::string(command.usage);
    const std::string summary(command.summary);
    if (line.size() <= column) {
        std::fprintf(to, "  %-36s %s\n", line.c_str(), summary.c_str());
        return;
    }
    std::string out = "  ";
    std::size_t lineStart = 0;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t blank = std::min(line.find(' ', at), line.size());
        const std::string word = line.substr(at, blank - at);
        if (out.size() - lineStart + word.size() + 1 > width && out.size() - lineStart > 6) {
            out += "\n";
            lineStart = out.size();
            out += "      ";
        } else if (at != 0) {
            out += " ";
        }
        out += word;
        at = blank + 1;
    }
    std::fprintf(to, "%s\n%*s%s\n", out.c_str(), static_cast<int>(column + 3), "", summary.c_str());
}

}  // namespace

void printHelp(std::FILE* to) {
    std::fputs("usage: cantidex-tool [--dir DIR] COMMAND ARGUMENTS...\n"
               "       cantidex-tool --help | --version\n\n"
               "Works on the hymnal files HYMNS1.DAT to HYMNS7.DAT of the current folder,\n"
               "or of DIR. N is the number of a hymnal, 1 to 7.\n\ncommands:\n",
               to);
    for (const auto& command : commands) printCommand(to, command);
}

}  // namespace cantidex::tool
