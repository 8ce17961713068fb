#include "files/file_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "files/little_endian.h"
#include "platform/name_case.h"

namespace cantidex::files {

namespace {

constexpr std::size_t maxNameLength = 255;
constexpr std::string_view reservedCharacters = "\"*+,./:;<=>?[\\]| ";

bool isNameCharacter(unsigned char c) { return c >= 0x20 && reservedCharacters.find(static_cast<char>(c)) == std::string_view::npos; }

std::string upper(std::string_view text) {
    std::string result(text);
    for (auto& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// The extension of the last component, without its dot; empty without one.
std::string_view extensionOf(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || name == "." || name == "..") return {};
    return name.substr(dot + 1);
}

bool hasExtension(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.find('.') != std::string_view::npos && name != "." && name != "..";
}

bool isValidPath(std::string_view name) {
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') name.remove_prefix(2);
    if (name.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        const auto end = name.find_first_of("/\\", start);
        const std::string_view component = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const bool leadingRoot = start == 0 && component.empty() && end == 0;
        if (!leadingRoot && component != "." && component != ".." && !isValidFileNameComponent(component)) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace

bool isValidFileNameComponent(std::string_view component) {
    const auto dot = component.find('.');
    const std::string_view base = component.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (dot != std::string_view::npos && extension.empty()) return false;
    const auto valid = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return isNameCharacter(static_cast<unsigned char>(c)); });
    };
    return valid(base) && valid(extension);
}

bool isAcceptedDataExtension(std::string_view fullPath) {
    const std::string extension = upper(extensionOf(fullPath));
    if (extension == "MEM" || extension == "M00" || extension == "LOG" || extension == "T00") return false;
    // The names of key and index files.
    const bool keyFileName = extension.size() == 3 && (extension[0] == 'K' || extension[0] == 'I') &&
                             std::isdigit(static_cast<unsigned char>(extension[1])) && extension[2] >= '1' && extension[2] <= '9';
    return !keyFileName;
}

std::string withExtension(const std::string& path, std::string_view extension) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    const bool replace = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (replace ? path.substr(0, dot) : path) + std::string(extension);
}

std::string newKeyFilePath(const std::string& keyPath) { return keyPath + ".NEW"; }

std::string sortRunFilePath(const std::string& keyPath) { return withExtension(keyPath, ".KTP"); }

std::string newDataFilePath(const std::string& dataPath) { return dataPath + ".NEW"; }

FormedName formDataFileName(std::string_view declaredName) {
    std::string name(trimTrailingBlanks(declaredName.substr(0, std::min(declaredName.size(), maxNameLength))));
    if (!hasExtension(name)) name += ".DAT";
    if (!isValidPath(name)) return {45, {}};
    // One drive here: a drive letter names the only one there is.
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    std::replace(name.begin(), name.end(), '\\', '/');
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(platform::currentFolder()) / path;
    std::string fullPath = path.lexically_normal().string();
    if (!isAcceptedDataExtension(fullPath)) return {66, fullPath};
    return {0, fullPath};
}

}  // namespace cantidex::files
