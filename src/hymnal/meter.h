#pragma once
// Meters as the METER field holds them, a page and the meter: "8.7.8.7 D",
// "p. 123 C.M.", "CMD", "87.87", "10 10.10 10", "Irregular with refrain".
// A meter is the syllables of the lines of a stanza; the shorthands stand
// for their numbers (SM 6.6.8.6, CM 8.6.8.6, LM 8.8.8.8), a "D" doubles the
// stanza, and "with refrain", "with alleluias" and the like are kept as a
// note beside the numbers. "Irregular" and "P.M." have no numbers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cantidex::hymnal {

struct Meter {
    bool recognised = false;          // a meter was found in the text
    bool irregular = false;           // Irregular, P.M.: no numbers
    std::vector<std::uint8_t> lines;  // the syllables of each line, doubled out
    std::string note;                 // "with refrain", "with alleluias": folded, from "with"; empty for none
    std::string page;                 // what stood before the meter, as written

    // The same meter: the same numbers (or both irregular) and the same note.
    friend bool operator==(const Meter& a, const Meter& b) {
        return a.recognised == b.recognised && a.irregular == b.irregular && a.lines == b.lines && a.note == b.note;
    }
};

// Reads the meter in a field (code page 437, or ASCII from outside). The
// usual spellings read alike: "87.87 D", "87.87D", "8.7.8.7.D", "87 87 D"
// and "8 7 8 7 D"; "CMD", "C.M.D.", "DCM" and "Common Metre Double";
// "Irregular", "Irr." and "P.M."; "with refrain" and "and refrain". A
// group of digits without dots standing alone ("45", "888") may be a page,
// and is read as a meter only with a D or a note after it.
Meter readMeter(std::string_view text);

// Reads a meter asked for, where no page stands: as readMeter, but a lone
// group of three lines or more is a meter ("888", "664").
Meter readAskedMeter(std::string_view text);

// Whether a hymn's meter is the one asked for: the same numbers, or both
// irregular; a note asked for must be there too, and none asked for
// takes any.
bool meterFits(const Meter& asked, const Meter& hymn);

// "SM", "SMD", "CM", "CMD", "LM", "LMD", or the numbers ("8.7.8.7 D" where
// the stanza is doubled, "10.10.10.10"), or "Irregular"; then the note.
std::string meterName(const Meter& meter);

// The heading of the meter in the metrical index: a shorthand with its
// numbers, "CM (8.6.8.6)", "CMD (8.6.8.6 D)", any other meter by its name.
std::string meterHeading(const Meter& meter);

// The numbers, doubled ones written out: "8.6.8.6.8.6.8.6"; empty for an
// irregular meter.
std::string meterNumbers(const Meter& meter);

// Where a meter stands in the metrical index: 0 to 5 for SM, SMD, CM,
// CMD, LM and LMD, 6 for any other numbers, 7 for irregular meters, 8 for
// a text with no meter in it.
int meterRank(const Meter& meter);

// The order of the metrical index: SM, SMD, CM, CMD, LM, LMD, then the
// other meters by their numbers (line by line, fewer lines first where
// one begins the other), irregular ones last; without a note before with
// one. Negative, 0 or positive.
int compareMeters(const Meter& a, const Meter& b);

}  // namespace cantidex::hymnal
