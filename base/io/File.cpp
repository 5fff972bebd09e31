#include "base/io/File.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>

#include "base/core/Exception.h"

namespace fs = std::filesystem;

namespace {

std::atomic<File::MountedFolderProvider> mountedProvider{nullptr};

// The system's form of a program path: both separators count, the system gets its own.
fs::path LocalPath(const std::string& path) {
#ifdef _WIN32
    return fs::u8path(path);
#else
    std::string local = path;
    std::replace(local.begin(), local.end(), '\\', '/');
    return fs::path(local);
#endif
}

int64_t ToUnixMilliseconds(fs::file_time_type time) {
    const auto system = fs::file_time_type::clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

FileEntry MakeEntry(const fs::directory_entry& entry) {
    FileEntry file;
    file.FilePath = entry.path().string();
    std::error_code error;
    const uintmax_t size = entry.file_size(error);
    if (!error && size <= static_cast<uintmax_t>(std::numeric_limits<int64_t>::max())) {
        file.Length = static_cast<int64_t>(size);
    }
    const fs::file_time_type written = entry.last_write_time(error);
    if (!error) file.LastWriteMs = ToUnixMilliseconds(written);
    return file;
}

bool IsRegularFile(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_regular_file(error);
}

bool StatMounted(IMountedFolder* folder, const std::string& relative, MountedEntry& entry) {
    entry = MountedEntry{};
    return folder->Stat(relative, entry);
}

bool ReadLocal(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxSize) {
    // A folder opens for reading here but is no file; its reported size means nothing.
    if (Directory::Exists(path)) return false;
    std::ifstream in(LocalPath(path), std::ios::binary | std::ios::ate);
    if (!in.is_open()) return false;

    const std::streamoff end = static_cast<std::streamoff>(in.tellg());
    if (end >= 0) {
        const uint64_t size = static_cast<uint64_t>(end);
        if (size > maxSize) return false;
        if (size > bytes.max_size()) return false;
        try {
            bytes.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return false;
        }
        in.seekg(0, std::ios::beg);
        if (size == 0 || in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
            // A file that grew since its size was taken keeps only the part measured.
            return true;
        }
        bytes.clear();
        bytes.shrink_to_fit();
    }

    // Size unknown (a pipe, a device) or the sized read failed: read to the end in pieces.
    in.clear();
    in.seekg(0, std::ios::beg);
    in.clear();
    char piece[65536];
    while (true) {
        in.read(piece, sizeof piece);
        const std::streamsize got = in.gcount();
        if (got > 0) {
            if (static_cast<uint64_t>(got) > maxSize - bytes.size()) {
                bytes.clear();
                return false;
            }
            try {
                bytes.insert(bytes.end(), piece, piece + got);
            } catch (const std::bad_alloc&) {
                bytes.clear();
                return false;
            }
        }
        if (in.eof()) return true;
        if (!in) {
            bytes.clear();
            return false;
        }
    }
}

std::string AccessDenied(const std::string& path) { return "Access to the path '" + path + "' is denied."; }
std::string NotWritten(const std::string& path) { return "The file '" + path + "' could not be written."; }

bool WriteLocal(const std::string& path, const uint8_t* data, size_t count, bool durable, std::string& error) {
    const std::string local = LocalPath(path).string();
    const int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = AccessDenied(path);
        return false;
    }
    bool ok = count == 0 || data != nullptr;
    while (ok && count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    if (ok && durable && ::fsync(fd) != 0) ok = false;
    // A close interrupted by a signal has still released the descriptor on Linux.
    if (::close(fd) != 0) ok = false;
    if (!ok) error = NotWritten(path);
    return ok;
}

// The folder that holds a path, synced so that a rename into it survives a crash.
void SyncParentFolder(const fs::path& path) {
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems refuse to sync folders; the rename itself has already happened.
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// ---- mounted folder ----

void File::SetMountedFolderProvider(MountedFolderProvider provider) { mountedProvider.store(provider); }

IMountedFolder* File::ResolveMountedFolder(const std::string& path, std::string& relativePath) {
    relativePath.clear();
    const MountedFolderProvider provider = mountedProvider.load();
    if (provider == nullptr) return nullptr;
    IMountedFolder* folder = provider();
    if (folder == nullptr) return nullptr;
    std::string root;
    folder->GetRoot(root);
    if (root.empty()) return nullptr;
    if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return nullptr;
    if (path.size() > root.size()) {
        // A path that only continues the root's last name lies outside.
        const char next = path[root.size()];
        if (next != '/' && next != '\\') return nullptr;
        relativePath = path.substr(root.size() + 1);
    }
    std::replace(relativePath.begin(), relativePath.end(), '\\', '/');
    while (!relativePath.empty() && relativePath.back() == '/') relativePath.pop_back();
    return folder;
}

// ---- File ----

bool File::Exists(const std::string& path) {
    std::string relative;
    if (IMountedFolder* folder = ResolveMountedFolder(path, relative)) {
        MountedEntry entry;
        return StatMounted(folder, relative, entry) && !entry.IsDirectory;
    }
    std::error_code error;
    return fs::is_regular_file(LocalPath(path), error);
}

std::optional<int64_t> File::TryGetLength(const std::string& path) {
    std::string relative;
    if (IMountedFolder* folder = ResolveMountedFolder(path, relative)) {
        MountedEntry entry;
        if (StatMounted(folder, relative, entry) && !entry.IsDirectory) return entry.Length;
        return std::nullopt;
    }
    std::error_code error;
    const uintmax_t size = fs::file_size(LocalPath(path), error);
    if (error || size > static_cast<uintmax_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(size);
}

std::optional<int64_t> File::TryGetLastWriteTime(const std::string& path) {
    std::string relative;
    if (IMountedFolder* folder = ResolveMountedFolder(path, relative)) {
        MountedEntry entry;
        if (StatMounted(folder, relative, entry) && entry.LastWriteMs != 0) return entry.LastWriteMs;
        return std::nullopt;
    }
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(LocalPath(path), error);
    if (error) return std::nullopt;
    return ToUnixMilliseconds(written);
}

int64_t File::NowMilliseconds() {
    const auto now = std::chrono::system_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

bool File::ReadAllBytes(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxSize) {
    bytes.clear();
    std::string relative;
    if (IMountedFolder* folder = ResolveMountedFolder(path, relative)) return folder->ReadAll(relative, maxSize, bytes);
    return ReadLocal(path, bytes, maxSize);
}

bool File::WriteAllBytes(const std::string& path, const uint8_t* data, size_t count, std::string& error) {
    error.clear();
    std::string relative;
    if (IMountedFolder* folder = ResolveMountedFolder(path, relative)) {
        if (folder->WriteAll(relative, data, count)) return true;
        error = AccessDenied(path);
        return false;
    }
    return WriteLocal(path, data, count, false, error);
}

bool File::WriteAllBytesDurably(const std::string& path, const uint8_t* data, size_t count, std::string& error) {
    error.clear();
    std::string relative;
    if (IMountedFolder* folder = ResolveMountedFolder(path, relative)) {
        // The host's store decides what reaching the disk means.
        if (folder->WriteAll(relative, data, count)) return true;
        error = AccessDenied(path);
        return false;
    }
    return WriteLocal(path, data, count, true, error);
}

bool File::Delete(const std::string& path, std::string& error) {
    error.clear();
    std::string relative;
    if (IMountedFolder* folder = ResolveMountedFolder(path, relative)) {
        MountedEntry entry;
        if (StatMounted(folder, relative, entry) && !folder->Delete(relative)) {
            error = "The file '" + path + "' could not be deleted.";
            return false;
        }
        return true;
    }
    std::error_code code;
    fs::remove(LocalPath(path), code);
    if (code && code != std::errc::no_such_file_or_directory) {
        error = code.message();
        return false;
    }
    return true;
}

bool File::Move(const std::string& source, const std::string& target, std::string& error) {
    error.clear();
    std::string relativeSource;
    std::string relativeTarget;
    IMountedFolder* from = ResolveMountedFolder(source, relativeSource);
    IMountedFolder* to = ResolveMountedFolder(target, relativeTarget);
    if (from != nullptr || to != nullptr) {
        if (from != nullptr && to != nullptr && from->Move(relativeSource, relativeTarget)) return true;
        error = "'" + source + "' could not be renamed to '" + target + "'.";
        return false;
    }
    const fs::path from_path = LocalPath(source);
    const fs::path to_path = LocalPath(target);
    std::error_code code;
    // rename replaces the target in one step: a reader sees the old file or the new.
    fs::rename(from_path, to_path, code);
    if (code == std::errc::cross_device_link) {
        code.clear();
        fs::copy_file(from_path, to_path, fs::copy_options::overwrite_existing, code);
        if (!code) fs::remove(from_path, code);
    }
    if (code) {
        error = code.message();
        return false;
    }
    SyncParentFolder(to_path);
    return true;
}

// ---- Directory ----

bool Directory::Exists(const std::string& path) {
    std::string relative;
    if (IMountedFolder* folder = File::ResolveMountedFolder(path, relative)) {
        MountedEntry entry;
        return StatMounted(folder, relative, entry) && entry.IsDirectory;
    }
    std::error_code error;
    return fs::is_directory(LocalPath(path), error);
}

bool Directory::CreateDirectory(const std::string& path, std::string& error) {
    error.clear();
    std::string relative;
    if (IMountedFolder* folder = File::ResolveMountedFolder(path, relative)) {
        if (folder->CreateDirectory(relative)) return true;
        error = "The folder '" + path + "' could not be created.";
        return false;
    }
    std::error_code code;
    fs::create_directories(LocalPath(path), code);
    if (!code) return true;
    // Another thread or process may have made it meanwhile.
    if (Exists(path)) return true;
    error = code.message();
    return false;
}

bool Directory::Delete(const std::string& path, std::string& error) {
    error.clear();
    std::string relative;
    if (IMountedFolder* folder = File::ResolveMountedFolder(path, relative)) {
        if (relative.empty()) {
            error = "The Vorbelin folder itself cannot be deleted.";
            return false;
        }
        MountedEntry entry;
        if (!StatMounted(folder, relative, entry)) return true;
        if (folder->Delete(relative)) return true;
        error = "The folder '" + path + "' could not be deleted.";
        return false;
    }
    std::error_code code;
    fs::remove_all(LocalPath(path), code);
    if (code && code != std::errc::no_such_file_or_directory) {
        error = code.message();
        return false;
    }
    return true;
}

bool Directory::Move(const std::string& sourcePath, const std::string& target, std::string& error) {
    error.clear();
    std::string source = sourcePath;
    while (source.size() > 1 && (source.back() == '/' || source.back() == '\\')) source.pop_back();
    if (!Exists(source)) return true;
    std::vector<uint8_t> bytes;
    for (const FileEntry& file : GetFiles(source, true)) {
        if (file.FilePath.size() <= source.size() + 1) continue;
        std::string below = file.FilePath.substr(source.size() + 1);
        std::replace(below.begin(), below.end(), '\\', '/');
        const std::string targetFile = Path::Join(target, below);
        const size_t cut = targetFile.find_last_of("/\\");
        if (cut != std::string::npos && !CreateDirectory(targetFile.substr(0, cut), error)) return false;
        if (!File::ReadAllBytes(file.FilePath, bytes, File::NoSizeLimit)) {
            error = "'" + file.FilePath + "' could not be read.";
            return false;
        }
        if (!File::WriteAllBytes(targetFile, bytes.data(), bytes.size(), error)) return false;
    }
    return Delete(source, error);
}

std::vector<FileEntry> Directory::GetFiles(const std::string& path, bool recursive) {
    std::vector<FileEntry> files;
    std::string relative;
    if (IMountedFolder* folder = File::ResolveMountedFolder(path, relative)) {
        std::vector<MountedEntry> entries;
        folder->List(entries, relative, recursive);
        const size_t skip = relative.empty() ? 0 : relative.size() + 1;
        for (const MountedEntry& entry : entries) {
            if (entry.IsDirectory) continue;
            FileEntry file;
            const std::string below =
                entry.RelativePath.size() >= skip ? entry.RelativePath.substr(skip) : entry.RelativePath;
            file.FilePath = Path::Join(path, below);
            file.Length = entry.Length;
            file.LastWriteMs = entry.LastWriteMs;
            files.push_back(std::move(file));
        }
        return files;
    }
    if (!Exists(path)) return files;
    std::error_code error;
    const auto options = fs::directory_options::skip_permission_denied;
    const fs::path local = LocalPath(path);
    if (recursive) {
        fs::recursive_directory_iterator it(local, options, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (IsRegularFile(*it)) files.push_back(MakeEntry(*it));
        }
    } else {
        fs::directory_iterator it(local, options, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            if (IsRegularFile(*it)) files.push_back(MakeEntry(*it));
        }
    }
    return files;
}

std::vector<std::string> Directory::GetEntryNames(const std::string& path) {
    std::vector<std::string> names;
    std::string relative;
    if (IMountedFolder* folder = File::ResolveMountedFolder(path, relative)) {
        std::vector<MountedEntry> entries;
        folder->List(entries, relative, false);
        for (const MountedEntry& entry : entries) {
            const size_t slash = entry.RelativePath.find_last_of('/');
            names.push_back(slash == std::string::npos ? entry.RelativePath : entry.RelativePath.substr(slash + 1));
        }
        return names;
    }
    if (!Exists(path)) return names;
    std::error_code error;
    fs::directory_iterator it(LocalPath(path), fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

// ---- Path ----

std::string Path::Join(const std::string& base, const std::string& relative) {
    if (base.empty()) return relative;
    if (base.back() == '/' || base.back() == '\\') return base + relative;
    return base + "/" + relative;
}

bool Path::IsRooted(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    const char first = path[0];
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    return path.size() >= 2 && letter && path[1] == ':';
}

std::string Path::Combine(const std::string& first, const std::string& second) {
    if (second.empty()) return first;
    if (first.empty() || IsRooted(second)) return second;
    if (first.back() == '/' || first.back() == '\\') return first + second;
    return first + Separator + second;
}

std::string Path::GetFullPath(const std::string& path) {
    if (path.empty()) throw ArgumentException("The path is empty. (Parameter 'path')");
    std::string text = path;
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text[0] != '/') {
        std::error_code code;
        const fs::path current = fs::current_path(code);
        if (code) throw IOException(code.message());
        text = current.string() + "/" + text;
    }
    // Lexical normalisation: the root stays, "." goes, ".." takes its predecessor.
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        if (piece == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!piece.empty() && piece != ".") {
            segments.push_back(piece);
        }
        start = end + 1;
    }
    std::string full(1, Separator);
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) full += Separator;
        full += segments[i];
    }
    return full;
}
