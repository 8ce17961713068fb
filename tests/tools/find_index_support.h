#pragma once
// What the tests of find and index share: the sample hymnal with hymn
// numbers, and the tool run on the folder of the test.

#include <algorithm>
#include <string>
#include <vector>

#include "csv.h"
#include "tool_run.h"

namespace cantidex::tool {

// The sample hymns with their HYMNBOOK numbers (1 to 59, in the order of
// the file) moved to start at firstNumber, so that one sample can stand for
// two hymnals with different numbers.
inline std::string numberedSample(int firstNumber = 1) {
    const CsvParse sample = parseCsv(cantidex::testing::readWholeFile(CANTIDEX_SAMPLE_CSV));
    const std::vector<std::string>& names = sample.rows.at(0).fields;
    const auto hymnbook = static_cast<std::size_t>(std::find(names.begin(), names.end(), "HYMNBOOK") - names.begin());
    std::string csv;
    for (std::size_t r = 0; r < sample.rows.size(); ++r) {
        std::vector<std::string> fields = sample.rows[r].fields;
        if (fields.size() == 1 && fields[0].empty()) continue;
        if (r > 0) fields.at(hymnbook) = std::to_string(std::stoi(fields.at(hymnbook)) + firstNumber - 1);
        csv += csvRecord(fields);
    }
    return csv;
}

class FindIndexTest : public ToolTest {
protected:
    ToolRun tool(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"--dir", folder.path()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runTool(all, 120);
    }

    // A hymnal of the test data (tests/data/NAME, such as "hymnal2.csv",
    // a copy of a real hymnal's list) imported into hymnal n.
    void importTestData(int hymnal, const std::string& name) {
        const ToolRun imported = tool({"import", std::to_string(hymnal), std::string(CANTIDEX_TEST_DATA) + "/" + name});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
    }

    // The numbered sample imported into hymnal n.
    void importSample(int hymnal, int firstNumber = 1) {
        const std::string name = "sample" + std::to_string(hymnal) + ".csv";
        cantidex::testing::writeWholeFile(name, numberedSample(firstNumber));
        const ToolRun imported = tool({"import", std::to_string(hymnal), folder.file(name)});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        std::remove(name.c_str());
    }
};

}  // namespace cantidex::tool
