// Opening a face: the table directory, the global metrics, the cmap choice and lookups,
// advances and the family name.
#include "display/fonts/SwfOpenTypeFont.h"

#include <algorithm>
#include <limits>

#include "base/io/File.h"
#include "base/io/FontFileMapping.h"
#include "display/fonts/CffOutlines.h"

namespace Rendering {

namespace {

constexpr uint64_t kLargestBlock = std::numeric_limits<int32_t>::max();
constexpr int64_t kTableOffsetLimit = int64_t(1) << 31;

constexpr uint32_t kHead = SwfOpenTypeFont::Tag("head");
constexpr uint32_t kMaxp = SwfOpenTypeFont::Tag("maxp");
constexpr uint32_t kHhea = SwfOpenTypeFont::Tag("hhea");
constexpr uint32_t kHmtx = SwfOpenTypeFont::Tag("hmtx");
constexpr uint32_t kOs2 = SwfOpenTypeFont::Tag("OS/2");
constexpr uint32_t kPost = SwfOpenTypeFont::Tag("post");
constexpr uint32_t kCmap = SwfOpenTypeFont::Tag("cmap");
constexpr uint32_t kLoca = SwfOpenTypeFont::Tag("loca");
constexpr uint32_t kGlyf = SwfOpenTypeFont::Tag("glyf");
constexpr uint32_t kCff = SwfOpenTypeFont::Tag("CFF ");
constexpr uint32_t kName = SwfOpenTypeFont::Tag("name");
constexpr uint32_t kTtcf = SwfOpenTypeFont::Tag("ttcf");

// Rank of a cmap encoding record (lower wins), -1 when the record is not usable.
int32_t CmapRank(uint32_t platform, uint32_t encoding, uint32_t format) {
    const bool simple = format == 0 || format == 4 || format == 6;
    if (platform == 3 && encoding == 10 && format == 12) return 0;
    if (platform == 0 && format == 12) return 1;
    if (platform == 3 && encoding == 1 && (simple || format == 12)) return 2;
    if (platform == 0 && simple) return 3;
    if (platform == 3 && encoding == 0 && (simple || format == 12)) return 4;
    if (platform == 1 && encoding == 0 && (simple || format == 12)) return 5;
    return -1;
}

}  // namespace

void SwfOpenTypeFont::ThrowIndexOutOfRange() {
    throw IndexOutOfRangeException(ExceptionText::IndexOutOfRange);
}

SwfOpenTypeFont::SwfOpenTypeFont(std::shared_ptr<const void> bytesOwner, const uint8_t* bytes, uint64_t size)
    : owner(std::move(bytesOwner)), data(bytes), length(size) {}

SwfOpenTypeFont::~SwfOpenTypeFont() = default;

std::shared_ptr<SwfOpenTypeFont> SwfOpenTypeFont::Load(const uint8_t* bytes, uint64_t size,
                                                       std::shared_ptr<const void> bytesOwner,
                                                       int64_t directoryOffset) {
    if (bytes == nullptr || size < 12 || size > kLargestBlock) return nullptr;
    auto font = std::make_shared<SwfOpenTypeFont>(std::move(bytesOwner), bytes, size);
    int32_t directory = static_cast<int32_t>(static_cast<uint32_t>(directoryOffset));
    if (font->ReadU32(0) == kTtcf && directory == 0) {
        // The first face of the collection; its directory position is a 32-bit value.
        directory = size < 16 ? 0 : static_cast<int32_t>(font->ReadU32(12));
    }
    return font->ReadTables(directory) ? font : nullptr;
}

std::shared_ptr<SwfOpenTypeFont> SwfOpenTypeFont::LoadBuffer(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                             int64_t directoryOffset) {
    if (!bytes) return nullptr;
    const uint8_t* start = bytes->data();
    const uint64_t size = bytes->size();
    return Load(start, size, std::move(bytes), directoryOffset);
}

bool SwfOpenTypeFont::ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    // Faces address their bytes with 32-bit positions: a larger file could not be opened.
    return File::ReadAllBytes(path, bytes, kLargestBlock);
}

std::shared_ptr<SwfOpenTypeFont> SwfOpenTypeFont::LoadFile(const std::string& path, int64_t directoryOffset) {
    try {
        if (std::shared_ptr<const Platform::FontFileMapping> mapping = Platform::MapFontFile(path)) {
            const uint8_t* start = mapping->data;
            const uint64_t size = mapping->length;
            return Load(start, size, std::move(mapping), directoryOffset);
        }
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        if (!ReadFileBytes(path, *bytes)) return nullptr;
        return LoadBuffer(std::move(bytes), directoryOffset);
    } catch (...) {
        // Damaged CFF data, or memory: the file just has no usable face.
        return nullptr;
    }
}

bool SwfOpenTypeFont::ReadTables(int32_t directory) {
    const int64_t d = directory;
    const int64_t blockLength = static_cast<int64_t>(length);
    uint32_t numTables = 0;
    if (d + 5 >= 0 && d + 5 < blockLength) numTables = ReadU16(d + 4);
    for (uint32_t i = 0; i < numTables; ++i) {
        if (d + 28 + 16 * int64_t(i) > blockLength) break;
        const int64_t record = d + 12 + 16 * int64_t(i);
        const uint32_t tag = ReadU32(record);
        const int64_t offset = ReadU32(record + 8);
        const int64_t tableLength = ReadU32(record + 12);
        if (offset >= kTableOffsetLimit || tableLength >= kTableOffsetLimit || offset + tableLength > blockLength) {
            continue;
        }
        tables.Set(tag, TableEntry{static_cast<int32_t>(offset), static_cast<int32_t>(tableLength)});
    }

    const TableEntry* head = FindTable(kHead);
    if (head == nullptr || head->length < 54) return false;
    unitsPerEm = std::max<int32_t>(ReadU16(head->offset + 18), 16);
    longLoca = ReadS16(head->offset + 50) != 0;

    if (const TableEntry* maxp = FindTable(kMaxp); maxp != nullptr && maxp->length >= 6) {
        numGlyphs = ReadU16(maxp->offset + 4);
    }
    if (const TableEntry* hhea = FindTable(kHhea); hhea != nullptr && hhea->length >= 36) {
        ascender = ReadS16(hhea->offset + 4);
        descender = ReadS16(hhea->offset + 6);
        lineGap = ReadS16(hhea->offset + 8);
        numberOfHMetrics = ReadU16(hhea->offset + 34);
    }
    if (const TableEntry* hmtx = FindTable(kHmtx)) hmtxOffset = hmtx->offset;
    if (const TableEntry* os2 = FindTable(kOs2); os2 != nullptr && os2->length >= 78) {
        const int64_t o = os2->offset;
        subscriptYSize = ReadS16(o + 12);
        subscriptYOffset = ReadS16(o + 16);
        superscriptYSize = ReadS16(o + 20);
        superscriptYOffset = ReadS16(o + 24);
        strikeoutSize = ReadS16(o + 26);
        strikeoutPosition = ReadS16(o + 28);
        fsSelection = ReadU16(o + 62);
        typoAscender = ReadS16(o + 68);
        typoDescender = ReadS16(o + 70);
        typoLineGap = ReadS16(o + 72);
        winAscent = ReadU16(o + 74);
        winDescent = ReadU16(o + 76);
        hasTypoMetrics = typoAscender != 0 || typoDescender != 0;
    }
    if (!hasTypoMetrics) {
        typoAscender = ascender;
        typoDescender = descender;
        typoLineGap = lineGap;
    }
    if (ascender == 0 && descender == 0) {
        ascender = typoAscender;
        descender = typoDescender;
    }
    if (const TableEntry* post = FindTable(kPost); post != nullptr && post->length >= 12) {
        underlinePosition = ReadS16(post->offset + 8);
        underlineThickness = ReadS16(post->offset + 10);
    }
    if (underlineThickness == 0) {
        underlineThickness = unitsPerEm / 20;
        underlinePosition = -(unitsPerEm / 10);
    }
    if (strikeoutSize == 0) {
        strikeoutSize = underlineThickness;
        strikeoutPosition = unitsPerEm * 22 / 100;
    }

    SelectCmap();

    const TableEntry* loca = FindTable(kLoca);
    const TableEntry* glyf = FindTable(kGlyf);
    if (loca != nullptr && glyf != nullptr) {
        locaOffset = loca->offset;
        glyfOffset = glyf->offset;
    }
    if (const TableEntry* cffTable = FindTable(kCff)) cff = CffTable::ParseCff(*this, cffTable->offset);

    ReadKernTable();
    ReadGposKerning();
    ReadFamilyName();
    return cmapSubtable >= 0 || numGlyphs > 0;
}

void SwfOpenTypeFont::SelectCmap() {
    const TableEntry* cmap = FindTable(kCmap);
    if (cmap == nullptr) return;
    const int64_t c = cmap->offset;
    const uint32_t count = ReadU16(c + 2);
    int32_t bestRank = std::numeric_limits<int32_t>::max();
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t record = c + 4 + 8 * int64_t(i);
        const uint32_t platform = ReadU16(record);
        const uint32_t encoding = ReadU16(record + 2);
        const int64_t subtable = c + int64_t(ReadU32(record + 4));
        // A subtable that starts outside the block cannot answer any code; the position
        // would not even fit the face's 32-bit fields.
        if (subtable >= static_cast<int64_t>(length)) continue;
        const uint32_t format = ReadU16(subtable);
        const int32_t rank = CmapRank(platform, encoding, format);
        if (rank < 0 || rank >= bestRank) continue;
        bestRank = rank;
        cmapSubtable = static_cast<int32_t>(subtable);
        cmapFormat = format;
        cmapIsSymbol = platform == 3 && encoding == 0;
    }
}

int32_t SwfOpenTypeFont::MapCodePoint(uint32_t code) const {
    if (cmapSubtable < 0) return 0;
    const int64_t s = cmapSubtable;
    switch (cmapFormat) {
        case 0:
            return code < 256 ? ReadByte(s + 6 + code) : 0;
        case 4: {
            if (code > 0xFFFF) return 0;
            const int64_t segCountX2 = ReadU16(s + 6);
            int64_t lo = 0;
            int64_t hi = segCountX2 / 2 - 1;
            while (lo <= hi) {
                const int64_t mid = (lo + hi) / 2;
                if (ReadU16(s + 14 + 2 * mid) < code) {
                    lo = mid + 1;
                    continue;
                }
                const uint32_t start = ReadU16(s + 16 + segCountX2 + 2 * mid);
                if (code < start) {
                    hi = mid - 1;
                    continue;
                }
                const int32_t delta = ReadS16(s + 16 + 2 * segCountX2 + 2 * mid);
                const int64_t rangeOffsetAt = s + 16 + 3 * segCountX2 + 2 * mid;
                const uint32_t rangeOffset = ReadU16(rangeOffsetAt);
                if (rangeOffset == 0) return static_cast<int32_t>((code + uint32_t(delta)) & 0xFFFF);
                const int64_t entryAt = rangeOffsetAt + rangeOffset + 2 * int64_t(code - start);
                if (entryAt < 0 || entryAt + 1 >= static_cast<int64_t>(length)) return 0;
                const uint32_t entry = ReadU16(entryAt);
                if (entry == 0) return 0;
                return static_cast<int32_t>((entry + uint32_t(delta)) & 0xFFFF);
            }
            return 0;
        }
        case 6: {
            const uint32_t first = ReadU16(s + 6);
            const uint32_t count = ReadU16(s + 8);
            if (code < first || code - first >= count) return 0;
            return ReadU16(s + 10 + 2 * int64_t(code - first));
        }
        case 12: {
            int64_t lo = 0;
            int64_t hi = int64_t(ReadU32(s + 12)) - 1;
            while (lo <= hi) {
                const int64_t mid = lo + (hi - lo) / 2;
                const int64_t group = s + 16 + 12 * mid;
                if (code < ReadU32(group)) {
                    hi = mid - 1;
                } else if (code > ReadU32(group + 4)) {
                    lo = mid + 1;
                } else {
                    return static_cast<int32_t>(ReadU32(group + 8) + (code - ReadU32(group)));
                }
            }
            return 0;
        }
        default:
            return 0;
    }
}

int32_t SwfOpenTypeFont::GetGlyphIndex(uint32_t code) {
    if (const int32_t* cached = glyphIndexCache.FindValue(code)) return *cached;
    int32_t glyph = MapCodePoint(code);
    // Symbol fonts put their characters at U+F000 + code.
    if (glyph == 0 && cmapIsSymbol && code < 256) glyph = MapCodePoint(0xF000 + code);
    if (numGlyphs > 0 && glyph >= numGlyphs) glyph = 0;
    glyphIndexCache.Set(code, glyph);
    return glyph;
}

int32_t SwfOpenTypeFont::GetAdvanceWidth(int32_t glyph) const {
    if (hmtxOffset < 0 || numberOfHMetrics == 0) return unitsPerEm / 2;
    return ReadU16(hmtxOffset + 4 * int64_t(std::min(glyph, numberOfHMetrics - 1)));
}

void SwfOpenTypeFont::ReadFamilyName() {
    const TableEntry* name = FindTable(kName);
    if (name == nullptr || name->length < 6) return;
    const int64_t n = name->offset;
    const uint32_t count = ReadU16(n + 2);
    const int64_t storage = n + ReadU16(n + 4);
    std::optional<std::u16string> candidate;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t record = n + 6 + 12 * int64_t(i);
        if (ReadU16(record + 6) != 1) continue;
        const uint32_t platform = ReadU16(record);
        const uint32_t encoding = ReadU16(record + 2);
        const int64_t size = ReadU16(record + 8);
        const int64_t start = storage + ReadU16(record + 10);
        if (start + size > static_cast<int64_t>(length)) continue;
        if (platform == 3 || platform == 0) {
            familyName = FontNameFromUtf16Be(data + start, static_cast<size_t>(size));
            return;
        }
        if (platform == 1 && encoding == 0) candidate = FontNameFromAscii(data + start, static_cast<size_t>(size));
    }
    if (candidate) familyName = std::move(candidate);
}

std::u16string FontNameFromAscii(const uint8_t* bytes, size_t count) {
    std::u16string text(count, u'?');
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] < 0x80) text[i] = bytes[i];
    }
    return text;
}

std::u16string FontNameFromUtf16Be(const uint8_t* bytes, size_t count) {
    const size_t units = count / 2;
    std::u16string text;
    text.reserve(units + (count & 1));
    auto unitAt = [&](size_t i) { return static_cast<char16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]); };
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < units && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) {
                text.push_back(unit);
                text.push_back(unitAt(i + 1));
                ++i;
            } else {
                text.push_back(u'\uFFFD');
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            text.push_back(u'\uFFFD');
        } else {
            text.push_back(unit);
        }
    }
    if (count & 1) text.push_back(u'\uFFFD');
    return text;
}

}  // namespace Rendering
