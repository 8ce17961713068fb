#include "platform/name_case.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <vector>

namespace cantidex::platform {

namespace {

bool equalIgnoringCase(const std::string& left, const char* right) {
    std::size_t i = 0;
    for (; i < left.size() && right[i] != '\0'; ++i) {
        if (std::toupper(static_cast<unsigned char>(left[i])) != std::toupper(static_cast<unsigned char>(right[i])))
            return false;
    }
    return i == left.size() && right[i] == '\0';
}

}  // namespace

std::string resolveNameCase(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) return path;
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return path;
    std::vector<std::string> matches;
    while (const dirent* entry = readdir(listing)) {
        if (equalIgnoringCase(name, entry->d_name)) matches.emplace_back(entry->d_name);
    }
    closedir(listing);
    // Two names that differ only in case leave the choice open: take neither.
    if (matches.size() != 1) return path;
    return slash == std::string::npos ? matches.front() : path.substr(0, slash + 1) + matches.front();
}

std::string currentFolder() {
    std::vector<char> buffer(PATH_MAX);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
    return buffer.data();
}

}  // namespace cantidex::platform
