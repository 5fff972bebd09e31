#include "display/fonts/SystemFontCatalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/crash/MonotonicClock.h"
#include "base/core/Exception.h"
#include "base/text/Utf.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "host/log/Log.h"
#include "player/diagnostics/SwfLoadTiming.h"

namespace Rendering {

namespace {

constexpr uint32_t kTtcf = 0x74746366;
constexpr uint32_t kNameTag = 0x6E616D65;
constexpr uint32_t kOs2Tag = 0x4F532F32;
constexpr uint32_t kHeadTag = 0x68656164;
// Faces of one collection the catalogue files.
constexpr uint32_t kMaxCollectionFaces = 64;

const char* const kEndOfStream = "Unable to read beyond the end of the stream.";

struct CatalogState {
    std::mutex lock;
    std::shared_ptr<const SystemFontCatalog::FamilyTable> published;
};

CatalogState& State() {
    static CatalogState* state = new CatalogState();  // used by detached threads until exit
    return *state;
}

bool IsUnicodeWhiteSpace(char16_t c) {
    return (c >= 0x9 && c <= 0xD) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u16string TrimWhiteSpace(const std::u16string& name) {
    size_t start = 0;
    size_t end = name.size();
    while (start < end && IsUnicodeWhiteSpace(name[start])) ++start;
    while (end > start && IsUnicodeWhiteSpace(name[end - 1])) --end;
    return name.substr(start, end - start);
}

int32_t FaceScore(int32_t faceStyle, int32_t wanted) {
    if (faceStyle == wanted) return 0;
    if (faceStyle == 0) return 1;
    return faceStyle + 2;
}

}  // namespace

// ---- the stream ----

std::unique_ptr<FontFileStream> FontFileStream::Open(const std::string& path) {
    auto stream = std::make_unique<FontFileStream>();
    stream->file_.open(std::filesystem::path(path), std::ios::binary | std::ios::in);
    if (!stream->file_) throw IOException("Could not open " + path);
    stream->file_.seekg(0, std::ios::end);
    const std::streamoff end = stream->file_.tellg();
    stream->length_ = end < 0 ? 0 : static_cast<int64_t>(end);
    stream->file_.seekg(0, std::ios::beg);
    stream->position_ = 0;
    return stream;
}

uint8_t FontFileStream::ReadByte() {
    if (position_ < 0 || position_ >= length_) throw EndOfStreamException(kEndOfStream);
    const int c = file_.get();
    if (c == std::char_traits<char>::eof()) throw EndOfStreamException(kEndOfStream);
    ++position_;
    return static_cast<uint8_t>(c);
}

uint16_t FontFileStream::ReadUInt16() {
    const uint16_t high = ReadByte();
    return static_cast<uint16_t>(high << 8 | ReadByte());
}

uint32_t FontFileStream::ReadUInt32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | ReadByte();
    return value;
}

void FontFileStream::Seek(int64_t position) {
    position_ = position;
    file_.clear();
    if (position >= 0) file_.seekg(static_cast<std::streamoff>(position), std::ios::beg);
}

// ---- reading faces ----

bool IsFontFilePath(std::string_view path) {
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("/\\");
    if (dot == std::string_view::npos) return false;
    if (separator != std::string_view::npos && separator > dot) return false;
    const std::u16string extension = Utf8ToUtf16FromString(path.substr(dot));
    if (extension.size() != 4) return false;
    return FontNameEquals(extension, u".ttf") || FontNameEquals(extension, u".otf") ||
           FontNameEquals(extension, u".ttc");
}

bool ReadFaceEntry(FontFileStream& stream, int64_t directoryOffset, const std::string& path,
                   SystemFontCatalog::Entry& entry, int64_t& nameTable) {
    stream.Seek(directoryOffset + 4);
    const uint16_t numTables = stream.ReadUInt16();
    stream.Seek(directoryOffset + 12);
    if (numTables == 0) return false;
    int64_t name = -1, os2 = -1, os2Length = 0, head = -1;
    for (uint32_t i = 0; i < numTables; ++i) {
        const uint32_t tag = stream.ReadUInt32();
        stream.ReadUInt32();  // checksum
        const int64_t offset = stream.ReadUInt32();
        const int64_t length = stream.ReadUInt32();
        if (tag == kNameTag) name = offset;
        else if (tag == kOs2Tag) os2 = offset, os2Length = length;
        else if (tag == kHeadTag) head = offset;
    }
    if (name < 0 || os2 < 0 || head < 0 || os2Length < 78 || stream.Length() < os2 + 78) return false;
    stream.Seek(head + 18);
    const uint16_t unitsPerEm = stream.ReadUInt16();
    if (unitsPerEm == 0) return false;
    stream.Seek(os2 + 62);
    const uint16_t fsSelection = stream.ReadUInt16();
    stream.Seek(os2 + 74);
    const uint16_t winAscent = stream.ReadUInt16();
    const uint16_t winDescent = stream.ReadUInt16();
    if (winAscent == 0) return false;
    entry.style = ((fsSelection & 0x20) != 0 ? 1 : 0) | ((fsSelection & 0x1) != 0 ? 2 : 0);
    entry.ascent = static_cast<float>(winAscent) / static_cast<float>(unitsPerEm);
    entry.descent = static_cast<float>(winDescent) / static_cast<float>(unitsPerEm);
    entry.path = path;
    entry.directoryOffset = directoryOffset;
    nameTable = name;
    return true;
}

std::vector<std::u16string> ReadFamilyNames(FontFileStream& stream, int64_t nameTable) {
    struct Record {
        uint16_t platform, encoding, length, offset;
    };
    stream.Seek(nameTable + 2);
    const uint16_t count = stream.ReadUInt16();
    const uint16_t stringOffset = stream.ReadUInt16();
    std::vector<Record> records;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t platform = stream.ReadUInt16();
        const uint16_t encoding = stream.ReadUInt16();
        stream.ReadUInt16();  // language
        const uint16_t nameId = stream.ReadUInt16();
        const uint16_t length = stream.ReadUInt16();
        const uint16_t offset = stream.ReadUInt16();
        if (nameId == 1 || nameId == 16) records.push_back({platform, encoding, length, offset});
    }
    std::vector<std::u16string> names;
    std::vector<uint8_t> bytes;
    for (const Record& record : records) {
        if (record.length == 0) continue;
        const int64_t position = nameTable + stringOffset + record.offset;
        if (stream.Length() < position + record.length) continue;
        const bool unicode = record.platform == 0 || record.platform == 3;
        const bool macRoman = record.platform == 1 && record.encoding == 0;
        if (!unicode && !macRoman) continue;
        stream.Seek(position);
        bytes.clear();
        for (uint32_t i = 0; i < record.length && stream.Position() < stream.Length(); ++i) {
            bytes.push_back(stream.ReadByte());
        }
        std::u16string text = unicode ? FontNameFromUtf16Be(bytes.data(), bytes.size())
                                      : FontNameFromAscii(bytes.data(), bytes.size());
        size_t start = 0, end = text.size();
        while (start < end && (text[start] == 0 || text[start] == 0x20)) ++start;
        while (end > start && (text[end - 1] == 0 || text[end - 1] == 0x20)) --end;
        if (start == end) continue;
        text = text.substr(start, end - start);
        bool present = false;
        for (const std::u16string& name : names) present = present || FontNameEquals(name, text);
        if (!present) names.push_back(std::move(text));
    }
    return names;
}

void AddFaceFamilies(FontFileStream& stream, int64_t directoryOffset, SystemFontCatalog::FamilyTable& table,
                     const std::string& path) {
    SystemFontCatalog::Entry entry;
    int64_t nameTable = 0;
    if (!ReadFaceEntry(stream, directoryOffset, path, entry, nameTable)) return;
    for (const std::u16string& family : ReadFamilyNames(stream, nameTable)) SystemFontCatalog::Add(table, family, entry);
}

void ScanFontFile(const std::string& path, SystemFontCatalog::FamilyTable& table) {
    if (!IsFontFilePath(path)) return;
    std::unique_ptr<FontFileStream> stream = FontFileStream::Open(path);
    if (stream->ReadUInt32() == kTtcf) {
        stream->ReadUInt32();  // version
        const uint32_t numFonts = stream->ReadUInt32();
        std::vector<int64_t> offsets;
        for (uint32_t i = 0; i < std::min(numFonts, kMaxCollectionFaces); ++i) offsets.push_back(stream->ReadUInt32());
        for (const int64_t offset : offsets) AddFaceFamilies(*stream, offset, table, path);
    } else {
        AddFaceFamilies(*stream, 0, table, path);
    }
}

void AddPlatformFace(const Platform::SystemFontFaceInfo& info, int32_t style, SystemFontCatalog::FamilyTable& table) {
    if (!IsFontFilePath(info.path)) return;
    std::unique_ptr<FontFileStream> stream = FontFileStream::Open(info.path);
    int64_t directory = 0;
    if (stream->ReadUInt32() == kTtcf) {
        stream->ReadUInt32();  // version
        const uint32_t numFonts = stream->ReadUInt32();
        if (info.faceIndex < 0 || uint32_t(info.faceIndex) >= std::min(numFonts, kMaxCollectionFaces)) return;
        stream->Seek(12 + 4 * int64_t(info.faceIndex));
        directory = stream->ReadUInt32();
    } else if (info.faceIndex != 0) {
        return;
    }
    SystemFontCatalog::Entry entry;
    int64_t nameTable = 0;
    if (!ReadFaceEntry(*stream, directory, info.path, entry, nameTable)) return;
    entry.style = style;
    SystemFontCatalog::Add(table, Utf8ToUtf16FromString(info.family), std::move(entry));
}

void AddPlatformFaces(const std::vector<Platform::SystemFontFaceInfo>& faces, SystemFontCatalog::FamilyTable& table) {
    std::vector<std::string> families;
    for (const Platform::SystemFontFaceInfo& face : faces) {
        if (std::find(families.begin(), families.end(), face.family) == families.end()) families.push_back(face.family);
    }
    for (const std::string& family : families) {
        for (const bool italic : {false, true}) {
            const Platform::SystemFontFaceInfo* regular = nullptr;
            const Platform::SystemFontFaceInfo* bold = nullptr;
            for (const Platform::SystemFontFaceInfo& face : faces) {
                if (face.family != family || face.italic != italic) continue;
                if (regular == nullptr || std::abs(face.weight - 400) < std::abs(regular->weight - 400)) regular = &face;
                if (face.weight >= 600 && (bold == nullptr || std::abs(face.weight - 700) < std::abs(bold->weight - 700))) {
                    bold = &face;
                }
            }
            try {
                if (regular != nullptr && regular != bold) AddPlatformFace(*regular, italic ? 2 : 0, table);
                if (bold != nullptr) AddPlatformFace(*bold, italic ? 3 : 1, table);
            } catch (...) {
                // A damaged file ends this pass only.
            }
        }
    }
}

// ---- the catalogue ----

void SystemFontCatalog::Add(FamilyTable& table, const std::u16string& family, Entry entry) {
    table.GetOrAddDefault(family).push_back(std::move(entry));
}

int32_t SystemFontCatalog::Find(const FamilyTable& table, const std::u16string& name) { return table.FindEntry(name); }

SystemFontCatalog::FamilyTable SystemFontCatalog::Scan(bool addPlatformFaces) {
    FamilyTable table;
    std::vector<std::string> files;
    bool listed = true;
    try {
        files = Platform::ListSystemFonts();
    } catch (...) {
        listed = false;
    }
    for (const std::string& file : files) {
        try {
            ScanFontFile(file, table);
        } catch (...) {
            // One damaged file drops only its own faces.
        }
    }
    if (addPlatformFaces && listed) {
        try {
            AddPlatformFaces(Platform::ListSystemFontFaces(), table);
        } catch (...) {
        }
    }
    return table;
}

std::shared_ptr<const SystemFontCatalog::FamilyTable> SystemFontCatalog::Get() {
    CatalogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.published) return state.published;
    const bool timing = SwfLoadTiming::IsLoadTimingEnabled();
    const int64_t start = timing ? MonotonicNanoseconds() : 0;
    state.published = std::make_shared<const FamilyTable>(Scan(true));
    if (timing) {
        char line[160];
        std::snprintf(line, sizeof line, "[Vorbelin load] %s %.1f ms", "host font families",
                      double(MonotonicNanoseconds() - start) * 1000.0 / 1e9);
        Log(0, line);
    }
    return state.published;
}

void SystemFontCatalog::WarmUpAsync() {
    try {
        std::thread([] {
            try {
                Get();
            } catch (...) {
            }
        }).detach();
    } catch (...) {
        // No thread: the first caller builds it.
    }
}

bool SystemFontCatalog::FindFaceIn(const FamilyTable& table, const std::vector<std::u16string>& families, bool bold,
                                   bool italic, Entry& entry) {
    const int32_t wanted = (bold ? 1 : 0) | (italic ? 2 : 0);
    for (const std::u16string& raw : families) {
        const std::u16string name = TrimWhiteSpace(raw);
        if (name.empty()) continue;
        const std::vector<Entry>* faces = table.FindValue(name);
        if (faces == nullptr || faces->empty()) continue;
        const Entry* best = nullptr;
        int32_t bestScore = 0;
        for (const Entry& face : *faces) {
            const int32_t score = FaceScore(face.style, wanted);
            if (best == nullptr || score < bestScore) best = &face, bestScore = score;
        }
        entry = *best;
        return true;
    }
    return false;
}

bool SystemFontCatalog::FindFace(const std::vector<std::u16string>& families, bool bold, bool italic, Entry& entry) {
    const std::shared_ptr<const FamilyTable> table = Get();
    return FindFaceIn(*table, families, bold, italic, entry);
}

bool SystemFontCatalog::FindFontFile(const std::vector<std::u16string>& families, bool bold, bool italic,
                                     std::string& path, int64_t& directoryOffset) {
    Entry entry;
    if (!FindFace(families, bold, italic, entry) || entry.path.empty()) return false;
    path = entry.path;
    directoryOffset = entry.directoryOffset;
    return true;
}

bool SystemFontCatalog::GetFamilyMetrics(const std::vector<std::u16string>& families, bool bold, bool italic,
                                         float& ascent, float& descent) {
    Entry entry;
    if (!FindFace(families, bold, italic, entry)) return false;
    ascent = entry.ascent;
    descent = entry.descent;
    return true;
}

std::vector<std::u16string> SystemFontCatalog::ListFamilies() {
    const FamilyTable table = Scan(false);
    std::vector<std::u16string> names;
    for (const auto& [name, faces] : table) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

}  // namespace Rendering
