// HTML text: read into text and runs under any settings, with or without a style sheet,
// written back, read again, and handed to the text model for range reads and edits.
//
// Input: byte 0 the settings (bit 0 multiline, bit 1 condenseWhite, bit 2 a style sheet,
// bit 3 a base format, bits 4-7 the SWF version from 5 to 20); byte 1 doubled into the model
// edits' positions; the rest is the HTML, one code unit per byte except that the byte 0xFF
// takes the next two bytes as one unit (so references, surrogates and wide characters come
// in too).
//
// Checks that the runs cover the text exactly, that every run has a format, that the
// writer's output reads again, and that the model stays one format per character.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/text/FlashTextModel.h"
#include "display/text/TextFieldObject.h"

namespace {

using Display::FlashTextFormat;
using Display::FlashTextRun;

void Require(bool condition)
{
    if (!condition) std::abort();
}

void CheckRuns(const std::u16string& text, const std::vector<FlashTextRun>& runs)
{
    Require(!runs.empty());
    size_t total = 0;
    for (const FlashTextRun& run : runs) {
        Require(run.format != nullptr);
        Require(run.count > 0 || (runs.size() == 1 && text.empty()));
        total += size_t(run.count);
    }
    Require(total == text.size());
}

// Styles for a few selectors, decided by the selector's text so that any tag can have one.
std::shared_ptr<const FlashTextFormat> FuzzStyle(const std::u16string& selector)
{
    uint32_t hash = 2166136261u;
    for (char16_t c : selector) hash = (hash ^ c) * 16777619u;
    if (hash % 3 == 0) return nullptr;
    auto style = std::make_shared<FlashTextFormat>();
    switch (hash / 3 % 6) {
        case 0: style->display = u"none"; break;
        case 1: style->display = u"block"; break;
        case 2: style->color = hash; break;
        case 3: style->font = (hash & 64) ? u"" : u"Styled"; break;
        case 4: style->size = double(hash % 200) - 20; break;
        default: style->url = u"u"; style->align = u"center"; break;
    }
    return style;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t settings = data[0];
    const uint8_t edit = data[1];
    std::u16string html;
    html.reserve(size);
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            html.push_back(char16_t(data[i + 1] | data[i + 2] << 8));
            i += 2;
        } else {
            html.push_back(char16_t(data[i]));
        }
    }
    const bool multiline = settings & 1;
    const bool condenseWhite = settings & 2;
    const int32_t version = 5 + (settings >> 4);
    Display::HtmlStyleLookup lookup;
    if (settings & 4) lookup = FuzzStyle;
    std::shared_ptr<FlashTextFormat> base;
    if (settings & 8) {
        base = std::make_shared<FlashTextFormat>();
        base->font = u"Arial";
        base->size = 12;
        base->bold = false;
    }

    std::u16string text;
    std::vector<FlashTextRun> runs;
    TextFieldObject::ParseHtmlText(html, base, lookup, multiline, condenseWhite, version, text, runs);
    CheckRuns(text, runs);

    const std::u16string written = TextFieldObject::WriteHtmlText(text, runs);
    std::u16string again;
    std::vector<FlashTextRun> againRuns;
    TextFieldObject::ParseHtmlText(written, base, lookup, multiline, condenseWhite, version, again, againRuns);
    CheckRuns(again, againRuns);

    Display::FlashTextModel model;
    if (base) model.base = base;
    model.SetRuns(text, runs);
    Require(model.formats.size() == text.size());
    const int32_t a = int32_t(edit & 15) - 2;
    const int32_t b = a + int32_t(edit >> 4);
    model.GetTextFormat(a, b);
    FlashTextFormat italic;
    italic.italic = true;
    model.SetTextFormat(a, b, &italic);
    model.ReplaceText(b, a + 3, u"xy");
    model.UpdateText(again);
    Require(model.text == again);
    model.GetTextFormat(0, int32_t(model.text.size()));
    const std::vector<FlashTextRun> modelRuns = model.GetRuns();
    CheckRuns(model.text, modelRuns);
    Require(model.formats.size() == model.text.size());
    return 0;
}
