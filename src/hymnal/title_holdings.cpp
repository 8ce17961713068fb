#include "hymnal/title_holdings.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hymnal/hymnal_files.h"
#include "hymnal/hymnal_reading.h"
#include "hymnal/hymnals.h"
#include "hymnal/text_match.h"

namespace cantidex::hymnal {

namespace {


bool isOpen(const files::FileControlBlock& file) { return (file.openState & files::openStateOpen) != 0; }

std::string fieldText(const HymnRecord& hymn, HymnField which) { return std::string(trimmed(hymn.field(which))); }

// A title as the rule compares it. A title of punctuation only still
// equals itself, so that the hymn under a browse's bar is always found.
std::string titleKey(std::string_view title) {
    std::string key = orderKey(title);
    if (key.empty()) key = upperText(trimmed(title));
    return key;
}

// Groups made by joining hymns two at a time: each hymn names another of
// its group, and so on up to the first hymn of the group, which names
// itself.
class Joins {
public:
    explicit Joins(std::size_t count) : towards_(count) { std::iota(towards_.begin(), towards_.end(), std::size_t{0}); }

    std::size_t first(std::size_t hymn) {
        while (towards_[hymn] != hymn) {
            towards_[hymn] = towards_[towards_[hymn]];  // halves the way for the next call
            hymn = towards_[hymn];
        }
        return hymn;
    }

    void join(std::size_t a, std::size_t b) {
        a = first(a);
        b = first(b);
        if (a != b) towards_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> towards_;
};

void joinEqualTitles(const std::vector<HymnLikeness>& hymns, Joins& joins) {
    std::unordered_map<std::string_view, std::size_t> firstWithTitle;
    for (std::size_t i = 0; i < hymns.size(); ++i) {
        if (hymns[i].title.empty()) continue;
        const auto [at, added] = firstWithTitle.try_emplace(hymns[i].title, i);
        if (!added) joins.join(at->second, i);
    }
}

// Hymns that begin alike and go to one tune are joined when they are of
// different hymnals: within one hymnal two titles are two entries of its
// own, which the rule leaves as they are.
void joinEqualFirstLinesToOneTune(const std::vector<HymnLikeness>& hymns, Joins& joins) {
    std::unordered_map<std::string, std::vector<std::size_t>> sung;
    for (std::size_t i = 0; i < hymns.size(); ++i)
        if (!hymns[i].firstLine.empty() && !hymns[i].tune.empty())
            sung[hymns[i].firstLine + '\n' + hymns[i].tune].push_back(i);  // orderKey never holds a line end
    for (const auto& [key, alike] : sung) {
        const int hymnal = hymns[alike.front()].hymnal;
        if (std::all_of(alike.begin(), alike.end(), [&](std::size_t i) { return hymns[i].hymnal == hymnal; })) continue;
        for (const std::size_t i : alike) joins.join(alike.front(), i);
    }
}

}  // namespace

HymnLikeness likenessOf(int hymnal, const HymnRecord& hymn) {
    return {hymnal, titleKey(fieldText(hymn, HymnField::TITLE)), orderKey(fieldText(hymn, HymnField::VERSEA)),
            orderKey(fieldText(hymn, HymnField::TUNE))};
}

std::vector<std::size_t> sameHymnGroups(const std::vector<HymnLikeness>& hymns) {
    Joins joins(hymns.size());
    joinEqualTitles(hymns, joins);
    joinEqualFirstLinesToOneTune(hymns, joins);
    std::vector<std::size_t> groups(hymns.size());
    std::unordered_map<std::size_t, std::size_t> numberOfFirst;
    for (std::size_t i = 0; i < hymns.size(); ++i)
        groups[i] = numberOfFirst.try_emplace(joins.first(i), numberOfFirst.size()).first->second;
    return groups;
}

std::vector<TitleHolding> hymnalsHoldingTitle(std::span<const std::uint8_t> title, const OpenHymnal& openHymnal) {
    std::vector<TitleHolding> hymns;
    std::vector<HymnLikeness> likenesses;
    for (int number = 1; number <= static_cast<int>(hymnalCount); ++number) {
        const files::FileControlBlock* file = openHymnal(number);
        if (file == nullptr || !isOpen(*file)) continue;
        visitLiveHymns(*file, [&](std::uint32_t record, std::span<const std::uint8_t> bytes) {
            HymnRecord hymn;
            std::copy(bytes.begin(), bytes.end(), hymn.bytes.begin());
            hymns.push_back({number, record, fieldText(hymn, HymnField::HYMNBOOK), fieldText(hymn, HymnField::TITLE),
                             fieldText(hymn, HymnField::TUNE)});
            likenesses.push_back(likenessOf(number, hymn));
        });
    }
    const std::string key = titleKey(trimmed(title));
    const auto asked = std::find_if(likenesses.begin(), likenesses.end(),
                                    [&](const HymnLikeness& hymn) { return !key.empty() && hymn.title == key; });
    if (asked == likenesses.end()) return {};
    const std::vector<std::size_t> groups = sameHymnGroups(likenesses);
    const std::size_t group = groups[static_cast<std::size_t>(asked - likenesses.begin())];
    std::vector<TitleHolding> holdings;
    for (std::size_t i = 0; i < hymns.size(); ++i)
        if (groups[i] == group) holdings.push_back(std::move(hymns[i]));
    return holdings;
}

std::vector<TitleHolding> hymnalsHoldingTitle(std::span<const std::uint8_t> title) {
    return hymnalsHoldingTitle(title, [](int number) { return &hymnalFile(number).file; });
}

}  // namespace cantidex::hymnal
