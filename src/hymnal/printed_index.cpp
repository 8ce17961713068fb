#include "hymnal/printed_index.h"

#include <algorithm>
#include <map>
#include <utility>

#include "hymnal/church_year.h"
#include "hymnal/contributors.h"
#include "hymnal/meter.h"
#include "hymnal/scripture.h"
#include "hymnal/text_match.h"
#include "hymnal/title_holdings.h"

namespace cantidex::hymnal {

namespace {


struct KindName {
    IndexKind kind;
    std::string_view name;
    std::string_view heading;
};

constexpr std::array<KindName, 9> kindNames{{
    {IndexKind::title, "title", "Index of Titles"},
    {IndexKind::firstLine, "firstline", "Index of First Lines and Titles"},
    {IndexKind::tune, "tune", "Index of Tunes"},
    {IndexKind::meter, "meter", "Metrical Index of Tunes"},
    {IndexKind::scripture, "scripture", "Index of Scripture"},
    {IndexKind::subject, "subject", "Index of Subjects"},
    {IndexKind::season, "season", "Index of the Church Year"},
    {IndexKind::author, "author", "Index of Authors, Translators and Sources"},
    {IndexKind::composer, "composer", "Index of Composers, Arrangers and Sources"},
}};

const KindName& named(IndexKind kind) { return kindNames[static_cast<std::size_t>(kind)]; }

// Where a group stands among the groups of its index: a rank (a season's
// place, a meter's), numbers (a book's place, a meter's lines), then a key
// as people read it.
struct GroupPlace {
    int rank = 0;
    std::vector<std::uint32_t> numbers;
    std::string key;
};

int compareNumbers(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a == b) return 0;
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? -1 : 1;
}

int compare(const GroupPlace& a, const GroupPlace& b) {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    if (const int order = compareNumbers(a.numbers, b.numbers); order != 0) return order;
    return a.key.compare(b.key);
}

// Where an entry stands in its group: numbers (chapter and verse), then its
// text and its detail as people read them; a title after a first line
// that reads the same.
struct EntryPlace {
    std::vector<std::uint32_t> numbers;
    std::string key;
    std::string detailKey;
    bool title = false;
};

int compare(const EntryPlace& a, const EntryPlace& b) {
    if (const int order = compareNumbers(a.numbers, b.numbers); order != 0) return order;
    if (const int order = a.key.compare(b.key); order != 0) return order;
    if (const int order = a.detailKey.compare(b.detailKey); order != 0) return order;
    if (a.title != b.title) return a.title ? 1 : -1;
    return 0;
}

// One hymn's entry in one group, before entries that read the same are
// made one.
struct Item {
    GroupPlace group;
    std::string heading;
    EntryPlace place;
    std::string text;
    std::string detail;
    IndexReference reference;
    std::string dates;  // the dates this hymn gives the group's person
};

// The entries one hymn gives an index, each with the hymn's reference.
class Items {
public:
    explicit Items(const HeldHymn& hymn) : hymn_(hymn) {}

    void add(GroupPlace group, std::string heading, std::vector<std::uint32_t> numbers, std::string text, std::string detail,
             bool title = false) {
        if (text.empty() && numbers.empty()) return;
        EntryPlace place{std::move(numbers), sortingKey(text), sortingKey(detail), title};
        all.push_back({std::move(group), std::move(heading), std::move(place), std::move(text), std::move(detail),
                       {hymn_.hymnal, field(HymnField::HYMNBOOK)}});
    }

    std::string field(HymnField which) const { return std::string(trimmed(hymn_.hymn.field(which))); }

    std::vector<Item> all;

private:
    const HeldHymn& hymn_;
};

GroupPlace oneList() { return {}; }
GroupPlace byKey(const std::string& heading, int rank = 0, std::vector<std::uint32_t> numbers = {}) {
    return {rank, std::move(numbers), sortingKey(heading)};
}

// The pieces of a field that may name several things: "Easter; Ascension".
std::vector<std::string> piecesOf(std::string_view field) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at <= field.size();) {
        const auto stop = std::min(field.find_first_of(";,", at), field.size());
        std::string_view piece = field.substr(at, stop - at);
        const auto first = piece.find_first_not_of(' ');
        piece = first == std::string_view::npos ? std::string_view{} : trimmed(piece.substr(first));
        if (!piece.empty()) pieces.emplace_back(piece);
        at = stop + 1;
    }
    return pieces;
}

// A first line as first-line indexes print it: without the comma,
// semicolon or colon that leads on to the next line.
std::string withoutLeadingOn(std::string line) {
    while (!line.empty() && (line.back() == ',' || line.back() == ';' || line.back() == ':' || line.back() == ' ')) line.pop_back();
    return line;
}

void addFirstLines(Items& items) {
    const std::string title = items.field(HymnField::TITLE);
    const std::string firstLine = withoutLeadingOn(items.field(HymnField::VERSEA));
    if (!firstLine.empty()) items.add(oneList(), "", {}, firstLine, "");
    if (firstLine.empty() || !titleBeginsFirstLine(title, firstLine)) items.add(oneList(), "", {}, title, "", true);
}

void addTune(Items& items) {
    const Meter meter = readMeter(items.field(HymnField::METER));
    items.add(oneList(), "", {}, items.field(HymnField::TUNE), meter.recognised ? meterName(meter) : "");
}

void addMeter(Items& items) {
    const std::string text = items.field(HymnField::METER);
    if (text.empty()) return;
    const Meter meter = readMeter(text);
    const std::string tune = items.field(HymnField::TUNE);
    const std::string entry = tune.empty() ? items.field(HymnField::TITLE) : tune;
    if (!meter.recognised) {
        items.add(byKey(text, meterRank(meter)), text, {}, entry, "");
        return;
    }
    GroupPlace place{meterRank(meter), std::vector<std::uint32_t>(meter.lines.begin(), meter.lines.end()), meter.note};
    items.add(std::move(place), meterHeading(meter), {}, entry, "");
}

void addScripture(Items& items) {
    const ScriptureField field = readScripture(items.field(HymnField::BIBLE));
    const std::string title = items.field(HymnField::TITLE);
    for (const auto& range : field.ranges) {
        const std::string where = chapterAndVerse(range);
        items.add({0, {range.book}, ""}, std::string(bibleBooks[range.book].name), {range.from, range.to},
                  where.empty() ? "whole book" : where, title);
    }
    for (const auto& piece : field.unread) items.add({1, {}, ""}, "Other references", {}, piece, title);
}

void addPieces(Items& items, HymnField field) {
    const std::string title = items.field(HymnField::TITLE);
    for (const auto& piece : piecesOf(items.field(field))) items.add(byKey(piece), piece, {}, title, "");
}

// The church year: each season under one heading in the order of the year,
// whichever of its names the hymn gives ("Easter", "Eastertide"); a day of
// it or more words ("Palm Sunday", "Lent 2") beside the title. What names
// no season follows, each under its own heading.
void addSeasons(Items& items) {
    const std::string title = items.field(HymnField::TITLE);
    for (const auto& piece : piecesOf(items.field(HymnField::CHURCHYR))) {
        const std::size_t place = seasonPlace(piece);
        if (place == seasonCount) {
            items.add(byKey(piece, static_cast<int>(seasonCount)), piece, {}, title, "");
            continue;
        }
        const std::string heading(seasonHeading(place));
        items.add({static_cast<int>(place), {}, ""}, heading, {}, title, isSeasonName(piece) ? "" : piece);
    }
}

// Each person, source or tradition of a credit line heads its group; the
// title under it is marked with the role ("tr."). A person's dates belong
// to the group and are printed once, with the name.
void addContributors(Items& items, HymnField field) {
    const std::string title = items.field(HymnField::TITLE);
    for (const auto& contributor : contributorsOf(items.field(field))) {
        const std::size_t before = items.all.size();
        items.add(byKey(contributor.heading), contributor.heading, {}, title, contributor.role);
        if (items.all.size() > before) items.all.back().dates = contributor.dates;
    }
}

void addItems(IndexKind kind, Items& items) {
    switch (kind) {
        case IndexKind::title: break;  // titleConcordance
        case IndexKind::firstLine: addFirstLines(items); break;
        case IndexKind::tune: addTune(items); break;
        case IndexKind::meter: addMeter(items); break;
        case IndexKind::scripture: addScripture(items); break;
        case IndexKind::subject: addPieces(items, HymnField::SUBJECT); break;
        case IndexKind::season: addSeasons(items); break;
        case IndexKind::author: addContributors(items, HymnField::AUTHOR); break;
        case IndexKind::composer: addContributors(items, HymnField::COMPOSER); break;
    }
}

bool referenceBefore(const IndexReference& a, const IndexReference& b) {
    if (a.hymnal != b.hymnal) return a.hymnal < b.hymnal;
    return compareForReading(a.reference, b.reference) < 0;
}

bool itemBefore(const Item& a, const Item& b) {
    if (const int order = compare(a.group, b.group); order != 0) return order < 0;
    if (const int order = compare(a.place, b.place); order != 0) return order < 0;
    if (a.heading != b.heading) return a.heading < b.heading;
    if (a.text != b.text) return a.text < b.text;
    if (a.detail != b.detail) return a.detail < b.detail;
    return referenceBefore(a.reference, b.reference);
}

// ---- the concordance of titles ---------------------------------------------

bool concordanceReferenceBefore(const IndexReference& a, const IndexReference& b) {
    if (referenceBefore(a, b) || referenceBefore(b, a)) return referenceBefore(a, b);
    return a.tune < b.tune;
}

// A tune tells the settings of one title in one hymnal apart; where the
// hymnal holds the title once, it is left out.
void keepTunesOfSettings(std::vector<IndexReference>& references) {
    for (auto& reference : references) {
        const auto held = std::count_if(references.begin(), references.end(),
                                        [&](const IndexReference& r) { return r.hymnal == reference.hymnal; });
        if (held < 2) reference.tune.clear();
    }
}

// Each title as hymnals have it, letter for letter, within its hymn's
// group, with the references of the hymns that have it.
struct TitleLine {
    std::size_t group = 0;
    IndexEntry entry;
};

std::vector<TitleLine> titleLines(const std::vector<HeldHymn>& hymns) {
    std::vector<HymnLikeness> likenesses;
    likenesses.reserve(hymns.size());
    for (const auto& hymn : hymns) likenesses.push_back(likenessOf(hymn.hymnal, hymn.hymn));
    const std::vector<std::size_t> groups = sameHymnGroups(likenesses);
    std::vector<TitleLine> lines;
    std::map<std::pair<std::size_t, std::string>, std::size_t> lineOf;
    for (std::size_t i = 0; i < hymns.size(); ++i) {
        const auto field = [&](HymnField which) { return std::string(trimmed(hymns[i].hymn.field(which))); };
        std::string title = field(HymnField::TITLE);
        if (title.empty()) continue;
        const auto [at, added] = lineOf.try_emplace({groups[i], title}, lines.size());
        if (added) lines.push_back({groups[i], IndexEntry{.text = std::move(title)}});
        lines[at->second].entry.references.push_back({hymns[i].hymnal, field(HymnField::HYMNBOOK), field(HymnField::TUNE)});
    }
    for (auto& line : lines) {
        auto& references = line.entry.references;
        std::sort(references.begin(), references.end(), concordanceReferenceBefore);
        references.erase(std::unique(references.begin(), references.end()), references.end());
        keepTunesOfSettings(references);
    }
    return lines;
}

bool firstReferenceBefore(const IndexEntry& a, const IndexEntry& b) {
    const auto& x = a.references.front();
    const auto& y = b.references.front();
    if (concordanceReferenceBefore(x, y) || concordanceReferenceBefore(y, x)) return concordanceReferenceBefore(x, y);
    return compareForReading(a.text, b.text) < 0;
}

// An entry for each title line, in the order of titles, each with the
// other lines of its hymn beneath it.
PrintedIndex titleConcordance(const std::vector<HeldHymn>& hymns) {
    const std::vector<TitleLine> lines = titleLines(hymns);
    std::map<std::size_t, std::vector<std::size_t>> linesOfGroup;
    for (std::size_t i = 0; i < lines.size(); ++i) linesOfGroup[lines[i].group].push_back(i);
    std::vector<std::pair<std::string, IndexEntry>> placed;
    placed.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        IndexEntry entry = lines[i].entry;
        for (const std::size_t other : linesOfGroup[lines[i].group])
            if (other != i) entry.otherTitles.push_back(lines[other].entry);
        std::sort(entry.otherTitles.begin(), entry.otherTitles.end(), firstReferenceBefore);
        placed.emplace_back(sortingKey(entry.text), std::move(entry));
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second.text != b.second.text) return a.second.text < b.second.text;
        return firstReferenceBefore(a.second, b.second);
    });
    PrintedIndex index;
    index.kind = IndexKind::title;
    if (placed.empty()) return index;
    index.groups.push_back({"", {}});
    for (auto& [key, entry] : placed) index.groups.back().entries.push_back(std::move(entry));
    return index;
}

}  // namespace

std::string_view indexKindName(IndexKind kind) { return named(kind).name; }

std::optional<IndexKind> indexKindNamed(std::string_view name) {
    for (const auto& kind : kindNames)
        if (kind.name == name) return kind.kind;
    return std::nullopt;
}

std::string_view indexHeading(IndexKind kind) { return named(kind).heading; }

bool titleBeginsFirstLine(std::string_view title, std::string_view firstLine) {
    const std::string t = orderKey(title), line = orderKey(firstLine);
    return !t.empty() && line.starts_with(t) && (line.size() == t.size() || line[t.size()] == ' ');
}

PrintedIndex makeIndex(IndexKind kind, const std::vector<HeldHymn>& hymns) {
    if (kind == IndexKind::title) return titleConcordance(hymns);
    std::vector<Item> all;
    for (const auto& hymn : hymns) {
        Items items(hymn);
        addItems(kind, items);
        for (auto& item : items.all) all.push_back(std::move(item));
    }
    std::sort(all.begin(), all.end(), itemBefore);
    PrintedIndex index;
    index.kind = kind;
    const Item* previous = nullptr;
    std::vector<std::vector<std::string>> groupDates;
    for (const auto& item : all) {
        const bool sameGroup = previous != nullptr && compare(previous->group, item.group) == 0;
        if (!sameGroup) {
            index.groups.push_back({item.heading, "", {}});
            groupDates.emplace_back();
        }
        groupDates.back().push_back(item.dates);
        auto& entries = index.groups.back().entries;
        if (!sameGroup || compare(previous->place, item.place) != 0)
            entries.push_back({item.text, item.detail, item.place.title, {}});
        entries.back().references.push_back(item.reference);
        previous = &item;
    }
    for (std::size_t g = 0; g < index.groups.size(); ++g) index.groups[g].dates = datesToPrint(groupDates[g]);
    for (auto& group : index.groups)
        for (auto& entry : group.entries) {
            auto& references = entry.references;
            std::sort(references.begin(), references.end(), referenceBefore);
            references.erase(std::unique(references.begin(), references.end()), references.end());
        }
    return index;
}

}  // namespace cantidex::hymnal
