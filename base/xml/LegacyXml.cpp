#include "base/xml/LegacyXml.h"

namespace Core::LegacyXml {

namespace {

bool IsBlank(char16_t c) {
    return c == 9 || c == 10 || c == 13 || c == 32;
}

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool EqualsIgnoreAsciiCase(std::u16string_view text, std::u16string_view lowerWord) {
    if (text.size() != lowerWord.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (LowerAscii(text[i]) != lowerWord[i]) return false;
    }
    return true;
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
    if (cp >= 0x10000) {
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

int DigitValue(char16_t c, int base) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (base == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// One parse: the text, the builder, the open elements and the position.
class Parser {
public:
    Parser(std::u16string_view text, IBuilder& builder) : text(text), builder(builder) {}

    int32_t Run() {
        while (at < text.size()) {
            const size_t open = text.find(u'<', at);
            const size_t textEnd = open == std::u16string_view::npos ? text.size() : open;
            if (textEnd > at) builder.OnText(DecodeText(text.substr(at, textEnd - at)), false);
            if (open == std::u16string_view::npos) break;
            at = open;
            const int32_t status = ReadConstruct();
            if (status != StatusOk) return status;
        }
        return openElements.empty() ? StatusOk : StatusUnclosedElement;
    }

private:
    bool StartsWithAt(size_t position, std::u16string_view prefix) const {
        return text.substr(position).starts_with(prefix);
    }

    int32_t ReadConstruct() {
        if (StartsWithAt(at, u"<?")) return ReadProcessingInstruction();
        if (StartsWithAt(at, u"<!--")) return ReadComment();
        if (StartsWithAt(at, u"<![CDATA[")) return ReadCdata();
        if (StartsWithAt(at, u"<!")) return ReadDeclaration();
        if (StartsWithAt(at, u"</")) return ReadEndTag();
        return ReadStartTag();
    }

    int32_t ReadProcessingInstruction() {
        const size_t end = text.find(u"?>", at + 2);
        if (end == std::u16string_view::npos) return StatusUnterminatedDeclaration;
        const std::u16string_view whole = text.substr(at, end + 2 - at);
        if (whole.size() > 5 && EqualsIgnoreAsciiCase(whole.substr(2, 3), u"xml") &&
            (IsBlank(whole[5]) || whole[5] == u'?')) {
            builder.OnXmlDeclaration(std::u16string(whole));
        }
        at = end + 2;
        return StatusOk;
    }

    int32_t ReadComment() {
        const size_t end = text.find(u"-->", at + 4);
        if (end == std::u16string_view::npos) return StatusUnterminatedComment;
        at = end + 3;
        return StatusOk;
    }

    int32_t ReadCdata() {
        const size_t start = at + 9;
        const size_t end = text.find(u"]]>", start);
        if (end == std::u16string_view::npos) return StatusUnterminatedCdata;
        builder.OnText(std::u16string(text.substr(start, end - start)), true);
        at = end + 3;
        return StatusOk;
    }

    // "<!" declarations: quoted text is skipped and a ">" inside brackets does not end it.
    int32_t ReadDeclaration() {
        size_t i = at + 2;
        int32_t depth = 0;
        while (i < text.size()) {
            const char16_t c = text[i];
            if (c == u'"' || c == u'\'') {
                const size_t close = text.find(c, i + 1);
                if (close == std::u16string_view::npos) return StatusUnterminatedDoctype;
                i = close + 1;
                continue;
            }
            if (c == u'[') {
                ++depth;
            } else if (c == u']') {
                if (depth > 0) --depth;
            } else if (c == u'>' && depth == 0) {
                break;
            }
            ++i;
        }
        if (i >= text.size()) return StatusUnterminatedDoctype;
        const std::u16string_view whole = text.substr(at, i + 1 - at);
        if (whole.size() >= 9 && EqualsIgnoreAsciiCase(whole.substr(2, 7), u"doctype")) {
            builder.OnDocType(std::u16string(whole));
        }
        at = i + 1;
        return StatusOk;
    }

    int32_t ReadEndTag() {
        const size_t close = text.find(u'>', at + 2);
        if (close == std::u16string_view::npos) return StatusMalformedTag;
        std::u16string_view name = text.substr(at + 2, close - at - 2);
        while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
        if (name.empty()) return StatusMalformedTag;
        if (!openElements.empty() && openElements.back() == name) {
            openElements.pop_back();
            builder.OnEndElement();
            at = close + 1;
            return StatusOk;
        }
        for (const std::u16string& open : openElements) {
            if (open == name) return StatusUnclosedElement;
        }
        return StatusUnmatchedEndTag;
    }

    void SkipBlanks() {
        while (at < text.size() && IsBlank(text[at])) ++at;
    }

    int32_t ReadStartTag() {
        const size_t nameStart = at + 1;
        if (nameStart >= text.size()) return StatusMalformedTag;
        size_t nameEnd = nameStart;
        while (nameEnd < text.size() && !IsBlank(text[nameEnd]) && text[nameEnd] != u'/' && text[nameEnd] != u'>') {
            ++nameEnd;
        }
        if (nameEnd == nameStart || nameEnd >= text.size()) return StatusMalformedTag;
        const std::u16string name(text.substr(nameStart, nameEnd - nameStart));
        attributes.clear();
        at = nameEnd;
        while (true) {
            SkipBlanks();
            if (at >= text.size()) return StatusMalformedTag;
            const char16_t c = text[at];
            if (c == u'>') {
                builder.OnStartElement(name, attributes, false);
                openElements.push_back(name);
                ++at;
                return StatusOk;
            }
            if (c == u'/') {
                if (at + 1 >= text.size() || text[at + 1] != u'>') return StatusMalformedTag;
                builder.OnStartElement(name, attributes, true);
                at += 2;
                return StatusOk;
            }
            const int32_t status = ReadAttribute();
            if (status != StatusOk) return status;
        }
    }

    int32_t ReadAttribute() {
        const size_t nameStart = at;
        while (at < text.size() && !IsBlank(text[at]) && text[at] != u'/' && text[at] != u'=' && text[at] != u'>') {
            ++at;
        }
        if (at == nameStart) return StatusMalformedTag;
        const std::u16string_view name = text.substr(nameStart, at - nameStart);
        SkipBlanks();
        if (at >= text.size() || text[at] != u'=') return StatusMalformedTag;
        ++at;
        SkipBlanks();
        if (at >= text.size()) return StatusUnterminatedAttribute;
        const char16_t quote = text[at];
        if (quote != u'"' && quote != u'\'') return StatusMalformedTag;
        const size_t close = text.find(quote, at + 1);
        if (close == std::u16string_view::npos) return StatusUnterminatedAttribute;
        const std::u16string_view value = text.substr(at + 1, close - at - 1);
        at = close + 1;
        for (const Attribute& existing : attributes) {
            if (existing.first == name) return StatusOk;
        }
        attributes.emplace_back(std::u16string(name), DecodeText(value));
        return StatusOk;
    }

    std::u16string_view text;
    IBuilder& builder;
    std::vector<std::u16string> openElements;
    std::vector<Attribute> attributes;
    size_t at = 0;
};

}  // namespace

int32_t Parse(std::u16string_view text, IBuilder& builder) {
    return Parser(text, builder).Run();
}

std::u16string DecodeText(std::u16string_view text) {
    size_t amp = text.find(u'&');
    if (amp == std::u16string_view::npos) return std::u16string(text);
    std::u16string out(text.substr(0, amp));
    out.reserve(text.size());
    while (amp != std::u16string_view::npos) {
        const size_t semicolon = text.find(u';', amp + 1);
        const size_t nextAmp = text.find(u'&', amp + 1);
        size_t resume = nextAmp;
        if (semicolon != std::u16string_view::npos && (nextAmp == std::u16string_view::npos || semicolon < nextAmp)) {
            const std::u16string_view name = text.substr(amp + 1, semicolon - amp - 1);
            if (const std::optional<std::u16string> decoded = DecodeEntity(name)) {
                out += *decoded;
            } else {
                out.append(text.substr(amp, semicolon + 1 - amp));
            }
            resume = text.find(u'&', semicolon + 1);
            out.append(
                text.substr(semicolon + 1, resume == std::u16string_view::npos ? text.npos : resume - semicolon - 1));
        } else {
            // A plain "&": the text up to the next one is copied as it is.
            out.append(text.substr(amp, nextAmp == std::u16string_view::npos ? text.npos : nextAmp - amp));
        }
        amp = resume;
    }
    return out;
}

std::optional<std::u16string> DecodeEntity(std::u16string_view name) {
    if (name == u"lt") return u"<";
    if (name == u"gt") return u">";
    if (name == u"amp") return u"&";
    if (name == u"quot") return u"\"";
    if (name == u"apos") return u"'";
    if (name == u"nbsp") return u"\u00A0";
    if (name.size() < 2 || name[0] != u'#') return std::nullopt;
    const int base = name[1] == u'x' ? 16 : 10;
    size_t i = base == 16 ? 2 : 1;
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < name.size(); ++i) {
        const int digit = DigitValue(name[i], base);
        if (digit < 0) break;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
        ++digits;
        if (value > 0x10FFFF) break;
    }
    if (digits == 0 || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    std::u16string out;
    AppendCodePoint(out, value);
    return out;
}

void AppendEscaped(std::u16string& out, std::optional<std::u16string_view> text) {
    if (!text) return;
    for (char16_t c : *text) {
        switch (c) {
            case u'"':
                out += u"&quot;";
                break;
            case u'&':
                out += u"&amp;";
                break;
            case u'\'':
                out += u"&apos;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            default:
                out.push_back(c);
                break;
        }
    }
}

bool IsWhiteSpace(std::u16string_view text) {
    for (char16_t c : text) {
        if (!IsBlank(c)) return false;
    }
    return true;
}

namespace {

// The first ":" when at least one unit follows it.
size_t SplitPoint(const std::u16string& name) {
    const size_t colon = name.find(u':');
    return colon != std::u16string::npos && colon + 1 < name.size() ? colon : std::u16string::npos;
}

}  // namespace

std::optional<std::u16string> LocalName(const std::optional<std::u16string>& name) {
    if (!name) return std::nullopt;
    const size_t split = SplitPoint(*name);
    return split == std::u16string::npos ? *name : name->substr(split + 1);
}

std::optional<std::u16string> Prefix(const std::optional<std::u16string>& name) {
    if (!name) return std::nullopt;
    const size_t split = SplitPoint(*name);
    return split == std::u16string::npos ? std::u16string() : name->substr(0, split);
}

}  // namespace Core::LegacyXml
