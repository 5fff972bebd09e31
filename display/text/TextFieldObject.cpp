#include "display/text/TextFieldObject.h"

#include "swf/font/SwfFontCharacter.h"

const std::shared_ptr<SwfFontCharacter>& TextFieldObject::NoEmbeddedFont() noexcept
{
    static const std::shared_ptr<SwfFontCharacter> empty;
    return empty;
}

bool TextFieldObject::IsUsableFont(const SwfFontCharacter* font) noexcept
{
    if (font == nullptr) return false;
    // A font that only names a typeface (no glyph outlines and no CFF data) draws nothing.
    const bool hasOutlines = !font->glyphs.empty() || (font->fontData && !font->fontData->empty());
    return hasOutlines && font->unitsPerEm > 0.0f;
}
