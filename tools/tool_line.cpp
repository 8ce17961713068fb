#include "tool_line.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "tool_support.h"

namespace cantidex::tool {

namespace {

// Every command, by name. A new command is a function and a row here.
constexpr std::array<Command, 17> commands{{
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
    {"board", "DATE [--format text|html] [--output FILE]", "the hymn board and the bulletin of a day's service", runBoard,
     checkBoard, true},
    {"suggest", "DATE [--readings \"REF; REF\"] [--lectionary FILE.csv] [--weeks N] [--hymnal N]... [--format text|csv|json]",
     "hymns ranked for a day by its readings, season and occasion", runSuggest, checkSuggest, true},
}};

const Command* commandNamed(const std::string& name) {
    for (const auto& command : commands)
        if (command.name == name) return &command;
    return nullptr;
}

}  // namespace

namespace {

// The folder of --dir DIR, --dir=DIR, -C DIR or -CDIR at words[at], moving
// `at` past what it took; nothing when words[at] is no such option.
std::optional<std::string> folderOption(const std::vector<std::string>& words, std::size_t& at) {
    const std::string& word = words[at];
    std::string name, folder;
    if (word == "--dir" || word == "-C") {
        name = word;
        if (at + 1 < words.size()) folder = words[++at];
    } else if (word.starts_with("--dir=")) {
        name = "--dir";
        folder = word.substr(6);
    } else if (word.starts_with("-C")) {
        name = "-C";
        folder = word.substr(2);
    } else {
        return std::nullopt;
    }
    if (folder.empty()) throw UsageError("option '" + name + "' needs a folder");
    return folder;
}

// Whether a command's words ask for its help: --help among its options
// (before a "--"), or -h right after its name.
bool asksForHelp(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments.front() == "-h") return true;
    for (const auto& argument : arguments) {
        if (argument == "--") return false;
        if (argument == "--help") return true;
    }
    return false;
}

const Command& commandFor(const std::string& name) {
    const Command* command = commandNamed(name);
    if (command == nullptr) throw UsageError("unknown command '" + name + "'");
    return *command;
}

}  // namespace

ToolLine readToolLine(const std::vector<std::string>& words) {
    ToolLine line;
    std::size_t at = 0;
    // The options come before the command, as getopt reads them; "--" ends them.
    for (; at < words.size() && words[at].starts_with("-") && words[at] != "-"; ++at) {
        const std::string& word = words[at];
        if (word == "--") {
            ++at;
            break;
        }
        if (word == "--help" || word == "-h") {
            line.help = true;
            return line;
        }
        if (word == "--version") {
            line.version = true;
            return line;
        }
        if (auto folder = folderOption(words, at)) {
            line.folder = std::move(*folder);
            continue;
        }
        throw UsageError("unknown option '" + word.substr(0, word.find('=')) + "'");
    }
    if (at == words.size()) throw UsageError("no command given");
    line.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end());
    if (words[at] == "help") {
        // help, or help COMMAND: the whole help, or that command's.
        line.help = true;
        if (line.arguments.size() > 1) throw UsageError("help takes one command");
        if (!line.arguments.empty()) line.command = &commandFor(line.arguments.front());
        line.arguments.clear();
        return line;
    }
    line.command = &commandFor(words[at]);
    line.help = asksForHelp(line.arguments);
    return line;
}

namespace {

constexpr std::size_t helpWidth = 79;     // the help fits a terminal of 80 columns
constexpr std::size_t summaryColumn = 38;  // where the summaries start, after the usages

// The words of `text` filled into lines of at most `width` characters (the
// first line `firstWidth`); a word longer than that stands alone on its line.
std::vector<std::string> filled(std::string_view text, std::size_t width, std::size_t firstWidth = 0) {
    std::vector<std::string> lines{""};
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, blank - at);
        at = blank + 1;
        if (word.empty()) continue;
        const std::size_t room = lines.size() == 1 && firstWidth != 0 ? firstWidth : width;
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > room) lines.emplace_back();
        if (!lines.back().empty()) lines.back() += ' ';
        lines.back() += word;
    }
    return lines;
}

void printLines(std::FILE* to, const std::vector<std::string>& lines, std::size_t indent, std::size_t firstIndent) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        std::fprintf(to, "%*s%s\n", static_cast<int>(i == 0 ? firstIndent : indent), "", lines[i].c_str());
}

// A command's entry of the help: the name and usage from column 2, the
// summary beside them from column 38; a usage too long for its column has
// lines of its own, and the summary starts under it.
void printCommand(std::FILE* to, const Command& command) {
    const std::string usage = std::string(command.name) + " " + std::string(command.usage);
    const std::vector<std::string> summary = filled(command.summary, helpWidth - summaryColumn);
    if (2 + usage.size() < summaryColumn) {
        std::fprintf(to, "  %-*s", static_cast<int>(summaryColumn - 2), usage.c_str());
        printLines(to, summary, summaryColumn, 0);
        return;
    }
    printLines(to, filled(usage, helpWidth - 6, helpWidth - 2), 6, 2);
    printLines(to, summary, summaryColumn, summaryColumn);
}

}  // namespace

void printHelp(std::FILE* to) {
    std::fputs("usage: cantidex-tool [-C DIR | --dir=DIR] [--] COMMAND [ARGUMENTS...]\n"
               "       cantidex-tool help [COMMAND] | COMMAND --help\n"
               "       cantidex-tool --help | --version\n\n"
               "Works on the hymnal files HYMNS1.DAT to HYMNS7.DAT of the current folder,\n"
               "or of DIR. N is the number of a hymnal, 1 to 7.\n\n"
               "options:\n"
               "  -C, --dir DIR  the folder of the hymnals (made when missing, except by a\n"
               "                 command that changes nothing)\n"
               "  -h, --help     this help; after a command, that command's\n"
               "      --version  the version\n"
               "  --             the end of the options (a command's own, too)\n\n"
               "commands:\n",
               to);
    for (const auto& command : commands) printCommand(to, command);
}

void printCommandUsage(std::FILE* to, const Command& command) {
    const std::string usage = "usage: cantidex-tool " + std::string(command.name) + " " + std::string(command.usage);
    printLines(to, filled(usage, helpWidth - 6, helpWidth), 6, 0);
}

void printCommandHelp(std::FILE* to, const Command& command) {
    printCommandUsage(to, command);
    std::fputc('\n', to);
    printLines(to, filled(command.summary, helpWidth - 2), 2, 2);
}

}  // namespace cantidex::tool
