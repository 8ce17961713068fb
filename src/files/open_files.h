#pragma once
// The registry of every operating-system file the run-time holds open: data,
// key and memo files. It refuses a second opening of one path, names files in
// fatal reports, and is walked to close everything at the end.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_files.h"

namespace cantidex::files {

struct FileControlBlock;

enum class OpenFileKind : std::uint8_t { data, key, memo, other };

struct OpenFileEntry {
    platform::FileHandle handle = 0;
    std::string path;
    FileControlBlock* owner = nullptr;  // the declared file it belongs to; null for none
    OpenFileKind kind = OpenFileKind::other;
};

// Registers a handle; false when the path is registered already.
bool registerOpenFile(platform::FileHandle handle, std::string path, FileControlBlock* owner, OpenFileKind kind);
void unregisterOpenFile(platform::FileHandle handle);
bool isPathRegistered(const std::string& path);

// The path a handle was registered under, or the fallback.
std::string nameOfOpenFile(platform::FileHandle handle, std::string fallback);

// The entries in the order of registration.
const std::vector<OpenFileEntry>& openFiles();

// What went wrong while files were closed (a journal that could not be
// settled or removed at closing), each naming its file, in order. Nothing is
// lost by it (the journal stays for the next opening), but the user is told:
// the tool and the program read it at their end.
std::vector<std::string>& closingFailures();

// Forgets every entry without closing anything, and the closing failures;
// tests start clean with it.
void resetOpenFiles();

}  // namespace cantidex::files
