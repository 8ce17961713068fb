#include "files/open_files.h"

#include <algorithm>

namespace cantidex::files {

namespace {
std::vector<OpenFileEntry> entries;
}

bool registerOpenFile(platform::FileHandle handle, std::string path, FileControlBlock* owner, OpenFileKind kind) {
    if (isPathRegistered(path)) return false;
    entries.push_back({handle, std::move(path), owner, kind});
    return true;
}

void unregisterOpenFile(platform::FileHandle handle) {
    std::erase_if(entries, [handle](const OpenFileEntry& entry) { return entry.handle == handle; });
}

bool isPathRegistered(const std::string& path) {
    return std::any_of(entries.begin(), entries.end(), [&path](const OpenFileEntry& entry) { return entry.path == path; });
}

std::string nameOfOpenFile(platform::FileHandle handle, std::string fallback) {
    for (const auto& entry : entries)
        if (entry.handle == handle) return entry.path;
    return fallback;
}

const std::vector<OpenFileEntry>& openFiles() { return entries; }

std::vector<std::string>& closingFailures() {
    static std::vector<std::string> failures;
    return failures;
}

void resetOpenFiles() {
    entries.clear();
    closingFailures().clear();
}

}  // namespace cantidex::files
