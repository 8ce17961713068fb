#include "screen/program_line.h"

#include <string_view>

namespace cantidex::screen {

namespace {

constexpr std::string_view usageText =
    "Usage: cantidex [-C DIR | --dir=DIR] [--] [OPTION=VALUE | /OPTION | VALUE]...\n"
    "       cantidex --help | --version\n"
    "\n"
    "The index of seven hymnals on an 80 x 25 text screen. The hymnal files\n"
    "(HYMNS1.DAT to HYMNS7.DAT, with their key files HYMNS1.K01 ...) are read\n"
    "from the current folder, or from DIR; missing ones are created.\n"
    "\n"
    "  -C, --dir DIR   use the hymnals in DIR (created when missing)\n"
    "  -h, --help      print this help and end\n"
    "      --version   print the version and end\n"
    "  --              end of the options: the items after it are run-time options\n"
    "Any other item that begins with '-' is refused. Standard input and output\n"
    "must be the terminal.\n"
    "\n"
    "Run-time options: LETTER=VALUE, /LETTER (a switch), or bare values in the\n"
    "order X V B E L S M C F (so a first bare value is X's; at most 18 items).\n"
    "  X, M       taken, for their places in the order; they change nothing\n"
    "  V=MINUTES  minutes before an idle screen blanks (0 never; default 10)\n"
    "  B=N        no sound\n"
    "  E=Y        the enhanced keyboard (every key of the terminal is read anyway)\n"
    "  L=N        no Num Lock control\n"
    "  S=N        the halt window does not wait for a key when it is full\n"
    "  C=Y        no stop window (Ctrl-Break and stops go on at once)\n"
    "  F=Y        no retrace waiting (nothing to wait for on a terminal)\n"
    "\n"
    "Environment:\n"
    "  NO_COLOR   when set, the black-and-white display\n"
    "  COLORTERM  truecolor or 24bit: the classic 16-colour palette exactly\n"
    "  ESCDELAY   milliseconds that tell a lone Esc from a key's sequence (50)\n"
    "  VORVID     Y: no retrace waiting, as option F\n"
    "\n"
    "Exit codes: 0 a normal end; 1 a refused start (a hymnal another Cantidex\n"
    "holds, or that can be neither opened nor created; a folder that cannot be\n"
    "used); 2 a wrong command line, a terminal that cannot show the screen, or\n"
    "a standard output that is not a terminal (cantidex > file);\n"
    "255 a fatal error (its report is appended to VORANTE.DMP) or no terminal;\n"
    "128+N the signal N (SIGTERM, SIGHUP), after the terminal is put back.\n";

ProgramLine wrongUse(std::string problem) {
    ProgramLine line;
    line.action = ProgramAction::wrongUse;
    line.problem = std::move(problem);
    return line;
}

}  // namespace

ProgramLine readProgramLine(const std::vector<std::string>& words) {
    ProgramLine line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word == "--") {
            // The end of the options: what follows is the run-time's, even "-5".
            line.optionItems.insert(line.optionItems.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
            break;
        }
        if (word == "--help" || word == "-h") {
            line.action = ProgramAction::help;
            return line;
        }
        if (word == "--version") {
            line.action = ProgramAction::version;
            return line;
        }
        if (word == "--dir" || word == "-C") {
            if (i + 1 == words.size() || words[i + 1].empty()) return wrongUse("option '" + std::string(word) + "' needs a folder");
            line.folder = words[++i];
            continue;
        }
        if (word.starts_with("--dir=") || (word.starts_with("-C") && !word.starts_with("--"))) {
            // --dir=DIR, and -CDIR as getopt takes it.
            line.folder = std::string(word.substr(word[1] == 'C' ? 2 : 6));
            if (line.folder.empty()) return wrongUse(std::string("option '") + (word[1] == 'C' ? "-C" : "--dir") + "' needs a folder");
            continue;
        }
        // The run-time's items are letters, switches and values: none starts
        // with '-', so that a mistyped option never starts the full screen.
        if (word.starts_with("--")) return wrongUse("unknown option '" + std::string(word.substr(0, word.find('='))) + "'");
        if (word.starts_with("-")) return wrongUse("unknown option '" + std::string(word) + "'");
        line.optionItems.emplace_back(word);
    }
    return line;
}

void printProgramUsage(std::FILE* to) { std::fwrite(usageText.data(), 1, usageText.size(), to); }

void printWrongUse(std::FILE* to, const std::string& problem) {
    const std::string_view synopsis = usageText.substr(0, usageText.find("\n\n") + 1);
    std::fprintf(to, "cantidex: %s\n%.*sTry 'cantidex --help' for more information.\n", problem.c_str(),
                 static_cast<int>(synopsis.size()), synopsis.data());
}

}  // namespace cantidex::screen
