// HTML text into plain text and runs: the tag set of Flash text fields with character
// references and optional style-sheet lookups. Never an error: reading stops at the first
// construct that cannot be read and what came before stands.

#include "display/text/HtmlTextReader.h"

#include <cmath>

#include "base/text/SwfCaseMapping.h"
#include "display/text/HtmlStyle.h"
#include "display/text/HtmlTag.h"
#include "display/text/TextFieldObject.h"

namespace Display {

namespace {

constexpr char16_t CR = u'\r';

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The state of one parse.
class HtmlReader {
public:
    HtmlReader(const HtmlStyleLookup& lookup, bool multiline, bool condenseWhite, int32_t swfVersion)
        : lookup_(lookup), condenseWhite_(condenseWhite), swfVersion_(swfVersion),
          effectiveMultiline_(multiline || swfVersion < 7)
    {
    }

    void Read(std::u16string_view html, const TextFormatPtr& base, std::u16string& outText,
              std::vector<FlashTextRun>& outRuns)
    {
        std::shared_ptr<FlashTextFormat> baseCopy;
        if (base) {
            baseCopy = std::make_shared<FlashTextFormat>(*base);
        } else {
            baseCopy = std::make_shared<FlashTextFormat>();
            baseCopy->display = u"block";
        }
        if (swfVersion_ < 8) baseCopy->align = u"left";
        base_ = baseCopy;
        formatStack_.push_back(baseCopy);

        if (html.size() > HtmlText::MaxHtmlLength) html = html.substr(0, HtmlText::MaxHtmlLength);
        text_.reserve(html.size());
        formats_.reserve(html.size());

        size_t p = 0;
        while (p < html.size()) {
            const size_t lt = html.find(u'<', p);
            const size_t segmentEnd = lt == std::u16string_view::npos ? html.size() : lt;
            if (segmentEnd > p) Segment(html.substr(p, segmentEnd - p));
            if (lt == std::u16string_view::npos) break;
            std::optional<HtmlTag> tag;
            if (!HtmlTagReader::ReadTag(html, lt, p, tag)) break;
            if (!tag.has_value()) continue;
            if (!tag->closing) Open(*tag);
            if (tag->closing || tag->selfClosing) Close(tag->name);
        }

        if (condenseWhite_ && swfVersion_ > 7) HtmlText::TrimCondensedSpaces(text_, formats_);
        outRuns = HtmlText::BuildRuns(formats_, text_.size(), base_.get());
        outText = std::move(text_);
    }

private:
    const FlashTextFormat& Top() const { return *formatStack_.back(); }

    // Each segment and break makes one run format; a run that repeats the previous
    // character's format shares its record, which keeps long uniform text to one record.
    RunFormatPtr RunFormatOf(const TextFormatPtr& source)
    {
        if (source != lastSource_) {
            RunFormatPtr made = FlashRunFormat::FromTextFormat(source.get());
            lastSource_ = source;
            lastRun_ = !formats_.empty() && FlashRunFormat::Equals(*made, formats_.back().get()) ? formats_.back()
                                                                                                 : std::move(made);
        }
        return lastRun_;
    }

    void Break(const RunFormatPtr& format) { HtmlText::AppendBreak(text_, formats_, format); }

    void Segment(std::u16string_view raw)
    {
        const FlashTextFormat& top = Top();
        if (top.display.has_value() && *top.display == u"none") return;
        if (swfVersion_ < 8) {
            bool blank = true;
            for (char16_t c : raw) blank = blank && HtmlText::IsTagSpace(c);
            if (blank) return;
        }
        std::u16string decoded = HtmlText::DecodeEntities(raw);
        if (condenseWhite_) {
            decoded = HtmlText::CondenseWhite(decoded);
        } else {
            for (char16_t& c : decoded) {
                if (c == u'\n') c = CR;
            }
        }
        if (decoded.empty()) return;
        const RunFormatPtr format = RunFormatOf(formatStack_.back());
        text_ += decoded;
        formats_.insert(formats_.end(), decoded.size(), format);
    }

    void Open(const HtmlTag& tag)
    {
        const std::u16string& name = tag.name;
        if (name == u"br") {
            if (effectiveMultiline_) Break(RunFormatOf(formatStack_.back()));
            return;
        }
        if (name == u"sbr") {
            Break(RunFormatOf(formatStack_.back()));
            return;
        }
        if (nameStack_.size() >= HtmlText::MaxFormattedDepth) {
            nameStack_.push_back(name);
            formatStack_.push_back(formatStack_.back());
            return;
        }

        // A record of this element's own: ApplyStyle hands back either it or a new merge, so
        // it may be changed until it is pushed.
        auto f = std::make_shared<FlashTextFormat>(Top());
        if (name == u"p") {
            inParagraph_ = true;
            f = HtmlText::ApplyStyle(lookup_, u"p", f);
            f = HtmlText::ApplyClassStyle(lookup_, tag, f);
            if (const auto align = tag.GetAttribute(u"align")) {
                std::u16string lower = SwfCaseMapping::ConvertCase(*align, false);
                if (lower == u"left" || lower == u"center" || lower == u"right" || lower == u"justify")
                    f->align = std::move(lower);
            }
        } else if (name == u"a") {
            if (auto href = tag.GetAttribute(u"href")) f->url = std::move(*href);
            if (auto target = tag.GetAttribute(u"target")) f->target = std::move(*target);
            f = HtmlText::ApplyStyle(lookup_, u"a", f);
            f = HtmlText::ApplyClassStyle(lookup_, tag, f);
        } else if (name == u"font") {
            HtmlText::ApplyFontTag(tag, *f, swfVersion_);
        } else if (name == u"b") {
            f->bold = true;
        } else if (name == u"i") {
            f->italic = true;
        } else if (name == u"u") {
            f->underline = true;
        } else if (name == u"li") {
            f = HtmlText::ApplyStyle(lookup_, u"li", f);
            // The break before an item belongs to the parent, not to the item.
            if (effectiveMultiline_ && !text_.empty() && text_.back() != CR) Break(RunFormatOf(formatStack_.back()));
            f->bullet = true;
        } else if (name == u"textformat") {
            HtmlText::ApplyTextFormatTag(tag, *f);
        } else if (name == u"span") {
            f = HtmlText::ApplyClassStyle(lookup_, tag, f);
        } else {
            f->display.reset();
            f = HtmlText::ApplyStyle(lookup_, name, f);
            if (f->display.has_value() && (*f->display == u"block" || *f->display == u"none")) pendingBreak_ = true;
        }
        nameStack_.push_back(name);
        formatStack_.push_back(std::move(f));
    }

    void Close(const std::u16string& name)
    {
        // Unmatched and misnested closing tags are ignored.
        if (nameStack_.empty() || nameStack_.back() != name) return;
        const bool formatted = nameStack_.size() <= HtmlText::MaxFormattedDepth;
        nameStack_.pop_back();
        const TextFormatPtr element = formatStack_.back();
        formatStack_.pop_back();
        if (!formatted) return;

        if (pendingBreak_) {
            Break(RunFormatOf(element));
            pendingBreak_ = false;
        }
        if (name == u"li") {
            if (effectiveMultiline_) Break(RunFormatOf(element));
        } else if (name == u"p") {
            if (effectiveMultiline_ && inParagraph_) {
                inParagraph_ = false;
                auto r = FlashRunFormat::FromTextFormat(element.get());
                r->bold = r->italic = r->underline = false;
                r->url.clear();
                r->target.clear();
                FlashRunFormat font;
                if (lastClosedFont_) {
                    font = *lastClosedFont_;
                } else {
                    FlashRunFormat::ApplyFont(font, *base_);
                }
                r->font = font.font;
                r->size = font.size;
                r->color = font.color;
                r->letterSpacing = font.letterSpacing;
                r->kerning = font.kerning;
                Break(r);
            }
        } else if (name == u"font") {
            auto font = std::make_shared<FlashRunFormat>();
            FlashRunFormat::ApplyFont(*font, *element);
            lastClosedFont_ = std::move(font);
        }
    }

    const HtmlStyleLookup& lookup_;
    const bool condenseWhite_;
    const int32_t swfVersion_;
    const bool effectiveMultiline_;

    std::u16string text_;
    std::vector<RunFormatPtr> formats_;
    TextFormatPtr base_;
    std::vector<TextFormatPtr> formatStack_;
    std::vector<std::u16string> nameStack_;
    bool inParagraph_ = false;
    bool pendingBreak_ = false;
    RunFormatPtr lastClosedFont_;

    TextFormatPtr lastSource_;
    RunFormatPtr lastRun_;
};

}  // namespace

std::u16string HtmlText::CondenseWhite(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    bool inWhite = false;
    for (char16_t c : text) {
        if (IsTagSpace(c)) {
            if (!inWhite) out.push_back(u' ');
            inWhite = true;
        } else {
            out.push_back(c);
            inWhite = false;
        }
    }
    return out;
}

void HtmlText::TrimCondensedSpaces(std::u16string& text, std::vector<RunFormatPtr>& formats)
{
    const bool withFormats = formats.size() == text.size();
    size_t kept = 0;
    bool drop = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u' ') {
            if (drop) continue;
            drop = true;
        } else {
            drop = c == CR;
        }
        text[kept] = c;
        if (withFormats) formats[kept] = std::move(formats[i]);
        ++kept;
    }
    text.resize(kept);
    if (withFormats) formats.resize(kept);
}

void HtmlText::ApplyFontTag(const HtmlTag& tag, FlashTextFormat& f, int32_t swfVersion)
{
    if (auto face = tag.GetAttribute(u"face")) f.font = std::move(*face);

    if (const auto size = tag.GetAttribute(u"size")) {
        std::u16string_view v = *size;
        char16_t sign = 0;
        if (!v.empty() && (v.front() == u'+' || v.front() == u'-')) {
            sign = v.front();
            v.remove_prefix(1);
        }
        size_t digits = 0;
        double n = 0;
        while (digits < v.size() && IsDigit(v[digits])) n = n * 10 + (v[digits++] - u'0');
        std::optional<double> value;
        if (digits > 0) {
            if (sign == 0) {
                value = n;
            } else if (f.size.has_value()) {
                value = sign == u'+' ? *f.size + n : *f.size - n;
            }
        }
        if (value.has_value()) {
            double s = *value;
            // Comparisons rather than std::clamp, so that a NaN inherited from a style stays.
            if (s < 1) s = 1;
            if (swfVersion < 13 && s > 127) s = 127;
            f.size = s;
        }
    }

    if (const auto color = tag.GetAttribute(u"color")) {
        std::u16string_view v = *color;
        if (!v.empty() && v.front() == u'#') {
            v.remove_prefix(1);
            while (!v.empty() && IsWhiteSpace(v.front())) v.remove_prefix(1);
            size_t count = 0;
            while (count < v.size() && HexValue(v[count]) >= 0) ++count;
            if (count > 0) {
                // Only the last six digits count.
                uint32_t value = 0;
                for (size_t i = count > 6 ? count - 6 : 0; i < count; ++i) value = value * 16 + uint32_t(HexValue(v[i]));
                f.color = value;
            }
        }
    }

    if (const auto spacing = tag.GetAttribute(u"letterspacing")) f.letterSpacing = ParseNumber(*spacing);

    if (const auto kerning = tag.GetAttribute(u"kerning")) {
        if (*kerning == u"1") {
            if (swfVersion >= 8) f.kerning = true;
        } else if (*kerning == u"0") {
            f.kerning = false;
        }
    }
}

void HtmlText::ApplyTextFormatTag(const HtmlTag& tag, FlashTextFormat& f)
{
    const struct {
        const char16_t* name;
        std::optional<double> FlashTextFormat::*field;
    } numbers[] = {
        {u"leftmargin", &FlashTextFormat::leftMargin}, {u"rightmargin", &FlashTextFormat::rightMargin},
        {u"indent", &FlashTextFormat::indent},         {u"blockindent", &FlashTextFormat::blockIndent},
        {u"leading", &FlashTextFormat::leading},
    };
    for (const auto& entry : numbers) {
        if (const auto value = tag.GetAttribute(entry.name)) f.*entry.field = ParseNumber(*value);
    }
    if (const auto stops = tag.GetAttribute(u"tabstops")) {
        // A new list even when no part is a number: it replaces the inherited one.
        auto list = std::make_shared<TabStopList>();
        std::u16string_view rest = *stops;
        while (true) {
            const size_t comma = rest.find(u',');
            if (const auto number = ParseNumber(Trim(rest.substr(0, comma)))) list->push_back(*number);
            if (comma == std::u16string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        f.tabStops = std::move(list);
    }
}

void HtmlText::AppendBreak(std::u16string& text, std::vector<RunFormatPtr>& formats, RunFormatPtr format)
{
    text.push_back(CR);
    formats.push_back(std::move(format));
}

std::vector<FlashTextRun> HtmlText::BuildRuns(const std::vector<RunFormatPtr>& formats, size_t length,
                                              const FlashTextFormat* base)
{
    std::vector<FlashTextRun> runs;
    RunFormatPtr baseRun;  // made once, when a character needs it
    for (size_t c = 0; c < length; ++c) {
        const RunFormatPtr* entry = c < formats.size() && formats[c] ? &formats[c] : nullptr;
        if (!runs.empty() && entry != nullptr && *entry == runs.back().format) {
            ++runs.back().count;
            continue;
        }
        RunFormatPtr format;
        if (entry != nullptr) {
            format = *entry;
        } else {
            if (!baseRun) baseRun = FlashRunFormat::FromTextFormat(base);
            format = baseRun;
        }
        if (!runs.empty() && FlashRunFormat::Equals(*runs.back().format, format.get())) {
            ++runs.back().count;
        } else {
            runs.push_back({1, std::move(format)});
        }
    }
    if (runs.empty()) runs.push_back({0, FlashRunFormat::FromTextFormat(base)});
    return runs;
}

}  // namespace Display

void TextFieldObject::ParseHtmlText(std::u16string_view html, const Display::TextFormatPtr& base,
                                    const Display::HtmlStyleLookup& styleLookup, bool multiline, bool condenseWhite,
                                    int32_t swfVersion, std::u16string& outText,
                                    std::vector<Display::FlashTextRun>& outRuns)
{
    Display::HtmlReader reader(styleLookup, multiline, condenseWhite, swfVersion);
    reader.Read(html, base, outText, outRuns);
}
