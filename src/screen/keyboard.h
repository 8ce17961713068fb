#pragma once
// The key reader and the keyboard state: every key the user presses comes
// through readKey, which also blanks an idle display, turns alert keys into
// Enter, and acts on Ctrl-Break while it waits. beep sounds the terminal's
// bell with the timing of the PC speaker.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/key_codes.h"
#include "platform/key_input.h"

namespace cantidex::screen {

using platform::KeyCode;

inline constexpr std::uint16_t defaultBlankDelayTicks = 10920;  // ten minutes
inline constexpr int maxNumLockStates = 10;

struct AlertRange {
    KeyCode low = 0;  // 0: a free slot
    KeyCode high = 0;
};

struct KeyboardState {
    KeyCode lastKey = 0;
    std::array<AlertRange, 16> alerts{};
    bool alertFlag = false;   // the last key was an alert key, returned as Enter
    std::uint8_t insertMode = 0;  // 0 overtype, 1 insert
    std::uint16_t blankDelayTicks = defaultBlankDelayTicks;  // 0: never blank
    bool soundOn = true;
    bool numLockControl = true;
    bool numLock = false;
    std::array<bool, maxNumLockStates> numLockStack{};
    int numLockDepth = 0;
    // The item or row chosen in the last menu or list field, from 1; 0 none.
    std::uint16_t menuChoice = 0;
};

KeyboardState& keyboardState();

// Where keys come from and what the reader does besides. The program sets
// these once at start, tests their own; none of the functions needs to be
// set. Without a key source the presenter is asked, when it is one (as the
// headless presenter is). The frame is presented before every wait.
struct KeyboardDevice {
    platform::KeySource* keys = nullptr;
    std::function<void(bool)> setBlanked;      // told when the display goes dark (true) and comes back
    std::function<void()> ringBell;            // unset: the terminal's bell, when a session runs
    std::function<void(int ticks)> pause;      // waits; the real wait when not set
    std::function<void()> onBreak;             // acts on a Ctrl-Break seen while waiting
};

KeyboardDevice& keyboardDevice();

// Puts the keyboard state and the device back as at start, and hooks the
// key reader and the menus into the screen model (the last key is reset
// when a screen opens; menus get their neighbour links). The program calls
// it at start.
void resetKeyboard();

// Waits for a key and returns its code; an alert key comes back as Enter
// (0x101) with the alert flag set, while lastKey keeps its own code.
KeyCode readKey();

// The code of the key waiting to be read, or 0 when there is none.
KeyCode keyWaiting();

// Looks through what has been typed and not yet read for Ctrl-Break,
// without waiting: found, it raises the break flag and the keys typed
// ahead of it are dropped. Nothing happens without a key source.
void noticeBreakKey();

// Waits until a key is pressed and leaves it to be read (a key that only
// brings a blanked display back is not left).
void waitUntilKeyPressed();

KeyCode lastKey();

// Both omitted: empties the alert table. Otherwise stores the range from the
// smaller to the larger value (one key when the second is omitted) in the
// first free slot; a full table keeps what it has.
void setAlertKeys(std::optional<KeyCode> key = std::nullopt, std::optional<KeyCode> last = std::nullopt);

// Tone in Hz (omitted 150), duration in hundredths of a second (omitted 16).
// A negative tone switches the sound on (duration not 0) or off (0). A tone
// below 100 is a silent wait; otherwise, with the sound on, the bell rings
// and the program waits for the duration; with the sound off nothing happens.
void beep(std::optional<int> tone = std::nullopt, std::optional<int> duration = std::nullopt);

// The blank delay that the run-time option V=n gives (n minutes; 0: never).
std::uint16_t blankDelayForOption(int minutes);

// Timer ticks (18.2 a second) in milliseconds, rounded up.
int ticksToMs(int ticks);

// The cursor shapes (start line << 8 | end line) of the display in use: a
// monochrome adapter has more scan lines.
enum class CursorKind : std::uint8_t { normal, numeric, insert, hidden };
std::uint16_t cursorShapeFor(CursorKind kind);

// Num Lock for the fields that want digits from the keypad. The terminal's
// keypad is not the program's to switch, so only the state and its stack are
// kept, as the fields expect. A push onto a full stack stores nothing and
// says so; only a push that stored is popped.
bool pushNumLockOn();
void popNumLock();

}  // namespace cantidex::screen
