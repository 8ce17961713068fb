#pragma once
// Runs the real cantidex-tool on real hymnal files in the test's working
// folder, its output caught for the test to read.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "files/data_file.h"
#include "files/open_close.h"
#include "support/declared_file.h"
#include "support/working_folder.h"

namespace cantidex::tool {

using cantidex::testing::DeclaredFile;
using cantidex::testing::readWholeFile;

// The lines of a command's output, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct ToolRun {
    int exitCode = -1;  // -1 when a signal ended the tool
    int signal = 0;     // the signal that ended it; SIGALRM when it ran out of time
    std::string out;
    std::string err;
};

class ToolTest : public cantidex::testing::WorkingFolderTest {
protected:
    // Runs the tool with these arguments, its output caught in files of
    // the scratch folder. With a time limit, a tool still running after that
    // many seconds is ended by SIGALRM, so that a hang fails the test.
    ToolRun runTool(const std::vector<std::string>& arguments, unsigned timeLimitSeconds = 0) {
        return runToolWith(ToolStreams{}, arguments, timeLimitSeconds);
    }

    // The same on the hymnals of the scratch folder, named by --dir.
    ToolRun runToolOnFolder(const std::vector<std::string>& arguments, unsigned timeLimitSeconds = 0) {
        std::vector<std::string> all{"--dir", folder.path()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runTool(all, timeLimitSeconds);
    }

    // Where the tool's standard input comes from and its standard output
    // goes, when not from nothing and into the caught output.
    struct ToolStreams {
        std::string input;   // a file read as the standard input
        std::string output;  // a file (such as /dev/full) written as the standard output
        rlim_t fileSizeLimit = 0;  // when not 0, no file can grow past this many bytes: a write there fails
    };

    ToolRun runToolWith(const ToolStreams& streams, const std::vector<std::string>& arguments,
                        unsigned timeLimitSeconds = 0) {
        const std::string outPath = streams.output.empty() ? folder.file("tool.out") : streams.output;
        const std::string errPath = folder.file("tool.err");
        if (streams.output.empty()) std::remove(outPath.c_str());
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (!streams.input.empty()) dup2(open(streams.input.c_str(), O_RDONLY), 0);
            dup2(out, 1);
            dup2(err, 2);
            if (timeLimitSeconds != 0) alarm(timeLimitSeconds);  // kept across exec
            if (streams.fileSizeLimit != 0) {
                // A write past the limit then fails with EFBIG instead of ending the tool.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{streams.fileSizeLimit, streams.fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char*> argv{const_cast<char*>(CANTIDEX_TOOL_PATH)};
            for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(CANTIDEX_TOOL_PATH, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ToolRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.out = streams.output.empty() ? readWholeFile(outPath) : std::string();
        run.err = readWholeFile(errPath);
        return run;
    }

    // Hymnal 1 with that many titled hymns, written through the record
    // layer, closed.
    void writeHymnal(int count) {
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
        ASSERT_EQ(files::CREATE(hymns.file), 0);
        hymnal::HymnRecord hymn;
        for (int i = 0; i < count; ++i) {
            hymn.setText(hymnal::HymnField::TITLE, "Hymn " + std::to_string((i * 7919) % 1000));
            std::copy(hymn.bytes.begin(), hymn.bytes.end(), hymns.record.begin());
            hymns.file.currentPrefix = {files::recAdded, 0};
            files::writeRecord(hymns.file, 0);
        }
        files::writeHeader(hymns.file);
        files::CLOSE(hymns.file);
    }
};

}  // namespace cantidex::tool
