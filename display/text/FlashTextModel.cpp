#include "display/text/FlashTextModel.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "display/text/HtmlTextReader.h"
#include "display/text/TextFieldObject.h"

namespace Display {

namespace {

std::shared_ptr<FlashTextFormat> DisplayOnlyFormat()
{
    auto format = std::make_shared<FlashTextFormat>();
    format->display = u"block";
    return format;
}

}  // namespace

FlashTextModel::FlashTextModel() : base(DisplayOnlyFormat()) {}

RunFormatPtr FlashTextModel::BaseRunFormat() const { return FlashRunFormat::FromTextFormat(base.get()); }

void FlashTextModel::SyncFormats()
{
    const size_t n = text.size();
    if (formats.size() > n) {
        formats.resize(n);
    } else if (formats.size() < n) {
        const RunFormatPtr fill = formats.empty() ? BaseRunFormat() : formats.back();
        formats.resize(n, fill);
    }
}

std::shared_ptr<FlashTextFormat> FlashTextModel::GetTextFormat(int32_t begin, int32_t end)
{
    SyncFormats();
    const int64_t e = std::min<int64_t>(end, int64_t(text.size()));
    const int64_t i = std::max<int32_t>(begin, 0);
    if (i >= e) return DisplayOnlyFormat();
    const auto runOf = [&](int64_t at) -> const FlashRunFormat& {
        // Entries are only null when a caller put a null format into a run list.
        static const FlashRunFormat defaults;
        return formats[size_t(at)] ? *formats[size_t(at)] : defaults;
    };
    std::shared_ptr<FlashTextFormat> result = FlashRunFormat::ToTextFormat(runOf(i));
    for (int64_t j = i + 1; j < e; ++j) {
        if (formats[size_t(j)] == formats[size_t(j - 1)]) continue;
        result = FlashTextFormat::Intersect(*result, *FlashRunFormat::ToTextFormat(runOf(j)));
    }
    return result;
}

RunFormatPtr FlashTextModel::FirstRunFormat()
{
    SyncFormats();
    return text.empty() || !formats[0] ? BaseRunFormat() : formats[0];
}

void FlashTextModel::ReplaceText(int32_t begin, int32_t end, std::u16string_view newText)
{
    htmlSource.reset();
    SyncFormats();
    if (end < begin) return;
    const int64_t length = int64_t(text.size());
    const size_t b = size_t(std::clamp<int64_t>(begin, 0, length));
    const size_t e = size_t(std::clamp<int64_t>(end, int64_t(b), length));
    const RunFormatPtr format = b < text.size() && e < text.size() ? formats[e] : BaseRunFormat();
    formats.erase(formats.begin() + ptrdiff_t(b), formats.begin() + ptrdiff_t(e));
    formats.insert(formats.begin() + ptrdiff_t(b), newText.size(), format);
    text.replace(b, e - b, newText);
}

std::vector<FlashTextRun> FlashTextModel::GetRuns()
{
    SyncFormats();
    return HtmlText::BuildRuns(formats, text.size(), base.get());
}

void FlashTextModel::ApplyDefaultFormat(const FlashTextFormat* format)
{
    if (format != nullptr) base = FlashTextFormat::Merge(*format, base.get());
}

void FlashTextModel::SetTextFormat(int32_t begin, int32_t end, const FlashTextFormat* format)
{
    SyncFormats();
    if (format == nullptr) return;
    htmlSource.reset();
    // Keyed by record, for this call only: characters that shared a format keep sharing.
    std::unordered_map<const FlashRunFormat*, RunFormatPtr> changed;
    const size_t last = size_t(std::clamp<int64_t>(end, 0, int64_t(text.size())));
    for (size_t i = size_t(std::max<int32_t>(begin, 0)); i < last; ++i) {
        RunFormatPtr& entry = formats[i];
        auto found = changed.find(entry.get());
        if (found == changed.end()) {
            auto made = entry ? FlashRunFormat::Copy(*entry) : FlashRunFormat::FromTextFormat(base.get());
            FlashRunFormat::Apply(*made, format);
            found = changed.emplace(entry.get(), std::move(made)).first;
        }
        entry = found->second;
    }
}

void FlashTextModel::SetText(std::u16string_view newText)
{
    htmlSource.reset();
    newFormatSet = false;
    text.assign(newText);
    formats.assign(text.size(), BaseRunFormat());
}

void FlashTextModel::SetRuns(std::u16string_view newText, const std::vector<FlashTextRun>& runs)
{
    htmlSource.reset();
    newFormatSet = false;
    text.assign(newText);
    formats.clear();
    formats.reserve(text.size());
    // Entries beyond the text would be cut by SyncFormats anyway; not expanding them keeps a
    // wild count from allocating. Counts that fall short are filled by SyncFormats with the
    // last run's format.
    for (const FlashTextRun& run : runs) {
        const size_t room = text.size() - formats.size();
        if (room == 0) break;
        if (run.count <= 0) continue;
        const RunFormatPtr format = run.format ? run.format : BaseRunFormat();
        formats.insert(formats.end(), std::min(size_t(run.count), room), format);
    }
    SyncFormats();
}

void FlashTextModel::UpdateText(std::u16string_view newText)
{
    if (text == newText && formats.size() == newText.size()) return;
    SyncFormats();
    htmlSource.reset();
    const size_t oldLength = text.size();
    const size_t newLength = newText.size();
    const size_t n = std::min(oldLength, newLength);
    size_t p = 0;
    while (p < n && text[p] == newText[p]) ++p;
    size_t s = 0;
    while (s < n - p && text[oldLength - 1 - s] == newText[newLength - 1 - s]) ++s;
    const size_t removed = oldLength - p - s;
    const size_t inserted = newLength - p - s;
    RunFormatPtr format;
    if (p > 0) {
        format = formats[p - 1];
    } else if (oldLength - s < formats.size()) {
        format = formats[oldLength - s];
    } else {
        format = BaseRunFormat();
    }
    formats.erase(formats.begin() + ptrdiff_t(p), formats.begin() + ptrdiff_t(p + removed));
    formats.insert(formats.begin() + ptrdiff_t(p), inserted, format);
    text.assign(newText);
}

}  // namespace Display

std::shared_ptr<Display::FlashTextFormat> TextFieldObject::GetFieldTextFormat(const TextFieldObject& field)
{
    // Twips to pixels in single precision, as the field's own properties are kept.
    const auto pixels = [](int32_t twips) { return double(float(twips) * 0.05f); };
    auto f = std::make_shared<Display::FlashTextFormat>();
    f->font = field.fontName.empty() ? std::u16string(u"Times New Roman") : field.fontName;
    f->size = pixels(field.fontSize);
    const uint32_t c = field.textColor;
    f->color = (c & 0xFFu) << 16 | (c >> 8 & 0xFFu) << 8 | (c >> 16 & 0xFFu);
    switch (field.align) {
        case 1: f->align = u"right"; break;
        case 2: f->align = u"center"; break;
        case 3: f->align = u"justify"; break;
        default: f->align = u"left"; break;
    }
    f->bold = field.bold != 0;
    f->italic = field.italic != 0;
    f->underline = field.underline != 0;
    f->leftMargin = pixels(field.leftMargin);
    f->rightMargin = pixels(field.rightMargin);
    // Whole pixels, halves to even (the default rounding mode).
    f->indent = double(std::nearbyint(float(field.indent) * 0.05f));
    f->blockIndent = pixels(field.blockIndent);
    f->kerning = false;
    f->leading = pixels(field.leading);
    f->letterSpacing = std::isnan(field.letterSpacing) ? 0.0 : double(field.letterSpacing);
    if (field.tabStops.has_value() && !field.tabStops->empty()) {
        auto stops = std::make_shared<Display::TabStopList>();
        stops->reserve(field.tabStops->size());
        for (int32_t twips : *field.tabStops) stops->push_back(pixels(twips));
        f->tabStops = std::move(stops);
    } else {
        f->tabStops = Display::FlashRunFormat::EmptyTabStops();
    }
    f->bullet = field.bullet != 0;
    f->url = field.url.value_or(std::u16string());
    f->target = field.target.value_or(std::u16string());
    f->display = u"block";
    return f;
}
