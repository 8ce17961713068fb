#pragma once
// Forming and checking the names of data files.

#include <cstdint>
#include <string>
#include <string_view>

namespace cantidex::files {

struct FormedName {
    std::uint16_t code = 0;  // 0, 45 (invalid name) or 66 (invalid extension)
    std::string fullPath;    // absolute, in the letter case given
};

// Takes the declared name (trailing blanks removed, ".DAT" added when it has
// no extension), checks it as a name of drive, folders and file, expands it
// to a full path from the current folder and checks its extension.
FormedName formDataFileName(std::string_view declaredName);

// Whether one component is a valid short file name: up to eight characters,
// a dot and up to three more, none of the reserved ones.
bool isValidFileNameComponent(std::string_view component);

// Whether a data file may have this extension (compared without case).
bool isAcceptedDataExtension(std::string_view fullPath);

// The path with its extension replaced (or added): extension with its dot.
std::string withExtension(const std::string& path, std::string_view extension);

// The files a key build writes beside a key file (named by its path) and
// removes when it ends, which a killed build leaves behind: the new key file
// (HYMNS1.K01.NEW), which takes the key file's name once it is complete, and
// the file of the sort's runs (HYMNS1.KTP).
std::string newKeyFilePath(const std::string& keyPath);
std::string sortRunFilePath(const std::string& keyPath);

// The data file written anew beside the data file (HYMNS1.DAT.NEW), which
// takes its name once it is complete (data_file_rewrite.h).
std::string newDataFilePath(const std::string& dataPath);

}  // namespace cantidex::files
