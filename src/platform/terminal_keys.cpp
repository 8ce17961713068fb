#include "platform/terminal_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <span>

#include "platform/break_flag.h"
#include "platform/key_codes.h"
#include "platform/program_exit.h"
#include "platform/terminal_session.h"

namespace cantidex::platform {

namespace {

constexpr int defaultEscDelayMs = 50;

// The self-pipe by which the interrupt handler wakes a waiting reader.
int wakeRead = -1;
int wakeWrite = -1;
bool handlerInstalled = false;
struct sigaction formerAction {};

extern "C" void onInterrupt(int) {
    const int saved = errno;
    raiseBreak();
    if (wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakeWrite, &byte, 1);
    }
    errno = saved;
}

void drainWakePipe() {
    if (wakeRead < 0) return;
    char sink[64];
    while (::read(wakeRead, sink, sizeof sink) > 0) {
    }
}

}  // namespace

int parseEscDelay(const char* value) {
    if (value == nullptr || *value == '\0') return defaultEscDelayMs;
    long ms = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return defaultEscDelayMs;
        ms = ms * 10 + (*c - '0');
        if (ms > 10000) return defaultEscDelayMs;
    }
    return static_cast<int>(ms);
}

int escDelayFromEnvironment() { return parseEscDelay(std::getenv("ESCDELAY")); }

DecoderOptions decoderOptionsFor(int fd, std::string_view term) {
    DecoderOptions options;
    options.family = terminalFamily(term);
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0 && settings.c_cc[VERASE] == 0x08) options.eraseByte = 0x08;
    return options;
}

TerminalKeySource::TerminalKeySource(int fd, DecoderOptions options, int escDelayMs)
    : fd_(fd), options_(options), escDelayMs_(escDelayMs) {}

bool TerminalKeySource::quietSinceLastByte() const { return msUntilQuiet() == 0; }

int TerminalKeySource::msUntilQuiet() const {
    const auto quietAt = lastByte_ + std::chrono::milliseconds(escDelayMs_);
    const auto now = Clock::now();
    if (now >= quietAt) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(quietAt - now).count());
}

bool TerminalKeySource::readInput(int waitMs) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    const nfds_t count = wakeRead >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, waitMs);
    if (ready <= 0) return false;  // nothing, or a signal came (EINTR)
    if (count == 2 && (fds[1].revents & POLLIN) != 0) drainWakePipe();
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
    std::uint8_t chunk[256];
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got > 0) {
        buffer_.insert(buffer_.end(), chunk, chunk + got);
        lastByte_ = Clock::now();
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    // The terminal has gone away: nobody is left to press a key. The files
    // are complete after every operation, so the program can end here.
    throw ProgramExit(255, "the terminal has closed");
}

std::optional<KeyCode> TerminalKeySource::decodeBuffered() {
    while (!buffer_.empty()) {
        const Decoded d = decodeKey(buffer_, quietSinceLastByte(), options_);
        if (d.status == DecodeStatus::needMore) return std::nullopt;
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(d.length));
        if (d.status == DecodeStatus::noCode) continue;
        if (d.code == keyCtrlC) {
            raiseBreak();  // the keys after it wait until the break is dealt with
            return std::nullopt;
        }
        return d.code;
    }
    return std::nullopt;
}

std::optional<KeyCode> TerminalKeySource::waitKey(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (waiting_) {
            const KeyCode code = *waiting_;
            waiting_.reset();
            return code;
        }
        if (breakPending()) return std::nullopt;
        while (readInput(0)) {
        }
        if (auto code = decodeBuffered()) return code;
        if (breakPending()) return std::nullopt;

        int waitMs = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            waitMs = static_cast<int>(left);
        }
        // Bytes that may still become a longer key: wait no longer than the
        // quiet time, after which they count as they stand.
        if (!buffer_.empty()) {
            const int quiet = msUntilQuiet();
            if (waitMs < 0 || quiet < waitMs) waitMs = quiet;
        }
        readInput(waitMs);
        serviceResize();  // a resize ends the wait; the frame is drawn anew
    }
}

bool TerminalKeySource::keyWaiting() {
    if (waiting_) return true;
    while (readInput(0)) {
    }
    waiting_ = decodeBuffered();
    // Bytes short of a whole sequence are reported as a key on the way: they
    // become one (or nothing) within the quiet time.
    return waiting_.has_value() || !buffer_.empty();
}

void TerminalKeySource::noticeBreak() {
    while (readInput(0)) {
    }
    // Decoded in place, without taking anything: unless a Ctrl-C is among
    // the whole keys, every byte stays where it is.
    const std::span<const std::uint8_t> bytes(buffer_);
    const bool quiet = quietSinceLastByte();
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = decodeKey(bytes.subspan(at), quiet, options_);
        if (d.status == DecodeStatus::needMore) return;
        at += d.length;
        if (d.status == DecodeStatus::key && d.code == keyCtrlC) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
            waiting_.reset();
            raiseBreak();
            return;
        }
    }
}

void installInterruptHandler() {
    if (handlerInstalled) return;
    int fds[2];
    if (::pipe(fds) == 0) {
        for (const int fd : fds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait for a key ends at once
    ::sigaction(SIGINT, &action, &formerAction);
    handlerInstalled = true;
}

void removeInterruptHandler() {
    if (!handlerInstalled) return;
    ::sigaction(SIGINT, &formerAction, nullptr);
    handlerInstalled = false;
    if (wakeRead >= 0) ::close(wakeRead);
    if (wakeWrite >= 0) ::close(wakeWrite);
    wakeRead = wakeWrite = -1;
}

DecoderOptions prepareTerminalKeys(int inputFd) {
    const char* term = std::getenv("TERM");
    const DecoderOptions options = decoderOptionsFor(inputFd, term ? term : "");
    setKeyboardProtocolSequences(keyboardProtocolsOn(options.family), keyboardProtocolsOff(options.family));
    installInterruptHandler();
    return options;
}

std::string_view keyboardProtocolsOn(TerminalFamily family) {
    if (family == TerminalFamily::linuxConsole) return {};
    return "\x1b[>4;2m\x1b[>1u";
}

std::string_view keyboardProtocolsOff(TerminalFamily family) {
    if (family == TerminalFamily::linuxConsole) return {};
    return "\x1b[<u\x1b[>4;0m";
}

}  // namespace cantidex::platform
