#pragma once
// The screen model: the stack of open screens, opening and
// closing definitions as windows over a saved background, the field list,
// text slots and fields as screen-resident values, and the output
// operations that procedures call directly.
//
// Arguments that are omitted are -1 (or 0xFFFF). Field arguments
// are field numbers: positive names the field; 0 the field the last accept
// completed; 0x8000-0xFFFE relative to it (0xC000 itself, 0xBFFF the one
// before, 0xC001 the one after).
//
// The implementation is split by concept: the stack and opening a screen
// (screens_stack.cpp), the field values (screens_field_values.cpp), the
// output operations (screens_output.cpp), and where elements stand
// (screens_geometry.cpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/descriptors.h"
#include "screen/screen_definition.h"
#include "screen/video.h"

namespace cantidex::screen {

inline constexpr int omitted = -1;

struct ScreenArea {
    int row = 1;
    int col = 1;
    int height = 0;
    int width = 0;

    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// An item of a menu field: its element, position and length (of the current
// instance) and its four neighbours (indexes into the item list, -1 none),
// which the menu handler computes.
struct MenuItemRecord {
    std::uint16_t element = 0;  // element number
    int row = 0;
    int col = 0;
    int length = 0;
    int up = -1;
    int down = -1;
    int left = -1;
    int right = -1;
};

struct FieldNode {
    bool visited = false;
    std::uint16_t element = 0;      // element number in the definition
    std::vector<std::string> display;  // the display copy, one slot per instance
    std::vector<MenuItemRecord> items;  // a menu field's items
    int currentItem = 0;                // index into items
};

struct OpenScreen {
    int currentField = 0;  // field number of the current FieldNode; 0 none
    std::uint16_t currentFieldNumber = 0;
    std::uint16_t previousFieldNumber = 0;
    std::vector<FieldNode> fields;
    bool repeatRestarted = false;
    const ScreenDefinition* definition = nullptr;
    DescriptorArea* owner = nullptr;  // the procedure that opened it
    std::uint8_t baseColour = 0x07;
    std::uint8_t borderColour = 0xFF;
    std::uint16_t completedField = 0;
    DescriptorId helpTopic = noDescriptor;
    std::optional<SavedRect> background;
    std::uint8_t top = 1;
    std::uint8_t left = 1;
    // Resolved colours, indexed by element number (0, the header, unused).
    std::vector<std::uint8_t> shownColour;
    std::vector<std::uint8_t> highlightColour;

    const Element& element(int number) const { return definition->elements[static_cast<std::size_t>(number - 1)]; }
    const Element& fieldElement(int fieldNumber) const {
        return element(fields[static_cast<std::size_t>(fieldNumber - 1)].element);
    }
    FieldNode& field(int fieldNumber) { return fields[static_cast<std::size_t>(fieldNumber - 1)]; }
};

// Calls out of the screen model into the parts built on it: the key reader
// and the menu handler.
struct ScreenHooks {
    // After a screen is opened: the key reader resets the last key to 0.
    void (*screenOpened)() = nullptr;
    // After a menu field's items are collected: the menu handler computes their
    // neighbours.
    void (*menuItemsCollected)(OpenScreen& screen, FieldNode& menu) = nullptr;
};

struct DisplayState {
    std::vector<std::unique_ptr<OpenScreen>> stack;  // back() is the current screen
    std::uint8_t baseColour = 0x07;
    bool colourOverride = false;
    std::uint8_t overrideAttribute = 0x07;
    bool borderOverride = false;
    std::uint8_t borderOverrideColour = 0;
    ScreenArea lastArea{1, 1, 0, 0};
    ScreenHooks hooks{};
};

DisplayState& displayState();
// Back to the start state: no screens, base colour 0x07, no override, last
// area (1, 1, 0, 0). The hooks are kept.
void resetDisplayState();

// The current (top) screen, or null.
OpenScreen* currentScreen();

void openScreen(const ScreenDefinition& definition, DescriptorArea& owner);
void closeScreen();
// Closes the top screens while they belong to owner (a procedure returning).
void closeScreensOf(const DescriptorArea& owner);

// Field numbers counted from 1 in element order; 0 when there is no such field.
int effectiveField(int field);
int fieldCount();

void displayFields(int first = omitted, int last = omitted);
void updateFields(int first = omitted, int last = omitted);
void eraseFields(int first = omitted, int last = omitted);

// width: the picture's display length, or omitted for the text's length.
void showText(int row, int col, std::string_view text, int width = omitted);
void blankArea(int row = omitted, int col = omitted, int rows = omitted, int cols = omitted);
// count: up by count lines, or down by -count (so -1 is one line down, not
// omitted); 0 or beyond 25 either way means 1, as does the default.
void scrollArea(int row, int col, int rows, int cols, int count = 1);
void setColourOverride(int foreground = omitted, int background = omitted, int border = omitted);
void setCursor(int row = omitted, int col = omitted);

// Geometry of a field (by number), or of an element of the current screen
// (text slot, menu item, field), or of the screen header; with no open
// screen or an omitted argument, the last area.
int fieldRow(int field);
int fieldCol(int field);
int fieldRows(int field);
int fieldCols(int field);
int fieldRow(const Element& element);
int fieldCol(const Element& element);
int fieldRows(const Element& element);
int fieldCols(const Element& element);
int fieldRow(const ScreenHeader& header);
int fieldCol(const ScreenHeader& header);
int fieldRows(const ScreenHeader& header);
int fieldCols(const ScreenHeader& header);

std::uint8_t resolveColour(std::uint8_t attribute, bool highlight);

// Text slots (TextElement without constant text) and fields as
// screen-resident values, at their current instance. They act only on the
// elements of the current screen: otherwise a write does nothing and a
// read gives spaces.
void assignText(const Element& element, std::string_view text);
std::string readText(const Element& element);
void assignField(int field, std::string_view text);
std::string readField(int field);

// Helpers for the accept loop and the menu and list handlers, on the current screen.
// The element number of an element of the current screen, 0 if it is not one.
int elementNumber(const Element& element);
// The RepeatGroup of an element (by number), or null.
const RepeatGroup* groupOf(const OpenScreen& screen, int elementNumber);
// The current instance of an element's group (1 without a group).
int currentInstance(const OpenScreen& screen, int elementNumber);
// Sets the index variable of an element's group.
void setCurrentInstance(const OpenScreen& screen, int elementNumber, int instance);
// The absolute position of instance i of an element.
ScreenArea instanceArea(const OpenScreen& screen, int elementNumber, int instance);
// A field's on-screen width (picture display length, for a string picture
// with a variable the smaller of that and the variable's length).
int fieldWidth(const OpenScreen& screen, int elementNumber);
// The variable an element's useRef names, or null.
const Variable* useVariable(const OpenScreen& screen, int elementNumber);
// Whether a field element has a picture.
bool hasPicture(const OpenScreen& screen, int elementNumber);
// The variable or picture a descriptor id names in the screen's owner (or
// the program-wide area), or null when it names none of that kind.
const Variable* variableFor(const OpenScreen& screen, DescriptorId id);
const Picture* pictureFor(const OpenScreen& screen, DescriptorId id);

}  // namespace cantidex::screen
