#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "files/change_journal.h"
#include "files/file_names.h"
#include "files/key_file.h"
#include "hymnal/hymnals.h"
#include "planning/service_log.h"
#include "shown_text.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace fs = std::filesystem;

namespace {

std::string upperCase(std::string text) {
    for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    return text;
}

// The names, in upper case, of the files the engine keeps in the folder of
// hymnals: each hymnal's data, key and journal files, and the service log's, with the new and the
// set-aside copies made of them, the run file of a key build, the memo and
// log files, and the dump file to which the program appends its fatal
// reports (the screens own its name, which the tool may not include).
const std::set<std::string>& hymnalFileNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> all{"VORANTE.DMP"};
        std::vector<const files::FileDeclaration*> declarations{&planning::serviceLogDeclaration()};
        for (const auto& hymnal : hymnal::hymnals) declarations.push_back(&hymnal::hymnalDeclaration(hymnal.number));
        for (const files::FileDeclaration* declaration : declarations) {
            const std::string& data = declaration->fileName;
            std::vector<std::string> own{data, files::journalPathFor(data)};
            for (std::size_t k = 0; k < declaration->keys.size(); ++k)
                own.push_back(files::keyFileName(data, static_cast<unsigned>(k + 1), declaration->keys[k].isIndex()));
            for (const auto& name : own) all.insert({upperCase(name), upperCase(name + ".NEW"), upperCase(name + ".BAD")});
            for (const char* extension : {".KTP", ".LOG", ".MEM"}) all.insert(upperCase(files::withExtension(data, extension)));
        }
        return all;
    }();
    return names;
}

bool isHymnalFileName(const fs::path& name) { return hymnalFileNames().count(upperCase(name.filename().string())) != 0; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the path is one of the hymnals' files of the current folder.
bool namesHymnalFile(const std::string& path) {
    std::error_code ignored;
    const fs::path hymnalFolder = fs::current_path(ignored);
    const fs::path given = fs::absolute(path, ignored).lexically_normal();
    // By its name, as written and with its links followed.
    for (const fs::path& named : {given, fs::weakly_canonical(given, ignored)})
        if (isHymnalFileName(named) && fs::equivalent(named.parent_path(), hymnalFolder, ignored)) return true;
    // By the file it is, under whatever name.
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) return false;
    std::error_code failure;
    for (fs::directory_iterator entry(hymnalFolder, failure), end; !failure && entry != end; entry.increment(failure)) {
        struct stat own {};
        if (isHymnalFileName(entry->path()) && stat(entry->path().c_str(), &own) == 0 && sameFile(own, target)) return true;
    }
    return false;
}

bool failedToWrite(const std::string& name, int error) {
    std::fprintf(stderr, "cantidex-tool: cannot write %s: %s\n", shown(name).c_str(), std::strerror(error));
    return false;
}

// 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// A device or a pipe: written as it is, there is nothing to rename into it.
bool writeDirectly(const std::string& name, const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failedToWrite(name, errno);
    int error = writeAll(fd, bytes);
    if (close(fd) != 0 && error == 0) error = errno;
    return error == 0 || failedToWrite(name, error);
}

// A name beside the target for its new bytes, created anew and never
// through a link; the descriptor, or -1 with errno set.
int createBeside(const fs::path& target, mode_t mode, std::string& temporary) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = (folder / ("." + target.filename().string() + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp")).string();
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void syncFolderOf(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Into a temporary file beside the target, synced, then renamed over it:
// the target holds its old bytes or all the new ones, never part.
bool writeThroughTemporary(const std::string& name, const fs::path& target, std::string_view bytes, const struct stat* existing) {
    std::string temporary;
    const int fd = createBeside(target, existing != nullptr ? existing->st_mode & 07777 : 0666, temporary);
    if (fd < 0) return failedToWrite(name, errno);
    // The file it replaces keeps its permissions, which the umask would narrow.
    int error = existing != nullptr && fchmod(fd, existing->st_mode & 07777) != 0 ? errno : 0;
    if (error == 0) error = writeAll(fd, bytes);
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return failedToWrite(name, error);
    }
    syncFolderOf(target);
    return true;
}

}  // namespace

void refuseHymnalFileAsOutput(const std::string& name, const std::string& path, std::string_view what) {
    if (namesHymnalFile(path)) throw RefusedUse(name + " is a hymnal's file; " + std::string(what) + " is not written over it");
}

bool writeOutputFile(const std::string& name, const std::string& path, std::string_view bytes) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) != 0) {
        if (errno != ENOENT) return failedToWrite(name, errno);
        return writeThroughTemporary(name, path, bytes, nullptr);
    }
    // A folder is refused there with its reason.
    if (!S_ISREG(existing.st_mode)) return writeDirectly(name, path, bytes);
    // Through a symbolic link the file it leads to is replaced, and the link stays.
    std::error_code failure;
    const fs::path target = fs::canonical(path, failure);
    if (failure) return failedToWrite(name, failure.value());
    // A file the user may not write is not replaced behind its back.
    if (access(target.c_str(), W_OK) != 0) return failedToWrite(name, errno);
    return writeThroughTemporary(name, target, bytes, &existing);
}

int createUnnamedFile(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // A file system without unnamed files: a new name, taken away at once.
    const std::string temporary = folder + "/.cantidex-" + std::to_string(getpid()) + ".tmp";
    const int named = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (named >= 0) unlink(temporary.c_str());
    return named;
}

}  // namespace cantidex::tool
