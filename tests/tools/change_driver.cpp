// The program the crash tests kill: it opens hymnal 1 of a folder as the
// program does at start, reads which hymns of the change stream it holds,
// and goes on with the stream from a given change, one change after the
// other, until it is killed.
//
//   change_driver DIR SEED FROM
//
// It writes "ready" once the hymnal is open and "ack N" as soon as change
// N has returned, each line in one write to its standard output, a pipe,
// so that whatever it acknowledged before it was killed reaches the test.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "change_stream.h"
#include "platform/program_exit.h"
#include "tools/tool_support.h"

namespace {

using namespace cantidex;

// Changes beyond this many end the run; the tests kill it long before.
constexpr std::uint64_t longestRun = 1000000;

void say(const std::string& line) {
    const std::string text = line + "\n";
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

int drive(const std::string& dir, std::uint32_t seed, std::uint64_t from) {
    if (chdir(dir.c_str()) != 0) {
        std::perror(dir.c_str());
        return 2;
    }
    tool::ToolHymnal hymnal(1);
    if (!hymnal.openAsAtStart()) return 2;
    testing::StreamHymnal opened{hymnal.file, hymnal.record, {}};
    testing::StreamHymns hymns = testing::readStreamHymns(opened);
    say("ready");
    for (std::uint64_t index = from; index < from + longestRun; ++index) {
        const testing::StreamStep step = testing::streamStep(seed, index, hymns);
        testing::performStep(opened, step);
        testing::applyStep(hymns, step);
        say("ack " + std::to_string(index));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: change_driver DIR SEED FROM\n");
        return 2;
    }
    try {
        return drive(argv[1], static_cast<std::uint32_t>(std::stoul(argv[2])), std::stoull(argv[3]));
    } catch (const cantidex::platform::ProgramExit& end) {
        std::fputs(end.report.c_str(), stderr);
        return end.exitCode;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "change_driver: %s\n", failure.what());
        return 3;
    }
}
