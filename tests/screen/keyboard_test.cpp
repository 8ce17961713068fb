/*
 * Drives the key reader, the beeper, the cursor shapes and the Num Lock stack without a real
 * keyboard or display. The fixture plugs a scripted key source and counting callbacks into the
 * shared keyboard device, and the tests then queue keys and look at what readKey returns, what
 * lastKey remembers and which callbacks ran. Keyboard and video state are global, so the fixture
 * resets the keyboard before and after a test.
 */
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/break_flag.h"
#include "platform/headless_presenter.h"
#include "screen/video.h"
#include "support/clean_state.h"

namespace cantidex::screen {
namespace {

using namespace platform;

// The headless presenter's script, with the time limit of every wait noted.
class ScriptKeys : public HeadlessPresenter {
public:
    std::vector<int> timeouts;
    // Notes the limit before passing the call on, so a wait that ends without a key is recorded
    // too.
    std::optional<KeyCode> waitKey(int timeoutMs) override {
        timeouts.push_back(timeoutMs);
        return HeadlessPresenter::waitKey(timeoutMs);
    }
};

class KeyboardTest : public cantidex::testing::CleanStateTest {
protected:
    ScriptKeys keys;
    std::vector<bool> blanking;  // each switch of the display, in order
    int bells = 0;
    int pausedTicks = 0;

    void SetUp() override {
        CleanStateTest::SetUp();
        resetKeyboard();
        // The device receives a pointer to a member and lambdas that capture this, so none of them
        // may be used once the fixture is gone.
        auto& device = keyboardDevice();
        device.keys = &keys;
        device.setBlanked = [this](bool dark) {
            blanking.push_back(dark);
            // The shared video state must already show the new setting when the callback runs.
            EXPECT_EQ(videoState().frame.displayEnabled, !dark);
        };
        device.ringBell = [this] { ++bells; };
        device.pause = [this](int ticks) { pausedTicks += ticks; };
    }
    void TearDown() override {
        resetKeyboard();
        CleanStateTest::TearDown();
    }
};

TEST_F(KeyboardTest, ReadKeyKeepsTheLastKey) {
    keys.addKeys({KeyCode{'a'}, KeyCode{keyF1}});
    EXPECT_EQ(readKey(), 'a');
    EXPECT_EQ(lastKey(), 'a');
    EXPECT_EQ(readKey(), keyF1);
    EXPECT_EQ(lastKey(), keyF1);
}

TEST_F(KeyboardTest, AlertKeysComeBackAsEnterAndLastKeyTellsWhichOne) {
    setAlertKeys(keyCtrlEnter);
    setAlertKeys(keyF4, keyF1);  // a range, given high first
    // F2 lies inside the range F1 to F4 and comes back as Enter; F5 lies outside and comes back as
    // itself.
    keys.addKeys({KeyCode{keyCtrlEnter}, functionKey(2), functionKey(5), KeyCode{keyEnter}});
    EXPECT_EQ(readKey(), keyEnter);
    EXPECT_EQ(lastKey(), keyCtrlEnter);
    EXPECT_TRUE(keyboardState().alertFlag);
    EXPECT_EQ(readKey(), keyEnter);
    EXPECT_EQ(lastKey(), functionKey(2));
    EXPECT_EQ(readKey(), functionKey(5));
    EXPECT_FALSE(keyboardState().alertFlag);
    EXPECT_EQ(readKey(), keyEnter);
    EXPECT_FALSE(keyboardState().alertFlag);  // a real Enter is no alert

    setAlertKeys();
    keys.addKeys({KeyCode{keyCtrlEnter}});
    EXPECT_EQ(readKey(), keyCtrlEnter);
}

TEST_F(KeyboardTest, AFullAlertTableKeepsWhatItHas) {
    // The loop fills the table with sixteen keys, 'b' to 'q'. The seventeenth, 'a', is dropped
    // without pushing out an older one, so 'a' reads as itself and 'q' still reads as Enter.
    for (int i = 1; i <= 16; ++i) setAlertKeys(static_cast<KeyCode>('a' + i));
    setAlertKeys(KeyCode{'a'});
    keys.addKeys({KeyCode{'a'}, KeyCode{'q'}});
    EXPECT_EQ(readKey(), 'a');
    EXPECT_EQ(readKey(), keyEnter);
}

TEST_F(KeyboardTest, AnIdleDisplayGoesDarkAndTheNextKeyOnlyBringsItBack) {
    // The idle entry lets the first wait run out, which darkens the display. Then 'x' lights it
    // again and is swallowed, and 'y' is the key returned.
    keys.addIdle();
    keys.addKeys({'x', 'y'});
    EXPECT_EQ(readKey(), 'y');
    EXPECT_EQ(blanking, (std::vector<bool>{true, false}));
    EXPECT_TRUE(videoState().frame.displayEnabled);
    EXPECT_EQ(lastKey(), 'y');  // the key that brought the display back was not passed on
    // The reader waited the whole blank delay (ten minutes), then for ever.
    ASSERT_GE(keys.timeouts.size(), 2u);
    EXPECT_EQ(keys.timeouts[0], ticksToMs(10920));
    // At about 18.2 ticks a second, 10920 ticks are 600 seconds; the half second of tolerance
    // takes up the rounding.
    EXPECT_NEAR(keys.timeouts[0], 600'000, 500);
    EXPECT_EQ(keys.timeouts[1], -1);
}

TEST_F(KeyboardTest, BlankingOffWaitsForEver) {
    // Option 0 gives a delay of 0 ticks, which the reader turns into the limit -1, a wait without
    // end.
    keyboardState().blankDelayTicks = blankDelayForOption(0);
    keys.addKeys({KeyCode{'x'}});
    EXPECT_EQ(readKey(), 'x');
    EXPECT_EQ(keys.timeouts, std::vector<int>{-1});
    EXPECT_TRUE(blanking.empty());
}

TEST_F(KeyboardTest, CursorShapesFollowTheAdapter) {
    EXPECT_EQ(cursorShapeFor(CursorKind::normal), 0x0607);
    EXPECT_EQ(cursorShapeFor(CursorKind::insert), 0x0407);
    EXPECT_EQ(cursorShapeFor(CursorKind::numeric), 0x0107);
    videoState().videoFlags = videoMonoAdapter;
    EXPECT_EQ(cursorShapeFor(CursorKind::normal), 0x0B0D);
    EXPECT_EQ(cursorShapeFor(CursorKind::insert), 0x050D);
    EXPECT_EQ(cursorShapeFor(CursorKind::hidden), cursorHidden);
}

TEST_F(KeyboardTest, TheBlankDelayOption) {
    EXPECT_EQ(blankDelayForOption(0), 0);
    EXPECT_EQ(blankDelayForOption(1), 1092);
    // A minute counts 1092 ticks, so 60 minutes give 65520. Larger options stay at that value; 61
    // minutes would be 66612, more than 16 bits hold.
    EXPECT_EQ(blankDelayForOption(60), 65520);
    EXPECT_EQ(blankDelayForOption(61), 65520);
    EXPECT_EQ(blankDelayForOption(1000), 65520);
}

TEST_F(KeyboardTest, ABreakWhileWaitingIsActedOnAndTheWaitGoesOn) {
    int breaks = 0;
    keyboardDevice().onBreak = [&] {
        // The handler takes the break flag down itself, and one break must lead to one call.
        ++breaks;
        clearBreak();
    };
    keys.addBreak();  // Ctrl-C while the reader waits
    keys.addKeys({KeyCode{'k'}});
    EXPECT_EQ(readKey(), 'k');
    EXPECT_EQ(breaks, 1);
}

TEST_F(KeyboardTest, KeyWaitingShowsTheKeyWithoutTakingIt) {
    EXPECT_EQ(keyWaiting(), 0);
    keys.addKeys({KeyCode{keyDel}, KeyCode{'z'}});
    EXPECT_EQ(keyWaiting(), keyDel);
    EXPECT_EQ(keyWaiting(), keyDel);
    // Looking ahead leaves lastKey untouched; it changes when readKey takes the key.
    EXPECT_EQ(lastKey(), 0);
    EXPECT_EQ(readKey(), keyDel);
    EXPECT_EQ(readKey(), 'z');
}

TEST_F(KeyboardTest, BeepRingsAndWaitsInWholeTicks) {
    beep();
    EXPECT_EQ(bells, 1);
    // Fractions of a tick are cut off: 0.16 s is 2.9 ticks and counts as 2, 1 s is 18.2 and counts
    // as 18, 0.55 s counts as 10.
    EXPECT_EQ(pausedTicks, 2);  // 16 hundredths
    beep(440, 100);
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(pausedTicks, 2 + 18);
    beep(50, 55);  // below 100 Hz: a silent wait
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(pausedTicks, 2 + 18 + 10);
}

TEST_F(KeyboardTest, TheSoundSwitch) {
    // With a negative frequency the call is a switch, not a tone: a second argument of 0 turns the
    // sound off, 1 turns it on, and neither call rings or waits.
    beep(-1, 0);
    EXPECT_FALSE(keyboardState().soundOn);
    beep();
    EXPECT_EQ(bells, 0);
    EXPECT_EQ(pausedTicks, 0);  // silent and without a wait
    beep(50, 55);
    EXPECT_EQ(pausedTicks, 10);  // the silent wait stays
    beep(-5, 1);
    EXPECT_TRUE(keyboardState().soundOn);
    EXPECT_EQ(bells, 0);
    beep();
    EXPECT_EQ(bells, 1);
}

TEST_F(KeyboardTest, NumLockStackKeepsItsDiscipline) {
    auto& s = keyboardState();
    s.numLock = false;
    std::vector<bool> pushed;
    // Twelve pushes are more than the stack holds; those beyond maxNumLockStates return false and
    // store nothing.
    for (int i = 0; i < 12; ++i) pushed.push_back(pushNumLockOn());
    EXPECT_EQ(std::count(pushed.begin(), pushed.end(), true), maxNumLockStates);
    EXPECT_TRUE(s.numLock);
    // Goes back from the last push to the first and pops just for those that returned true.
    // Balanced like this, the stack ends empty and Num Lock is off again, as before the first
    // push.
    for (int i = 0; i < 12; ++i)
        if (pushed[static_cast<std::size_t>(11 - i)]) popNumLock();
    EXPECT_FALSE(s.numLock);
    EXPECT_EQ(s.numLockDepth, 0);
}

}  // namespace
}  // namespace cantidex::screen
