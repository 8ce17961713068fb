#include "screen/keyboard.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/break_flag.h"
#include "platform/terminal_session.h"
#include "screen/presentation.h"
#include "screen/screens.h"
#include "screen/selection.h"
#include "screen/video.h"

namespace cantidex::screen {

namespace {

KeyboardState state;
KeyboardDevice device;
std::optional<KeyCode> peeked;  // a key keyWaiting took out of the source

constexpr int defaultTone = 150;
constexpr int defaultDuration = 16;

platform::KeySource* keySourceIfAny() {
    if (device.keys != nullptr) return device.keys;
    return dynamic_cast<platform::KeySource*>(presenter());
}

platform::KeySource& keySource() {
    if (auto* keys = keySourceIfAny()) return *keys;
    throw std::logic_error("no key source");
}

void pauseTicks(int ticks) {
    if (ticks <= 0) return;
    if (device.pause) {
        device.pause(ticks);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ticksToMs(ticks)));
}

bool displayBlanked() { return !videoState().frame.displayEnabled; }

// Blanking switches the display off: the presenter shows nothing while the
// frame says so, and the cells stay as they are for when it comes back.
void setBlanked(bool blanked) {
    videoState().frame.displayEnabled = !blanked;
    present();
    if (device.setBlanked) device.setBlanked(blanked);
}

// Waits for the next key from the source. The idle time counts only the
// waits that ended without a key; when it reaches the blank delay the
// display goes dark. A Ctrl-Break seen while waiting is acted on here.
KeyCode waitForKey() {
    if (peeked) {
        const KeyCode code = *peeked;
        peeked.reset();
        return code;
    }
    present();
    int idleTicks = 0;
    for (;;) {
        const bool mayBlank = state.blankDelayTicks != 0 && !displayBlanked();
        const int timeout = mayBlank ? ticksToMs(state.blankDelayTicks - idleTicks) : -1;
        const auto key = keySource().waitKey(timeout);
        if (key) return *key;
        if (platform::breakPending()) {
            if (device.onBreak) {
                device.onBreak();
            } else {
                platform::clearBreak();
            }
            present();
            idleTicks = 0;
            continue;
        }
        if (mayBlank) {
            idleTicks = state.blankDelayTicks;
            setBlanked(true);
        }
    }
}

void resetLastKeyOnOpen() { state.lastKey = 0; }

void linkMenuItems(OpenScreen& screen, FieldNode& menu) {
    std::vector<MenuItemPlace> places;
    for (const MenuItemRecord& item : menu.items) places.push_back({item.row, item.col, item.length});
    const bool wrap = (prefixOf(screen.element(menu.element)).flags & flagWrap) != 0;
    const auto links = menuNeighbours(places, wrap);
    for (std::size_t i = 0; i < links.size(); ++i) {
        menu.items[i].up = links[i].up;
        menu.items[i].down = links[i].down;
        menu.items[i].left = links[i].left;
        menu.items[i].right = links[i].right;
    }
}

}  // namespace

KeyboardState& keyboardState() { return state; }
KeyboardDevice& keyboardDevice() { return device; }

namespace {

void hookIntoScreens() {
    displayState().hooks.screenOpened = resetLastKeyOnOpen;
    displayState().hooks.menuItemsCollected = linkMenuItems;
}

// The hooks are in place before any screen can open. (The display state
// needs no construction at run time, so it is there when this runs.)
const bool hookedAtStart = (hookIntoScreens(), true);

}  // namespace

void resetKeyboard() {
    state = {};
    device = {};
    peeked.reset();
    hookIntoScreens();
}

int ticksToMs(int ticks) {
    // A tick is 65536 / 1193180 of a second.
    return static_cast<int>((static_cast<long long>(ticks) * 65536 * 1000 + 1193179) / 1193180);
}

namespace {

// The next key that is a key: one pressed while the display is blanked
// only brings the display back, and a character the code page cannot hold
// sounds the bell, as typing into a full field does, and is dropped.
KeyCode nextKey() {
    for (;;) {
        const KeyCode code = waitForKey();
        if (displayBlanked()) {
            setBlanked(false);
            continue;
        }
        if (code == platform::keyUnencodable) {
            beep();
            continue;
        }
        if (code != 0) return code;
    }
}

}  // namespace

KeyCode readKey() {
    const KeyCode code = nextKey();
    state.lastKey = code;
    const bool alert = std::any_of(state.alerts.begin(), state.alerts.end(), [code](const AlertRange& r) {
        return r.low != 0 && code >= r.low && code <= r.high;
    });
    state.alertFlag = alert;
    return alert ? KeyCode{platform::keyEnter} : code;
}

KeyCode keyWaiting() {
    if (peeked) return *peeked;
    auto& keys = keySource();
    if (!keys.keyWaiting()) return 0;
    // Taken out without waiting and kept for the next read; bytes that are
    // still short of a whole key count as none yet.
    const auto key = keys.waitKey(0);
    if (!key || *key == 0) return 0;
    if (*key == platform::keyUnencodable) {
        beep();  // as when it is read: nothing is waiting
        return 0;
    }
    peeked = *key;
    return *key;
}

void noticeBreakKey() {
    platform::KeySource* keys = keySourceIfAny();
    if (keys == nullptr || platform::breakPending()) return;
    keys->noticeBreak();
    if (platform::breakPending()) peeked.reset();  // typed ahead of the break
}

void waitUntilKeyPressed() { peeked = nextKey(); }

KeyCode lastKey() { return state.lastKey; }

void setAlertKeys(std::optional<KeyCode> key, std::optional<KeyCode> last) {
    if (!key && !last) {
        state.alerts.fill({});
        return;
    }
    const KeyCode a = key.value_or(*last);
    const KeyCode b = last.value_or(a);
    for (auto& slot : state.alerts) {
        if (slot.low != 0) continue;
        slot = {std::min(a, b), std::max(a, b)};
        return;
    }
}

void beep(std::optional<int> tone, std::optional<int> duration) {
    const int hz = tone.value_or(defaultTone);
    const int hundredths = duration.value_or(defaultDuration);
    if (hz < 0) {
        state.soundOn = hundredths != 0;
        return;
    }
    const int ticks = hundredths * 10 / 55;
    if (hz < 100) {
        pauseTicks(ticks);
        return;
    }
    if (!state.soundOn) return;
    if (device.ringBell) {
        device.ringBell();
    } else if (platform::terminalSessionActive()) {
        // The terminal has only its bell for every tone.
        [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, "\a", 1);
    }
    pauseTicks(ticks);
}

std::uint16_t cursorShapeFor(CursorKind kind) {
    const bool mono = (videoState().videoFlags & videoMonoAdapter) != 0;
    switch (kind) {
        case CursorKind::normal: return mono ? 0x0B0D : 0x0607;
        case CursorKind::numeric: return mono ? 0x020B : 0x0107;
        case CursorKind::insert: return mono ? 0x050D : 0x0407;
        case CursorKind::hidden: break;
    }
    return cursorHidden;
}

std::uint16_t blankDelayForOption(int minutes) {
    if (minutes <= 0) return 0;
    if (minutes > 60) return 65520;
    return static_cast<std::uint16_t>(minutes * 1092);
}

bool pushNumLockOn() {
    const bool stored = state.numLockDepth < maxNumLockStates;
    if (stored) state.numLockStack[static_cast<std::size_t>(state.numLockDepth++)] = state.numLock;
    state.numLock = true;
    return stored;
}

void popNumLock() {
    if (state.numLockDepth == 0) return;
    state.numLock = state.numLockStack[static_cast<std::size_t>(--state.numLockDepth)];
}

}  // namespace cantidex::screen
