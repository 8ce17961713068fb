/*
 * Opens, draws and closes a stack of text screens on a 25 by 80 cell grid, and carries values
 * between their fields and the program's variables. Opening a screen pushes it on the stack, then
 * walks its elements three times: paints and the field list, then colours, then text. Later calls
 * work on the top screen and reuse the colours and per-field value copies stored there. Positions
 * come from the window's corner, the element's own offset and its repeat-group steps. One shared
 * display state carries the last used area, the base colour and the colour overrides from call to
 * call.
 */
#include "screen/screens.h"

#include <algorithm>
#include <array>

namespace cantidex::screen {

namespace {

// Shared by the functions below and handed out by displayState(), so a change made through that
// reference takes effect at the next call here.
DisplayState theDisplayState;

using AttributeMap = std::array<std::uint8_t, screenRows * screenCols>;

// Row and column count from 1, so row 2, column 1 lands at index screenCols. There is no range
// check: callers clamp or skip cells off the screen first.
std::uint8_t& mapAt(AttributeMap& map, int row, int col) {
    return map[static_cast<std::size_t>((row - 1) * screenCols + col - 1)];
}

// The 16-bit all-ones value counts as omitted too, so 65535 is not taken for a row, column or
// colour.
bool omittedArg(int value) { return value == omitted || value == 0xFFFF; }

// Reverse comes last, so reverseAttribute works on an attribute that already has its blink and
// bright bits set.
std::uint8_t applyFlags(std::uint8_t attribute, std::uint16_t flags) {
    if (flags & flagBlink) attribute |= 0x80;
    if (flags & flagBright) attribute |= 0x08;
    if (flags & flagReverse) attribute = reverseAttribute(attribute);
    return attribute;
}

// A group with zero down or across still counts as one instance, so loops over instances run at
// least once.
int groupSize(const RepeatGroup& group) { return std::max(1, group.down * group.across); }

// The second pass of openScreen stores a highlight colour for these kinds alone; other elements
// keep 0 in highlightColour.
bool hasHighlight(std::uint8_t kind) {
    return kind == kindMenuItem || kind == kindEntryField || kind == kindMenuField || kind == kindPauseField ||
           kind == kindListField;
}

// The test for a highlight member is made at compile time for each alternative of the variant, so
// element types without one give 0. useRefOf and pictureRefOf work the same way and fall back to
// noDescriptor.
std::uint8_t highlightByte(const Element& element) {
    return std::visit(
        [](const auto& e) -> std::uint8_t {
            if constexpr (requires { e.highlight; }) return e.highlight;
            else return 0;
        },
        element);
}

DescriptorId useRefOf(const Element& element) {
    return std::visit(
        [](const auto& e) -> DescriptorId {
            if constexpr (requires { e.useRef; }) return e.useRef;
            else return noDescriptor;
        },
        element);
}

DescriptorId pictureRefOf(const Element& element) {
    return std::visit(
        [](const auto& e) -> DescriptorId {
            if constexpr (requires { e.pictureRef; }) return e.pictureRef;
            else return noDescriptor;
        },
        element);
}

// Null covers three cases: an id that is not found, a descriptor of another kind, and a variable
// that is none. The result points into the descriptor, so it must not be kept longer than the
// descriptor lives.
const Variable* variableFor(const OpenScreen& screen, DescriptorId id) {
    const Descriptor* d = lookUp(screen.owner, id);
    if (!d || d->kind != Descriptor::Kind::variable || d->variable.isNone()) return nullptr;
    return &d->variable;
}

const Picture* pictureFor(const OpenScreen& screen, DescriptorId id) {
    const Descriptor* d = lookUp(screen.owner, id);
    if (!d || d->kind != Descriptor::Kind::picture) return nullptr;
    return &d->picture;
}

// A text cut at 255 characters, then cut or padded with spaces to width.
std::string fitted(std::string_view text, int width) {
    if (text.size() > 255) text = text.substr(0, 255);
    // A negative width counts as 0 and gives an empty string. A text of 300 characters at width
    // 300 comes out as 255 characters and 45 spaces.
    std::string result(text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(0, width)))));
    result.resize(static_cast<std::size_t>(std::max(0, width)), ' ');
    return result;
}

// The text an element draws: a constant text (unpacked), or empty.
std::string constantText(const Element& element) {
    std::string_view text;
    std::uint16_t flags = 0;
    std::size_t length = 0;
    if (const auto* t = std::get_if<TextElement>(&element)) {
        text = t->text;
        flags = t->flags;
        length = t->length;
    } else if (const auto* m = std::get_if<MenuItem>(&element)) {
        text = m->text;
        flags = m->flags;
        length = m->length;
    } else {
        return {};
    }
    // An element without this flag is a slot to be filled at run time. It gives an empty string,
    // which the drawing code takes as a cue to recolour the cells and leave their characters.
    if (!(flags & flagConstantText)) return {};
    // The cut is made before unpacking, so length counts stored bytes and not the cells they
    // expand to. A length of 0 keeps the whole text.
    if (length != 0 && length < text.size()) text = text.substr(0, length);
    return (flags & flagPacked) ? unpackText(text) : std::string(text);
}

// Cells of an element's instance: a text slot or menu item its length, a
// field its on-screen width (a list its bar), a paint its rectangle.
ScreenArea elementSize(const OpenScreen& screen, int number) {
    // Only height and width are set here; the zero row and column are replaced by instanceArea.
    const Element& element = screen.element(number);
    switch (kindOf(element)) {
        case kindPaintArea: {
            const auto& p = std::get<PaintArea>(element);
            return {0, 0, p.height, p.width};
        }
        case kindTextElement: {
            const auto& t = std::get<TextElement>(element);
            // A constant text is measured after unpacking, because a packed run takes three stored
            // bytes however many cells it covers.
            const int length = (t.flags & flagConstantText) ? static_cast<int>(constantText(element).size()) : t.length;
            return {0, 0, 1, length};
        }
        case kindMenuItem: {
            const auto& m = std::get<MenuItem>(element);
            return {0, 0, 1, m.length != 0 ? m.length : static_cast<int>(m.text.size())};
        }
        case kindListField: {
            const auto& l = std::get<ListField>(element);
            return {0, 0, l.barHeight, l.barWidth};
        }
        case kindEntryField:
        case kindMenuField:
        case kindPauseField: {
            const int width = fieldWidth(screen, number);
            // A field without a picture has no cells: its height is 0 here, and fieldWidth gives 0
            // for it as well.
            return {0, 0, pictureFor(screen, pictureRefOf(element)) ? 1 : 0, width};
        }
        default:
            return {0, 0, 0, 0};
    }
}

void writeValue(const ScreenArea& at, std::string_view text, std::uint8_t colour) {
    if (at.width <= 0) return;
    // Fitting first gives writeCells exactly at.width characters, whatever the length of the
    // value.
    const std::string cells = fitted(text, at.width);
    writeCells(at.row, at.col, at.width, cells, colour, writeColour | writeTransparent);
}

// The area of a field's instance, for writing a value into it.
ScreenArea fieldArea(const OpenScreen& screen, int number, int instance) {
    ScreenArea area = instanceArea(screen, number, instance);
    return area;
}

// An element outside any group has one instance, so callers loop from 1 without a special case.
int instancesOf(const OpenScreen& screen, int number) {
    const RepeatGroup* group = groupOf(screen, number);
    return group ? groupSize(*group) : 1;
}

// Field range from the arguments: both omitted all fields; last omitted the first alone.
std::pair<int, int> fieldRange(int first, int last) {
    const int count = fieldCount();
    if (omittedArg(first) && omittedArg(last)) return {1, count};
    // The arguments may come in either order and may run past the end. With 4 fields, (3, omitted)
    // gives 3 to 3, (4, 2) gives 2 to 4 and (2, 9) gives 2 to 4. When nothing fits, the start lies
    // above the end and the callers' loops do not run.
    int from = omittedArg(first) ? 1 : effectiveField(first);
    int to = omittedArg(last) ? from : effectiveField(last);
    if (from > to) std::swap(from, to);
    return {std::max(from, 1), std::min(to, count)};
}

// The remembered area is the default position for showText, the anchor from which openScreen
// places a window, and the answer of the geometry functions when they find nothing.
void setLastArea(int row, int col, int height, int width) { theDisplayState.lastArea = {row, col, height, width}; }

// Area arguments as blankArea and scrollArea take them: omitted row or
// column 1, omitted or zero rows or columns to the screen edge, all clamped.
ScreenArea areaArguments(int row, int col, int rows, int cols) {
    row = omittedArg(row) ? 1 : std::clamp(row, 1, screenRows);
    col = omittedArg(col) ? 1 : std::clamp(col, 1, screenCols);
    // The room counts the starting row itself: from row 20 of 25 there are 6 rows, so a request
    // for 10 is cut to 6.
    const int roomDown = screenRows - row + 1;
    const int roomRight = screenCols - col + 1;
    rows = (omittedArg(rows) || rows <= 0) ? roomDown : std::min(rows, roomDown);
    cols = (omittedArg(cols) || cols <= 0) ? roomRight : std::min(cols, roomRight);
    return {row, col, rows, cols};
}

// Needs shownColour, so it works only after the second pass of openScreen. Positions are computed
// again for each instance, since an item's record holds just the one that was current at opening.
void drawMenuItems(OpenScreen& screen, const FieldNode& node) {
    for (const MenuItemRecord& item : node.items) {
        const std::string text = constantText(screen.element(item.element));
        const std::uint8_t colour = screen.shownColour[item.element];
        for (int i = 1; i <= instancesOf(screen, item.element); ++i) {
            const ScreenArea at = instanceArea(screen, item.element, i);
            if (text.empty()) recolour(at.row, at.col, 1, at.width, colour);
            else writeCells(at.row, at.col, static_cast<int>(text.size()), text, colour, writeColour | writeTransparent);
        }
    }
}

}  // namespace

// Expands runs stored as 0xFF, character, count. The bytes FF 2D 05 41 become five hyphens and an
// A, and a count of 0 adds nothing.
std::string unpackText(std::string_view packed) {
    std::string text;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(packed[i]);
        // A run needs both following bytes. A 0xFF among the last two bytes of the text is
        // therefore copied as an ordinary character, and nothing is read past the end.
        if (byte == 0xFF && i + 2 < packed.size()) {
            text.append(static_cast<std::uint8_t>(packed[i + 2]), packed[i + 1]);
            i += 2;
        } else {
            text.push_back(packed[i]);
        }
    }
    return text;
}

DisplayState& displayState() { return theDisplayState; }

// The assignment replaces the whole state, so the hooks are copied out first and put back after.
// Open screens are destroyed with the old state and do not pass through closeScreen, so their
// backgrounds are not restored by it.
void resetDisplayState() {
    const ScreenHooks hooks = theDisplayState.hooks;
    theDisplayState = DisplayState{};
    theDisplayState.hooks = hooks;
    programDescriptors().clear();
}

// The top of the stack, or null when no screen is open. The pointer must not be used after that
// screen has been closed.
OpenScreen* currentScreen() { return theDisplayState.stack.empty() ? nullptr : theDisplayState.stack.back().get(); }

// The prefix names the group by its element number, counted from 1. A number out of range, or one
// that leads to an element of another type, gives null, and the element is then treated as
// standing alone.
const RepeatGroup* groupOf(const OpenScreen& screen, int number) {
    if (number < 1 || number > static_cast<int>(screen.definition->elements.size())) return nullptr;
    const std::uint16_t repeat = prefixOf(screen.element(number)).repeat;
    if (repeat == noGroup || repeat < 1 || repeat > screen.definition->elements.size()) return nullptr;
    return std::get_if<RepeatGroup>(&screen.element(repeat));
}

int currentInstance(const OpenScreen& screen, int number) {
    const RepeatGroup* group = groupOf(screen, number);
    if (!group) return 1;
    const Variable* index = variableFor(screen, group->indexRef);
    if (!index) return 1;
    const std::int32_t value = index->numberValue();
    // The program's own variable holds the index, so it can have any value. In a group of 3 down
    // by 2 across, 1 to 6 are accepted and 7 reads as 1.
    return (value < 1 || value > groupSize(*group)) ? 1 : static_cast<int>(value);
}

// Stores the number without checking it, since currentInstance does the range check when reading.
// Without a group or an index variable nothing happens.
void setCurrentInstance(const OpenScreen& screen, int number, int instance) {
    const RepeatGroup* group = groupOf(screen, number);
    if (!group) return;
    if (const Variable* index = variableFor(screen, group->indexRef)) index->setNumber(instance);
}

// The result is not clamped and can lie partly or wholly off the screen; callers that index cells
// must check it. Window and element positions both count from 1, hence the subtraction: top 5 with
// element row 1 gives row 5.
ScreenArea instanceArea(const OpenScreen& screen, int number, int instance) {
    const ElementPrefix prefix = prefixOf(screen.element(number));
    int row = screen.top + prefix.row - 1;
    int col = screen.left + prefix.col - 1;
    if (const RepeatGroup* group = groupOf(screen, number)) {
        const int down = std::max<int>(1, group->down);
        // Instances run down first, then across. With 3 down, instance 5 gives 4 % 3 = 1 row step
        // and 4 / 3 = 1 column step, the second place in the second column.
        row += group->rowStep * ((instance - 1) % down);
        col += group->colStep * ((instance - 1) / down);
    }
    const ScreenArea size = elementSize(screen, number);
    return {row, col, size.height, size.width};
}

int fieldWidth(const OpenScreen& screen, int number) {
    const Element& element = screen.element(number);
    if (const auto* list = std::get_if<ListField>(&element)) return list->barWidth;
    const Picture* picture = pictureFor(screen, pictureRefOf(element));
    if (!picture) return 0;
    int width = picture->displayLength;
    if (picture->isString()) {
        const Variable* variable = variableFor(screen, useRefOf(element));
        // A string field is no wider than its variable: a display length of 20 over a variable of
        // length 12 gives 12. Numbers keep the full display length.
        if (variable && !variable->isNumber()) width = std::min(width, static_cast<int>(variable->length()));
    }
    return width;
}

const Variable* useVariable(const OpenScreen& screen, int number) {
    return variableFor(screen, useRefOf(screen.element(number)));
}

bool hasPicture(const OpenScreen& screen, int number) {
    return pictureFor(screen, pictureRefOf(screen.element(number))) != nullptr;
}

std::string elementText(const Element& element) { return constantText(element); }

// Identifies an element by its address within the current screen's definition, so a copy, or an
// element of a screen lower in the stack, gives 0. The first element is number 1.
int elementNumber(const Element& element) {
    const OpenScreen* screen = currentScreen();
    if (!screen) return 0;
    const auto elements = screen->definition->elements;
    if (&element < elements.data() || &element >= elements.data() + elements.size()) return 0;
    return static_cast<int>(&element - elements.data()) + 1;
}

// The screen keeps pointers to both arguments, so definition and owner must outlive it. The steps
// depend on their order: old cells are saved before anything is drawn, and colours are settled
// before text is written.
void openScreen(const ScreenDefinition& definition, DescriptorArea& owner) {
    DisplayState& display = theDisplayState;
    const ScreenHeader& header = definition.header;

    // 1. The old display, when some element needs it.
    std::optional<SavedRect> before;
    // Taken before the window is cleared, as the later steps need the old cells. Step 4 reads it
    // without a test, which holds because flagKeepCharacters alone is enough to have it taken.
    if (header.flags & (flagKeepCharacters | flagNeedsOldDisplay)) before = saveRect(1, 1, 25, 80);

    // 2. Placement.
    int top = 1;
    int left = 1;
    int rows = screenRows;
    int cols = screenCols;
    const bool fullScreen = header.rows == 0;
    if (fullScreen) {
        display.stack.clear();  // discarded without restoring
    } else {
        rows = std::min<int>(header.rows, screenRows);
        cols = header.cols == 0 ? screenCols : std::min<int>(header.cols, screenCols);
        int r = display.lastArea.row;
        int c = display.lastArea.col;
        int w = display.lastArea.width;
        // A row variable names the window's own top row, while r means the row above it, hence the
        // minus 1. Row 10 with 5 rows gives r = 9, and 25 - 9 leaves room, so top is 10. Clearing
        // w stops the column from being moved past the last area.
        if (const Descriptor* d = lookUp(&owner, header.rowRef); d && d->kind == Descriptor::Kind::variable) {
            r = d->variable.numberValue() - 1;
            w = 0;
        }
        if (const Descriptor* d = lookUp(&owner, header.colRef); d && d->kind == Descriptor::Kind::variable) {
            c = d->variable.numberValue();
            w = 0;
        }
        // Tries below the last area, then centres a window that fits neither below nor above, else
        // puts it above. With r = 20 and 8 rows, only 5 rows are free below, so top is 12 and the
        // window ends at row 19. With r = 10 and 22 rows neither side fits, and top is (25 - 22) /
        // 2 + 1 = 2.
        if (25 - r >= rows) top = r + 1;
        else if (rows > r - 1) top = (25 - rows) / 2 + 1;
        else top = r - rows;
        c = std::clamp(c, 1, 80);
        // The same choice sideways. With c = 70, w = 5 and 20 columns, only 6 are free to the
        // right, so left is 51 and the window ends at column 70. With 75 columns it is centred at
        // column 3.
        if (81 - c - w >= cols) left = c + w;
        else if (cols > c) left = (80 - cols) / 2 + 1;
        else left = c - cols + 1;
        // A row variable may hold any number, so the result can still be off the screen. A value
        // of 40 with 5 rows gives top 34, which becomes 25.
        top = std::clamp(top, 1, screenRows);
        left = std::clamp(left, 1, screenCols);
    }

    // 3. The open screen, its base colour, border and background.
    auto opened = std::make_unique<OpenScreen>();
    OpenScreen& screen = *opened;
    screen.definition = &definition;
    screen.owner = &owner;
    screen.helpTopic = header.helpRef;
    screen.top = static_cast<std::uint8_t>(top);
    screen.left = static_cast<std::uint8_t>(left);
    const std::size_t elementCount = definition.elements.size();
    // One entry more than there are elements, so that an element number counted from 1 is the
    // index. Entry 0 belongs to no element.
    screen.shownColour.assign(elementCount + 1, 0);
    screen.highlightColour.assign(elementCount + 1, 0);
    // The move hands over ownership but leaves the object in place, so the reference screen stays
    // valid. From here on currentScreen() is the new screen, also for the hooks called below.
    display.stack.push_back(std::move(opened));

    std::uint8_t base = (header.flags & flagInherit) ? display.baseColour : header.colour;
    base = applyFlags(base, header.flags);
    // The override comes after the flags and replaces their effect on the base colour. The result
    // goes into the display state too, where the next screen with flagInherit picks it up.
    if (display.colourOverride) base = display.overrideAttribute;
    base = monoMap(base);
    screen.baseColour = base;
    display.baseColour = base;
    // Stored even when an override keeps it from being shown, because closeScreen needs it when
    // this screen becomes the top one again.
    screen.borderColour = header.border;
    if (!display.borderOverride) setBorder(header.border);
    if (!fullScreen) {
        // Must come before clearArea, or closeScreen would put back blanks. A full screen saves
        // nothing, and closeScreen tells the two cases apart by that.
        screen.background = saveRect(top, left, rows, cols);
        if (!(header.flags & flagKeepCharacters)) clearArea(top, left, rows, cols, base);
    } else if (!(header.flags & flagKeepCharacters)) {
        clearArea(1, 1, 25, 80, base);
    }
    // The window as it really lies on the screen.
    rows = std::min(rows, screenRows - top + 1);
    // With left 70 and 20 columns, 80 - 70 + 1 leaves 11. The row count, clipped in the same way,
    // keeps the map loop below within range.
    cols = std::min(cols, screenCols - left + 1);

    // 4. The attribute map.
    AttributeMap map;
    map.fill(base);
    // With both flags the old colours stay visible, so the map takes them from the saved cells.
    // With flagKeepCharacters alone the window is recoloured to base, which the map already holds.
    if ((header.flags & flagKeepCharacters) && (header.flags & flagInherit)) {
        for (int r = top; r < top + rows; ++r)
            for (int c = 1; c <= screenCols; ++c) mapAt(map, r, c) = before->cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)].attribute;
    } else if (header.flags & flagKeepCharacters) {
        recolour(top, left, rows, cols, base);
    }

    // 5. First pass: paints and the field list.
    FieldNode* collectingMenu = nullptr;
    int itemsLeft = 0;
    for (std::size_t index = 0; index < elementCount; ++index) {
        const int number = static_cast<int>(index) + 1;
        const Element& element = definition.elements[index];
        const std::uint8_t kind = kindOf(element);
        if (kind == kindPaintArea) {
            const auto& paint = std::get<PaintArea>(element);
            std::uint8_t colour = display.colourOverride ? display.overrideAttribute : paint.colour;
            colour = monoMap(colour);
            for (int i = 1; i <= instancesOf(screen, number); ++i) {
                const ScreenArea at = instanceArea(screen, number, i);
                for (int r = 0; r < paint.height; ++r) {
                    const int row = at.row + r;
                    // A row off the screen is skipped and the next one tried, while the first
                    // column past the right edge ends its row.
                    if (row < 1 || row > screenRows) continue;
                    std::string pairs;
                    for (int c = 0; c < paint.width; ++c) {
                        const int col = at.col + c;
                        if (col < 1 || col > screenCols) break;
                        Cell cell{' ', mapAt(map, row, col)};
                        // The two flags act separately: this one brings back the old character and
                        // attribute, and without flagInherit the paint's colour then replaces the
                        // attribute. Each change goes into the map as well, so a later paint or an
                        // inheriting element sees it.
                        if ((paint.flags & flagKeepCharacters) && before) {
                            cell = before->cells[static_cast<std::size_t>((row - 1) * 80 + col - 1)];
                            mapAt(map, row, col) = cell.attribute;
                        }
                        if (!(paint.flags & flagInherit)) {
                            cell.attribute = colour;
                            // The map holds the colour before monoMap; the second pass applies
                            // monoMap to whatever it reads from the map.
                            mapAt(map, row, col) = paint.colour;
                        }
                        // Each cell takes two bytes, character then attribute, so half the
                        // string's size is the number of cells.
                        pairs.push_back(static_cast<char>(cell.character));
                        pairs.push_back(static_cast<char>(cell.attribute));
                    }
                    writeCells(row, at.col, static_cast<int>(pairs.size() / 2), pairs, 0, writePairs);
                }
            }
        } else if (isField(element)) {
            // A new field ends a menu that is still short of items; items after it go to the new
            // field if that is a menu, else to none.
            collectingMenu = nullptr;
            itemsLeft = 0;
            FieldNode node;
            node.element = static_cast<std::uint16_t>(number);
            if (kind == kindEntryField || kind == kindMenuField) {
                if (const Variable* variable = variableFor(screen, useRefOf(element))) {
                    // These copies are what updateFields writes back. They stay empty for pause
                    // and list fields and for fields without a variable.
                    for (int i = 1; i <= instancesOf(screen, number); ++i) node.display.push_back(variable->value(i));
                }
            }
            screen.fields.push_back(std::move(node));
            if (kind == kindMenuField) {
                itemsLeft = std::get<MenuField>(element).itemCount;
                collectingMenu = &screen.fields.back();
                // A menu with an item count of 0 has no last item to trigger the hook, so it is
                // called at once.
                if (itemsLeft == 0 && display.hooks.menuItemsCollected) display.hooks.menuItemsCollected(screen, *collectingMenu);
                if (itemsLeft == 0) collectingMenu = nullptr;
            }
        } else if (kind == kindMenuItem && collectingMenu && itemsLeft > 0) {
            // Positions are known only once colours are resolved for the
            // length; the length is the item's own.
            const ScreenArea at = instanceArea(screen, number, currentInstance(screen, number));
            collectingMenu->items.push_back({static_cast<std::uint16_t>(number), at.row, at.col, at.width});
            // Texts and paints between the items do not end the collection; only the full count or
            // another field does.
            if (--itemsLeft == 0) {
                if (display.hooks.menuItemsCollected) display.hooks.menuItemsCollected(screen, *collectingMenu);
                collectingMenu = nullptr;
            }
        }
    }

    // 6. Second pass: colours.
    for (std::size_t index = 0; index < elementCount; ++index) {
        const int number = static_cast<int>(index) + 1;
        const Element& element = definition.elements[index];
        const ElementPrefix prefix = prefixOf(element);
        // A repeat group only describes positions and has no colour of its own, so its entry in
        // shownColour stays 0.
        if (prefix.kind == kindRepeatGroup) continue;
        std::uint8_t colour;
        if (prefix.flags & flagInherit) {
            // The cell under the first instance decides the colour of the whole group. Since all
            // paints are done by now, it does not matter whether the paint comes before or after
            // the element in the definition.
            const ScreenArea at = instanceArea(screen, number, 1);
            const int row = std::clamp(at.row, 1, screenRows);
            const int col = std::clamp(at.col, 1, screenCols);
            colour = mapAt(map, row, col);
        } else {
            colour = display.colourOverride ? display.overrideAttribute : prefix.colour;
        }
        // Flags are applied to an override as well, so blink, bright and reverse still show here,
        // unlike in the base colour.
        colour = monoMap(applyFlags(colour, prefix.flags));
        screen.shownColour[number] = colour;
        if (hasHighlight(prefix.kind)) {
            const bool reverseHighlight = (prefix.flags & flagReverseHighlight) != 0;
            // Clearing bit 0x08 takes the bright bit off the reversed colour, so a bright field
            // does not get a bright highlight.
            std::uint8_t highlight = reverseHighlight ? static_cast<std::uint8_t>(reverseAttribute(colour) & ~0x08) : highlightByte(element);
            if (display.colourOverride) highlight = reverseAttribute(display.overrideAttribute);
            highlight = monoMap(highlight);
            // The override or monoMap can make the highlight equal to the normal colour; reversing
            // again keeps the two apart.
            if (reverseHighlight && highlight == colour) highlight = static_cast<std::uint8_t>(reverseAttribute(colour) & ~0x08);
            screen.highlightColour[number] = highlight;
        }
    }

    // 7. Third pass: drawing.
    for (std::size_t index = 0; index < elementCount; ++index) {
        const int number = static_cast<int>(index) + 1;
        const Element& element = definition.elements[index];
        const std::uint8_t kind = kindOf(element);
        const std::uint8_t colour = screen.shownColour[number];
        if (kind == kindTextElement || kind == kindMenuItem) {
            const std::string text = constantText(element);
            for (int i = 1; i <= instancesOf(screen, number); ++i) {
                const ScreenArea at = instanceArea(screen, number, i);
                // Text is written where there is some; an empty slot only takes its colour and
                // keeps its characters until assignText fills it.
                if (!text.empty()) writeCells(at.row, at.col, static_cast<int>(text.size()), text, colour, writeColour | writeTransparent);
                else if (at.width > 0) recolour(at.row, at.col, 1, at.width, colour);
            }
        } else if ((kind == kindEntryField || kind == kindMenuField) && pictureFor(screen, pictureRefOf(element))) {
            // Fields get only their colour here. Their values appear when displayFields is called.
            for (int i = 1; i <= instancesOf(screen, number); ++i) {
                const ScreenArea at = instanceArea(screen, number, i);
                if (at.width > 0) recolour(at.row, at.col, 1, at.width, colour);
            }
        }
    }

    // 8. The first field is current.
    screen.currentField = screen.fields.empty() ? 0 : 1;
    if (display.hooks.screenOpened) display.hooks.screenOpened();
}

void closeScreen() {
    DisplayState& display = theDisplayState;
    if (display.stack.empty()) return;
    // The screen is taken off the stack before its background is restored, so that currentScreen()
    // below is the one underneath.
    std::unique_ptr<OpenScreen> closing = std::move(display.stack.back());
    display.stack.pop_back();
    const bool restored = closing->background.has_value();
    if (restored) restoreRect(*closing->background);
    closing.reset();
    if (OpenScreen* below = currentScreen()) {
        if (!display.borderOverride) setBorder(below->borderColour);
        // An override set while the upper screen was open reaches the lower one here, and later
        // screens then inherit it.
        if (display.colourOverride) below->baseColour = display.overrideAttribute;
        display.baseColour = below->baseColour;
    } else if (!restored) {
        // Reached when the last screen was a full one: there is nothing to restore, so the display
        // is cleared in the base colour still in force.
        clearArea(1, 1, 25, 80, display.baseColour);
    }
}

// Works from the top down and stops at the first screen of another owner; this owner's screens
// beneath that one stay open.
void closeScreensOf(const DescriptorArea& owner) {
    while (currentScreen() && currentScreen()->owner == &owner) closeScreen();
}

int effectiveField(int field) {
    const OpenScreen* screen = currentScreen();
    const int completed = screen ? screen->completedField : 0;
    if (field == 0) return completed;
    // Numbers from 0x8000 up are relative to the completed field, with 0xC000 as offset zero. With
    // field 3 completed, 0xC001 gives 4 and 0xBFFF gives 2, as the mask drops the carry. The
    // result can lie outside the field list, so callers check it.
    if (field >= 0x8000 && field <= 0xFFFF) return (field + 0x4000 + completed) & 0xFFFF;
    return field;
}

int fieldCount() {
    const OpenScreen* screen = currentScreen();
    return screen ? static_cast<int>(screen->fields.size()) : 0;
}

// Copies variables to the field nodes and draws them. Pause and list fields are passed over, as
// are fields without a variable.
void displayFields(int first, int last) {
    OpenScreen* screen = currentScreen();
    if (!screen) return;
    const auto [from, to] = fieldRange(first, last);
    for (int f = from; f <= to; ++f) {
        FieldNode& node = screen->field(f);
        const Element& element = screen->element(node.element);
        const std::uint8_t kind = kindOf(element);
        if (kind == kindPauseField || kind == kindListField) continue;
        const Variable* variable = variableFor(*screen, useRefOf(element));
        if (!variable) continue;
        const int instances = instancesOf(*screen, node.element);
        node.display.resize(static_cast<std::size_t>(instances));
        if (kind == kindMenuField) {
            const std::string value = variable->value();
            node.display.assign(static_cast<std::size_t>(instances), value);
            drawMenuItems(*screen, node);
            for (std::size_t i = 0; i < node.items.size(); ++i) {
                // The item's text is padded or cut to the length of the value before comparing, so
                // "Open" matches a six-character value "Open" with two trailing spaces. When no
                // item matches, the current item stays as it was.
                const std::string text = fitted(constantText(screen->element(node.items[i].element)), static_cast<int>(value.size()));
                if (text == value) {
                    node.currentItem = static_cast<int>(i);
                    break;
                }
            }
            // A menu field with a picture also shows its choice as text: the current item's text,
            // or the plain value when the menu has no items.
            if (pictureFor(*screen, pictureRefOf(element))) {
                std::string shown = value;
                if (!node.items.empty())
                    shown = constantText(screen->element(node.items[static_cast<std::size_t>(node.currentItem)].element));
                writeValue(fieldArea(*screen, node.element, currentInstance(*screen, node.element)), shown,
                           screen->shownColour[node.element]);
            }
            continue;
        }
        for (int i = 1; i <= instances; ++i) {
            const std::string value = variable->value(i);
            node.display[static_cast<std::size_t>(i - 1)] = value;
            writeValue(fieldArea(*screen, node.element, i), value, screen->shownColour[node.element]);
        }
    }
}

// The opposite of displayFields: writes the stored copies back to the variables. The screen itself
// is not read, so text put there by assignText does not reach them.
void updateFields(int first, int last) {
    OpenScreen* screen = currentScreen();
    if (!screen) return;
    const auto [from, to] = fieldRange(first, last);
    for (int f = from; f <= to; ++f) {
        FieldNode& node = screen->field(f);
        const Element& element = screen->element(node.element);
        const std::uint8_t kind = kindOf(element);
        if (kind == kindPauseField || kind == kindListField) continue;
        const Variable* variable = variableFor(*screen, useRefOf(element));
        if (!variable) continue;
        for (std::size_t i = 0; i < node.display.size(); ++i) variable->assign(node.display[i], static_cast<int>(i) + 1);
    }
}

void eraseFields(int first, int last) {
    OpenScreen* screen = currentScreen();
    if (!screen) return;
    const auto [from, to] = fieldRange(first, last);
    for (int f = from; f <= to; ++f) {
        FieldNode& node = screen->field(f);
        const Element& element = screen->element(node.element);
        const std::uint8_t kind = kindOf(element);
        if (kind == kindPauseField) continue;
        const int instances = instancesOf(*screen, node.element);
        for (int i = 1; i <= instances; ++i) {
            const ScreenArea at = fieldArea(*screen, node.element, i);
            // A list is blanked over each row of its bar, other fields over one row. Without a
            // width writeValue does nothing.
            for (int r = 0; r < std::max(1, at.height); ++r) writeValue({at.row + r, at.col, 1, at.width}, "", screen->shownColour[node.element]);
        }
        if (kind == kindListField) continue;
        if (const Variable* variable = variableFor(*screen, useRefOf(element))) {
            // Runs over the variable's own count, which need not equal the number of instances on
            // the screen. The stored copies are blanked too, so a later updateFields does not
            // bring the old values back.
            for (int i = 1; i <= variable->count(); ++i) variable->assign("", i);
            for (std::string& copy : node.display) copy.assign(copy.size(), ' ');
        }
    }
}

void showText(int row, int col, std::string_view text, int width) {
    DisplayState& display = theDisplayState;
    row = omittedArg(row) ? display.lastArea.row : std::clamp(row, 1, screenRows);
    col = omittedArg(col) ? display.lastArea.col : std::clamp(col, 1, screenCols);
    // An omitted width follows the text, but fitted still cuts the text at 255 characters and pads
    // the rest with spaces.
    if (omittedArg(width)) width = static_cast<int>(text.size());
    width = std::max(width, 0);
    const std::string cells = fitted(text, width);
    if (display.colourOverride) writeCells(row, col, width, cells, display.overrideAttribute, writeColour | writeTransparent);
    else writeCells(row, col, width, cells, 0, writeTransparent);
    // The clamped position and the width in use are kept, so a window opened next is placed
    // relative to this text.
    setLastArea(row, col, 1, width);
}

void blankArea(int row, int col, int rows, int cols) {
    const DisplayState& display = theDisplayState;
    const ScreenArea area = areaArguments(row, col, rows, cols);
    const std::string spaces(static_cast<std::size_t>(area.width), ' ');
    for (int r = 0; r < area.height; ++r) {
        if (display.colourOverride) writeCells(area.row + r, area.col, area.width, spaces, display.overrideAttribute, writeColour);
        else writeCells(area.row + r, area.col, area.width, spaces, 0, 0);
    }
    setLastArea(area.row, area.col, area.height, area.width);
}

void scrollArea(int row, int col, int rows, int cols, int count) {
    const DisplayState& display = theDisplayState;
    const ScreenArea area = areaArguments(row, col, rows, cols);
    // A count of 0, or one beyond 25 either way, scrolls by one row. Positive counts move the text
    // up, negative ones down.
    if (count == 0 || count > 25 || count < -25) count = 1;
    std::vector<std::string> lines;
    // Every row is read before the first is written, since writing would otherwise overwrite rows
    // still to be moved.
    for (int r = 0; r < area.height; ++r) lines.push_back(readCells(area.row + r, area.col, area.width));
    const std::string spaces(static_cast<std::size_t>(area.width), ' ');
    for (int r = 0; r < area.height; ++r) {
        // With 5 rows and count 2, row 0 takes row 2 and rows 3 and 4 are freed. With count -1,
        // row 0 is freed and row 1 takes row 0.
        const int from = r + count;
        const bool freed = from < 0 || from >= area.height;
        const std::string& text = freed ? spaces : lines[static_cast<std::size_t>(from)];
        if (freed && display.colourOverride) writeCells(area.row + r, area.col, area.width, text, display.overrideAttribute, writeColour);
        else writeCells(area.row + r, area.col, area.width, text, 0, 0);
    }
    setLastArea(area.row, area.col, area.height, area.width);
}

void setColourOverride(int foreground, int background, int border) {
    DisplayState& display = theDisplayState;
    const bool noForeground = omittedArg(foreground);
    const bool noBackground = omittedArg(background);
    const bool noBorder = omittedArg(border);
    // Leaving out all three arguments ends both overrides. Otherwise an omitted part leaves its
    // override alone, so border and text colours can be set in separate calls.
    if (noForeground && noBackground && noBorder) {
        display.colourOverride = false;
        display.borderOverride = false;
        return;
    }
    if (!noBorder) {
        display.borderOverride = true;
        display.borderOverrideColour = static_cast<std::uint8_t>(border & 0x0F);
        setBorder(border & 0x0F);
    }
    if (!noForeground || !noBackground) {
        // When only one of the two is given, the other is taken as foreground 7 or background 0.
        const int fg = noForeground ? 7 : foreground;
        const int bg = noBackground ? 0 : background;
        // The low four bits of the foreground stay, its bit 0x10 moves up to the blink bit 0x80,
        // and the background fills bits 4 to 6. Foreground 30 on background 1 gives 0x0E + 0x80 +
        // 0x10 = 0x9E.
        display.overrideAttribute = static_cast<std::uint8_t>((fg & 0x0F) | ((fg & 0x10) << 3) | ((bg & 7) << 4));
        display.colourOverride = true;
    }
}

void setCursor(int row, int col) {
    if (omittedArg(row) || omittedArg(col)) {
        // Hiding keeps the low byte of the present shape and leaves the position alone. Giving
        // both arguments later sets a full shape again, which brings the cursor back.
        setCursorShape(static_cast<std::uint16_t>(cursorHidden | (cursorShape() & 0xFF)));
        return;
    }
    setCursorPosition(std::clamp(row, 1, screenRows), std::clamp(col, 1, screenCols));
    const bool monoAdapter = (videoState().videoFlags & videoMonoAdapter) != 0;
    setCursorShape(monoAdapter ? 0x0B0D : 0x0607);
}

namespace {

// The geometry of element number n of the current screen, at its current instance.
std::optional<ScreenArea> elementGeometry(int number) {
    const OpenScreen* screen = currentScreen();
    // Number 0, which elementNumber gives for an element it does not find, is turned away here and
    // leads to the last area.
    if (!screen || number < 1 || number > static_cast<int>(screen->definition->elements.size())) return std::nullopt;
    const Element& element = screen->element(number);
    ScreenArea area = instanceArea(*screen, number, currentInstance(*screen, number));
    const std::uint8_t kind = kindOf(element);
    if (kind == kindEntryField || kind == kindMenuField) area.height = pictureFor(*screen, pictureRefOf(element)) ? 1 : 0;
    return area;
}

std::optional<ScreenArea> fieldGeometry(int field) {
    // Must come before effectiveField, because 0xFFFF also lies in the range of relative field
    // numbers.
    if (omittedArg(field)) return std::nullopt;
    const OpenScreen* screen = currentScreen();
    if (!screen) return std::nullopt;
    field = effectiveField(field);
    if (field < 1 || field > fieldCount()) return std::nullopt;
    return elementGeometry(screen->fields[static_cast<std::size_t>(field - 1)].element);
}

// Answers only for the header of the current screen, compared by address. The corner is where the
// window was placed, and 0 rows or columns are reported as 25 or 80.
std::optional<ScreenArea> headerGeometry(const ScreenHeader& header) {
    const OpenScreen* screen = currentScreen();
    if (!screen || &screen->definition->header != &header) return std::nullopt;
    return ScreenArea{screen->top, screen->left, header.rows == 0 ? 25 : header.rows, header.cols == 0 ? 80 : header.cols};
}

ScreenArea orLastArea(const std::optional<ScreenArea>& area) { return area ? *area : theDisplayState.lastArea; }

}  // namespace

// These functions work out the geometry anew at each call, so the answer follows the current
// screen and, for elements in a group, the index variable. The last area stands in when there is
// no match.
int fieldRow(int field) { return orLastArea(fieldGeometry(field)).row; }
int fieldCol(int field) { return orLastArea(fieldGeometry(field)).col; }
int fieldRows(int field) { return orLastArea(fieldGeometry(field)).height; }
int fieldCols(int field) { return orLastArea(fieldGeometry(field)).width; }
int fieldRow(const Element& element) { return orLastArea(elementGeometry(elementNumber(element))).row; }
int fieldCol(const Element& element) { return orLastArea(elementGeometry(elementNumber(element))).col; }
int fieldRows(const Element& element) { return orLastArea(elementGeometry(elementNumber(element))).height; }
int fieldCols(const Element& element) { return orLastArea(elementGeometry(elementNumber(element))).width; }
int fieldRow(const ScreenHeader& header) { return orLastArea(headerGeometry(header)).row; }
int fieldCol(const ScreenHeader& header) { return orLastArea(headerGeometry(header)).col; }
int fieldRows(const ScreenHeader& header) { return orLastArea(headerGeometry(header)).height; }
int fieldCols(const ScreenHeader& header) { return orLastArea(headerGeometry(header)).width; }

// Without an override the attribute comes back unchanged, even for a highlight, so the caller must
// pass the highlight colour itself.
std::uint8_t resolveColour(std::uint8_t attribute, bool highlight) {
    const DisplayState& display = theDisplayState;
    if (!display.colourOverride) return attribute;
    return highlight ? reverseAttribute(display.overrideAttribute) : display.overrideAttribute;
}

// Changes the screen only, neither the variable nor the field's stored copy. The text goes to the
// current instance in the normal colour, and an element that is not on the current screen is
// ignored.
void assignText(const Element& element, std::string_view text) {
    const int number = elementNumber(element);
    if (number == 0) return;
    const OpenScreen& screen = *currentScreen();
    const ScreenArea at = instanceArea(screen, number, currentInstance(screen, number));
    writeValue(at, text, screen.shownColour[static_cast<std::size_t>(number)]);
}

std::string readText(const Element& element) {
    const int number = elementNumber(element);
    if (number == 0) {
        int length = 0;
        if (const auto* t = std::get_if<TextElement>(&element)) length = t->length;
        else if (const auto* m = std::get_if<MenuItem>(&element)) length = m->length;
        // An element not on the current screen reads as blanks of its declared length; kinds other
        // than text and menu items give an empty string.
        return std::string(static_cast<std::size_t>(length), ' ');
    }
    const OpenScreen& screen = *currentScreen();
    const ScreenArea at = instanceArea(screen, number, currentInstance(screen, number));
    std::string text = readCells(at.row, at.col, at.width);
    // Ensures that the result is exactly as long as the element is wide, whatever readCells
    // returned.
    text.resize(static_cast<std::size_t>(std::max(0, at.width)), ' ');
    return text;
}

void assignField(int field, std::string_view text) {
    OpenScreen* screen = currentScreen();
    if (!screen) return;
    // Field 0 and relative numbers are resolved first, so the range check applies to the real
    // field number.
    field = effectiveField(field);
    if (field < 1 || field > fieldCount()) return;
    assignText(screen->fieldElement(field), text);
}

// A field number out of range gives an empty string, while a valid field gives its cells as they
// stand on the screen, padded to its width.
std::string readField(int field) {
    OpenScreen* screen = currentScreen();
    if (!screen) return {};
    field = effectiveField(field);
    if (field < 1 || field > fieldCount()) return {};
    return readText(screen->fieldElement(field));
}

}  // namespace cantidex::screen
