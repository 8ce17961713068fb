#pragma once
// Where keys come from: the terminal, or a test's script. Keys arrive as the
// program's 16-bit key codes (characters 0-255 in code page 437, special
// keys from 256, function keys from 2049).

#include <cstdint>
#include <optional>

namespace cantidex::platform {

using KeyCode = std::uint16_t;

class KeySource {
public:
    virtual ~KeySource() = default;

    // Waits up to timeoutMs milliseconds (negative: without limit) for a key.
    // No key in that time, or a break raised while waiting, gives nullopt.
    virtual std::optional<KeyCode> waitKey(int timeoutMs) = 0;

    // Whether a key is waiting to be read, without taking it.
    virtual bool keyWaiting() = 0;

    // Looks, without waiting, through what has been typed and not yet read
    // for the break key, so that it is acted on at the next safe point even
    // when no key is read before then. When it is there it raises the break
    // flag and the keys typed ahead of it are dropped, as a PC emptied its
    // keyboard buffer on Ctrl-Break; the keys after it stay to be read.
    virtual void noticeBreak() {}
};

}  // namespace cantidex::platform
