#pragma once
// Text in the JSON the tool writes (find and service list --format json).

#include <string>
#include <string_view>

namespace cantidex::tool {

// A JSON string of UTF-8 text: quotes, backslashes and control characters
// escaped.
std::string jsonString(std::string_view text);

}  // namespace cantidex::tool
