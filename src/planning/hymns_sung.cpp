#include "planning/hymns_sung.h"

#include <algorithm>
#include <optional>

#include "hymnal/text_match.h"
#include "hymnal/title_holdings.h"

namespace cantidex::planning {

namespace {

using hymnal::HymnField;

std::string fieldText(const hymnal::HymnRecord& hymn, HymnField field) { return std::string(hymnal::trimmed(hymn.field(field))); }

// An entry of the log as the rule of one hymn sees it when its hymnal holds
// no hymn of its reference: a hymn of that title only.
hymnal::HymnLikeness likenessOfEntry(const ServiceHymn& entry) {
    hymnal::HymnRecord record;
    record.setText(HymnField::TITLE, entry.title);
    return hymnal::likenessOf(entry.hymnal, record);
}

// The key of a hymn by its hymnal and record.
std::uint64_t hymnKey(int hymnal, std::uint32_t record) { return (static_cast<std::uint64_t>(hymnal) << 32) | record; }

// The hymns of each hymnal by their HYMNBOOK reference: the hymnal's digit,
// then the reference.
using HymnsByReference = std::unordered_map<std::string, std::vector<std::size_t>>;

std::string referenceKey(int hymnal, std::string_view reference) { return std::to_string(hymnal) + std::string(reference); }

HymnsByReference hymnsByReference(const std::vector<SungHymn>& hymns) {
    HymnsByReference byReference;
    byReference.reserve(hymns.size());
    for (std::size_t i = 0; i < hymns.size(); ++i)
        if (!hymns[i].hymnbook.empty()) byReference[referenceKey(hymns[i].hymnal, hymns[i].hymnbook)].push_back(i);
    return byReference;
}

// The hymn of the entry's hymnal under its reference, or none: of two with
// one reference, the one of the entry's title first.
std::optional<std::size_t> hymnOfReference(const HymnsByReference& byReference, const std::vector<hymnal::HymnLikeness>& likenesses,
                                           const ServiceHymn& entry) {
    if (entry.hymnbook.empty()) return std::nullopt;
    const auto held = byReference.find(referenceKey(entry.hymnal, entry.hymnbook));
    if (held == byReference.end()) return std::nullopt;
    const std::string titleKey = likenessOfEntry(entry).title;
    for (const std::size_t i : held->second)
        if (likenesses[i].title == titleKey) return i;
    return held->second.front();
}

}  // namespace

SungHymn sungHymnOf(int hymnal, std::uint32_t record, const hymnal::HymnRecord& hymn) {
    return {hymnal, record, fieldText(hymn, HymnField::HYMNBOOK), hymnal::likenessOf(hymnal, hymn)};
}

SungIndex indexSung(const std::vector<HymnalHymn>& hymns, const std::vector<ServiceHymn>& log) {
    std::vector<SungHymn> sung;
    sung.reserve(hymns.size());
    for (const HymnalHymn& hymn : hymns) sung.push_back(sungHymnOf(hymn.hymnal, hymn.record, hymn.hymn));
    return indexSung(sung, log);
}

SungIndex indexSung(const std::vector<SungHymn>& hymns, const std::vector<ServiceHymn>& log) {
    std::vector<hymnal::HymnLikeness> likenesses;
    likenesses.reserve(hymns.size() + log.size());
    for (const SungHymn& hymn : hymns) likenesses.push_back(hymn.likeness);
    // Each entry stands for the hymn of its reference, or is one more hymn
    // of its title, joined by the rule to the hymns of that title.
    const HymnsByReference byReference = hymnsByReference(hymns);
    std::vector<std::size_t> hymnOfEntry;
    hymnOfEntry.reserve(log.size());
    for (const ServiceHymn& entry : log) {
        if (const auto hymn = hymnOfReference(byReference, likenesses, entry)) {
            hymnOfEntry.push_back(*hymn);
            continue;
        }
        hymnOfEntry.push_back(likenesses.size());
        likenesses.push_back(likenessOfEntry(entry));
    }
    const std::vector<std::size_t> groups = hymnal::sameHymnGroups(likenesses);
    SungIndex index;
    const std::size_t groupCount = groups.empty() ? 0 : *std::max_element(groups.begin(), groups.end()) + 1;
    index.datesOfGroup.resize(groupCount);
    index.daysOfGroup.resize(groupCount);
    index.groupOfHymn.reserve(hymns.size());
    for (std::size_t i = 0; i < hymns.size(); ++i) index.groupOfHymn[hymnKey(hymns[i].hymnal, hymns[i].record)] = groups[i];
    for (std::size_t e = 0; e < log.size(); ++e) index.daysOfGroup[groups[hymnOfEntry[e]]].push_back({log[e].date, log[e].occasion});
    // Newest first; the log's own order within a day.
    for (std::size_t g = 0; g < groupCount; ++g) {
        auto& days = index.daysOfGroup[g];
        std::stable_sort(days.begin(), days.end(), [](const SungDay& a, const SungDay& b) { return a.date > b.date; });
        index.datesOfGroup[g].reserve(days.size());
        for (const SungDay& day : days) index.datesOfGroup[g].push_back(day.date);
    }
    return index;
}

const std::vector<std::string>& datesSung(const SungIndex& index, int hymnal, std::uint32_t record) {
    static const std::vector<std::string> none;
    const auto group = index.groupOfHymn.find(hymnKey(hymnal, record));
    return group == index.groupOfHymn.end() ? none : index.datesOfGroup[group->second];
}

const std::vector<SungDay>& daysSung(const SungIndex& index, int hymnal, std::uint32_t record) {
    static const std::vector<SungDay> none;
    const auto group = index.groupOfHymn.find(hymnKey(hymnal, record));
    return group == index.groupOfHymn.end() ? none : index.daysOfGroup[group->second];
}

}  // namespace cantidex::planning
