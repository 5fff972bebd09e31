// The span form of a field's formatted text: ranges with a face, colour, size, style, link,
// alignment and leading, read quickly from HTML or made from the text model's runs, and the
// per-character lists that layout and the renderers ask of them.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/number/Double.h"
#include "base/text/StringUtil.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/UnicodeTables.h"
#include "display/text/FlashTextModel.h"
#include "display/text/HtmlTag.h"
#include "display/text/TextFieldObject.h"
#include "swf/font/SwfFontCharacter.h"

namespace {

bool IsNameUnit(char16_t c) { return c == u'_' || Char::IsLetterOrDigit(c); }

char16_t FoldUp(char16_t c)
{
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c < 128) return c;
    return SwfCaseMapping::ToUpper(c);
}

bool NamesEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldUp(a[i]) != FoldUp(b[i])) return false;
    return true;
}

std::u16string Lower(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out) c = Char::ToLower(c);
    return out;
}

// The clamped range [max(start, 0), min(end, length)) of a span, empty when start >= end.
std::pair<int32_t, int32_t> Clamped(const TextFieldObject::HtmlSpan& span, int32_t length)
{
    return {std::max(span.start, 0), std::min(span.end, length)};
}

}  // namespace

std::u16string TextFieldObject::ParseHtmlIntoSpans(std::u16string_view html, bool multilineBreaks,
                                                   std::vector<SpanPtr>* spansOut)
{
    std::u16string out;
    out.reserve(html.size());
    std::vector<std::pair<std::u16string, SpanPtr>> open;
    // Open elements per name, so that a closing tag with nothing to close skips the stack.
    std::unordered_map<std::u16string, int32_t> openCounts;
    bool paragraphSeen = false;
    const size_t n = html.size();
    // Once no ">" follows some position, none follows any later one: each "<" of a text
    // full of them must not search to the end again.
    size_t noCloseFrom = n;
    size_t i = 0;
    while (i < n) {
        const char16_t c = html[i];
        if (c == u'&') {
            // A reference is at most 13 characters, ";" included.
            const size_t semi = html.substr(0, std::min(n, i + 13)).find(u';', i + 1);
            if (semi != std::u16string_view::npos && semi > i + 1) {
                const std::u16string_view reference = html.substr(i, semi - i + 1);
                std::u16string decoded = Display::HtmlText::DecodeEntities(reference);
                if (decoded != reference) {
                    out += decoded;
                    i = semi + 1;
                    continue;
                }
            }
            out.push_back(u'&');
            ++i;
            continue;
        }
        if (c == u'<') {
            const size_t close = i + 1 >= noCloseFrom ? std::u16string_view::npos : html.find(u'>', i + 1);
            if (close == std::u16string_view::npos) {
                noCloseFrom = std::min(noCloseFrom, i + 1);
                out.push_back(u'<');
                ++i;
                continue;
            }
            const std::u16string_view inside = html.substr(i + 1, close - i - 1);
            size_t p = 0;
            while (p < inside.size() && StringUtil::IsWhiteSpace(inside[p])) ++p;
            bool closing = false;
            if (p < inside.size() && inside[p] == u'/') {
                closing = true;
                ++p;
                while (p < inside.size() && StringUtil::IsWhiteSpace(inside[p])) ++p;
            }
            const size_t nameStart = p;
            while (p < inside.size() && IsNameUnit(inside[p])) ++p;
            const std::u16string name = Lower(inside.substr(nameStart, p - nameStart));
            i = close + 1;

            if (closing) {
                if (name == u"p") {
                    if (multilineBreaks && paragraphSeen) out.push_back(u'\n');
                } else if (name == u"li") {
                    if (multilineBreaks) out.push_back(u'\n');
                }
            } else if (name == u"p") {
                paragraphSeen = true;
            } else if (name == u"br" || name == u"sbr") {
                if (multilineBreaks) out.push_back(u'\n');
            } else if (name == u"li") {
                if (multilineBreaks && !out.empty() && out.back() != u'\n') out.push_back(u'\n');
            }

            if (spansOut == nullptr || name.empty()) continue;
            if (closing) {
                auto counted = openCounts.find(name);
                if (counted == openCounts.end() || counted->second == 0) continue;
                for (size_t k = open.size(); k-- > 0;) {
                    if (open[k].first != name) continue;
                    for (size_t j = k; j < open.size(); ++j) {
                        open[j].second->end = int32_t(out.size());
                        --openCounts[open[j].first];
                    }
                    open.resize(k);
                    break;
                }
                continue;
            }
            if (name != u"b" && name != u"strong" && name != u"i" && name != u"em" && name != u"u" &&
                name != u"font" && name != u"a")
                continue;
            std::u16string_view attributes = inside.substr(p);
            while (!attributes.empty() && StringUtil::IsWhiteSpace(attributes.front())) attributes.remove_prefix(1);
            while (!attributes.empty() && StringUtil::IsWhiteSpace(attributes.back())) attributes.remove_suffix(1);
            if (!attributes.empty() && attributes.back() == u'/') attributes.remove_suffix(1);
            auto span = std::make_shared<HtmlSpan>();
            if (!open.empty()) {
                const HtmlSpan& parent = *open.back().second;
                span->face = parent.face;
                span->color = parent.color;
                span->size = parent.size;
                span->sizeDelta = parent.sizeDelta;
                span->bold = parent.bold;
                span->italic = parent.italic;
                span->underline = parent.underline;
                span->href = parent.href;
                span->target = parent.target;
            }
            span->start = int32_t(out.size());
            span->end = -1;
            ApplyTagToSpan(name, attributes, *span);
            ++openCounts[name];
            open.emplace_back(name, span);
            spansOut->push_back(span);
            continue;
        }
        out.push_back(c);
        ++i;
    }
    if (spansOut != nullptr)
        for (const SpanPtr& span : *spansOut)
            if (span->end < 0 || span->end > int32_t(out.size())) span->end = int32_t(out.size());
    return out;
}

void TextFieldObject::ParseSpans(std::u16string_view html, bool multilineBreaks, std::vector<SpanPtr>& spansOut)
{
    if (html.empty()) return;
    ParseHtmlIntoSpans(html, multilineBreaks, &spansOut);
}

std::vector<std::pair<std::u16string, std::u16string>> TextFieldObject::ParseTagAttributes(std::u16string_view text)
{
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    const size_t n = text.size();
    size_t i = 0;
    const auto skipSpace = [&] {
        while (i < n && StringUtil::IsWhiteSpace(text[i])) ++i;
    };
    const auto isName = [](char16_t c) { return c == u'-' || c == u'_' || Char::IsLetterOrDigit(c); };
    while (true) {
        skipSpace();
        if (i >= n) break;
        const size_t nameStart = i;
        while (i < n && isName(text[i])) ++i;
        if (i == nameStart) {
            ++i;
            continue;
        }
        std::u16string name(text.substr(nameStart, i - nameStart));
        skipSpace();
        std::u16string value;
        if (i < n && text[i] == u'=') {
            ++i;
            skipSpace();
            if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
                const char16_t quote = text[i++];
                const size_t valueStart = i;
                while (i < n && text[i] != quote) ++i;
                value = Display::HtmlText::DecodeEntities(text.substr(valueStart, i - valueStart));
                if (i < n) ++i;
            } else {
                const size_t valueStart = i;
                while (i < n && !StringUtil::IsWhiteSpace(text[i])) ++i;
                value = Display::HtmlText::DecodeEntities(text.substr(valueStart, i - valueStart));
            }
        }
        auto existing = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return NamesEqual(p.first, name); });
        if (existing != pairs.end()) existing->second = std::move(value);
        else pairs.emplace_back(std::move(name), std::move(value));
    }
    return pairs;
}

std::optional<std::u16string> TextFieldObject::FindAttribute(
    const std::vector<std::pair<std::u16string, std::u16string>>& pairs, std::u16string_view name)
{
    for (const auto& pair : pairs)
        if (NamesEqual(pair.first, name)) return pair.second;
    return std::nullopt;
}

void TextFieldObject::ApplyTagToSpan(std::u16string_view name, std::u16string_view attributes, HtmlSpan& span)
{
    if (name == u"b" || name == u"strong") {
        span.bold = true;
    } else if (name == u"i" || name == u"em") {
        span.italic = true;
    } else if (name == u"u") {
        span.underline = true;
    } else if (name == u"font") {
        const auto pairs = ParseTagAttributes(attributes);
        if (auto face = FindAttribute(pairs, u"face")) span.face = std::move(*face);
        if (auto color = FindAttribute(pairs, u"color")) {
            int32_t value = 0;
            if (ParseHtmlColor(*color, value)) span.color = value;
        }
        if (auto size = FindAttribute(pairs, u"size")) {
            double number = 0;
            if (Double::TryParse(*size, number)) {
                const std::u16string trimmed = StringUtil::Trim(*size);
                const bool relative = !trimmed.empty() && (trimmed[0] == u'+' || trimmed[0] == u'-');
                if (relative) {
                    if (span.size >= 0) span.size = std::max(0.0f, float(span.size + number));
                    else span.sizeDelta = float(span.sizeDelta + number);
                } else {
                    span.size = float(number);
                }
            }
        }
    } else if (name == u"a") {
        const auto pairs = ParseTagAttributes(attributes);
        if (auto href = FindAttribute(pairs, u"href")) {
            span.href = std::move(*href);
            span.underline = true;
            if (span.color < 0) span.color = 0x0000FF;
        }
        if (auto target = FindAttribute(pairs, u"target")) span.target = std::move(*target);
    }
}

bool TextFieldObject::ParseHtmlColor(std::u16string_view text, int32_t& color)
{
    std::u16string trimmed = StringUtil::Trim(text);
    std::u16string_view v = trimmed;
    if (!v.empty() && v[0] == u'#') v.remove_prefix(1);
    if (v.size() >= 2 && v[0] == u'0' && (v[1] == u'x' || v[1] == u'X')) v.remove_prefix(2);
    const auto isSpace = [](char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); };
    while (!v.empty() && isSpace(v.front())) v.remove_prefix(1);
    while (!v.empty() && isSpace(v.back())) v.remove_suffix(1);
    if (v.empty()) return false;
    uint64_t value = 0;
    int significant = 0;
    for (char16_t c : v) {
        int digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else return false;
        if (significant == 0 && digit == 0) continue;
        if (++significant > 8) return false;
        value = value << 4 | uint64_t(digit);
    }
    color = int32_t(value & 0xFFFFFFu);
    return true;
}

void TextFieldObject::SetSpansFromRuns(const std::vector<Display::FlashTextRun>* runs)
{
    const auto clearSpans = [&] {
        if (!spans_.empty()) SetSpans(nullptr);
    };
    if (runs == nullptr || runs->empty()) {
        clearSpans();
        return;
    }
    const Display::FlashRunFormat& first = *runs->front().format;
    const auto sameLeading = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    bool alike = true;
    for (const Display::FlashTextRun& run : *runs) {
        const Display::FlashRunFormat& f = *run.format;
        if (!Display::FlashRunFormat::SameFont(first, &f) || f.bold != first.bold || f.italic != first.italic ||
            f.underline != first.underline || !sameLeading(f.leading, first.leading) || f.url != first.url ||
            f.align != first.align) {
            alike = false;
            break;
        }
    }
    if (alike) {
        clearSpans();
        return;
    }
    std::vector<SpanPtr> made;
    made.reserve(runs->size());
    int32_t position = 0;
    for (const Display::FlashTextRun& run : *runs) {
        const Display::FlashRunFormat& f = *run.format;
        auto span = std::make_shared<HtmlSpan>();
        span->start = position;
        position += std::max(run.count, 0);
        span->end = position;
        span->face = f.font;
        span->color = int32_t(f.color & 0xFFFFFFu);
        span->size = float(f.size);
        span->bold = f.bold;
        span->italic = f.italic;
        span->underline = f.underline;
        if (!f.url.empty()) span->href = f.url;
        if (!f.target.empty()) span->target = f.target;
        span->explicitStyle = true;
        span->align = uint8_t(Display::FlashRunFormat::AlignCode(f.align));
        span->hasAlign = true;
        span->leading = std::isfinite(f.leading) ? float(std::nearbyint(f.leading * 20.0)) : 0.0f;
        made.push_back(std::move(span));
    }
    spans_ = std::move(made);
    spanText_ = text_;
    colorCacheValid_ = false;
    ++formatGeneration_;
    InvalidateLayout();
}

void TextFieldObject::SetSpans(const std::vector<SpanPtr>* spans)
{
    if (spans != nullptr) spans_ = *spans;
    else spans_.clear();
    spanText_ = text_;
    ++formatGeneration_;
    colorCacheValid_ = false;
    InvalidateLayout();
}

bool TextFieldObject::SpansCurrent() const { return !spans_.empty() && spanText_.has_value() && *spanText_ == text_; }

std::shared_ptr<const std::vector<uint32_t>> TextFieldObject::GetCharacterColors()
{
    if (!SpansCurrent()) return nullptr;
    if (colorCacheValid_ && colorCacheTextColor_ == textColor) return colorCache_;
    const int32_t length = int32_t(text_.size());
    std::shared_ptr<std::vector<uint32_t>> list;
    for (const SpanPtr& span : spans_) {
        const auto [from, to] = Clamped(*span, length);
        if (from >= to) continue;
        if (!list) {
            if (span->color < 0) continue;
            list = std::make_shared<std::vector<uint32_t>>(size_t(length), textColor);
        }
        uint32_t value = textColor;
        if (span->color >= 0) {
            const uint32_t rgb = uint32_t(span->color);
            value = (textColor & 0xFF000000u) | (rgb >> 16 & 0xFFu) | (rgb & 0xFF00u) | (rgb & 0xFFu) << 16;
        }
        std::fill(list->begin() + from, list->begin() + to, value);
    }
    colorCache_ = list;
    colorCacheTextColor_ = textColor;
    colorCacheValid_ = true;
    return colorCache_;
}

std::optional<std::vector<float>> TextFieldObject::GetCharacterSizes() const
{
    if (!SpansCurrent() || text_.empty()) return std::nullopt;
    const int32_t length = int32_t(text_.size());
    std::optional<std::vector<float>> list;
    for (const SpanPtr& span : spans_) {
        if (!(span->size >= 0) && span->sizeDelta == 0) continue;
        const auto [from, to] = Clamped(*span, length);
        if (from >= to) continue;
        float value = span->size >= 0 ? span->size * 20.0f : span->sizeDelta * 20.0f + float(fontSize);
        value = std::clamp(value, 20.0f, 10240.0f);
        if (!list) list.emplace(size_t(length), float(fontSize));
        std::fill(list->begin() + from, list->begin() + to, value);
    }
    return list;
}

std::optional<std::vector<float>> TextFieldObject::GetCharacterLeadings() const
{
    if (!SpansCurrent() || text_.empty()) return std::nullopt;
    const int32_t length = int32_t(text_.size());
    std::optional<std::vector<float>> list;
    for (const SpanPtr& span : spans_) {
        if (std::isnan(span->leading)) continue;
        const auto [from, to] = Clamped(*span, length);
        if (from >= to) continue;
        if (!list) {
            if (span->leading == float(leading)) continue;
            list.emplace(size_t(length), float(leading));
        }
        std::fill(list->begin() + from, list->begin() + to, span->leading);
    }
    return list;
}

std::optional<std::vector<TextFieldObject::FontPtr>> TextFieldObject::GetCharacterFonts()
{
    const FontPtr& defaultFont = GetFont();
    if (!IsLayoutFont(defaultFont.get()) || !fontResolver || !SpansCurrent() || text_.empty()) return std::nullopt;
    if (fontCache_ && fontCache_->text.has_value() && fontCache_->textGeneration == textGeneration_ &&
        *fontCache_->text == text_ && fontCache_->formatGeneration == formatGeneration_ &&
        fontCache_->defaultFont == defaultFont)
        return fontCache_->result;

    const int32_t length = int32_t(text_.size());
    std::optional<std::vector<FontPtr>> list;
    for (const SpanPtr& span : spans_) {
        const auto [from, to] = Clamped(*span, length);
        if (from >= to) continue;
        const std::u16string& face = span->face.has_value() && !span->face->empty() ? *span->face : fontName;
        const bool b = span->explicitStyle ? span->bold : (bold != 0 || span->bold);
        const bool it = span->explicitStyle ? span->italic : (italic != 0 || span->italic);
        FontPtr chosen = defaultFont;
        if (!(StringUtil::EqualsIgnoreCase(face, fontName) && b == defaultFont->bold && it == defaultFont->italic)) {
            auto [found, movieId] = fontResolver(*this, face, b, it);
            if (IsLayoutFont(found.get())) {
                if (!resolvedFonts_) resolvedFonts_ = std::make_unique<decltype(resolvedFonts_)::element_type>();
                (*resolvedFonts_)[found.get()] = {found, movieId};
                chosen = std::move(found);
            }
        }
        if (!list) {
            if (chosen == defaultFont) continue;
            list.emplace(size_t(length), defaultFont);
        }
        std::fill(list->begin() + from, list->begin() + to, chosen);
    }
    FontCache cache;
    cache.text = text_;
    cache.textGeneration = textGeneration_;
    cache.formatGeneration = formatGeneration_;
    cache.defaultFont = defaultFont;
    cache.result = list;
    fontCache_ = std::move(cache);
    return list;
}

std::optional<std::vector<bool>> TextFieldObject::GetUnderlineMask() const
{
    if (text_.empty()) return std::nullopt;
    const bool current = SpansCurrent();
    bool any = underline != 0;
    if (!any && current)
        any = std::any_of(spans_.begin(), spans_.end(), [](const SpanPtr& s) { return s->underline; });
    if (!any) return std::nullopt;
    const int32_t length = int32_t(text_.size());
    std::vector<bool> mask(size_t(length), underline != 0);
    if (current) {
        for (const SpanPtr& span : spans_) {
            if (!span->underline && !span->explicitStyle) continue;
            const auto [from, to] = Clamped(*span, length);
            for (int32_t i = from; i < to; ++i) mask[size_t(i)] = span->underline;
        }
    }
    return mask;
}

bool TextFieldObject::HasUnderline() const
{
    if (underline != 0) return true;
    return SpansCurrent() && std::any_of(spans_.begin(), spans_.end(), [](const SpanPtr& s) { return s->underline; });
}

bool TextFieldObject::HasLinks() const
{
    if (url.has_value() && !url->empty()) return true;
    return std::any_of(spans_.begin(), spans_.end(),
                       [](const SpanPtr& s) { return s->href.has_value() && !s->href->empty(); });
}

std::optional<std::u16string> TextFieldObject::GetLinkAt(int32_t index, std::optional<std::u16string>& targetOut) const
{
    targetOut.reset();
    if (index < 0 || index >= int32_t(text_.size())) return std::nullopt;
    if (textModel_ && textModel_->text == text_) {
        std::shared_ptr<Display::FlashTextFormat> format = textModel_->GetTextFormat(index, index + 1);
        if (format->url.has_value() && !format->url->empty()) {
            targetOut = format->target;
            return format->url;
        }
    } else {
        for (const SpanPtr& span : spans_) {
            if (span->start <= index && index < span->end && span->href.has_value() && !span->href->empty()) {
                targetOut = span->target;
                return span->href;
            }
        }
    }
    targetOut = target;
    if (url.has_value() && !url->empty()) return url;
    return std::nullopt;
}

int32_t TextFieldObject::GetFontId(const SwfFontCharacter* font) const
{
    if (font != nullptr && font != embeddedFont.get() && resolvedFonts_) {
        auto found = resolvedFonts_->find(font);
        if (found != resolvedFonts_->end()) return found->second.second;
    }
    return embeddedFontMovieId;
}
