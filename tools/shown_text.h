#pragma once
// Text from outside the tool (a file name on the command line, a CSV header,
// a value of a row) made safe to print in a message: a terminal must never
// receive its control bytes, which could move the cursor, retitle the
// window or worse.

#include <string>
#include <string_view>

namespace cantidex::tool {

// The text with every control character (C0, DEL and C1, the last as
// UTF-8 has them) and every byte that is not part of a UTF-8 character
// written as \xHH; the rest, printable UTF-8, as it is. With keepLineEnds a
// line end (LF, or CR LF) stays itself, for text of several lines.
std::string shown(std::string_view text, bool keepLineEnds = false);

}  // namespace cantidex::tool
