#pragma once
// The files a command writes where the user says (export N FILE, index
// --output FILE): never over a hymnal's own files, and never half written.

#include <string>
#include <string_view>

namespace cantidex::tool {

// Throws RefusedUse when the file the user named (name as given, path from
// the starting folder) is, or is another name for, a file the engine keeps
// in the folder of hymnals (the current folder): a data, key or journal
// file of the seven hymnals, what it makes beside them (HYMNS1.K01.NEW,
// HYMNS1.KTP, HYMNS1.JNL.BAD ...), or VORANTE.DMP. It is that file by its
// name in any letter case in that folder, also through "..", or by being
// the same file (device and inode: a symbolic or a hard link). `what`
// names what would have been written over it, for the message.
void refuseHymnalFileAsOutput(const std::string& name, const std::string& path, std::string_view what);

// Writes the bytes to the file the user named. A regular file, or a new
// one, is written through a temporary file beside it, created anew, synced
// and renamed into place, so that a failure leaves an existing file as it
// was and a killed tool leaves no half file under the name (a symbolic link
// to the file stays a link to the new one). A device or a pipe is written
// directly. False, with the reason printed, when it fails.
bool writeOutputFile(const std::string& name, const std::string& path, std::string_view bytes);

// A temporary file in the folder without a name, open to read and write,
// gone when it is closed or the tool ends however it ends; -1, with errno
// set, when none can be made.
int createUnnamedFile(const std::string& folder);

}  // namespace cantidex::tool
