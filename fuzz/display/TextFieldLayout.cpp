// Text fields: HTML shown through spans, laid out in an embedded font or as device text,
// scrolled and auto-sized.
//
// Input: byte 0 the settings (bit 0 word wrap, bit 1 input, bit 2 embedded font, bit 3
// password, bits 4-5 align, bit 6 an auto-size, bit 7 kerning); byte 1 the field's width in
// pixels; byte 2 the leading and tab stops; the rest is the HTML, one code unit per byte
// except that the byte 0xFF takes the next two bytes as one unit.
//
// Checks that spans stay inside the text, that lines cover the text in order and that the
// scroll state keeps its limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "display/text/TextFieldObject.h"
#include "swf/font/SwfFontCharacter.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

std::shared_ptr<SwfFontCharacter> FuzzFont()
{
    static const std::shared_ptr<SwfFontCharacter> font = [] {
        auto made = std::make_shared<SwfFontCharacter>(uint16_t(1));
        made->unitsPerEm = 1024;
        made->hasLayout = true;
        made->ascent = 800;
        made->descent = 224;
        for (int32_t c = 32; c < 0x3100; c += (c < 128 ? 1 : 37)) {
            auto glyph = std::make_shared<SwfGlyph>();
            glyph->shape = std::make_shared<SwfShapeData>();
            glyph->advance = int16_t(c % 5 == 0 ? 0 : 300 + c % 400);
            glyph->bounds = SwfRect{0, 500, -800, 200};
            made->codeToGlyph.Set(c, int32_t(made->glyphs.size()));
            made->glyphs.push_back(std::move(glyph));
        }
        made->kerning.Set(SwfFontCharacter::KerningKey(u'A', u'V'), -200);
        return made;
    }();
    return font;
}

void Run(const uint8_t* data, size_t size)
{
    const uint8_t settings = data[0];
    std::u16string html;
    for (size_t i = 3; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            html.push_back(char16_t(data[i + 1] << 8 | data[i + 2]));
            i += 2;
        } else {
            html.push_back(char16_t(data[i]));
        }
    }

    GcRoot<TextFieldObject> field{GcNew<TextFieldObject>()};
    field->SetWordWrap((settings & 1) != 0);
    field->input = (settings & 2) != 0;
    if ((settings & 4) != 0) {
        field->embeddedFont = FuzzFont();
        field->SetEmbedFonts(true);
        field->fontResolver = [](TextFieldObject&, const std::u16string& name, bool, bool) {
            return name.size() % 2 == 0 ? std::make_pair(FuzzFont(), 3) : std::make_pair(TextFieldObject::FontPtr(), -1);
        };
    }
    field->SetPassword((settings & 8) != 0);
    field->align = (settings >> 4) & 3;
    field->kerning = (settings & 0x80) != 0;
    field->leading = int32_t(data[2] & 0x0F) * 20 - 40;
    if ((data[2] & 0x10) != 0) field->tabStops = std::vector<int32_t>{int32_t(data[2]) * 10, 3000};
    field->bullet = (data[2] & 0x20) != 0;
    field->SetBounds(DisplayRect{0, int32_t(data[1]) * 20, 0, 400});
    if ((settings & 0x40) != 0) field->SetAutoSize(u"center");
    field->SetHtmlSource(html, true, true);

    const int32_t length = int32_t(field->GetText().size());
    for (const auto& span : field->GetSpans()) {
        Require(span->start >= 0 && span->start <= length);
        Require(span->end >= span->start && span->end <= length);
    }
    if (const auto colors = field->GetCharacterColors()) Require(int32_t(colors->size()) == length);
    if (const auto sizes = field->GetCharacterSizes()) Require(int32_t(sizes->size()) == length);

    const std::vector<TextLineBox> lines = field->BreakLines(field->GetDisplayedText(), float(data[1]) * 20.0f);
    Require(!lines.empty());
    int32_t next = 0;
    for (const TextLineBox& line : lines) {
        Require(line.start == next);
        Require(line.start <= line.end && line.end <= line.nextStart && line.nextStart <= length);
        Require(line.nextStart > line.start || line.start == length || &line == &lines.back());
        next = line.nextStart;
    }
    Require(next == length);

    field->CommitLayout();
    Require(field->GetLineCount() >= 1);
    Require(field->GetTextWidth() >= 0 && field->GetTextHeight() >= 0);
    field->SetScrollV(int32_t(data[1]));
    Require(field->GetScrollV() >= 1 && field->GetScrollV() <= field->GetMaxScrollV());
    Require(field->GetBottomScrollV() >= field->GetScrollV() || field->GetBottomScrollV() == field->GetLineCount());
    field->SetScrollH(int32_t(data[2]) * 3);
    Require(field->GetScrollH() >= 0 && field->GetScrollH() <= field->GetMaxScrollH());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    Run(data, size);
    // The field is unrooted now; collecting it keeps one input's objects from the next.
    GcHeap::Instance().Collect(false);
    return 0;
}
