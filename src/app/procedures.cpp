#include "app/procedures.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "hymnal/hymnal_files.h"
#include "files/errors.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "platform/program_exit.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time_options.h"
#include "screen/run_time_windows.h"
#include "screen/screens.h"

namespace cantidex::app {

std::int16_t RequestCode = 0;
std::array<char, 30> RequestMessage = [] {
    std::array<char, 30> blank{};
    blank.fill(' ');
    return blank;
}();

namespace {

constexpr int messageRow = 25;
constexpr int screenWidth = 80;
constexpr int startRefusedExitCode = 1;  // a hymnal that could not be opened, and the user left


// The text centred in the 80 columns of row 25 (the odd blank goes before
// it), and on the terminal at once: the work it announces can take long,
// and no key wait comes before it is done.
void showOnMessageRow(const std::string& text) {
    const std::size_t before = (screenWidth - text.size() + 1) / 2;
    std::string line(before, ' ');
    line += text;
    line.resize(screenWidth, ' ');
    screen::showText(messageRow, 1, line);
    screen::present();
}

// The decisions of the opening also look through the keys typed so far for
// Ctrl-Break: no key is read until every hymnal is open, which can take long.
bool decideWhileOpening(bool condition) {
    screen::noticeBreakKey();
    return decide(condition);
}

// A hymnal that could be neither opened nor created: nothing here can put
// it right, so the stop window comes back until the user ends the program.
// With the stop window switched off (option C) the stop returns at once;
// the program then ends with 255 rather than run on with a closed file.
// Leaving the window ends the program as a refused start, with 1, so that a
// script that starts it can tell the refusal from a normal end.
[[noreturn]] void stopForGood(const std::string& message) {
    for (;;) {
        try {
            screen::STOP(message);
        } catch (const platform::ProgramExit& end) {
            if (end.exitCode != 0) throw;
            throw platform::ProgramExit(startRefusedExitCode, message);
        }
        if (decideWhileOpening(screen::stopWindowSuppressed(screen::runTimeOptions())))
            throw platform::ProgramExit(255, message);
    }
}

// The text in pieces of at most `width` characters, broken at blanks where
// it can be.
std::vector<std::string> wrappedWords(const std::string& text, std::size_t width) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + width);
        if (end < text.size()) {
            const std::size_t blank = text.rfind(' ', end);
            if (blank != std::string::npos && blank > at) end = blank;
        }
        pieces.push_back(text.substr(at, end - at));
        at = end;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    return pieces;
}

std::string upperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Row 25 shows the text until a key is pressed, with a beep.
void showUntilAKey(const std::string& text) {
    showOnMessageRow(text + " - PRESS A KEY");
    screen::beep();
    screen::readKey();
}

// A journal the opening set aside instead of applying (it belonged to no
// change of this hymnal's) is told on row 25, and then why, each until a key
// is pressed (the reason in as many rows as it takes); the hymnal opened as
// its data file stands.
void tellJournalSetAside(const std::string& shortName, const files::JournalSetAside& notice) {
    constexpr std::string_view pressAKey = " - PRESS A KEY";
    showUntilAKey(notice.badPath.empty() ? shortName + ": ITS JOURNAL COULD NOT BE SET ASIDE AND WAS NOT APPLIED"
                                         : shortName + ": ITS JOURNAL WAS SET ASIDE AS " + shortName + ".JNL.BAD");
    const std::string why = shortName + ".JNL: ";
    for (const std::string& piece : wrappedWords(upperCase(notice.reason), screenWidth - why.size() - pressAKey.size()))
        showUntilAKey(why + piece);
    screen::blankArea(messageRow, 1, 1, screenWidth);
}

void openHymnal(int number) {
    const hymnal::Hymnal& hymnal = hymnal::hymnals[static_cast<std::size_t>(number - 1)];
    files::FileControlBlock& file = hymnal::hymnalFile(number).file;
    const std::string shortName(hymnal.shortName);
    showOnMessageRow("OPENING FILE: " + shortName);
    files::OPEN(file);
    if (file.journalSetAside) tellJournalSetAside(shortName, *file.journalSetAside);
    if (decideWhileOpening(files::ERROR().empty())) return;
    const std::uint16_t code = files::ERRORCODE();
    if (decideWhileOpening(code == files::errKeyFileMustBeRebuilt)) {
        screen::setColourOverride(0, 7);
        showOnMessageRow("REBUILDING KEY FILES FOR " + shortName);
        files::BUILD(file);
        screen::setColourOverride(7, 0);
        screen::blankArea(messageRow, 1, 1, screenWidth);
        return;
    }
    if (decideWhileOpening(code == files::errFileNotFound)) {
        // A folder the program may not write in fails here, not later.
        if (decideWhileOpening(files::CREATE(file) != 0)) stopForGood(shortName + ": " + files::ERROR());
        return;
    }
    stopForGood(shortName + ": " + files::ERROR());
}

}  // namespace

void G_OPENFILES() {
    for (int number = 1; decideWhileOpening(number <= static_cast<int>(hymnal::hymnalCount)); ++number) openHymnal(number);
    screen::blankArea(1, 1, 25, screenWidth);
}

void mainProcedure() {
    screen::setColourOverride(7, 0);
    screen::blankArea(1, 1, 25, screenWidth);
    G_OPENFILES();
    screen::setColourOverride();
    OPENING();
}

}  // namespace cantidex::app
