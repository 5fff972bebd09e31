// The field's own line layout: measuring, line breaking, line metrics and the text extent.
// Every layout measures each character once and then measures ranges from prefix sums, so
// a text of any length lays out in time proportional to its length (texts with tabs walk
// their ranges instead).

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text/StringUtil.h"
#include "display/fonts/DeviceFontNames.h"
#include "display/text/TextFieldObject.h"
#include "swf/font/SwfFontCharacter.h"

namespace {

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

bool InSet(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

constexpr std::u16string_view kOpening = u"([{\u2045\u3008\u300A\u300C\u300E\u3010\u3016\u301A\u301D\uFD3E\uFE35\uFE3B"
                                         u"\uFE41\uFE43\uFE59\uFF08\uFF3B\uFF5B";
constexpr std::u16string_view kClosing =
    u"!),.:;?]}\u2046\u3001\u3002\u3009\u300B\u300D\u300F\u3011\u3015\u3019\u301C\u301F\uFD3F\uFE36\uFE3A"
    u"\uFE40\uFE42\uFE44\uFE5A\uFE5E\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D";

const SwfGlyph* FindGlyph(const SwfFontCharacter& font, int32_t ch)
{
    const int32_t* index = font.codeToGlyph.FindValue(ch);
    if (index == nullptr || *index < 0 || size_t(*index) >= font.glyphs.size()) return nullptr;
    return font.glyphs[size_t(*index)].get();
}

float LetterSpacingTwips(float pixels) { return std::isnan(pixels) ? 0.0f : std::trunc(pixels * 20.0f); }

}  // namespace

// ---- break rule ----

bool TextFieldObject::IsBreakAllowed(std::u16string_view text, int32_t index)
{
    if (index < 1 || index >= int32_t(text.size())) return true;
    const char16_t p = text[size_t(index) - 1];
    const char16_t c = text[size_t(index)];
    if ((p >= 0xD800 && p <= 0xDBFF && c >= 0xDC00 && c <= 0xDFFF) || c == u' ') return false;
    if (p == u' ' || p == u'-') return true;
    if (p < 0x2300 && c < 0x2300) return false;
    if (InSet(p, kOpening)) return false;
    if (InSet(c, kClosing)) return false;
    return true;
}

int32_t TextFieldObject::NextCharBoundary(std::u16string_view text, int32_t index)
{
    const size_t i = size_t(index);
    if (i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        return index + 2;
    return index + 1;
}

// ---- advances ----

int32_t TextFieldObject::GetKerningAdjust(const SwfFontCharacter& font, int32_t left, int32_t right)
{
    if (font.kerning.IsEmpty()) return 0;
    const int32_t* value = font.kerning.FindValue(SwfFontCharacter::KerningKey(uint32_t(left), uint32_t(right)));
    return value ? int32_t(int16_t(*value)) : 0;
}

float TextFieldObject::MeasureEmbeddedAdvance(const SwfFontCharacter& font, int32_t ch, int32_t next, float size) const
{
    const SwfGlyph* glyph = FindGlyph(font, ch);
    if (glyph == nullptr) return 0;
    const float em = font.unitsPerEm;
    float a = glyph->advance;
    if (a == 0 && !font.hasLayout) {
        const float w = float(glyph->bounds.xMax) - float(glyph->bounds.xMin);
        a = glyph->bounds.xMax >= glyph->bounds.xMin && w > 0 ? w : em * 0.5f;
    }
    if (next >= 0 && !IsLineEnd(char16_t(next)) && kerning != 0) a += float(GetKerningAdjust(font, ch, next));
    float r = std::trunc(size / em * a);
    if (font.smallText && r > 0) r = std::ceil(r / 20.0f) * 20.0f;
    return r + LetterSpacingTwips(letterSpacing);
}

float TextFieldObject::MeasureDeviceAdvance(int32_t ch, float size, int32_t next)
{
    if (deviceFontProvider == nullptr) return std::numeric_limits<float>::quiet_NaN();
    const float v = deviceFontProvider->MeasureGlyphAdvance(fontName, bold != 0, italic != 0, size * 0.05f, ch, next);
    if (std::isnan(v)) return v;
    return ApplyDeviceLetterSpacing(v) * 20.0f;
}

float TextFieldObject::ApplyDeviceLetterSpacing(float advance) const
{
    if (!std::isfinite(letterSpacing)) return advance;
    const float sum = advance + std::nearbyint(letterSpacing);
    return sum > 0 ? sum : advance;
}

float TextFieldObject::FallbackAdvance(int32_t ch)
{
    const SwfFontCharacter* font = GetFont().get();
    if (font == nullptr && deviceFontProvider != nullptr) {
        const float v =
            deviceFontProvider->MeasureGlyphAdvance(fontName, bold != 0, italic != 0, float(fontSize) * 0.05f, ch, -1);
        if (!std::isnan(v)) return v * 20.0f;
    }
    if (IsLayoutFont(font)) {
        const SwfGlyph* glyph = FindGlyph(*font, ch);
        if (glyph == nullptr) return 0.33f * float(fontSize);
        float a = glyph->advance;
        if (a == 0) {
            const float w = float(glyph->bounds.xMax) - float(glyph->bounds.xMin);
            a = glyph->bounds.xMax >= glyph->bounds.xMin && w > 0 ? w : font->unitsPerEm * 0.5f;
        }
        return a * float(fontSize) / font->unitsPerEm;
    }
    const float size = float(std::max(1, fontSize));
    return StringUtil::IsWhiteSpace(char16_t(ch)) ? 0.33f * size : 0.5f * size;
}

float TextFieldObject::MeasureAdvance(int32_t ch, int32_t next)
{
    const SwfFontCharacter* font = GetFont().get();
    if (font == nullptr) {
        const float v = MeasureDeviceAdvance(ch, float(fontSize), next);
        if (!std::isnan(v)) return v;
    } else if (IsLayoutFont(font)) {
        return MeasureEmbeddedAdvance(*font, ch, next, float(fontSize));
    }
    return FallbackAdvance(ch) + LetterSpacingTwips(letterSpacing);
}

float TextFieldObject::MeasureAdvanceIn(const SwfFontCharacter* font, int32_t ch, int32_t next, float size)
{
    if (IsLayoutFont(font)) return MeasureEmbeddedAdvance(*font, ch, next, size);
    const SwfFontCharacter* own = GetFont().get();
    if (own == nullptr) {
        const float v = MeasureDeviceAdvance(ch, size, next);
        if (!std::isnan(v)) return v;
    } else if (IsLayoutFont(own)) {
        return MeasureEmbeddedAdvance(*own, ch, next, size);
    }
    const float scale = fontSize > 0 ? size / float(fontSize) : 1.0f;
    return FallbackAdvance(ch) * scale + LetterSpacingTwips(letterSpacing);
}

float TextFieldObject::MeasureCharAt(std::u16string_view shown, const std::vector<FontPtr>* fonts,
                                     const std::vector<float>* sizes, int32_t index, int32_t limit)
{
    const size_t i = size_t(index);
    const SwfFontCharacter* font = fonts ? (*fonts)[i].get() : GetFont().get();
    const float size = sizes ? (*sizes)[i] : float(fontSize);
    int32_t next = -1;
    if (index + 1 < limit && i + 1 < shown.size() && (!fonts || (*fonts)[i + 1] == (*fonts)[i])) next = shown[i + 1];
    return MeasureAdvanceIn(font, shown[i], next, size);
}

float TextFieldObject::DistanceToNextTab(float x, const std::vector<int32_t>* stops) const
{
    if (stops != nullptr && !stops->empty()) {
        for (int32_t s : *stops)
            if (float(s) > x) return std::max(0.0f, float(s) - x);
        return 0;
    }
    double t = 0;
    const SwfFontCharacter* font = GetFont().get();
    double height = 0;
    if (IsLayoutFont(font) && font->hasLayout)
        height = (double(font->ascent) + double(font->descent)) * double(fontSize) / double(font->unitsPerEm);
    if (height > 0) {
        t = std::nearbyint(height * 1.979);
    } else {
        const double s = fontSize < 2 ? 1.0 : double(fontSize);
        t = std::trunc(s / 20.0 * 2.7 * 20.0);
    }
    if (t <= 0) return 0;
    const double d = std::max(0.0, std::trunc(double(x)));
    return float(d + t - std::fmod(d, t) - double(x));
}

float TextFieldObject::MeasureRange(const BreakTables& tables, std::u16string_view shown, int32_t start, int32_t end)
{
    if (start >= end) return 0;
    const size_t last = size_t(end) - 1;
    if (!tables.hasTab) return tables.cumulative[last] - tables.cumulative[size_t(start)] + tables.advance[last];
    const std::vector<int32_t>* stops = tabStops.has_value() ? &*tabStops : nullptr;
    float w = 0;
    for (int32_t k = start; k < end; ++k) {
        const char16_t c = shown[size_t(k)];
        if (c == u'\t') w += DistanceToNextTab(w, stops) + tables.letterSpacing;
        else if (IsLineEnd(c)) continue;
        else if (size_t(k) == last) w += tables.advance[last];
        else w += MeasureCharAt(shown, tables.fonts, tables.sizes, k, end);
    }
    return w;
}

// ---- line metrics ----

void TextFieldObject::GetFontLineMetrics(const SwfFontCharacter* font, float size, float& ascent, float& descent)
{
    if (IsLayoutFont(font) && font->hasLayout) {
        ascent = std::trunc(float(font->ascent) * size / font->unitsPerEm);
        descent = std::trunc(float(font->descent) * size / font->unitsPerEm);
        return;
    }
    if (font != nullptr || GetFont() != nullptr) {
        ascent = size;
        descent = 0;
        return;
    }
    std::u16string name = StringUtil::Trim(fontName);
    if (name.empty()) name = u"_sans";
    float ra = 0, rd = 0;
    if (deviceFontProvider != nullptr &&
        deviceFontProvider->GetLineMetrics(Rendering::DeviceFontNames::Resolve(name), bold != 0, italic != 0, ra, rd)) {
        ascent = std::nearbyint(size / 20.0f * ra) * 20.0f;
        descent = std::nearbyint(size / 20.0f * rd) * 20.0f;
        return;
    }
    ascent = size;
    descent = 0;
}

bool TextFieldObject::GetEmbeddedLineMetrics(float& ascent, float& descent) const
{
    const SwfFontCharacter* font = GetFont().get();
    if (!IsLayoutFont(font) || !font->hasLayout) {
        ascent = descent = 0;
        return false;
    }
    ascent = std::trunc(float(font->ascent) * float(fontSize) / font->unitsPerEm);
    descent = std::trunc(float(font->descent) * float(fontSize) / font->unitsPerEm);
    return true;
}

void TextFieldObject::GetRangeLineMetrics(std::u16string_view shown, const std::vector<FontPtr>* fonts,
                                          const std::vector<float>* sizes, const std::vector<float>* leadings,
                                          int32_t begin, int32_t end, float& ascent, float& descent,
                                          float& leadingOut, int32_t paragraphStart)
{
    const int32_t length = int32_t(shown.size());
    const SwfFontCharacter* fieldFont = useEmbeddedFonts != 0 ? embeddedFont.get() : nullptr;
    const auto fontAt = [&](int32_t k) { return fonts ? (*fonts)[size_t(k)].get() : fieldFont; };
    const auto sizeAt = [&](int32_t k) { return sizes ? (*sizes)[size_t(k)] : float(fontSize); };
    if (!fonts && !sizes && !leadings) {
        GetFontLineMetrics(fieldFont, float(fontSize), ascent, descent);
        leadingOut = float(leading);
        return;
    }
    const int32_t from = std::max(begin, 0), to = std::min(length, end);
    if (from >= to) {
        if (length == 0) {
            GetFontLineMetrics(fieldFont, float(fontSize), ascent, descent);
            leadingOut = float(leading);
        } else {
            GetFontLineMetrics(fontAt(length - 1), sizeAt(length - 1), ascent, descent);
            leadingOut = leadings ? (*leadings)[size_t(length) - 1] : float(leading);
        }
        ascent = std::max(ascent, 0.0f);
        descent = std::max(descent, 0.0f);
        return;
    }
    constexpr float lowest = -std::numeric_limits<float>::infinity();
    ascent = descent = lowest;
    float bestLeading = leadings ? lowest : float(leading);
    const SwfFontCharacter* lastFont = nullptr;
    float lastSize = -1, a = 0, d = 0;
    for (int32_t k = from; k < to; ++k) {
        const SwfFontCharacter* f = fontAt(k);
        const float s = sizeAt(k);
        // Runs of one font and size are the rule; measure each once.
        if (k == from || f != lastFont || s != lastSize) {
            GetFontLineMetrics(f, s, a, d);
            lastFont = f;
            lastSize = s;
        }
        ascent = std::max(ascent, a);
        descent = std::max(descent, d);
        if (leadings) bestLeading = std::max(bestLeading, (*leadings)[size_t(k)]);
    }
    if (leadings) {
        // The leading of the paragraph's first character.
        int32_t p = paragraphStart >= 0 && paragraphStart <= from ? paragraphStart : from;
        if (paragraphStart < 0)
            while (p > 0 && !IsLineEnd(shown[size_t(p) - 1])) --p;
        bestLeading = (*leadings)[size_t(p)];
    }
    leadingOut = bestLeading == lowest ? float(leading) : bestLeading;
}

// ---- line breaking ----

std::vector<TextLineBox> TextFieldObject::BreakLines(std::u16string_view shown, float availableWidth)
{
    const int32_t length = int32_t(shown.size());
    const float ls = std::isnan(letterSpacing) ? 0.0f : letterSpacing * 20.0f;
    const float block = (bullet != 0 ? 720.0f : 0.0f) + float(std::max(0, blockIndent));
    const std::optional<std::vector<float>> sizes = GetCharacterSizes();
    const std::optional<std::vector<FontPtr>> fonts = GetCharacterFonts();
    const std::optional<std::vector<float>> leadings = GetCharacterLeadings();
    // The per-character lists belong to the field's text; a password field shows as many
    // characters.
    const std::vector<float>* sizeList = sizes && int32_t(sizes->size()) == length ? &*sizes : nullptr;
    const std::vector<FontPtr>* fontList = fonts && int32_t(fonts->size()) == length ? &*fonts : nullptr;
    const std::vector<float>* leadingList = leadings && int32_t(leadings->size()) == length ? &*leadings : nullptr;
    const std::vector<int32_t>* stops = tabStops.has_value() ? &*tabStops : nullptr;

    // Kept between calls so that laying out a long text again does not allocate.
    static thread_local BreakTables tables;
    tables.advance.assign(size_t(length) + 1, 0.0f);
    tables.cumulative.assign(size_t(length) + 1, 0.0f);
    tables.contentEnd.assign(size_t(length) + 1, 0);
    tables.nextBreak.assign(size_t(length) + 1, length);
    tables.hasTab = false;
    tables.fonts = fontList;
    tables.sizes = sizeList;
    tables.letterSpacing = ls;

    const SwfFontCharacter* fieldFont = GetFont().get();
    int32_t paragraph = 0;
    for (int32_t j = 0; j < length; ++j) {
        const size_t u = size_t(j);
        const char16_t ch = shown[u];
        if (ch == u'\t') {
            const float a = DistanceToNextTab(tables.cumulative[u] - tables.cumulative[size_t(paragraph)], stops) + ls;
            tables.advance[u] = a;
            tables.cumulative[u + 1] = tables.cumulative[u] + a;
            tables.contentEnd[u + 1] = j + 1;
            tables.hasTab = true;
        } else if (IsLineEnd(ch)) {
            tables.cumulative[u + 1] = tables.cumulative[u];
            tables.contentEnd[u + 1] = tables.contentEnd[u];
            paragraph = j + 1;
        } else {
            float kerned, plain;
            if (sizeList || fontList) {
                const SwfFontCharacter* font = fontList ? (*fontList)[u].get() : fieldFont;
                const float size = sizeList ? (*sizeList)[u] : float(fontSize);
                int32_t next = -1;
                if (j + 1 < length && (!fontList || (*fontList)[u + 1] == (*fontList)[u])) next = shown[u + 1];
                plain = MeasureAdvanceIn(font, ch, -1, size);
                kerned = next >= 0 && !(IsLayoutFont(font) && kerning == 0) ? MeasureAdvanceIn(font, ch, next, size)
                                                                            : plain;
            } else {
                const int32_t next = j + 1 < length ? shown[u + 1] : -1;
                plain = MeasureAdvance(ch, -1);
                kerned = next >= 0 && !(IsLayoutFont(fieldFont) && kerning == 0) ? MeasureAdvance(ch, next) : plain;
            }
            tables.advance[u] = plain;
            tables.cumulative[u + 1] = tables.cumulative[u] + kerned;
            tables.contentEnd[u + 1] = ch == u' ' ? tables.contentEnd[u] : j + 1;
        }
    }
    for (int32_t d = length; d >= 1; --d)
        tables.nextBreak[size_t(d) - 1] = d == length || IsBreakAllowed(shown, d) ? d : tables.nextBreak[size_t(d)];

    const auto width = [&](int32_t s, int32_t e) { return MeasureRange(tables, shown, s, e); };
    const bool anyPerCharacter = sizeList || fontList || leadingList;
    float plainAscent = 0, plainDescent = 0;
    if (!anyPerCharacter) GetFontLineMetrics(useEmbeddedFonts != 0 ? embeddedFont.get() : nullptr, float(fontSize),
                                             plainAscent, plainDescent);

    // Asking every line for its alignment would walk the spans once per line.
    bool mayJustify = align == 3;
    if (!mayJustify && SpansCurrent())
        for (const SpanPtr& span : spans_) mayJustify = mayJustify || (span->hasAlign && span->align == 3);

    std::vector<TextLineBox> lines;
    int32_t e = 0;
    while (true) {
        int32_t l = e;
        while (l < length && !IsLineEnd(shown[size_t(l)])) ++l;
        const bool endsWithBreak = l < length;
        const int32_t afterParagraph = endsWithBreak ? l + 1 : l;
        const int32_t paragraphStart = e;
        bool first = true;
        while (true) {
            const float xOffset = (first ? float(indent) : 0.0f) + block;
            const float space = availableWidth - xOffset;
            const auto fits = [&](int32_t end) { return width(e, tables.contentEnd[size_t(end)]) <= space; };
            int32_t u, m;
            if (wordWrap == 0 || e == l) {
                u = l;
                m = afterParagraph;
            } else {
                int32_t c = std::min(tables.nextBreak[size_t(e)], l);
                if (fits(c)) {
                    while (c < l) {
                        const int32_t further = std::min(tables.nextBreak[size_t(c)], l);
                        if (!fits(further)) break;
                        c = further;
                    }
                    u = c;
                    m = c >= l ? afterParagraph : c;
                } else {
                    int32_t best = -1;
                    for (int32_t v = NextCharBoundary(shown, e); v <= c; v = NextCharBoundary(shown, v)) {
                        if (!fits(v)) break;
                        best = v;
                    }
                    u = best > e ? best : std::min(NextCharBoundary(shown, e), l);
                    m = u >= l ? afterParagraph : u;
                }
            }

            TextLineBox line;
            line.start = e;
            line.nextStart = m;
            line.end = u;
            const int32_t visibleEnd = tables.contentEnd[size_t(u)];
            const float visible = width(e, visibleEnd);
            if (mayJustify && u != l && GetAlignmentAt(e) == 3) {
                int32_t spaces = 0;
                for (int32_t k = e; k < visibleEnd; ++k) spaces += shown[size_t(k)] == u' ';
                const float r = space - visible;
                line.justifyExtra = spaces > 0 && r > 0 ? std::trunc(r / float(spaces)) : 0.0f;
            }
            if (anyPerCharacter) {
                GetRangeLineMetrics(shown, fontList, sizeList, leadingList, e, m, line.ascent, line.descent,
                                    line.leading, paragraphStart);
            } else {
                line.ascent = plainAscent;
                line.descent = plainDescent;
                line.leading = float(leading);
            }
            line.fontSize = float(fontSize);
            if (sizeList) {
                float largest = 0;
                for (int32_t k = std::max(e, 0); k < std::min(m, length); ++k)
                    largest = std::max(largest, (*sizeList)[size_t(k)]);
                if (largest > 0) line.fontSize = largest;
            }
            line.width = visible + block;
            line.xOffset = xOffset;
            line.fullWidth = width(e, u);
            lines.push_back(line);

            if (u >= l) break;
            e = u;
            first = false;
        }
        if (!endsWithBreak) break;
        e = l + 1;
    }
    return lines;
}

// ---- extent and height ----

float TextFieldObject::MeasureTextExtent(float availableWidth, const std::vector<float>& widths,
                                         const std::vector<float>& offsets) const
{
    const size_t n = std::min(widths.size(), offsets.size());
    if (n == 0) return 0;
    float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < n; ++i) {
        float shift = 0;
        if (bullet == 0) {
            const float f = availableWidth - offsets[i] - widths[i];
            if (f > 0) {
                if (align == 1) shift = f;
                else if (align == 2) shift = std::trunc(f) / 2.0f;
            }
        }
        const float x = offsets[i] + shift;
        lo = std::min(lo, x);
        hi = std::max(hi, x + widths[i]);
    }
    const float extent = hi - lo;
    return extent > 0 ? extent : 0.0f;
}

float TextFieldObject::GetTextBlockHeight(const std::vector<TextLineBox>& lines, std::u16string_view shown) const
{
    size_t n = lines.size();
    if (input == 0) {
        if (shown.empty()) return 0;
        if (n > 1 && IsLineEnd(shown.back())) --n;
    }
    float sum = 0;
    for (size_t i = 0; i < n; ++i) sum += lines[i].ascent + lines[i].descent + lines[i].leading;
    if (n > 1) sum -= lines[n - 1].leading;
    return std::max(0.0f, sum) * 0.05f;
}

float TextFieldObject::SnapToPixel(float x, bool snap, float scale)
{
    if (snap && std::isfinite(scale) && scale > 1e-6f) return std::floor((x - 0.05f) * scale + 0.0001f) / scale;
    return x - 0.05f;
}

// ---- the field's own layout ----

void TextFieldObject::LayoutOwnLines()
{
    float ascent = 0, descent = 0;
    const bool metrics = GetEmbeddedLineMetrics(ascent, descent);
    const float lineH = std::max(1.0f, metrics ? float(leading) + ascent + descent : float(leading + fontSize));
    const float w = rect.xMax < rect.xMin ? 0.0f : float(int64_t(rect.xMax) - int64_t(rect.xMin));
    const float aspect = GetDeviceTextAspect();
    const float available = std::max(0.0f, (w - 80.0f) / aspect - float(leftMargin) - float(rightMargin));
    const std::u16string shown = GetDisplayedText();
    const size_t length = shown.size();

    bool rich = false;
    if (SpansCurrent() && !text_.empty())
        rich = GetCharacterSizes().has_value() || GetCharacterFonts().has_value() ||
               GetCharacterLeadings().has_value();

    const bool endsWithBreak = length > 0 && IsLineEnd(shown.back());
    const auto plainHeight = [&](int32_t n) {
        float s = 0;
        if (input == 0) {
            if (length == 0) return 0.0f;
            if (endsWithBreak) --n;
        }
        if (n >= 2) s = float(leading);
        return std::max(0.0f, float(n) * lineH - s) * 0.05f;
    };

    std::vector<float> widths, offsets;
    if (rich || wordWrap != 0) {
        const std::vector<TextLineBox> lines = BreakLines(shown, available);
        const float block = (bullet != 0 ? 720.0f : 0.0f) + float(std::max(0, blockIndent));
        widths.reserve(lines.size());
        offsets.reserve(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            const TextLineBox& line = lines[i];
            if (input == 0 && i + 1 == lines.size() && i > 0 && line.start == line.end) continue;
            offsets.push_back(line.xOffset);
            widths.push_back(align != 0 ? line.width - block : line.fullWidth);
        }
        const float extent = MeasureTextExtent(available, widths, offsets) * 0.05f * aspect;
        float height = -1;
        if (metrics && !rich) height = plainHeight(int32_t(lines.size()));
        else if (metrics) height = GetTextBlockHeight(lines, shown);
        lineTops.clear();
        lineBottoms.clear();
        if (rich) {
            lineTops.reserve(lines.size() + 1);
            lineBottoms.reserve(lines.size());
            float sum = 0;
            for (const TextLineBox& line : lines) {
                lineTops.push_back(sum * 0.05f);
                lineBottoms.push_back((sum + line.ascent + line.descent) * 0.05f);
                sum += line.ascent + line.descent + line.leading;
            }
            lineTops.push_back(sum * 0.05f);
        }
        FinishLayout(extent, lineH * 0.05f, int32_t(lines.size()), height);
        return;
    }

    lineTops.clear();
    lineBottoms.clear();
    const std::vector<int32_t>* stops = tabStops.has_value() ? &*tabStops : nullptr;
    const bool trimTrailing = align != 0 && GetMovieVersion(9) > 7;
    float x = 0, visible = 0;
    int32_t count = 1;
    bool recorded = false;
    for (size_t i = 0; i < length; ++i) {
        const char16_t ch = shown[i];
        if (IsLineEnd(ch)) {
            widths.push_back(trimTrailing ? visible : x);
            offsets.push_back(float(indent));
            recorded = true;
            ++count;
            x = visible = 0;
            continue;
        }
        if (ch == u'\t') x += DistanceToNextTab(x, stops);
        else x += MeasureAdvance(ch, i + 1 < length ? int32_t(shown[i + 1]) : -1);
        if (ch != u' ') visible = x;
    }
    if (input != 0 || !recorded || !endsWithBreak) {
        widths.push_back(trimTrailing ? visible : x);
        offsets.push_back(float(indent));
    }
    const float extent = MeasureTextExtent(available, widths, offsets) * 0.05f * aspect;
    FinishLayout(extent, lineH * 0.05f, count, metrics ? plainHeight(count) : -1.0f);
}
