#include "storage/SaveZip.h"

#include <algorithm>
#include <array>
#include <climits>
#include <span>

#include "base/io/File.h"
#include "base/io/PathText.h"
#include "swf/compress/Inflate.h"

namespace {

constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint16_t Version = 20;
constexpr uint16_t Utf8NamesFlag = 0x0800;
// 1 January 2026, the one date every written entry carries.
constexpr uint16_t FixedDate = 0x5C21;

constexpr const char* NotAZip = "That file is not a zip of saves.";
constexpr const char* TooBig = "That zip is too big to bring in.";
constexpr const char* Damaged = "That zip is damaged.";
constexpr const char* Password = "That zip has a password: Vorbelin cannot open it.";
constexpr const char* Unreadable = "That zip is packed in a way Vorbelin cannot read.";
constexpr const char* Outside = "That zip has a file outside its folders.";
constexpr const char* NoSaves = "That zip has no saves in it.";
constexpr const char* NotWritten = "A save could not be written.";

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Little-endian reads; bytes beyond the end count as zero (callers bound what matters).
uint32_t Get16(const std::vector<uint8_t>& in, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 2; ++i) {
        if (at + i < in.size()) value |= static_cast<uint32_t>(in[at + i]) << (8 * i);
    }
    return value;
}

uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (at + i < in.size()) value |= static_cast<uint32_t>(in[at + i]) << (8 * i);
    }
    return value;
}

bool Fail(std::vector<SaveZipEntry>& entries, std::string& error, const char* message) {
    entries.clear();
    error = message;
    return false;
}

}  // namespace

uint32_t SaveZip::Crc32(const uint8_t* bytes, size_t length) {
    // Built once; a function-local static is safe against two first callers.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool SaveZip::IsSafeEntryPath(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    if (name.find(':') != std::string::npos || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string_view segment(name.data() + start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

std::vector<uint8_t> SaveZip::Export(const std::string& folderPath, uint64_t maxTotalBytes, int32_t& entryCount) {
    entryCount = 0;
    const std::string folder = TrimTrailingSeparators(folderPath);
    std::vector<SaveZipEntry> entries;
    uint64_t total = 0;
    for (const FileEntry& file : Directory::GetFiles(folder, true)) {
        if (file.FilePath.size() <= folder.size() + 1) continue;
        std::string name = file.FilePath.substr(folder.size() + 1);
        std::replace(name.begin(), name.end(), '\\', '/');
        std::vector<uint8_t> data;
        if (!File::ReadAllBytes(file.FilePath, data, maxTotalBytes)) continue;
        if (data.size() > maxTotalBytes - total) continue;
        total += data.size();
        entries.push_back(SaveZipEntry{std::move(name), std::move(data)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const SaveZipEntry& a, const SaveZipEntry& b) { return a.name < b.name; });

    std::vector<uint8_t> zip;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> crcs;
    for (const SaveZipEntry& entry : entries) {
        const uint32_t crc = Crc32(entry.data.data(), entry.data.size());
        offsets.push_back(static_cast<uint32_t>(zip.size()));
        crcs.push_back(crc);
        Put32(zip, LocalSignature);
        Put16(zip, Version);
        Put16(zip, Utf8NamesFlag);
        Put16(zip, 0);
        Put16(zip, 0);
        Put16(zip, FixedDate);
        Put32(zip, crc);
        Put32(zip, static_cast<uint32_t>(entry.data.size()));
        Put32(zip, static_cast<uint32_t>(entry.data.size()));
        Put16(zip, static_cast<uint32_t>(entry.name.size()));
        Put16(zip, 0);
        zip.insert(zip.end(), entry.name.begin(), entry.name.end());
        zip.insert(zip.end(), entry.data.begin(), entry.data.end());
    }
    const uint32_t directoryStart = static_cast<uint32_t>(zip.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const SaveZipEntry& entry = entries[i];
        Put32(zip, CentralSignature);
        Put16(zip, Version);
        Put16(zip, Version);
        Put16(zip, Utf8NamesFlag);
        Put16(zip, 0);
        Put16(zip, 0);
        Put16(zip, FixedDate);
        Put32(zip, crcs[i]);
        Put32(zip, static_cast<uint32_t>(entry.data.size()));
        Put32(zip, static_cast<uint32_t>(entry.data.size()));
        Put16(zip, static_cast<uint32_t>(entry.name.size()));
        Put16(zip, 0);
        Put16(zip, 0);
        Put16(zip, 0);
        Put16(zip, 0);
        Put32(zip, 0);
        Put32(zip, offsets[i]);
        zip.insert(zip.end(), entry.name.begin(), entry.name.end());
    }
    const uint32_t directorySize = static_cast<uint32_t>(zip.size()) - directoryStart;
    Put32(zip, EndSignature);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<uint32_t>(entries.size()) & 0xFFFF);
    Put16(zip, static_cast<uint32_t>(entries.size()) & 0xFFFF);
    Put32(zip, directorySize);
    Put32(zip, directoryStart);
    Put16(zip, 0);
    entryCount = static_cast<int32_t>(entries.size());
    return zip;
}

bool SaveZip::Import(const std::vector<uint8_t>& zip, std::vector<SaveZipEntry>& entries, std::string& error) {
    entries.clear();
    error.clear();
    const size_t size = zip.size();
    if (size < 22) return Fail(entries, error, NotAZip);

    size_t end = 0;
    bool found = false;
    const size_t lowest = size > MaxEndRecordDistance ? size - MaxEndRecordDistance : 0;
    for (size_t at = size - 22;; --at) {
        if (Get32(zip, at) == EndSignature) {
            end = at;
            found = true;
            break;
        }
        if (at == lowest) break;
    }
    if (!found) return Fail(entries, error, NotAZip);

    const uint32_t declared = Get16(zip, end + 10);
    const uint32_t directory = Get32(zip, end + 16);
    if (declared == 0xFFFF || directory == 0xFFFFFFFFu || declared > MaxEntries) return Fail(entries, error, TooBig);

    uint64_t accepted = 0;
    uint64_t at = directory;
    for (uint32_t index = 0; index < declared; ++index) {
        if (at > size || size - at < 46 || Get32(zip, at) != CentralSignature) return Fail(entries, error, Damaged);
        const uint32_t flags = Get16(zip, at + 8);
        const uint32_t method = Get16(zip, at + 10);
        const uint32_t crc = Get32(zip, at + 16);
        const uint32_t compressedSize = Get32(zip, at + 20);
        const uint32_t uncompressedSize = Get32(zip, at + 24);
        const uint32_t nameLength = Get16(zip, at + 28);
        const uint32_t extraLength = Get16(zip, at + 30);
        const uint32_t commentLength = Get16(zip, at + 32);
        const uint32_t localOffset = Get32(zip, at + 42);
        const uint64_t nameStart = at + 46;
        if (size - nameStart < nameLength) return Fail(entries, error, Damaged);
        std::string name(zip.begin() + static_cast<ptrdiff_t>(nameStart),
                         zip.begin() + static_cast<ptrdiff_t>(nameStart + nameLength));
        at = nameStart + nameLength + extraLength + commentLength;

        std::replace(name.begin(), name.end(), '\\', '/');
        if (name.empty() || name.back() == '/' || (name.size() > 8 && name.compare(0, 9, "__MACOSX/") == 0)) continue;
        if (flags & 1) return Fail(entries, error, Password);
        if (method != 0 && method != 8) return Fail(entries, error, Unreadable);
        if (!IsSafeEntryPath(name)) return Fail(entries, error, Outside);
        if (uncompressedSize > MaxEntrySize) return Fail(entries, error, TooBig);
        accepted += uncompressedSize;
        if (accepted > MaxTotalSize) return Fail(entries, error, TooBig);

        if (Get32(zip, localOffset) != LocalSignature) return Fail(entries, error, Damaged);
        const uint64_t dataStart =
            static_cast<uint64_t>(localOffset) + 30 + Get16(zip, localOffset + 26) + Get16(zip, localOffset + 28);
        if (dataStart > size || size - dataStart < compressedSize) return Fail(entries, error, Damaged);

        std::vector<uint8_t> data;
        if (method == 8) {
            // The declared size caps the output: a bomb stops there and is then refused
            // by its CRC, never decoded further.
            if (compressedSize > static_cast<uint32_t>(INT32_MAX)) return Fail(entries, error, TooBig);
            int32_t status = 0;
            // A declared size of 0 still gets a cap of one byte: no cap would mean none at all.
            const int32_t cap = uncompressedSize == 0 ? 1 : static_cast<int32_t>(uncompressedSize);
            data = Inflate::Decompress(std::span<const uint8_t>(zip).subspan(dataStart, compressedSize), 0,
                                       static_cast<int32_t>(compressedSize), cap, cap, status);
            const bool ended = status == Inflate::StatusComplete || status == Inflate::StatusLimit;
            if (!ended || data.size() != uncompressedSize) return Fail(entries, error, Damaged);
        } else {
            if (compressedSize != uncompressedSize) return Fail(entries, error, Damaged);
            data.assign(zip.begin() + static_cast<ptrdiff_t>(dataStart),
                        zip.begin() + static_cast<ptrdiff_t>(dataStart + compressedSize));
        }
        if (Crc32(data.data(), data.size()) != crc) return Fail(entries, error, Damaged);
        entries.push_back(SaveZipEntry{std::move(name), std::move(data)});
    }
    if (entries.empty()) return Fail(entries, error, NoSaves);
    return true;
}

bool SaveZip::WriteEntries(const std::vector<SaveZipEntry>& entries, const std::string& folderPath,
                           std::string& error) {
    error.clear();
    const std::string folder = TrimTrailingSeparators(folderPath);
    std::string text;
    if (!Directory::CreateDirectory(folder, text)) {
        error = NotWritten;
        return false;
    }
    for (const SaveZipEntry& entry : entries) {
        // Import has refused every name that could leave the folder; a caller that
        // built its own list gets the same check.
        if (!IsSafeEntryPath(entry.name)) {
            error = NotWritten;
            return false;
        }
        const std::string target = folder + "/" + entry.name;
        const std::string parent = target.substr(0, target.find_last_of('/'));
        if (!Directory::CreateDirectory(parent, text) ||
            !File::WriteAllBytes(target, entry.data.data(), entry.data.size(), text)) {
            error = NotWritten;
            return false;
        }
    }
    return true;
}
