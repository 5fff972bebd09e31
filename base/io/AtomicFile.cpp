#include "base/io/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>

namespace Core::Files {
namespace {

bool WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The folder part of a path ("" for a bare name, "/" for a name in the root).
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems refuse to sync folders; the rename itself has already happened.
    ::fsync(fd);
    ::close(fd);
}

// Opens a fresh temporary sibling "<path>.tmp.<random>" exclusively; -1 on failure.
int CreateTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = std::random_device{}();
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 16; ++attempt) {
        uint64_t value = seed ^ (static_cast<uint64_t>(::getpid()) << 32) ^
                         (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
        std::string suffix;
        for (int i = 0; i < 8; ++i, value /= 36) suffix.push_back(digits[value % 36]);
        temporary = path + ".tmp." + suffix;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t count) {
    if (path.empty() || (count > 0 && data == nullptr)) return false;
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), count) && ::fsync(fd) == 0;
    // A close interrupted by a signal has still released the descriptor on Linux.
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(ParentOf(path));
    return true;
}

}  // namespace Core::Files
