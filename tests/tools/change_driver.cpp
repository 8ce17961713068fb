// The program the crash tests kill: it opens hymnal 1 of a folder as the
// program does at start, reads which hymns of the change stream it holds,
// and goes on with the stream from a given change, one change after the
// other, until it is killed.
//
//   change_driver DIR SEED FROM [GROUP]
//
// It writes "ready" once the hymnal is open and "ack N" as soon as change
// N has returned, each line in one write to its standard output, a pipe,
// so that whatever it acknowledged before it was killed reaches the test.
// With a GROUP above 1 (FROM a multiple of it), each GROUP changes in turn
// are made as one batch, as an import makes its rows, and acknowledged
// together, in one write, once the batch has ended.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "change_stream.h"
#include "files/change_batch.h"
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

int drive(const std::string& dir, std::uint32_t seed, std::uint64_t from, std::uint64_t group) {
    if (chdir(dir.c_str()) != 0) {
        std::perror(dir.c_str());
        return 2;
    }
    tool::ToolHymnal hymnal(1);
    if (!hymnal.openAsAtStart()) return 2;
    testing::StreamHymnal opened{hymnal.file, hymnal.record, {}};
    testing::StreamHymns hymns = testing::readStreamHymns(opened);
    say("ready");
    for (std::uint64_t index = from; index < from + longestRun; index += group) {
        if (group > 1) files::beginBatch(hymnal.file);
        std::string acks;
        for (std::uint64_t k = 0; k < group; ++k) {
            const testing::StreamStep step = testing::streamStep(seed, index + k, hymns);
            testing::performStep(opened, step);
            testing::applyStep(hymns, step);
            acks += (k == 0 ? "" : "\n") + std::string("ack ") + std::to_string(index + k);
        }
        if (group > 1) files::commitBatch(hymnal.file);
        say(acks);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: change_driver DIR SEED FROM [GROUP]\n");
        return 2;
    }
    try {
        const std::uint64_t group = argc == 5 ? std::max<std::uint64_t>(1, std::stoull(argv[4])) : 1;
        return drive(argv[1], static_cast<std::uint32_t>(std::stoul(argv[2])), std::stoull(argv[3]), group);
    } catch (const cantidex::platform::ProgramExit& end) {
        std::fputs(end.report.c_str(), stderr);
        return end.exitCode;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "change_driver: %s\n", failure.what());
        return 3;
    }
}
