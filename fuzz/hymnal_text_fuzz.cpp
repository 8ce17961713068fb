// Fuzz target: what the hymnal layer reads out of a hymn's text and out of
// a search: scripture references, meters, names, words to find and the
// order of texts. Any text is read without fault, and what is read holds
// together: a reference or a meter written out reads back as itself, a word
// found eight bytes at a time is found where a plain search finds it, and
// the order of texts is an order.

#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "hymnal/contributors.h"
#include "hymnal/meter.h"
#include "hymnal/scripture.h"
#include "hymnal/text_match.h"

namespace cantidex::fuzz {
namespace {

using namespace cantidex::hymnal;

void checkScripture(std::string_view text) {
    for (const auto& range : readScripture(text).ranges) {
        if (range.book >= bibleBookCount) finding("a reference to a book there is not");
        if (range.from > range.to) finding("a reference that ends before it begins");
        if (range.to / versesPerChapter > bibleBooks[range.book].chapters) finding("a reference past the book's last chapter");
        if (!overlaps(range, range)) finding("a reference that shares no verse with itself");
        const ScriptureField again = readScripture(scriptureText(range));
        if (again.ranges.size() != 1 || !(again.ranges[0] == range) || !again.unread.empty())
            finding("a reference written out does not read back as itself");
    }
}

void checkMeter(std::string_view text) {
    const Meter meter = readMeter(text);
    if (!meter.recognised) return;
    if (meter.irregular != meter.lines.empty()) finding("a meter with numbers and irregular, or with neither");
    for (const auto line : meter.lines)
        if (line == 0 || line > 16) finding("a line of a meter with no syllables or too many");
    if (!(readMeter(meterName(meter)) == meter)) finding("a meter written out does not read back as itself");
}

// Where a word begins a word of the text, searched byte by byte.
std::size_t plainSearch(const WordPrefix& word, std::string_view text, std::size_t piece) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t into = at % piece;
        if (into != 0 && isWordByte(static_cast<std::uint8_t>(text[at - 1])) && isWordByte(static_cast<std::uint8_t>(text[at]))) continue;
        const std::string rest = foldText(text.substr(at, piece - into));
        if (rest.starts_with(word.folded()) && foldText(text.substr(at, 1))[0] == word.folded()[0]) return at;
    }
    return std::string_view::npos;
}

void checkWords(std::string_view word, std::string_view text) {
    if (word.empty()) return;
    const WordPrefix prefix = WordPrefix::fromCp437(word);
    if (!prefix.matches(word)) finding("a word does not find itself");
    if (!isWordByte(static_cast<std::uint8_t>(word.front()))) return;  // such a word may match anywhere
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (const std::size_t piece : {std::size_t{50}, text.size() + 1}) {
        if (prefix.firstMatchIn(bytes, piece) != plainSearch(prefix, text, piece))
            finding("the search by eight bytes and the plain search disagree");
    }
}

void checkOrder(std::string_view a, std::string_view b) {
    const int ab = compareForReading(a, b), ba = compareForReading(b, a);
    if (ab != -ba) finding("the order of two texts depends on which comes first");
    if ((ab == 0) != (a == b)) finding("two different texts are ordered as one");
}

}  // namespace
}  // namespace cantidex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cantidex::fuzz;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // A line break parts the input in two: a word, and a text to find it in.
    const auto cut = all.find('\n');
    const std::string_view first = all.substr(0, cut), second = cut == std::string_view::npos ? all : all.substr(cut + 1);
    checkScripture(all);
    checkMeter(all);
    (void)cantidex::hymnal::contributorsOf(all);
    checkWords(first.substr(0, 60), second);
    checkOrder(first, second);
    return 0;
}
