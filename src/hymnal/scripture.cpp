#include "hymnal/scripture.h"

#include <algorithm>
#include <charconv>

#include "hymnal/text_match.h"

namespace cantidex::hymnal {

const std::array<BibleBook, bibleBookCount> bibleBooks{{
    {"GEN", "Genesis", 50},       {"EXO", "Exodus", 40},           {"LEV", "Leviticus", 27},
    {"NUM", "Numbers", 36},       {"DEU", "Deuteronomy", 34},      {"JOS", "Joshua", 24},
    {"JDG", "Judges", 21},        {"RTH", "Ruth", 4},              {"1SA", "1 Samuel", 31},
    {"2SA", "2 Samuel", 24},      {"1KI", "1 Kings", 22},          {"2KI", "2 Kings", 25},
    {"1CH", "1 Chronicles", 29},  {"2CH", "2 Chronicles", 36},     {"EZR", "Ezra", 10},
    {"NEH", "Nehemiah", 13},      {"EST", "Esther", 10},           {"JOB", "Job", 42},
    {"PSA", "Psalms", 150},       {"PRO", "Proverbs", 31},         {"ECC", "Ecclesiastes", 12},
    {"SON", "Song of Solomon", 8}, {"ISA", "Isaiah", 66},          {"JER", "Jeremiah", 52},
    {"LAM", "Lamentations", 5},   {"EZE", "Ezekiel", 48},          {"DAN", "Daniel", 12},
    {"HOS", "Hosea", 14},         {"JOE", "Joel", 3},              {"AMO", "Amos", 9},
    {"OBA", "Obadiah", 1},        {"JON", "Jonah", 4},             {"MIC", "Micah", 7},
    {"NAH", "Nahum", 3},          {"HAB", "Habakkuk", 3},          {"ZEP", "Zephaniah", 3},
    {"HAG", "Haggai", 2},         {"ZEC", "Zechariah", 14},        {"MAL", "Malachi", 4},
    {"MAT", "Matthew", 28},       {"MAR", "Mark", 16},             {"LUK", "Luke", 24},
    {"JOH", "John", 21},          {"ACT", "Acts", 28},             {"ROM", "Romans", 16},
    {"1CO", "1 Corinthians", 16}, {"2CO", "2 Corinthians", 13},    {"GAL", "Galatians", 6},
    {"EPH", "Ephesians", 6},      {"PHI", "Philippians", 4},       {"COL", "Colossians", 4},
    {"1TH", "1 Thessalonians", 5}, {"2TH", "2 Thessalonians", 3},  {"1TI", "1 Timothy", 6},
    {"2TI", "2 Timothy", 4},      {"TIT", "Titus", 3},             {"PHM", "Philemon", 1},
    {"HEB", "Hebrews", 13},       {"JAM", "James", 5},             {"1PE", "1 Peter", 5},
    {"2PE", "2 Peter", 3},        {"1JO", "1 John", 5},            {"2JO", "2 John", 1},
    {"3JO", "3 John", 1},         {"JUD", "Jude", 1},              {"REV", "Revelation", 22},
}};

namespace {

constexpr std::uint32_t wholeChapterEnd = versesPerChapter - 1;

// A way of writing a book's name, folded: its name, the name with the
// roman numeral the abbreviations screen uses ("i samuel"), and a few
// usual others.
struct BookSpelling {
    std::string folded;
    std::uint8_t book;
};

const std::vector<BookSpelling> bookSpellings = [] {
    std::vector<BookSpelling> spellings;
    for (std::size_t b = 0; b < bibleBooks.size(); ++b) {
        const auto book = static_cast<std::uint8_t>(b);
        const std::string name = foldText(bibleBooks[b].name);
        spellings.push_back({name, book});
        if (name.size() > 2 && name[1] == ' ' && name[0] >= '1' && name[0] <= '3') {
            static const char* const romans[] = {"i", "ii", "iii"};
            spellings.push_back({std::string(romans[name[0] - '1']) + name.substr(1), book});
            spellings.push_back({name.substr(0, 1) + name.substr(2), book});
        }
    }
    spellings.push_back({"psalm", 18});
    spellings.push_back({"song of songs", 21});
    // The longest first, so that "1 john" is not read as "1" and "john".
    std::stable_sort(spellings.begin(), spellings.end(),
                     [](const BookSpelling& a, const BookSpelling& b) { return a.folded.size() > b.folded.size(); });
    return spellings;
}();

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The book a piece starts with, and where the rest begins.
struct BookAtStart {
    std::uint8_t book = 0;
    std::size_t restAt = 0;
};

std::optional<BookAtStart> bookAtStart(std::string_view piece) {
    const std::string folded = foldText(piece);
    // Folding keeps the length but for ligatures, which no book's name has.
    if (folded.size() != piece.size()) return std::nullopt;
    const auto endsWord = [&](std::size_t at) { return at >= folded.size() || !isLetter(folded[at]); };
    for (const auto& spelling : bookSpellings)
        if (folded.starts_with(spelling.folded) && endsWord(spelling.folded.size()))
            return BookAtStart{spelling.book, spelling.folded.size()};
    for (std::size_t b = 0; b < bibleBooks.size(); ++b)
        if (folded.size() >= 3 && foldText(bibleBooks[b].abbreviation) == folded.substr(0, 3) && endsWord(3))
            return BookAtStart{static_cast<std::uint8_t>(b), 3};
    return std::nullopt;
}

// A chapter or verse number: digits, with a letter for part of a verse
// ("16a") allowed and dropped.
std::optional<std::uint32_t> numberFrom(std::string_view text) {
    if (!text.empty() && isLetter(text.back()) && text.size() > 1 && isDigit(text[text.size() - 2]))
        text.remove_suffix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > wholeChapterEnd) return std::nullopt;
    return value;
}

// A point written as "C:V" or "C" (":" may also be written "."): the
// chapter, and the verse or 0 for none.
struct Point {
    std::uint32_t chapter = 0;
    std::uint32_t verse = 0;
};

std::optional<Point> pointFrom(std::string_view text) {
    const auto colon = text.find_first_of(":.");
    if (colon == std::string_view::npos) {
        const auto number = numberFrom(text);
        if (!number) return std::nullopt;
        return Point{*number, 0};
    }
    const auto chapter = numberFrom(text.substr(0, colon));
    const auto verse = numberFrom(text.substr(colon + 1));
    if (!chapter || !verse) return std::nullopt;
    return Point{*chapter, *verse};
}

// What the pieces before have said, for a piece that leaves it out.
struct Context {
    std::optional<std::uint8_t> book;
    std::uint32_t chapter = 0;
    bool hadVerse = false;
};

// The range of "rest", what follows the book (blanks taken out). A lone
// number is a chapter, except where it can only be a verse: in a book of
// one chapter, after "," in the chapter just named, and after "-" when the
// range began at a verse ("2:9-11").
std::optional<ScriptureRange> rangeFrom(std::uint8_t book, std::string_view rest, std::optional<std::uint32_t> chapterOfVerses) {
    const BibleBook& table = bibleBooks[book];
    if (rest.empty()) return ScriptureRange{book, versesPerChapter, table.chapters * versesPerChapter + wholeChapterEnd};
    const auto dash = rest.find('-');
    auto from = pointFrom(rest.substr(0, dash));
    auto to = dash == std::string_view::npos ? from : pointFrom(rest.substr(dash + 1));
    if (!from || !to) return std::nullopt;
    if (table.chapters == 1 && !chapterOfVerses) chapterOfVerses = 1;
    if (from->verse == 0 && chapterOfVerses) *from = Point{*chapterOfVerses, from->chapter};
    if (dash == std::string_view::npos)
        to = from;
    else if (to->verse == 0 && from->verse != 0)
        *to = Point{from->chapter, to->chapter};
    // "3-4:2" runs from the first verse of chapter 3.
    if (from->verse == 0 && to->verse != 0) from->verse = 1;
    if (from->chapter > table.chapters || to->chapter > table.chapters) return std::nullopt;
    const std::uint32_t start = from->chapter * versesPerChapter + from->verse;
    const std::uint32_t end = to->chapter * versesPerChapter + (to->verse == 0 ? wholeChapterEnd : to->verse);
    if (end < start) return std::nullopt;
    return ScriptureRange{book, start, end};
}

std::string_view trimmedBothEnds(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : trimmed(text.substr(first));
}

std::string withoutBlanks(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

}  // namespace

bool overlaps(const ScriptureRange& a, const ScriptureRange& b) {
    return a.book == b.book && a.from <= b.to && b.from <= a.to;
}

bool canonicallyBefore(const ScriptureRange& a, const ScriptureRange& b) {
    if (a.book != b.book) return a.book < b.book;
    if (a.from != b.from) return a.from < b.from;
    return a.to < b.to;
}

bool anyOverlap(const std::vector<ScriptureRange>& a, const std::vector<ScriptureRange>& b) {
    for (const auto& x : a)
        for (const auto& y : b)
            if (overlaps(x, y)) return true;
    return false;
}

ScriptureField readScripture(std::string_view text) {
    ScriptureField field;
    Context context;
    char separator = ';';
    std::size_t at = 0;
    while (at <= text.size()) {
        const auto stop = std::min(text.find_first_of(";,", at), text.size());
        const std::string_view piece = trimmedBothEnds(text.substr(at, stop - at));
        if (!piece.empty()) {
            std::optional<ScriptureRange> range;
            const auto book = bookAtStart(piece);
            if (book) {
                range = rangeFrom(book->book, withoutBlanks(piece.substr(book->restAt)), std::nullopt);
            } else if (context.book && isDigit(piece.front())) {
                const std::string rest = withoutBlanks(piece);
                const bool versesOfChapter = separator == ',' && context.hadVerse;
                range = rangeFrom(*context.book, rest, versesOfChapter ? std::optional(context.chapter) : std::nullopt);
            }
            if (range) {
                field.ranges.push_back(*range);
                context.book = range->book;
                context.chapter = range->to / versesPerChapter;
                context.hadVerse = range->to % versesPerChapter != wholeChapterEnd;
            } else {
                field.unread.emplace_back(piece);
            }
        }
        if (stop >= text.size()) break;
        separator = text[stop];
        at = stop + 1;
    }
    return field;
}

std::string chapterAndVerse(const ScriptureRange& range) {
    const BibleBook& book = bibleBooks[range.book];
    const std::uint32_t c1 = range.from / versesPerChapter, v1 = range.from % versesPerChapter;
    const std::uint32_t c2 = range.to / versesPerChapter, v2 = range.to % versesPerChapter;
    const bool wholeChapters = v1 == 0 && v2 == wholeChapterEnd;
    if (wholeChapters && c1 == 1 && c2 == book.chapters) return "";
    if (wholeChapters) return c1 == c2 ? std::to_string(c1) : std::to_string(c1) + "-" + std::to_string(c2);
    const std::string start = std::to_string(c1) + ":" + std::to_string(v1 == 0 ? 1 : v1);
    if (c1 == c2) return v1 == v2 ? start : start + "-" + std::to_string(v2);
    return start + "-" + std::to_string(c2) + ":" + std::to_string(v2 == wholeChapterEnd ? 1 : v2);
}

std::string scriptureText(const ScriptureRange& range) {
    const std::string where = chapterAndVerse(range);
    const std::string book(bibleBooks[range.book].abbreviation);
    return where.empty() ? book : book + " " + where;
}

}  // namespace cantidex::hymnal
