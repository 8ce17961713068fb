#pragma once
// Names on a file system with letter case. The file layer's names were made
// for one without: a hymnal copied as "hymns1.dat" must still be found when
// the program asks for "HYMNS1.DAT".

#include <string>

namespace cantidex::platform {

// The path of the existing file the name means: the path itself when it
// exists, else the one entry of its folder that differs from it only in the
// letter case of its last component, else the path unchanged.
std::string resolveNameCase(const std::string& path);

// The current folder, as an absolute path.
std::string currentFolder();

}  // namespace cantidex::platform
