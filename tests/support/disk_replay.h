#pragma once
// Rebuilding a folder as a power cut could have left it: the files as they
// were when the recording started, and the recorded disk changes replayed
// onto them up to the moment of the cut.
//
// Two ways the disk may have kept what came before the cut:
// - every change, in order (the disk wrote each change as it was made);
// - every change, except that a write made to a file after that file was
//   last forced to the disk may be lost, each one on its own (the disk
//   kept some of its cache and not the rest). Files are told apart as the
//   disk does, so a file keeps its writes and commits when renamed.
//   Creating, renaming and deleting files are kept, in order.

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/write_recording.h"

namespace cantidex::testing {

// The regular files of one folder: name -> bytes.
using FolderImage = std::map<std::string, std::vector<std::uint8_t>>;

FolderImage readFolderImage(const std::string& folder);

// Makes the folder hold exactly the files of the image.
void writeFolderImage(const std::string& folder, const FolderImage& image);

// A folder after a cut, and how many writes the cut lost.
struct CutState {
    FolderImage files;
    std::size_t lostWrites = 0;
};

enum class CutModel : std::uint8_t {
    inOrder,       // every change before the cut is on the disk
    losesUnsynced  // writes not yet forced to the disk are kept or lost by a coin
};

// The start image with changes [0, cut) replayed. Every recorded path must
// name a file directly in `folder`. The coin decides each write that
// losesUnsynced may lose.
CutState replayUpToCut(const FolderImage& start, std::span<const platform::DiskChange> changes, std::size_t cut,
                       const std::string& folder, CutModel model, std::mt19937& coin);

// Where a recording may be cut: before and after every commit of a file or
// folder, at both ends, and `between` points at random in each stretch
// between two commits; then at most `wanted` of them, chosen at random
// from the whole, in order.
std::vector<std::size_t> cutPoints(std::span<const platform::DiskChange> changes, std::size_t between, std::size_t wanted,
                                   std::mt19937& random);

// One line about a change, for messages: "write HYMNS1.K01 @512 +512".
std::string describeChange(const platform::DiskChange& change);

}  // namespace cantidex::testing
