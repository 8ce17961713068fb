#pragma once
// Matching and ordering text as people read it: without regard to letter
// case or to the accents of code page 437's letters, so that "é" matches
// "e", "Crüger" sorts beside "Cruger" and "ß" reads as "ss". Text is code
// page 437 bytes, as stored; what comes in from outside is turned into it
// first.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cantidex::hymnal {

// Whether a byte belongs to a word: a letter (accented ones and the Greek
// letters of the set included) or a digit.
bool isWordByte(std::uint8_t byte);

// The text folded: letters in lower case without their accents, ligatures
// spelt out ("æ" as "ae", "ß" as "ss"), everything else as it is.
std::string foldText(std::string_view cp437);

// The text in capitals, as far as code page 437 has them.
std::string upperText(std::string_view cp437);

// The key text is ordered by: folded, apostrophes dropped, every other run
// of what is not a letter or a digit one blank, none at either end; so
// "O God, Our Help" orders as "o god our help" and "Jesus' Name" as
// "jesus name".
std::string orderKey(std::string_view cp437);

// Order for people: by orderKey, then by the bytes, so that different texts
// never compare equal. Numbers inside compare by their value ("9" before
// "10"), as hymn numbers are read.
int compareForReading(std::string_view left, std::string_view right);

// The first step of that order alone, on keys orderKey made: for sorting
// many texts, each key made once.
int compareOrderKeys(std::string_view left, std::string_view right);

// The text without the blanks that pad it at the end.
std::string_view trimmed(std::string_view text);
std::string_view trimmed(std::span<const std::uint8_t> field);

// A word or phrase to look for at the beginning of words: "luk" finds
// "Luke", "holy n" finds "Holy Night". Made from UTF-8 text from outside;
// nullopt when that is not UTF-8. A character that code page 437 lacks
// can match nothing, so such a word never matches.
class WordPrefix {
public:
    static std::optional<WordPrefix> fromUtf8(std::string_view utf8);
    static WordPrefix fromCp437(std::string_view cp437);

    // Whether some word of the text begins with it. A prefix that begins
    // with something other than a letter or a digit may match anywhere.
    bool matches(std::span<const std::uint8_t> text) const;
    bool matches(std::string_view text) const;

    bool empty() const { return folded_.empty(); }
    const std::string& folded() const { return folded_; }

private:
    bool matchesAt(const std::uint8_t* at, const std::uint8_t* end) const;

    std::string folded_;
    bool matchable_ = true;        // every character had a code page 437 byte
    bool anywhere_ = false;        // begins with something that is not part of a word
    std::array<bool, 256> starts_{};  // the bytes whose folded form begins like it
};

// The words of a text from outside, split at blanks; nullopt when it is not
// UTF-8.
std::optional<std::vector<WordPrefix>> wordPrefixesFromUtf8(std::string_view utf8);

}  // namespace cantidex::hymnal
