#include "platform/terminal_keys.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/break_flag.h"
#include "platform/key_codes.h"
#include "platform/program_exit.h"
#include "support/clean_state.h"

namespace cantidex::platform {
namespace {

using namespace std::chrono_literals;

// The terminal's side is a pipe: what the test writes, the source reads.
class TerminalKeysTest : public cantidex::testing::CleanStateTest {
protected:
    int fds[2] = {-1, -1};
    static constexpr int escDelayMs = 40;

    void SetUp() override {
        CleanStateTest::SetUp();
        ASSERT_EQ(::pipe(fds), 0);
    }
    void TearDown() override {
        removeInterruptHandler();
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        CleanStateTest::TearDown();
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    TerminalKeySource source() const { return TerminalKeySource(fds[0], {}, escDelayMs); }
};

TEST_F(TerminalKeysTest, ReadsKeysAsTheyCome) {
    auto keys = source();
    send("a\x1b[A\xC3\xA9");
    EXPECT_EQ(keys.waitKey(1000), KeyCode{'a'});
    EXPECT_EQ(keys.waitKey(1000), KeyCode{keyUp});
    EXPECT_EQ(keys.waitKey(1000), KeyCode{0x82});
    EXPECT_EQ(keys.waitKey(30), std::nullopt);
}

TEST_F(TerminalKeysTest, ALoneEscIsTheEscKeyOnceTheTerminalIsQuiet) {
    auto keys = source();
    send("\x1b");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(keys.waitKey(1000), KeyCode{keyEsc});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(escDelayMs));
}

TEST_F(TerminalKeysTest, ASequenceSplitAcrossReadsIsOneKey) {
    auto keys = source();
    std::thread terminal([this] {
        send("\x1b");
        std::this_thread::sleep_for(10ms);
        send("[1;5C");
    });
    EXPECT_EQ(keys.waitKey(1000), KeyCode{keyCtrlRight});
    terminal.join();
}

TEST_F(TerminalKeysTest, EscPressedTwiceQuicklyIsTwoEscKeys) {
    auto keys = source();
    send("\x1b\x1b");
    EXPECT_EQ(keys.waitKey(1000), KeyCode{keyEsc});
    EXPECT_EQ(keys.waitKey(1000), KeyCode{keyEsc});
}

TEST_F(TerminalKeysTest, BytesThatAreNoKeyAreSkippedAndACharacterOutsideTheCodePageIsTheUnencodableKey) {
    auto keys = source();
    send("\x1b[?1u\xE2\x82\xAC" "b");
    EXPECT_EQ(keys.waitKey(1000), KeyCode{keyUnencodable});  // the €, after the terminal's reply, which is none
    EXPECT_EQ(keys.waitKey(1000), KeyCode{'b'});
}

TEST_F(TerminalKeysTest, CtrlCRaisesTheBreakFlagInsteadOfBeingAKey) {
    auto keys = source();
    send("\x03x");
    EXPECT_EQ(keys.waitKey(1000), std::nullopt);
    EXPECT_TRUE(takeBreak());
    EXPECT_EQ(keys.waitKey(1000), KeyCode{'x'});
}

TEST_F(TerminalKeysTest, APendingBreakEndsTheWaitAtOnce) {
    auto keys = source();
    raiseBreak();
    send("x");
    EXPECT_EQ(keys.waitKey(-1), std::nullopt);
    clearBreak();
    EXPECT_EQ(keys.waitKey(1000), KeyCode{'x'});
}

TEST_F(TerminalKeysTest, AnInterruptSignalRaisesTheBreakFlagAndEndsTheWait) {
    installInterruptHandler();
    auto keys = source();
    std::thread outside([] {
        std::this_thread::sleep_for(30ms);
        ::kill(::getpid(), SIGINT);
    });
    EXPECT_EQ(keys.waitKey(-1), std::nullopt);  // without the flag this would wait for ever
    outside.join();
    EXPECT_TRUE(breakPending());
}

TEST_F(TerminalKeysTest, KeyWaitingLooksWithoutTakingTheKey) {
    auto keys = source();
    EXPECT_FALSE(keys.keyWaiting());
    send("\x1b[3~");
    EXPECT_TRUE(keys.keyWaiting());
    EXPECT_TRUE(keys.keyWaiting());
    EXPECT_EQ(keys.waitKey(0), KeyCode{keyDel});
    EXPECT_FALSE(keys.keyWaiting());
    send("\x1b[I");  // a focus report is taken out, and is no key
    EXPECT_FALSE(keys.keyWaiting());
}

// Ctrl-C typed while the program reads no keys is found among what is
// waiting; what was typed ahead of it goes, what came after it stays.
TEST_F(TerminalKeysTest, ABreakKeyIsNoticedAmongTheKeysNotYetRead) {
    struct Case {
        const char* what;
        std::string typed;
        bool breaks;
        std::vector<KeyCode> keysLeft;
    };
    const std::vector<Case> cases{
        {"no break: every key stays", "ab\x1b[A", false, {'a', 'b', keyUp}},
        {"Ctrl-C after keys", "ab\x03" "c", true, {'c'}},
        {"Ctrl-C as the kitty protocol sends it", "x\x1b[99;5uy", true, {'y'}},
        {"a sequence still coming is left alone", "a\x1b[1;5", false, {'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto keys = source();
        send(c.typed);
        keys.noticeBreak();
        EXPECT_EQ(takeBreak(), c.breaks);
        for (const KeyCode expected : c.keysLeft) EXPECT_EQ(keys.waitKey(0), expected);
        // Whatever is left over goes before the next case.
        while (keys.waitKey(2 * escDelayMs)) {
        }
    }
}

TEST_F(TerminalKeysTest, AKeyAlreadyLookedAtGoesWithTheBreakTypedAfterIt) {
    auto keys = source();
    send("a");
    EXPECT_TRUE(keys.keyWaiting());
    send("\x03");
    keys.noticeBreak();
    EXPECT_TRUE(takeBreak());
    EXPECT_EQ(keys.waitKey(0), std::nullopt);
}

TEST_F(TerminalKeysTest, AClosedTerminalEndsTheProgram) {
    auto keys = source();
    ::close(fds[1]);
    fds[1] = -1;
    EXPECT_THROW(keys.waitKey(1000), ProgramExit);
}

TEST(EscDelay, ComesFromEscdelayInMilliseconds) {
    EXPECT_EQ(parseEscDelay(nullptr), 50);
    EXPECT_EQ(parseEscDelay(""), 50);
    EXPECT_EQ(parseEscDelay("25"), 25);
    EXPECT_EQ(parseEscDelay("0"), 0);
    EXPECT_EQ(parseEscDelay("10000"), 10000);
    EXPECT_EQ(parseEscDelay("10001"), 50);
    EXPECT_EQ(parseEscDelay("-5"), 50);
    EXPECT_EQ(parseEscDelay("12ms"), 50);
}

TEST(KeyboardProtocols, SwitchedOnAndOffExceptOnTheLinuxConsole) {
    EXPECT_EQ(keyboardProtocolsOn(TerminalFamily::xterm), "\x1b[>4;2m\x1b[>1u");
    EXPECT_EQ(keyboardProtocolsOff(TerminalFamily::xterm), "\x1b[<u\x1b[>4;0m");
    EXPECT_EQ(keyboardProtocolsOn(TerminalFamily::rxvt), keyboardProtocolsOn(TerminalFamily::xterm));
    EXPECT_TRUE(keyboardProtocolsOn(TerminalFamily::linuxConsole).empty());
    EXPECT_TRUE(keyboardProtocolsOff(TerminalFamily::linuxConsole).empty());
}

}  // namespace
}  // namespace cantidex::platform
