#include "planning/hymns_sung.h"

#include <algorithm>
#include <optional>

#include "hymnal/text_match.h"
#include "hymnal/title_holdings.h"

namespace cantidex::planning {

namespace {

using app::HymnField;

std::string fieldText(const app::HymnRecord& hymn, HymnField field) { return std::string(hymnal::trimmed(hymn.field(field))); }

// An entry of the log as the rule of one hymn sees it when its hymnal holds
// no hymn of its reference: a hymn of that title only.
hymnal::HymnLikeness likenessOfEntry(const ServiceHymn& entry) {
    app::HymnRecord record;
    record.setText(HymnField::TITLE, entry.title);
    return hymnal::likenessOf(entry.hymnal, record);
}

// The hymns of each hymnal by their HYMNBOOK reference.
using HymnsByReference = std::map<std::pair<int, std::string>, std::vector<std::size_t>>;

HymnsByReference hymnsByReference(const std::vector<HymnalHymn>& hymns) {
    HymnsByReference byReference;
    for (std::size_t i = 0; i < hymns.size(); ++i) {
        std::string reference = fieldText(hymns[i].hymn, HymnField::HYMNBOOK);
        if (!reference.empty()) byReference[{hymns[i].hymnal, std::move(reference)}].push_back(i);
    }
    return byReference;
}

// The hymn of the entry's hymnal under its reference, or none: of two with
// one reference, the one of the entry's title first.
std::optional<std::size_t> hymnOfReference(const HymnsByReference& byReference, const std::vector<hymnal::HymnLikeness>& likenesses,
                                           const ServiceHymn& entry) {
    const auto held = byReference.find({entry.hymnal, entry.hymnbook});
    if (entry.hymnbook.empty() || held == byReference.end()) return std::nullopt;
    const std::string titleKey = likenessOfEntry(entry).title;
    for (const std::size_t i : held->second)
        if (likenesses[i].title == titleKey) return i;
    return held->second.front();
}

}  // namespace

SungIndex indexSung(const std::vector<HymnalHymn>& hymns, const std::vector<ServiceHymn>& log) {
    std::vector<hymnal::HymnLikeness> likenesses;
    likenesses.reserve(hymns.size() + log.size());
    for (const HymnalHymn& hymn : hymns) likenesses.push_back(hymnal::likenessOf(hymn.hymnal, hymn.hymn));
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
    for (std::size_t i = 0; i < hymns.size(); ++i) index.groupOfHymn[{hymns[i].hymnal, hymns[i].record}] = groups[i];
    for (std::size_t e = 0; e < log.size(); ++e) index.daysOfGroup[groups[hymnOfEntry[e]]].push_back({log[e].date, log[e].occasion});
    // Newest first; the log's own order within a day.
    for (std::size_t g = 0; g < groupCount; ++g) {
        auto& days = index.daysOfGroup[g];
        std::stable_sort(days.begin(), days.end(), [](const SungDay& a, const SungDay& b) { return a.date > b.date; });
        for (const SungDay& day : days) index.datesOfGroup[g].push_back(day.date);
    }
    return index;
}

const std::vector<std::string>& datesSung(const SungIndex& index, int hymnal, std::uint32_t record) {
    static const std::vector<std::string> none;
    const auto group = index.groupOfHymn.find({hymnal, record});
    return group == index.groupOfHymn.end() ? none : index.datesOfGroup[group->second];
}

const std::vector<SungDay>& daysSung(const SungIndex& index, int hymnal, std::uint32_t record) {
    static const std::vector<SungDay> none;
    const auto group = index.groupOfHymn.find({hymnal, record});
    return group == index.groupOfHymn.end() ? none : index.daysOfGroup[group->second];
}

}  // namespace cantidex::planning
