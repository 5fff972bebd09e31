// Text field layout: laying out 1 MB of word-wrapped text (about 3,000 paragraphs of 50
// words, each wrapping to several lines) in an embedded font, and scrolling through the result.
// The "per_char" counter divides the time of one layout by the characters laid out.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "display/text/TextFieldObject.h"
#include "swf/font/SwfFontCharacter.h"

namespace {

std::shared_ptr<SwfFontCharacter> BenchFont()
{
    auto font = std::make_shared<SwfFontCharacter>(uint16_t(1));
    font->unitsPerEm = 1024;
    font->hasLayout = true;
    font->ascent = 800;
    font->descent = 224;
    for (char16_t c = 32; c < 127; ++c) {
        auto glyph = std::make_shared<SwfGlyph>();
        glyph->shape = std::make_shared<SwfShapeData>();
        glyph->advance = int16_t(c == u' ' ? 256 : 400 + (c % 7) * 40);
        font->codeToGlyph.Set(int32_t(c), int32_t(font->glyphs.size()));
        font->glyphs.push_back(std::move(glyph));
    }
    return font;
}

// 2^log2Size UTF-16 code units: words of 1 to 12 letters, a paragraph break every 50 words.
std::u16string BenchText(int64_t log2Size)
{
    std::u16string text;
    const size_t Size = size_t{1} << log2Size;
    text.reserve(Size);
    uint32_t seed = 12345;
    int words = 0;
    while (text.size() < Size) {
        seed = seed * 1103515245u + 12345u;
        const int length = 1 + int(seed >> 16) % 12;
        for (int i = 0; i < length; ++i) text += char16_t(u'a' + (seed >> (i + 3)) % 26);
        text += ++words % 50 == 0 ? u'\r' : u' ';
    }
    text.resize(Size);
    return text;
}

TextFieldObject* BenchField(const std::u16string& text)
{
    auto* field = GcNew<TextFieldObject>();
    field->embeddedFont = BenchFont();
    field->useEmbeddedFonts = 1;
    field->fontSize = 240;
    field->SetWordWrap(true);
    field->SetBounds({0, 8000, 0, 6000});
    field->SetText(text);
    return field;
}

// The argument is the log2 of the text's length: 2^20 is the 1 MB case, 2^18 shows that a
// quarter of the text takes a quarter of the time.
void BM_TextFieldLayout(benchmark::State& state)
{
    const std::u16string text = BenchText(state.range(0));
    GcRoot<TextFieldObject> field{BenchField(text)};
    int32_t lines = 0;
    for (auto _ : state) {
        field->InvalidateLayout();
        lines = field->GetLineCount();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
    state.counters["per_char"] =
        benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * sizeof(char16_t)));
}
BENCHMARK(BM_TextFieldLayout)->Arg(18)->Arg(20)->Unit(benchmark::kMillisecond);

// Scrolling a laid-out field line by line: each step sets the position and asks for the
// last visible line, as a scroll bar does.
void BM_TextFieldScroll(benchmark::State& state)
{
    const std::u16string text = BenchText(20);
    GcRoot<TextFieldObject> field{BenchField(text)};
    const int32_t maxScroll = field->GetMaxScrollV();
    int32_t position = 1;
    for (auto _ : state) {
        field->SetScrollV(position);
        benchmark::DoNotOptimize(field->GetBottomScrollV());
        position = position >= maxScroll ? 1 : position + 97;
    }
    state.counters["max_scroll"] = double(maxScroll);
}
BENCHMARK(BM_TextFieldScroll);

}  // namespace
