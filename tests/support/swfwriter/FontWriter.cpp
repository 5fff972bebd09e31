#include "tests/support/swfwriter/FontWriter.h"

#include <stdexcept>

#include "tests/support/swfwriter/ShapeWriter.h"

namespace TestSwf {

std::vector<uint8_t> GlyphPolygon(const std::vector<std::pair<int32_t, int32_t>>& points) {
    if (points.empty()) throw std::logic_error("a glyph polygon needs points");
    ShapeWriter shape(3);
    shape.BeginRecords(1, 0);
    StyleChange start;
    start.moveTo = points.front();
    start.fill1 = 1;
    shape.Change(start);
    for (size_t i = 1; i <= points.size(); ++i) {
        const auto& from = points[i - 1];
        const auto& to = points[i % points.size()];
        if (from != to) shape.StraightEdge(to.first - from.first, to.second - from.second);
    }
    shape.End();
    return shape.Take();
}

std::vector<uint8_t> GlyphSquare(int32_t x, int32_t y, int32_t side) {
    return GlyphPolygon({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

std::vector<uint8_t> GlyphCurve(int32_t cx, int32_t cy, int32_t ex, int32_t ey) {
    ShapeWriter shape(3);
    shape.BeginRecords(1, 0);
    StyleChange start;
    start.moveTo = std::pair<int32_t, int32_t>{0, 0};
    start.fill0 = 1;
    shape.Change(start);
    shape.CurvedEdge(cx, cy, ex - cx, ey - cy);
    shape.StraightEdge(-ex, -ey);
    shape.End();
    return shape.Take();
}

std::vector<uint8_t> GlyphEmpty() {
    ShapeWriter shape(3);
    shape.BeginRecords(1, 0);
    shape.End();
    return shape.Take();
}

std::vector<uint8_t> DefineFontBody(const Font1& font) {
    BitWriter w;
    w.WriteU16(font.id);
    std::vector<uint16_t> offsets;
    if (font.offsets) {
        offsets = *font.offsets;
    } else {
        uint32_t at = static_cast<uint32_t>(font.glyphs.size() * 2);
        for (const auto& glyph : font.glyphs) {
            offsets.push_back(static_cast<uint16_t>(at));
            at += static_cast<uint32_t>(glyph.size());
        }
    }
    for (uint16_t offset : offsets) w.WriteU16(offset);
    for (const auto& glyph : font.glyphs) w.WriteBytes(glyph);
    return w.Take();
}

std::vector<uint8_t> DefineFont2Body(const Font2& font) {
    BitWriter w;
    w.WriteU16(font.id);
    const bool layoutFlag = font.layoutFlag.value_or(font.layout.has_value());
    w.WriteBit(layoutFlag);
    w.WriteBit(font.shiftJis);
    w.WriteBit(font.smallText);
    w.WriteBit(font.ansi);
    w.WriteBit(font.wideOffsets);
    w.WriteBit(font.wideCodes);
    w.WriteBit(font.italic);
    w.WriteBit(font.bold);
    w.WriteU8(font.languageCode);
    w.WriteShortString(font.name);
    const auto glyphCount = static_cast<uint16_t>(font.glyphs.size());
    w.WriteU16(font.declaredGlyphCount.value_or(glyphCount));

    const uint32_t offsetSize = font.wideOffsets ? 4 : 2;
    auto writeOffset = [&](uint32_t offset) {
        if (font.wideOffsets)
            w.WriteU32(offset);
        else
            w.WriteU16(static_cast<uint16_t>(offset));
    };
    uint32_t at = (glyphCount + 1) * offsetSize;
    std::vector<uint32_t> offsets;
    for (const auto& glyph : font.glyphs) {
        offsets.push_back(at);
        at += static_cast<uint32_t>(glyph.size());
    }
    if (font.offsets) offsets = *font.offsets;
    for (uint32_t offset : offsets) writeOffset(offset);
    writeOffset(font.codeTableOffset.value_or(at));
    for (const auto& glyph : font.glyphs) w.WriteBytes(glyph);
    for (uint16_t code : font.codes) {
        if (font.wideCodes)
            w.WriteU16(code);
        else
            w.WriteU8(static_cast<uint8_t>(code));
    }
    if (font.layout) {
        const FontLayout& layout = *font.layout;
        w.WriteS16(layout.ascent);
        w.WriteS16(layout.descent);
        w.WriteS16(layout.leading);
        for (int16_t advance : layout.advances) w.WriteS16(advance);
        for (const Rect& bounds : layout.bounds) w.WriteRect(bounds);
        if (!layout.omitKerning) {
            w.WriteU16(layout.declaredKerningCount.value_or(static_cast<uint16_t>(layout.kerning.size())));
            for (const KerningPair& pair : layout.kerning) {
                if (font.wideCodes) {
                    w.WriteU16(pair.first);
                    w.WriteU16(pair.second);
                } else {
                    w.WriteU8(static_cast<uint8_t>(pair.first));
                    w.WriteU8(static_cast<uint8_t>(pair.second));
                }
                w.WriteS16(pair.adjustment);
            }
        }
    }
    return w.Take();
}

std::vector<uint8_t> DefineFont4Body(const Font4& font) {
    BitWriter w;
    w.WriteU16(font.id);
    w.WriteUB(0, 5);
    w.WriteBit(font.fontData.has_value());
    w.WriteBit(font.italic);
    w.WriteBit(font.bold);
    w.WriteString(font.name);
    if (font.fontData) w.WriteBytes(*font.fontData);
    return w.Take();
}

std::vector<uint8_t> DefineFontInfoBody(const FontInfo& info) {
    BitWriter w;
    w.WriteU16(info.fontId);
    w.WriteShortString(info.name);
    w.WriteUB(0, 2);
    w.WriteBit(info.smallText);
    w.WriteBit(info.shiftJis);
    w.WriteBit(info.ansi);
    w.WriteBit(info.italic);
    w.WriteBit(info.bold);
    w.WriteBit(info.wideCodes);
    if (info.languageCode) w.WriteU8(*info.languageCode);
    for (uint16_t code : info.codes) {
        if (info.wideCodes)
            w.WriteU16(code);
        else
            w.WriteU8(static_cast<uint8_t>(code));
    }
    return w.Take();
}

std::vector<uint8_t> DefineFontNameBody(uint16_t fontId, std::string_view name, std::string_view copyright) {
    BitWriter w;
    w.WriteU16(fontId);
    w.WriteString(name);
    w.WriteString(copyright);
    return w.Take();
}

}  // namespace TestSwf
