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

// A key whose plain byte order is that first step of the order: orderKey
// with each number written as its count of digits and then its digits, so
// that "9" comes before "10". For sorting many texts, each key made once.
std::string sortingKey(std::string_view cp437);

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

    // Where it first matches in text made of pieces of `pieceLength` bytes
    // (the fields of a record), each of which begins a word and none of which
    // a match runs across; npos for nowhere. A whole record is searched so
    // in one pass.
    std::size_t firstMatchIn(std::span<const std::uint8_t> text, std::size_t pieceLength) const;

    bool empty() const { return folded_.empty(); }
    const std::string& folded() const { return folded_; }

private:
    bool matchesAt(const std::uint8_t* at, const std::uint8_t* end) const;

    std::string folded_;
    bool matchable_ = true;        // every character had a code page 437 byte
    bool anywhere_ = false;        // begins with something that is not part of a word
    std::array<bool, 256> starts_{};  // the bytes whose folded form begins like it
    std::uint8_t singleStart_ = 0;    // the one byte of ASCII that can begin it, when there is one
    bool caseless_ = false;           // ... that byte or its capital
    bool highStarts_ = false;         // bytes above ASCII can begin it too
};

// The words of a text from outside, split at blanks; nullopt when it is not
// UTF-8.
std::optional<std::vector<WordPrefix>> wordPrefixesFromUtf8(std::string_view utf8);

}  // namespace cantidex::hymnal
