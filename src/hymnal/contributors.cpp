#include "hymnal/contributors.h"

#include <algorithm>
#include <array>
#include <optional>

#include "hymnal/text_match.h"

namespace cantidex::hymnal {

namespace {

// Words that make a name a source rather than a person: a book, a kind of
// tune, a tradition. Folded, without their dots.
constexpr std::array<std::string_view, 62> sourceWords{
    "psalter",    "psalterium", "gesangbuch",  "gesangbuchs",  "kirchengesang", "kirchengesange", "gebetbuch",
    "choralbuch", "liederbuch", "lieder",      "enchiridion",  "cantiones",     "cantionale",     "lyra",
    "psalmodia",  "thesaurus",  "handbuch",    "gedenckclanck", "harmony",      "compilation",    "repository",
    "selection",  "collection", "hymnal",      "hymnbook",     "hymnary",       "hymns",          "hymn",
    "songs",      "song",       "melodies",    "melody",       "carol",         "carols",         "spiritual",
    "spirituals", "chant",      "plainsong",   "plainchant",   "liturgy",       "missal",         "antiphoner",
    "antiphonale", "breviary",  "graduale",    "book",         "psalms",        "psalm",          "tune",
    "tunes",      "harp",       "sacred",      "methode",      "mode",          "brethren",       "anonymous",
    "anon",       "traditional", "folk",       "source",       "unknown",       "tradition",
};

constexpr std::array<std::string_view, 1> alsoGivenNames{"carol"};

// Peoples and languages: a name that begins with one is a tradition
// ("Silesian folk melody", "Bohemian Brethren"), not a person.
constexpr std::array<std::string_view, 44> traditionWords{
    "latin",    "greek",     "german",    "french",   "english",  "irish",     "scottish",  "scots",    "welsh",
    "dutch",    "polish",    "swedish",   "sicilian", "silesian", "american",  "african",   "bohemian", "moravian",
    "netherlands", "spanish", "italian",  "russian",  "czech",    "hebrew",    "jewish",    "syriac",   "norwegian",
    "danish",   "finnish",   "slovak",    "hungarian", "basque",  "catalan",   "provencal", "breton",   "cornish",
    "manx",     "appalachian", "shaker",  "gaelic",   "flemish",  "austrian",  "swiss",     "byzantine",
};

// The little words of surnames, which go with the surname but are not
// what it is ordered by: "Ludwig van Beethoven" is "Beethoven, Ludwig van".
constexpr std::array<std::string_view, 14> particles{"van", "von", "de", "da", "der", "den", "du", "le",
                                                     "la",  "di",  "del", "ten", "ter", "of"};

constexpr std::array<std::string_view, 7> suffixes{"jr", "sr", "ii", "iii", "iv", "jun", "sen"};

// Surnames of two words written without a hyphen, which no rule tells from
// a middle name and a surname.
constexpr std::array<std::array<std::string_view, 2>, 2> twoWordSurnames{{{"vaughan", "williams"}, {"van", "dyke"}}};

// How a role is written, and how the index marks it.
struct RoleWord {
    std::string_view written;
    std::string_view mark;
};

constexpr std::array<RoleWord, 31> roleWords{{
    {"tr", "tr."},          {"trans", "tr."},          {"translated", "tr."},      {"translation", "tr."},
    {"translator", "tr."},  {"arr", "arr."},           {"arranged", "arr."},       {"arrangement", "arr."},
    {"harm", "harm."},      {"harmonized", "harm."},   {"harmonised", "harm."},    {"harmonization", "harm."},
    {"alt", "alt."},        {"altered", "alt."},       {"adapt", "adapt."},        {"adapted", "adapt."},
    {"adaptation", "adapt."}, {"para", "para."},       {"paraphrased", "para."},   {"paraphrase", "para."},
    {"vers", "vers."},      {"versified", "vers."},    {"versification", "vers."}, {"attr", "attr."},
    {"attributed", "attr."}, {"ascribed", "attr."},    {"desc", "desc."},          {"descant", "desc."},
    {"ed", "ed."},          {"edited", "ed."},         {"compiled", "comp."},
}};

constexpr std::array<std::string_view, 4> stanzaWords{"st", "sts", "stanza", "stanzas"};

template <typename List>
bool among(const List& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmedBothEnds(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : trimmed(text.substr(first));
}

// The pieces of text between separators, trimmed, the empty ones left out;
// a separator inside brackets does not count ("(b. 1697, d. 1750)").
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        const char c = at < text.size() ? text[at] : separators.front();
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if ((depth == 0 && separators.find(c) != std::string_view::npos) || at == text.size()) {
            const auto part = trimmedBothEnds(text.substr(start, at - start));
            if (!part.empty()) parts.push_back(part);
            start = at + 1;
        }
    }
    return parts;
}

std::vector<std::string_view> wordsOf(std::string_view text) { return split(text, " \t"); }

// The word folded, without its dots: "Tr." reads "tr".
std::string plainWord(std::string_view word) {
    std::string plain;
    for (const char c : foldText(word))
        if (c != '.') plain += c;
    return plain;
}

std::string joined(const std::vector<std::string_view>& words, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t w = from; w < to; ++w) text += (text.empty() ? "" : " ") + std::string(words[w]);
    return text;
}

bool startsLowerCase(std::string_view word) {
    return !word.empty() && isWordByte(static_cast<std::uint8_t>(word.front())) && upperText(word.substr(0, 1)) != word.substr(0, 1);
}

bool startsCapital(std::string_view word) {
    return !word.empty() && !isDigit(word.front()) && isWordByte(static_cast<std::uint8_t>(word.front())) && !startsLowerCase(word);
}

// "F.", "J.S.": letters each followed by a dot.
bool isInitial(std::string_view word) {
    if (word.size() < 2 || word.back() != '.') return false;
    for (std::size_t at = 0; at < word.size(); at += 2)
        if (at + 1 >= word.size() || !startsCapital(word.substr(at, 1)) || word[at + 1] != '.') return false;
    return true;
}

// ---- dates --------------------------------------------------------------

enum class DatesForm : std::uint8_t { none, life, century, single };

// A little reader of folded text for the forms of dates.
class DatesReader {
public:
    explicit DatesReader(std::string text) : text_(std::move(text)) {}

    bool done() {
        blanks();
        return at_ == text_.size();
    }

    bool literal(std::string_view word) {
        blanks();
        if (!std::string_view(text_).substr(at_).starts_with(word)) return false;
        at_ += word.size();
        return true;
    }

    std::size_t digits() {
        blanks();
        const std::size_t start = at_;
        while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
        return at_ - start;
    }

    // "1674", "c. 1757", "c.413", "ca. 1600", "1598?".
    bool year(std::size_t leastDigits) {
        const std::size_t start = at_;
        if (!literal("circa")) (void)(literal("ca.") || literal("c."));
        const std::size_t count = digits();
        if (count < leastDigits || count > 4) {
            at_ = start;
            return false;
        }
        (void)literal("?");
        return true;
    }

    // "9th", "1st", "12th".
    bool ordinal() {
        const std::size_t start = at_;
        const std::size_t count = digits();
        if (count < 1 || count > 2 || !(literal("st") || literal("nd") || literal("rd") || literal("th"))) {
            at_ = start;
            return false;
        }
        return true;
    }

    std::size_t at_ = 0;

private:
    void blanks() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }

    std::string text_;
};

// "9th cent.", "15th century", "early 19th cent.", "12th-13th c.".
bool readCentury(DatesReader& r) {
    (void)(r.literal("early") || r.literal("late") || r.literal("mid-") || r.literal("mid"));
    if (!r.ordinal()) return false;
    if (r.literal("-") && !r.ordinal()) return false;
    return (r.literal("centuries") || r.literal("century") || r.literal("cent.") || r.literal("cent") || r.literal("c.")) && r.done();
}

// "1598-1662", "b. 1697", "d. 1434", "fl. 1550", "348-c.413", "c. 1505-1585";
// or a single year, "1582", "c. 1757".
DatesForm readYears(DatesReader& r) {
    const bool prefixed = r.literal("b.") || r.literal("d.") || r.literal("fl.") || r.literal("born") || r.literal("died");
    if (!r.year(2)) return DatesForm::none;
    bool range = false;
    if (r.literal("-")) {
        if (!r.year(2)) return DatesForm::none;
        range = true;
    }
    if (!r.done()) return DatesForm::none;
    if (prefixed || range) return DatesForm::life;
    return DatesForm::single;
}

// The dates without the brackets they may be written in.
std::string_view unbracketed(std::string_view text) {
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') return trimmedBothEnds(text.substr(1, text.size() - 2));
    return text;
}

DatesForm datesForm(std::string_view text) {
    const std::string folded = foldText(unbracketed(text));
    DatesReader century(folded);
    if (readCentury(century)) return DatesForm::century;
    DatesReader years(folded);
    const DatesForm form = readYears(years);
    // A lone number of two digits is no date ("Mode 12" is not one either).
    if (form == DatesForm::single) {
        std::size_t digits = 0;
        for (const char c : folded) digits += isDigit(c) ? 1 : 0;
        if (digits < 3) return DatesForm::none;
    }
    return form;
}

// ---- roles ----------------------------------------------------------------

std::optional<std::string_view> roleMark(std::string_view word) {
    const std::string plain = plainWord(word);
    for (const auto& role : roleWords)
        if (role.written == plain) return role.mark;
    return std::nullopt;
}

bool isStanzaNumbers(std::string_view word) {
    return !word.empty() && isDigit(word.front()) &&
           std::all_of(word.begin(), word.end(), [](char c) { return isDigit(c) || c == '-' || c == '&' || c == '.'; });
}

// A role at the beginning of a piece of a credit line, and the name after
// it (empty when the role is said of the name before: "Charles Wesley, alt.").
struct RoleLead {
    std::string mark;
    std::string_view name;
};

std::optional<RoleLead> roleLead(std::string_view piece) {
    const auto words = wordsOf(piece);
    std::string mark;
    std::size_t w = 0;
    while (w < words.size()) {
        if (among(stanzaWords, plainWord(words[w])) && w + 1 < words.size() && isStanzaNumbers(words[w + 1])) {
            mark += (mark.empty() ? "" : ", ") + std::string("st. ") + std::string(words[w + 1]);
            w += 2;
        } else if (const auto role = roleMark(words[w])) {
            mark += (mark.empty() ? "" : ", ") + std::string(*role);
            ++w;
        } else {
            break;
        }
        // "tr. and alt.", "arr. & harm.": one more role joined to it.
        const bool joinsAnother = w + 1 < words.size() && (words[w] == "and" || words[w] == "&") &&
                                  (roleMark(words[w + 1]) || among(stanzaWords, plainWord(words[w + 1])));
        if (!joinsAnother) break;
        ++w;
    }
    if (mark.empty()) return std::nullopt;
    if (w < words.size() && (plainWord(words[w]) == "by" || plainWord(words[w]) == "to" || plainWord(words[w]) == "from")) ++w;
    if (w == words.size()) return RoleLead{mark, {}};
    return RoleLead{mark, trimmedBothEnds(piece.substr(static_cast<std::size_t>(words[w].data() - piece.data())))};
}

// ---- names ----------------------------------------------------------------

bool isPossessiveOrQuoted(std::string_view word) {
    return word.find('"') != std::string_view::npos || word.ends_with("'s") || word.ends_with("s'");
}

// Whether a name names a source or a tradition rather than a person. The
// words of sources that are given names too count after the first word
// only ("Polish carol", but "Carol Owens").
bool namesSource(const std::vector<std::string_view>& words) {
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string plain = plainWord(words[w]);
        if (w == 0 && among(traditionWords, plain)) return true;
        if (among(sourceWords, plain) && (w > 0 || !among(alsoGivenNames, plain))) return true;
        if (isPossessiveOrQuoted(words[w])) return true;
    }
    return false;
}

// "the younger", "Jr.": what follows a person's name, in words from the end.
std::size_t suffixLength(const std::vector<std::string_view>& words) {
    if (words.size() > 3 && plainWord(words[words.size() - 2]) == "the") {
        const std::string last = plainWord(words.back());
        if (last == "younger" || last == "elder") return 2;
    }
    return words.size() > 2 && among(suffixes, plainWord(words.back())) ? 1 : 0;
}

// A person's name as written: two words or more, each a capitalised word,
// an initial or one of the little words of names ("van", "of").
bool isPersonName(std::string_view name) {
    std::vector<std::string_view> words = wordsOf(name);
    words.resize(words.size() - suffixLength(words));
    if (words.size() < 2 || namesSource(words) || !startsCapital(words.front())) return false;
    if (std::all_of(words.begin(), words.end(), isInitial)) return false;  // "F. B. P." is not turned round
    return std::all_of(words.begin(), words.end(), [](std::string_view word) {
        if (startsLowerCase(word)) return among(particles, plainWord(word));
        return startsCapital(word) || isInitial(word);
    });
}

bool isInitials(std::string_view name) {
    const auto words = wordsOf(name);
    return !words.empty() && std::all_of(words.begin(), words.end(), isInitial);
}

// A person's name as an index prints it: surname first. A name of the form
// "Francis of Assisi" or "Bianco da Siena" is what the person is known by,
// and stays as written.
std::string personHeading(std::string_view name) {
    std::vector<std::string_view> words = wordsOf(name);
    const std::size_t suffixWords = suffixLength(words);
    const std::string suffix = joined(words, words.size() - suffixWords, words.size());
    words.resize(words.size() - suffixWords);
    const auto withSuffix = [&](std::string heading) { return suffix.empty() ? heading : heading + ", " + suffix; };
    if (std::any_of(words.begin(), words.end(), [](std::string_view w) { return plainWord(w) == "of"; })) return std::string(name);
    if (words.size() == 3 && plainWord(words[1]) == "da" && !isInitial(words[0])) return std::string(name);
    if (words.size() == 2 && (plainWord(words[0]) == "st" || plainWord(words[0]) == "saint"))
        return std::string(words[1]) + ", " + std::string(words[0]);
    std::size_t surnameWords = 1;
    for (const auto& surname : twoWordSurnames)
        if (words.size() > 2 && plainWord(words[words.size() - 2]) == surname[0] && plainWord(words.back()) == surname[1]) surnameWords = 2;
    const std::size_t given = words.size() - surnameWords;
    return withSuffix(joined(words, given, words.size()) + ", " + joined(words, 0, given));
}

// "Watts, Isaac": a name already written surname first, one word and then
// given names.
bool isTurnedRound(std::string_view surname, std::string_view givenNames) {
    const auto given = wordsOf(givenNames);
    return wordsOf(surname).size() == 1 && startsCapital(surname) && !namesSource({surname}) && !given.empty() &&
           !namesSource(given) && (startsCapital(given.front()) || isInitial(given.front())) &&
           std::all_of(given.begin(), given.end(), [](std::string_view word) {
               return startsCapital(word) || isInitial(word) || among(particles, plainWord(word)) || among(suffixes, plainWord(word));
           });
}

// Names joined by "and" or "&" ("Nahum Tate and Nicholas Brady"), where
// the whole is not a source ("Hymns Ancient and Modern").
std::vector<std::string_view> joinedNames(std::string_view name) {
    const auto words = wordsOf(name);
    if (namesSource(words)) return {name};
    std::vector<std::string_view> names;
    std::size_t start = 0;
    for (std::size_t w = 0; w <= words.size(); ++w) {
        if (w < words.size() && words[w] != "and" && words[w] != "&") continue;
        if (w == start) return {name};  // "and" at either end, or twice: not a list
        const auto from = static_cast<std::size_t>(words[start].data() - name.data());
        const auto to = static_cast<std::size_t>(words[w - 1].data() + words[w - 1].size() - name.data());
        names.push_back(name.substr(from, to - from));
        start = w + 1;
    }
    if (start != words.size() + 1) return {name};
    return names;
}

// ---- credit lines -----------------------------------------------------------

// One credit of a clause as it is read: a role, the pieces of its name
// ("Geistliche Kirchengesang", "Cologne") and its dates.
struct Pending {
    std::string role;
    std::vector<std::string_view> names;
    std::string_view dates;  // as written, brackets and all
    DatesForm form = DatesForm::none;
    std::string written;  // the pieces and the dates, as written
};

// The name of a piece and the dates written after it in brackets:
// "Johann Cruger (1598-1662)".
std::pair<std::string_view, std::string_view> nameAndBracketedDates(std::string_view piece) {
    if (piece.empty() || piece.back() != ')') return {piece, {}};
    const auto open = piece.rfind('(');
    if (open == std::string_view::npos || open == 0) return {piece, {}};
    const std::string_view dates = piece.substr(open);
    if (datesForm(dates) == DatesForm::none) return {piece, {}};
    return {trimmedBothEnds(piece.substr(0, open)), dates};
}

class ClauseReader {
public:
    explicit ClauseReader(std::vector<Contributor>& out) : out_(out) {}

    // False when the clause is not a credit line this reader knows.
    bool read(std::string_view clause) {
        for (std::string_view piece : split(clause, ",")) {
            if (const auto lead = roleLead(piece)) {
                if (lead->name.empty()) {
                    addRole(lead->mark);
                    continue;
                }
                finish();
                current_.role = lead->mark;
                piece = lead->name;
            } else if (piece.starts_with("and ") || piece.starts_with("& ")) {
                const std::string role = current_.names.empty() && lastOfClause_ == 0 ? "" : roleToJoin();
                finish();
                current_.role = role;
                piece = trimmedBothEnds(piece.substr(piece.find(' ')));
            }
            if (const DatesForm form = datesForm(piece); form != DatesForm::none) {
                if (current_.names.empty() || !current_.dates.empty()) return false;
                current_.dates = piece;
                current_.form = form;
                current_.written += ", " + std::string(piece);
                continue;
            }
            if (!current_.dates.empty()) return false;  // a name after the dates
            const auto [name, dates] = nameAndBracketedDates(piece);
            if (name.empty()) return false;
            current_.names.push_back(name);
            current_.written += (current_.written.empty() ? "" : ", ") + std::string(piece);
            if (!dates.empty()) {
                current_.dates = dates;
                current_.form = datesForm(dates);
            }
        }
        finish();
        return true;
    }

private:
    std::string roleToJoin() const { return current_.names.empty() ? out_.back().role : current_.role; }

    // A role after a name is said of that name ("Isaac Watts; alt." too).
    void addRole(const std::string& mark) {
        std::string* role = !current_.names.empty() ? &current_.role : !out_.empty() ? &out_.back().role : &current_.role;
        *role += (role->empty() ? "" : ", ") + mark;
    }

    void finish() {
        Pending pending = std::move(current_);
        current_ = {};
        if (pending.names.empty()) return;
        const std::string dates(unbracketed(pending.dates));
        if (pending.names.size() == 2 && pending.form == DatesForm::life && isTurnedRound(pending.names[0], pending.names[1])) {
            add({std::string(pending.names[0]) + ", " + std::string(pending.names[1]), dates, pending.role, ContributorKind::person});
            return;
        }
        if (pending.names.size() > 1) {
            // "Geistliche Kirchengesang, Cologne, 1623", "Plainsong, Mode V".
            add({pending.written, "", pending.role, ContributorKind::source});
            return;
        }
        const auto names = joinedNames(pending.names.front());
        for (std::size_t n = 0; n < names.size(); ++n) {
            const bool last = n + 1 == names.size();
            add(credit(names[n], last ? pending.form : DatesForm::none, last ? dates : "", pending.role,
                       last ? pending.written : std::string(names[n])));
        }
    }

    static Contributor credit(std::string_view name, DatesForm form, const std::string& dates, const std::string& role,
                              const std::string& written) {
        if (isPersonName(name)) return {personHeading(name), dates, role, ContributorKind::person};
        const bool oneWord = wordsOf(name).size() == 1 && !namesSource(wordsOf(name));
        if ((oneWord && form == DatesForm::life) || isInitials(name)) return {std::string(name), dates, role, ContributorKind::person};
        return {written, "", role, ContributorKind::source};
    }

    void add(Contributor contributor) {
        out_.push_back(std::move(contributor));
        ++lastOfClause_;
    }

    std::vector<Contributor>& out_;
    Pending current_;
    std::size_t lastOfClause_ = 0;  // how many this clause has given
};

int datesRank(std::string_view dates) {
    switch (datesForm(dates)) {
        case DatesForm::life: return dates.find('-') != std::string_view::npos ? 0 : 1;
        case DatesForm::century: return 2;
        case DatesForm::single: return 3;
        case DatesForm::none: break;
    }
    return 4;
}

}  // namespace

std::vector<Contributor> contributorsOf(std::string_view field) {
    std::vector<Contributor> contributors;
    for (const auto clause : split(trimmed(field), ";")) {
        const std::size_t before = contributors.size();
        ClauseReader reader(contributors);
        if (reader.read(clause)) continue;
        contributors.resize(before);
        contributors.push_back({std::string(clause), "", "", ContributorKind::unread});
    }
    return contributors;
}

std::string datesToPrint(const std::vector<std::string>& given) {
    const std::string* best = nullptr;
    std::ptrdiff_t bestCount = 0;
    for (const auto& dates : given) {
        if (dates.empty()) continue;
        const std::ptrdiff_t count = std::count(given.begin(), given.end(), dates);
        if (best == nullptr || datesRank(dates) < datesRank(*best) || (datesRank(dates) == datesRank(*best) && count > bestCount)) {
            best = &dates;
            bestCount = count;
        }
    }
    return best == nullptr ? std::string() : *best;
}

}  // namespace cantidex::hymnal
