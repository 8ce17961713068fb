#pragma once
// A program running in a real terminal: a tmux server of its own, one
// 80 x 25 pane, keys sent as a person types them, and the pane read back as
// a person sees it. The server goes with the object.

#include <chrono>
#include <string>
#include <vector>

namespace cantidex::testing {

class TmuxSession {
public:
    // Starts `command` (a program and its arguments, run without a shell)
    // in `folder`, with extended keys on so that Ctrl-Enter and the like
    // reach it once it asks for them.
    TmuxSession(const std::vector<std::string>& command, const std::string& folder);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // tmux key names ("Enter", "C-Enter", "Down", "F1") pressed in turn.
    void press(const std::vector<std::string>& keys);
    // Text typed as it stands.
    void type(const std::string& text);

    // The 25 lines of the pane; with colours, the escape sequences for them.
    std::vector<std::string> screen(bool colours = false);
    // Waits until `text` is on the screen; false when it never came.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Waits until the screen holds still for `quiet`, and returns it.
    std::vector<std::string> settled(std::chrono::milliseconds quiet = std::chrono::milliseconds(150));
    // Whether the program has ended.
    bool ended();

private:
    std::string run(const std::vector<std::string>& arguments, bool capture);
    std::string socket_;
};

}  // namespace cantidex::testing
