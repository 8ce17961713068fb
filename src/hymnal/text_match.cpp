#include "hymnal/text_match.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

std::string sortingKey(std::string_view cp437) {
    const std::string key = orderKey(cp437);
    std::string sorting;
    sorting.reserve(key.size() + 4);
    for (std::size_t at = 0; at < key.size();) {
        if (!isDigit(key[at])) {
            sorting += key[at++];
            continue;
        }
        std::size_t end = at;
        while (end < key.size() && isDigit(key[end])) ++end;
        while (at + 1 < end && key[at] == '0') ++at;
        // The count of digits first, so that fewer digits sort first; it
        // stands between the blank and the letters, as a digit does.
        sorting += static_cast<char>('0' + std::min<std::size_t>(end - at, 9));
        sorting.append(key, at, end - at);
        at = end;
    }
    return sorting;
}

int compareForReading(std::string_view left, std::string_view right) {
    if (const int order = sortingKey(left).compare(sortingKey(right)); order != 0) return order < 0 ? -1 : 1;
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
    // Where only one byte of ASCII, or a letter and its capital, can begin
    // it, the search may look at eight bytes at once.
    std::vector<unsigned> ascii;
    for (unsigned b = 0; b < 256; ++b) {
        if (!prefix.starts_[b]) continue;
        if (b < 0x80)
            ascii.push_back(b);
        else
            prefix.highStarts_ = true;
    }
    if (ascii.size() == 1) {
        prefix.singleStart_ = static_cast<std::uint8_t>(ascii[0]);
    } else if (ascii.size() == 2 && ascii[0] >= 'A' && ascii[0] <= 'Z' && ascii[1] == (ascii[0] | 0x20u)) {
        prefix.singleStart_ = static_cast<std::uint8_t>(ascii[1]);
        prefix.caseless_ = true;
    }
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

std::size_t WordPrefix::firstMatchIn(std::span<const std::uint8_t> text, std::size_t pieceLength) const {
    if (!matchable_) return std::string_view::npos;
    if (folded_.empty()) return 0;
    const std::uint8_t* const begin = text.data();
    const std::uint8_t* const end = begin + text.size();
    const auto matchAt = [&](const std::uint8_t* at) {
        if (!starts_[*at]) return false;
        const auto offset = static_cast<std::size_t>(at - begin);
        const std::size_t intoPiece = offset % pieceLength;
        // The beginning of a word: nothing of a word just before it in the
        // same piece.
        if (!anywhere_ && intoPiece != 0 && foldings[at[-1]].word) return false;
        return matchesAt(at, std::min(end, at + (pieceLength - intoPiece)));
    };
    const std::uint8_t* at = begin;
    if (singleStart_ != 0) {
        // Eight bytes at a time: the bytes that equal the one start (its
        // capital taken as it, once the case bit is set) are found all at
        // once, and only those are tried; a start above ASCII, which words
        // seldom have, sends the eight bytes that hold one through the
        // plain search.
        constexpr std::uint64_t ones = 0x0101010101010101u, lows = 0x7F7F7F7F7F7F7F7Fu, highs = 0x8080808080808080u;
        const std::uint64_t caseBits = caseless_ ? 0x2020202020202020u : 0;
        const std::uint64_t pattern = ones * singleStart_;
        for (; end - at >= 8; at += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, at, sizeof eight);
            if (highStarts_ && (eight & highs) != 0) {
                for (int k = 0; k < 8; ++k)
                    if (matchAt(at + k)) return static_cast<std::size_t>(at + k - begin);
                continue;
            }
            const std::uint64_t differences = (eight | caseBits) ^ pattern;
            // No byte is 0 unless this says one may be: the common case,
            // decided in three steps.
            if (((differences - ones) & ~differences & highs) == 0) continue;
            // The high bit of each byte that is 0, and of no other.
            std::uint64_t equal = ~(((differences & lows) + lows) | differences | lows);
            for (; equal != 0; equal &= equal - 1) {
                const std::uint8_t* const candidate = at + (std::countr_zero(equal) >> 3);
                if (matchAt(candidate)) return static_cast<std::size_t>(candidate - begin);
            }
        }
    }
    for (; at != end; ++at)
        if (matchAt(at)) return static_cast<std::size_t>(at - begin);
    return std::string_view::npos;
}

bool WordPrefix::matches(std::span<const std::uint8_t> text) const {
    return firstMatchIn(text, std::max<std::size_t>(text.size(), 1)) != std::string_view::npos;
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
