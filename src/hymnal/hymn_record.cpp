#include "hymnal/hymn_record.h"

#include <algorithm>

namespace cantidex::hymnal {

std::string HymnRecord::text(HymnField which) const {
    const auto bytesOfField = field(which);
    return std::string(bytesOfField.begin(), bytesOfField.end());
}

void HymnRecord::setText(HymnField which, std::string_view text) {
    const auto target = field(which);
    const std::size_t kept = std::min(text.size(), hymnFieldLength);
    std::copy_n(text.begin(), kept, target.begin());
    std::fill(target.begin() + static_cast<std::ptrdiff_t>(kept), target.end(), std::uint8_t{' '});
}

bool HymnRecord::isBlank(HymnField which) const {
    const auto bytesOfField = field(which);
    return std::all_of(bytesOfField.begin(), bytesOfField.end(), [](std::uint8_t byte) { return byte == ' '; });
}

}  // namespace cantidex::hymnal
