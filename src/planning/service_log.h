#pragma once
// The service log: what was sung when. It is kept beside the hymnals as a
// record file of the same engine, SERVICES.DAT with its key file
// SERVICES.K01 and, while it changes, its journal SERVICES.JNL, so that it
// is opened, changed, journalled, verified and repaired exactly as a
// hymnal is.
//
// One record for each hymn sung, 194 bytes of blank-padded text in code
// page 437, as the hymnals keep theirs:
//
//   offset  length  field     holds
//        0      10  DATE      the day, ISO 8601: "2027-01-03"
//       10       3  ORDER     the hymn's place in the order of the service,
//                             "001" to "999", zero-padded so that it sorts
//       13      50  OCCASION  what the service was ("Epiphany"); may be blank
//       63      30  PLACE     where in the service ("Entrance", "Gradual");
//                             may be blank
//       93       1  HYMNAL    the hymnal it was sung from, "1" to "7"
//       94      50  HYMNBOOK  the hymnal's reference for it ("474")
//      144      50  TITLE     its title as the hymnal held it that day
//
// The one key, SVC:BY_DATE, is DATE then ORDER (13 bytes, compared as
// bytes, no duplicates): its order is the services by date, each with its
// hymns in the order they were sung.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/declaration.h"
#include "hymnal/hymnal_reading.h"

namespace cantidex::planning {

inline constexpr std::string_view serviceLogDataFile = "SERVICES.DAT";
inline constexpr std::string_view serviceLogName = "SERVICES";  // in messages, as "HYMNS1" names a hymnal

enum class ServiceField : std::uint8_t { DATE, ORDER, OCCASION, PLACE, HYMNAL, HYMNBOOK, TITLE };

struct ServiceFieldLayout {
    std::string_view name;  // after the prefix: "SVC:DATE"
    std::uint16_t offset;
    std::uint16_t length;
};

inline constexpr std::size_t serviceFieldCount = 7;
inline constexpr std::array<ServiceFieldLayout, serviceFieldCount> serviceFields{{
    {"DATE", 0, 10},
    {"ORDER", 10, 3},
    {"OCCASION", 13, 50},
    {"PLACE", 63, 30},
    {"HYMNAL", 93, 1},
    {"HYMNBOOK", 94, 50},
    {"TITLE", 144, 50},
}};
inline constexpr std::size_t serviceRecordLength = 194;

constexpr const ServiceFieldLayout& layoutOf(ServiceField field) { return serviceFields[static_cast<std::size_t>(field)]; }

// The most hymns one service holds: ORDER has three digits.
inline constexpr int mostHymnsInAService = 999;

// The declaration SERVICES.DAT is created and opened with: the seven string
// fields and BY_DATE, attributes 00A0h (may be created, reuses deleted
// slots), as the hymnals have.
const files::FileDeclaration& serviceLogDeclaration();

// One hymn sung, its fields as text in code page 437 without the blanks
// that pad them.
struct ServiceHymn {
    std::string date;  // "2027-01-03"
    int order = 0;     // 1 to 999
    std::string occasion;
    std::string place;
    int hymnal = 0;  // 1 to 7
    std::string hymnbook;
    std::string title;

    bool operator==(const ServiceHymn&) const = default;
};

// The record's bytes of a hymn sung, and back. Text longer than its field is
// cut at the field's length: serviceHymnProblem tells of it first.
void encodeServiceHymn(const ServiceHymn& hymn, std::span<std::uint8_t> record);
ServiceHymn decodeServiceHymn(std::span<const std::uint8_t> record);

// ORDER as stored: "007".
std::string orderText(int order);

// Why a hymn sung cannot be kept as it is, in one sentence naming the
// field ("DATE \"2027-02-30\" is not a day (YYYY-MM-DD)"); none when it can.
std::optional<std::string> serviceHymnProblem(const ServiceHymn& hymn);

// The path of SERVICES.DAT in the current folder, as the file layer finds
// it (in any letter case).
std::string serviceLogPathHere();

struct ServiceLogReading {
    hymnal::ReadingOutcome outcome = hymnal::ReadingOutcome::missing;
    std::vector<ServiceHymn> hymns;  // by date, then order
};

// The log of the current folder, read as the hymnals are read to look:
// beside a program or tool that is changing it, through its journal, seeing
// each change whole or not at all, and writing nothing. A missing log is an
// empty one (`missing`); one that cannot be opened is `failed`, with the
// reason in files::ERROR().
ServiceLogReading readServiceLog();

// Puts hymns sung in the log's order: date, then order.
void sortByDateAndOrder(std::vector<ServiceHymn>& hymns);

}  // namespace cantidex::planning
