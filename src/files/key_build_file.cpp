/*
 * Creates, writes, reads and removes the files a key build works with. A write that fails leaves
 * by exception, while a refused create or read is handed back for the caller to judge.
 */
#include "files/key_build_file.h"

#include "files/open_files.h"

namespace cantidex::files::keybuild {

void failBuild(std::uint16_t code) { throw BuildFailure{code, std::string(subject::build), platform::dosErrorState()}; }

void failWithDosError(std::uint16_t otherwise) { failBuild(dosError() != 0 ? dosError() : otherwise); }

bool BuildFile::create() {
    const auto created = platform::dosCreate(path);
    if (!created) return false;
    handle = *created;
    registerOpenFile(handle, path, nullptr, OpenFileKind::other);
    return true;
}

void BuildFile::close() {
    if (!isOpen()) return;
    // Unregistered while the handle still belongs to this file; once closed, its number may be
    // given out again.
    unregisterOpenFile(handle);
    platform::dosClose(handle);
    handle = 0;
}

void BuildFile::closeAndDelete() {
    // A file that was never created or is already closed keeps whatever lies at its path.
    if (!isOpen()) return;
    close();
    platform::dosDelete(path);
}

void putBytes(const BuildFile& file, std::uint64_t offset, std::span<const std::uint8_t> bytes, std::uint16_t failure) {
    if (platform::dosWriteAt(file.handle, offset, bytes)) return;
    if (failure != 0) failBuild(failure);
    failWithDosError(errAccessDenied);
}

std::optional<std::size_t> getBytes(platform::FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    return platform::dosReadAt(handle, offset, buffer);
}

}  // namespace cantidex::files::keybuild
