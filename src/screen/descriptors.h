#pragma once
// Descriptor ids: the 16-bit references by which screen elements and screen
// operations name the constants, pictures and variables they show or edit.
// An id with bit 15 clear names an entry of the descriptor area
// of the procedure that owns the screen; with bit 15 set, id & 0x7FFF names
// an entry of the program-wide area. 0xFFFF is none.
//
// A procedure fills its DescriptorArea at run time with the places of its
// variables (record fields, local strings, row numbers), so that the screen
// definitions themselves stay constant.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace cantidex::screen {

using DescriptorId = std::uint16_t;
inline constexpr DescriptorId noDescriptor = 0xFFFF;
inline constexpr DescriptorId programWide = 0x8000;

// A picture: only string pictures (type 5 in the low three bits) are used.
struct Picture {
    std::uint8_t displayLength = 50;
    std::uint8_t type = 5;

    bool isString() const { return (type & 7) == 5; }
};

// A variable: a fixed-length string of code page 437 bytes (blank-padded;
// for an array, count elements of elementLength bytes one after another),
// or a 32-bit number.
class Variable {
public:
    Variable() = default;
    static Variable text(std::span<std::uint8_t> bytes);
    static Variable textArray(std::span<std::uint8_t> bytes, std::uint16_t elementLength);
    static Variable number(std::int32_t& value);

    bool isNumber() const { return number_ != nullptr; }
    bool isNone() const { return number_ == nullptr && bytes_.empty(); }
    // The length of one element (a number: 0, it has no fixed length).
    std::size_t length() const { return elementLength_; }
    std::uint16_t count() const { return count_; }

    // The value of element instance (from 1; beyond the last: the last),
    // as a string; a number as its decimal digits.
    std::string value(int instance = 1) const;
    // Stores text: cut at the length, padded with blanks; a number is parsed
    // (leading blanks skipped, 0 when there are no digits).
    void assign(std::string_view text, int instance = 1) const;
    // The value as a number (a string variable's digits).
    std::int32_t numberValue(int instance = 1) const;
    void setNumber(std::int32_t value) const;

private:
    std::span<std::uint8_t> bytes_{};
    std::int32_t* number_ = nullptr;
    std::size_t elementLength_ = 0;
    std::uint16_t count_ = 1;

    std::span<std::uint8_t> element(int instance) const;
};

struct Descriptor {
    enum class Kind : std::uint8_t { variable, picture, constant };
    Kind kind = Kind::variable;
    Variable variable{};
    Picture picture{};
    std::string constant{};  // a constant string (a prompt, a key code's text)
};

class DescriptorArea {
public:
    void bindVariable(DescriptorId id, Variable variable);
    void bindPicture(DescriptorId id, Picture picture);
    void bindConstant(DescriptorId id, std::string_view text);
    void clear() { entries_.clear(); }

    const Descriptor* find(DescriptorId id) const;

private:
    std::map<DescriptorId, Descriptor> entries_;
};

// The program-wide area (ids with bit 15 set name its entry id & 0x7FFF).
DescriptorArea& programDescriptors();

// Looks an id up: bit 15 set in the program-wide area, else in owner (which
// may be null). 0xFFFF and unknown ids give null.
const Descriptor* lookUp(const DescriptorArea* owner, DescriptorId id);

}  // namespace cantidex::screen
