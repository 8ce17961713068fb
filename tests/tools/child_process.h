#pragma once
// A program run as a child process and killed with SIGKILL after a delay,
// as a crash would end it: its standard output comes through a pipe, so
// whatever it wrote before it died can still be read afterwards.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace cantidex::tool {

struct KilledRun {
    std::string out;       // all it wrote to its standard output
    bool killed = false;   // it was still running when the kill came
    int exitCode = -1;     // how it ended by itself, when it did
};

namespace child_process_detail {

inline void readInto(int fd, std::string& out, const char* until) {
    char buffer[4096];
    for (;;) {
        if (until != nullptr && out.find(until) != std::string::npos) return;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace child_process_detail

// Runs the command (a program path and its arguments), its standard error
// to `errPath`. With `afterLine`, the delay starts once that line has
// come; else it starts at once. Then the child is killed and waited for.
inline KilledRun runAndKill(const std::vector<std::string>& command, const std::string& errPath,
                            std::chrono::microseconds delay, const char* afterLine = nullptr) {
    int pipeEnds[2];
    KilledRun run;
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(pipeEnds[1], 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (afterLine != nullptr) child_process_detail::readInto(pipeEnds[0], run.out, afterLine);
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    child_process_detail::readInto(pipeEnds[0], run.out, nullptr);
    close(pipeEnds[0]);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace cantidex::tool
