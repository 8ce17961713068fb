// The title browse on real hymnal files, driven by scripted keys on the
// headless presenter. Ins, Enter and Del open the hymnal's own update form,
// which takes its keys from the same script: what the form was asked shows
// in its request message and its fields, what it did in the file and in the
// page the browse shows after it.

#include <gtest/gtest.h>

#include "procedure_test.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hymnal/hymnal_files.h"
#include "app/procedures.h"
#include "files/key_build.h"
#include "files/read_counts.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "platform/key_codes.h"
#include "platform/program_exit.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time.h"
#include "screen/run_time_options.h"
#include "screen/run_time_windows.h"
#include "screen/screens.h"
#include "planning/service_log.h"
#include "platform/headless_presenter.h"
#include "support/declared_file.h"
#include "support/working_folder.h"

namespace cantidex::app {
namespace {

using namespace platform;

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string textAt(const Frame& frame, int row, int col, int count) {
    std::string line(static_cast<std::size_t>(count), ' ');
    for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(i)] = static_cast<char>(frame.at(row, col + i).character);
    return line;
}

// The update form's window over the browse: its top left corner on the
// screen, and the places it shows its heading, the request message and the
// title.
constexpr int formTop = 3;
constexpr int formLeft = 5;
bool formShown(const Frame& frame) { return textAt(frame, formTop + 1, formLeft + 27, 17) == "View/Update Hymns"; }
std::string formMessage(const Frame& frame) {
    const std::string text = trimmed(textAt(frame, formTop + 2, formLeft + 21, 30));
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}
std::string formTitle(const Frame& frame) { return trimmed(textAt(frame, formTop + 5, formLeft + 18, 50)); }

// Screens opened so far, counted on the way to the key reader's own hook.
// A form seen after a screen was opened is a new visit, even with no wait of
// the browse between it and the last one (the browse goes straight from a
// delete of its last hymn to adding a first one).
int screensOpened = 0;
void (*keyReaderOnOpen)() = nullptr;
void countScreenOpened() {
    ++screensOpened;
    if (keyReaderOnOpen) keyReaderOnOpen();
}

// A headless terminal that keeps the frame shown at each wait for a key:
// the browse's waits in one list, the form's by visit.
class KeyFrames : public HeadlessPresenter {
public:
    std::vector<Frame> frames;
    std::vector<std::vector<Frame>> formVisits;
    // The read counts at each of the browse's waits, beside its frames.
    // With a cold key, its node cache is emptied at each wait, so that the
    // reads of every key are counted as from a file just opened.
    std::vector<files::ReadCounts> readsAtWait;
    files::KeyState* coldKey = nullptr;
    // Every key of every hymnal emptied at each wait, when set.
    bool allKeysCold = false;
    std::optional<KeyCode> waitKey(int timeoutMs) override {
        if (timeoutMs != 0) keep(lastFrame());
        return HeadlessPresenter::waitKey(timeoutMs);
    }

private:
    int visitOpenedAt_ = -1;
    void keep(const Frame& frame) {
        if (!formShown(frame)) {
            frames.push_back(frame);
            readsAtWait.push_back(files::readCounts());
            if (coldKey != nullptr) coldKey->nodeCache.clear();
            if (allKeysCold)
                for (int n = 1; n <= static_cast<int>(hymnal::hymnalCount); ++n)
                    for (files::KeyState& key : hymnal::hymnalFile(n).file.keys) key.nodeCache.clear();
            visitOpenedAt_ = -1;
            return;
        }
        if (visitOpenedAt_ != screensOpened) formVisits.emplace_back();
        visitOpenedAt_ = screensOpened;
        formVisits.back().push_back(frame);
    }
};

// What the form was asked on a visit, as it showed it at its first wait.
struct FormVisit {
    std::string message;  // the request message
    std::string title;    // the hymn's title
};

std::string numbered(int i) {
    char title[16];
    std::snprintf(title, sizeof title, "Title %02d", i);
    return title;
}

class TitleBrowseTest : public ProcedureTest<KeyFrames> {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        screen::keyboardState().blankDelayTicks = 0;  // idle steps in the script stand for slow typing
        G_OPENFILES();
        // As when the main menu calls the browse: its bar was the last area.
        screen::displayState().lastArea = {5, 21, 1, 21};
        keyReaderOnOpen = screen::displayState().hooks.screenOpened;
        screen::displayState().hooks.screenOpened = countScreenOpened;
    }
    void TearDown() override {
        screen::displayState().hooks.screenOpened = keyReaderOnOpen;
        ProcedureTest::TearDown();
    }

    static void addHymns(int hymnal, const std::vector<std::string>& titles) {
        hymnal::HymnalFile& h = hymnal::hymnalFile(hymnal);
        for (const std::string& title : titles) {
            h.record.clear();
            h.record.setText(hymnal::HymnField::TITLE, title);
            ASSERT_EQ(files::ADD(h.file), 0) << title;
        }
    }
    // Titles 01 to n, added from the last to the first.
    static void addNumbered(int n) {
        std::vector<std::string> titles;
        for (int i = n; i >= 1; --i) titles.push_back(numbered(i));
        addHymns(1, titles);
    }

    // Keys for a script: key codes, and text typed one key a character.
    struct Keys {
        std::vector<KeyCode> codes;
        Keys(KeyCode key) : codes{key} {}
        Keys(const char* text) {
            for (const char c : std::string_view(text)) codes.push_back(static_cast<KeyCode>(static_cast<unsigned char>(c)));
        }
    };
    static std::vector<KeyCode> keys(std::initializer_list<Keys> parts) {
        std::vector<KeyCode> codes;
        for (const Keys& part : parts) codes.insert(codes.end(), part.codes.begin(), part.codes.end());
        return codes;
    }

    // Runs the browse of hymnal 1 on the keys, then Ctrl-Esc, each key
    // typed after the one before has been dealt with, by the browse or by
    // the form it opened.
    void browse(std::vector<KeyCode> keys, int hymnal = 1) {
        keys.push_back(keyCtrlEsc);
        for (const KeyCode key : keys) {
            terminal.addIdle();
            terminal.addKey(key);
        }
        titleBrowses[static_cast<std::size_t>(hymnal - 1)]();
        EXPECT_EQ(terminal.stepsLeft(), 0u);
    }

    // The window stands at column 8, as from the main menu.
    static constexpr int left = 8;
    static std::string text(const Frame& frame, int row, int col, int count) {
        return textAt(frame, row, left + col - 1, count);
    }
    // The titles of the fifteen rows, blanks cut.
    static std::vector<std::string> titlesOf(const Frame& frame) {
        std::vector<std::string> rows;
        for (int row = 6; row <= 20; ++row) rows.push_back(trimmed(text(frame, row, 8, 50)));
        return rows;
    }
    static std::vector<std::string> page(int first, int shown) {
        std::vector<std::string> rows;
        for (int i = 0; i < 15; ++i) rows.push_back(i < shown ? numbered(first + i) : "");
        return rows;
    }
    // The row (1 to 15) the bar is on, 0 when none is shown.
    static int barOf(const Frame& frame) {
        for (int row = 6; row <= 20; ++row)
            if (frame.at(row, left + 6).attribute == 0x07) return row - 5;
        return 0;
    }
    // The frame shown while the browse waited for its key'th key (from 0).
    const Frame& waitingFor(std::size_t key) const { return terminal.frames.at(key); }
    const Frame& lastShown() const { return terminal.frames.back(); }
    // Each visit to the form, in order.
    std::vector<FormVisit> formVisits() const {
        std::vector<FormVisit> visits;
        for (const std::vector<Frame>& waits : terminal.formVisits)
            visits.push_back({formMessage(waits.front()), formTitle(waits.front())});
        return visits;
    }
};

TEST_F(TitleBrowseTest, AnEmptyHymnalGoesToTheFormAndBackWhenNothingIsAdded) {
    terminal.addKey(keyCtrlEsc);  // leaves the form without writing
    terminal.addKey(keyEsc);      // never read: the browse returns at once
    SHO_TITLE();
    ASSERT_EQ(formVisits().size(), 1u);
    EXPECT_EQ(formVisits()[0].message, "Record will be Added");
    EXPECT_EQ(formVisits()[0].title, "");
    EXPECT_EQ(RequestCode, 1);  // as the form left it
    EXPECT_EQ(terminal.stepsLeft(), 1u);
    EXPECT_TRUE(screen::displayState().stack.empty());
}

TEST_F(TitleBrowseTest, TheFirstHymnAddedIsShownUnderTheBar) {
    browse(keys({"Amazing Grace", keyCtrlEnter}));
    EXPECT_EQ(titlesOf(lastShown())[0], "Amazing Grace");
    EXPECT_EQ(titlesOf(lastShown())[1], "");
    EXPECT_EQ(barOf(lastShown()), 1);
    EXPECT_EQ(RequestCode, 0);
}

TEST_F(TitleBrowseTest, TheScreenOfEachHymnal) {
    struct Case { int hymnal; int col; int paintCol; int paintWidth; };
    for (const Case c : {Case{1, 23, 23, 21}, Case{2, 20, 20, 28}, Case{3, 22, 19, 27}, Case{4, 23, 20, 28},
                         Case{5, 20, 20, 31}, Case{6, 22, 20, 28}, Case{7, 25, 25, 18}}) {
        SCOPED_TRACE(c.hymnal);
        addHymns(c.hymnal, {"Abide With Me"});
        terminal.frames.clear();
        browse({}, c.hymnal);
        const Frame& f = lastShown();
        const std::string_view heading = hymnal::hymnals[static_cast<std::size_t>(c.hymnal - 1)].title;
        EXPECT_EQ(text(f, 2, c.col, static_cast<int>(heading.size())), heading);
        EXPECT_EQ(f.at(2, left + c.col - 1).attribute, 0x1E);
        EXPECT_EQ(f.at(2, left + c.paintCol - 1).attribute, 0x1E);
        EXPECT_EQ(f.at(2, left + c.paintCol + c.paintWidth - 2).attribute, 0x1E);
        EXPECT_EQ(f.at(2, left + c.paintCol + c.paintWidth - 1).attribute, 0x1F);
        EXPECT_EQ(f.at(2, left + c.paintCol - 2).attribute, 0x1F);
        EXPECT_EQ(f.at(2, left + c.paintCol - 1).character, c.paintCol == c.col ? heading[0] : ' ');
    }
    const Frame& f = lastShown();
    EXPECT_EQ(f.at(1, left).character, 0xC9);
    EXPECT_EQ(f.at(1, left + 64).character, 0xBB);
    EXPECT_EQ(f.at(3, left).character, 0xC7);
    EXPECT_EQ(f.at(3, left + 64).character, 0xB6);
    EXPECT_EQ(f.at(21, left).character, 0xBA);
    EXPECT_EQ(f.at(21, left + 1).character, 0xC4);
    EXPECT_EQ(f.at(25, left + 64).character, 0xBC);
    EXPECT_EQ(f.at(23, left + 8).character, 0x18);
    EXPECT_EQ(f.at(23, left + 9).character, 0x19);
    EXPECT_EQ(text(f, 4, 5, 7), "Locate:");
    EXPECT_EQ(f.at(4, left + 4).attribute, 0x1B);
    // The function keys, F2 and F5 with F1, centred on row 22 in yellow.
    EXPECT_EQ(text(f, 22, 13, 42), "F1 - Help   F2 - Other Hymnals   F5 - Sung");
    EXPECT_EQ(f.at(22, left + 11).attribute, 0x1E);
    EXPECT_EQ(f.at(22, left + 54).attribute, 0x1E);
    EXPECT_EQ(f.at(22, left + 10).attribute, 0x1B);
    EXPECT_EQ(f.at(22, left + 55).attribute, 0x1B);
    EXPECT_EQ(text(f, 23, 5, 58), "Use \x18\x19 to Select   Ins to Add         Enter to View/Change");
    EXPECT_EQ(f.at(23, left + 42).attribute, 0x1B);
    EXPECT_EQ(f.at(23, left + 59).attribute, 0x1B);  // the cyan paint beside the frame
    EXPECT_EQ(f.at(23, left + 4).attribute, 0x1B);
    EXPECT_EQ(text(f, 24, 5, 52), "Del to Delete      Ctrl-Esc to Exit   Locate to find");
    EXPECT_EQ(f.at(24, left + 42).attribute, 0x1B);
    EXPECT_EQ(f.at(24, left + 48).attribute, 0x1B);
    EXPECT_EQ(f.at(20, left + 5).attribute, 0x70);  // the grey list area
    EXPECT_EQ(f.at(6, left + 58).attribute, 0x70);
    EXPECT_EQ(f.at(6, left + 59).attribute, 0x1F);
    EXPECT_EQ(f.at(4, left + 12).attribute, 0x1B);  // the locator
}

TEST_F(TitleBrowseTest, TheFirstPageShowsFifteenTitlesInTitleOrder) {
    addNumbered(40);
    browse({});
    EXPECT_EQ(titlesOf(waitingFor(0)), page(1, 15));
    EXPECT_EQ(barOf(waitingFor(0)), 1);
    EXPECT_EQ(waitingFor(0).at(6, left + 6).attribute, 0x07);
    EXPECT_EQ(waitingFor(0).at(6, left + 57).attribute, 0x07);  // the bar is 52 wide
    EXPECT_EQ(waitingFor(0).at(6, left + 58).attribute, 0x70);
}

TEST_F(TitleBrowseTest, DownAndUpAtTheEdgesOfThePageScroll) {
    addNumbered(40);
    std::vector<KeyCode> keys(15, keyDown);  // 14 inside the page, the 15th scrolls
    keys.push_back(keyDown);
    keys.insert(keys.end(), 15, keyUp);  // 14 inside the page, the 15th scrolls back
    browse(keys);
    EXPECT_EQ(barOf(waitingFor(14)), 15);
    EXPECT_EQ(titlesOf(waitingFor(14)), page(1, 15));
    EXPECT_EQ(titlesOf(waitingFor(15)), page(2, 15));
    EXPECT_EQ(barOf(waitingFor(15)), 15);
    EXPECT_EQ(titlesOf(waitingFor(16)), page(3, 15));
    EXPECT_EQ(barOf(waitingFor(30)), 1);
    EXPECT_EQ(titlesOf(waitingFor(30)), page(3, 15));
    EXPECT_EQ(titlesOf(lastShown()), page(2, 15));
    EXPECT_EQ(barOf(lastShown()), 1);
}

TEST_F(TitleBrowseTest, DownOnTheLastHymnAndUpOnTheFirstDoNothing) {
    addNumbered(15);
    std::vector<KeyCode> keys{keyUp, keyUp};
    keys.insert(keys.end(), 14, keyDown);
    keys.insert(keys.end(), {keyDown, keyDown});
    browse(keys);
    EXPECT_EQ(titlesOf(waitingFor(2)), page(1, 15));
    EXPECT_EQ(barOf(waitingFor(2)), 1);
    EXPECT_EQ(titlesOf(lastShown()), page(1, 15));
    EXPECT_EQ(barOf(lastShown()), 15);
}

TEST_F(TitleBrowseTest, PagingDownAndUp) {
    addNumbered(40);
    browse({keyPgDn, keyPgDn, keyPgDn, keyPgUp, keyPgUp, keyPgUp, keyCtrlPgDn, keyCtrlPgUp});
    struct Shown { std::size_t wait; int first; int bar; };
    for (const Shown s : {Shown{1, 16, 1}, Shown{2, 26, 1}, Shown{3, 26, 15}, Shown{4, 11, 15}, Shown{5, 1, 15},
                          Shown{6, 1, 1}, Shown{7, 26, 15}, Shown{8, 1, 1}}) {
        SCOPED_TRACE(s.wait);
        EXPECT_EQ(titlesOf(waitingFor(s.wait)), page(s.first, 15));
        EXPECT_EQ(barOf(waitingFor(s.wait)), s.bar);
    }
}

TEST_F(TitleBrowseTest, AHymnalOfThreeTitles) {
    addNumbered(3);
    browse({keyPgDn, keyPgUp, keyCtrlPgDn, keyCtrlPgUp, keyDown, keyDown, keyDown, keyEnter, keyCtrlEsc});
    EXPECT_EQ(titlesOf(waitingFor(0)), page(1, 3));
    for (const auto& [wait, bar] : {std::pair{1, 3}, {2, 1}, {3, 3}, {4, 1}, {7, 1}}) {
        SCOPED_TRACE(wait);
        EXPECT_EQ(barOf(waitingFor(static_cast<std::size_t>(wait))), bar);
        EXPECT_EQ(titlesOf(waitingFor(static_cast<std::size_t>(wait))), page(1, 3));
    }
    // Down over the blank rows left the list; it starts again on the first title.
    ASSERT_EQ(formVisits().size(), 1u);
    EXPECT_EQ(formVisits()[0].title, numbered(1));
}

TEST_F(TitleBrowseTest, TheLocatorFindsTheNearestTitle) {
    addHymns(1, {"Abide With Me", "All Creatures Of Our God And King", "Amazing Grace", "Be Thou My Vision",
                 "Come Thou Fount", "Crown Him With Many Crowns", "Holy, Holy, Holy", "Joyful, Joyful",
                 "Rock Of Ages", "Silent Night"});
    terminal.addText("b");
    terminal.addIdle();
    terminal.addText("z");  // nothing at or after BZ but Come...
    terminal.addIdle();
    terminal.addKey(keyBackspace);
    terminal.addIdle();
    terminal.addIdle();
    terminal.addKey(keyPgUp);  // empties the locator
    terminal.addIdle();
    terminal.addText("~");
    terminal.addIdle();
    terminal.addKey(keyPgUp);
    terminal.addIdle();
    terminal.addText("am");  // one search for the burst
    browse({});
    EXPECT_EQ(trimmed(text(waitingFor(1), 4, 13, 50)), "b");
    EXPECT_EQ(titlesOf(waitingFor(1))[barOf(waitingFor(1)) - 1], "Be Thou My Vision");
    EXPECT_EQ(titlesOf(waitingFor(2))[barOf(waitingFor(2)) - 1], "Come Thou Fount");
    EXPECT_EQ(titlesOf(waitingFor(3))[barOf(waitingFor(3)) - 1], "Be Thou My Vision");
    EXPECT_EQ(trimmed(text(waitingFor(4), 4, 13, 50)), "");
    EXPECT_EQ(barOf(waitingFor(4)), 1);
    EXPECT_EQ(barOf(waitingFor(5)), 10);  // past every title: the last
    EXPECT_EQ(trimmed(text(lastShown(), 4, 13, 50)), "am");
    EXPECT_EQ(titlesOf(lastShown())[barOf(lastShown()) - 1], "Amazing Grace");
    // The cursor waits just after the typed text.
    EXPECT_TRUE(lastShown().cursorVisible());
    EXPECT_EQ(lastShown().cursorRow(), 4);
    EXPECT_EQ(lastShown().cursorCol(), left + 12 + 2);
    EXPECT_EQ(waitingFor(0).cursorCol(), left + 12);  // at the start before any typing
}

TEST_F(TitleBrowseTest, TheLocatorFoundRecordHeadsThePageUnlessNearTheEnd) {
    addNumbered(40);
    terminal.addText("Title 2");  // one burst, one search
    browse({keyBackspace, '3'});
    EXPECT_EQ(terminal.frames.size(), 4u);
    EXPECT_EQ(titlesOf(waitingFor(1)), page(20, 15));
    EXPECT_EQ(barOf(waitingFor(1)), 1);
    EXPECT_EQ(titlesOf(waitingFor(3)), page(26, 15));  // 30 is among the last fifteen
    EXPECT_EQ(barOf(waitingFor(3)), 5);
}

// A locate on a hymnal of three levels and more reads the way down to the
// title found and the leaves of its page once each, the root being held in
// memory: at most the depth and one more nodes (the leaf before the
// title's when the title opens its leaf, or the next two when the page runs
// on past the next), however the page lies, from a key file whose nodes
// are all on disk. It reads the
// records the page shows, each once, but the last title's when the search
// ends on it: the page must end with its last record read.
TEST_F(TitleBrowseTest, ALocateReadsEachNodeOnceAndTheRecordsOfThePage) {
    constexpr int hymns = 800;  // nine titles a node, packed by the build: four levels
    hymnal::HymnalFile& h = hymnal::hymnalFile(1);
    std::vector<std::string> titles;
    for (int i = 1; i <= hymns; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "Hymn %04d", i);
        titles.push_back(title);
    }
    // Written from the last title to the first, so that key order is not
    // record order, and keyed once.
    for (auto t = titles.rbegin(); t != titles.rend(); ++t) {
        h.record.clear();
        h.record.setText(hymnal::HymnField::TITLE, *t);
        h.file.currentPrefix = {files::recAdded, 0};
        files::writeRecord(h.file, 0);
    }
    h.file.header.highestLive = hymns;
    h.file.header.lowestLive = 1;
    files::writeHeader(h.file);
    ASSERT_EQ(files::BUILD(h.file), 0);
    files::KeyState& key = h.file.keys[0];
    ASSERT_GE(key.header.depth, 3);
    const std::uint32_t depth = key.header.depth;

    struct Case {
        const char* typed;
        int firstTitle;  // of the page shown
        int bar;
        std::uint64_t recordReads;
    };
    // Hymn n is entry n - 1 of the key: Hymn 1, 10, 19 and every ninth on open a leaf.
    const std::vector<Case> cases{
        {"Hymn 0400", 400, 1, 15},   // inside a leaf, the page over two
        {"Hymn 0406", 406, 1, 15},   // the first of its leaf
        {"Hymn 0405", 405, 1, 15},   // the last of its leaf, the page over three
        {"Hymn 04005", 401, 1, 15},  // between two titles
        {"A", 1, 1, 15},             // before every title
        {"Hymn 0001", 1, 1, 15},
        {"Hymn 0786", 786, 1, 15},   // the last page exactly
        {"Hymn 0790", 786, 5, 15},   // among the last fifteen
        {"Hymn 0799", 786, 14, 15},
        {"Hymn 08", 786, 15, 16},    // the last title itself
        {"Z", 786, 15, 15},          // past every title
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        terminal.frames.clear();
        terminal.readsAtWait.clear();
        terminal.coldKey = &key;
        terminal.addText(c.typed);  // one burst, one search
        browse({});
        terminal.coldKey = nullptr;
        ASSERT_EQ(terminal.frames.size(), 2u);
        std::vector<std::string> page;
        for (int i = 0; i < 15; ++i) page.push_back(titles[static_cast<std::size_t>(c.firstTitle - 1 + i)]);
        EXPECT_EQ(titlesOf(lastShown()), page);
        EXPECT_EQ(barOf(lastShown()), c.bar);
        const files::ReadCounts& before = terminal.readsAtWait[0];
        const files::ReadCounts& after = terminal.readsAtWait[1];
        EXPECT_LE(after.nodeReads - before.nodeReads, depth + 1);
        EXPECT_EQ(after.recordReads - before.recordReads, c.recordReads);
    }
}

// A command key with typing right behind it (fast fingers, pasted keys):
// the command is carried out, and the typing goes where the command leads.
TEST_F(TitleBrowseTest, TypingRightAfterACommandKeyDoesNotSwallowIt) {
    struct Case {
        const char* what;
        KeyCode command;
        KeyCode typedAtOnce;
        KeyCode leaveForm;        // 0: no form opens
        const char* formMessage;  // the form's request, when one opens
        int firstTitle;           // the page shown afterwards
    };
    const std::vector<Case> cases{
        {"Ins, then a letter for the new title", keyIns, 'x', keyCtrlEsc, "Record will be Added", 1},
        {"Enter, then Backspace in the title", keyEnter, keyBackspace, keyCtrlEsc, "Record will be Changed", 1},
        {"Del, then a letter at the confirmation", keyDel, 'x', keyEsc, "Press Enter to Delete", 1},
        {"PgDn, then Backspace", keyPgDn, keyBackspace, 0, nullptr, 16},
    };
    addNumbered(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal.frames.clear();
        terminal.formVisits.clear();
        terminal.addIdle();
        terminal.addKey(c.command);
        terminal.addKey(c.typedAtOnce);
        if (c.leaveForm != 0) {
            terminal.addIdle();
            terminal.addKey(c.leaveForm);
        }
        browse({});
        if (c.formMessage) {
            ASSERT_EQ(formVisits().size(), 1u);
            EXPECT_EQ(formVisits()[0].message, c.formMessage);
        } else {
            EXPECT_TRUE(formVisits().empty());
        }
        EXPECT_EQ(titlesOf(lastShown())[0], numbered(c.firstTitle));
        EXPECT_EQ(trimmed(text(lastShown(), 4, 13, 50)), "");
    }
}

TEST_F(TitleBrowseTest, TheLocatorTakesFiftyCharacters) {
    addNumbered(3);
    terminal.addText(std::string(60, 'x'));
    browse({});
    EXPECT_EQ(text(lastShown(), 4, 13, 51), std::string(50, 'x') + " ");
}

TEST_F(TitleBrowseTest, TheBarLandsOnAnAddedHymn) {
    addNumbered(40);
    browse(keys({keyIns, "Title 20a", keyCtrlEnter}));
    ASSERT_EQ(formVisits().size(), 1u);
    EXPECT_EQ(formVisits()[0].message, "Record will be Added");
    EXPECT_EQ(formVisits()[0].title, "");
    EXPECT_EQ(titlesOf(lastShown())[0], "Title 20a");
    EXPECT_EQ(titlesOf(lastShown())[1], "Title 21");
    EXPECT_EQ(barOf(lastShown()), 1);
}

TEST_F(TitleBrowseTest, NearTheEndAnAddedHymnIsOnTheLastPage) {
    addNumbered(40);
    browse(keys({keyIns, "Title 38a", keyCtrlEnter, keyCtrlPgUp, keyCtrlPgDn}));
    EXPECT_EQ(titlesOf(waitingFor(1))[0], numbered(27));
    EXPECT_EQ(titlesOf(waitingFor(1))[12], "Title 38a");
    EXPECT_EQ(barOf(waitingFor(1)), 13);
    // Ctrl-PgUp and Ctrl-PgDn forget the mark: the last page has the bar on its last row.
    EXPECT_EQ(titlesOf(lastShown())[12], "Title 38a");
    EXPECT_EQ(barOf(lastShown()), 15);
}

// After a find, Ctrl-PgUp and Ctrl-PgDn put the bar on the first row of the
// first page and on the last row of the last page; PgUp and PgDn keep the
// found record marked, and the bar lands on it when it is on the new page.
TEST_F(TitleBrowseTest, CtrlPgUpAndCtrlPgDnForgetTheRecordFound) {
    struct Case {
        const char* what;
        const char* typed;
        std::vector<KeyCode> moves;
        int firstTitle;
        int bar;
    };
    const std::vector<Case> cases{
        {"Ctrl-PgUp", "Title 03", {keyCtrlPgUp}, 1, 1},
        {"Ctrl-PgDn", "Title 30", {keyPgUp, keyCtrlPgDn}, 26, 15},
        {"PgUp and PgDn keep the mark", "Title 30", {keyPgUp, keyPgDn}, 26, 5},
    };
    addNumbered(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terminal.frames.clear();
        terminal.addText(c.typed);  // one burst, one search
        browse(c.moves);
        EXPECT_EQ(titlesOf(lastShown()), page(c.firstTitle, 15));
        EXPECT_EQ(barOf(lastShown()), c.bar);
    }
}

TEST_F(TitleBrowseTest, AddingToAHymnalOfThreeCountsTheRowsAgain) {
    addHymns(1, {"B", "D", "F"});
    // After the add the bar is on E; each row then opens its own hymn,
    // left unchanged with Ctrl-Esc.
    browse(keys({keyIns, "E", keyCtrlEnter, keyDown, keyEnter, keyCtrlEsc, keyUp, keyUp, keyUp, keyEnter, keyCtrlEsc,
                 keyDown, keyDown, keyDown, keyDown, keyEnter, keyCtrlEsc}));
    EXPECT_EQ(barOf(waitingFor(1)), 3);
    ASSERT_EQ(formVisits().size(), 4u);
    EXPECT_EQ(formVisits()[1].message, "Record will be Changed");
    EXPECT_EQ(formVisits()[1].title, "F");
    EXPECT_EQ(formVisits()[2].title, "B");
    // Down past the fourth row leaves the list; it starts again on the first.
    EXPECT_EQ(formVisits()[3].title, "B");
}

TEST_F(TitleBrowseTest, EnterHandsTheHymnUnderTheBarToTheForm) {
    addNumbered(40);
    // Each time the form is left with Ctrl-Esc, writing nothing.
    browse({keyPgDn, keyDown, keyDown, keyEnter, keyCtrlEsc, keyCtrlEnter, keyCtrlEsc});
    ASSERT_EQ(formVisits().size(), 2u);
    EXPECT_EQ(formVisits()[0].message, "Record will be Changed");
    EXPECT_EQ(formVisits()[0].title, numbered(18));
    EXPECT_EQ(formVisits()[1].title, numbered(18));  // the page was kept as it was
    EXPECT_EQ(titlesOf(lastShown()), page(16, 15));
    EXPECT_EQ(barOf(lastShown()), 3);
    EXPECT_EQ(RequestCode, 2);
}

TEST_F(TitleBrowseTest, AChangedHymnHeadsThePage) {
    addNumbered(40);
    // Ctrl-End clears the title from the cursor on.
    browse(keys({keyPgDn, keyEnter, keyCtrlEnd, "Title 05a", keyCtrlEnter}));
    EXPECT_EQ(titlesOf(lastShown())[0], "Title 05a");
    EXPECT_EQ(titlesOf(lastShown())[1], numbered(6));
    EXPECT_EQ(barOf(lastShown()), 1);
    const std::vector<std::string> shown = titlesOf(lastShown());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), numbered(16)), 0);
}

TEST_F(TitleBrowseTest, DeletingOnTheFirstPageRefillsItFromTheFirstHymn) {
    addNumbered(40);
    browse({keyDown, keyDown, keyDel, keyEnter});  // Enter at the form's confirmation
    ASSERT_EQ(formVisits().size(), 1u);
    EXPECT_EQ(formVisits()[0].message, "Press Enter to Delete");
    EXPECT_EQ(formVisits()[0].title, numbered(3));
    std::vector<std::string> expected = page(1, 16);
    expected.erase(expected.begin() + 2);
    expected.push_back(numbered(16));
    expected.resize(15);
    EXPECT_EQ(titlesOf(lastShown()), expected);
}

TEST_F(TitleBrowseTest, ACancelledDeleteLeavesThePage) {
    addNumbered(40);
    // Esc at the confirmation, and Ctrl-Esc from the change, write nothing.
    browse({keyPgDn, keyDown, keyDel, keyEsc, keyUp, keyEnter, keyCtrlEsc});
    EXPECT_EQ(titlesOf(lastShown()), page(16, 15));
    ASSERT_EQ(formVisits().size(), 2u);
    EXPECT_EQ(formVisits()[1].title, numbered(16));
    EXPECT_EQ(RequestCode, 2);
}

TEST_F(TitleBrowseTest, DeletingTheLastHymnGoesBackToAddingAFirstOne) {
    addNumbered(1);
    browse(keys({keyDel, keyEnter, "New", keyCtrlEnter}));
    ASSERT_EQ(formVisits().size(), 2u);
    EXPECT_EQ(formVisits()[1].message, "Record will be Added");
    EXPECT_EQ(titlesOf(lastShown())[0], "New");
}

// F1 reads the hymn under the bar, shows the help, and puts that hymn at
// the head of the page. A refresh also puts back the request the browse
// found on entry. Ctrl-Esc twice: one may be taken by the help screen.
TEST_F(TitleBrowseTest, AfterTheHelpThePageStartsWithTheHymnUnderTheBar) {
    addNumbered(40);
    RequestCode = 2;
    for (const KeyCode key : keys({keyIns, "Title 30a", keyCtrlEnter, keyCtrlPgUp, keyPgDn, keyDown, keyDown, keyF1,
                                   keyCtrlEsc, keyCtrlEsc})) {
        terminal.addIdle();
        terminal.addKey(key);
    }
    SHO_TITLE();
    EXPECT_LE(terminal.stepsLeft(), 2u);
    EXPECT_EQ(titlesOf(lastShown())[0], numbered(18));
    EXPECT_EQ(barOf(lastShown()), 1);
    EXPECT_EQ(RequestCode, 2);  // the add had left 0
}

// A Ctrl-Break while the form waits for a key: the stop window, from which
// Esc ends the program.
TEST_F(TitleBrowseTest, ABreakDuringTheFormStops) {
    addNumbered(3);
    terminal.addKey(keyEnter);
    terminal.addBreak();
    terminal.addKey(keyEsc);
    try {
        SHO_TITLE();
        FAIL() << "the browse went on";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(formVisits().size(), 1u);
    EXPECT_EQ(terminal.stepsLeft(), 0u);
}

// The titles of the sample hymnal: the first column of its CSV file.
std::vector<std::string> sampleTitles() {
    std::ifstream csv(std::filesystem::path(__FILE__).parent_path() / "../../data/sample-hymns.csv");
    std::vector<std::string> titles;
    std::string line;
    std::getline(csv, line);  // the field names
    while (std::getline(csv, line)) {
        std::string title;
        if (!line.empty() && line[0] == '"') {
            for (std::size_t i = 1; i < line.size(); ++i) {
                if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') title += line[i++];
                else if (line[i] == '"') break;
                else title += line[i];
            }
        } else {
            title = line.substr(0, line.find(','));
        }
        titles.push_back(title);
    }
    return titles;
}

// Titles as the key orders them: blank-padded, a to z as capitals.
std::string keyOrder(const std::string& title) {
    std::string key = title;
    key.resize(50, ' ');
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

TEST_F(TitleBrowseTest, TheSampleHymnalInTitleOrder) {
    std::vector<std::string> titles = sampleTitles();
    ASSERT_EQ(titles.size(), 59u);
    addHymns(1, titles);
    std::stable_sort(titles.begin(), titles.end(),
                     [](const std::string& a, const std::string& b) { return keyOrder(a) < keyOrder(b); });
    terminal.addIdle();
    terminal.addKey(keyCtrlPgDn);
    terminal.addIdle();
    terminal.addText("come,");  // the comma sorts after the blank
    browse({});
    EXPECT_EQ(titlesOf(waitingFor(0)), std::vector<std::string>(titles.begin(), titles.begin() + 15));
    EXPECT_EQ(titlesOf(waitingFor(1)), std::vector<std::string>(titles.end() - 15, titles.end()));
    const auto found = std::find_if(titles.begin(), titles.end(),
                                    [](const std::string& t) { return keyOrder(t) >= keyOrder("come,"); });
    ASSERT_NE(found, titles.end());
    EXPECT_EQ(titlesOf(lastShown())[0], *found);
    EXPECT_EQ(barOf(lastShown()), 1);
}

// A first hymn, a second one added under the bar, that one deleted again:
// the file keeps the first.
TEST_F(TitleBrowseTest, AddingAndDeletingLeavesTheFirstHymnOnFile) {
    browse(keys({"Rock of Ages", keyCtrlEnter, keyIns, "Amazing Grace", keyCtrlEnter, keyDel, keyEnter}));
    const Frame& beforeDelete = waitingFor(1);
    EXPECT_EQ(titlesOf(beforeDelete)[0], "Amazing Grace");
    EXPECT_EQ(titlesOf(beforeDelete)[1], "Rock of Ages");
    EXPECT_EQ(barOf(beforeDelete), 1);
    EXPECT_EQ(titlesOf(lastShown())[0], "Rock of Ages");
    EXPECT_EQ(titlesOf(lastShown())[1], "");
    EXPECT_EQ(files::RECORDS(files::keyOf(hymnal::hymnalFile(1).file)), 1u);
    EXPECT_EQ(RequestCode, 0);
}

TEST_F(TitleBrowseTest, EscLeavesTheBrowseAndLeavesTheRequestAsFound) {
    addNumbered(3);
    RequestCode = 2;
    terminal.addKey(keyEsc);
    SHO_TITLE();
    EXPECT_EQ(terminal.stepsLeft(), 0u);
    EXPECT_EQ(RequestCode, 2);
    EXPECT_TRUE(screen::displayState().stack.empty());
}

// ---------------------------------------------------------------------------
// F2: the window of the hymnals holding the hymn under the bar. It lies
// over the browse's list, from row 5 and column 1 of the screen (the
// browse at column 8), as tall as its lines, with a shadow.

class TitleHoldingsTest : public TitleBrowseTest {
protected:
    static constexpr int windowTop = 5;
    static constexpr int windowLeft = 1;
    static constexpr int windowWidth = 78;
    static constexpr int firstLine = windowTop + 4;  // the screen row of the first line

    static void addHymn(int hymnal, const std::string& title, const std::string& hymnbook) {
        hymnal::HymnalFile& h = hymnal::hymnalFile(hymnal);
        h.record.clear();
        h.record.setText(hymnal::HymnField::TITLE, title);
        h.record.setText(hymnal::HymnField::HYMNBOOK, hymnbook);
        ASSERT_EQ(files::ADD(h.file), 0) << title;
    }
    static void addSung(int hymnal, const std::string& title, const std::string& hymnbook, const std::string& verse,
                        const std::string& tune) {
        hymnal::HymnalFile& h = hymnal::hymnalFile(hymnal);
        h.record.clear();
        h.record.setText(hymnal::HymnField::TITLE, title);
        h.record.setText(hymnal::HymnField::HYMNBOOK, hymnbook);
        h.record.setText(hymnal::HymnField::VERSEA, verse);
        h.record.setText(hymnal::HymnField::TUNE, tune);
        ASSERT_EQ(files::ADD(h.file), 0) << title;
    }
    // Titles 01 to n in a hymnal, each with the hymnbook reference "n-<number>".
    static void addNumberedTo(int hymnal, int n) {
        for (int i = n; i >= 1; --i) addHymn(hymnal, numbered(i), std::to_string(hymnal) + "-" + std::to_string(i));
    }

    static std::string screenText(const Frame& frame, int row, int col, int count) { return textAt(frame, row, col, count); }
    // Its name in the top of its frame.
    static bool windowShown(const Frame& frame) {
        return screenText(frame, windowTop, windowLeft + 30, 18) == " In Other Hymnals ";
    }
    // The title it looked up, on the row below the frame, blanks cut.
    static std::string lookedUpOf(const Frame& frame) {
        const std::string row = trimmed(screenText(frame, windowTop + 1, windowLeft + 1, windowWidth - 2));
        return row.substr(std::min(row.find_first_not_of(' '), row.size()));
    }
    // The text of the window's lines, blanks cut at the end.
    static std::vector<std::string> linesOf(const Frame& frame, int lines) {
        std::vector<std::string> shown;
        for (int row = firstLine; row < firstLine + lines; ++row)
            shown.push_back(trimmed(screenText(frame, row, windowLeft + 3, 72)));
        return shown;
    }
    // A line: the hymnal, the HYMNBOOK reference, and the title there and
    // tune where they tell the hymn apart.
    static std::string line(int hymnal, const std::string& hymnbook, const std::string& there = "") {
        std::string text(hymnal::hymnals[static_cast<std::size_t>(hymnal - 1)].title);
        text.resize(32, ' ');
        text += hymnbook;
        if (there.empty()) return text;
        text.resize(42, ' ');
        return text + there;
    }
    // The line (1 up) the bar is on, 0 when none.
    static int windowBarOf(const Frame& frame, int lines) {
        for (int row = firstLine; row < firstLine + lines; ++row)
            if (frame.at(row, windowLeft + 2).attribute == 0x70) return row - firstLine + 1;
        return 0;
    }
    // The 80 x 25 characters of a frame, one line a row, for messages.
    static std::string picture(const Frame& frame) {
        std::string text;
        for (int row = 1; row <= 25; ++row) text += screenText(frame, row, 1, 80) + "\n";
        return text;
    }
};

TEST_F(TitleHoldingsTest, F2ListsEveryHymnalHoldingTheTitleUnderTheBar) {
    addNumberedTo(1, 20);
    addHymn(3, "Title 05", "123");
    addHymn(3, "Amazing Grace", "99");
    addHymn(6, "TITLE 05", "45a");  // titles compare without case, shown as that hymnal has it
    addHymn(7, "Title 05 ", "7b");  // nor trailing blanks
    addHymn(5, "Title 05a", "1");   // not an equal title
    browse({keyDown, keyDown, keyDown, keyDown, keyF2, keyEsc});
    ASSERT_EQ(terminal.frames.size(), 7u);
    const Frame& window = waitingFor(5);
    ASSERT_TRUE(windowShown(window)) << picture(window);
    EXPECT_EQ(lookedUpOf(window), "Title 05");
    EXPECT_EQ(window.at(windowTop + 1, windowLeft + 35).attribute, 0x4F);
    EXPECT_EQ(linesOf(window, 4), (std::vector<std::string>{line(1, "1-5"), line(3, "123"), line(6, "45a", "TITLE 05"),
                                                            line(7, "7b")}))
        << picture(window);
    EXPECT_EQ(windowBarOf(window, 4), 1);
    EXPECT_EQ(window.at(firstLine, windowLeft + 2 + 73).attribute, 0x70);  // the bar is 74 wide
    EXPECT_EQ(window.at(firstLine, windowLeft + 2 + 74).attribute, 0x4F);
    EXPECT_EQ(window.at(firstLine + 1, windowLeft + 3).attribute, 0x4F);

    // The frame, the heading, the labels and the keys, in the main menu's colours.
    const int bottom = firstLine + 4 + 2;
    EXPECT_EQ(window.at(windowTop, windowLeft).character, 0xC9);
    EXPECT_EQ(window.at(windowTop, windowLeft + windowWidth - 1).character, 0xBB);
    EXPECT_EQ(window.at(windowTop, windowLeft + 1).character, 0xCD);
    EXPECT_EQ(window.at(windowTop, windowLeft).attribute, 0x4E);
    EXPECT_EQ(window.at(windowTop + 2, windowLeft).character, 0xCC);
    EXPECT_EQ(window.at(windowTop + 2, windowLeft + windowWidth - 1).character, 0xB9);
    EXPECT_EQ(window.at(firstLine + 4, windowLeft).character, 0xC7);
    EXPECT_EQ(window.at(firstLine + 4, windowLeft + 1).character, 0xC4);
    EXPECT_EQ(window.at(bottom, windowLeft).character, 0xC8);
    EXPECT_EQ(window.at(bottom, windowLeft + windowWidth - 1).character, 0xBC);
    EXPECT_EQ(window.at(windowTop, windowLeft + 31).attribute, 0x4F);  // the name in the frame
    EXPECT_EQ(window.at(windowTop, windowLeft + 29).character, 0xCD);
    EXPECT_EQ(window.at(windowTop, windowLeft + 48).character, 0xCD);
    EXPECT_EQ(screenText(window, windowTop + 3, windowLeft + 3, 6), "Hymnal");
    EXPECT_EQ(screenText(window, windowTop + 3, windowLeft + 35, 8), "Hymnbook");
    EXPECT_EQ(screenText(window, windowTop + 3, windowLeft + 45, 17), "Title There, Tune");
    EXPECT_EQ(window.at(windowTop + 3, windowLeft + 3).attribute, 0x4E);
    EXPECT_EQ(screenText(window, bottom - 1, windowLeft + 15, 48), "Use \x18\x19 to Select   Enter to Open   Esc to Return");
    // The shadow of the run-time windows, right of it and below it.
    EXPECT_EQ(window.at(windowTop, windowLeft + windowWidth).character, ' ');  // the browse's own, still
    for (int row = windowTop + 1; row <= bottom + 1; ++row) {
        EXPECT_EQ(window.at(row, windowLeft + windowWidth).character, 0xB0) << row;
        EXPECT_EQ(window.at(row, windowLeft + windowWidth).attribute, 0x07) << row;
    }
    for (int col = windowLeft + 1; col <= windowLeft + windowWidth; ++col)
        EXPECT_EQ(window.at(bottom + 1, col).character, 0xB0) << col;
    EXPECT_NE(window.at(bottom + 1, windowLeft).character, 0xB0);
    // The browse is around it as it was.
    EXPECT_EQ(textAt(window, 2, left + 22, 21), hymnal::hymnals[0].title);
    EXPECT_EQ(titlesOf(window)[14], numbered(15));
    EXPECT_EQ(window.at(20, left + 6).attribute, 0x70);
    EXPECT_FALSE(windowShown(lastShown()));
}

TEST_F(TitleHoldingsTest, WhenOnlyThisHymnalHoldsTheTitleTheWindowShowsItsOneLine) {
    addNumberedTo(1, 3);
    addHymn(2, "Title 04", "9");
    browse({keyDown, keyF2, keyEsc});
    const Frame& window = waitingFor(2);
    ASSERT_TRUE(windowShown(window)) << picture(window);
    EXPECT_EQ(linesOf(window, 1), std::vector<std::string>{line(1, "1-2")});
    EXPECT_EQ(windowBarOf(window, 1), 1);
    EXPECT_EQ(window.at(firstLine + 1, windowLeft).character, 0xC7);  // the window ends after its one line
    EXPECT_EQ(window.at(firstLine + 3, windowLeft).character, 0xC8);
    EXPECT_EQ(window.at(firstLine + 4, windowLeft + 1).character, 0xB0);
}

TEST_F(TitleHoldingsTest, EscLeavesTheBrowseAsItWas) {
    addNumberedTo(1, 40);
    addHymn(2, "Title 10", "5");
    for (const KeyCode closing : {keyEsc, keyCtrlEsc}) {
        SCOPED_TRACE(closing == keyEsc ? "Esc" : "Ctrl-Esc");
        terminal.frames.clear();
        // PgDn, then "Title 1" typed (one burst, one search): F2 with the
        // locator holding it, the bar on Title 10.
        terminal.addKey(keyPgDn);
        terminal.addIdle();
        terminal.addText("Title 1");
        browse({keyF2, keyDown, closing, keyDown});
        ASSERT_EQ(terminal.frames.size(), 7u);
        const Frame& before = waitingFor(2);
        const Frame& window = waitingFor(3);
        const Frame& after = waitingFor(5);
        ASSERT_TRUE(windowShown(window));
        EXPECT_EQ(linesOf(window, 2), (std::vector<std::string>{line(1, "1-10"), line(2, "5")}));
        EXPECT_EQ(windowBarOf(waitingFor(4), 2), 2);
        // Every cell, the cursor and its shape, as before F2.
        EXPECT_EQ(after.cells, before.cells);
        EXPECT_EQ(after.cursorPosition, before.cursorPosition);
        EXPECT_EQ(after.cursorShape, before.cursorShape);
        EXPECT_EQ(trimmed(text(after, 4, 13, 50)), "Title 1");
        EXPECT_EQ(titlesOf(after), page(10, 15));
        EXPECT_EQ(barOf(after), 1);
        // And the browse goes on from there.
        EXPECT_EQ(trimmed(text(lastShown(), 4, 13, 50)), "Title 1");
        EXPECT_EQ(titlesOf(lastShown()), page(10, 15));
        EXPECT_EQ(barOf(lastShown()), 2);
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(TitleHoldingsTest, EnterOpensTheOtherHymnalsBrowseOnTheHymn) {
    addNumberedTo(1, 40);
    addNumberedTo(3, 40);
    addHymn(5, "Title 20", "5");
    RequestCode = 2;
    // To Title 20, the window, down to the third hymnal's line, Enter; in
    // that hymnal's browse, Down.
    terminal.addText("Title 20");
    browse({keyF2, keyDown, keyEnter, keyDown});
    ASSERT_EQ(terminal.frames.size(), 6u);
    const Frame& window = waitingFor(2);
    ASSERT_TRUE(windowShown(window));
    EXPECT_EQ(linesOf(window, 3), (std::vector<std::string>{line(1, "1-20"), line(3, "3-20"), line(5, "5")}));
    const Frame& other = waitingFor(4);
    EXPECT_FALSE(windowShown(other));
    // The third hymnal's browse, where the first one stood: the hymn heads
    // the page under the bar, as after the form wrote it.
    EXPECT_EQ(textAt(other, 2, left + 21, static_cast<int>(hymnal::hymnals[2].title.size())), hymnal::hymnals[2].title);
    EXPECT_EQ(titlesOf(other), page(20, 15));
    EXPECT_EQ(barOf(other), 1);
    EXPECT_EQ(trimmed(text(other, 4, 13, 50)), "");
    EXPECT_EQ(titlesOf(lastShown()), page(20, 15));
    EXPECT_EQ(barOf(lastShown()), 2);
    // Ctrl-Esc there left it, and the first browse is gone with it.
    EXPECT_TRUE(screen::displayState().stack.empty());
    EXPECT_EQ(RequestCode, 2);
}

// Esc in a browse opened from the window comes back to the browse it was
// opened from, as it was left: the same page, the bar on the same hymn in
// the same row; from a browse opened from one opened so, one step at a
// time.
TEST_F(TitleHoldingsTest, EscInTheOtherHymnalsBrowseComesBackToTheBrowseItWasOpenedFrom) {
    addNumberedTo(1, 40);
    addNumberedTo(3, 40);
    addHymn(5, "Title 22", "5");
    RequestCode = 2;
    // Title 20 heads the page, the bar down to Title 22 on row 3; F2, the
    // third hymnal's line; there F2 again, the fifth hymnal's line; then
    // Esc, Down, Esc, Down.
    terminal.addText("Title 20");
    browse({keyDown, keyDown, keyF2, keyDown, keyEnter, keyF2, keyDown, keyDown, keyEnter, keyEsc, keyDown, keyEsc, keyDown});
    ASSERT_EQ(terminal.frames.size(), 15u);
    const Frame& first = waitingFor(3);
    EXPECT_EQ(titlesOf(first), page(20, 15));
    EXPECT_EQ(barOf(first), 3);
    const Frame& third = waitingFor(6);
    EXPECT_EQ(textAt(third, 2, left + 21, static_cast<int>(hymnal::hymnals[2].title.size())), hymnal::hymnals[2].title);
    EXPECT_EQ(titlesOf(third), page(22, 15));
    EXPECT_EQ(barOf(third), 1);
    ASSERT_TRUE(windowShown(waitingFor(7)));
    EXPECT_EQ(linesOf(waitingFor(7), 3), (std::vector<std::string>{line(1, "1-22"), line(3, "3-22"), line(5, "5")}));
    const Frame& fifth = waitingFor(10);
    EXPECT_EQ(textAt(fifth, 2, left + 19, static_cast<int>(hymnal::hymnals[4].title.size())), hymnal::hymnals[4].title);
    EXPECT_EQ(titlesOf(fifth)[0], "Title 22");
    // Esc: the third hymnal's browse as it was left, every cell.
    EXPECT_EQ(waitingFor(11).cells, third.cells);
    EXPECT_EQ(waitingFor(11).cursorPosition, third.cursorPosition);
    EXPECT_EQ(barOf(waitingFor(12)), 2);
    // Esc: the first browse as it was left, every cell but the locator's,
    // which is empty, as after any key that takes the bar to a new page.
    const Frame& back = waitingFor(13);
    EXPECT_EQ(trimmed(text(first, 4, 13, 50)), "Title 20");
    EXPECT_EQ(trimmed(text(back, 4, 13, 50)), "");
    for (int row = 1; row <= 25; ++row)
        if (row != 4) {
            EXPECT_EQ(screenText(back, row, 1, 80), screenText(first, row, 1, 80)) << row;
        }
    for (int row = 6; row <= 20; ++row)
        for (int col = left; col < left + 65; ++col)
            EXPECT_EQ(back.at(row, col).attribute, first.at(row, col).attribute) << row << "," << col;
    EXPECT_EQ(back.cursorPosition, waitingFor(11).cursorPosition);  // at the locator's start
    EXPECT_EQ(titlesOf(lastShown()), page(20, 15));
    EXPECT_EQ(barOf(lastShown()), 4);
    EXPECT_TRUE(screen::displayState().stack.empty());
    EXPECT_EQ(RequestCode, 2);
    EXPECT_EQ(beeps, 0);
}

// The bar's row is kept where hymns enough come before the hymn; near the
// first hymn the page starts with it, the bar on the hymn.
TEST_F(TitleHoldingsTest, BackFromTheOtherHymnalTheBarIsOnTheSameHymnNearTheFirstToo) {
    addNumberedTo(1, 40);
    addHymn(2, "Title 03", "9");
    // The bar on Title 03 in row 3 of the first page.
    browse({keyDown, keyDown, keyF2, keyDown, keyEnter, keyEsc});
    ASSERT_EQ(terminal.frames.size(), 7u);
    EXPECT_EQ(barOf(waitingFor(2)), 3);
    EXPECT_EQ(textAt(waitingFor(5), 2, left + 19, static_cast<int>(hymnal::hymnals[1].title.size())), hymnal::hymnals[1].title);
    EXPECT_EQ(waitingFor(6).cells, waitingFor(2).cells);
}

// Settings of one title in one hymnal show their tunes, and the same hymn
// under another title there its title, cut with dots to its column.
TEST_F(TitleHoldingsTest, TheWindowTellsSettingsByTheirTunesAndShowsTheTitleThere) {
    const std::string opening = "O little town of Bethlehem,";
    addSung(1, "O Little Town of Bethlehem", "78", opening, "ST. LOUIS");
    addSung(2, "O Little Town of Bethlehem", "20", opening, "FOREST GREEN");
    addSung(2, "O Little Town of Bethlehem", "19", opening, "ST. LOUIS");
    addSung(3, "O Little Town, How Still We See Thee Lie Tonight", "129", "O little town of Bethlehem", "St. Louis");
    addSung(4, "Bethlehem", "1", opening, "CHRISTMAS CAROL");  // another tune: another hymn
    browse({keyF2, keyEsc});
    const Frame& window = waitingFor(1);
    ASSERT_TRUE(windowShown(window)) << picture(window);
    EXPECT_EQ(lookedUpOf(window), "O Little Town of Bethlehem");
    EXPECT_EQ(linesOf(window, 4),
              (std::vector<std::string>{line(1, "78"), line(2, "20", "FOREST GREEN"), line(2, "19", "ST. LOUIS"),
                                        line(3, "129", "O Little Town, How Still We...")}))
        << picture(window);
}

TEST_F(TitleHoldingsTest, EnterOnTheHymnalsOwnLineBringsTheHymnUnderTheBar) {
    addNumberedTo(1, 40);
    addHymn(1, "Title 33", "second");  // this hymnal holds the title twice
    addHymn(4, "Title 33", "8");
    terminal.addText("Title 33");  // the bar on the first of the two
    browse({keyF2, keyDown, keyEnter, keyDown});
    ASSERT_EQ(terminal.frames.size(), 6u);
    const Frame& window = waitingFor(2);
    ASSERT_TRUE(windowShown(window));
    EXPECT_EQ(linesOf(window, 3), (std::vector<std::string>{line(1, "1-33"), line(1, "second"), line(4, "8")}));
    // The second "Title 33" under the bar, among the last fifteen.
    const Frame& after = waitingFor(4);
    EXPECT_FALSE(windowShown(after));
    EXPECT_EQ(trimmed(text(after, 4, 13, 50)), "");  // the locator emptied, as by any key that moves the page
    EXPECT_EQ(textAt(after, 2, left + 22, 21), hymnal::hymnals[0].title);
    EXPECT_EQ(titlesOf(after)[0], numbered(27));
    EXPECT_EQ(titlesOf(after)[6], "Title 33");
    EXPECT_EQ(titlesOf(after)[7], "Title 33");
    EXPECT_EQ(barOf(after), 8);
    EXPECT_EQ(barOf(lastShown()), 9);
    EXPECT_EQ(titlesOf(lastShown())[8], numbered(34));
    EXPECT_EQ(terminal.formVisits.size(), 0u);
}

// Opening the window reads every live hymn of each open hymnal in large
// transfers, since a hymn may stand under another title there: no node of
// any key, and no record one at a time; the browse itself reads nothing,
// since the title is taken from the bar's row. A deleted hymn is not
// listed.
TEST_F(TitleHoldingsTest, OpeningTheWindowReadsTheHymnalsInLargeTransfersAndNoKey) {
    constexpr int hymns = 800;
    const std::vector<int> large{1, 2, 5};
    for (const int n : large) {
        hymnal::HymnalFile& h = hymnal::hymnalFile(n);
        for (int i = hymns; i >= 1; --i) {
            char title[16];
            std::snprintf(title, sizeof title, "Hymn %04d", i);
            h.record.clear();
            h.record.setText(hymnal::HymnField::TITLE, title);
            h.record.setText(hymnal::HymnField::HYMNBOOK, std::to_string(n) + "-" + std::to_string(i));
            h.file.currentPrefix = {files::recAdded, 0};
            files::writeRecord(h.file, 0);
        }
        h.file.header.highestLive = hymns;
        h.file.header.lowestLive = 1;
        files::writeHeader(h.file);
        ASSERT_EQ(files::BUILD(h.file), 0);
    }
    addHymn(4, "Hymn 0406", "4a");
    addHymn(4, "Hymn 0406", "4b");
    addHymn(4, "Hymn 0406", "4c");
    ASSERT_EQ(files::GET(hymnal::hymnalFile(4).file, 3), 0);
    ASSERT_EQ(files::DELETE(hymnal::hymnalFile(4).file), 0);
    addHymn(6, "Amazing Grace", "6");

    terminal.addText("Hymn 0406");
    terminal.allKeysCold = true;
    browse({keyF2, keyEsc});
    ASSERT_EQ(terminal.frames.size(), 4u);
    const Frame& window = waitingFor(2);
    ASSERT_TRUE(windowShown(window)) << picture(window);
    EXPECT_EQ(linesOf(window, 5), (std::vector<std::string>{line(1, "1-406"), line(2, "2-406"), line(4, "4a"),
                                                            line(4, "4b"), line(5, "5-406")}));
    const files::ReadCounts& before = terminal.readsAtWait[1];
    const files::ReadCounts& opened = terminal.readsAtWait[2];
    EXPECT_EQ(opened.nodeReads, before.nodeReads);
    EXPECT_EQ(opened.recordReads, before.recordReads);
    // Closing it reads nothing more.
    EXPECT_EQ(terminal.readsAtWait[3].nodeReads, opened.nodeReads);
    EXPECT_EQ(terminal.readsAtWait[3].recordReads, opened.recordReads);
}

// The window takes the title as stored, code page 437 and all.
TEST_F(TitleHoldingsTest, ATitleWithAccentedLettersIsFoundInTheOtherHymnals) {
    addHymn(1, "Ave Mar\xA1" "a", "1");
    addHymn(1, "B\x82" "nissez", "2");
    addHymn(2, "B\x82" "NISSEZ", "12");
    addHymn(3, "Benissez!", "7");  // accents and punctuation set aside
    browse({keyDown, keyF2, keyEsc});
    const Frame& window = waitingFor(2);
    ASSERT_TRUE(windowShown(window));
    EXPECT_EQ(lookedUpOf(window), "B\x82nissez");
    EXPECT_EQ(linesOf(window, 3),
              (std::vector<std::string>{line(1, "2"), line(2, "12", "B\x82NISSEZ"), line(3, "7", "Benissez!")}));
}


// ---------------------------------------------------------------------------
// F5: the window of the days the hymn under the bar was sung, by the
// service log beside the hymnals. It stands where the window of F2 stands
// and looks as it does.

class SungWindowTest : public TitleHoldingsTest {
protected:
    static void logSung(const std::vector<planning::ServiceHymn>& hymns) {
        cantidex::testing::DeclaredFile log(planning::serviceLogDeclaration());
        ASSERT_EQ(files::CREATE(log.file), 0);
        for (const auto& hymn : hymns) {
            planning::encodeServiceHymn(hymn, log.record);
            ASSERT_EQ(files::ADD(log.file), 0) << hymn.date;
        }
        files::CLOSE(log.file);
    }
    static planning::ServiceHymn sung(const std::string& date, const std::string& occasion, int hymnal, const std::string& hymnbook,
                                      const std::string& title) {
        return {date, 1, occasion, "", hymnal, hymnbook, title};
    }
    static bool sungShown(const Frame& frame) { return screenText(frame, windowTop, windowLeft + 36, 6) == " Sung "; }
    static std::string sungLine(const std::string& date, const std::string& occasion) {
        std::string line = date;
        line.resize(13, ' ');
        return trimmed(line + occasion);
    }
};

TEST_F(SungWindowTest, F5ListsTheDaysSungNewestFirstCountingTheHymnInAnotherHymnalUnderAnotherTitle) {
    const std::string opening = "Amazing grace! how sweet the sound";
    addSung(1, "Abide with Me", "662", "Abide with me", "EVENTIDE");
    addSung(1, "Amazing Grace", "378", opening, "NEW BRITAIN");
    addSung(1, "Rock of Ages", "685", "Rock of ages", "TOPLADY");
    addSung(3, "Amazing Grace! How Sweet the Sound", "92", opening + ",", "NEW BRITAIN");
    logSung({sung("2026-12-25", "Christmas Day", 1, "378", "Amazing Grace"),
             sung("2027-01-03", "Second Sunday after Christmas", 3, "92", "Amazing Grace! How Sweet the Sound"),
             sung("2027-01-10", "The Baptism of Christ", 1, "662", "Abide with Me"),
             sung("2027-02-14", "", 1, "378", "Amazing Grace")});
    browse({keyDown, functionKey(5), keyEsc, keyDown});
    ASSERT_EQ(terminal.frames.size(), 5u);
    const Frame& before = waitingFor(1);
    const Frame& window = waitingFor(2);
    ASSERT_TRUE(sungShown(window)) << picture(window);
    EXPECT_EQ(lookedUpOf(window), "Amazing Grace");
    EXPECT_EQ(linesOf(window, 3), (std::vector<std::string>{sungLine("2027-02-14", ""), sungLine("2027-01-03", "Second Sunday after Christmas"),
                                                            sungLine("2026-12-25", "Christmas Day")}))
        << picture(window);
    EXPECT_EQ(trimmed(screenText(window, windowTop + 3, windowLeft + 3, 72)),
              "Date         Occasion" + std::string(72 - 21 - 12, ' ') + "Sung 3 Times");

    // The frame, the colours, the shadow and the place of the window of F2.
    const int bottom = firstLine + 3 + 2;
    EXPECT_EQ(window.at(windowTop, windowLeft).character, 0xC9);
    EXPECT_EQ(window.at(windowTop, windowLeft + windowWidth - 1).character, 0xBB);
    EXPECT_EQ(window.at(windowTop, windowLeft).attribute, 0x4E);
    EXPECT_EQ(window.at(windowTop, windowLeft + 37).attribute, 0x4F);  // the name in the frame
    EXPECT_EQ(window.at(windowTop + 2, windowLeft).character, 0xCC);
    EXPECT_EQ(window.at(firstLine + 3, windowLeft).character, 0xC7);
    EXPECT_EQ(window.at(bottom, windowLeft).character, 0xC8);
    EXPECT_EQ(window.at(bottom, windowLeft + windowWidth - 1).character, 0xBC);
    EXPECT_EQ(window.at(windowTop + 3, windowLeft + 3).attribute, 0x4E);   // the headings
    EXPECT_EQ(window.at(windowTop + 3, windowLeft + 16).attribute, 0x4E);
    EXPECT_EQ(window.at(windowTop + 3, windowLeft + 74).attribute, 0x4E);  // how often
    EXPECT_EQ(window.at(firstLine, windowLeft + 3).attribute, 0x4F);
    EXPECT_EQ(window.at(windowTop + 1, windowLeft + 35).attribute, 0x4F);
    EXPECT_EQ(screenText(window, bottom - 1, windowLeft + 33, 13), "Esc to Return");
    for (int row = windowTop + 1; row <= bottom + 1; ++row) {
        EXPECT_EQ(window.at(row, windowLeft + windowWidth).character, 0xB0) << row;
        EXPECT_EQ(window.at(row, windowLeft + windowWidth).attribute, 0x07) << row;
    }
    for (int col = windowLeft + 1; col <= windowLeft + windowWidth; ++col) EXPECT_EQ(window.at(bottom + 1, col).character, 0xB0) << col;
    // The browse around it as it was.
    EXPECT_EQ(textAt(window, 2, left + 22, 21), hymnal::hymnals[0].title);
    EXPECT_EQ(window.at(bottom + 2, left + 6).attribute, before.at(bottom + 2, left + 6).attribute);

    // Esc: every cell, the cursor and its shape as before F5, and the
    // browse goes on from there.
    const Frame& after = waitingFor(3);
    EXPECT_FALSE(sungShown(after));
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.cursorPosition, before.cursorPosition);
    EXPECT_EQ(after.cursorShape, before.cursorShape);
    EXPECT_EQ(barOf(lastShown()), 3);
    EXPECT_EQ(beeps, 0);
}

// Without a log, or without the hymn in it, the window says so on its one
// line. Any key but Esc, Enter and Ctrl-Esc beeps.
TEST_F(SungWindowTest, AHymnNeverSungShowsNotSungYet) {
    struct Case {
        const char* what;
        void (*log)();
        std::string line;
    };
    const std::vector<Case> cases{
        {"no log", [] {}, "Not sung yet"},
        {"another hymn sung", [] { logSung({sung("2027-01-03", "Epiphany", 1, "1-2", "Title 02")}); }, "Not sung yet"},
    };
    addNumberedTo(1, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("SERVICES.DAT");
        std::remove("SERVICES.K01");
        c.log();
        terminal.frames.clear();
        browse({functionKey(5), 'x', keyEnter});
        ASSERT_EQ(terminal.frames.size(), 4u);
        const Frame& window = waitingFor(1);
        ASSERT_TRUE(sungShown(window)) << picture(window);
        EXPECT_EQ(lookedUpOf(window), "Title 01");
        EXPECT_EQ(linesOf(window, 1), std::vector<std::string>{c.line});
        EXPECT_EQ(trimmed(screenText(window, windowTop + 3, windowLeft + 3, 72)), "Date         Occasion");
        EXPECT_EQ(window.at(firstLine + 1, windowLeft).character, 0xC7);  // one line
        EXPECT_EQ(window.at(firstLine + 3, windowLeft).character, 0xC8);
        EXPECT_TRUE(sungShown(waitingFor(2)));  // a key that means nothing here beeps
        EXPECT_EQ(waitingFor(3).cells, waitingFor(0).cells);  // Enter closes it too
    }
    EXPECT_EQ(beeps, 2);
}

}  // namespace
}  // namespace cantidex::app
