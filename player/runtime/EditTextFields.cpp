// Text fields placed from DefineEditText characters: the character's settings copied onto
// a new field, its initial text, the embedded font it names and the movie's device fonts.
#include <memory>

#include "base/gc/GcHeap.h"
#include "display/fonts/SwfDeviceFontProvider.h"
#include "display/text/TextFieldObject.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/text/SwfEditTextCharacter.h"

namespace Core {

SwfDeviceFontProvider& SwfRuntime::EnsureDeviceFonts() {
    if (!deviceFonts) deviceFonts = std::make_shared<SwfDeviceFontProvider>();
    return *deviceFonts;
}

TextFieldObject* SwfRuntime::CreateTextFieldFromCharacter(SwfMovieContext* context,
                                                          const std::shared_ptr<SwfEditTextCharacter>& character) {
    if (!character) return nullptr;
    SwfMovieContext* start = context != nullptr ? context : (movies.empty() ? nullptr : movies.front());
    const SwfMovie* movie = start != nullptr ? start->movie.get() : nullptr;
    const int32_t version = movie != nullptr && movie->header ? movie->header->version : 8;

    auto* field = GcNew<TextFieldObject>();
    field->SetCharacter(character);
    field->deviceFontProvider = EnsureDeviceFonts().ForFields();

    const SwfEditTextCharacter& c = *character;
    field->SetBounds(DisplayRect{c.bounds.xMin, c.bounds.xMax, c.bounds.yMin, c.bounds.yMax});
    field->advancedAntiAlias = c.useFlashType ? 1 : 0;
    field->gridFitType = c.gridFit;
    field->thickness = c.thickness;
    field->sharpness = c.sharpness;
    field->textColor = uint32_t(c.textColor[0]) | uint32_t(c.textColor[1]) << 8 | uint32_t(c.textColor[2]) << 16 |
                       uint32_t(c.textColor[3]) << 24;
    field->fontSize = c.fontHeight;
    field->align = c.align;
    field->SetMultiline(c.multiline);
    field->SetWordWrap(c.wordWrap);
    field->SetPassword(c.password);
    field->SetHtml(c.html);
    field->selectable = c.noSelect ? 0 : 1;
    field->input = c.readOnly ? 0 : 1;
    field->border = c.border ? 1 : 0;
    field->background = c.border ? 1 : 0;
    field->SetEmbedFonts(c.useOutlines);
    field->maxChars = c.maxLength;
    field->leading = c.leading;
    field->leftMargin = c.leftMargin;
    field->rightMargin = c.rightMargin;
    field->indent = c.indent;
    if (c.variableName && !c.variableName->empty()) field->variable = c.variableName;

    // Older movies break HTML lines in single-line fields too.
    const bool multilineBreaks = c.multiline || version < 7;
    if (c.html) field->SetHtmlSource(c.initialText, true, multilineBreaks);
    else field->SetPlainText(c.initialText);
    if (movie != nullptr && movie->isActionScript3) field->caretIndex = field->GetTextLength();

    if (c.hasFont) {
        SwfMovieContext* holder = nullptr;
        uint16_t resolvedId = 0;
        std::shared_ptr<SwfCharacter> found;
        std::shared_ptr<SwfFontCharacter> font;
        if (start != nullptr && ResolveCharacter(start, c.fontId, holder, resolvedId, found))
            font = std::dynamic_pointer_cast<SwfFontCharacter>(found);
        // CFF outlines (DefineFont4) serve the text engine, never a field's embedded font.
        if (font && !font->isCffFont && holder != nullptr) {
            field->embeddedFont = font;
            field->embeddedFontMovieId = holder->movieId;
            field->fontName = font->fontName.empty() ? u"_sans" : font->fontName;
            field->bold = !c.html && font->bold ? 1 : 0;
            field->italic = !c.html && font->italic ? 1 : 0;
        }
    }
    field->InvalidateLayout();
    return field;
}

}  // namespace Core
