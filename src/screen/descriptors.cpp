#include "screen/descriptors.h"

#include <algorithm>
#include <charconv>

namespace cantidex::screen {

namespace {
DescriptorArea theProgramDescriptors;
}

Variable Variable::text(std::span<std::uint8_t> bytes) {
    Variable v;
    v.bytes_ = bytes;
    v.elementLength_ = bytes.size();
    v.count_ = 1;
    return v;
}

Variable Variable::textArray(std::span<std::uint8_t> bytes, std::uint16_t elementLength) {
    Variable v;
    v.bytes_ = bytes;
    v.elementLength_ = elementLength;
    v.count_ = elementLength == 0 ? 1 : static_cast<std::uint16_t>(std::max<std::size_t>(1, bytes.size() / elementLength));
    return v;
}

Variable Variable::number(std::int32_t& value) {
    Variable v;
    v.number_ = &value;
    return v;
}

std::span<std::uint8_t> Variable::element(int instance) const {
    if (bytes_.empty()) return {};
    int index = std::clamp(instance, 1, static_cast<int>(count_)) - 1;
    const std::size_t start = static_cast<std::size_t>(index) * elementLength_;
    if (start >= bytes_.size()) return {};
    return bytes_.subspan(start, std::min(elementLength_, bytes_.size() - start));
}

std::string Variable::value(int instance) const {
    if (number_) return std::to_string(*number_);
    const auto bytes = element(instance);
    return std::string(bytes.begin(), bytes.end());
}

void Variable::assign(std::string_view text, int instance) const {
    if (number_) {
        std::size_t start = text.find_first_not_of(' ');
        std::int32_t parsed = 0;
        if (start != std::string_view::npos) std::from_chars(text.data() + start, text.data() + text.size(), parsed);
        *number_ = parsed;
        return;
    }
    const auto bytes = element(instance);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

std::int32_t Variable::numberValue(int instance) const {
    if (number_) return *number_;
    const std::string text = value(instance);
    std::size_t start = text.find_first_not_of(' ');
    std::int32_t parsed = 0;
    if (start != std::string::npos) std::from_chars(text.data() + start, text.data() + text.size(), parsed);
    return parsed;
}

void Variable::setNumber(std::int32_t value) const {
    if (number_) *number_ = value;
    else assign(std::to_string(value));
}

void DescriptorArea::bindVariable(DescriptorId id, Variable variable) {
    Descriptor d;
    d.kind = Descriptor::Kind::variable;
    d.variable = variable;
    entries_[id] = d;
}

void DescriptorArea::bindPicture(DescriptorId id, Picture picture) {
    Descriptor d;
    d.kind = Descriptor::Kind::picture;
    d.picture = picture;
    entries_[id] = d;
}

void DescriptorArea::bindConstant(DescriptorId id, std::string_view text) {
    Descriptor d;
    d.kind = Descriptor::Kind::constant;
    d.constant = std::string(text);
    entries_[id] = d;
}

const Descriptor* DescriptorArea::find(DescriptorId id) const {
    const auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : &found->second;
}

DescriptorArea& programDescriptors() { return theProgramDescriptors; }

const Descriptor* lookUp(const DescriptorArea* owner, DescriptorId id) {
    if (id == noDescriptor) return nullptr;
    if (id & programWide) return theProgramDescriptors.find(static_cast<DescriptorId>(id & 0x7FFF));
    return owner ? owner->find(id) : nullptr;
}

}  // namespace cantidex::screen
