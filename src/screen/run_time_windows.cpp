#include "screen/run_time_windows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

#include "platform/break_flag.h"
#include "platform/key_codes.h"
#include "platform/program_exit.h"
#include "screen/dump_file.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time_options.h"

namespace cantidex::screen {

namespace {

constexpr char frameTopLeft = '\xC9';
constexpr char frameTopRight = '\xBB';
constexpr char frameBottomLeft = '\xC8';
constexpr char frameBottomRight = '\xBC';
constexpr char frameHorizontal = '\xCD';
constexpr char frameVertical = '\xBA';

// The stop window.
constexpr int stopTop = 10, stopLeft = 16, stopBottom = 16, stopRight = 65;
constexpr std::size_t stopMessageWidth = 46;
constexpr std::string_view stopPrompt = "Press Esc to quit program, Enter to continue";

// The halt window and its text area.
constexpr int haltTop = 8, haltLeft = 10, haltBottom = 19, haltRight = 72;
constexpr int textTop = 10, textLeft = 12, textRows = 8, textColumns = 59;
constexpr int textBottom = textTop + textRows - 1;    // row 17
constexpr int textRight = textLeft + textColumns - 1;  // column 70
constexpr int linesPerPage = 8;
constexpr std::string_view continuePrompt = "Press any key to continue";

// The disk error prompt.
constexpr int promptTop = 8, promptLeft = 12, promptBottom = 15, promptRight = 65;

struct HaltState {
    SavedRect textArea;
    int column = textLeft;
    int lines = 0;
    bool pending = false;
    bool filled = false;  // the text area has been set up
};

HaltState halt;

SavedRect blankTextArea() {
    SavedRect area;
    area.top = textTop;
    area.left = textLeft;
    area.height = textRows;
    area.width = textColumns;
    area.cells.assign(static_cast<std::size_t>(textRows) * textColumns, Cell{' ', stopColour});
    return area;
}

HaltState& haltState() {
    if (!halt.filled) {
        halt.textArea = blankTextArea();
        halt.filled = true;
    }
    return halt;
}

// Replaces the key reader's Ctrl-Break hook for as long as it lives, also
// when the program ends on the way.
class BreakHook {
public:
    explicit BreakHook(std::function<void()> hook) : saved_(std::move(keyboardDevice().onBreak)) {
        keyboardDevice().onBreak = std::move(hook);
    }
    ~BreakHook() { keyboardDevice().onBreak = std::move(saved_); }
    BreakHook(const BreakHook&) = delete;
    BreakHook& operator=(const BreakHook&) = delete;

private:
    std::function<void()> saved_;
};

// A Ctrl-Break that changes nothing: the windows that use it are the last
// word already.
void ignoreBreak() { platform::clearBreak(); }

// Keys as they are, without alert keys turned into Enter; Ctrl-Break while
// waiting is handled by whoever set the device's break hook.
KeyCode readPlainKey() {
    struct AlertsOff {
        decltype(keyboardState().alerts) saved = keyboardState().alerts;
        AlertsOff() { keyboardState().alerts = {}; }
        ~AlertsOff() { keyboardState().alerts = saved; }
    } alertsOff;
    return readKey();
}

// Empties what the user typed ahead, so that the next key is a fresh one.
void emptyKeyboardBuffer() {
    while (keyWaiting() != 0) readPlainKey();
}

std::string cleanMessage(std::string_view message) {
    const auto first = message.find_first_not_of(' ');
    message = first == std::string_view::npos ? std::string_view{} : message.substr(first);
    message = message.substr(0, std::min(message.size(), stopMessageWidth));
    const auto last = message.find_last_not_of(" \t\n\r");
    return std::string(last == std::string_view::npos ? std::string_view{} : message.substr(0, last + 1));
}

// Scrolls the halt text area up one row and blanks its last row.
void scrollTextArea() {
    SavedRect moved = saveRect(textTop + 1, textLeft, textRows - 1, textColumns);
    moved.top = textTop;
    restoreRect(moved);
    clearArea(textBottom, textLeft, 1, textColumns, stopColour);
}

void waitForReader() {
    emptyKeyboardBuffer();
    readPlainKey();
    halt.pending = false;
}

// One line of the report: on row 17 at the output column, then the paging
// prompt every eighth line, then the area scrolls.
void finishHaltLine(const std::string& line) {
    writeStopText(textBottom, halt.column, line);
    halt.pending = true;
    halt.lines += 1;
    if (halt.lines % linesPerPage == 0) {
        const int column = centredColumn(haltLeft, haltRight - haltLeft + 1, continuePrompt.size());
        writeStopText(haltBottom - 1, column, continuePrompt);
        if (haltWaitsForKey(runTimeOptions())) waitForReader();
        writeStopText(haltBottom - 1, column, std::string(continuePrompt.size(), ' '));
    }
    scrollTextArea();
    halt.column = textLeft;
}

void writeHaltText(std::string_view text) {
    std::string line;
    for (const char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            finishHaltLine(line);
            line.clear();
            continue;
        }
        if (halt.column + static_cast<int>(line.size()) + 1 > textRight + 1) {
            finishHaltLine(line);
            line.clear();
        }
        line += c;
    }
    if (!line.empty()) {
        writeStopText(textBottom, halt.column, line);
        halt.pending = true;
        halt.column += static_cast<int>(line.size());
    }
}

SavedRect openHaltWindow() {
    SavedRect beneath = openRunTimeWindow(haltTop, haltLeft, haltBottom, haltRight);
    constexpr std::string_view title = "Program Halt";
    writeStopText(haltTop + 1, centredColumn(haltLeft, haltRight - haltLeft + 1, title.size()), title);
    restoreRect(haltState().textArea);
    return beneath;
}

void closeHaltWindow(const SavedRect& beneath) {
    halt.textArea = saveRect(textTop, textLeft, textRows, textColumns);
    restoreRect(beneath);
}

std::string criticalErrorText(const platform::CriticalError& error) {
    switch (error.errorNumber) {
        case platform::criticalWriteProtected: return "Write to write-protected disk";
        case platform::criticalNotReady: return "Device not ready";
        case platform::criticalCrcError: return "CRC data error";
        case platform::criticalSectorNotFound: return "Sector not found";
        case 9: return "Printer out of paper";
        default: return "General failure";
    }
}

}  // namespace

SavedRect openRunTimeWindow(int top, int left, int bottom, int right) {
    const int rows = bottom - top + 1;
    const int columns = right - left + 1;
    SavedRect beneath = saveRect(top, left, rows + 1, columns + 1);
    const std::string inner(static_cast<std::size_t>(columns - 2), frameHorizontal);
    writeCells(top, left, columns, std::string(1, frameTopLeft) + inner + frameTopRight, stopColour, writeColour);
    for (int row = top + 1; row < bottom; ++row) {
        writeCells(row, left, columns, std::string(1, frameVertical) + std::string(inner.size(), ' ') + frameVertical,
                   stopColour, writeColour);
    }
    writeCells(bottom, left, columns, std::string(1, frameBottomLeft) + inner + frameBottomRight, stopColour, writeColour);
    castShadow(top, left, rows, columns);
    return beneath;
}

void castShadow(int top, int left, int rows, int columns) {
    const std::string shade(1, shadowCharacter);
    for (int row = top + 1; row <= top + rows; ++row) writeCells(row, left + columns, 1, shade, shadowAttribute, writeColour);
    writeCells(top + rows, left + 1, columns, std::string(static_cast<std::size_t>(columns), shadowCharacter), shadowAttribute,
               writeColour);
}

void writeStopText(int row, int column, std::string_view text) {
    writeCells(row, column, static_cast<int>(text.size()), text, stopColour, writeColour);
}

int centredColumn(int first, int width, std::size_t length) {
    return first + (width - static_cast<int>(length) + 1) / 2;
}

void STOP(std::optional<std::string_view> text) {
    if (!text) {
        stopWindow("NO REASON GIVEN");
        return;
    }
    stopWindow("'" + std::string(*text) + "'");
}

void stopWindow(std::string_view message) {
    if (stopWindowSuppressed(runTimeOptions())) return;
    platform::clearBreak();
    const KeyCode savedLastKey = keyboardState().lastKey;
    // A Ctrl-Break while the window is open ends the program, so that a
    // stuck program can always be left.
    const BreakHook endOnBreak([] {
        platform::clearBreak();
        throw platform::ProgramExit(0);
    });

    const std::string text = cleanMessage(message);
    const SavedRect beneath = openRunTimeWindow(stopTop, stopLeft, stopBottom, stopRight);
    const std::string title = "Program Stop  " + std::string(files::runtimeVersionText);
    writeCells(stopTop + 1, centredColumn(stopLeft, stopRight - stopLeft + 1, title.size()), static_cast<int>(title.size()),
               title, stopColour, writeForeground);
    writeStopText(stopTop + 3, centredColumn(stopLeft + 2, stopMessageWidth, text.size()), text);
    writeStopText(stopTop + 5, centredColumn(stopLeft + 2, stopMessageWidth, stopPrompt.size()), stopPrompt);
    setCursorShape(cursorShapeFor(CursorKind::hidden));

    for (;;) {
        const KeyCode key = readPlainKey();
        if (key == platform::keyEsc || key == platform::keyCtrlEsc || key == platform::ctrlKey('Q')) {
            restoreRect(beneath);
            throw platform::ProgramExit(0);
        }
        if (key == platform::keyEnter || key == platform::keyCtrlEnter) break;
        beep();
    }
    restoreRect(beneath);
    keyboardState().lastKey = savedLastKey;
}

void checkBreak() {
    if (!platform::takeBreak()) return;
    if (!videoState().frame.displayEnabled) {
        videoState().frame.displayEnabled = true;
        auto& device = keyboardDevice();
        if (device.setBlanked) device.setBlanked(false);
    }
    stopWindow("Ctrl-Break");
}

void haltWithReport(const files::FatalReport& report) {
    haltState();
    const SavedRect beneath = openHaltWindow();
    {
        // A Ctrl-Break while the report is read changes nothing: the program
        // is ending already.
        const BreakHook ignored(ignoreBreak);
        writeHaltText(report.text());
    }
    // Seen while the dump file is written and the files are closed; the
    // exit clean-up shows it again and waits for the reader.
    present();
    closeHaltWindow(beneath);
    // A dump file that cannot be written leaves the report to the terminal,
    // with why.
    const std::string unwritten = appendToDumpFile(report);
    throw platform::ProgramExit(255, unwritten.empty() ? report.text() : report.text() + unwritten + "\r\n");
}

bool haltTextPending() { return halt.pending; }

void showPendingHaltText() {
    if (!halt.pending) return;
    const SavedRect beneath = openHaltWindow();
    const int column = centredColumn(haltLeft, haltRight - haltLeft + 1, continuePrompt.size());
    writeStopText(haltBottom - 1, column, continuePrompt);
    if (keyboardDevice().keys != nullptr) {
        const BreakHook ignored(ignoreBreak);
        waitForReader();
    }
    halt.pending = false;
    writeStopText(haltBottom - 1, column, std::string(continuePrompt.size(), ' '));
    closeHaltWindow(beneath);
}

platform::CriticalAnswer criticalErrorPrompt(const platform::CriticalError& error) {
    const SavedRect beneath = openRunTimeWindow(promptTop, promptLeft, promptBottom, promptRight);
    constexpr int textColumn = 14;
    if (error.characterDevice) {
        writeStopText(10, textColumn, "Error on " + error.path.substr(0, 8));
    } else {
        // One drive here; it goes by the letter of the usual one.
        writeStopText(10, textColumn, std::string("Error on disk C: during ") + (error.writing ? "write" : "read"));
    }
    writeStopText(11, textColumn, criticalErrorText(error));
    struct Choice {
        char letter;
        std::string_view line;
        platform::CriticalAnswer answer;
    };
    std::vector<Choice> choices{{'R', "(R)etry  - After Correcting Error", platform::CriticalAnswer::retry},
                                {'A', "(A)bort  - End This Program!", platform::CriticalAnswer::fail}};
    if (error.characterDevice) choices.push_back({'I', "(I)gnore - Error is not Important", platform::CriticalAnswer::ignore});
    writeStopText(12, textColumn, "Action:");
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const int row = 12 + static_cast<int>(i);
        writeStopText(row, 30, choices[i].line);
        writeCells(row, 31, 1, std::string(1, choices[i].letter), stopColour, writeColour | writeBlink);
    }
    setCursorShape(cursorShapeFor(CursorKind::normal));
    setCursorPosition(12, 21);

    // Keys are read as they are: no alert keys, and no Ctrl-Break window over
    // this one.
    const BreakHook ignored(ignoreBreak);
    const Choice* chosen = nullptr;
    while (chosen == nullptr) {
        const KeyCode key = readPlainKey();
        const char typed = key < 0x100 ? static_cast<char>(std::toupper(key)) : '\0';
        for (const auto& choice : choices)
            if (choice.letter == typed) chosen = &choice;
        if (chosen == nullptr) beep();
    }
    writeStopText(12, 21, chosen->line);
    restoreRect(beneath);  // and the cursor as it was
    if (chosen->letter == 'A') throw platform::ProgramExit(255);
    return chosen->answer;
}

void resetRunTimeWindows() { halt = {}; }

}  // namespace cantidex::screen
