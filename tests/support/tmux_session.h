#pragma once
// A program running in a real terminal: a tmux server of its own, one
// 80 x 25 pane, keys sent as a person types them, and the pane read back as
// a person sees it. The server goes with the object.
//
// Nothing here sleeps for a fixed time: keys go at once, and a test waits
// for what they should lead to (waitFor, waitUntil), each wait polling the
// pane up to a generous limit. A key whose meaning depends on the one before
// having been read (a lone Esc, told from the start of a sequence by a
// timeout) is pressed once the screen shows the one before has come through.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace cantidex::testing {

// How long a wait polls before it gives up: generous, since a loaded
// machine running the sanitizers is slow; a passing test never waits it out.
inline constexpr std::chrono::milliseconds tmuxWaitLimit = std::chrono::seconds(10);

struct TmuxSettings {
    // Ctrl-Enter and the like reach a program once it asks for them (the
    // server's extended-keys); off, every key arrives as plain bytes.
    bool extendedKeys = true;
    // The pane's TERM (the server's default-terminal); empty for tmux's own.
    std::string terminal;
};

class TmuxSession {
public:
    // Starts `command` (a program and its arguments, run without a shell)
    // in `folder`.
    TmuxSession(const std::vector<std::string>& command, const std::string& folder, const TmuxSettings& settings = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // tmux key names ("Enter", "C-Enter", "Down", "F1") pressed in turn.
    void press(const std::vector<std::string>& keys);
    // Text typed as it stands.
    void type(const std::string& text);
    // The window made cols x rows, as a person resizing the terminal does.
    void resize(int cols, int rows);

    // What the pane shows, as tmux prints it: one line per row, each ended
    // by a newline; with colours, the escape sequences for them.
    std::string capture(bool colours = false);
    // The 25 lines of the pane; with colours, the escape sequences for them.
    std::vector<std::string> screen(bool colours = false);

    // Polls until `condition` holds; false when it never did within the limit.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = tmuxWaitLimit);
    // Waits until `text` is on the screen; false when it never came.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = tmuxWaitLimit);
    // Waits until `text` is nowhere on the screen; false when it stayed.
    bool waitForGone(const std::string& text, std::chrono::milliseconds limit = tmuxWaitLimit);
    // Waits until the screen holds still for `quiet`, and returns it.
    std::vector<std::string> settled(std::chrono::milliseconds quiet = std::chrono::milliseconds(150));

    // Whether the program has ended; waitForEnd waits until it has.
    bool ended();
    bool waitForEnd(std::chrono::milliseconds limit = tmuxWaitLimit);
    // Whether the pane is dead and its exit status, as tmux prints them with
    // a newline: "1 0\n" for a program that ended with 0 ("1 \n" when tmux
    // 3.3 has marked the pane dead before it has the status), "0 \n" while
    // it runs.
    std::string paneStatus();
    // The process number of the pane's program, as tmux prints it.
    std::string panePid();

private:
    std::string run(const std::vector<std::string>& arguments, bool capture);
    std::string socket_;
};

}  // namespace cantidex::testing
