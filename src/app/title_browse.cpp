// The title browse: one hymnal's titles in key order, fifteen rows at a
// time, with a selection bar, a locator that finds the nearest title as the
// user types, and the update form behind Ins, Enter and Del.
//
// The browse keeps no copy of the hymnal. Its only picture of the file is
// the page on the screen and the file's position in BY_TITLE, which rests,
// between two keys, on the record shown in the last filled row. Every move
// is a few SKIP, NEXT and PREVIOUS calls from there.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hymnal/hymnal_files.h"
#include "app/procedures.h"
#include "app/sung_window.h"
#include "app/title_browse_screen.h"
#include "app/title_holdings_window.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "platform/key_codes.h"
#include "screen/accept.h"
#include "screen/keyboard.h"
#include "screen/run_time_windows.h"
#include "screen/screens.h"

namespace cantidex::app {

using namespace screen;
using namespace platform;
using namespace browse;

namespace {

constexpr std::int32_t pageRows = 15;
constexpr int scrollRows = 15;
constexpr int listWidth = 52;
constexpr std::int32_t locatorCapacity = 50;

// F5: the window of the days the hymn under the bar was sung.
constexpr KeyCode keySung = functionKey(5);

// Where a browse stood: its hymnal, the hymn under the bar (0: none, the
// first page) and the row of the bar.
struct BrowsePlace {
    int hymnal = 1;
    std::uint32_t record = 0;
    std::int32_t barRow = 1;
};

bool isPrintable(KeyCode key) { return key >= 32 && key <= 254; }

// The keys that edit the locator rather than leave it empty.
bool isLocatorKey(KeyCode key) { return isPrintable(key) || key == keyBackspace; }

struct TitleBrowse {
    int hymnal;
    hymnal::HymnalFile& hymnalData;
    files::FileControlBlock& file;
    files::KeyRef byTitle;
    const ScreenDefinition& definition;
    DescriptorArea owner;

    std::int32_t barRow = 0;
    std::int32_t listTop = 0;
    std::int32_t listLeft = 0;
    std::int32_t rowsUsed = 0;
    std::int32_t savedRequest = 0;
    std::int32_t markedRecord = 0;
    std::int32_t locatorLength = 0;
    // Where the browse opens (the hymn and the bar's row; no hymn: the
    // first page); the hymn of another hymnal chosen in the F2 window,
    // whose browse follows this one, and where this one stood then; and
    // whether the user left with Ctrl-Esc.
    BrowsePlace start;
    std::optional<hymnal::TitleHolding> followedBy;
    BrowsePlace leftAt;
    bool leftWithCtrlEsc = false;

    explicit TitleBrowse(const BrowsePlace& place)
        : hymnal(place.hymnal),
          hymnalData(hymnal::hymnalFile(place.hymnal)),
          file(hymnalData.file),
          byTitle(files::keyOf(file)),
          definition(browseScreen(place.hymnal)),
          start(place) {
        owner.bindVariable(barRowId, Variable::number(barRow));
        // The field before the list: Esc in the list goes back to it.
        owner.bindConstant(listBackId, std::to_string(0xBFFF));  // the field before the list
    }
    // The browse's window goes when it returns, and when the program ends
    // from inside it, so that no open screen names a dead descriptor area.
    ~TitleBrowse() { closeScreensOf(owner); }
    TitleBrowse(const TitleBrowse&) = delete;
    TitleBrowse& operator=(const TitleBrowse&) = delete;

    const Element& locatorSlot() const { return browse::locatorSlot(hymnal); }
    const Element& listRowSlot() const { return browse::listRowSlot(hymnal); }

    std::int32_t keyRecords() const { return static_cast<std::int32_t>(files::RECORDS(byTitle)); }
    std::int32_t recordsOnPage() const { return std::min(keyRecords(), pageRows); }
    std::int32_t currentRecord() const { return static_cast<std::int32_t>(files::POINTER(file)); }
    bool atEnd() const { return decide(files::EOF_(file)); }
    bool atStart() const { return decide(files::BOF_(file)); }
    void skip(std::int32_t count) { files::SKIP(file, count); }

    void showRow() { assignText(listRowSlot(), hymnalData.record.text(hymnal::HymnField::TITLE)); }

    // Fills the rows from the position, the bar on the marked record when
    // it is on the page; the position ends on the last filled row.
    void fillPage() {
        skip(pageRows - 1);
        if (atEnd()) {
            // Fewer than fifteen follow: the last fifteen of the hymnal.
            files::SET(byTitle);
            skip(-pageRows);
        } else {
            skip(-(pageRows - 1));
        }
        const std::int32_t keepRow = barRow;
        const std::int32_t markedRow = fillRows(0);
        finishPage(markedRow != 0 ? markedRow : keepRow);
    }

    // Reads a record into each row from the position on, up to the end of
    // the hymnal; returns the row of the marked record, 0 when it is not on
    // the page. The row `shown` (0 for none) holds the marked record
    // already: the position steps over it instead of reading it again.
    // barRow ends just after the last row filled.
    std::int32_t fillRows(std::int32_t shown) {
        std::int32_t markedRow = 0;
        for (barRow = 1; barRow <= pageRows; ++barRow) {
            if (atEnd()) break;
            if (decide(barRow == shown)) {
                skip(1);
                markedRow = barRow;
                continue;
            }
            files::NEXT(file);
            showRow();
            if (decide(currentRecord() == markedRecord)) markedRow = barRow;
        }
        return markedRow;
    }

    void finishPage(std::int32_t rowOfBar) {
        barRow = rowOfBar;
        hymnalData.record.clear();
        const std::int32_t held = keyRecords();
        if (decide(held < pageRows)) blankArea(listTop + held, listLeft, pageRows - held, listWidth);
    }

    // The record under the bar into the record buffer.
    void getSelected() {
        skip(-(rowsUsed - barRow + 1));
        files::NEXT(file);
    }

    // The first title at or after the text in the buffer's TITLE, on a new
    // page with the bar on it: the page it heads, or the last fifteen when
    // fewer follow it. These are the pages fillPage shows from just before
    // the title, but the title's record is read only once.
    void locate() {
        files::SET(byTitle, byTitle);
        if (atEnd()) showLastPageMarkingTheLastTitle();
        else showPageAroundTheTitleFound();
    }

    // Past every title: the last page, the bar and the mark on its last row.
    void showLastPageMarkingTheLastTitle() {
        files::SET(byTitle);
        skip(-pageRows);
        const std::int32_t keepRow = barRow;
        fillRows(0);
        const std::int32_t lastRow = barRow - 1;
        markedRecord = currentRecord();
        finishPage(lastRow > 0 ? lastRow : keepRow);
    }

    // The title found is read and shown in its row first; the titles after
    // it, counted by stepping over keys up to the fourteen a page holds
    // below it, tell which row that is. The other rows are read around it.
    void showPageAroundTheTitleFound() {
        files::NEXT(file);
        markedRecord = currentRecord();
        std::int32_t after = 0;
        while (after < pageRows - 1 && !atEnd()) {
            skip(1);
            ++after;
        }
        const std::int32_t rows = after == pageRows - 1 ? pageRows : recordsOnPage();
        const std::int32_t foundRow = rows - after;
        barRow = foundRow;
        showRow();
        skip(-(after + foundRow));  // just before the page's first row
        // The hymnal's last title is read again as the last row, so that a
        // page ends, as every page does, with its last record read.
        fillRows(after == 0 ? 0 : foundRow);
        finishPage(foundRow);
    }

    // The record in the buffer becomes the marked one, positioned just before it.
    void reposition() {
        markedRecord = currentRecord();
        files::GET(file, static_cast<std::uint32_t>(markedRecord));
        files::SET(byTitle, byTitle);
        skip(-1);
    }

    // After the form wrote a record: the page starts with it, the bar on it.
    void pageFromWritten() {
        markedRecord = currentRecord();
        files::SET(byTitle, byTitle);
        skip(-1);
        fillPage();
    }

    void callForm(std::int16_t request) {
        RequestCode = request;
        updateForms[static_cast<std::size_t>(hymnal - 1)]();
    }
    bool formWrote() const { return decide(RequestCode == 0); }

    void refresh() {
        rowsUsed = recordsOnPage();
        RequestCode = static_cast<std::int16_t>(savedRequest);
        markedRecord = 0;
    }

    // An empty hymnal goes to the form for a first hymn; false when it is
    // still empty afterwards.
    bool firstHymnAdded() {
        hymnalData.record.clear();
        callForm(1);
        if (decide(keyRecords() == 0)) return false;
        showRow();
        files::SET(byTitle);
        fillPage();
        barRow = 1;
        rowsUsed = 1;
        return true;
    }

    void setLocator(std::string_view text) {
        assignText(locatorSlot(), text);
    }
    void putCursorInLocator() { setCursor(fieldRow(locatorSlot()), fieldCol(locatorSlot()) + locatorLength); }

    // Typed characters and Backspace edit the locator; any other key empties it.
    void editLocator(KeyCode key) {
        std::string text = readText(locatorSlot());
        if (decide(isPrintable(key))) {
            if (decide(locatorLength < locatorCapacity)) {
                text.resize(static_cast<std::size_t>(locatorLength));
                text.push_back(static_cast<char>(key));
                ++locatorLength;
            }
        } else if (decide(key == keyBackspace)) {
            if (decide(locatorLength > 0)) --locatorLength;
        } else {
            locatorLength = 0;
        }
        text.resize(static_cast<std::size_t>(locatorLength));
        setLocator(text);
        putCursorInLocator();
        hymnalData.record.setText(hymnal::HymnField::TITLE, text);
    }

    void onInsert() {
        hymnalData.record.clear();
        callForm(1);
        if (!formWrote()) return;
        pageFromWritten();
        rowsUsed = recordsOnPage();
    }

    void onChange() {
        getSelected();
        callForm(2);
        if (formWrote()) pageFromWritten();
        else skip(rowsUsed - barRow);
    }

    // False when the last hymn is gone, so that the browse refreshes into
    // adding a first hymn.
    bool onDelete() {
        getSelected();
        callForm(3);
        if (!formWrote()) {
            skip(rowsUsed - barRow);
            return true;
        }
        skip(-barRow);
        fillPage();
        rowsUsed = recordsOnPage();
        return !decide(rowsUsed == 0);
    }

    void onDown() {
        if (atEnd()) return;
        scrollArea(listTop, listLeft, scrollRows, listWidth, fieldRows(listField));
        files::NEXT(file);
        showRow();
    }

    void onUp() {
        skip(-(pageRows - 1));
        if (!atStart()) {
            const std::uint16_t code = files::PREVIOUS(file);
            if (decide(code == 0)) {
                scrollArea(listTop, listLeft, scrollRows, listWidth, -1);
                showRow();
            } else if (decide(code == files::errRecordNotAvailable)) {
                files::NEXT(file);
            }
        }
        skip(pageRows - 1);
    }

    void onPageDown() {
        if (atEnd()) barRow = rowsUsed;
        else fillPage();
    }

    void onPageUp() {
        skip(-(pageRows - 1));
        if (atStart()) {
            barRow = 1;
            skip(pageRows - 1);
        } else {
            skip(-(pageRows + 1));
            fillPage();
        }
    }

    // The first and the last page have the bar on their first and last row,
    // wherever the record last found or written is.
    void onLastPage() {
        markedRecord = 0;
        barRow = rowsUsed;
        if (atEnd()) return;
        files::SET(byTitle);
        skip(-pageRows);
        fillPage();
    }

    void onFirstPage() {
        markedRecord = 0;
        files::SET(byTitle);
        barRow = 1;
        fillPage();
    }

    // The list completed: the locator first, then the key. False when the
    // hymnal has become empty and the browse must refresh.
    bool onList(KeyCode key) {
        editLocator(key);
        // Typing with more typing waiting: one search for the whole burst.
        // A command key is never passed over for the keys behind it.
        if (decide(isLocatorKey(key)) && decide(isLocatorKey(keyWaiting()))) return true;
        if (decide(locatorLength > 0)) locate();
        switch (key) {
            case keyIns: onInsert(); break;
            case keyEnter:
            case keyCtrlEnter: onChange(); break;
            case keyDel: return onDelete();
            case keyDown: onDown(); break;
            case keyPgDn: onPageDown(); break;
            case keyCtrlPgDn: onLastPage(); break;
            case keyUp: onUp(); break;
            case keyPgUp: onPageUp(); break;
            case keyCtrlPgUp: onFirstPage(); break;
            default: break;
        }
        return true;
    }

    void run() {
        savedRequest = RequestCode;
        openScreen(definition, owner);
        setCursor();
        barRow = 1;
        listTop = fieldRow(listField);
        listLeft = fieldCol(listField);
        if (start.record == 0 || !pagedFromRecord(start.record, start.barRow)) {
            files::SET(byTitle);
            fillPage();
        }
        for (;;) {
            refresh();
            if (decide(keyRecords() == 0) && !firstHymnAdded()) return;
            if (!acceptUntilRefresh()) return;
        }
    }

    // The page of a hymn with the bar on it: on the first row, as after the
    // form wrote it, or on the row given where enough hymns come before it
    // (the page a browse showed when it was left). False when the record
    // cannot be read (the page is then left to the caller).
    bool pagedFromRecord(std::uint32_t record, std::int32_t row = 1) {
        if (decide(files::GET(file, record) != 0)) return false;
        markedRecord = currentRecord();
        files::SET(byTitle, byTitle);
        skip(-std::clamp(row, 1, pageRows));
        fillPage();
        return true;
    }

    // F2: the window of the hymnals holding the title under the bar. The
    // title is read from the bar's row, which holds the whole field as
    // stored, so that the browse's position and page are not touched and
    // Esc leaves the browse as it was. A hymn of this hymnal is brought
    // under the bar here; one of another hymnal ends this browse, and that
    // hymnal's browse follows.
    enum class AfterHoldings : std::uint8_t { unchanged, newPage, leave };
    AfterHoldings onTitleHoldings() {
        const std::string title = readText(listRowSlot());
        const auto chosen =
            chooseTitleHolding({reinterpret_cast<const std::uint8_t*>(title.data()), title.size()});
        if (!chosen) return AfterHoldings::unchanged;
        if (decide(chosen->hymnal != hymnal)) {
            followedBy = chosen;
            const std::int32_t row = barRow;
            getSelected();
            leftAt = {hymnal, static_cast<std::uint32_t>(currentRecord()), row};
            return AfterHoldings::leave;
        }
        editLocator(keyF2);  // empties it, as every key that takes the bar elsewhere does
        pagedFromRecord(chosen->record);
        return AfterHoldings::newPage;
    }

    // Accept passes until F1 or a hymn chosen with F2 asks for a refresh
    // (true) or the user leaves (false).
    bool acceptUntilRefresh() {
        for (;;) {
            setAlertKeys();
            setAlertKeys(keyCtrlEsc);
            setAlertKeys(keyCtrlEnter);
            setAlertKeys(keyF1);
            setAlertKeys(keyF2);
            setAlertKeys(keySung);
            accept();
            const KeyCode key = lastKey();
            if (decide(key == keySung)) {
                // The title from the bar's row, as F2 takes it: the page and
                // the position stay as they are.
                const std::string title = readText(listRowSlot());
                showHymnSung(hymnal, {reinterpret_cast<const std::uint8_t*>(title.data()), title.size()});
                continue;
            }
            if (decide(key == keyF2)) {
                const AfterHoldings after = onTitleHoldings();
                if (decide(after == AfterHoldings::leave)) return false;
                if (decide(after == AfterHoldings::newPage)) return true;
                continue;
            }
            if (decide(key == keyF1)) {
                getSelected();
                SHOWHELP1();
                reposition();
                fillPage();
                return true;
            }
            if (decide(key == keyCtrlEsc)) {
                leftWithCtrlEsc = true;
                return false;
            }
            // Only the list waits for a key, so a pass completes one field.
            switch (completedField()) {
                case 1:
                    if (decide(key == keyEsc)) return false;
                    break;
                case 2:
                    if (decide(key == keyEsc || key == keyUp)) {
                        setLocator("");
                        selectField(1);
                        setCursor();
                    } else {
                        locatorLength = 0;
                        putCursorInLocator();
                    }
                    break;
                case listField:
                    if (!onList(key)) return true;
                    break;
                default: break;
            }
        }
    }
};

}  // namespace

// A browse may hand over to another hymnal's browse, opened on a hymn
// chosen in its F2 window: that browse takes its place, where it stood.
// Esc there comes back to the browse it was opened from, as that one was
// left, with its bar on the same hymn in the same row; Esc in the first
// goes back to the main menu, and Ctrl-Esc in any of them goes there at
// once. Each browse is made anew from its place, so that a hymnal's file
// is where its own browse put it, whatever the others did to it.
void titleBrowse(int hymnal) {
    const ScreenArea placedBy = displayState().lastArea;
    std::vector<BrowsePlace> cameFrom;  // the browses left for another, the latest last
    BrowsePlace place{hymnal};
    for (;;) {
        std::optional<hymnal::TitleHolding> next;
        bool toTheMenu = false;
        {
            TitleBrowse browse(place);
            browse.run();
            next = browse.followedBy;
            toTheMenu = browse.leftWithCtrlEsc;
            if (next) cameFrom.push_back(browse.leftAt);
        }
        displayState().lastArea = placedBy;
        if (next) {
            place = {next->hymnal, next->record, 1};
            continue;
        }
        if (toTheMenu || cameFrom.empty()) return;
        place = cameFrom.back();
        cameFrom.pop_back();
    }
}

void SHO_TITLE() { titleBrowse(1); }
void SHO_TITLE21() { titleBrowse(2); }
void SHO_TITLE31() { titleBrowse(3); }
void SHO_TITLE42() { titleBrowse(4); }
void SHO_TITLE52() { titleBrowse(5); }
void SHO_TITLE62() { titleBrowse(6); }
void SHO_TITLE7() { titleBrowse(7); }

}  // namespace cantidex::app
