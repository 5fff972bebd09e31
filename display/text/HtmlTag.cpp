#include "display/text/HtmlTag.h"

#include <cmath>
#include <limits>

#include "base/number/Double.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/TextUtil.h"

namespace Display {

namespace {

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (SwfCaseMapping::FoldUpper(a[i]) != SwfCaseMapping::FoldUpper(b[i])) return false;
    }
    return true;
}

bool StartsWith(std::u16string_view text, size_t at, std::u16string_view prefix) noexcept
{
    return text.size() - at >= prefix.size() && text.substr(at, prefix.size()) == prefix;
}

int DigitValue(char16_t c, bool hex) noexcept
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (!hex) return -1;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

std::u16string Lower(std::u16string_view text) { return SwfCaseMapping::ConvertCase(text, false); }

}  // namespace

std::optional<std::u16string> HtmlTag::GetAttribute(std::u16string_view wanted) const
{
    for (const auto& [key, value] : attributes) {
        if (EqualsIgnoreCase(key, wanted)) return value;
    }
    return std::nullopt;
}

bool HtmlTagReader::SkipTo(std::u16string_view html, size_t start, std::u16string_view terminator, size_t& next)
{
    const size_t found = start <= html.size() ? html.find(terminator, start) : std::u16string_view::npos;
    if (found == std::u16string_view::npos) {
        next = html.size();
        return false;
    }
    next = found + terminator.size();
    return true;
}

bool HtmlTagReader::ReadTag(std::u16string_view html, size_t i, size_t& next, std::optional<HtmlTag>& tag)
{
    tag.reset();
    const size_t n = html.size();
    if (n - i > 3 && StartsWith(html, i, u"<!--")) return SkipTo(html, i + 4, u"-->", next);
    if (n - i > 8 && StartsWith(html, i, u"<![CDATA[")) return SkipTo(html, i + 9, u"]]>", next);
    if (i + 1 >= n) {
        next = n;
        return false;
    }
    if (html[i + 1] == u'?') return SkipTo(html, i + 2, u"?>", next);
    if (html[i + 1] == u'!') return SkipTo(html, i + 2, u">", next);

    // The closing bracket, skipping quoted stretches (each ended only by its own quote).
    size_t close = i + 1;
    char16_t quote = 0;
    for (; close < n; ++close) {
        const char16_t c = html[close];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            break;
        }
    }
    if (close >= n) {
        next = n;
        return false;
    }
    std::u16string_view content = html.substr(i + 1, close - i - 1);
    next = close + 1;

    HtmlTag result;
    if (!content.empty() && content.front() == u'/') {
        // Nothing else is read, so attributes of a closing tag become part of its name.
        result.closing = true;
        result.name = Lower(HtmlText::Trim(content.substr(1)));
        tag = std::move(result);
        return true;
    }
    if (!content.empty() && content.back() == u'/') {
        result.selfClosing = true;
        content.remove_suffix(1);
    }
    size_t nameEnd = 0;
    while (nameEnd < content.size() && !HtmlText::IsTagSpace(content[nameEnd])) ++nameEnd;
    result.name = Lower(content.substr(0, nameEnd));
    if (!ReadAttributes(content, nameEnd, result.attributes)) {
        next = n;
        return false;
    }
    tag = std::move(result);
    return true;
}

bool HtmlTagReader::ReadAttributes(std::u16string_view content, size_t start,
                                   std::vector<std::pair<std::u16string, std::u16string>>& attributes)
{
    const size_t n = content.size();
    size_t p = start;
    while (true) {
        while (p < n && HtmlText::IsTagSpace(content[p])) ++p;
        if (p >= n) return true;
        const size_t nameStart = p;
        while (p < n && content[p] != u'=' && !HtmlText::IsTagSpace(content[p])) ++p;
        if (p == nameStart) {
            ++p;  // a stray "="
            continue;
        }
        std::u16string name(content.substr(nameStart, p - nameStart));
        size_t q = p;
        while (q < n && HtmlText::IsTagSpace(content[q])) ++q;
        if (q >= n || content[q] != u'=') {
            attributes.emplace_back(std::move(name), std::u16string());
            continue;  // the next name starts where the white space after this one began
        }
        ++q;
        while (q < n && HtmlText::IsTagSpace(content[q])) ++q;
        std::u16string value;
        if (q < n && (content[q] == u'"' || content[q] == u'\'')) {
            const char16_t quote = content[q];
            const size_t valueStart = q + 1;
            size_t valueEnd = content.find(quote, valueStart);
            if (valueEnd == std::u16string_view::npos) valueEnd = n;
            value.assign(content.substr(valueStart, valueEnd - valueStart));
            p = valueEnd < n ? valueEnd + 1 : n;
        } else {
            size_t valueEnd = q;
            while (valueEnd < n && !HtmlText::IsTagSpace(content[valueEnd])) ++valueEnd;
            if (valueEnd > q) return false;  // unquoted values are not accepted
            p = valueEnd;
        }
        attributes.emplace_back(std::move(name), std::move(value));
    }
}

bool HtmlText::IsWhiteSpace(char16_t c) noexcept
{
    return TextUtil::IsWhiteSpace(c);
}

std::u16string_view HtmlText::Trim(std::u16string_view text) noexcept
{
    // A view into the caller's text, where StringUtil::Trim makes a copy.
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsWhiteSpace(text[first])) ++first;
    while (last > first && IsWhiteSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::u16string HtmlText::DecodeEntities(std::u16string_view segment)
{
    if (segment.find(u'&') == std::u16string_view::npos) return std::u16string(segment);
    std::u16string out;
    out.reserve(segment.size());
    size_t open = std::u16string_view::npos;  // the "&" of the reference being read
    for (size_t i = 0; i < segment.size(); ++i) {
        const char16_t c = segment[i];
        if (open == std::u16string_view::npos) {
            if (c == u'&') {
                open = i;
            } else {
                out.push_back(c);
            }
            continue;
        }
        if (c == u';') {
            const std::optional<std::u16string> value = DecodeEntity(segment.substr(open + 1, i - open - 1));
            if (value.has_value()) {
                out += *value;
            } else {
                out.append(segment.substr(open, i - open + 1));
            }
            open = std::u16string_view::npos;
        } else if (c == u'&') {
            out.append(segment.substr(open, i - open));
            open = i;
        }
    }
    if (open != std::u16string_view::npos) out.append(segment.substr(open));
    return out;
}

std::optional<std::u16string> HtmlText::DecodeEntity(std::u16string_view name)
{
    static constexpr struct {
        std::u16string_view name;
        char16_t value;
    } named[] = {
        {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u'\u00A0'},
    };
    for (const auto& entry : named) {
        if (EqualsIgnoreCase(name, entry.name)) return std::u16string(1, entry.value);
    }
    if (name.size() < 2 || name.front() != u'#') return std::nullopt;
    // Only a lower-case "x" means hexadecimal; "#X41" reads as decimal, finds no digits and
    // stays as written.
    const bool hex = name[1] == u'x';
    std::u16string_view digits = Trim(name.substr(hex ? 2 : 1));
    bool negative = false;
    if (!digits.empty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits.remove_prefix(1);
    }
    uint16_t value = 0;
    size_t count = 0;
    for (; count < digits.size(); ++count) {
        const int d = DigitValue(digits[count], hex);
        if (d < 0) break;
        value = uint16_t(value * (hex ? 16 : 10) + d);
    }
    if (count == 0) return std::nullopt;
    if (negative) value = uint16_t(0u - value);
    if (value >= 0xD800 && value <= 0xDFFF) return std::u16string();
    return std::u16string(1, char16_t(value));
}

std::optional<double> HtmlText::ParseNumber(std::u16string_view value)
{
    if (value.empty()) return std::nullopt;
    std::u16string_view named = value;
    bool tryGeneral = true;
    if (IsWhiteSpace(value.front()) || IsWhiteSpace(value.back())) {
        named = Trim(value);
        std::u16string_view rest = named;
        if (!rest.empty() && (rest.front() == u'+' || rest.front() == u'-')) rest.remove_prefix(1);
        // Padding around something that starts like a number is not read as one.
        tryGeneral = !rest.empty() && !(rest.front() >= u'0' && rest.front() <= u'9') && rest.front() != u'.';
    }
    if (tryGeneral) {
        double result = 0;
        if (Double::TryParse(value, result)) return result;
    }
    bool negative = false;
    if (!named.empty() && (named.front() == u'+' || named.front() == u'-')) {
        negative = named.front() == u'-';
        named.remove_prefix(1);
    }
    if (!named.empty() && (named.front() == u'+' || named.front() == u'-')) return std::nullopt;
    if (EqualsIgnoreCase(named, u"inf") || EqualsIgnoreCase(named, u"infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (EqualsIgnoreCase(named, u"nan")) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

}  // namespace Display
