// Runs the font, static-text and edit-text readers over a sequence of tag bodies taken
// from the input, against one movie, so that the readers that complete an earlier
// character (DefineFontInfo, DefineFontName, CSMTextSettings) meet what the others made.
// Byte 0: SWF version (low 6 bits) and the ActionScript 3 flag (bit 6). Then records of
// one selector byte, a uint16 little-endian length and that many body bytes (cut to what
// is left). Each body is its own reader window over the input, so a read past it is a
// sanitizer fault. Besides the sanitizers, only SwfReadException may escape a reader and
// the characters must hold what the readers promise.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfParser.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/text/SwfEditTextCharacter.h"
#include "swf/text/SwfTextCharacter.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The selector picks the reader (and its variant) for one body.
void Read(SwfParser& parser, uint8_t selector, SwfBitReader& reader) {
    switch (selector % 11) {
        case 0:
            parser.DefineFont(reader);
            break;
        case 1:
            parser.DefineFont2(reader, false);
            break;
        case 2:
            parser.DefineFont2(reader, true);
            break;
        case 3:
            parser.DefineFont4(reader);
            break;
        case 4:
            parser.DefineFontInfo(reader, false);
            break;
        case 5:
            parser.DefineFontInfo(reader, true);
            break;
        case 6:
            parser.DefineFontName(reader);
            break;
        case 7:
            parser.DefineText(reader, false);
            break;
        case 8:
            parser.DefineText(reader, true);
            break;
        case 9:
            parser.DefineEditText(reader);
            break;
        default:
            parser.CsmTextSettings(reader);
            break;
    }
}

void CheckMovie(const SwfMovie& movie) {
    for (const auto& [id, character] : movie.characters) {
        Check(character && character->id == id && id != 0);
        if (const auto* font = dynamic_cast<const SwfFontCharacter*>(character.get())) {
            Check(font->glyphs.size() <= 65535);
            for (const auto& glyph : font->glyphs) Check(glyph && glyph->shape);
            Check(!font->isCffFont || font->glyphs.empty());
            Check(font->lookupName.has_value());
        } else if (const auto* text = dynamic_cast<const SwfTextCharacter*>(character.get())) {
            Check(text->gridFit <= 2);
            for (const auto& record : text->records) {
                Check(record && record->glyphs.size() <= 255);
                Check(record->hasFont || record->textHeight == SwfTextRecord::DefaultTextHeight);
                Check(record->hasColor || record->color == (std::array<uint8_t, 4>{0, 0, 0, 255}));
            }
        } else if (const auto* field = dynamic_cast<const SwfEditTextCharacter*>(character.get())) {
            Check(field->gridFit <= 2);
            Check(field->variableName.has_value());
            Check(field->hasFont || field->fontId == 0);
        }
    }
    for (const auto& [key, id] : movie.fontNameIndex) {
        Check(!key.name.empty() && key.name.find(u'\0') == std::u16string::npos && id != 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    SwfParser parser(diagnostics);
    parser.movie = std::make_shared<SwfMovie>();
    parser.version = data[0] & 0x3F;
    parser.movie->isActionScript3 = (data[0] & 0x40) != 0;

    const auto buffer = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    size_t at = 1;
    while (at + 3 <= size) {
        const uint8_t selector = data[at];
        const size_t declared = data[at + 1] | static_cast<size_t>(data[at + 2]) << 8;
        at += 3;
        const size_t length = std::min(declared, size - at);
        SwfBitReader reader(buffer, static_cast<int64_t>(at), static_cast<int64_t>(length));
        try {
            Read(parser, selector, reader);
        } catch (const SwfReadException&) {
            // malformed input: the expected failure
        }
        Check(reader.Position() >= reader.WindowStart() && reader.Position() <= reader.WindowEnd());
        at += length;
    }
    CheckMovie(*parser.movie);
    return 0;
}
