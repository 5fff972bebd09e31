#include "display/text/HtmlTextWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "base/number/NumberText.h"
#include "display/text/TextFieldObject.h"

namespace Display {

namespace {

// NaN is not equal to 0, so it is written.
bool NonZero(double x) { return !(x == 0); }

bool SameOrBothNaN(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool HasTabStops(const FlashRunFormat& f) { return f.tabStops && !f.tabStops->empty(); }

}  // namespace

HtmlTextWriter::HtmlTextWriter() : current_(std::make_shared<FlashRunFormat>()) {}

bool HtmlTextWriter::IsOpen(HtmlTagKind kind) const
{
    return std::find(tagStack_.begin(), tagStack_.end(), kind) != tagStack_.end();
}

void HtmlTextWriter::AppendAttribute(std::u16string_view name, std::u16string_view value)
{
    // Values are never escaped.
    output_ += u' ';
    output_ += name;
    output_ += u"=\"";
    output_ += value;
    output_ += u'"';
}

void HtmlTextWriter::CloseDownTo(HtmlTagKind kind)
{
    while (!tagStack_.empty() && tagStack_.back() >= kind) {
        const HtmlTagKind top = tagStack_.back();
        tagStack_.pop_back();
        CloseTag(top);
    }
}

void HtmlTextWriter::CloseTag(HtmlTagKind kind)
{
    switch (kind) {
        case HtmlTagKind::TextFormat: output_ += u"</TEXTFORMAT>"; break;
        case HtmlTagKind::P: output_ += u"</P>"; break;
        case HtmlTagKind::Li: output_ += u"</LI>"; break;
        case HtmlTagKind::Font:
            for (size_t i = 0; i < fontStack_.size(); ++i) output_ += u"</FONT>";
            fontStack_.clear();
            fontPositions_.clear();
            break;
        case HtmlTagKind::A: output_ += u"</A>"; break;
        case HtmlTagKind::B: output_ += u"</B>"; break;
        case HtmlTagKind::I: output_ += u"</I>"; break;
        case HtmlTagKind::U: output_ += u"</U>"; break;
    }
}

void HtmlTextWriter::OpenTag(HtmlTagKind kind)
{
    if (IsOpen(kind)) return;
    // Never inside a deeper tag: a paragraph keeps the TEXTFORMAT, P or LI of its first run.
    if (!tagStack_.empty() && tagStack_.back() > kind) return;
    tagStack_.push_back(kind);
    const FlashRunFormat& f = *current_;
    switch (kind) {
        case HtmlTagKind::TextFormat: {
            output_ += u"<TEXTFORMAT";
            const struct {
                const char16_t* name;
                double value;
            } numbers[] = {{u"LEFTMARGIN", f.leftMargin},
                           {u"RIGHTMARGIN", f.rightMargin},
                           {u"INDENT", f.indent},
                           {u"LEADING", f.leading},
                           {u"BLOCKINDENT", f.blockIndent}};
            for (const auto& n : numbers) {
                if (NonZero(n.value)) AppendAttribute(n.name, FormatNumber(n.value));
            }
            if (HasTabStops(f)) {
                std::u16string stops;
                for (size_t i = 0; i < f.tabStops->size(); ++i) {
                    if (i > 0) stops += u',';
                    stops += FormatNumber((*f.tabStops)[i]);
                }
                AppendAttribute(u"TABSTOPS", stops);
            }
            output_ += u'>';
            break;
        }
        case HtmlTagKind::P: {
            const char16_t* align = u"LEFT";
            if (f.align == u"center") {
                align = u"CENTER";
            } else if (f.align == u"right") {
                align = u"RIGHT";
            } else if (f.align == u"justify") {
                align = u"JUSTIFY";
            }
            output_ += u"<P";
            AppendAttribute(u"ALIGN", align);
            output_ += u'>';
            break;
        }
        case HtmlTagKind::Li: output_ += u"<LI>"; break;
        case HtmlTagKind::Font: break;  // FONT tags are written by WriteFont only
        case HtmlTagKind::A:
            output_ += u"<A";
            AppendAttribute(u"HREF", f.url);
            AppendAttribute(u"TARGET", f.target);
            output_ += u'>';
            break;
        case HtmlTagKind::B: output_ += u"<B>"; break;
        case HtmlTagKind::I: output_ += u"<I>"; break;
        case HtmlTagKind::U: output_ += u"<U>"; break;
    }
}

size_t HtmlTextWriter::FontGroupHash::operator()(const FlashRunFormat* f) const noexcept
{
    const auto number = [](double x) -> uint64_t {
        if (std::isnan(x)) return 1;
        if (x == 0) return 0;
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits;
    };
    size_t h = std::hash<std::u16string>()(f->font);
    for (uint64_t part : {number(f->size), uint64_t(f->color), number(f->letterSpacing), uint64_t(f->kerning)})
        h = h * 1000003u ^ std::hash<uint64_t>()(part);
    return h;
}

void HtmlTextWriter::PushFont(const RunFormatPtr& format)
{
    fontPositions_[format.get()].push_back(fontStack_.size());
    fontStack_.push_back(format);
}

void HtmlTextWriter::PopFont()
{
    const auto found = fontPositions_.find(fontStack_.back().get());
    // The innermost entry has the largest position of its group.
    found->second.pop_back();
    if (found->second.empty()) fontPositions_.erase(found);
    fontStack_.pop_back();
}

void HtmlTextWriter::PopFontsTo(const FlashRunFormat& format)
{
    const auto found = fontPositions_.find(&format);
    if (found == fontPositions_.end()) return;
    const size_t outermost = found->second.front();
    if (outermost + 1 == fontStack_.size()) return;
    CloseDownTo(HtmlTagKind::A);
    while (fontStack_.size() > outermost + 1) {
        output_ += u"</FONT>";
        PopFont();
    }
}

void HtmlTextWriter::WriteFont(const RunFormatPtr& format)
{
    const FlashRunFormat& f = *format;
    const FlashRunFormat* outer = fontStack_.empty() ? nullptr : fontStack_.back().get();
    if (outer != nullptr && FlashRunFormat::SameFont(*outer, &f)) return;
    CloseDownTo(HtmlTagKind::A);
    output_ += u"<FONT";
    if (outer == nullptr || outer->font != f.font) AppendAttribute(u"FACE", f.font);
    if (outer == nullptr || !SameOrBothNaN(outer->size, f.size)) AppendAttribute(u"SIZE", FormatNumber(f.size));
    if (outer == nullptr || outer->color != f.color) {
        output_ += u" COLOR=\"#";
        AppendColor(f.color);
        output_ += u'"';
    }
    if (outer == nullptr || !SameOrBothNaN(outer->letterSpacing, f.letterSpacing))
        AppendAttribute(u"LETTERSPACING", FormatNumber(f.letterSpacing));
    if (outer == nullptr || outer->kerning != f.kerning) AppendAttribute(u"KERNING", f.kerning ? u"1" : u"0");
    output_ += u'>';
    PushFont(format);
    if (outer == nullptr) tagStack_.push_back(HtmlTagKind::Font);
}

void HtmlTextWriter::BeginRun(const RunFormatPtr& format)
{
    const FlashRunFormat& f = *format;
    const FlashRunFormat& cur = *current_;
    if (cur.bold != f.bold || cur.italic != f.italic || cur.underline != f.underline) CloseDownTo(HtmlTagKind::B);
    if (cur.url != f.url) CloseDownTo(HtmlTagKind::A);
    PopFontsTo(f);
    current_ = format;
    if (NonZero(f.leftMargin) || NonZero(f.rightMargin) || NonZero(f.indent) || NonZero(f.leading) ||
        NonZero(f.blockIndent) || HasTabStops(f)) {
        OpenTag(HtmlTagKind::TextFormat);
    }
    if (!IsOpen(HtmlTagKind::P) && !IsOpen(HtmlTagKind::Li)) OpenTag(f.bullet ? HtmlTagKind::Li : HtmlTagKind::P);
    WriteFont(format);
    if (!f.url.empty()) OpenTag(HtmlTagKind::A);
    if (f.bold) OpenTag(HtmlTagKind::B);
    if (f.italic) OpenTag(HtmlTagKind::I);
    if (f.underline) OpenTag(HtmlTagKind::U);
}

void HtmlTextWriter::WriteRunText(std::u16string_view s)
{
    const bool endsParagraph = !s.empty() && (s.back() == u'\r' || s.back() == u'\n');
    if (endsParagraph) s.remove_suffix(1);
    size_t start = 0;
    bool first = true;
    while (true) {
        size_t stop = start;
        while (stop < s.size() && s[stop] != u'\r' && s[stop] != u'\n') ++stop;
        if (!first) {
            CloseAll();
            BeginRun(current_);
        }
        AppendEscaped(s.substr(start, stop - start));
        first = false;
        if (stop >= s.size()) break;
        start = stop + 1;
    }
    if (endsParagraph) CloseAll();
}

void HtmlTextWriter::AppendEscaped(std::u16string_view s)
{
    for (char16_t c : s) {
        switch (c) {
            case u'&': output_ += u"&amp;"; break;
            case u'<': output_ += u"&lt;"; break;
            case u'>': output_ += u"&gt;"; break;
            case u'"': output_ += u"&quot;"; break;
            case u'\'': output_ += u"&apos;"; break;
            default: output_ += c; break;
        }
    }
}

void HtmlTextWriter::AppendColor(uint32_t value)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    char16_t buffer[8];
    int count = 0;
    do {
        buffer[count++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int pad = count; pad < 6; ++pad) output_ += u'0';
    while (count > 0) output_ += buffer[--count];
}

std::u16string HtmlTextWriter::FormatNumber(double x)
{
    if (std::isnan(x)) return u"NaN";
    if (std::isinf(x)) return x > 0 ? u"inf" : u"-inf";
    if (x == std::floor(x) && std::fabs(x) < 1e15) {
        // Below 1e15 the value fits a 64-bit integer exactly; -0 becomes 0.
        int64_t whole = int64_t(x);
        std::u16string out;
        const bool negative = whole < 0;
        uint64_t magnitude = negative ? uint64_t(0) - uint64_t(whole) : uint64_t(whole);
        do {
            out += char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) out += u'-';
        std::reverse(out.begin(), out.end());
        return out;
    }
    std::u16string shortest = NumberText::FormatShortest(x);
    if (shortest.find(u'E') != std::u16string::npos) return NumberText::FormatFixed15(x);
    return shortest;
}

}  // namespace Display

std::u16string TextFieldObject::WriteHtmlText(std::u16string_view text, const std::vector<Display::FlashTextRun>& runs)
{
    if (text.empty()) return std::u16string();
    Display::HtmlTextWriter writer;
    // A run without a format (a caller's slip) is written in the default format.
    const Display::RunFormatPtr defaults = std::make_shared<Display::FlashRunFormat>();
    size_t c = 0;
    for (const Display::FlashTextRun& run : runs) {
        if (c >= text.size()) break;
        const size_t n = run.count > 0 ? size_t(run.count) : 0;
        const size_t end = std::min(text.size(), c + n);
        writer.BeginRun(run.format ? run.format : defaults);
        writer.WriteRunText(text.substr(c, end - c));
        c = end;
    }
    writer.CloseAll();
    return std::move(writer.Output());
}
