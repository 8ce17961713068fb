#include "change_stream.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "files/record_access.h"

namespace cantidex::testing {

namespace {

using hymnal::HymnField;

std::size_t at(HymnField field) { return static_cast<std::size_t>(field); }

// Titles that sort near each other, repeat, and hold commas, quotes and
// apostrophes, so that the key holds equal values and export must quote.
constexpr std::array<const char*, 12> titlePool{
    "Amazing Grace", "Abide With Me", "Be Thou My Vision", "Holy, Holy, Holy", "O God, Our Help In Ages Past",
    "Rock Of Ages", "\"Come, Thou Fount\"", "Nearer, My God, To Thee", "All Creatures Of Our God And King",
    "Zion's Hill", "A Mighty Fortress", "amazing grace"};
constexpr std::array<const char*, 6> subjectPool{"Praise", "Grace", "Advent", "Evening", "Trust, Hope", ""};

class StepRandom {
public:
    StepRandom(std::uint32_t seed, std::uint64_t index) {
        std::seed_seq sequence{seed, static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(index >> 32)};
        engine_.seed(sequence);
    }
    unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(engine_); }

private:
    std::mt19937 engine_;
};

std::string randomTitle(StepRandom& random) {
    std::string title = titlePool[random.below(titlePool.size())];
    if (random.below(3) != 0) title += " " + std::to_string(random.below(1000));
    return title;
}

// Fields other than the title and the id: some blank, some with commas and
// quotes, all within their 50 bytes.
void fillOtherFields(HymnFields& fields, StepRandom& random) {
    fields[at(HymnField::AUTHOR)] = "Author " + std::to_string(random.below(40));
    fields[at(HymnField::COMPOSER)] = random.below(4) == 0 ? "" : "Composer, " + std::to_string(random.below(30));
    fields[at(HymnField::SUBJECT)] = subjectPool[random.below(subjectPool.size())];
    fields[at(HymnField::CHURCHYR)] = random.below(2) == 0 ? "Lent" : "Easter";
    fields[at(HymnField::FORMAT)] = "F" + std::to_string(random.below(9));
    fields[at(HymnField::BIBLE)] = "Psalm " + std::to_string(1 + random.below(150)) + ":" + std::to_string(1 + random.below(20));
    fields[at(HymnField::STYLE)] = random.below(3) == 0 ? "" : "Style " + std::to_string(random.below(5));
    fields[at(HymnField::METER)] = random.below(2) == 0 ? "8.7.8.7 D" : "C.M.";
    fields[at(HymnField::TUNE)] = "TUNE " + std::to_string(random.below(500));
    fields[at(HymnField::VERSEA)] = "Verse " + std::to_string(random.below(10000)) + ", \"sung\"";
    fields[at(HymnField::VERSEB)] = random.below(2) == 0 ? "" : "and again " + std::to_string(random.below(100));
}

StreamStep newHymn(std::uint64_t index, StepRandom& random) {
    StreamStep step;
    step.index = index;
    step.kind = StepKind::add;
    step.id = static_cast<std::uint32_t>(index + 1);
    step.fields[at(HymnField::TITLE)] = randomTitle(random);
    step.fields[at(HymnField::HYMNBOOK)] = "id " + std::to_string(step.id);
    fillOtherFields(step.fields, random);
    return step;
}

std::string trimmed(std::string text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string{} : text.substr(0, end + 1);
}

[[noreturn]] void refused(const StreamStep& step, const char* operation, std::uint16_t code) {
    throw std::runtime_error(describeStep(step) + ": " + operation + " answered " + std::to_string(code));
}

std::uint32_t recordOf(const StreamHymnal& hymnal, const StreamStep& step) {
    const auto found = hymnal.recordOfId.find(step.id);
    if (found == hymnal.recordOfId.end()) throw std::runtime_error(describeStep(step) + ": no such hymn");
    return found->second;
}

}  // namespace

const char* stepKindName(StepKind kind) {
    switch (kind) {
        case StepKind::add: return "add";
        case StepKind::retitle: return "retitle";
        case StepKind::refill: return "refill";
        case StepKind::remove: return "delete";
    }
    return "?";
}

StreamStep addStep(std::uint32_t seed, std::uint64_t index) {
    StepRandom random(seed, index);
    return newHymn(index, random);
}

StreamStep streamStep(std::uint32_t seed, std::uint64_t index, const StreamHymns& hymns) {
    StepRandom random(seed, index);
    // Few hymns: grow. Many: mostly change and delete, so the size hovers.
    const unsigned pick = random.below(100);
    const unsigned addBelow = hymns.size() < 6 ? 100 : hymns.size() > 60 ? 15 : 35;
    if (pick < addBelow) return newHymn(index, random);
    auto target = hymns.begin();
    std::advance(target, random.below(static_cast<unsigned>(hymns.size())));
    StreamStep step;
    step.index = index;
    step.id = target->first;
    step.fields = target->second;
    if (pick < addBelow + (100 - addBelow) * 2 / 5) {
        step.kind = StepKind::retitle;
        step.fields[at(HymnField::TITLE)] = randomTitle(random);
        if (random.below(2) == 0) step.fields[at(HymnField::COMPOSER)] = "Recomposed " + std::to_string(random.below(50));
    } else if (pick < addBelow + (100 - addBelow) * 7 / 10) {
        step.kind = StepKind::refill;
        const std::string title = step.fields[at(HymnField::TITLE)];
        const std::string id = step.fields[at(HymnField::HYMNBOOK)];
        fillOtherFields(step.fields, random);
        step.fields[at(HymnField::TITLE)] = title;
        step.fields[at(HymnField::HYMNBOOK)] = id;
    } else {
        step.kind = StepKind::remove;
    }
    return step;
}

void applyStep(StreamHymns& hymns, const StreamStep& step) {
    if (step.kind == StepKind::remove)
        hymns.erase(step.id);
    else
        hymns[step.id] = step.fields;
}

std::string describeStep(const StreamStep& step) {
    std::string text = "change " + std::to_string(step.index) + " (" + stepKindName(step.kind) + " id " + std::to_string(step.id);
    if (step.kind != StepKind::remove) text += " \"" + step.fields[at(HymnField::TITLE)] + "\"";
    return text + ")";
}

std::optional<std::uint32_t> streamIdOf(const HymnFields& fields) {
    const std::string& text = fields[at(HymnField::HYMNBOOK)];
    if (text.size() < 4 || text.compare(0, 3, "id ") != 0) return std::nullopt;
    std::uint32_t id = 0;
    for (std::size_t i = 3; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        id = id * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    return id;
}

void fillRecord(std::span<std::uint8_t> record, const HymnFields& fields) {
    hymnal::HymnRecord hymn;
    for (std::size_t i = 0; i < hymnal::hymnFieldCount; ++i) hymn.setText(static_cast<HymnField>(i), fields[i]);
    std::copy(hymn.bytes.begin(), hymn.bytes.end(), record.begin());
}

HymnFields fieldsOfRecord(std::span<const std::uint8_t> record) {
    hymnal::HymnRecord hymn;
    std::copy(record.begin(), record.begin() + hymnal::hymnRecordLength, hymn.bytes.begin());
    HymnFields fields;
    for (std::size_t i = 0; i < hymnal::hymnFieldCount; ++i) fields[i] = trimmed(hymn.text(static_cast<HymnField>(i)));
    return fields;
}

StreamHymns readStreamHymns(StreamHymnal& hymnal) {
    StreamHymns hymns;
    hymnal.recordOfId.clear();
    for (std::uint32_t r = 1; r <= hymnal.file.header.recordSlots; ++r) {
        if (files::GET(hymnal.file, r) != 0) continue;
        const HymnFields fields = fieldsOfRecord(hymnal.record);
        const auto id = streamIdOf(fields);
        if (!id) throw std::runtime_error("record " + std::to_string(r) + " is not a hymn of the stream");
        hymns[*id] = fields;
        hymnal.recordOfId[*id] = r;
    }
    return hymns;
}

void performStep(StreamHymnal& hymnal, const StreamStep& step) {
    if (step.kind == StepKind::add) {
        fillRecord(hymnal.record, step.fields);
        if (const auto code = files::ADD(hymnal.file); code != 0) refused(step, "ADD", code);
        hymnal.recordOfId[step.id] = hymnal.file.currentRecord;
        return;
    }
    const std::uint32_t record = recordOf(hymnal, step);
    if (const auto code = files::GET(hymnal.file, record); code != 0) refused(step, "GET", code);
    if (step.kind == StepKind::remove) {
        if (const auto code = files::DELETE(hymnal.file); code != 0) refused(step, "DELETE", code);
        hymnal.recordOfId.erase(step.id);
        return;
    }
    fillRecord(hymnal.record, step.fields);
    if (const auto code = files::PUT(hymnal.file); code != 0) refused(step, "PUT", code);
}

}  // namespace cantidex::testing
