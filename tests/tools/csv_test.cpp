// The CSV of import and export: fields quoted when they must be, quotes,
// commas and line ends inside quoted fields, every kind of record end, and
// a record that is not CSV reported with its line while the others are read.

#include "csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cantidex::tool {
namespace {

using Fields = std::vector<std::string>;

std::vector<Fields> fieldsOf(const CsvParse& parse) {
    std::vector<Fields> rows;
    for (const CsvRow& row : parse.rows) rows.push_back(row.fields);
    return rows;
}

std::vector<std::size_t> linesOf(const CsvParse& parse) {
    std::vector<std::size_t> lines;
    for (const CsvRow& row : parse.rows) lines.push_back(row.line);
    return lines;
}

TEST(CsvTest, AFieldIsQuotedOnlyWhenItMustBe) {
    EXPECT_EQ(csvField("Amazing Grace"), "Amazing Grace");
    EXPECT_EQ(csvField(""), "");
    EXPECT_EQ(csvField("Newton, John"), "\"Newton, John\"");
    EXPECT_EQ(csvField("\"Old Hundredth\""), "\"\"\"Old Hundredth\"\"\"");
    EXPECT_EQ(csvField("line one\nline two"), "\"line one\nline two\"");
    EXPECT_EQ(csvField("line one\r\nline two"), "\"line one\r\nline two\"");
    EXPECT_EQ(csvField(" leading"), "\" leading\"");
    EXPECT_EQ(csvField("trailing "), "\"trailing \"");
    EXPECT_EQ(csvField("\xEF\xBB\xBFmark"), "\"\xEF\xBB\xBFmark\"");
    EXPECT_EQ(csvField("O'Neill"), "O'Neill");
}

TEST(CsvTest, ARecordIsItsFieldsEndedByCrLf) {
    EXPECT_EQ(csvRecord({"a", "b, c", ""}), "a,\"b, c\",\r\n");
    EXPECT_EQ(csvRecord({}), "\r\n");
}

TEST(CsvTest, QuotedFieldsHoldQuotesCommasAndLineEnds) {
    const CsvParse parse = parseCsv("\"Newton, John\",\"say \"\"Amen\"\"\",\"two\nlines\",\"cr\r\nlf\"\r\nnext,row\r\n");
    EXPECT_FALSE(parse.problem);
    EXPECT_EQ(fieldsOf(parse), (std::vector<Fields>{{"Newton, John", "say \"Amen\"", "two\nlines", "cr\r\nlf"},
                                                    {"next", "row"}}));
    // The first record spreads over three lines; the next starts on the fourth.
    EXPECT_EQ(linesOf(parse), (std::vector<std::size_t>{1, 4}));
}

TEST(CsvTest, RecordsEndWithCrLfLfOrALoneCr) {
    const CsvParse parse = parseCsv("crlf,1\r\nlf,2\ncr,3\rlast,4");
    EXPECT_FALSE(parse.problem);
    EXPECT_EQ(fieldsOf(parse), (std::vector<Fields>{{"crlf", "1"}, {"lf", "2"}, {"cr", "3"}, {"last", "4"}}));
    EXPECT_EQ(linesOf(parse), (std::vector<std::size_t>{1, 2, 3, 4}));
}

TEST(CsvTest, EmptyFieldsKeepTheirPlace) {
    const CsvParse parse = parseCsv("a,,c\r\n,\r\n\"\",x\r\n");
    EXPECT_FALSE(parse.problem);
    EXPECT_EQ(fieldsOf(parse), (std::vector<Fields>{{"a", "", "c"}, {"", ""}, {"", "x"}}));
}

TEST(CsvTest, AByteOrderMarkAtTheStartIsNotText) {
    const CsvParse parse = parseCsv("\xEF\xBB\xBFtitle,author\r\n");
    EXPECT_EQ(fieldsOf(parse), (std::vector<Fields>{{"title", "author"}}));
}

TEST(CsvTest, WhatIsWrittenReadsBackAsItWas) {
    const std::vector<Fields> rows{
        {"A Mighty Fortress", "Luther, Martin", "\"Ein feste Burg\"", "line\r\nbreak", " spaced ", ""},
        {"\xEF\xBB\xBFstarts with a mark", "comma,quote\",cr\rlf\n"},
    };
    std::string text;
    for (const Fields& row : rows) text += csvRecord(row);
    const CsvParse parse = parseCsv(text);
    EXPECT_FALSE(parse.problem);
    EXPECT_EQ(fieldsOf(parse), rows);
}

TEST(CsvTest, AQuoteInsideAnUnquotedFieldIsReportedWithItsLine) {
    const CsvParse parse = parseCsv("first,row\r\nbad\"quote,here\r\nlast,row\r\n");
    ASSERT_TRUE(parse.problem);
    EXPECT_EQ(*parse.problem, "line 2: a quote inside an unquoted field");
    EXPECT_EQ(parse.problems, std::vector<std::string>{"line 2: a quote inside an unquoted field"});
    // The rows around it are read all the same.
    EXPECT_EQ(fieldsOf(parse), (std::vector<Fields>{{"first", "row"}, {"last", "row"}}));
    EXPECT_EQ(linesOf(parse), (std::vector<std::size_t>{1, 3}));
}

TEST(CsvTest, TextAfterAClosingQuoteIsReportedWithItsLine) {
    const CsvParse parse = parseCsv("one\r\n\"two\nlines\"x,y\r\nthree\r\n");
    ASSERT_TRUE(parse.problem);
    EXPECT_EQ(*parse.problem, "line 3: text after a closing quote");
    EXPECT_EQ(fieldsOf(parse), (std::vector<Fields>{{"one"}, {"three"}}));
}

TEST(CsvTest, AQuoteNeverClosedIsReportedOnTheLineItOpensAndTheLinesAfterAreRead) {
    const CsvParse parse = parseCsv("one\r\n\"never closed,x\r\nthree,3\r\n");
    ASSERT_TRUE(parse.problem);
    EXPECT_EQ(*parse.problem, "line 2: a quoted field is not closed");
    EXPECT_EQ(fieldsOf(parse), (std::vector<Fields>{{"one"}, {"three", "3"}}));
    EXPECT_EQ(linesOf(parse), (std::vector<std::size_t>{1, 3}));
}

TEST(CsvTest, EveryBadRecordIsReportedTheFirstAsTheProblem) {
    const CsvParse parse = parseCsv("a\"1\r\nfine\r\nb\"2\r\n");
    EXPECT_EQ(parse.problem, "line 1: a quote inside an unquoted field");
    EXPECT_EQ(parse.problems, (std::vector<std::string>{"line 1: a quote inside an unquoted field",
                                                        "line 3: a quote inside an unquoted field"}));
    EXPECT_EQ(fieldsOf(parse), (std::vector<Fields>{{"fine"}}));
}

// Text handed to a reader a few bytes at a time, so that records, quotes
// and line ends fall across the ends of its blocks.
class TrickleSource : public CsvSource {
public:
    TrickleSource(std::string text, std::size_t block) : text_(std::move(text)), block_(block) {}
    std::size_t read(std::span<char> into) override {
        const std::size_t count = std::min({into.size(), block_, text_.size() - at_});
        std::copy_n(text_.begin() + static_cast<std::ptrdiff_t>(at_), count, into.begin());
        at_ += count;
        return count;
    }
    bool seek(std::uint64_t position) override {
        at_ = static_cast<std::size_t>(position);
        return position <= text_.size();
    }

private:
    std::string text_;
    std::size_t block_;
    std::size_t at_ = 0;
};

TEST(CsvTest, AReaderKeepsNoMoreThanItsLimitsAndCountsTheRest) {
    const std::string text = "\xEF\xBB\xBFshort,\"quoted, and long\",plain and long,x,y\r\n\"two\r\nlines\"\r\n";
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(block);
        TrickleSource source(text, block);
        CsvReader reader(source);
        CsvRow row;
        std::string problem;
        ASSERT_EQ(reader.next(row, problem, CsvLimits{6, 3}), CsvReader::Outcome::record);
        EXPECT_EQ(row.line, 1u);
        EXPECT_EQ(row.fields, (Fields{"short", "quoted", "plain "}));
        EXPECT_EQ(row.fieldCount, 5u);
        EXPECT_EQ(row.cutFields, (std::vector<std::size_t>{1, 2}));
        ASSERT_EQ(reader.next(row, problem, CsvLimits{6, 3}), CsvReader::Outcome::record);
        EXPECT_EQ(row.line, 2u);
        EXPECT_EQ(row.fields, (Fields{"two\r\nl"}));
        EXPECT_EQ(row.cutFields, (std::vector<std::size_t>{0}));
        EXPECT_EQ(reader.next(row, problem), CsvReader::Outcome::end);
    }
}

TEST(CsvTest, AQuoteNeverClosedIsReadPastFromItsLineAlsoWhenTheSourceMustGoBack) {
    std::string text = "one\r\n\"never closed\r\n";
    for (int i = 0; i < 20000; ++i) text += "row " + std::to_string(i) + "\r\n";
    TrickleSource source(text, 4096);
    CsvReader reader(source);
    CsvRow row;
    std::string problem;
    std::vector<std::string> firsts;
    std::vector<std::string> problems;
    for (CsvReader::Outcome outcome; (outcome = reader.next(row, problem)) != CsvReader::Outcome::end;) {
        if (outcome == CsvReader::Outcome::problem) problems.push_back(problem);
        else firsts.push_back(row.fields[0] + "@" + std::to_string(row.line));
    }
    EXPECT_EQ(problems, (std::vector<std::string>{"line 2: a quoted field is not closed"}));
    ASSERT_EQ(firsts.size(), 20001u);
    EXPECT_EQ(firsts[0], "one@1");
    EXPECT_EQ(firsts[1], "row 0@3");
    EXPECT_EQ(firsts.back(), "row 19999@20002");
}

TEST(CsvTest, AHeaderLineWithASemicolonAndNoCommaIsReadAsSemicolonSeparated) {
    struct Case {
        std::string_view firstLine;
        bool semicolons;
    } cases[] = {
        {"TITLE;TUNE\r\nA,B;C\r\n", true},   // what follows the first line does not count
        {"\xEF\xBB\xBFTITLE;TUNE", true},       // nor the byte order mark
        {"\"TITLE\";\"TUNE\"\n", true},
        {"TITLE,TUNE\r\n", false},
        {"TITLE,\"A;B\"\r\n", false},
        {"TITLE\r\nA;B\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(separatedBySemicolons(c.firstLine), c.semicolons) << c.firstLine;
}

TEST(CsvTest, ARecordReadWithSemicolonsKeepsItsCommasAndQuotes) {
    const std::string text = "TITLE;AUTHOR\r\n\"Now; Thank\";Rinkart, Martin\r\n";
    struct Source : CsvSource {
        std::string_view text;
        std::size_t at = 0;
        std::size_t read(std::span<char> into) override {
            const std::size_t count = std::min(into.size(), text.size() - at);
            std::copy_n(text.data() + at, count, into.data());
            at += count;
            return count;
        }
        bool seek(std::uint64_t position) override { return (at = static_cast<std::size_t>(position)), true; }
    } source;
    source.text = text;
    CsvReader reader(source, ';');
    CsvRow row;
    std::string problem;
    std::vector<Fields> rows;
    while (reader.next(row, problem) == CsvReader::Outcome::record) rows.push_back(row.fields);
    EXPECT_EQ(rows, (std::vector<Fields>{{"TITLE", "AUTHOR"}, {"Now; Thank", "Rinkart, Martin"}}));
}

}  // namespace
}  // namespace cantidex::tool
