// sung [WORDS...] [--title T] [--hymnal N]...: for each hymn that find would
// give for these conditions, how often it was sung and on which days, newest
// first, by the service log; the same hymn sung from another hymnal or
// under another title counts, as the concordance joins them. The hymnals
// and the log are only read.

#include <cstdio>

#include "command_options.h"
#include "commands.h"
#include "hymn_text.h"
#include "hymnal/hymn_search.h"
#include "service_hymns.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

constexpr std::array<std::string_view, 2> sungOptions{"--title", "--hymnal"};

std::vector<hymnal::WordPrefix> wordsOf(std::string_view what, const std::string& text) {
    auto words = hymnal::wordPrefixesFromUtf8(text);
    if (!words) throw UsageError(std::string(what) + " is not UTF-8 text");
    if (words->empty()) throw UsageError(std::string(what) + " needs a word to look for");
    return std::move(*words);
}

hymnal::HymnQuery queryFrom(Arguments arguments) {
    hymnal::HymnQuery query;
    bool hymnalsNamed = false;
    for (const auto& word : readCommandWords(arguments, sungOptions, "sung")) {
        if (!word.option) {
            for (auto& prefix : wordsOf("a word", word.value)) query.words.push_back(std::move(prefix));
        } else if (word.name == "--title") {
            query.fields.push_back({hymnal::HymnField::TITLE, wordsOf(word.name, word.value)});
        } else {
            if (!hymnalsNamed) query.hymnals.fill(false);
            hymnalsNamed = true;
            query.hymnals[static_cast<std::size_t>(hymnalNumberFrom(word.value) - 1)] = true;
        }
    }
    return query;
}

}  // namespace

void checkSung(Arguments arguments) { queryFrom(arguments); }

int runSung(Arguments arguments) {
    const hymnal::FindResult result = hymnal::findHymns(queryFrom(arguments));
    for (const auto& unread : result.unread) {
        const std::string name(hymnal::hymnals[static_cast<std::size_t>(unread.hymnal - 1)].shortName);
        std::fprintf(stderr, "cantidex-tool: %s: %s, not searched\n", name.c_str(), unread.reason.c_str());
    }
    const std::vector<std::vector<std::string>> dates = datesSungOf(result.hymns);
    std::string out;
    for (std::size_t h = 0; h < result.hymns.size(); ++h) {
        const auto& found = result.hymns[h];
        out += std::to_string(found.hymnal) + "\t" + fieldUtf8(found.hymn.bytes, hymnal::HymnField::HYMNBOOK) + "\t" +
               fieldUtf8(found.hymn.bytes, hymnal::HymnField::TITLE) + "\t" + std::to_string(dates[h].size());
        for (std::size_t d = 0; d < dates[h].size(); ++d) out += (d == 0 ? "\t" : ", ") + dates[h][d];
        out += "\n";
    }
    writeStandardOutput(out);
    return result.hymns.empty() ? 1 : 0;
}

}  // namespace cantidex::tool
