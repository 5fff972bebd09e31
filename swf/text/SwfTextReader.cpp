// Readers of static text (DefineText, DefineText2) and of CSMTextSettings.

#include <string>

#include "swf/SwfParser.h"
#include "swf/text/SwfEditTextCharacter.h"
#include "swf/text/SwfTextCharacter.h"

namespace {

// TEXTRECORD flags byte. A byte without the type bit (or 0) ends the record list.
constexpr uint8_t kRecordType = 0x80;
constexpr uint8_t kHasFont = 0x08;
constexpr uint8_t kHasColor = 0x04;
constexpr uint8_t kHasYOffset = 0x02;
constexpr uint8_t kHasXOffset = 0x01;

// CSMTextSettings flags byte.
constexpr uint8_t kUseFlashType = 0x40;
constexpr int kGridFitShift = 3;
constexpr uint8_t kGridFitMask = 3;

// Glyph entries one DefineText tag may hold: one per bit of the tag, plus one full
// record. Every entry of a well-formed tag costs at least one bit; with GlyphBits and
// AdvanceBits both 0 entries cost nothing, and a two-byte record could otherwise ask
// for 255 of them, a thousand-fold growth from a crafted tag.
constexpr int64_t kGlyphEntriesPerTagBit = 1;
constexpr int64_t kGlyphEntriesMargin = 255;

}  // namespace

void SwfParser::DefineText(SwfBitReader& reader, bool isText2) {
    auto text = std::make_shared<SwfTextCharacter>(reader.ReadU16());
    text->isText2 = isText2;
    text->bounds = reader.ReadRect();
    text->matrix = reader.ReadMatrix();
    const int32_t glyphBits = reader.ReadU8();
    const int32_t advanceBits = reader.ReadU8();
    const int64_t tagBytes = reader.WindowEnd() - reader.WindowStart();
    const int64_t entryLimit = kGlyphEntriesPerTagBit * 8 * tagBytes + kGlyphEntriesMargin;
    int64_t entries = 0;

    // Bytes that end at a record boundary without an end byte end the list quietly.
    while (reader.Remaining() > 0) {
        reader.Align();
        const uint8_t flags = reader.ReadU8();
        if (flags == 0 || (flags & kRecordType) == 0) break;
        auto record = std::make_shared<SwfTextRecord>();
        record->hasFont = (flags & kHasFont) != 0;
        record->hasColor = (flags & kHasColor) != 0;
        record->hasYOffset = (flags & kHasYOffset) != 0;
        record->hasXOffset = (flags & kHasXOffset) != 0;
        if (record->hasFont) record->fontId = reader.ReadU16();
        if (record->hasColor) {
            record->color[0] = reader.ReadU8();
            record->color[1] = reader.ReadU8();
            record->color[2] = reader.ReadU8();
            record->color[3] = isText2 ? reader.ReadU8() : 255;
        }
        if (record->hasXOffset) record->xOffset = static_cast<int16_t>(reader.ReadU16());
        if (record->hasYOffset) record->yOffset = static_cast<int16_t>(reader.ReadU16());
        if (record->hasFont) record->textHeight = reader.ReadU16();
        const uint8_t glyphCount = reader.ReadU8();
        entries += glyphCount;
        if (entries > entryLimit) {
            throw SwfReadException("DefineText " + std::to_string(text->id) + " holds more than " +
                                   std::to_string(entryLimit) + " glyph entries in " + std::to_string(tagBytes) +
                                   " bytes.");
        }
        record->glyphs.resize(glyphCount);
        for (SwfGlyphEntry& entry : record->glyphs) {
            entry.index = static_cast<int32_t>(reader.ReadUB(glyphBits));
            entry.advance = advanceBits == 0 ? 0 : reader.ReadSB(advanceBits);
        }
        reader.Align();
        text->records.push_back(std::move(record));
    }
    movie->AddCharacter(text);
}

void SwfParser::CsmTextSettings(SwfBitReader& reader) {
    const uint16_t id = reader.ReadU16();
    const uint8_t flags = reader.ReadU8();
    const float thickness = reader.ReadFloat();
    const float sharpness = reader.ReadFloat();
    reader.ReadU8();  // reserved
    const bool useFlashType = (flags & kUseFlashType) != 0;
    const auto gridFit = static_cast<uint8_t>((flags >> kGridFitShift) & kGridFitMask);
    if (gridFit > static_cast<uint8_t>(SwfGridFit::SubPixel)) {
        throw SwfReadException("CSMTextSettings for character " + std::to_string(id) + " has invalid grid fit " +
                               std::to_string(gridFit) + ".");
    }
    const std::shared_ptr<SwfCharacter> character = movie->GetCharacter(id);
    if (!character) {
        diagnostics->ReportWarning(SwfDiagnostics::Category::Parser,
                                   "CSMTextSettings references undefined character " + std::to_string(id) + ".");
        return;
    }
    auto apply = [&](auto& target) {
        target.useFlashType = useFlashType;
        target.gridFit = gridFit;
        target.thickness = thickness;
        target.sharpness = sharpness;
    };
    if (auto* text = dynamic_cast<SwfTextCharacter*>(character.get())) {
        apply(*text);
    } else if (auto* field = dynamic_cast<SwfEditTextCharacter*>(character.get())) {
        apply(*field);
    } else {
        diagnostics->ReportWarning(SwfDiagnostics::Category::Parser,
                                   "CSMTextSettings references non-text character " + std::to_string(id) + ".");
    }
}
