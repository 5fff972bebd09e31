#include "tests/support/swfwriter/TextWriter.h"

#include <algorithm>

namespace TestSwf {

int TextGlyphBits(const StaticText& text) {
    if (text.glyphBits >= 0) return text.glyphBits;
    int bits = 0;
    for (const TextRecord& record : text.records) {
        for (const TextGlyph& glyph : record.glyphs) bits = std::max(bits, BitWriter::UnsignedBits(glyph.index));
    }
    return bits;
}

int TextAdvanceBits(const StaticText& text) {
    if (text.advanceBits >= 0) return text.advanceBits;
    int bits = 0;
    for (const TextRecord& record : text.records) {
        for (const TextGlyph& glyph : record.glyphs) bits = std::max(bits, BitWriter::SignedBits(glyph.advance));
    }
    return bits;
}

std::vector<uint8_t> DefineTextBody(const StaticText& text) {
    BitWriter w;
    w.WriteU16(text.id);
    w.WriteRect(text.bounds);
    w.WriteMatrix(text.matrix);
    const int glyphBits = TextGlyphBits(text);
    const int advanceBits = TextAdvanceBits(text);
    w.WriteU8(static_cast<uint8_t>(glyphBits));
    w.WriteU8(static_cast<uint8_t>(advanceBits));
    for (const TextRecord& record : text.records) {
        uint8_t flags = 0x80;
        if (record.fontId) flags |= 0x08;
        if (record.color) flags |= 0x04;
        if (record.yOffset) flags |= 0x02;
        if (record.xOffset) flags |= 0x01;
        w.WriteU8(record.flagsOverride.value_or(flags));
        if (record.fontId) w.WriteU16(*record.fontId);
        if (record.color) {
            if (text.text2)
                w.WriteRgba(record.color->r, record.color->g, record.color->b, record.color->a);
            else
                w.WriteRgb(record.color->r, record.color->g, record.color->b);
        }
        if (record.xOffset) w.WriteS16(*record.xOffset);
        if (record.yOffset) w.WriteS16(*record.yOffset);
        if (record.fontId) w.WriteU16(record.height);
        w.WriteU8(static_cast<uint8_t>(record.glyphs.size()));
        for (const TextGlyph& glyph : record.glyphs) {
            w.WriteUB(glyph.index, glyphBits);
            w.WriteSB(glyph.advance, advanceBits);
        }
        w.Align();
    }
    if (text.endByte) w.WriteU8(0);
    return w.Take();
}

std::vector<uint8_t> CsmTextSettingsBody(uint16_t textId, uint8_t flags, float thickness, float sharpness) {
    BitWriter w;
    w.WriteU16(textId);
    w.WriteU8(flags);
    w.WriteFloat(thickness);
    w.WriteFloat(sharpness);
    w.WriteU8(0);  // reserved
    return w.Take();
}

std::vector<uint8_t> DefineEditTextBody(const EditText& field) {
    BitWriter w;
    w.WriteU16(field.id);
    w.WriteRect(field.bounds);
    w.WriteBit(field.initialText.has_value());
    w.WriteBit(field.wordWrap);
    w.WriteBit(field.multiline);
    w.WriteBit(field.password);
    w.WriteBit(field.readOnly);
    w.WriteBit(field.textColor.has_value());
    w.WriteBit(field.maxLength.has_value());
    w.WriteBit(field.fontId.has_value());
    w.WriteBit(field.fontClass.has_value());
    w.WriteBit(field.autoSize);
    w.WriteBit(field.layout.has_value());
    w.WriteBit(field.noSelect);
    w.WriteBit(field.border);
    w.WriteBit(field.wasStatic);
    w.WriteBit(field.html);
    w.WriteBit(field.useOutlines);
    if (field.fontId) w.WriteU16(*field.fontId);
    if (field.fontClass) w.WriteString(*field.fontClass);
    if (field.fontId || field.fontClass) w.WriteU16(field.fontHeight);
    if (field.textColor) w.WriteRgba(field.textColor->r, field.textColor->g, field.textColor->b, field.textColor->a);
    if (field.maxLength) w.WriteU16(*field.maxLength);
    if (field.layout) {
        w.WriteU8(field.layout->align);
        w.WriteU16(field.layout->leftMargin);
        w.WriteU16(field.layout->rightMargin);
        w.WriteS16(field.layout->indent);
        w.WriteS16(field.layout->leading);
    }
    w.WriteString(field.variableName);
    if (field.initialText) w.WriteString(*field.initialText);
    return w.Take();
}

}  // namespace TestSwf
