#include "files/file_io.h"

#include "files/errors.h"

namespace cantidex::files {

namespace {
void seekTo(platform::FileHandle handle, std::uint64_t offset) {
    if (!platform::dosSeek(handle, static_cast<std::int64_t>(offset))) raiseDosFailure(handle);
}
}  // namespace

std::size_t readAt(platform::FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    seekTo(handle, offset);
    const auto got = platform::dosRead(handle, buffer);
    if (!got) raiseDosFailure(handle);
    return *got;
}

void writeAt(platform::FileHandle handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    seekTo(handle, offset);
    if (!platform::dosWrite(handle, bytes)) raiseDosFailure(handle);
}

std::uint64_t fileLength(platform::FileHandle handle) {
    const auto end = platform::dosSeek(handle, 0, platform::SeekOrigin::end);
    if (!end) raiseDosFailure(handle);
    return *end;
}

}  // namespace cantidex::files
