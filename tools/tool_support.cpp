#include "tool_support.h"

#include <charconv>

#include "app/hymnals.h"
#include "files/open_close.h"

namespace cantidex::tool {

namespace {

template <typename Number>
bool parseWhole(std::string_view text, Number& value) {
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

}  // namespace

int hymnalNumberFrom(std::string_view text) {
    int number = 0;
    if (!parseWhole(text, number) || number < 1 || number > static_cast<int>(app::hymnalCount))
        throw UsageError("the hymnal number must be 1 to 7, not \"" + std::string(text) + "\"");
    return number;
}

std::size_t byteCountFrom(std::string_view option, std::string_view text) {
    std::size_t bytes = 0;
    if (!parseWhole(text, bytes) || bytes == 0)
        throw UsageError(std::string(option) + " needs a number of bytes, not \"" + std::string(text) + "\"");
    return bytes;
}

ToolHymnal::ToolHymnal(int hymnal) : number(hymnal) {
    const files::FileDeclaration& declaration = app::hymnalDeclaration(hymnal);
    record.assign(declaration.recordLength, ' ');
    file = files::makeControlBlock(declaration, record);
}

ToolHymnal::~ToolHymnal() { files::releaseFile(file); }

std::string ToolHymnal::name() const { return std::string(app::hymnals[static_cast<std::size_t>(number - 1)].shortName); }

}  // namespace cantidex::tool
