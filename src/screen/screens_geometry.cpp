// The elements of the open screens: the variable and picture a descriptor
// id names, an element's repeat group and current instance,
// where each instance stands and how big it is, and the geometry operations
// (fieldRow and the like) that procedures ask of fields, elements and the
// screen header.

#include <algorithm>
#include <optional>

#include "screen/screens.h"
#include "screen/screens_internal.h"

namespace cantidex::screen {

using namespace detail;

namespace {

// Cells of an element's instance: a text slot or menu item its length, a
// field its on-screen width (a list its bar), a paint its rectangle.
ScreenArea elementSize(const OpenScreen& screen, int number) {
    // Gives only a size; row and column stay 0 because instanceArea works out the position and
    // takes just height and width from here.
    const Element& element = screen.element(number);
    switch (kindOf(element)) {
        case kindPaintArea: {
            const auto& p = std::get<PaintArea>(element);
            return {0, 0, p.height, p.width};
        }
        case kindTextElement: {
            const auto& t = std::get<TextElement>(element);
            // Constant text is measured from the text itself; a slot has no fixed text and uses
            // its declared length.
            const int length = (t.flags & flagConstantText) ? static_cast<int>(elementText(element).size()) : t.length;
            return {0, 0, 1, length};
        }
        case kindMenuItem: {
            const auto& m = std::get<MenuItem>(element);
            // A length of 0 means the item is as wide as its text.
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
            // Without a picture both the height and the width come out as 0.
            return {0, 0, pictureFor(screen, pictureRefOf(element)) ? 1 : 0, width};
        }
        default:
            return {0, 0, 0, 0};
    }
}

// The geometry of element number n of the current screen, at its current instance.
std::optional<ScreenArea> elementGeometry(int number) {
    const OpenScreen* screen = currentScreen();
    // Number 0, which elementNumber gives for an element that is not on the current screen, is
    // turned away here, and orLastArea then supplies the last area.
    if (!screen || number < 1 || number > static_cast<int>(screen->definition->elements.size())) return std::nullopt;
    const Element& element = screen->element(number);
    ScreenArea area = instanceArea(*screen, number, currentInstance(*screen, number));
    const std::uint8_t kind = kindOf(element);
    if (kind == kindEntryField || kind == kindMenuField) area.height = pictureFor(*screen, pictureRefOf(element)) ? 1 : 0;
    return area;
}

std::optional<ScreenArea> fieldGeometry(int field) {
    // Tested before effectiveField, so that an omitted argument means the last area and is not
    // taken for a field number.
    if (omittedArg(field)) return std::nullopt;
    const OpenScreen* screen = currentScreen();
    if (!screen) return std::nullopt;
    field = effectiveField(field);
    if (field < 1 || field > fieldCount()) return std::nullopt;
    return elementGeometry(screen->fields[static_cast<std::size_t>(field - 1)].element);
}

std::optional<ScreenArea> headerGeometry(const ScreenHeader& header) {
    const OpenScreen* screen = currentScreen();
    // The header is recognised by its address, so a copy with equal contents does not count as the
    // current screen's header.
    if (!screen || &screen->definition->header != &header) return std::nullopt;
    // Rows or columns of 0 in the header stand for the full height or width of the display.
    return ScreenArea{screen->top, screen->left, header.rows == 0 ? screenRows : header.rows,
                      header.cols == 0 ? screenCols : header.cols};
}

ScreenArea orLastArea(const std::optional<ScreenArea>& area) { return area ? *area : displayState().lastArea; }

}  // namespace

namespace detail {

int instancesOf(const OpenScreen& screen, int number) {
    const RepeatGroup* group = groupOf(screen, number);
    return group ? drawnInstances(*group) : 1;
}

}  // namespace detail

const Variable* variableFor(const OpenScreen& screen, DescriptorId id) {
    const Descriptor* d = lookUp(screen.owner, id);
    // A variable descriptor that is none is reported like a missing one, so callers need only the
    // null test. The pointer returned leads into the descriptor itself, so it must not outlive it.
    if (!d || d->kind != Descriptor::Kind::variable || d->variable.isNone()) return nullptr;
    return &d->variable;
}

const Picture* pictureFor(const OpenScreen& screen, DescriptorId id) {
    const Descriptor* d = lookUp(screen.owner, id);
    if (!d || d->kind != Descriptor::Kind::picture) return nullptr;
    return &d->picture;
}

const RepeatGroup* groupOf(const OpenScreen& screen, int number) {
    if (number < 1 || number > static_cast<int>(screen.definition->elements.size())) return nullptr;
    // The prefix names the group by its element number, counted from 1, in the same element list.
    const std::uint16_t repeat = prefixOf(screen.element(number)).repeat;
    if (repeat == noGroup || repeat < 1 || repeat > screen.definition->elements.size()) return nullptr;
    // If the number leads to an element that is not a group, get_if gives null and the element
    // counts as ungrouped.
    return std::get_if<RepeatGroup>(&screen.element(repeat));
}

int currentInstance(const OpenScreen& screen, int number) {
    const RepeatGroup* group = groupOf(screen, number);
    if (!group) return 1;
    const Variable* index = variableFor(screen, group->indexRef);
    if (!index) return 1;
    const std::int32_t value = index->numberValue();
    // An index variable outside the drawn instances falls back to 1. With 5 drawn instances, 0 and
    // 6 both give 1, while 5 stays 5.
    return (value < 1 || value > drawnInstances(*group)) ? 1 : static_cast<int>(value);
}

void setCurrentInstance(const OpenScreen& screen, int number, int instance) {
    const RepeatGroup* group = groupOf(screen, number);
    if (!group) return;
    // The instance is stored without a range check; currentInstance applies the range when it
    // reads the variable back. Elements of the same group share this variable, so they all move
    // together.
    if (const Variable* index = variableFor(screen, group->indexRef)) index->setNumber(instance);
}

ScreenArea instanceArea(const OpenScreen& screen, int number, int instance) {
    const ElementPrefix prefix = prefixOf(screen.element(number));
    // Both positions count from 1, hence the minus 1: a screen with top 5 and an element in row 3
    // gives row 7.
    int row = screen.top + prefix.row - 1;
    int col = screen.left + prefix.col - 1;
    if (const RepeatGroup* group = groupOf(screen, number)) {
        // At least 1, since the value divides below and a group with 0 would divide by zero.
        const int down = std::max<int>(1, group->down);
        // Instances run down first, then across. With down 3, rowStep 2 and colStep 20, instance 5
        // has 4 before it: 4 % 3 = 1 step down and 4 / 3 = 1 step across, so it stands 2 rows
        // lower and 20 columns to the right of instance 1.
        row += group->rowStep * ((instance - 1) % down);
        col += group->colStep * ((instance - 1) / down);
    }
    const ScreenArea size = elementSize(screen, number);
    return {row, col, size.height, size.width};
}

int fieldWidth(const OpenScreen& screen, int number) {
    const Element& element = screen.element(number);
    // A list is answered before the picture is looked up, because its width comes from its bar.
    if (const auto* list = std::get_if<ListField>(&element)) return list->barWidth;
    const Picture* picture = pictureFor(screen, pictureRefOf(element));
    if (!picture) return 0;
    int width = picture->displayLength;
    if (picture->isString()) {
        const Variable* variable = variableFor(screen, useRefOf(element));
        // A string picture 30 wide over a variable of length 20 gives 20, so the field offers no
        // cells the variable could not hold. A number variable leaves the picture's width as it
        // is.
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

int elementNumber(const Element& element) {
    const OpenScreen* screen = currentScreen();
    if (!screen) return 0;
    const auto elements = screen->definition->elements;
    // Membership goes by address: the reference must be to the element inside the current
    // definition. A copy, or an element of a screen lower in the stack, gives 0.
    if (&element < elements.data() || &element >= elements.data() + elements.size()) return 0;
    return static_cast<int>(&element - elements.data()) + 1;
}

// Each of these works out the whole area afresh and returns one part of it, so the answer follows
// the current instance and the current screen at the time of the call.
int fieldRow(int field) { return orLastArea(fieldGeometry(field)).row; }
int fieldCol(int field) { return orLastArea(fieldGeometry(field)).col; }
int fieldRows(int field) { return orLastArea(fieldGeometry(field)).height; }
int fieldCols(int field) { return orLastArea(fieldGeometry(field)).width; }
// An element that is not on the current screen gets number 0 and so reports the last area, with no
// sign to the caller that it did.
int fieldRow(const Element& element) { return orLastArea(elementGeometry(elementNumber(element))).row; }
int fieldCol(const Element& element) { return orLastArea(elementGeometry(elementNumber(element))).col; }
int fieldRows(const Element& element) { return orLastArea(elementGeometry(elementNumber(element))).height; }
int fieldCols(const Element& element) { return orLastArea(elementGeometry(elementNumber(element))).width; }
int fieldRow(const ScreenHeader& header) { return orLastArea(headerGeometry(header)).row; }
int fieldCol(const ScreenHeader& header) { return orLastArea(headerGeometry(header)).col; }
int fieldRows(const ScreenHeader& header) { return orLastArea(headerGeometry(header)).height; }
int fieldCols(const ScreenHeader& header) { return orLastArea(headerGeometry(header)).width; }

}  // namespace cantidex::screen
