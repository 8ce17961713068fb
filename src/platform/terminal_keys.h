#pragma once
// Keys from a real terminal: the bytes it sends on a file descriptor,
// decoded into key codes, with a lone Esc told from the start of a sequence
// by a short quiet time. Ctrl-C is not a key: it raises the break flag, as
// an interrupt signal from outside does.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/key_input.h"

namespace cantidex::platform {

// How long the terminal must stay quiet after an Esc before it counts as the
// Esc key: ESCDELAY milliseconds when that is set to a number (0 to 10000),
// else 50.
int escDelayFromEnvironment();
int parseEscDelay(const char* value);

// The options that fit the terminal: the family from TERM, the erase byte
// from the terminal's settings on fd (when it is a terminal).
DecoderOptions decoderOptionsFor(int fd, std::string_view term);

class TerminalKeySource : public KeySource {
public:
    TerminalKeySource(int fd, DecoderOptions options, int escDelayMs);

    std::optional<KeyCode> waitKey(int timeoutMs) override;
    bool keyWaiting() override;
    void noticeBreak() override;

private:
    using Clock = std::chrono::steady_clock;

    // Reads what the terminal has sent, waiting up to waitMs (0: not at all,
    // negative: until something comes). False when the wait ended with
    // nothing read.
    bool readInput(int waitMs);
    // Takes keys out of the bytes read so far; Ctrl-C raises the break flag.
    std::optional<KeyCode> decodeBuffered();
    bool quietSinceLastByte() const;
    int msUntilQuiet() const;

    int fd_;
    DecoderOptions options_;
    int escDelayMs_;
    std::vector<std::uint8_t> buffer_;
    std::optional<KeyCode> waiting_;
    Clock::time_point lastByte_{};
};

// Readies key input for the terminal on inputFd before the terminal
// session starts: registers the keyboard protocol sequences with the
// session (they are written at its start and end) and installs the
// interrupt handler. Gives the options to decode that terminal's keys with.
DecoderOptions prepareTerminalKeys(int inputFd);

// SIGINT raises the break flag (and wakes a TerminalKeySource that is
// waiting) instead of ending the program. Installing twice is harmless;
// removing puts the former handler back.
void installInterruptHandler();
void removeInterruptHandler();

// The sequences that ask the terminal to report the keys it otherwise
// sends like others (Ctrl-Enter as Enter, Ctrl-Esc as Esc ...): xterm's
// modifyOtherKeys level 2 and the kitty keyboard protocol's
// "disambiguate" level, and the sequences that switch both off again.
// kitty keeps its level per screen, so the start sequence is written after
// switching to the alternate screen and the exit sequence before leaving
// it. The Linux console knows neither: nothing is written there.
std::string_view keyboardProtocolsOn(TerminalFamily family);
std::string_view keyboardProtocolsOff(TerminalFamily family);

}  // namespace cantidex::platform
