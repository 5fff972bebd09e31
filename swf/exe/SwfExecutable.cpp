#include "swf/exe/SwfExecutable.h"

#include <cstring>

#include "base/io/File.h"
#include "base/io/PathText.h"

namespace {

// Plain movies and trailers only know versions up to 59; the scan also takes 60.
constexpr uint8_t MaxTrailerVersion = 59;
constexpr uint8_t MaxScanVersion = 60;
// The smallest header length the scan believes: file header, a RECT and little else.
constexpr uint32_t MinScannedDeclaredLength = 21;
// The scan needs more than this many bytes from the candidate's first byte on, enough
// for every field it looks at ('Z' reads up to offset 16).
constexpr size_t MinScanTail = 20;
// 'Z' files: 8-byte file header, compressed length, 5 LZMA property bytes.
constexpr size_t LzmaHeaderSize = 17;
constexpr uint8_t MaxLzmaProperties = 224;  // (pb * 5 + lp) * 9 + lc with every field at its limit
constexpr uint8_t MinZlibVersion = 6;

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t ReadU64(const uint8_t* p) {
    return static_cast<uint64_t>(ReadU32(p)) | static_cast<uint64_t>(ReadU32(p + 4)) << 32;
}

// p must have four readable bytes.
bool HasSignature(const uint8_t* p, uint8_t maxVersion) {
    return (p[0] == 'F' || p[0] == 'C' || p[0] == 'Z') && p[1] == 'W' && p[2] == 'S' && p[3] >= 1 && p[3] <= maxVersion;
}

bool LooksLikeExecutable(const uint8_t* bytes) {
    if (bytes[0] == 'M' && bytes[1] == 'Z') return true;
    if (bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F') return true;
    switch (ReadU32(bytes)) {
        case 0xFEEDFACEu:  // Mach-O 32-bit, either byte order
        case 0xCEFAEDFEu:
        case 0xFEEDFACFu:  // Mach-O 64-bit
        case 0xCFFAEDFEu:
        case 0xCAFEBABEu:  // universal binary
        case 0xBEBAFECAu:
            return true;
        default:
            return false;
    }
}

bool IsZlibHeader(uint8_t cmf, uint8_t flg) {
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((static_cast<uint32_t>(cmf) << 8 | flg) % 31) == 0;
}

bool FindByScan(const uint8_t* bytes, size_t length, size_t& offset, size_t& movieLength) {
    bool found = false;
    uint32_t bestDeclared = 0;
    if (length <= MinScanTail + 1) return false;
    // 'W' sits at i + 1, and i may be at most length - MinScanTail - 1.
    const uint8_t* const last = bytes + (length - MinScanTail);
    const uint8_t* w = bytes + 1;
    while (w <= last) {
        w = static_cast<const uint8_t*>(std::memchr(w, 'W', static_cast<size_t>(last - w) + 1));
        if (!w) break;
        const uint8_t* const p = w - 1;
        ++w;
        if (p[2] != 'S') continue;
        const uint8_t version = p[3];
        if (version < 1 || version > MaxScanVersion) continue;
        const uint32_t declared = ReadU32(p + 4);
        if (declared < MinScannedDeclaredLength || declared > SwfExecutable::MaxScannedDeclaredLength) continue;
        const size_t i = static_cast<size_t>(p - bytes);
        const size_t tail = length - i;  // > MinScanTail

        size_t candidateLength = 0;
        switch (p[0]) {
            case 'C':
                if (version < MinZlibVersion || !IsZlibHeader(p[8], p[9])) continue;
                candidateLength = tail;
                break;
            case 'F':
                // The stage RECT's bit count in the top five bits: below 2 it holds nothing.
                if (tail < declared || p[8] < 16) continue;
                if (p[declared - 2] != 0 || p[declared - 1] != 0) continue;  // the End tag
                candidateLength = declared;
                break;
            case 'Z': {
                if (p[12] > MaxLzmaProperties) continue;
                const uint32_t compressed = ReadU32(p + 8);
                if (compressed == 0 || compressed > tail - LzmaHeaderSize) continue;
                candidateLength = static_cast<size_t>(compressed) + LzmaHeaderSize;
                break;
            }
            default:
                continue;
        }
        if (!found || declared > bestDeclared) {
            found = true;
            bestDeclared = declared;
            offset = i;
            movieLength = candidateLength;
        }
    }
    return found;
}

bool EndsWithIgnoreCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t k = 0; k < n; ++k) {
        char c = text[text.size() - n + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[k]) return false;
    }
    return true;
}

}  // namespace

bool SwfExecutable::FindEmbeddedSwf(const uint8_t* bytes, size_t length, size_t& offset, size_t& movieLength) {
    if (!bytes || length < 16) return false;
    if (HasSignature(bytes, MaxTrailerVersion)) return false;

    if (ReadU32(bytes + length - 8) == ProjectorMagic) {
        const uint32_t movie = ReadU32(bytes + length - 4);
        if (movie > 7 && length - ProjectorTrailerSize >= movie) {
            const size_t start = length - ProjectorTrailerSize - movie;
            if (HasSignature(bytes + start, MaxTrailerVersion)) {
                offset = start;
                movieLength = movie;
                return true;
            }
        }
    }

    constexpr size_t textLength = sizeof GameAppTrailerText - 1;
    if (length > GameAppTrailerSize + 7 && std::memcmp(bytes + length - textLength, GameAppTrailerText, textLength) == 0) {
        const uint64_t movie = ReadU64(bytes + length - GameAppTrailerSize);
        const uint32_t manifest = ReadU32(bytes + length - GameAppTrailerSize + 8);
        // Subtractions only, so lengths near 2^64 cannot wrap around.
        if (movie > 7 && length - GameAppTrailerSize >= manifest && length - GameAppTrailerSize - manifest >= movie) {
            const size_t start = length - GameAppTrailerSize - manifest - static_cast<size_t>(movie);
            if (HasSignature(bytes + start, MaxTrailerVersion)) {
                offset = start;
                movieLength = static_cast<size_t>(movie);
                return true;
            }
        }
    }

    if (!LooksLikeExecutable(bytes)) return false;
    return FindByScan(bytes, length, offset, movieLength);
}

bool SwfExecutable::ExtractSwf(std::vector<uint8_t>& bytes) {
    size_t offset = 0;
    size_t movieLength = 0;
    if (!FindEmbeddedSwf(bytes.data(), bytes.size(), offset, movieLength)) return false;
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto last = first + static_cast<std::ptrdiff_t>(movieLength);
    if (bytes.size() - movieLength > MaxSpareAfterExtract) {
        std::vector<uint8_t> fitted(first, last);
        bytes.swap(fitted);
    } else {
        std::memmove(bytes.data(), bytes.data() + offset, movieLength);
        bytes.resize(movieLength);
    }
    return true;
}

std::string SwfExecutable::ResolveMovieFile(const std::string& path) {
    if (path.empty() || !Directory::Exists(path)) return path;
    const std::string root = TrimTrailingSeparators(path);

    // A file named movie.swf beats any size.
    const FileEntry* best = nullptr;
    int64_t bestScore = 0;
    const std::vector<FileEntry> resources = Directory::GetFiles(root + "/Contents/Resources", false);
    for (const FileEntry& file : resources) {
        if (!EndsWithIgnoreCase(file.FilePath, ".swf")) continue;
        const bool named =
            EndsWithIgnoreCase(file.FilePath, "/movie.swf") || EndsWithIgnoreCase(file.FilePath, "\\movie.swf");
        const int64_t score = named ? INT64_MAX : file.Length;
        if (!best || score > bestScore) {
            best = &file;
            bestScore = score;
        }
    }
    if (best) return best->FilePath;

    // No movie beside the player: the player itself, to be scanned as an executable.
    const std::vector<FileEntry> programs = Directory::GetFiles(root + "/Contents/MacOS", false);
    for (const FileEntry& file : programs) {
        if (!best || file.Length > best->Length) best = &file;
    }
    return best ? best->FilePath : path;
}

bool SwfExecutable::HasExecutableExtension(const std::string& path) {
    const std::string name = TrimTrailingSeparators(path);
    return EndsWithIgnoreCase(name, ".exe") || EndsWithIgnoreCase(name, ".scr") || EndsWithIgnoreCase(name, ".app");
}
