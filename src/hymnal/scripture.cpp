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

// The short forms each book goes by besides its abbreviation and its name,
// folded, in canonical order: those of English Bibles and commentaries
// ("Ps", "Jn", "Mt", "Phil"), a few misspellings of the names ("Galations")
// and the continental ones that no English one clashes with ("Joh", "Apg",
// "Offb", "Jes", "Kor"). A numbered book's are without its number, which
// is read before them: "1 Cor", "1Cor", "I Cor" and "1. Kor" alike.
constexpr std::array<std::string_view, bibleBookCount> shortForms{
    "gn ge",                     // Genesis
    "ex exod",                   // Exodus
    "lv le",                     // Leviticus
    "nm nu numb",                // Numbers
    "dt deut",                   // Deuteronomy
    "josh jsh",                  // Joshua
    "judg jg jgs jdgs",          // Judges
    "ru rut",                    // Ruth
    "sam sm",                    // 1 Samuel
    "sam sm",                    // 2 Samuel
    "kgs kin kg kon",            // 1 Kings
    "kgs kin kg kon",            // 2 Kings
    "chr chron",                 // 1 Chronicles
    "chr chron",                 // 2 Chronicles
    "esr",                       // Ezra
    "ne",                        // Nehemiah
    "esth es",                   // Esther
    "jb hi hiob",                // Job
    "ps pss psalm psm pslm",     // Psalms
    "prov prv pr spr",           // Proverbs
    "eccl eccles qoh koh pred",  // Ecclesiastes
    "song sos sng cant hld songofsongs canticles",  // Song of Solomon
    "is jes",                    // Isaiah
    "jr",                        // Jeremiah
    "la klgl",                   // Lamentations
    "ezek ezk hes",              // Ezekiel
    "dn da",                     // Daniel
    "ho",                        // Hosea
    "jl",                        // Joel
    "am",                        // Amos
    "obad ob",                   // Obadiah
    "jnh jona",                  // Jonah
    "mi",                        // Micah
    "na",                        // Nahum
    "hb habakuk",                // Habakkuk
    "zeph zp",                   // Zephaniah
    "hg",                        // Haggai
    "zech zc sach",              // Zechariah
    "ml",                        // Malachi
    "mt matt",                   // Matthew
    "mk mrk mr",                 // Mark
    "lk lu",                     // Luke
    "jn jhn",                    // John
    "ac apg",                    // Acts
    "ro rm",                     // Romans
    "cor kor",                   // 1 Corinthians
    "cor kor",                   // 2 Corinthians
    "ga galations",              // Galatians
    "ephes",                     // Ephesians
    "phil php phippians",        // Philippians
    "kol",                       // Colossians
    "thess thes",                // 1 Thessalonians
    "thess thes",                // 2 Thessalonians
    "tim tm",                    // 1 Timothy
    "tim tm",                    // 2 Timothy
    "tt",                        // Titus
    "philem phlm phm",           // Philemon
    "hebr",                      // Hebrews
    "jas jm jak",                // James
    "pet pt petr",               // 1 Peter
    "pet pt petr",               // 2 Peter
    "jn jhn joh",                // 1 John
    "jn jhn joh",                // 2 John
    "jn jhn joh",                // 3 John
    "jd",                        // Jude
    "rv re apoc offb revelations",  // Revelation
};

// A name or short form of a book as it is looked up: its number if it has
// one, then its letters without blanks or dots ("1cor", "songofsolomon").
struct BookSpelling {
    std::string compact;
    std::uint8_t book;
};

std::string compacted(std::string_view folded) {
    std::string out;
    for (const char c : folded)
        if (c != ' ' && c != '.') out += c;
    return out;
}

// The number of a numbered book ("1" of "1 Samuel"), empty for another.
std::string bookNumber(const BibleBook& book) {
    return book.name.size() > 2 && book.name[1] == ' ' && book.name[0] >= '1' && book.name[0] <= '3' ? std::string(1, book.name[0]) : "";
}

const std::vector<BookSpelling> bookSpellings = [] {
    std::vector<BookSpelling> spellings;
    for (std::size_t b = 0; b < bibleBooks.size(); ++b) {
        const auto book = static_cast<std::uint8_t>(b);
        const std::string number = bookNumber(bibleBooks[b]);
        spellings.push_back({compacted(foldText(bibleBooks[b].name)), book});
        spellings.push_back({foldText(bibleBooks[b].abbreviation), book});
        std::string_view forms = shortForms[b];
        for (std::size_t at = 0; at < forms.size();) {
            const auto stop = std::min(forms.find(' ', at), forms.size());
            if (stop > at) spellings.push_back({number + std::string(forms.substr(at, stop - at)), book});
            at = stop + 1;
        }
    }
    std::sort(spellings.begin(), spellings.end(), [](const BookSpelling& a, const BookSpelling& b) { return a.compact < b.compact; });
    return spellings;
}();

std::optional<std::uint8_t> bookSpelled(const std::string& compact) {
    const auto at = std::lower_bound(bookSpellings.begin(), bookSpellings.end(), compact,
                                     [](const BookSpelling& s, const std::string& key) { return s.compact < key; });
    if (at == bookSpellings.end() || at->compact != compact) return std::nullopt;
    return at->book;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The book a piece starts with, and where the rest begins.
struct BookAtStart {
    std::uint8_t book = 0;
    std::size_t restAt = 0;
};

// The number a numbered book is written with: "1", "1.", "I", "II.",
// "III", each with a blank or a dot after it where it is a letter. The
// letters of the name begin after it (and the blanks).
std::size_t afterBookNumber(std::string_view folded, std::string& number) {
    std::size_t at = 0;
    if (!folded.empty() && folded[0] >= '1' && folded[0] <= '3') {
        number = folded.substr(0, 1);
        at = 1;
    } else {
        for (const std::string_view roman : {"iii", "ii", "i"}) {
            const bool marked = folded.size() > roman.size() && (folded[roman.size()] == ' ' || folded[roman.size()] == '.');
            if (folded.starts_with(roman) && marked) {
                number = std::to_string(roman.size());
                at = roman.size();
                break;
            }
        }
    }
    if (at == 0) return 0;
    if (at < folded.size() && folded[at] == '.') ++at;
    while (at < folded.size() && folded[at] == ' ') ++at;
    if (at >= folded.size() || !isLetter(folded[at])) {
        number.clear();
        return 0;
    }
    return at;
}

std::optional<BookAtStart> bookAtStart(std::string_view piece) {
    const std::string folded = foldText(piece);
    // Folding keeps the length but for ligatures, which no book's name has.
    if (folded.size() != piece.size()) return std::nullopt;
    std::string number;
    const std::size_t letters = afterBookNumber(folded, number);
    if (letters >= folded.size() || !isLetter(folded[letters])) return std::nullopt;
    // The words of the name, up to the first digit: the most of them that
    // name a book ("Song of Songs 2", "Joh 3", "JOH three" as "JOH").
    std::vector<std::size_t> wordEnds;
    std::size_t at = letters;
    while (at < folded.size() && !isDigit(folded[at])) {
        if (!isLetter(folded[at])) {
            ++at;
            continue;
        }
        while (at < folded.size() && isLetter(folded[at])) ++at;
        wordEnds.push_back(at);
    }
    for (auto end = wordEnds.rbegin(); end != wordEnds.rend(); ++end) {
        std::size_t restAt = *end;
        if (restAt < folded.size() && folded[restAt] == '.') ++restAt;  // "Ps.", "1 Cor."
        if (const auto book = bookSpelled(number + compacted(folded.substr(letters, *end - letters))))
            return BookAtStart{*book, restAt};
    }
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

// A piece read: its range, or why it has none.
struct PieceReading {
    std::optional<ScriptureRange> range;
    std::string reason;
};

PieceReading unreadBecause(std::string reason) { return {std::nullopt, std::move(reason)}; }

std::string chaptersOf(const BibleBook& book) {
    return std::string(book.name) + " has " + std::to_string(book.chapters) + (book.chapters == 1 ? " chapter" : " chapters");
}

// The range of "rest", what follows the book (blanks taken out). A lone
// number is a chapter, except where it can only be a verse: in a book of
// one chapter, after "," in the chapter just named, and after "-" when the
// range began at a verse ("2:9-11").
PieceReading rangeFrom(std::uint8_t book, std::string_view rest, std::optional<std::uint32_t> chapterOfVerses) {
    const BibleBook& table = bibleBooks[book];
    if (rest.empty()) return {ScriptureRange{book, versesPerChapter, table.chapters * versesPerChapter + wholeChapterEnd}, ""};
    const auto dash = rest.find('-');
    auto from = pointFrom(rest.substr(0, dash));
    auto to = dash == std::string_view::npos ? from : pointFrom(rest.substr(dash + 1));
    if (!from || !to) return unreadBecause("no chapter and verse can be read in it");
    if (table.chapters == 1 && !chapterOfVerses) chapterOfVerses = 1;
    if (from->verse == 0 && chapterOfVerses) *from = Point{*chapterOfVerses, from->chapter};
    if (dash == std::string_view::npos)
        to = from;
    else if (to->verse == 0 && from->verse != 0)
        *to = Point{from->chapter, to->chapter};
    // "3-4:2" runs from the first verse of chapter 3.
    if (from->verse == 0 && to->verse != 0) from->verse = 1;
    if (from->chapter > table.chapters || to->chapter > table.chapters) return unreadBecause(chaptersOf(table));
    const std::uint32_t start = from->chapter * versesPerChapter + from->verse;
    const std::uint32_t end = to->chapter * versesPerChapter + (to->verse == 0 ? wholeChapterEnd : to->verse);
    if (end < start) return unreadBecause("it ends before it begins");
    return {ScriptureRange{book, start, end}, ""};
}

// A piece without the word that points to it: "cf. ROM 8", "see PSA 23",
// "See also JOH 3".
std::string_view withoutPointer(std::string_view piece) {
    const std::string folded = foldText(piece.substr(0, std::min<std::size_t>(piece.size(), 10)));
    for (const std::string_view word : {"see also", "cf.", "cf", "see", "compare"}) {
        if (!folded.starts_with(word)) continue;
        const std::size_t after = word.size();
        if (after < piece.size() && piece[after] != ' ' && piece[after] != '.' && word.back() != '.') continue;
        std::string_view rest = piece.substr(std::min(after, piece.size()));
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '.' || rest.front() == '\t')) rest.remove_prefix(1);
        return rest;
    }
    return piece;
}

// Where the piece that starts at `at` ends: at ";", or at "," but for a
// "," between two digits in a piece that names no verse yet, which is the
// continental "3,16" for 3:16 (such commas are put in `commas`).
std::size_t pieceEnd(std::string_view text, std::size_t at, std::vector<std::size_t>& commas) {
    bool verseNamed = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] == ';') return i;
        if (text[i] == ':') verseNamed = true;
        if (text[i] != ',') continue;
        const bool betweenDigits = i > at && isDigit(text[i - 1]) && i + 1 < text.size() && isDigit(text[i + 1]);
        if (!betweenDigits || verseNamed) return i;
        commas.push_back(i - at);
        verseNamed = true;
    }
    return text.size();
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
        std::vector<std::size_t> commas;
        const std::size_t stop = pieceEnd(text, at, commas);
        std::string written(text.substr(at, stop - at));
        for (const std::size_t comma : commas) written[comma] = ':';
        const std::string_view whole = trimmedBothEnds(text.substr(at, stop - at));
        const std::string_view piece = withoutPointer(trimmedBothEnds(written));
        if (!whole.empty()) {
            PieceReading reading = unreadBecause("it names no book of the Bible");
            const auto book = bookAtStart(piece);
            if (book) {
                reading = rangeFrom(book->book, withoutBlanks(piece.substr(book->restAt)), std::nullopt);
            } else if (context.book && !piece.empty() && isDigit(piece.front())) {
                const std::string rest = withoutBlanks(piece);
                const bool versesOfChapter = separator == ',' && context.hadVerse;
                reading = rangeFrom(*context.book, rest, versesOfChapter ? std::optional(context.chapter) : std::nullopt);
            }
            if (reading.range) {
                const ScriptureRange& range = *reading.range;
                field.ranges.push_back(range);
                context.book = range.book;
                context.chapter = range.to / versesPerChapter;
                context.hadVerse = range.to % versesPerChapter != wholeChapterEnd;
            } else {
                field.unread.emplace_back(whole);
                field.reasons.push_back(std::move(reading.reason));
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
