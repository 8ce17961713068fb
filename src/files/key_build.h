#pragma once
// Rebuilding key files from their data file. Every live record gives one
// entry; the entries are sorted by key value and record number, in memory or,
// when they do not fit in the sort area, in runs through a temporary file
// beside the key file (".KTP"); and the tree is written bottom-up, every node
// but the last of each level full, the root as node 1 and the leaves last.
// The sort is key_sort.h's, the writing of the tree key_tree_writer.h's; the
// files a build holds open and the way it fails are key_build_file.h's.

#include <cstddef>
#include <cstdint>

#include "files/data_file.h"
#include "files/key_search.h"

namespace cantidex::files {

// The memory a build's sort area may take unless told otherwise.
inline constexpr std::size_t defaultSortAreaBytes = std::size_t{8} << 20;

// The size of the sort area, and with it of the merge buffers. Entries
// beyond it go through the temporary file; tests and the tool set small
// ones. A size too small for a single entry makes a build fail with 8.
void setSortAreaLimit(std::size_t bytes);
std::size_t sortAreaLimit();

// Told, after each block of the data file a build reads, how many record
// slots it has read of how many; for a progress line. None by default.
using BuildProgress = void (*)(std::uint32_t slotsRead, std::uint32_t slotsTotal);
void setBuildProgress(BuildProgress report);

// The smallest sort area a build of the file's keys can work in: one entry
// of its longest key.
std::size_t smallestSortArea(const FileControlBlock& file);

// Rebuilds every key of the file; indexes are left alone. Returns and leaves
// in errorCode 0, or 40 when a key whose stored attributes forbid duplicates
// holds some (it is built with them all the same). Every failure ends the
// program. The record buffer is left as it was; the file has no current
// record afterwards, and its keys are open.
//
// Inside, a failure unwinds the build as an exception of its own, which
// carries the code, the subject and the operating-system error of the call
// that failed (the clean-up of the new and temporary files makes calls of
// its own); once the clean-up has run, it becomes the fatal report through
// raiseFatal like any other. It never leaves the build.
std::uint16_t BUILD(FileControlBlock& file);

// Rebuilds one key or index; a reference to no key of the file ends the
// program with 47.
std::uint16_t BUILD(KeyRef key);

}  // namespace cantidex::files
