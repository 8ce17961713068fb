#pragma once
// The console of the program: the terminal set up for the screen engine,
// its cells presented there and its keys read from there.

#include <memory>

namespace cantidex::screen {

class Console {
public:
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Sets the terminal up and wires the screen engine to it: the display
    // mode from the terminal's colours (with VORVID and option F), the
    // presenter, the key source, the bell and Ctrl-C. False when standard
    // input is not a terminal.
    bool start();

    // Lets the terminal go: the keyboard protocols off, the screen, the
    // cursor and the terminal's modes as they were.
    void stop();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace cantidex::screen
