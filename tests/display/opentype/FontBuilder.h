#pragma once
// Writes small OpenType fonts for the font reader's tests: the table directory, the
// metric tables, cmap subtables, name records, glyf and loca, kern and GPOS pair
// kerning, CFF tables (plain and CID-keyed) and collections. Values are written as the
// tests give them; nothing checks that a font makes sense, so broken fonts are easy.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/fonts/SwfOpenTypeFont.h"

namespace OpenTypeTest {

using Bytes = std::vector<uint8_t>;

struct Writer {
    Bytes bytes;

    Writer& U8(uint32_t v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    Writer& U16(uint32_t v) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
        return *this;
    }
    Writer& S16(int32_t v) { return U16(uint32_t(v) & 0xFFFF); }
    Writer& U32(uint32_t v) {
        U16(v >> 16);
        return U16(v & 0xFFFF);
    }
    Writer& Tag(const char* tag) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(tag[i]));
        return *this;
    }
    Writer& Append(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    Writer& Zeros(size_t count) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    size_t Size() const { return bytes.size(); }
    void PutU16(size_t at, uint32_t v) {
        bytes[at] = uint8_t(v >> 8);
        bytes[at + 1] = uint8_t(v);
    }
    void PutU32(size_t at, uint32_t v) {
        PutU16(at, v >> 16);
        PutU16(at + 2, v & 0xFFFF);
    }
};

struct Table {
    std::string tag;
    Bytes data;
};

// Table directory then the tables, each 4-byte aligned; offsets are absolute.
inline Bytes Sfnt(const std::vector<Table>& tables, uint32_t version = 0x00010000) {
    Writer w;
    w.U32(version).U16(uint32_t(tables.size())).U16(0).U16(0).U16(0);
    size_t offset = 12 + 16 * tables.size();
    std::vector<size_t> offsets;
    for (const Table& t : tables) {
        offsets.push_back(offset);
        offset += (t.data.size() + 3) & ~size_t(3);
    }
    for (size_t i = 0; i < tables.size(); ++i) {
        w.Tag(tables[i].tag.c_str()).U32(0).U32(uint32_t(offsets[i])).U32(uint32_t(tables[i].data.size()));
    }
    for (const Table& t : tables) {
        w.Append(t.data);
        while (w.Size() % 4) w.U8(0);
    }
    return w.bytes;
}

// A collection of the fonts: each face's directory is copied, its table offsets moved to
// where the face's tables now lie.
inline Bytes Collection(const std::vector<Bytes>& fonts, std::vector<uint32_t>* directoryOffsets = nullptr) {
    Writer w;
    w.Tag("ttcf").U32(0x00010000).U32(uint32_t(fonts.size()));
    const size_t headerEnd = 12 + 4 * fonts.size();
    size_t at = headerEnd;
    std::vector<size_t> starts;
    for (const Bytes& font : fonts) {
        starts.push_back(at);
        at += (font.size() + 3) & ~size_t(3);
    }
    for (size_t start : starts) w.U32(uint32_t(start));
    for (size_t f = 0; f < fonts.size(); ++f) {
        Bytes face = fonts[f];
        const uint32_t numTables = uint32_t(face[4]) << 8 | face[5];
        for (uint32_t i = 0; i < numTables; ++i) {
            const size_t record = 12 + 16 * i + 8;
            const uint32_t offset = uint32_t(face[record]) << 24 | uint32_t(face[record + 1]) << 16 |
                                    uint32_t(face[record + 2]) << 8 | face[record + 3];
            const uint32_t moved = offset + uint32_t(starts[f]);
            face[record] = uint8_t(moved >> 24);
            face[record + 1] = uint8_t(moved >> 16);
            face[record + 2] = uint8_t(moved >> 8);
            face[record + 3] = uint8_t(moved);
        }
        w.Append(face);
        while (w.Size() % 4) w.U8(0);
        if (directoryOffsets) directoryOffsets->push_back(uint32_t(starts[f]));
    }
    return w.bytes;
}

inline Bytes Head(uint32_t unitsPerEm, int32_t indexToLocFormat = 0, size_t length = 54) {
    Writer w;
    w.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0).U16(unitsPerEm);
    w.Zeros(50 - w.Size());
    w.S16(indexToLocFormat).S16(0);
    w.bytes.resize(length, 0);
    return w.bytes;
}

inline Bytes Maxp(uint32_t numGlyphs) {
    Writer w;
    w.U32(0x00005000).U16(numGlyphs);
    return w.bytes;
}

inline Bytes Hhea(int32_t ascender, int32_t descender, int32_t lineGap, uint32_t numberOfHMetrics) {
    Writer w;
    w.U32(0x00010000).S16(ascender).S16(descender).S16(lineGap);
    w.Zeros(34 - w.Size());
    w.U16(numberOfHMetrics);
    return w.bytes;
}

inline Bytes Hmtx(const std::vector<uint32_t>& advances) {
    Writer w;
    for (uint32_t a : advances) w.U16(a).S16(0);
    return w.bytes;
}

struct Os2Fields {
    int32_t subscriptYSize = 0, subscriptYOffset = 0, superscriptYSize = 0, superscriptYOffset = 0;
    int32_t strikeoutSize = 0, strikeoutPosition = 0;
    uint32_t fsSelection = 0;
    int32_t typoAscender = 0, typoDescender = 0, typoLineGap = 0;
    uint32_t winAscent = 0, winDescent = 0;
};

inline Bytes Os2(const Os2Fields& f) {
    Writer w;
    w.Zeros(78);
    auto put = [&](size_t at, int32_t v) { w.PutU16(at, uint32_t(v) & 0xFFFF); };
    put(12, f.subscriptYSize);
    put(16, f.subscriptYOffset);
    put(20, f.superscriptYSize);
    put(24, f.superscriptYOffset);
    put(26, f.strikeoutSize);
    put(28, f.strikeoutPosition);
    put(62, int32_t(f.fsSelection));
    put(68, f.typoAscender);
    put(70, f.typoDescender);
    put(72, f.typoLineGap);
    put(74, int32_t(f.winAscent));
    put(76, int32_t(f.winDescent));
    return w.bytes;
}

inline Bytes Post(int32_t underlinePosition, int32_t underlineThickness) {
    Writer w;
    w.U32(0x00030000).U32(0).S16(underlinePosition).S16(underlineThickness).Zeros(16);
    return w.bytes;
}

// One cmap subtable under its encoding records (platform, encoding).
struct CmapSubtable {
    uint32_t platform = 3;
    uint32_t encoding = 1;
    Bytes data;
};

inline Bytes Cmap(const std::vector<CmapSubtable>& subtables) {
    Writer w;
    w.U16(0).U16(uint32_t(subtables.size()));
    size_t offset = 4 + 8 * subtables.size();
    for (const CmapSubtable& s : subtables) {
        w.U16(s.platform).U16(s.encoding).U32(uint32_t(offset));
        offset += s.data.size();
    }
    for (const CmapSubtable& s : subtables) w.Append(s.data);
    return w.bytes;
}

inline Bytes CmapFormat0(const std::map<uint32_t, uint32_t>& map, size_t glyphBytes = 256) {
    Writer w;
    w.U16(0).U16(uint32_t(6 + glyphBytes)).U16(0);
    Bytes glyphs(glyphBytes, 0);
    for (auto [code, glyph] : map) {
        if (code < glyphBytes) glyphs[code] = uint8_t(glyph);
    }
    w.Append(glyphs);
    return w.bytes;
}

// One segment per code, each with idDelta (idRangeOffset 0), then the final 0xFFFF segment.
inline Bytes CmapFormat4(const std::map<uint32_t, uint32_t>& map) {
    std::vector<std::pair<uint32_t, uint32_t>> entries(map.begin(), map.end());
    const uint32_t segCount = uint32_t(entries.size()) + 1;
    Writer w;
    w.U16(4).U16(16 + 8 * segCount).U16(0).U16(2 * segCount).U16(0).U16(0).U16(0);
    for (auto [code, glyph] : entries) w.U16(code);
    w.U16(0xFFFF).U16(0);
    for (auto [code, glyph] : entries) w.U16(code);
    w.U16(0xFFFF);
    for (auto [code, glyph] : entries) w.U16((glyph - code) & 0xFFFF);
    w.U16(1);
    for (size_t i = 0; i < segCount; ++i) w.U16(0);
    return w.bytes;
}

// One segment from start to end mapped through a glyph array (idRangeOffset set).
inline Bytes CmapFormat4Array(uint32_t start, const std::vector<uint32_t>& glyphs, int32_t idDelta) {
    const uint32_t end = start + uint32_t(glyphs.size()) - 1;
    Writer w;
    w.U16(4).U16(0).U16(0).U16(4).U16(0).U16(0).U16(0);
    w.U16(end).U16(0xFFFF).U16(0);
    w.U16(start).U16(0xFFFF);
    w.S16(idDelta).U16(1);
    w.U16(4).U16(0);  // from the first idRangeOffset: itself and the second, then the array
    for (uint32_t g : glyphs) w.U16(g);
    w.PutU16(2, uint32_t(w.Size()));
    return w.bytes;
}

inline Bytes CmapFormat6(uint32_t firstCode, const std::vector<uint32_t>& glyphs) {
    Writer w;
    w.U16(6).U16(uint32_t(10 + 2 * glyphs.size())).U16(0).U16(firstCode).U16(uint32_t(glyphs.size()));
    for (uint32_t g : glyphs) w.U16(g);
    return w.bytes;
}

struct CmapGroup {
    uint32_t start, end, glyph;
};

inline Bytes CmapFormat12(const std::vector<CmapGroup>& groups) {
    Writer w;
    w.U16(12).U16(0).U32(uint32_t(16 + 12 * groups.size())).U32(0).U32(uint32_t(groups.size()));
    for (const CmapGroup& g : groups) w.U32(g.start).U32(g.end).U32(g.glyph);
    return w.bytes;
}

struct NameRecord {
    uint32_t platform, encoding, language, nameId;
    Bytes text;
};

inline Bytes Utf16Be(std::u16string_view text) {
    Bytes out;
    for (char16_t c : text) {
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
    }
    return out;
}

inline Bytes Name(const std::vector<NameRecord>& records) {
    Writer w;
    w.U16(0).U16(uint32_t(records.size())).U16(uint32_t(6 + 12 * records.size()));
    uint32_t offset = 0;
    for (const NameRecord& r : records) {
        w.U16(r.platform).U16(r.encoding).U16(r.language).U16(r.nameId).U16(uint32_t(r.text.size())).U16(offset);
        offset += uint32_t(r.text.size());
    }
    for (const NameRecord& r : records) w.Append(r.text);
    return w.bytes;
}

// ---- TrueType glyphs ----

struct GlyphPoint {
    int32_t x, y;
    bool on = true;
};

// A simple glyph: every flag written out, every coordinate as a 16-bit delta.
inline Bytes SimpleGlyph(const std::vector<std::vector<GlyphPoint>>& contours) {
    Writer w;
    w.S16(int32_t(contours.size())).Zeros(8);
    int32_t end = -1;
    for (const auto& c : contours) {
        end += int32_t(c.size());
        w.U16(uint32_t(end));
    }
    w.U16(0);
    for (const auto& c : contours) {
        for (const GlyphPoint& p : c) w.U8(p.on ? 1 : 0);
    }
    int32_t last = 0;
    for (const auto& c : contours) {
        for (const GlyphPoint& p : c) {
            w.S16(p.x - last);
            last = p.x;
        }
    }
    last = 0;
    for (const auto& c : contours) {
        for (const GlyphPoint& p : c) {
            w.S16(p.y - last);
            last = p.y;
        }
    }
    return w.bytes;
}

struct Component {
    uint32_t glyph = 0;
    int32_t dx = 0, dy = 0;
    std::optional<int32_t> scale;  // 2.14 value
    bool byteArguments = false;

    Component(uint32_t g, int32_t x = 0, int32_t y = 0, std::optional<int32_t> s = std::nullopt, bool bytes = false)
        : glyph(g), dx(x), dy(y), scale(s), byteArguments(bytes) {}
};

inline Bytes CompositeGlyph(const std::vector<Component>& components) {
    Writer w;
    w.S16(-1).Zeros(8);
    for (size_t i = 0; i < components.size(); ++i) {
        const Component& c = components[i];
        uint32_t flags = 2;  // arguments are x and y
        if (!c.byteArguments) flags |= 1;
        if (c.scale) flags |= 8;
        if (i + 1 < components.size()) flags |= 32;
        w.U16(flags).U16(c.glyph);
        if (c.byteArguments) {
            w.U8(uint8_t(int8_t(c.dx))).U8(uint8_t(int8_t(c.dy)));
        } else {
            w.S16(c.dx).S16(c.dy);
        }
        if (c.scale) w.S16(*c.scale);
    }
    return w.bytes;
}

// glyf and loca (long form) for the glyphs in order.
inline std::pair<Bytes, Bytes> GlyfLoca(const std::vector<Bytes>& glyphs) {
    Writer glyf;
    Writer loca;
    for (const Bytes& g : glyphs) {
        loca.U32(uint32_t(glyf.Size()));
        glyf.Append(g);
        while (glyf.Size() % 4) glyf.U8(0);
    }
    loca.U32(uint32_t(glyf.Size()));
    return {glyf.bytes, loca.bytes};
}

// A complete TrueType face with the glyphs, code i + 'A' mapping to glyph i + 1 for glyphs
// from 1, every advance 500 at unitsPerEm 1000; extra tables are appended.
inline Bytes TrueTypeFont(const std::vector<Bytes>& glyphs, const std::vector<Table>& extra = {}) {
    auto [glyf, loca] = GlyfLoca(glyphs);
    std::map<uint32_t, uint32_t> map;
    for (uint32_t i = 1; i < glyphs.size(); ++i) map[uint32_t('A') + i - 1] = i;
    std::vector<Table> tables = {
        {"head", Head(1000, 1)},
        {"hhea", Hhea(800, -200, 0, uint32_t(glyphs.size()))},
        {"maxp", Maxp(uint32_t(glyphs.size()))},
        {"hmtx", Hmtx(std::vector<uint32_t>(glyphs.size(), 500))},
        {"cmap", Cmap({{3, 1, CmapFormat4(map)}})},
        {"loca", loca},
        {"glyf", glyf},
    };
    tables.insert(tables.end(), extra.begin(), extra.end());
    return Sfnt(tables);
}

// ---- kerning ----

struct KernPair {
    uint32_t left, right;
    int32_t value;
};

struct KernSubtable {
    uint32_t coverage = 1;
    std::vector<KernPair> pairs;
};

inline Bytes Kern(const std::vector<KernSubtable>& subtables, uint32_t version = 0) {
    Writer w;
    w.U16(version).U16(uint32_t(subtables.size()));
    for (const KernSubtable& s : subtables) {
        w.U16(0).U16(uint32_t(14 + 6 * s.pairs.size())).U16(s.coverage);
        w.U16(uint32_t(s.pairs.size())).U16(0).U16(0).U16(0);
        for (const KernPair& p : s.pairs) w.U16(p.left).U16(p.right).S16(p.value);
    }
    return w.bytes;
}

inline Bytes CoverageFormat1(const std::vector<uint32_t>& glyphs) {
    Writer w;
    w.U16(1).U16(uint32_t(glyphs.size()));
    for (uint32_t g : glyphs) w.U16(g);
    return w.bytes;
}

struct RangeRecord {
    uint32_t start, end, value;
};

inline Bytes CoverageFormat2(const std::vector<RangeRecord>& ranges) {
    Writer w;
    w.U16(2).U16(uint32_t(ranges.size()));
    for (const RangeRecord& r : ranges) w.U16(r.start).U16(r.end).U16(r.value);
    return w.bytes;
}

inline Bytes ClassDefFormat1(uint32_t startGlyph, const std::vector<uint32_t>& classes) {
    Writer w;
    w.U16(1).U16(startGlyph).U16(uint32_t(classes.size()));
    for (uint32_t c : classes) w.U16(c);
    return w.bytes;
}

inline Bytes ClassDefFormat2(const std::vector<RangeRecord>& ranges) {
    Writer w;
    w.U16(2).U16(uint32_t(ranges.size()));
    for (const RangeRecord& r : ranges) w.U16(r.start).U16(r.end).U16(r.value);
    return w.bytes;
}

// Value record of the format (bits 0 XPlacement, 1 YPlacement, 2 XAdvance, 3 YAdvance):
// XPlacement and YPlacement written as 111 and 222 so a misplaced read shows.
inline void ValueRecord(Writer& w, uint32_t format, int32_t xAdvance) {
    if (format & 1) w.S16(111);
    if (format & 2) w.S16(222);
    if (format & 4) w.S16(xAdvance);
    if (format & 8) w.S16(333);
}

struct PairValue {
    uint32_t second;
    int32_t xAdvance;
};

// Pair adjustment format 1: one pair set per covered first glyph (coverage format 1).
inline Bytes PairPosFormat1(const std::vector<std::pair<uint32_t, std::vector<PairValue>>>& sets,
                            uint32_t valueFormat1 = 4, uint32_t valueFormat2 = 0) {
    Writer w;
    w.U16(1).U16(0).U16(valueFormat1).U16(valueFormat2).U16(uint32_t(sets.size()));
    for (size_t i = 0; i < sets.size(); ++i) w.U16(0);
    std::vector<uint32_t> firsts;
    for (size_t i = 0; i < sets.size(); ++i) {
        firsts.push_back(sets[i].first);
        w.PutU16(10 + 2 * i, uint32_t(w.Size()));
        w.U16(uint32_t(sets[i].second.size()));
        for (const PairValue& v : sets[i].second) {
            w.U16(v.second);
            ValueRecord(w, valueFormat1, v.xAdvance);
            ValueRecord(w, valueFormat2, 0);
        }
    }
    w.PutU16(2, uint32_t(w.Size()));
    w.Append(CoverageFormat1(firsts));
    return w.bytes;
}

// Pair adjustment format 2: values[class1][class2] as XAdvance of the first glyph.
inline Bytes PairPosFormat2(const Bytes& coverage, const Bytes& classDef1, const Bytes& classDef2,
                            const std::vector<std::vector<int32_t>>& values, uint32_t valueFormat1 = 4,
                            uint32_t valueFormat2 = 0) {
    Writer w;
    const uint32_t class1Count = uint32_t(values.size());
    const uint32_t class2Count = values.empty() ? 0 : uint32_t(values[0].size());
    w.U16(2).U16(0).U16(valueFormat1).U16(valueFormat2).U16(0).U16(0).U16(class1Count).U16(class2Count);
    for (const auto& row : values) {
        for (int32_t v : row) {
            ValueRecord(w, valueFormat1, v);
            ValueRecord(w, valueFormat2, 0);
        }
    }
    w.PutU16(2, uint32_t(w.Size()));
    w.Append(coverage);
    w.PutU16(8, uint32_t(w.Size()));
    w.Append(classDef1);
    w.PutU16(10, uint32_t(w.Size()));
    w.Append(classDef2);
    return w.bytes;
}

struct GposLookup {
    uint32_t type = 2;
    std::vector<Bytes> subtables;
    bool extension = false;  // wrap each subtable in an extension (type 9) subtable
};

struct GposFeature {
    std::string tag = "kern";
    std::vector<uint32_t> lookups;
};

inline Bytes Gpos(const std::vector<GposFeature>& features, const std::vector<GposLookup>& lookups) {
    Writer w;
    w.U32(0x00010000).U16(0).U16(0).U16(0);
    // An empty ScriptList: the reader never consults it.
    w.PutU16(4, uint32_t(w.Size()));
    w.U16(0);
    const size_t featureList = w.Size();
    w.PutU16(6, uint32_t(featureList));
    w.U16(uint32_t(features.size()));
    size_t featureTables = 2 + 6 * features.size();
    for (const GposFeature& f : features) {
        w.Tag(f.tag.c_str()).U16(uint32_t(featureTables));
        featureTables += 4 + 2 * f.lookups.size();
    }
    for (const GposFeature& f : features) {
        w.U16(0).U16(uint32_t(f.lookups.size()));
        for (uint32_t l : f.lookups) w.U16(l);
    }
    const size_t lookupList = w.Size();
    w.PutU16(8, uint32_t(lookupList));
    w.U16(uint32_t(lookups.size()));
    for (size_t i = 0; i < lookups.size(); ++i) w.U16(0);
    for (size_t i = 0; i < lookups.size(); ++i) {
        const GposLookup& l = lookups[i];
        const size_t lookup = w.Size();
        w.PutU16(lookupList + 2 + 2 * i, uint32_t(lookup - lookupList));
        w.U16(l.extension ? 9 : l.type).U16(0).U16(uint32_t(l.subtables.size()));
        const size_t offsets = w.Size();
        for (size_t s = 0; s < l.subtables.size(); ++s) w.U16(0);
        for (size_t s = 0; s < l.subtables.size(); ++s) {
            w.PutU16(offsets + 2 * s, uint32_t(w.Size() - lookup));
            if (l.extension) {
                w.U16(1).U16(l.type).U32(8);
            }
            w.Append(l.subtables[s]);
        }
    }
    return w.bytes;
}

// ---- CFF ----

// Type 2 charstring and DICT operand encoding.
struct Charstring {
    Bytes bytes;

    Charstring& N(int32_t v) {
        if (v >= -107 && v <= 107) {
            bytes.push_back(uint8_t(v + 139));
        } else if (v >= 108 && v <= 1131) {
            v -= 108;
            bytes.push_back(uint8_t(247 + (v >> 8)));
            bytes.push_back(uint8_t(v));
        } else if (v >= -1131 && v <= -108) {
            v = -v - 108;
            bytes.push_back(uint8_t(251 + (v >> 8)));
            bytes.push_back(uint8_t(v));
        } else {
            bytes.push_back(28);
            bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v));
        }
        return *this;
    }
    Charstring& Fixed(double v) {
        const int32_t bits = int32_t(v * 65536.0);
        bytes.push_back(255);
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(uint32_t(bits) >> s));
        return *this;
    }
    Charstring& Op(int32_t op) {
        if (op >= 1200) {
            bytes.push_back(12);
            bytes.push_back(uint8_t(op - 1200));
        } else {
            bytes.push_back(uint8_t(op));
        }
        return *this;
    }
    Charstring& Raw(std::initializer_list<uint8_t> raw) {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
};

// DICT operand always 5 bytes, so that offsets can be filled in after the layout.
inline void DictInt(Bytes& out, int32_t v) {
    out.push_back(29);
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(uint32_t(v) >> s));
}

inline Bytes CffIndex(const std::vector<Bytes>& items, uint32_t offSize = 4) {
    Writer w;
    w.U16(uint32_t(items.size()));
    if (items.empty()) return w.bytes;
    w.U8(offSize);
    uint32_t offset = 1;
    auto put = [&](uint32_t v) {
        for (int s = int(offSize) - 1; s >= 0; --s) w.U8(uint8_t(v >> (8 * s)));
    };
    put(offset);
    for (const Bytes& item : items) {
        offset += uint32_t(item.size());
        put(offset);
    }
    for (const Bytes& item : items) w.Append(item);
    return w.bytes;
}

struct CffFontDict {
    std::vector<Bytes> localSubrs;
};

struct CffSpec {
    std::vector<Bytes> charStrings;
    std::vector<Bytes> globalSubrs;
    std::vector<Bytes> localSubrs;  // of the Top DICT's Private DICT
    // CID-keyed when not empty: the font dicts and FDSelect format 3 ranges (first glyph,
    // font dict), ended by the glyph count.
    std::vector<CffFontDict> fontDicts;
    std::vector<std::pair<uint32_t, uint32_t>> fdRanges;
    std::optional<uint32_t> fdSentinel;  // the glyph count when absent
    bool withCharStrings = true;
};

// A CFF table: header, Name, Top DICT, String and Global Subr INDEXes, CharStrings,
// charset, Private DICTs with their Subrs, and for CID fonts FDArray and FDSelect.
inline Bytes Cff(const CffSpec& spec) {
    const bool cid = !spec.fontDicts.empty();
    const uint32_t glyphs = uint32_t(spec.charStrings.size());
    // Private DICT: Subrs (always present, maybe empty), offset from the DICT's start.
    auto privateDict = [](const std::vector<Bytes>& subrs, Bytes& dict, Bytes& subrIndex) {
        dict.clear();
        DictInt(dict, 6);  // placeholder value, fixed below
        dict.push_back(19);
        subrIndex = CffIndex(subrs);
        const int32_t size = int32_t(dict.size());
        dict.clear();
        DictInt(dict, size);
        dict.push_back(19);
    };
    auto topDict = [&](int32_t charset, int32_t charStrings, int32_t privSize, int32_t privOffset, int32_t fdArray,
                       int32_t fdSelect) {
        Bytes d;
        if (cid) {
            DictInt(d, 391);
            DictInt(d, 392);
            DictInt(d, 0);
            d.push_back(12);
            d.push_back(30);  // ROS
            DictInt(d, int32_t(glyphs));
            d.push_back(12);
            d.push_back(34);  // CIDCount
        }
        DictInt(d, charset);
        d.push_back(15);
        if (spec.withCharStrings) {
            DictInt(d, charStrings);
            d.push_back(17);
        }
        if (!cid) {
            DictInt(d, privSize);
            DictInt(d, privOffset);
            d.push_back(18);
        } else {
            DictInt(d, fdArray);
            d.push_back(12);
            d.push_back(36);
            DictInt(d, fdSelect);
            d.push_back(12);
            d.push_back(37);
        }
        return d;
    };
    const Bytes header = {1, 0, 4, 4};
    const Bytes names = CffIndex({Bytes{'T', 'e', 's', 't'}});
    const Bytes strings = cid ? CffIndex({Bytes{'A', 'd', 'o', 'b', 'e'}, Bytes{'I', 'd', 'e', 'n', 't', 'i', 't', 'y'}})
                              : CffIndex({});
    const Bytes gsubrs = CffIndex(spec.globalSubrs);
    const size_t topSize = CffIndex({topDict(0, 0, 0, 0, 0, 0)}).size();
    size_t at = header.size() + names.size() + topSize + strings.size() + gsubrs.size();
    const Bytes charStrings = CffIndex(spec.charStrings);
    const size_t charStringsAt = at;
    at += charStrings.size();
    Writer charset;
    charset.U8(0);
    for (uint32_t g = 1; g < glyphs; ++g) charset.U16(g);
    const size_t charsetAt = at;
    at += charset.Size();

    Writer tail;  // everything after the charset
    size_t privAt = 0;
    Bytes priv, privSubrs;
    size_t fdArrayAt = 0, fdSelectAt = 0;
    if (!cid) {
        privateDict(spec.localSubrs, priv, privSubrs);
        privAt = at;
        tail.Append(priv).Append(privSubrs);
    } else {
        std::vector<Bytes> dicts;
        std::vector<std::pair<Bytes, Bytes>> privates;
        for (const CffFontDict& fd : spec.fontDicts) {
            Bytes p, s;
            privateDict(fd.localSubrs, p, s);
            privates.emplace_back(p, s);
        }
        // Font dicts: Private (size, offset), laid out after FDArray.
        auto fontDict = [](int32_t size, int32_t offset) {
            Bytes d;
            DictInt(d, size);
            DictInt(d, offset);
            d.push_back(18);
            return d;
        };
        std::vector<Bytes> placeholders(spec.fontDicts.size(), fontDict(0, 0));
        const size_t fdArraySize = CffIndex(placeholders).size();
        fdArrayAt = at;
        size_t privatesAt = at + fdArraySize;
        for (const auto& [p, s] : privates) {
            dicts.push_back(fontDict(int32_t(p.size()), int32_t(privatesAt)));
            privatesAt += p.size() + s.size();
        }
        tail.Append(CffIndex(dicts));
        for (const auto& [p, s] : privates) tail.Append(p).Append(s);
        fdSelectAt = at + tail.Size();
        tail.U8(3).U16(uint32_t(spec.fdRanges.size()));
        for (auto [first, fd] : spec.fdRanges) tail.U16(first).U8(fd);
        tail.U16(spec.fdSentinel.value_or(glyphs));
    }
    Writer w;
    w.Append(header).Append(names);
    w.Append(CffIndex({topDict(int32_t(charsetAt), int32_t(charStringsAt), int32_t(priv.size()), int32_t(privAt),
                               int32_t(fdArrayAt), int32_t(fdSelectAt))}));
    w.Append(strings).Append(gsubrs).Append(charStrings).Append(charset.bytes).Append(tail.bytes);
    return w.bytes;
}

// A complete CFF-flavoured face: code i + 'A' maps to glyph i + 1, advances 500.
inline Bytes CffFont(const CffSpec& spec, const std::vector<Table>& extra = {}) {
    const uint32_t glyphs = uint32_t(spec.charStrings.size());
    std::map<uint32_t, uint32_t> map;
    for (uint32_t i = 1; i < glyphs; ++i) map[uint32_t('A') + i - 1] = i;
    std::vector<Table> tables = {
        {"CFF ", Cff(spec)},
        {"head", Head(1000, 0)},
        {"hhea", Hhea(800, -200, 0, glyphs)},
        {"maxp", Maxp(glyphs)},
        {"hmtx", Hmtx(std::vector<uint32_t>(glyphs, 500))},
        {"cmap", Cmap({{3, 1, CmapFormat4(map)}})},
        {"post", Post(-100, 50)},
        {"name", Name({{3, 1, 0x409, 1, Utf16Be(u"Test")}})},
    };
    tables.insert(tables.end(), extra.begin(), extra.end());
    return Sfnt(tables, 0x4F54544F);  // "OTTO"
}

// ---- opening ----

inline std::shared_ptr<Rendering::SwfOpenTypeFont> Open(const Bytes& bytes, int64_t directory = 0) {
    return Rendering::SwfOpenTypeFont::LoadBuffer(std::make_shared<const Bytes>(bytes), directory);
}

inline std::string DejaVuPath(const char* file) { return std::string("/usr/share/fonts/truetype/dejavu/") + file; }

}  // namespace OpenTypeTest
