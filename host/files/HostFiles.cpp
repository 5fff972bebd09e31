#include "host/files/HostFiles.h"

#include "base/io/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <system_error>

namespace Platform::Files {
namespace {

// A path the system can be handed: separators normalised, no NUL (which would cut
// the name short), not empty.
bool ToSystemPath(const std::string& path, std::string& out) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    out = ToHostPath(path);
    return true;
}

int64_t MillisecondsOf(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000 + static_cast<int64_t>(t.tv_nsec) / 1000000;
}

void CloseQuietly(int fd) {
    // A close interrupted by a signal has still released the descriptor on Linux.
    ::close(fd);
}

// The folder part of a path ("" for a bare name, "/" for a name in the root).
std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string ToHostPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::string p;
    if (!ToSystemPath(path, p)) return false;
    // Non-blocking so that opening a FIFO cannot hang; it is refused below anyway.
    int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        CloseQuietly(fd);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > std::numeric_limits<size_t>::max()) {
        CloseQuietly(fd);
        throw std::bad_alloc();
    }
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;  // the file shrank under us
        done += static_cast<size_t>(n);
    }
    CloseQuietly(fd);
    return done == bytes.size();
}

bool WriteFileAtomic(const std::string& path, const uint8_t* data, size_t count) {
    std::string p;
    if (!ToSystemPath(path, p)) return false;
    if (count > 0 && data == nullptr) return false;
    const std::string folder = ParentOf(p);
    if (!folder.empty()) EnsureDirectory(folder);

    return Core::Files::ReplaceFileAtomically(p, data, count);
}

bool PathExists(const std::string& path) {
    std::string p;
    if (!ToSystemPath(path, p)) return false;
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

bool EnsureDirectory(const std::string& path) {
    std::string p;
    if (!ToSystemPath(path, p)) return false;
    // Walk down from the first component, creating what is missing; errors on the way
    // (an existing folder, no permission) show up in the final check.
    for (size_t slash = p.find('/', 1); ; slash = p.find('/', slash + 1)) {
        std::string prefix = slash == std::string::npos ? p : p.substr(0, slash);
        if (!prefix.empty() && prefix.back() != '/') ::mkdir(prefix.c_str(), 0777);
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeletePath(const std::string& path) {
    std::string p;
    if (!ToSystemPath(path, p)) return false;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return ::rmdir(p.c_str()) == 0;
    return ::unlink(p.c_str()) == 0;
}

std::vector<DirectoryEntry> ListDirectory(const std::string& path) {
    std::vector<DirectoryEntry> entries;
    std::string p;
    if (!ToSystemPath(path, p)) return entries;
    DIR* dir = ::opendir(p.c_str());
    if (!dir) return entries;
    std::string prefix = p;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix != "/") prefix += '/';
    const int dirFd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        struct dirent* d = ::readdir(dir);
        if (!d) {
            int error = errno;
            ::closedir(dir);
            if (error != 0)
                throw std::filesystem::filesystem_error("directory_iterator::operator++", std::filesystem::path(p),
                                                        std::error_code(error, std::generic_category()));
            break;
        }
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        DirectoryEntry entry;
        entry.name = name;
        entry.path = prefix + name;
        struct stat st {};
        if (::fstatat(dirFd, d->d_name, &st, 0) == 0) {
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.size = entry.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
            entry.modifiedMs = MillisecondsOf(st.st_mtim);
        } else {
            // A dangling link or an entry removed while listing.
            entry.size = UnknownFileSize;
            entry.modifiedMs = 0;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool ReadOwnProgram(std::vector<uint8_t>& bytes) {
    // The system's link to the running image still reads after the file on disk has
    // been replaced or removed, which its resolved path would not.
    return ReadFile("/proc/self/exe", bytes);
}

}  // namespace Platform::Files
