#include "platform/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace cantidex::platform {

MachineDescription describeMachine() {
    MachineDescription machine;
    utsname host{};
    if (uname(&host) != 0) {
        machine.machineType = "IBM comp(?)";
        return machine;
    }
    const std::string_view arch = host.machine;
    // The line has room for the x86 family only: today's processors of that
    // family descend from the 80386 and all have the coprocessor built in.
    const bool x86 = arch == "x86_64" || arch == "i386" || arch == "i486" || arch == "i586" || arch == "i686";
    machine.machineType = x86 ? "PC-AT" : "IBM comp(?)";
    machine.processor = x86 ? 386 : 86;
    machine.coprocessor = true;
    std::sscanf(host.release, "%u.%u", &machine.systemMajor, &machine.systemMinor);
    return machine;
}

bool memoryAvailable(std::size_t bytes) {
    void* pool = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pool == MAP_FAILED) return false;
    munmap(pool, bytes);
    return true;
}

std::string appendToSharedFile(const std::string& path, const std::string& bytes) {
    constexpr const char* notRegular = "it is not a regular file";
    int fd;
    // Not blocking, so that a pipe planted at the name does not wait for a
    // reader.
    do fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ELOOP || errno == EISDIR || errno == ENXIO ? notRegular : std::strerror(errno);
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return notRegular;
    }
    std::size_t done = 0;
    int failure = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            failure = put < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    if (failure == 0 && fdatasync(fd) != 0) failure = errno;
    close(fd);
    return failure == 0 ? std::string() : std::strerror(failure);
}

}  // namespace cantidex::platform
