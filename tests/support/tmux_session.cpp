/*
 * Drives a private tmux server by starting the tmux client once for each command. Commands pass
 * through run, which names the session's own socket, to runTmux, which spawns the client, collects
 * its output if asked and reaps it. The constructor sets the server's options and opens the
 * session in a single command list, and the destructor kills the server. The waiting functions
 * poll fresh captures of the pane; no screen contents are kept between calls.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace cantidex::testing {

namespace {

// Numbers the sessions of this process; with the process number it makes each socket name unique,
// so that tests running side by side do not share a server.
std::atomic<int> sessions{0};

// Runs tmux with the arguments (no shell), returning what it printed. The
// command that starts the server must not capture: the server would keep
// the pipe open for as long as it runs.
std::string runTmux(const std::vector<std::string>& arguments, bool capture) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added, so the write end is closed only after it has
    // been duplicated onto standard output.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> argv;
    std::vector<std::string> all = {"tmux"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // argv points into the strings of `all`, which must therefore be complete by now and outlive
    // the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the return value, not in errno.
    const int failed = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start tmux");
    }
    std::string text;
    char chunk[4096];
    // read reports the end only when no write end is left open, which is why the parent has closed
    // its own. Without capture nobody writes to the pipe, and the text stays empty.
    ssize_t got;
    while ((got = ::read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace

TmuxSession::TmuxSession(const std::vector<std::string>& command, const std::string& folder,
                         const TmuxSettings& settings)
    : socket_("cantidex-test-" + std::to_string(::getpid()) + "-" + std::to_string(sessions++)) {
    // The options come before new-session because the pane takes its TERM when it is created. -f
    // /dev/null keeps the user's own configuration out, remain-on-exit leaves a dead pane to be
    // asked for its status, and with the status line off the pane has all 25 rows. Each ";" is an
    // argument of its own, which tmux reads as a command separator.
    std::vector<std::string> arguments = {"-f", "/dev/null", "start-server", ";", "set", "-g", "remain-on-exit", "on",
                                          ";", "set", "-g", "status", "off"};
    if (settings.extendedKeys) arguments.insert(arguments.end(), {";", "set", "-s", "extended-keys", "on"});
    if (!settings.terminal.empty())
        arguments.insert(arguments.end(), {";", "set", "-g", "default-terminal", settings.terminal});
    arguments.insert(arguments.end(), {";", "new-session", "-d", "-x", "80", "-y", "25", "-c", folder});
    arguments.insert(arguments.end(), command.begin(), command.end());
    run(arguments, false);
}

TmuxSession::~TmuxSession() { run({"kill-server"}, false); }

std::string TmuxSession::run(const std::vector<std::string>& arguments, bool capture) {
    std::vector<std::string> all = {"-L", socket_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runTmux(all, capture);
}

void TmuxSession::press(const std::vector<std::string>& keys) {
    for (const auto& key : keys) run({"send-keys", key}, false);
}

// -l sends the characters literally; without it the text "Enter" would press the key.
void TmuxSession::type(const std::string& text) { run({"send-keys", "-l", text}, false); }

void TmuxSession::resize(int cols, int rows) {
    run({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)}, false);
}

std::string TmuxSession::capture(bool colours) {
    // -N keeps the trailing spaces of each row, so column positions hold to the end of the line.
    std::vector<std::string> arguments = {"capture-pane", "-p", "-N"};
    if (colours) arguments.push_back("-e");
    return run(arguments, true);
}

std::vector<std::string> TmuxSession::screen(bool colours) { return lines(capture(colours)); }

bool TmuxSession::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the clock, so the condition is tried at least once even with a limit of
        // zero.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds limit) {
    // Rows are separated by newlines in the capture, so text that wraps onto a second row is not
    // found.
    return waitUntil([&] { return capture().find(text) != std::string::npos; }, limit);
}

bool TmuxSession::waitForGone(const std::string& text, std::chrono::milliseconds limit) {
    return waitUntil([&] { return capture().find(text) == std::string::npos; }, limit);
}

std::vector<std::string> TmuxSession::settled(std::chrono::milliseconds quiet) {
    auto last = screen();
    // Still means two equal captures, `quiet` apart. A screen that keeps changing is given up on
    // after 100 rounds, at least 15 seconds with the default, and its last state is returned.
    for (int tries = 0; tries < 100; ++tries) {
        std::this_thread::sleep_for(quiet);
        auto now = screen();
        if (now == last) return now;
        last = std::move(now);
    }
    return last;
}

bool TmuxSession::ended() { return run({"display-message", "-p", "#{pane_dead}"}, true).starts_with("1"); }

bool TmuxSession::waitForEnd(std::chrono::milliseconds limit) {
    return waitUntil([&] { return ended(); }, limit);
}

std::string TmuxSession::paneStatus() { return run({"display-message", "-p", "#{pane_dead} #{pane_dead_status}"}, true); }

std::string TmuxSession::panePid() { return run({"display-message", "-p", "#{pane_pid}"}, true); }

}  // namespace cantidex::testing
