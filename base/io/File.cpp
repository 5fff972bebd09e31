#include "base/io/File.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace {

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

}  // namespace

bool File::ReadAllBytes(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxSize) {
    bytes.clear();
    // A folder opens for reading here but is no file; its reported size means nothing.
    if (Directory::Exists(path)) return false;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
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

bool Directory::Exists(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::vector<FileEntry> Directory::GetFiles(const std::string& path, bool recursive) {
    std::vector<FileEntry> files;
    if (!Exists(path)) return files;
    std::error_code error;
    const auto options = fs::directory_options::skip_permission_denied;
    if (recursive) {
        fs::recursive_directory_iterator it(path, options, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (IsRegularFile(*it)) files.push_back(MakeEntry(*it));
        }
    } else {
        fs::directory_iterator it(path, options, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            if (IsRegularFile(*it)) files.push_back(MakeEntry(*it));
        }
    }
    return files;
}
