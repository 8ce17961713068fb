#pragma once
// A hymnal folder looked at as a user would after a crash: hymnal 1 is
// opened as the program and the tool's changing commands open it at start
// (which finishes what an interrupted change left), then the real tool
// lists it (`list 1`), checks it (`verify 1` must find 0 problems) and
// writes every hymn out (`export 1`). What list and export show must agree.

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "change_stream.h"
#include "platform/program_exit.h"
#include "tool_run.h"
#include "tools/csv.h"
#include "tools/tool_support.h"

namespace cantidex::tool {

using cantidex::testing::HymnFields;
using cantidex::testing::StreamHymns;

// What the tool showed of hymnal 1 in one folder.
struct SeenHymnal {
    std::vector<std::string> problems;  // why it is not a sound hymnal; empty when it is
    std::vector<HymnFields> rows;       // export's rows, in key order
    std::vector<std::uint32_t> records; // the record of each row, as list gives it
};

// The stream's hymns among the rows, by id, and the record of each.
struct SeenStreamHymns {
    StreamHymns hymns;
    std::map<std::uint32_t, std::uint32_t> recordOfId;
};

inline std::string firstLines(const std::string& text, std::size_t count) {
    std::istringstream in(text);
    std::string kept;
    std::string line;
    for (std::size_t n = 0; n < count && std::getline(in, line); ++n) kept += (n == 0 ? "" : " | ") + line;
    return kept;
}

inline std::string titleOf(const HymnFields& fields) { return fields[static_cast<std::size_t>(hymnal::HymnField::TITLE)]; }

// The differences between two sets of hymns, at most `limit` of them.
inline std::string differencesBetween(const StreamHymns& seen, const StreamHymns& expected, std::size_t limit = 3) {
    std::vector<std::string> found;
    for (const auto& [id, fields] : expected) {
        const auto there = seen.find(id);
        if (there == seen.end()) {
            found.push_back("id " + std::to_string(id) + " \"" + titleOf(fields) + "\" is missing");
            continue;
        }
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (there->second[f] != fields[f]) {
                found.push_back("id " + std::to_string(id) + " " + std::string(hymnal::hymnFieldNames[f]) + " is \"" +
                                there->second[f] + "\", not \"" + fields[f] + "\"");
                break;
            }
    }
    for (const auto& [id, fields] : seen)
        if (expected.count(id) == 0) found.push_back("id " + std::to_string(id) + " \"" + titleOf(fields) + "\" should not be there");
    std::string text;
    for (std::size_t i = 0; i < found.size() && i < limit; ++i) text += (i == 0 ? "" : "; ") + found[i];
    if (found.size() > limit) text += "; and " + std::to_string(found.size() - limit) + " more";
    return text;
}

class HymnalInspectionTest : public ToolTest {
protected:
    ToolRun toolIn(const std::string& dir, const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"--dir", dir};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runTool(all);
    }

    // Opens hymnal 1 of the folder as at start (ToolHymnal::openAsAtStart,
    // the tool's own opening) in a child process, so that nothing of it
    // stays in this one; what it said when it failed, else nothing.
    std::optional<std::string> openAsAtStartIn(const std::string& dir) {
        return openAsAtStartIn(dir, [] { return ToolHymnal(1).openAsAtStart(); });
    }

    // The same for the file that `opening` opens as at start, in the folder.
    template <typename Opening>
    std::optional<std::string> openAsAtStartIn(const std::string& dir, Opening opening) {
        const std::string errPath = folder.file("opening.err");
        const pid_t child = fork();
        if (child == 0) {
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            int code = 0;
            try {
                if (chdir(dir.c_str()) != 0) _exit(3);
                code = opening() ? 0 : 1;
            } catch (const platform::ProgramExit& end) {
                std::fputs(end.report.c_str(), stderr);
                code = end.exitCode;
            }
            _exit(code);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
        return "opening as at start failed: " + firstLines(readWholeFile(errPath), 4);
    }

    SeenHymnal inspect(const std::string& dir) {
        SeenHymnal seen;
        if (const auto failure = openAsAtStartIn(dir)) {
            seen.problems.push_back(*failure);
            return seen;
        }
        const ToolRun listed = toolIn(dir, {"list", "1"});
        if (listed.exitCode != 0) {
            seen.problems.push_back("list 1 exited " + std::to_string(listed.exitCode) + ": " + firstLines(listed.err, 4));
            return seen;
        }
        const ToolRun verified = toolIn(dir, {"verify", "1"});
        if (verified.exitCode != 0 || verified.out != "0 problems\n")
            seen.problems.push_back("verify 1 exited " + std::to_string(verified.exitCode) + ": " + firstLines(verified.out, 3) +
                                    firstLines(verified.err, 4));
        const ToolRun exported = toolIn(dir, {"export", "1"});
        if (exported.exitCode != 0) {
            seen.problems.push_back("export 1 exited " + std::to_string(exported.exitCode) + ": " + firstLines(exported.err, 4));
            return seen;
        }
        readExport(exported.out, seen);
        readList(listed.out, seen);
        return seen;
    }

    // The stream's hymns among what was seen; a row without an id, or an id
    // seen twice, is a problem.
    static SeenStreamHymns streamHymnsOf(SeenHymnal& seen) {
        SeenStreamHymns hymns;
        for (std::size_t i = 0; i < seen.rows.size(); ++i) {
            const auto id = cantidex::testing::streamIdOf(seen.rows[i]);
            if (!id) {
                seen.problems.push_back("a hymn \"" + titleOf(seen.rows[i]) + "\" that no change made");
                continue;
            }
            if (!hymns.hymns.emplace(*id, seen.rows[i]).second) seen.problems.push_back("id " + std::to_string(*id) + " twice");
            if (i < seen.records.size()) hymns.recordOfId[*id] = seen.records[i];
        }
        return hymns;
    }

    // Rows compared as a whole, whatever their order.
    static std::vector<HymnFields> sorted(std::vector<HymnFields> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    }

private:
    static void readExport(const std::string& text, SeenHymnal& seen) {
        const CsvParse parsed = parseCsv(text);
        if (parsed.problem || parsed.rows.empty()) {
            seen.problems.push_back("export wrote no CSV: " + parsed.problem.value_or("nothing"));
            return;
        }
        for (std::size_t r = 1; r < parsed.rows.size(); ++r) {
            const auto& fields = parsed.rows[r].fields;
            if (fields.size() != hymnal::hymnFieldCount) {
                seen.problems.push_back("export line " + std::to_string(parsed.rows[r].line) + " has " + std::to_string(fields.size()) + " fields");
                continue;
            }
            HymnFields row;
            std::copy(fields.begin(), fields.end(), row.begin());
            seen.rows.push_back(row);
        }
    }

    // Every titled hymn export writes is listed, in the key's order, as
    // list gives it: the two must name the same titles in the same order.
    static void readList(const std::string& text, SeenHymnal& seen) {
        std::istringstream in(text);
        std::vector<std::string> titles;
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            if (tab == std::string::npos) {
                seen.problems.push_back("list wrote \"" + line + "\"");
                return;
            }
            seen.records.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(0, tab))));
            titles.push_back(line.substr(tab + 1));
        }
        std::size_t titled = 0;
        for (const auto& row : seen.rows) titled += titleOf(row).empty() ? 0 : 1;
        if (titles.size() != titled) {
            seen.problems.push_back("the key lists " + std::to_string(titles.size()) + " hymns, export writes " + std::to_string(titled) + " with a title");
            return;
        }
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (titles[i] != titleOf(seen.rows[i])) {
                seen.problems.push_back("the key lists \"" + titles[i] + "\" where export writes \"" + titleOf(seen.rows[i]) + "\"");
                return;
            }
    }
};

}  // namespace cantidex::tool
