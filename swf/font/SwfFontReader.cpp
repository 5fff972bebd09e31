// Readers of the font tags: DefineFont, DefineFont2/3, DefineFont4, DefineFontInfo/2 and
// DefineFontName, with the glyph, kerning and font-name index helpers they share.

#include <algorithm>
#include <string>
#include <vector>

#include "base/text/StringUtil.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/Utf.h"
#include "swf/SwfParser.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/font/SwfFontNameIndex.h"
#include "swf/shape/SwfShapeParser.h"

SwfFontNameKey SwfFontNameKey::Make(std::u16string_view name, bool bold, bool italic) {
    const size_t nul = name.find(u'\0');
    if (nul != std::u16string_view::npos) name = name.substr(0, nul);
    return {SwfCaseMapping::ConvertCase(name, false), bold, italic};
}

namespace {

// DefineFont2/3 flags byte, most significant bit first.
constexpr uint8_t kFont2HasLayout = 0x80;
constexpr uint8_t kFont2SmallText = 0x20;
constexpr uint8_t kFont2WideOffsets = 0x08;
constexpr uint8_t kFont2WideCodes = 0x04;
constexpr uint8_t kFont2Italic = 0x02;
constexpr uint8_t kFont2Bold = 0x01;
// DefineFont4 flags byte: 5 reserved bits first.
constexpr uint8_t kFont4HasFontData = 0x04;
constexpr uint8_t kFont4Italic = 0x02;
constexpr uint8_t kFont4Bold = 0x01;
// DefineFontInfo flags byte: 2 reserved bits, then SmallText, ShiftJIS, ANSI (the last
// two are not kept), Italic, Bold, WideCodes.
constexpr uint8_t kInfoSmallText = 0x20;
constexpr uint8_t kInfoItalic = 0x04;
constexpr uint8_t kInfoBold = 0x02;
constexpr uint8_t kInfoWideCodes = 0x01;

// Outline bytes one font tag may decode, as a multiple of the tag length plus a margin.
// The glyphs of a well-formed font do not overlap, so they decode the tag at most once;
// offsets that point into each other's outlines would otherwise decode a long outline
// once per glyph, quadratic memory from a single tag.
constexpr int64_t kOutlineDecodeFactor = 4;
constexpr int64_t kOutlineDecodeMargin = 4096;

std::u16string WithoutTrailingNuls(std::u16string text) {
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

std::u16string CutAtNul(const std::u16string& text) {
    return text.substr(0, text.find(u'\0'));
}

// The glyphs of one font tag by the absolute offset where their outline starts. Glyphs
// that start at the same byte share the decoded shape (shapes are read-only once
// parsed); each still gets a glyph record of its own for its advance and bounds.
class GlyphOutlines {
public:
    GlyphOutlines(SwfBitReader& reader, uint16_t fontId, bool isFont3)
        : reader_(reader),
          fontId_(fontId),
          isFont3_(isFont3),
          budget_(kOutlineDecodeFactor * (reader.WindowEnd() - reader.WindowStart()) + kOutlineDecodeMargin) {}

    // Outside the tag body gives an empty glyph and leaves the reader where it is;
    // otherwise the reader ends after the outline.
    std::shared_ptr<SwfGlyph> At(int64_t start) {
        auto glyph = std::make_shared<SwfGlyph>();
        if (start >= reader_.WindowEnd()) {
            if (!empty_) empty_ = std::make_shared<SwfShapeData>();
            glyph->shape = empty_;
            return glyph;
        }
        const auto key = static_cast<int32_t>(start);
        if (const Decoded* seen = decoded_.FindValue(key)) {
            reader_.Seek(seen->end);
            glyph->shape = seen->shape;
            glyph->bounds = seen->shape->bounds;
            return glyph;
        }
        reader_.Seek(start);
        glyph = SwfParser::ReadGlyph(reader_, isFont3_);
        decodedBytes_ += reader_.Position() - start;
        if (decodedBytes_ > budget_) {
            throw SwfReadException("Glyph outlines of font " + std::to_string(fontId_) + " overlap: more than " +
                                   std::to_string(budget_) + " bytes decoded from a tag of " +
                                   std::to_string(reader_.WindowEnd() - reader_.WindowStart()) + ".");
        }
        decoded_.Set(key, Decoded{glyph->shape, reader_.Position()});
        return glyph;
    }

private:
    struct Decoded {
        std::shared_ptr<SwfShapeData> shape;
        int32_t end = 0;
    };

    SwfBitReader& reader_;
    uint16_t fontId_;
    bool isFont3_;
    int64_t budget_;
    int64_t decodedBytes_ = 0;
    Dictionary<int32_t, Decoded> decoded_;
    std::shared_ptr<SwfShapeData> empty_;
};

}  // namespace

std::shared_ptr<SwfGlyph> SwfParser::ReadGlyph(SwfBitReader& reader, bool isFont3) {
    auto glyph = std::make_shared<SwfGlyph>();
    glyph->shape = SwfShapeParser::ParseGlyphShape(reader);
    if (isFont3) glyph->shape->usesNonZeroWinding = true;
    glyph->bounds = glyph->shape->bounds;
    return glyph;
}

void SwfParser::ReadKerningTable(SwfBitReader& reader, SwfFontCharacter& font, bool wideCodes) {
    const uint16_t count = reader.ReadU16();
    if (count == 0) return;
    const int32_t recordSize = wideCodes ? 6 : 4;
    Dictionary<uint64_t, int32_t> table;
    // Sized for the records that can be there, not for what the count claims.
    table.Initialize(static_cast<size_t>(std::min<int32_t>(count, reader.Remaining() / recordSize)));
    for (uint32_t i = 0; i < count && reader.Remaining() >= recordSize; ++i) {
        const uint32_t first = wideCodes ? reader.ReadU16() : reader.ReadU8();
        const uint32_t second = wideCodes ? reader.ReadU16() : reader.ReadU8();
        const auto adjustment = static_cast<int16_t>(reader.ReadU16());
        table.Set(SwfFontCharacter::KerningKey(first, second), adjustment);
    }
    font.kerning = std::move(table);
}

void SwfParser::RegisterFontName(const SwfFontCharacter& font, std::u16string_view name) {
    // A font under id 0 was not registered as a character; its name must not shadow a
    // later font's.
    if (font.id == 0) return;
    SwfFontNameKey key = SwfFontNameKey::Make(name, font.lookupBold, font.lookupItalic);
    if (key.name.empty()) return;
    movie->fontNameIndex.TryInsert(std::move(key), font.id, InsertionBehavior::KeepExisting);
}

void SwfParser::DefineFont(SwfBitReader& reader) {
    auto font = std::make_shared<SwfFontCharacter>(reader.ReadU16());
    font->lookupName.emplace();
    // Offsets count from the start of the offset table; the first one is also the
    // table's size, so it gives the glyph count.
    const int64_t tableStart = reader.Position();
    const uint16_t firstOffset = reader.ReadU16();
    const int32_t glyphCount = firstOffset / 2;
    std::vector<uint32_t> offsets;
    if (glyphCount > 0) {
        offsets.reserve(static_cast<size_t>(glyphCount));
        offsets.push_back(firstOffset);
        for (int32_t i = 1; i < glyphCount; ++i) offsets.push_back(reader.ReadU16());
    }
    GlyphOutlines outlines(reader, font->id, false);
    font->glyphs.reserve(offsets.size());
    for (const uint32_t offset : offsets) font->glyphs.push_back(outlines.At(tableStart + offset));
    movie->AddCharacter(font);
}

void SwfParser::DefineFont2(SwfBitReader& reader, bool isFont3) {
    auto font = std::make_shared<SwfFontCharacter>(reader.ReadU16());
    font->unitsPerEm = isFont3 ? SwfFontCharacter::UnitsPerEmFont3 : SwfFontCharacter::UnitsPerEmDefault;
    const uint8_t flags = reader.ReadU8();
    const bool layoutFlag = (flags & kFont2HasLayout) != 0;
    const bool wideOffsets = (flags & kFont2WideOffsets) != 0;
    const bool wideCodes = (flags & kFont2WideCodes) != 0;
    font->smallText = (flags & kFont2SmallText) != 0;
    font->italic = (flags & kFont2Italic) != 0;
    font->bold = (flags & kFont2Bold) != 0;
    font->hasStyleFlags = true;
    font->lookupBold = font->bold;
    font->lookupItalic = font->italic;
    font->languageCode = reader.ReadU8();
    font->fontName = WithoutTrailingNuls(reader.ReadShortString(version));
    font->lookupName = CutAtNul(font->fontName);

    const uint16_t glyphCount = reader.ReadU16();
    // Glyph and code-table offsets count from the start of the offset table.
    const int64_t tableStart = reader.Position();
    if (glyphCount == 0) {
        font->unitsPerEm = 0.0f;
        font->hasLayout = layoutFlag;
        movie->AddCharacter(font);
        RegisterFontName(*font, font->fontName);
        return;
    }
    auto readOffset = [&]() -> uint32_t { return wideOffsets ? reader.ReadU32() : reader.ReadU16(); };
    std::vector<uint32_t> offsets(glyphCount);
    for (uint32_t& offset : offsets) offset = readOffset();
    const uint32_t codeTableOffset = readOffset();

    GlyphOutlines outlines(reader, font->id, isFont3);
    font->glyphs.reserve(glyphCount);
    for (const uint32_t offset : offsets) font->glyphs.push_back(outlines.At(tableStart + offset));

    const int64_t codeTableStart = tableStart + codeTableOffset;
    if (codeTableStart < reader.WindowEnd()) {
        reader.Seek(codeTableStart);
        for (int32_t k = 0; k < glyphCount && reader.Remaining() >= 1; ++k) {
            const int32_t code = wideCodes ? reader.ReadU16() : reader.ReadU8();
            font->codeToGlyph.Set(code, k);
        }
    }

    // The layout follows wherever the reader stands now: after the code table, else after
    // the last outline read, else after the offsets.
    if (layoutFlag && reader.Remaining() >= 1) {
        font->hasLayout = true;
        font->ascent = static_cast<int16_t>(reader.ReadU16());
        font->descent = static_cast<int16_t>(reader.ReadU16());
        font->leading = static_cast<int16_t>(reader.ReadU16());
        for (size_t k = 0; k < font->glyphs.size() && reader.Remaining() >= 2; ++k) {
            font->glyphs[k]->advance = static_cast<int16_t>(reader.ReadU16());
        }
        for (size_t k = 0; k < font->glyphs.size() && reader.Remaining() > 0; ++k) {
            font->glyphs[k]->bounds = reader.ReadRect();
        }
        if (reader.Remaining() >= 2) ReadKerningTable(reader, *font, wideCodes);
    }
    movie->AddCharacter(font);
    RegisterFontName(*font, font->fontName);
}

void SwfParser::DefineFont4(SwfBitReader& reader) {
    auto font = std::make_shared<SwfFontCharacter>(reader.ReadU16());
    const uint8_t flags = reader.ReadU8();
    font->italic = (flags & kFont4Italic) != 0;
    font->bold = (flags & kFont4Bold) != 0;
    font->isCffFont = true;
    font->fontName = reader.ReadString(version);
    font->lookupName = font->fontName;
    if ((flags & kFont4HasFontData) != 0) {
        std::vector<uint8_t> data;
        reader.ReadBytes(reader.Remaining(), data);
        font->fontData = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    }
    diagnostics->ReportWarning(SwfDiagnostics::Category::Rendering,
                               "DefineFont4 '" + Utf16ToUtf8FromString(font->fontName) + "' (id " +
                                   std::to_string(font->id) +
                                   ") supplies CFF outlines; text using it renders with a device font.");
    movie->AddCharacter(font);
}

void SwfParser::DefineFontInfo(SwfBitReader& reader, bool isFontInfo2) {
    const uint16_t fontId = reader.ReadU16();
    std::u16string name = WithoutTrailingNuls(reader.ReadShortString(version));
    const uint8_t flags = reader.ReadU8();
    const bool wideCodes = (flags & kInfoWideCodes) != 0;
    if (isFontInfo2) reader.Skip(1);  // LanguageCode
    const std::shared_ptr<SwfCharacter> character = movie->GetCharacter(fontId);
    auto* font = dynamic_cast<SwfFontCharacter*>(character.get());
    if (!font) return;

    std::u16string lookupName = CutAtNul(name);
    const bool known = std::any_of(font->aliasNames.begin(), font->aliasNames.end(),
                                   [&](const std::u16string& alias) { return StringUtil::EqualsIgnoreCase(alias, lookupName); });
    if (!known) font->aliasNames.push_back(lookupName);
    // DefineFont2/3 flags decided the index key already.
    if (!font->hasStyleFlags) {
        font->lookupBold = (flags & kInfoBold) != 0;
        font->lookupItalic = (flags & kInfoItalic) != 0;
    }
    RegisterFontName(*font, lookupName);
    font->fontName = std::move(name);
    font->smallText = (flags & kInfoSmallText) != 0;
    font->italic = (flags & kInfoItalic) != 0;
    font->bold = (flags & kInfoBold) != 0;
    for (int32_t k = 0; reader.Remaining() > 0; ++k) {
        const int32_t code = wideCodes ? reader.ReadU16() : reader.ReadU8();
        font->codeToGlyph.Set(code, k);
    }
}

void SwfParser::DefineFontName(SwfBitReader& reader) {
    const uint16_t fontId = reader.ReadU16();
    std::u16string name = reader.ReadString(version);
    reader.ReadString(version);  // copyright notice, not kept
    const std::shared_ptr<SwfCharacter> character = movie->GetCharacter(fontId);
    auto* font = dynamic_cast<SwfFontCharacter*>(character.get());
    if (font && !name.empty() && font->fontName.empty()) font->fontName = std::move(name);
}
