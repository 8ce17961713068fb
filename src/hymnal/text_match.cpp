#include "hymnal/text_match.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace cantidex::hymnal {

namespace {

// How one byte reads when folded: one or two characters, and whether it is
// part of a word.
struct Folding {
    char first = 0;
    char second = 0;  // 0: none
    bool word = false;
    std::uint8_t upper = 0;
};

// The letters of code page 437 above ASCII: the byte, its folded spelling,
// and its capital where the set has one.
struct Letter {
    std::uint8_t byte;
    const char* folded;
    std::uint8_t upper;
};

constexpr Letter letters[] = {
    {0x80, "c", 0x80}, {0x81, "u", 0x9A}, {0x82, "e", 0x90}, {0x83, "a", 0x83}, {0x84, "a", 0x8E}, {0x85, "a", 0x85},
    {0x86, "a", 0x8F}, {0x87, "c", 0x80}, {0x88, "e", 0x88}, {0x89, "e", 0x89}, {0x8A, "e", 0x8A}, {0x8B, "i", 0x8B},
    {0x8C, "i", 0x8C}, {0x8D, "i", 0x8D}, {0x8E, "a", 0x8E}, {0x8F, "a", 0x8F}, {0x90, "e", 0x90}, {0x91, "ae", 0x92},
    {0x92, "ae", 0x92}, {0x93, "o", 0x93}, {0x94, "o", 0x99}, {0x95, "o", 0x95}, {0x96, "u", 0x96}, {0x97, "u", 0x97},
    {0x98, "y", 0x98}, {0x99, "o", 0x99}, {0x9A, "u", 0x9A}, {0xA0, "a", 0xA0}, {0xA1, "i", 0xA1}, {0xA2, "o", 0xA2},
    {0xA3, "u", 0xA3}, {0xA4, "n", 0xA5}, {0xA5, "n", 0xA5}, {0xE1, "ss", 0xE1},
};

// The Greek letters of the set: words, but with no Latin spelling.
constexpr std::uint8_t greekLetters[] = {0xE0, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xED, 0xEE};

const std::array<Folding, 256> foldings = [] {
    std::array<Folding, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        table[b] = {c, 0, false, static_cast<std::uint8_t>(b)};
        if (b >= 'A' && b <= 'Z') table[b] = {static_cast<char>(b + 0x20), 0, true, static_cast<std::uint8_t>(b)};
        if (b >= 'a' && b <= 'z') table[b] = {c, 0, true, static_cast<std::uint8_t>(b - 0x20)};
        if (b >= '0' && b <= '9') table[b].word = true;
    }
    for (const Letter& letter : letters)
        table[letter.byte] = {letter.folded[0], letter.folded[1], true, letter.upper};
    for (const std::uint8_t greek : greekLetters) table[greek].word = true;
    return table;
}();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Compares two runs of digits by their value.
int compareNumbers(std::string_view left, std::string_view right) {
    const auto significant = [](std::string_view digits) {
        const auto first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
    };
    const std::string_view a = significant(left), b = significant(right);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::size_t digitRun(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end;
}

// Compares two order keys, numbers by value.
int compareKeys(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t endA = digitRun(a, i), endB = digitRun(b, j);
            if (const int order = compareNumbers(a.substr(i, endA - i), b.substr(j, endB - j)); order != 0) return order;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i == a.size() && j == b.size()) return 0;
    return i == a.size() ? -1 : 1;
}

}  // namespace

bool isWordByte(std::uint8_t byte) { return foldings[byte].word; }

std::string foldText(std::string_view cp437) {
    std::string folded;
    folded.reserve(cp437.size());
    for (const char c : cp437) {
        const Folding& f = foldings[static_cast<std::uint8_t>(c)];
        folded += f.first;
        if (f.second != 0) folded += f.second;
    }
    return folded;
}

std::string upperText(std::string_view cp437) {
    std::string upper(cp437);
    for (char& c : upper) c = static_cast<char>(foldings[static_cast<std::uint8_t>(c)].upper);
    return upper;
}

std::string orderKey(std::string_view cp437) {
    std::string key;
    key.reserve(cp437.size());
    bool gap = false;
    for (const char c : cp437) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\'' || byte == '`') continue;
        const Folding& f = foldings[byte];
        if (!f.word) {
            gap = !key.empty();
            continue;
        }
        if (gap) key += ' ';
        gap = false;
        key += f.first;
        if (f.second != 0) key += f.second;
    }
    return key;
}

int compareOrderKeys(std::string_view left, std::string_view right) { return compareKeys(left, right); }

int compareForReading(std::string_view left, std::string_view right) {
    if (const int order = compareKeys(orderKey(left), orderKey(right)); order != 0) return order;
    const int order = left.compare(right);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::string_view trimmed(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view trimmed(std::span<const std::uint8_t> field) {
    return trimmed(std::string_view(reinterpret_cast<const char*>(field.data()), field.size()));
}

std::optional<WordPrefix> WordPrefix::fromUtf8(std::string_view utf8) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    std::string cp437;
    bool matchable = true;
    for (std::size_t at = 0; at < bytes.size();) {
        const platform::Utf8 character = platform::decodeUtf8(bytes, at);
        if (character.kind != platform::Utf8::Kind::complete) return std::nullopt;
        const auto byte = platform::unicodeToCp437(character.codePoint);
        if (byte)
            cp437 += static_cast<char>(*byte);
        else
            matchable = false;
        at += character.length;
    }
    WordPrefix prefix = fromCp437(cp437);
    prefix.matchable_ = prefix.matchable_ && matchable;
    return prefix;
}

WordPrefix WordPrefix::fromCp437(std::string_view cp437) {
    WordPrefix prefix;
    prefix.folded_ = foldText(cp437);
    if (prefix.folded_.empty()) return prefix;
    const char first = prefix.folded_.front();
    prefix.anywhere_ = !foldings[static_cast<std::uint8_t>(cp437.front())].word;
    for (unsigned b = 0; b < 256; ++b) prefix.starts_[b] = foldings[b].first == first;
    return prefix;
}

bool WordPrefix::matchesAt(const std::uint8_t* at, const std::uint8_t* end) const {
    std::size_t i = 0;
    for (; at != end; ++at) {
        const Folding& f = foldings[*at];
        if (f.first != folded_[i]) return false;
        if (++i == folded_.size()) return true;
        if (f.second == 0) continue;
        if (f.second != folded_[i]) return false;
        if (++i == folded_.size()) return true;
    }
    return false;
}

bool WordPrefix::matches(std::span<const std::uint8_t> text) const {
    if (!matchable_) return false;
    if (folded_.empty()) return true;
    const std::uint8_t* const begin = text.data();
    const std::uint8_t* const end = begin + text.size();
    for (const std::uint8_t* at = begin; at != end; ++at) {
        if (!starts_[*at]) continue;
        // The beginning of a word: nothing of a word just before it.
        if (!anywhere_ && at != begin && foldings[at[-1]].word) continue;
        if (matchesAt(at, end)) return true;
    }
    return false;
}

bool WordPrefix::matches(std::string_view text) const {
    return matches(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<WordPrefix>> wordPrefixesFromUtf8(std::string_view utf8) {
    std::vector<WordPrefix> words;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto start = utf8.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        auto stop = utf8.find_first_of(" \t", start);
        if (stop == std::string_view::npos) stop = utf8.size();
        auto word = WordPrefix::fromUtf8(utf8.substr(start, stop - start));
        if (!word) return std::nullopt;
        words.push_back(std::move(*word));
        at = stop;
    }
    return words;
}

}  // namespace cantidex::hymnal
