/*
 * Rebuilds, in memory, the files that a power cut could leave behind. A caller takes the start
 * image with readFolderImage, chooses cuts with cutPoints, gets the state at one cut from
 * replayUpToCut and can put it on disk with writeFolderImage. DiskModel keeps names apart from
 * contents and links them by a file number, so writes and commits still belong together after a
 * rename. A recorded path that is not directly in the folder, or a change to a name that does not
 * exist at that point, throws std::runtime_error.
 */
#include "support/disk_replay.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace cantidex::testing {

namespace {

using platform::DiskChange;
using platform::DiskChangeKind;

namespace fs = std::filesystem;

// A file that cannot be opened comes back as empty, with no error.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name of a recorded path inside the recorded folder.
std::string nameIn(const std::string& folder, const std::string& path) {
    // The slash belongs to the prefix, so a folder "a" does not match a path in "ab". A further
    // slash after the prefix means a subfolder and is refused.
    const std::string prefix = folder + "/";
    if (path.compare(0, prefix.size(), prefix) != 0 || path.find('/', prefix.size()) != std::string::npos)
        throw std::runtime_error("the recording names " + path + ", which is not a file of " + folder);
    return path.substr(prefix.size());
}

// These are the changes a cut may lose. Create is not among them although it empties an existing
// file, so the replay always carries it out.
bool changesContent(DiskChangeKind kind) { return kind == DiskChangeKind::write || kind == DiskChangeKind::setLength; }
bool isCommit(DiskChangeKind kind) { return kind == DiskChangeKind::commit || kind == DiskChangeKind::commitFolder; }

// The files of a folder as the disk holds them: each name leads to a file,
// and a file is known by a number that stays with it through renames.
class DiskModel {
public:
    explicit DiskModel(const FolderImage& start) {
        for (const auto& [name, bytes] : start) {
            names_[name] = next_;
            contents_[next_++] = bytes;
        }
    }

    // The file the name leads to now; a name without a file gets a new,
    // empty one only when `creating`.
    int fileNamed(const std::string& name, bool creating) {
        const auto found = names_.find(name);
        if (found != names_.end()) return found->second;
        if (!creating) throw std::runtime_error("the recording changes " + name + ", which does not exist then");
        names_[name] = next_;
        contents_[next_] = {};
        return next_++;
    }

    // Which file a change acts on, before the change is made.
    int fileOf(const DiskChange& change, const std::string& name) {
        // File numbers start at 0, so -1 matches no file, and committing the folder does not count
        // as a commit of any file's contents.
        if (change.kind == DiskChangeKind::commitFolder) return -1;
        // For a create this already registers the new name; apply then finds the same number
        // instead of making a second file.
        return fileNamed(name, change.kind == DiskChangeKind::create);
    }

    void apply(const DiskChange& change, const std::string& name, const std::string& target) {
        switch (change.kind) {
            case DiskChangeKind::create:
                // Creating over an existing name empties the file but keeps its number.
                contents_[fileNamed(name, true)].clear();
                break;
            case DiskChangeKind::write: {
                auto& bytes = contents_[fileNamed(name, false)];
                const std::size_t end = change.offset + change.bytes.size();
                // A write beyond the end fills the gap with zeros: 4 bytes at offset 12 of a
                // 10-byte file give 16 bytes, with bytes 10 and 11 zero.
                if (bytes.size() < end) bytes.resize(end, 0);
                std::copy(change.bytes.begin(), change.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(change.offset));
                break;
            }
            case DiskChangeKind::setLength:
                // For this kind the offset field holds the new length; growing adds zeros.
                contents_[fileNamed(name, false)].resize(change.offset, 0);
                break;
            case DiskChangeKind::remove:
                // Called only for its check, which throws if there is no such name. The contents
                // stay in contents_, but image() follows names and no longer finds them.
                fileNamed(name, false);
                names_.erase(name);
                break;
            case DiskChangeKind::rename: {
                const int file = fileNamed(name, false);
                names_.erase(name);
                // A file that already had the target name loses it here, so the renamed file
                // replaces it.
                names_[target] = file;
                break;
            }
            case DiskChangeKind::commit:
            case DiskChangeKind::commitFolder:
                break;
        }
    }

    FolderImage image() const {
        FolderImage files;
        for (const auto& [name, file] : names_) files[name] = contents_.at(file);
        return files;
    }

private:
    std::map<std::string, int> names_;
    std::map<int, std::vector<std::uint8_t>> contents_;
    int next_ = 0;
};

// For each change before the cut, whether it is a write that came after the
// last commit of its file before the cut.
std::vector<bool> unsyncedWrites(const FolderImage& start, std::span<const DiskChange> changes, std::size_t cut,
                                 const std::string& folder) {
    // The forward pass notes which file each change acted on, which depends on the names at that
    // moment. The backward pass then gathers commits, so a write is unsynced if no commit of its
    // file lies between it and the cut. With write, commit, write on one file and a cut at 3, only
    // change 2 is unsynced.
    DiskModel disk(start);
    std::vector<int> fileOfChange(cut, -1);
    for (std::size_t i = 0; i < cut; ++i) {
        const std::string name = nameIn(folder, changes[i].path);
        // Must come before apply: after a rename or remove the old name no longer leads to the
        // file.
        fileOfChange[i] = disk.fileOf(changes[i], name);
        disk.apply(changes[i], name, changes[i].kind == DiskChangeKind::rename ? nameIn(folder, changes[i].target) : "");
    }
    std::set<int> committedLater;
    std::vector<bool> unsynced(cut, false);
    for (std::size_t i = cut; i-- > 0;) {
        if (changes[i].kind == DiskChangeKind::commit) committedLater.insert(fileOfChange[i]);
        if (changesContent(changes[i].kind)) unsynced[i] = committedLater.count(fileOfChange[i]) == 0;
    }
    return unsynced;
}

}  // namespace

FolderImage readFolderImage(const std::string& folder) {
    FolderImage image;
    // Subfolders are not entered, and anything but a regular file is left out of the image.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) image[entry.path().filename().string()] = readBytes(entry.path());
    return image;
}

void writeFolderImage(const std::string& folder, const FolderImage& image) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) fs::remove(entry.path());
    for (const auto& [name, bytes] : image) {
        std::ofstream out(fs::path(folder) / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + name + " in " + folder);
    }
}

CutState replayUpToCut(const FolderImage& start, std::span<const DiskChange> changes, std::size_t cut,
                       const std::string& folder, CutModel model, std::mt19937& coin) {
    // A cut past the end means the whole recording.
    cut = std::min(cut, changes.size());
    const std::vector<bool> mayBeLost =
        model == CutModel::losesUnsynced ? unsyncedWrites(start, changes, cut, folder) : std::vector<bool>(cut, false);
    CutState state;
    DiskModel disk(start);
    for (std::size_t i = 0; i < cut; ++i) {
        // The coin is drawn only for changes that may be lost, so inOrder leaves the generator
        // untouched and the same seed gives the same losses. A dropped setLength also counts in
        // lostWrites.
        if (mayBeLost[i] && std::uniform_int_distribution<int>(0, 1)(coin) == 0) {
            ++state.lostWrites;
            continue;
        }
        const DiskChange& change = changes[i];
        // The target is looked at for renames only, because nameIn throws on a path outside the
        // folder.
        disk.apply(change, nameIn(folder, change.path), change.kind == DiskChangeKind::rename ? nameIn(folder, change.target) : "");
    }
    state.files = disk.image();
    return state;
}

std::vector<std::size_t> cutPoints(std::span<const DiskChange> changes, std::size_t between, std::size_t wanted,
                                   std::mt19937& random) {
    // A set, since neighbouring commits and random draws often give the same point twice.
    std::set<std::size_t> points{0, changes.size()};
    std::size_t stretchStart = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (!isCommit(changes[i].kind)) continue;
        // Cutting at i leaves the commit out; cutting at i + 1 includes it.
        points.insert(i);
        points.insert(i + 1);
        // The random points lie strictly inside the stretch. With commits at 3 and 7 the second
        // stretch starts at 4, so they come from 5 to 6. The condition on i skips stretches with
        // no inner point, where the range would be reversed.
        for (std::size_t b = 0; b < between && i > stretchStart + 1; ++b)
            points.insert(std::uniform_int_distribution<std::size_t>(stretchStart + 1, i - 1)(random));
        stretchStart = i + 1;
    }
    std::vector<std::size_t> all(points.begin(), points.end());
    if (all.size() <= wanted) return all;
    // Shuffling before the cut to size gives every point the same chance, so even the two ends may
    // drop out. Sorting restores the order.
    std::shuffle(all.begin(), all.end(), random);
    all.resize(wanted);
    std::sort(all.begin(), all.end());
    return all;
}

std::string describeChange(const DiskChange& change) {
    const std::string name = fs::path(change.path).filename().string();
    switch (change.kind) {
        case DiskChangeKind::create: return "create " + name;
        case DiskChangeKind::write:
            return "write " + name + " @" + std::to_string(change.offset) + " +" + std::to_string(change.bytes.size());
        case DiskChangeKind::setLength: return "set length " + name + " " + std::to_string(change.offset);
        case DiskChangeKind::commit: return "commit " + name;
        case DiskChangeKind::remove: return "delete " + name;
        case DiskChangeKind::rename: return "rename " + name + " -> " + fs::path(change.target).filename().string();
        case DiskChangeKind::commitFolder: return "commit folder of " + name;
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

}  // namespace cantidex::testing
