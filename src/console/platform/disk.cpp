/*
 * Asks the operating system to put a stream's data, or a folder's entries, onto the disk, with one
 * branch per platform. sync_to_disk returns 0 or an errno value, and sync_folder_to_disk says only
 * whether the sync happened.
 */
#include "platform/disk.h"

#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace delve::platform {

int sync_to_disk(std::FILE* stream) {
    // Cleared so that a failure which sets no errno reports EIO rather than a stale value.
    errno = 0;
#if defined(_WIN32)
    const int failed = _commit(_fileno(stream));
#elif defined(__EMSCRIPTEN__)
    const int failed = 0;  // the browser's files live in memory
    (void)stream;
#else
    const int failed = fsync(fileno(stream));
#endif
    if (failed == 0) return 0;
    return errno != 0 ? errno : EIO;
}

bool sync_folder_to_disk(const std::string& path) {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    (void)path;
    // On these platforms no folder is synced, and the caller only learns that it was not.
    return false;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

}  // namespace delve::platform
