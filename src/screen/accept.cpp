// The accept loop: which field of the current screen is accepted next,
// forwards through repeat groups and backwards to the fields visited or a
// field a back reference names; the fields themselves are handled in
// accept_fields.cpp and accept_menu.cpp.

#include "screen/accept.h"

#include <algorithm>
#include <optional>

#include "files/errors.h"
#include "screen/accept_internal.h"
#include "screen/keyboard.h"
#include "screen/screens.h"

namespace cantidex::screen {

using namespace platform;
using namespace detail;

namespace {

constexpr std::uint16_t noOpenScreen = 58;

// The repeat group of a field, when the field repeats with it.
const RepeatGroup* repeatOf(const OpenScreen& s, int field) { return groupOf(s, s.fields[static_cast<std::size_t>(field - 1)].element); }

bool isList(const OpenScreen& s, int field) { return kindOf(s.fieldElement(field)) == kindListField; }

// The raw value of a group's index variable (0 without one).
std::int32_t groupIndex(const OpenScreen& s, const RepeatGroup& group) {
    const Variable* v = variableFor(s, group.indexRef);
    return v ? v->numberValue() : 0;
}

void setGroupIndex(const OpenScreen& s, const RepeatGroup& group, std::int32_t value) {
    if (const Variable* v = variableFor(s, group.indexRef)) v->setNumber(value);
}

// ---------------------------------------------------------------------------
// The loop.

int runField(OpenScreen& s, int current) {
    const Element& element = s.fieldElement(current);
    switch (kindOf(element)) {
        case kindEntryField:
            if (!hasPicture(s, s.field(current).element)) {
                // A place where the program takes control between fields.
                s.field(current).visited = false;
                return current + 1;
            }
            return entryField(s, current);
        case kindPauseField: return pauseField(s, current);
        case kindMenuField: return menuField(s, current);
        case kindListField: return listField(s, current);
        default: return current + 1;
    }
}

// One step back from a field, through the instances of a repeat group.
int stepBack(OpenScreen& s, int field) {
    const RepeatGroup* group = repeatOf(s, field);
    if (group && !isList(s, field) && field == group->firstField && groupIndex(s, *group) > 1) {
        setGroupIndex(s, *group, groupIndex(s, *group) - 1);
        return group->lastField;
    }
    return field - 1;
}

int clampField(const OpenScreen& s, int field) {
    const int count = static_cast<int>(s.fields.size());
    return std::clamp(field, 1, count);
}

// The program selected a field away from where the loop was: the fields in
// between are no longer visited.
void forgetFieldsPassedOver(OpenScreen& s) {
    if (s.currentField == 0 || s.previousFieldNumber == 0) return;
    const int from = std::min<int>(s.currentField, s.previousFieldNumber);
    const int to = std::max<int>(s.currentField, s.previousFieldNumber);
    if (to - from > 1)
        for (int f = from + 1; f < to; ++f) s.field(f).visited = false;
}

// Makes a field the one being accepted: a repeat group that came round
// again moves to its next instance, and the field's help and area are the
// screen's.
void enterField(OpenScreen& s, int current) {
    s.currentFieldNumber = static_cast<std::uint16_t>(current);
    FieldNode& node = s.field(current);
    const RepeatGroup* group = repeatOf(s, current);
    if (s.repeatRestarted && group) {
        s.repeatRestarted = false;
        const std::int32_t index = groupIndex(s, *group);
        setGroupIndex(s, *group, index < 1 ? 1 : index + 1);
    }
    node.visited = true;
    s.helpTopic = helpRefOf(s.fieldElement(current));
    const ScreenArea at = instanceArea(s, node.element, currentInstance(s, node.element));
    setLastArea({at.row, at.col, 1, fieldWidth(s, node.element)});
    s.completedField = static_cast<std::uint16_t>(current);
}

// A field completed forwards: the next accept starts on the next field, or
// on the group's first field again while the group has instances left.
void moveForward(OpenScreen& s, int current) {
    const RepeatGroup* group = repeatOf(s, current);
    if (group && !isList(s, current) && current == group->lastField && groupIndex(s, *group) < declaredInstances(*group)) {
        s.currentField = group->firstField;
        s.repeatRestarted = true;
    } else {
        s.currentField = current < static_cast<int>(s.fields.size()) ? current + 1 : 0;
    }
}

// The field a back reference names, when it gives a number. A relative
// field value (0x8000 up) counts from this field: 0xBFFF is the one before it.
std::optional<int> backReferenceTarget(const OpenScreen& s, int current) {
    const DescriptorId backRef = backRefOf(s.fieldElement(current));
    if (backRef == noDescriptor) return std::nullopt;
    const auto target = valueNumber(s, backRef);
    if (!target) return std::nullopt;
    int field = *target;
    if (field >= 0x8000 && field <= 0xFFFF) field = (field + 0x4000 + current) & 0xFFFF;
    return clampField(s, field);
}

// A field left backwards: to the field its back reference names, else to
// the nearest visited field before it.
void moveBack(OpenScreen& s, int current) {
    if (!repeatOf(s, current)) s.field(current).visited = false;
    if (const auto target = backReferenceTarget(s, current)) {
        s.currentField = *target;
        return;
    }
    int f = stepBack(s, current);
    while (f >= 1 && !s.field(f).visited) f = stepBack(s, f);
    if (f < 1) {
        if (current == 1) beep();  // there was no field before it
        f = 1;
    }
    s.currentField = f;
}

}  // namespace

int accept() {
    OpenScreen* screen = currentScreen();
    if (!screen) files::raiseFatal("", noOpenScreen);
    OpenScreen& s = *screen;
    const int count = static_cast<int>(s.fields.size());
    if (count == 0) return 0;
    forgetFieldsPassedOver(s);
    for (;;) {
        if (s.currentField == 0) s.currentField = count;
        const int current = s.currentField;
        enterField(s, current);
        const int next = runField(s, current);
        s.previousFieldNumber = static_cast<std::uint16_t>(current);
        if (next >= current) {
            moveForward(s, current);
            return current;
        }
        moveBack(s, current);
    }
}

void selectField(int field) {
    OpenScreen* s = currentScreen();
    if (!s || s->fields.empty()) return;
    if (field >= 0x8000) field = effectiveField(field);
    s->currentField = clampField(*s, field);
    s->repeatRestarted = false;
}

int completedField() {
    const OpenScreen* s = currentScreen();
    return s ? s->completedField : 0;
}

int menuChoice() { return keyboardState().menuChoice; }

}  // namespace cantidex::screen
