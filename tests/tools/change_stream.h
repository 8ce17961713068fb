#pragma once
// A seeded, endless stream of changes to a hymnal: hymns added, retitled,
// refilled (fields other than the title changed) and deleted. Each change
// depends only on the seed, its number in the stream and the hymns as they
// stand, so a run cut short by a kill or a power cut can be continued, and
// its expected outcome worked out, from what the hymnal holds.
//
// Every hymn of the stream carries its id in HYMNBOOK ("id 17"), which no
// change alters, so that hymns are told apart by content whatever record
// they sit in.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "hymnal/hymn_record.h"
#include "files/data_file.h"

namespace cantidex::testing {

// A hymn's thirteen fields, without trailing blanks, as export writes them.
using HymnFields = std::array<std::string, hymnal::hymnFieldCount>;

// The hymns of a hymnal by id.
using StreamHymns = std::map<std::uint32_t, HymnFields>;

enum class StepKind : std::uint8_t { add, retitle, refill, remove };

struct StreamStep {
    std::uint64_t index = 0;  // the change's number in the stream
    StepKind kind = StepKind::add;
    std::uint32_t id = 0;     // the hymn added, changed or deleted
    HymnFields fields;        // add, retitle, refill: the hymn's fields afterwards
};

// Change number `index` of stream `seed`, made on these hymns.
StreamStep streamStep(std::uint32_t seed, std::uint64_t index, const StreamHymns& hymns);

// Change number `index` made an addition whatever the hymns are, for the
// rows of a bulk import.
StreamStep addStep(std::uint32_t seed, std::uint64_t index);

void applyStep(StreamHymns& hymns, const StreamStep& step);

std::string describeStep(const StreamStep& step);
const char* stepKindName(StepKind kind);  // "add", "retitle", "refill", "delete"

// The id a hymn carries, if it is one of the stream's.
std::optional<std::uint32_t> streamIdOf(const HymnFields& fields);

void fillRecord(std::span<std::uint8_t> record, const HymnFields& fields);
HymnFields fieldsOfRecord(std::span<const std::uint8_t> record);

// A hymnal file open through the file layer, with the record each hymn of
// the stream is in.
struct StreamHymnal {
    files::FileControlBlock& file;
    std::span<std::uint8_t> record;  // the file's record buffer
    std::map<std::uint32_t, std::uint32_t> recordOfId;
};

// Reads every live record: the stream's hymns, and where each one is.
StreamHymns readStreamHymns(StreamHymnal& hymnal);

// Makes the change through ADD, PUT or DELETE; any answer but 0 throws.
void performStep(StreamHymnal& hymnal, const StreamStep& step);

}  // namespace cantidex::testing
