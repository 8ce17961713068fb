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

std::optional<unsigned> lineNumber(const Token& token) {
    if (!allDigits(token.folded) || token.folded.size() > 2) return std::nullopt;
    unsigned value = 0;
    std::from_chars(token.folded.data(), token.folded.data() + token.folded.size(), value);
    if (value == 0 || value > longestLine) return std::nullopt;
    return value;
}

bool isDouble(const Token& token) { return token.undotted == "d" || token.undotted == "double"; }

bool isIrregular(const Token& token) {
    return token.undotted == "irregular" || token.undotted == "irreg" || token.undotted == "pm" || token.undotted == "peculiar";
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

// The meter found among the tokens: its lines, and the first and last
// token it takes.
struct Found {
    Lines lines;
    bool irregular = false;
    std::size_t first = 0;
    std::size_t last = 0;
};

std::optional<Found> meterAmong(const std::vector<Token>& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (isIrregular(tokens[i])) return Found{{}, true, i, i};
        if (auto lines = shorthandLines(tokens[i])) return Found{*lines, false, i, i};
        auto lines = dottedNumbers(tokens[i].folded);
        if (!lines) continue;
        // "10 10.10 10": lines written in pairs, the pairs apart; as many
        // lone numbers before it as after it belong to it.
        std::size_t before = 0, after = 0;
        while (before < i && lineNumber(tokens[i - before - 1])) ++before;
        while (i + after + 1 < tokens.size() && lineNumber(tokens[i + after + 1])) ++after;
        const std::size_t paired = std::min(before, after);
        Lines all;
        for (std::size_t k = paired; k > 0; --k) all.push_back(static_cast<std::uint8_t>(*lineNumber(tokens[i - k])));
        all.insert(all.end(), lines->begin(), lines->end());
        for (std::size_t k = 1; k <= paired; ++k) all.push_back(static_cast<std::uint8_t>(*lineNumber(tokens[i + k])));
        return Found{all, false, i - paired, i + paired};
    }
    return std::nullopt;
}

std::string withoutEdgePunctuation(std::string_view text) {
    constexpr std::string_view edges = " \t,;:-()/";
    const auto first = text.find_first_not_of(edges);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(edges);
    return std::string(text.substr(first, last - first + 1));
}

// "with refrain", "with alleluias": from the word "with" to the end.
std::size_t noteStart(std::string_view text) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; };
    const auto isWord = [&](std::size_t at) { return at < text.size() && isWordByte(static_cast<std::uint8_t>(text[at])); };
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        const bool with = lower(text[at]) == 'w' && lower(text[at + 1]) == 'i' && lower(text[at + 2]) == 't' && lower(text[at + 3]) == 'h';
        if (with && (at == 0 || !isWord(at - 1)) && !isWord(at + 4)) return at;
    }
    return std::string_view::npos;
}

std::string noteOf(std::string_view text) {
    std::string note;
    for (const char c : foldText(text)) {
        if (c == ' ' && (note.empty() || note.back() == ' ')) continue;
        note += c;
    }
    while (!note.empty() && (note.back() == ' ' || note.back() == '.')) note.pop_back();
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

}  // namespace

Meter readMeter(std::string_view text) {
    Meter meter;
    const std::size_t note = noteStart(text);
    const std::string_view head = text.substr(0, note == std::string_view::npos ? text.size() : note);
    if (note != std::string_view::npos) meter.note = noteOf(text.substr(note));
    const std::vector<Token> tokens = tokensOf(head);
    const auto found = meterAmong(tokens);
    if (!found || std::any_of(found->lines.begin(), found->lines.end(), [](std::uint8_t n) { return n == 0; })) {
        meter.page = withoutEdgePunctuation(head);
        return meter;
    }
    meter.recognised = true;
    meter.irregular = found->irregular;
    meter.lines = found->lines;
    std::size_t last = found->last;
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
