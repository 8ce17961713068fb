// The stack of open screens: the display state, opening a definition as a
// window over the saved background (placed, coloured, painted and drawn in
// eight steps), closing it again, and the numbering of its fields.

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "screen/screens.h"
#include "screen/screens_internal.h"

namespace cantidex::screen {

using namespace detail;

namespace {

DisplayState theDisplayState;

// The colour each cell of the screen has under the window being opened:
// what an inheriting element takes its colour from.
using AttributeMap = std::array<std::uint8_t, screenRows * screenCols>;

std::uint8_t& mapAt(AttributeMap& map, int row, int col) {
    return map[static_cast<std::size_t>((row - 1) * screenCols + col - 1)];
}

std::uint8_t mapAt(const AttributeMap& map, int row, int col) {
    return map[static_cast<std::size_t>((row - 1) * screenCols + col - 1)];
}

// A cell of the whole screen as it was saved before the window opened.
const Cell& savedCell(const SavedRect& wholeScreen, int row, int col) {
    return wholeScreen.cells[static_cast<std::size_t>((row - 1) * screenCols + col - 1)];
}

std::uint8_t applyFlags(std::uint8_t attribute, std::uint16_t flags) {
    if (flags & flagBlink) attribute |= 0x80;
    if (flags & flagBright) attribute |= 0x08;
    if (flags & flagReverse) attribute = reverseAttribute(attribute);
    return attribute;
}

bool hasHighlight(std::uint8_t kind) {
    return kind == kindMenuItem || kind == kindEntryField || kind == kindMenuField || kind == kindPauseField ||
           kind == kindListField;
}

// Where the window lies: from its top left corner, rows by cols cells.
struct Window {
    int top = 1;
    int left = 1;
    int rows = screenRows;
    int cols = screenCols;
    bool fullScreen = true;
};

// 1. The old display, when some element needs it: kept characters, or
// colours inherited from under the window.
std::optional<SavedRect> oldDisplayFor(const ScreenHeader& header) {
    if (!(header.flags & (flagKeepCharacters | flagNeedsOldDisplay))) return std::nullopt;
    return saveRect(1, 1, screenRows, screenCols);
}

// The top row of a window of `rows` rows placed by row r: below it when it
// fits, else above it, else centred.
int windowTop(int r, int rows) {
    if (screenRows - r >= rows) return r + 1;
    if (rows > r - 1) return (screenRows - rows) / 2 + 1;
    return r - rows;
}

// The left column of a window of `cols` columns placed by column c after
// an area w wide: right of it when it fits, else centred, else ending at c.
int windowLeft(int c, int w, int cols) {
    c = std::clamp(c, 1, screenCols);
    if (screenCols + 1 - c - w >= cols) return c + w;
    if (cols > c) return (screenCols - cols) / 2 + 1;
    return c - cols + 1;
}

// 2. Placement of a window (a header with rows): beside the last area, or
// at the row and column its variables give.
Window placeWindow(const ScreenHeader& header, const DescriptorArea& owner) {
    const DisplayState& display = theDisplayState;
    Window window;
    window.fullScreen = false;
    window.rows = std::min<int>(header.rows, screenRows);
    window.cols = header.cols == 0 ? screenCols : std::min<int>(header.cols, screenCols);
    int r = display.lastArea.row;
    int c = display.lastArea.col;
    int w = display.lastArea.width;
    if (const Descriptor* d = lookUp(&owner, header.rowRef); d && d->kind == Descriptor::Kind::variable) {
        r = d->variable.numberValue() - 1;
        w = 0;
    }
    if (const Descriptor* d = lookUp(&owner, header.colRef); d && d->kind == Descriptor::Kind::variable) {
        c = d->variable.numberValue();
        w = 0;
    }
    window.top = std::clamp(windowTop(r, window.rows), 1, screenRows);
    window.left = std::clamp(windowLeft(c, w, window.cols), 1, screenCols);
    return window;
}

// 3a. The open screen itself, on top of the stack.
OpenScreen& pushScreen(const ScreenDefinition& definition, DescriptorArea& owner, const Window& window) {
    auto opened = std::make_unique<OpenScreen>();
    OpenScreen& screen = *opened;
    screen.definition = &definition;
    screen.owner = &owner;
    screen.helpTopic = definition.header.helpRef;
    screen.top = static_cast<std::uint8_t>(window.top);
    screen.left = static_cast<std::uint8_t>(window.left);
    const std::size_t elementCount = definition.elements.size();
    screen.shownColour.assign(elementCount + 1, 0);
    screen.highlightColour.assign(elementCount + 1, 0);
    theDisplayState.stack.push_back(std::move(opened));
    return screen;
}

// 3b. Its base colour, its border, and the background it covers (saved
// for a window, then cleared unless its characters are kept). Returns the
// window as it really lies on the screen.
Window setUpBackground(OpenScreen& screen, Window window) {
    DisplayState& display = theDisplayState;
    const ScreenHeader& header = screen.definition->header;
    std::uint8_t base = (header.flags & flagInherit) ? display.baseColour : header.colour;
    base = applyFlags(base, header.flags);
    if (display.colourOverride) base = display.overrideAttribute;
    base = monoMap(base);
    screen.baseColour = base;
    display.baseColour = base;
    screen.borderColour = header.border;
    if (!display.borderOverride) setBorder(header.border);
    if (!window.fullScreen) {
        screen.background = saveRect(window.top, window.left, window.rows, window.cols);
        if (!(header.flags & flagKeepCharacters)) clearArea(window.top, window.left, window.rows, window.cols, base);
    } else if (!(header.flags & flagKeepCharacters)) {
        clearArea(1, 1, screenRows, screenCols, base);
    }
    window.rows = std::min(window.rows, screenRows - window.top + 1);
    window.cols = std::min(window.cols, screenCols - window.left + 1);
    return window;
}

// 4. The attribute map: the base colour, or with kept characters and
// inherited colours the colours that were there before.
AttributeMap attributeMap(const ScreenHeader& header, const Window& window, std::uint8_t base,
                          const std::optional<SavedRect>& before) {
    AttributeMap map;
    map.fill(base);
    if ((header.flags & flagKeepCharacters) && (header.flags & flagInherit)) {
        for (int r = window.top; r < window.top + window.rows; ++r)
            for (int c = 1; c <= screenCols; ++c) mapAt(map, r, c) = savedCell(*before, r, c).attribute;
    } else if (header.flags & flagKeepCharacters) {
        recolour(window.top, window.left, window.rows, window.cols, base);
    }
    return map;
}

// One row of a paint, cut at the screen's edge; the map learns the colours
// it leaves.
void paintRow(const PaintArea& paint, int row, int firstCol, std::uint8_t colour, AttributeMap& map,
              const std::optional<SavedRect>& before) {
    std::string pairs;
    for (int c = 0; c < paint.width; ++c) {
        const int col = firstCol + c;
        if (col < 1 || col > screenCols) break;
        Cell cell{' ', mapAt(map, row, col)};
        if ((paint.flags & flagKeepCharacters) && before) {
            cell = savedCell(*before, row, col);
            mapAt(map, row, col) = cell.attribute;
        }
        if (!(paint.flags & flagInherit)) {
            cell.attribute = colour;
            mapAt(map, row, col) = paint.colour;
        }
        pairs.push_back(static_cast<char>(cell.character));
        pairs.push_back(static_cast<char>(cell.attribute));
    }
    writeCells(row, firstCol, static_cast<int>(pairs.size() / 2), pairs, 0, writePairs);
}

void drawPaint(OpenScreen& screen, int number, AttributeMap& map, const std::optional<SavedRect>& before) {
    const DisplayState& display = theDisplayState;
    const auto& paint = std::get<PaintArea>(screen.element(number));
    const std::uint8_t colour = monoMap(display.colourOverride ? display.overrideAttribute : paint.colour);
    for (int i = 1; i <= instancesOf(screen, number); ++i) {
        const ScreenArea at = instanceArea(screen, number, i);
        for (int r = 0; r < paint.height; ++r) {
            const int row = at.row + r;
            if (row < 1 || row > screenRows) continue;
            paintRow(paint, row, at.col, colour, map, before);
        }
    }
}

// The menu field whose items are being collected, and how many are to come.
struct MenuCollection {
    FieldNode* menu = nullptr;
    int itemsLeft = 0;
};

void menuItemsCollected(OpenScreen& screen, MenuCollection& collecting) {
    if (theDisplayState.hooks.menuItemsCollected) theDisplayState.hooks.menuItemsCollected(screen, *collecting.menu);
    collecting.menu = nullptr;
}

// A field joins the field list with the display copies of its variable; a
// menu field starts collecting the items that follow it.
void addToFieldList(OpenScreen& screen, int number, MenuCollection& collecting) {
    const Element& element = screen.element(number);
    const std::uint8_t kind = kindOf(element);
    collecting = {};
    FieldNode node;
    node.element = static_cast<std::uint16_t>(number);
    if (kind == kindEntryField || kind == kindMenuField) {
        if (const Variable* variable = variableFor(screen, useRefOf(element))) {
            for (int i = 1; i <= instancesOf(screen, number); ++i) node.display.push_back(variable->value(i));
        }
    }
    screen.fields.push_back(std::move(node));
    if (kind != kindMenuField) return;
    collecting = {&screen.fields.back(), std::get<MenuField>(element).itemCount};
    if (collecting.itemsLeft == 0) menuItemsCollected(screen, collecting);
}

void addMenuItem(OpenScreen& screen, int number, MenuCollection& collecting) {
    // Positions are known only once colours are resolved for the length;
    // the length is the item's own.
    const ScreenArea at = instanceArea(screen, number, currentInstance(screen, number));
    collecting.menu->items.push_back({static_cast<std::uint16_t>(number), at.row, at.col, at.width});
    if (--collecting.itemsLeft == 0) menuItemsCollected(screen, collecting);
}

// 5. First pass: paints and the field list.
void paintAndListFields(OpenScreen& screen, AttributeMap& map, const std::optional<SavedRect>& before) {
    MenuCollection collecting;
    const int elementCount = static_cast<int>(screen.definition->elements.size());
    for (int number = 1; number <= elementCount; ++number) {
        const Element& element = screen.element(number);
        const std::uint8_t kind = kindOf(element);
        if (kind == kindPaintArea) drawPaint(screen, number, map, before);
        else if (isField(element)) addToFieldList(screen, number, collecting);
        else if (kind == kindMenuItem && collecting.menu && collecting.itemsLeft > 0) addMenuItem(screen, number, collecting);
    }
}

// The highlight of a field or menu item shown in `colour`: its own byte, or
// with reverse highlight the reverse of its colour, never bright.
std::uint8_t highlightColour(const Element& element, std::uint16_t flags, std::uint8_t colour) {
    const DisplayState& display = theDisplayState;
    const bool reverseHighlight = (flags & flagReverseHighlight) != 0;
    std::uint8_t highlight = reverseHighlight ? static_cast<std::uint8_t>(reverseAttribute(colour) & ~0x08) : highlightByteOf(element);
    if (display.colourOverride) highlight = reverseAttribute(display.overrideAttribute);
    highlight = monoMap(highlight);
    if (reverseHighlight && highlight == colour) highlight = static_cast<std::uint8_t>(reverseAttribute(colour) & ~0x08);
    return highlight;
}

// 6. Second pass: the colour each element is shown in and highlighted in.
void resolveColours(OpenScreen& screen, const AttributeMap& map) {
    const DisplayState& display = theDisplayState;
    const int elementCount = static_cast<int>(screen.definition->elements.size());
    for (int number = 1; number <= elementCount; ++number) {
        const Element& element = screen.element(number);
        const ElementPrefix prefix = prefixOf(element);
        if (prefix.kind == kindRepeatGroup) continue;
        std::uint8_t colour;
        if (prefix.flags & flagInherit) {
            const ScreenArea at = instanceArea(screen, number, 1);
            colour = mapAt(map, std::clamp(at.row, 1, screenRows), std::clamp(at.col, 1, screenCols));
        } else {
            colour = display.colourOverride ? display.overrideAttribute : prefix.colour;
        }
        colour = monoMap(applyFlags(colour, prefix.flags));
        screen.shownColour[static_cast<std::size_t>(number)] = colour;
        if (hasHighlight(prefix.kind))
            screen.highlightColour[static_cast<std::size_t>(number)] = highlightColour(element, prefix.flags, colour);
    }
}

// 7. Third pass: constant texts written, text slots and fields with a
// picture coloured, at every instance.
void drawElements(OpenScreen& screen) {
    const int elementCount = static_cast<int>(screen.definition->elements.size());
    for (int number = 1; number <= elementCount; ++number) {
        const Element& element = screen.element(number);
        const std::uint8_t kind = kindOf(element);
        const std::uint8_t colour = screen.shownColour[static_cast<std::size_t>(number)];
        if (kind == kindTextElement || kind == kindMenuItem) {
            const std::string text = elementText(element);
            for (int i = 1; i <= instancesOf(screen, number); ++i) {
                const ScreenArea at = instanceArea(screen, number, i);
                if (!text.empty()) writeCells(at.row, at.col, static_cast<int>(text.size()), text, colour, writeColour | writeTransparent);
                else if (at.width > 0) recolour(at.row, at.col, 1, at.width, colour);
            }
        } else if ((kind == kindEntryField || kind == kindMenuField) && pictureFor(screen, pictureRefOf(element))) {
            for (int i = 1; i <= instancesOf(screen, number); ++i) {
                const ScreenArea at = instanceArea(screen, number, i);
                if (at.width > 0) recolour(at.row, at.col, 1, at.width, colour);
            }
        }
    }
}

// 8. The first field is current, and the key reader learns of the new screen.
void makeFirstFieldCurrent(OpenScreen& screen) {
    screen.currentField = screen.fields.empty() ? 0 : 1;
    if (theDisplayState.hooks.screenOpened) theDisplayState.hooks.screenOpened();
}

}  // namespace

DisplayState& displayState() { return theDisplayState; }

void resetDisplayState() {
    const ScreenHooks hooks = theDisplayState.hooks;
    theDisplayState = DisplayState{};
    theDisplayState.hooks = hooks;
    programDescriptors().clear();
}

OpenScreen* currentScreen() { return theDisplayState.stack.empty() ? nullptr : theDisplayState.stack.back().get(); }

void openScreen(const ScreenDefinition& definition, DescriptorArea& owner) {
    const ScreenHeader& header = definition.header;
    const std::optional<SavedRect> before = oldDisplayFor(header);
    Window window;
    if (header.rows == 0) theDisplayState.stack.clear();  // a full screen: the others go without restoring
    else window = placeWindow(header, owner);
    OpenScreen& screen = pushScreen(definition, owner, window);
    window = setUpBackground(screen, window);
    AttributeMap map = attributeMap(header, window, screen.baseColour, before);
    paintAndListFields(screen, map, before);
    resolveColours(screen, map);
    drawElements(screen);
    makeFirstFieldCurrent(screen);
}

void closeScreen() {
    DisplayState& display = theDisplayState;
    if (display.stack.empty()) return;
    std::unique_ptr<OpenScreen> closing = std::move(display.stack.back());
    display.stack.pop_back();
    const bool restored = closing->background.has_value();
    if (restored) restoreRect(*closing->background);
    closing.reset();
    if (OpenScreen* below = currentScreen()) {
        if (!display.borderOverride) setBorder(below->borderColour);
        if (display.colourOverride) below->baseColour = display.overrideAttribute;
        display.baseColour = below->baseColour;
    } else if (!restored) {
        clearArea(1, 1, screenRows, screenCols, display.baseColour);
    }
}

void closeScreensOf(const DescriptorArea& owner) {
    while (currentScreen() && currentScreen()->owner == &owner) closeScreen();
}

int effectiveField(int field) {
    const OpenScreen* screen = currentScreen();
    const int completed = screen ? screen->completedField : 0;
    if (field == 0) return completed;
    if (field >= 0x8000 && field <= 0xFFFF) return (field + 0x4000 + completed) & 0xFFFF;
    return field;
}

int fieldCount() {
    const OpenScreen* screen = currentScreen();
    return screen ? static_cast<int>(screen->fields.size()) : 0;
}

}  // namespace cantidex::screen
