#include "hymnal/meter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "hymnal/text_match.h"

namespace cantidex::hymnal {

namespace {

using Lines = std::vector<std::uint8_t>;

// The longest line any meter has is far below this; a number above it is
// a page or a hymn number, not a line.
constexpr unsigned longestLine = 16;

struct Shorthand {
    std::string_view name;
    Lines lines;
};

const std::array<Shorthand, 3> shorthands{{
    {"SM", {6, 6, 8, 6}},
    {"CM", {8, 6, 8, 6}},
    {"LM", {8, 8, 8, 8}},
}};

Lines doubled(Lines lines) {
    const std::size_t half = lines.size();
    for (std::size_t i = 0; i < half; ++i) lines.push_back(lines[i]);
    return lines;
}

// A word of the field as read: where it stands in the text, and its
// folded form without dots ("C.M." reads "cm").
struct Token {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string folded;     // lower case, dots kept
    std::string undotted;   // lower case, dots taken out
};

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '(' || c == ')' || c == '/'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool allDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isDigit); }

// "c.", "c.m.", "s.m.d.": single letters, each with its dot.
bool isInitials(std::string_view folded) {
    if (folded.empty() || folded.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < folded.size(); i += 2)
        if (folded[i] < 'a' || folded[i] > 'z' || folded[i + 1] != '.') return false;
    return true;
}

std::vector<Token> tokensOf(std::string_view text) {
    std::vector<Token> tokens;
    const std::string folded = foldText(text);
    // Folding lengthens only ligatures, which a meter has none of; keep to
    // the positions of the text all the same.
    const std::string_view source = folded.size() == text.size() ? std::string_view(folded) : text;
    for (std::size_t at = 0; at < source.size();) {
        while (at < source.size() && isSeparator(source[at])) ++at;
        const std::size_t begin = at;
        while (at < source.size() && !isSeparator(source[at])) ++at;
        if (begin == at) break;
        Token token{begin, at, std::string(source.substr(begin, at - begin)), {}};
        for (char& c : token.folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
        for (const char c : token.folded)
            if (c != '.') token.undotted += c;
        tokens.push_back(std::move(token));
    }
    // "C. M. D." is "C.M.D.": letters with their dots, written apart.
    std::vector<Token> joined;
    for (auto& token : tokens) {
        if (!joined.empty() && isInitials(joined.back().folded) && isInitials(token.folded)) {
            joined.back().end = token.end;
            joined.back().folded += token.folded;
            joined.back().undotted += token.undotted;
            continue;
        }
        joined.push_back(std::move(token));
    }
    return joined;
}

// The lines of one group of digits: "8" is 8, "87" is 8 and 7, "664" is 6,
// 6 and 4; a 1 followed by 0 to 6 is one line of ten to sixteen, as in
// "10.10.10.10" and "11.12.12.10".
std::optional<Lines> linesOfGroup(std::string_view group) {
    Lines lines;
    for (std::size_t i = 0; i < group.size();) {
        if (group[i] == '1' && i + 1 < group.size() && group[i + 1] >= '0' && group[i + 1] <= '6') {
            lines.push_back(static_cast<std::uint8_t>(10 + (group[i + 1] - '0')));
            i += 2;
            continue;
        }
        if (group[i] == '0') return std::nullopt;
        lines.push_back(static_cast<std::uint8_t>(group[i] - '0'));
        ++i;
    }
    return lines;
}

// "8.7.8.7", "87.87", "6.6.11": groups of digits between dots, at least
// two of them; a dot at the end is allowed ("8.7.8.7.").
std::optional<Lines> dottedNumbers(std::string_view token) {
    if (!token.empty() && token.back() == '.') token.remove_suffix(1);
    if (token.find('.') == std::string_view::npos) return std::nullopt;
    Lines lines;
    for (std::size_t at = 0; at <= token.size();) {
        const auto dot = std::min(token.find('.', at), token.size());
        const std::string_view group = token.substr(at, dot - at);
        if (!allDigits(group)) return std::nullopt;
        const auto more = linesOfGroup(group);
        if (!more) return std::nullopt;
        lines.insert(lines.end(), more->begin(), more->end());
        at = dot + 1;
    }
    return lines;
}

// Numbers with the D written onto them, as "87.87D", "8.7.8.7.D" and
// "87D" are: the token without it, and whether it was there.
struct Undoubled {
    std::string_view numbers;
    bool twice = false;
};

Undoubled withoutDouble(std::string_view folded) {
    if (folded.size() < 2 || folded.back() != 'd') return {folded, false};
    std::string_view numbers = folded.substr(0, folded.size() - 1);
    if (numbers.back() == '.') numbers.remove_suffix(1);
    return {numbers, !numbers.empty() && isDigit(numbers.back())};
}

// The lines of a group of digits written without dots ("888", "87"),
// none of them empty.
std::optional<Lines> bareGroup(std::string_view token) {
    if (!allDigits(token)) return std::nullopt;
    auto lines = linesOfGroup(token);
    if (!lines || lines->empty()) return std::nullopt;
    return lines;
}

std::optional<unsigned> lineNumber(const Token& token) {
    if (!allDigits(token.folded) || token.folded.size() > 2) return std::nullopt;
    unsigned value = 0;
    std::from_chars(token.folded.data(), token.folded.data() + token.folded.size(), value);
    if (value == 0 || value > longestLine) return std::nullopt;
    return value;
}

bool isDouble(const Token& token) { return token.undotted == "d" || token.undotted == "double"; }

bool isIrregular(const Token& token) {
    static constexpr std::array<std::string_view, 5> names{"irregular", "irreg", "irr", "pm", "peculiar"};
    return std::find(names.begin(), names.end(), token.undotted) != names.end();
}

// "Metre" after "Common", "Peculiar" or "CM": a word of the name, no page.
bool isMetreWord(const Token& token) {
    return token.undotted == "metre" || token.undotted == "meter" || token.undotted == "measure";
}

// A page written with its word before it: "p. 45", "pp. 12", "page 12".
bool isPageWord(const Token& token) {
    return token.undotted == "p" || token.undotted == "pp" || token.undotted == "page" || token.undotted == "pg";
}

// The shorthand a token is, with the D written in it or before it.
std::optional<Lines> shorthandLines(const Token& token) {
    std::string name = token.undotted;
    bool twice = false;
    if (name.size() == 3 && name.back() == 'd') {
        name.pop_back();
        twice = true;
    } else if (name.size() == 3 && name.front() == 'd') {
        name.erase(0, 1);
        twice = true;
    }
    for (const auto& shorthand : shorthands) {
        if (foldText(shorthand.name) == name) return twice ? doubled(shorthand.lines) : shorthand.lines;
    }
    return std::nullopt;
}

// The shorthand a word spells out: "Common" (Metre), "Long", "Short".
std::optional<Lines> spelledShorthand(const Token& token) {
    static constexpr std::array<std::string_view, 3> words{"short", "common", "long"};
    for (std::size_t s = 0; s < words.size(); ++s)
        if (token.undotted == words[s]) return shorthands[s].lines;
    return std::nullopt;
}

// The meter found among the tokens: its lines, and the first and last
// token it takes.
struct Found {
    Lines lines;
    bool irregular = false;
    std::size_t first = 0;
    std::size_t last = 0;
};

// "10 10.10 10": lines written in pairs, the pairs apart; as many lone
// numbers before the dotted token at i as after it belong to it.
Found withPairedNumbers(const std::vector<Token>& tokens, std::size_t i, const Lines& lines) {
    std::size_t before = 0, after = 0;
    while (before < i && lineNumber(tokens[i - before - 1])) ++before;
    while (i + after + 1 < tokens.size() && lineNumber(tokens[i + after + 1])) ++after;
    const std::size_t paired = std::min(before, after);
    Lines all;
    for (std::size_t k = paired; k > 0; --k) all.push_back(static_cast<std::uint8_t>(*lineNumber(tokens[i - k])));
    all.insert(all.end(), lines.begin(), lines.end());
    for (std::size_t k = 1; k <= paired; ++k) all.push_back(static_cast<std::uint8_t>(*lineNumber(tokens[i + k])));
    return Found{all, false, i - paired, i + paired};
}

// A meter written in words or marks: "Irregular", "CMD", "Common Metre",
// "8.7.8.7", "87.87D". A doubling written after it is added by the caller.
std::optional<Found> namedMeterAmong(const std::vector<Token>& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (isIrregular(tokens[i])) return Found{{}, true, i, i};
        if (auto lines = shorthandLines(tokens[i])) return Found{*lines, false, i, i};
        if (auto lines = spelledShorthand(tokens[i]); lines && i + 1 < tokens.size() && isMetreWord(tokens[i + 1])) {
            // "Double Common Metre" doubles before the name.
            const bool twiceBefore = i > 0 && tokens[i - 1].undotted == "double";
            return Found{twiceBefore ? doubled(*lines) : *lines, false, twiceBefore ? i - 1 : i, i + 1};
        }
        const Undoubled written = withoutDouble(tokens[i].folded);
        auto lines = dottedNumbers(written.numbers);
        if (!lines) continue;
        Found found = withPairedNumbers(tokens, i, *lines);
        if (written.twice) found.lines = doubled(found.lines);
        return found;
    }
    return std::nullopt;
}

// A meter written as groups of digits without dots: "87 87 D", "8 7 8 7",
// "888 with alleluias", "10 10 10 10". The last run of such groups is it,
// but for a page written with its word ("p. 45 87 87"). A lone group could
// as well be a page, so it is a meter only with a D or a note after it,
// or where no page can stand (asked for) and it has three lines or more.
std::optional<Found> bareMeterAmong(const std::vector<Token>& tokens, bool withNote, bool pageCanStand) {
    std::optional<std::size_t> first, last;
    for (std::size_t i = tokens.size(); i-- > 0;) {
        if (!bareGroup(withoutDouble(tokens[i].folded).numbers)) {
            if (last) break;
            continue;
        }
        // A D written onto a group ends the run there.
        if (!last) last = i;
        else if (withoutDouble(tokens[i].folded).twice) break;
        first = i;
    }
    if (!first) return std::nullopt;
    if (*first > 0 && isPageWord(tokens[*first - 1])) {
        if (*first == *last) return std::nullopt;
        ++*first;
    }
    Found found{{}, false, *first, *last};
    for (std::size_t i = *first; i <= *last; ++i) {
        const auto lines = bareGroup(withoutDouble(tokens[i].folded).numbers);
        found.lines.insert(found.lines.end(), lines->begin(), lines->end());
    }
    const bool twice = withoutDouble(tokens[*last].folded).twice;
    if (twice) found.lines = doubled(found.lines);
    const bool doubledAfter = *last + 1 < tokens.size() && isDouble(tokens[*last + 1]);
    const bool lone = *first == *last;
    if (lone && !twice && !doubledAfter && !withNote && (pageCanStand || found.lines.size() < 3)) return std::nullopt;
    return found;
}

std::string withoutEdgePunctuation(std::string_view text) {
    constexpr std::string_view edges = " \t,;:-()/";
    const auto first = text.find_first_not_of(edges);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(edges);
    return std::string(text.substr(first, last - first + 1));
}

// The words of a text as a note is read from it: runs of letters and
// digits, and "&" on its own; each where it begins, folded.
struct NoteWord {
    std::size_t begin = 0;
    std::string folded;
};

std::vector<NoteWord> noteWordsOf(std::string_view text) {
    std::vector<NoteWord> words;
    const auto isWord = [&](std::size_t at) { return isWordByte(static_cast<std::uint8_t>(text[at])); };
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '&') {
            words.push_back({at++, "&"});
            continue;
        }
        if (!isWord(at)) {
            ++at;
            continue;
        }
        const std::size_t begin = at;
        while (at < text.size() && isWord(at)) ++at;
        words.push_back({begin, foldText(text.substr(begin, at - begin))});
    }
    return words;
}

// The words a note is about, and how each is written in the note read:
// "Alleluia" and "Alleluias" alike.
struct NoteTerm {
    std::string_view word;
    std::string_view written;
};

constexpr std::array<NoteTerm, 7> noteTerms{{
    {"refrain", "refrain"},
    {"refrains", "refrain"},
    {"chorus", "chorus"},
    {"alleluia", "alleluias"},
    {"alleluias", "alleluias"},
    {"repeat", "repeats"},
    {"repeats", "repeats"},
}};

const NoteTerm* noteTerm(std::string_view folded) {
    for (const auto& term : noteTerms)
        if (term.word == folded) return &term;
    return nullptr;
}

bool isAnd(std::string_view folded) { return folded == "and" || folded == "&"; }

// Where the note begins: at "with", at "and" or "&" before what a note is
// about ("and refrain"), or at that word itself ("Refrain"); npos for none.
std::size_t noteStart(std::string_view text) {
    const std::vector<NoteWord> words = noteWordsOf(text);
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string& word = words[w].folded;
        const bool beforeTerm = w + 1 < words.size() && noteTerm(words[w + 1].folded) != nullptr;
        if (word == "with" || (isAnd(word) && beforeTerm) || noteTerm(word) != nullptr) return words[w].begin;
    }
    return std::string_view::npos;
}

// The note as it is read, whichever way it was written: "with" and its
// words, folded, one blank between them ("and Refrain" and "(with
// refrain)" are "with refrain", "with Alleluia" is "with alleluias").
std::string noteOf(std::string_view text) {
    const std::vector<NoteWord> words = noteWordsOf(text);
    std::string note = "with";
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string& word = words[w].folded;
        if (w == 0 && (word == "with" || isAnd(word))) continue;
        const NoteTerm* term = noteTerm(word);
        note += " " + std::string(term != nullptr ? term->written : std::string_view(word));
    }
    return note;
}

bool halvesEqual(const Lines& lines) {
    const std::size_t half = lines.size() / 2;
    return lines.size() % 2 == 0 && std::equal(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(half),
                                               lines.begin() + static_cast<std::ptrdiff_t>(half));
}

std::string dotted(const Lines& lines, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += (i ? "." : "") + std::to_string(lines[i]);
    return text;
}

// 0 to 5 for SM, SMD, CM, CMD, LM, LMD; 6 for other numbers, 7 irregular,
// 8 for no meter at all.
int rankOf(const Meter& meter) {
    if (!meter.recognised) return 8;
    if (meter.irregular) return 7;
    for (std::size_t s = 0; s < shorthands.size(); ++s) {
        if (meter.lines == shorthands[s].lines) return static_cast<int>(2 * s);
        if (meter.lines == doubled(shorthands[s].lines)) return static_cast<int>(2 * s + 1);
    }
    return 6;
}

// The meter in a text; pageCanStand where a page may stand beside it (a
// field), so that a lone group of digits may be the page.
Meter meterOf(std::string_view text, bool pageCanStand) {
    Meter meter;
    const std::size_t note = noteStart(text);
    const std::string_view head = text.substr(0, note == std::string_view::npos ? text.size() : note);
    if (note != std::string_view::npos) meter.note = noteOf(text.substr(note));
    const std::vector<Token> tokens = tokensOf(head);
    auto found = namedMeterAmong(tokens);
    if (!found) found = bareMeterAmong(tokens, note != std::string_view::npos, pageCanStand);
    if (!found || std::any_of(found->lines.begin(), found->lines.end(), [](std::uint8_t n) { return n == 0; })) {
        meter.page = withoutEdgePunctuation(head);
        return meter;
    }
    meter.recognised = true;
    meter.irregular = found->irregular;
    meter.lines = found->lines;
    std::size_t last = found->last;
    // "Peculiar Metre", "Irregular Meter": the word belongs to the name.
    if (last + 1 < tokens.size() && isMetreWord(tokens[last + 1])) ++last;
    if (!meter.irregular && last + 1 < tokens.size() && isDouble(tokens[last + 1])) {
        meter.lines = doubled(meter.lines);
        ++last;
    }
    std::string page = withoutEdgePunctuation(head.substr(0, tokens[found->first].begin));
    const std::string rest = last + 1 < tokens.size() ? withoutEdgePunctuation(head.substr(tokens[last + 1].begin)) : "";
    if (!rest.empty()) page += (page.empty() ? "" : " ") + rest;
    meter.page = page;
    return meter;
}

}  // namespace

Meter readMeter(std::string_view text) { return meterOf(text, true); }

Meter readAskedMeter(std::string_view text) { return meterOf(text, false); }

bool meterFits(const Meter& asked, const Meter& hymn) {
    if (!asked.recognised || !hymn.recognised) return false;
    if (asked.irregular != hymn.irregular || asked.lines != hymn.lines) return false;
    return asked.note.empty() || asked.note == hymn.note;
}

std::string meterNumbers(const Meter& meter) { return dotted(meter.lines, meter.lines.size()); }

std::string meterName(const Meter& meter) {
    const std::string note = meter.note.empty() ? "" : " " + meter.note;
    if (!meter.recognised) return meter.note;
    if (meter.irregular) return "Irregular" + note;
    const int rank = rankOf(meter);
    if (rank < 6) return std::string(shorthands[static_cast<std::size_t>(rank / 2)].name) + (rank % 2 ? "D" : "") + note;
    // A doubled stanza is written with a D, as hymnals print it: "8.7.8.7 D",
    // "6.6.11 D"; six equal lines stay as they are ("8.8.8.8.8.8").
    const Lines& lines = meter.lines;
    const bool allSame = std::all_of(lines.begin(), lines.end(), [&](std::uint8_t n) { return n == lines.front(); });
    if (lines.size() >= 6 && halvesEqual(lines) && (lines.size() >= 8 || !allSame)) return dotted(lines, lines.size() / 2) + " D" + note;
    return dotted(lines, lines.size()) + note;
}

std::string meterHeading(const Meter& meter) {
    const int rank = rankOf(meter);
    if (rank >= 6) return meterName(meter);
    const Lines& stanza = shorthands[static_cast<std::size_t>(rank / 2)].lines;
    const std::string name = std::string(shorthands[static_cast<std::size_t>(rank / 2)].name) + (rank % 2 ? "D" : "");
    const std::string numbers = dotted(stanza, stanza.size()) + (rank % 2 ? " D" : "");
    return name + " (" + numbers + ")" + (meter.note.empty() ? "" : " " + meter.note);
}

int meterRank(const Meter& meter) { return rankOf(meter); }

int compareMeters(const Meter& a, const Meter& b) {
    const int rankA = rankOf(a), rankB = rankOf(b);
    if (rankA != rankB) return rankA < rankB ? -1 : 1;
    if (a.lines != b.lines) return std::lexicographical_compare(a.lines.begin(), a.lines.end(), b.lines.begin(), b.lines.end()) ? -1 : 1;
    if (a.note != b.note) return a.note < b.note ? -1 : 1;
    return 0;
}

}  // namespace cantidex::hymnal
