#pragma once
// The installed fonts by family: every font file the host lists is scanned once per
// process (table directory, head, OS/2 and name tables of each face, nothing more) into a
// family table, and faces are chosen from it by a list of family names and a bold and an
// italic wish. The scan reads files through a small bounded stream, so a damaged or
// truncated file costs only its own faces.
//
// Locks: callers that hold the device-font or outline locks take them before the
// catalogue lock, never after it.

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/Dictionary.h"
#include "base/io/SystemFontFiles.h"
#include "display/fonts/DeviceFontNames.h"

namespace Rendering {

// A sequential big-endian reader over one font file. Reads outside [0, length) raise
// EndOfStreamException ("Unable to read beyond the end of the stream.").
class FontFileStream {
public:
    // IOException ("Could not open " and the path) when the file cannot be opened.
    static std::unique_ptr<FontFileStream> Open(const std::string& path);

    uint8_t ReadByte();
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    // Unchecked: a later read outside the file raises.
    void Seek(int64_t position);

    int64_t Length() const noexcept { return length_; }
    int64_t Position() const noexcept { return position_; }

private:
    std::ifstream file_;
    int64_t length_ = 0;
    int64_t position_ = 0;
};

class SystemFontCatalog {
public:
    // One face of one family.
    struct Entry {
        int32_t style = 0;  // bit 0 bold, bit 1 italic
        float ascent = 0.0f;  // usWinAscent / unitsPerEm
        float descent = 0.0f;  // usWinDescent / unitsPerEm, positive below the baseline
        std::string path;
        int64_t directoryOffset = 0;  // 0 for a single font, else the face's table directory
    };

    // Family name to its faces, in the order they were filed; names compare ignoring case
    // and keep the first spelling.
    using FamilyTable = Dictionary<std::u16string, std::vector<Entry>, FontNameHasher, FontNameEqualTo>;

    // The process's catalogue, built on first use under the catalogue lock (other callers
    // wait) and never changed after; fonts installed later are not seen.
    static std::shared_ptr<const FamilyTable> Get();
    // Builds the catalogue on a detached thread unless it is built; returns at once.
    static void WarmUpAsync();

    // The face of the first listed family that has faces: the wanted style, else the
    // regular face, else the nearest by style number; the earlier face on a tie.
    static bool FindFace(const std::vector<std::u16string>& families, bool bold, bool italic, Entry& entry);
    static bool FindFontFile(const std::vector<std::u16string>& families, bool bold, bool italic, std::string& path,
                             int64_t& directoryOffset);
    static bool GetFamilyMetrics(const std::vector<std::u16string>& families, bool bold, bool italic, float& ascent,
                                 float& descent);
    // Non-empty family names of the installed files (not the platform-listed faces), in
    // scan order. Scans again on every call, without the lock.
    static std::vector<std::u16string> ListFamilies();

    // FindFace over a given table.
    static bool FindFaceIn(const FamilyTable& table, const std::vector<std::u16string>& families, bool bold,
                           bool italic, Entry& entry);
    // A new table from the host's lists (what Get publishes). With addPlatformFaces, the
    // platform's face list is filed after the files, unless listing the files raised.
    static FamilyTable Scan(bool addPlatformFaces);

    static void Add(FamilyTable& table, const std::u16string& family, Entry entry);
    // The family's position in the table, or -1.
    static int32_t Find(const FamilyTable& table, const std::u16string& name);
};

// A path ending in .ttf, .otf or .ttc (any case) in its last component.
bool IsFontFilePath(std::string_view path);

// The face whose table directory starts at directoryOffset; false when it lacks head,
// OS/2 (at least 78 bytes) or name, or has unitsPerEm or usWinAscent 0.
bool ReadFaceEntry(FontFileStream& stream, int64_t directoryOffset, const std::string& path,
                   SystemFontCatalog::Entry& entry, int64_t& nameTable);
// The family names (IDs 1 and 16) of a name table, trimmed of spaces and NULs, each once
// ignoring case, first spelling kept.
std::vector<std::u16string> ReadFamilyNames(FontFileStream& stream, int64_t nameTable);
void AddFaceFamilies(FontFileStream& stream, int64_t directoryOffset, SystemFontCatalog::FamilyTable& table,
                     const std::string& path);
// Every face of one file (at most 64 of a collection). Stream exceptions leave it; faces
// filed before stay filed.
void ScanFontFile(const std::string& path, SystemFontCatalog::FamilyTable& table);
// Faces the platform lists by family: per family a regular and a bold face, upright and
// italic.
void AddPlatformFaces(const std::vector<Platform::SystemFontFaceInfo>& faces, SystemFontCatalog::FamilyTable& table);
void AddPlatformFace(const Platform::SystemFontFaceInfo& info, int32_t style, SystemFontCatalog::FamilyTable& table);

}  // namespace Rendering
