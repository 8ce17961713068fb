#include "hymnal/contributors.h"

#include <algorithm>
#include <array>
#include <optional>

#include "hymnal/text_match.h"

namespace cantidex::hymnal {

namespace {

// Words that make a name a source rather than a person: a collection, a
// kind of tune, a tradition.
constexpr std::array<std::string_view, 36> sourceWords{
    "psalter",  "gesangbuch", "kirchengesang", "repository", "lyra",      "hymnal",   "hymnbook", "hymnary", "hymns",
    "hymn",     "songs",      "song",          "harmony",    "collection", "liturgy", "psalmody", "melody",  "melodies",
    "carol",    "carols",     "spiritual",     "chant",      "plainsong", "anonymous", "traditional", "folk", "sacred",
    "harp",     "missal",     "antiphoner",    "breviary",   "book",      "cantionale", "choralbuch", "psalms", "tune",
};

// The little words of surnames, which go with the surname but are not
// what it is ordered by: "Ludwig van Beethoven" is "Beethoven, Ludwig van".
constexpr std::array<std::string_view, 13> particles{"van", "von", "de", "da", "der", "den", "du", "le", "la", "di", "del", "ten", "ter"};

// What a translator, an arranger and the like are written with.
constexpr std::array<std::string_view, 15> roleWords{
    "tr", "trans", "translated", "arr", "arranged", "adapt", "adapted", "harm", "harmonized", "para",
    "paraphrased", "vers", "versified", "alt", "altered",
};

constexpr std::array<std::string_view, 7> suffixes{"jr", "sr", "ii", "iii", "iv", "jun", "sen"};

std::string_view trimmedBothEnds(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : trimmed(text.substr(first));
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at <= text.size();) {
        const auto stop = std::min(text.find_first_of(separators, at), text.size());
        const auto part = trimmedBothEnds(text.substr(at, stop - at));
        if (!part.empty()) parts.push_back(part);
        at = stop + 1;
    }
    return parts;
}

// The word folded, without its dots: "Tr." reads "tr".
std::string plainWord(std::string_view word) {
    std::string plain;
    for (const char c : foldText(word))
        if (c != '.') plain += c;
    return plain;
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "1650", "c. 1757", "1674-1748": a year standing where a name would.
bool isYear(std::string_view part) {
    std::string plain = plainWord(part);
    plain.erase(std::remove(plain.begin(), plain.end(), ' '), plain.end());
    for (const std::string_view circa : {"circa", "ca", "c"})
        if (plain.starts_with(circa) && plain.size() > circa.size() && isDigit(plain[circa.size()])) {
            plain.erase(0, circa.size());
            break;
        }
    const auto dash = plain.find('-');
    const auto digitsOnly = [](std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); };
    const std::string_view year = std::string_view(plain).substr(0, dash);
    if (!digitsOnly(year) || year.size() < 3 || year.size() > 4) return false;
    return dash == std::string::npos || digitsOnly(std::string_view(plain).substr(dash + 1));
}

bool startsLowerCase(std::string_view word) { return !word.empty() && word.front() >= 'a' && word.front() <= 'z'; }

// A person's name as an index prints it: surname first.
std::optional<std::string> personHeading(std::string_view name) {
    std::vector<std::string_view> words = split(name, " \t");
    if (words.size() < 2) return std::nullopt;
    for (const auto word : words) {
        const std::string plain = plainWord(word);
        if (among(sourceWords, plain)) return std::nullopt;
        if (startsLowerCase(word) && !among(particles, plain)) return std::nullopt;
    }
    std::string suffix;
    if (among(suffixes, plainWord(words.back())) && words.size() > 2) {
        suffix = std::string(words.back());
        words.pop_back();
    }
    const std::string surname(words.back());
    words.pop_back();
    if (startsLowerCase(words.front())) return std::nullopt;
    std::string given;
    for (const auto word : words) given += (given.empty() ? "" : " ") + std::string(word);
    return surname + ", " + given + (suffix.empty() ? "" : ", " + suffix);
}

// The role a part begins with ("tr. Mary E. Byrne"), and the name after it.
std::pair<std::string, std::string_view> roleAndName(std::string_view part) {
    for (std::size_t words = 2; words >= 1; --words) {
        std::size_t end = 0;
        for (std::size_t w = 0; w < words && end != std::string_view::npos; ++w) end = part.find(' ', end + (w ? 1 : 0));
        const std::string_view lead = part.substr(0, end == std::string_view::npos ? part.size() : end);
        if (among(roleWords, plainWord(lead))) {
            std::string_view name = trimmedBothEnds(part.substr(lead.size()));
            if (plainWord(name.substr(0, 2)) == "by" && (name.size() == 2 || name[2] == ' ')) name = trimmedBothEnds(name.substr(2));
            return {std::string(lead), name};
        }
    }
    return {"", part};
}

}  // namespace

std::vector<Contributor> contributorsOf(std::string_view field) {
    std::vector<Contributor> contributors;
    for (const auto part : split(trimmed(field), ",;")) {
        if (isYear(part)) {
            if (!contributors.empty() && contributors.back().year.empty()) contributors.back().year = std::string(part);
            continue;
        }
        const auto [role, name] = roleAndName(part);
        if (name.empty()) {
            // "alt." alone: said of the one before.
            if (!contributors.empty()) contributors.back().role += (contributors.back().role.empty() ? "" : " ") + role;
            continue;
        }
        contributors.push_back({personHeading(name).value_or(std::string(name)), role, ""});
    }
    // A source with a year keeps it in its heading: "Lyra Davidica, 1708".
    for (auto& contributor : contributors)
        if (!contributor.year.empty() && contributor.heading.find(", ") == std::string::npos) {
            contributor.heading += ", " + contributor.year;
            contributor.year.clear();
        }
    return contributors;
}

}  // namespace cantidex::hymnal
