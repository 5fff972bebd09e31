#include "display/text/FlashTextFormat.h"

#include <cmath>

namespace Display {

namespace {

bool SameOrBothNaN(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Kept when both are unset, or both are set and equal.
template <class T>
std::optional<T> Common(const std::optional<T>& a, const std::optional<T>& b)
{
    if (!a.has_value() && !b.has_value()) return std::nullopt;
    if (a.has_value() && b.has_value() && *a == *b) return a;
    return std::nullopt;
}

template <class T>
void Take(T& field, const std::optional<T>& value)
{
    if (value.has_value()) field = *value;
}

}  // namespace

std::shared_ptr<FlashTextFormat> FlashTextFormat::Merge(const FlashTextFormat& primary, const FlashTextFormat* fallback)
{
    auto result = std::make_shared<FlashTextFormat>(primary);
    if (fallback == nullptr) return result;
    const FlashTextFormat& f = *fallback;
    FlashTextFormat& r = *result;
    if (!primary.font.has_value() || primary.font->empty()) r.font = f.font;
    if (!primary.tabStops) r.tabStops = f.tabStops;
    auto merge = [](auto& field, const auto& other) {
        if (!field.has_value()) field = other;
    };
    merge(r.size, f.size);
    merge(r.color, f.color);
    merge(r.align, f.align);
    merge(r.bold, f.bold);
    merge(r.italic, f.italic);
    merge(r.underline, f.underline);
    merge(r.leftMargin, f.leftMargin);
    merge(r.rightMargin, f.rightMargin);
    merge(r.indent, f.indent);
    merge(r.blockIndent, f.blockIndent);
    merge(r.kerning, f.kerning);
    merge(r.leading, f.leading);
    merge(r.letterSpacing, f.letterSpacing);
    merge(r.bullet, f.bullet);
    merge(r.url, f.url);
    merge(r.target, f.target);
    merge(r.display, f.display);
    return result;
}

std::shared_ptr<FlashTextFormat> FlashTextFormat::Intersect(const FlashTextFormat& a, const FlashTextFormat& b)
{
    auto result = std::make_shared<FlashTextFormat>();
    FlashTextFormat& r = *result;
    // Doubles compare with ==, so a NaN on either side unsets the field.
    r.font = Common(a.font, b.font);
    r.size = Common(a.size, b.size);
    r.color = Common(a.color, b.color);
    r.align = Common(a.align, b.align);
    r.bold = Common(a.bold, b.bold);
    r.italic = Common(a.italic, b.italic);
    r.underline = Common(a.underline, b.underline);
    r.leftMargin = Common(a.leftMargin, b.leftMargin);
    r.rightMargin = Common(a.rightMargin, b.rightMargin);
    r.indent = Common(a.indent, b.indent);
    r.blockIndent = Common(a.blockIndent, b.blockIndent);
    r.kerning = Common(a.kerning, b.kerning);
    r.leading = Common(a.leading, b.leading);
    r.letterSpacing = Common(a.letterSpacing, b.letterSpacing);
    if (FlashRunFormat::SameTabStops(a.tabStops.get(), b.tabStops.get())) r.tabStops = a.tabStops;
    r.bullet = Common(a.bullet, b.bullet);
    r.url = Common(a.url, b.url);
    r.target = Common(a.target, b.target);
    r.display = Common(a.display, b.display);
    return result;
}

const TabStopsPtr& FlashRunFormat::EmptyTabStops()
{
    // Never destroyed: run formats in static storage may still point at it at exit.
    static const TabStopsPtr* empty = new TabStopsPtr(std::make_shared<const TabStopList>());
    return *empty;
}

void FlashRunFormat::Apply(FlashRunFormat& run, const FlashTextFormat* format)
{
    if (format == nullptr) return;
    const FlashTextFormat& f = *format;
    if (f.font.has_value() && !f.font->empty()) run.font = *f.font;
    Take(run.size, f.size);
    if (f.color.has_value()) run.color = *f.color & 0xFFFFFFu;
    Take(run.align, f.align);
    Take(run.bold, f.bold);
    Take(run.italic, f.italic);
    Take(run.underline, f.underline);
    Take(run.leftMargin, f.leftMargin);
    Take(run.rightMargin, f.rightMargin);
    Take(run.indent, f.indent);
    Take(run.blockIndent, f.blockIndent);
    Take(run.kerning, f.kerning);
    Take(run.leading, f.leading);
    Take(run.letterSpacing, f.letterSpacing);
    if (f.tabStops) run.tabStops = f.tabStops;
    Take(run.bullet, f.bullet);
    Take(run.url, f.url);
    Take(run.target, f.target);
    Take(run.display, f.display);
}

void FlashRunFormat::ApplyFont(FlashRunFormat& run, const FlashTextFormat& f)
{
    if (f.font.has_value() && !f.font->empty()) run.font = *f.font;
    Take(run.size, f.size);
    if (f.color.has_value()) run.color = *f.color & 0xFFFFFFu;
    Take(run.kerning, f.kerning);
    Take(run.letterSpacing, f.letterSpacing);
}

std::shared_ptr<FlashRunFormat> FlashRunFormat::FromTextFormat(const FlashTextFormat* format)
{
    auto run = std::make_shared<FlashRunFormat>();
    Apply(*run, format);
    run->display = u"block";
    return run;
}

std::shared_ptr<FlashTextFormat> FlashRunFormat::ToTextFormat(const FlashRunFormat& run)
{
    auto f = std::make_shared<FlashTextFormat>();
    f->font = run.font;
    f->size = run.size;
    f->color = run.color;
    f->align = run.align;
    f->bold = run.bold;
    f->italic = run.italic;
    f->underline = run.underline;
    f->leftMargin = run.leftMargin;
    f->rightMargin = run.rightMargin;
    f->indent = run.indent;
    f->blockIndent = run.blockIndent;
    f->kerning = run.kerning;
    f->leading = run.leading;
    f->letterSpacing = run.letterSpacing;
    f->tabStops = run.tabStops;
    f->bullet = run.bullet;
    f->url = run.url;
    f->target = run.target;
    f->display = run.display;
    return f;
}

std::shared_ptr<FlashRunFormat> FlashRunFormat::Copy(const FlashRunFormat& run)
{
    return std::make_shared<FlashRunFormat>(run);
}

bool FlashRunFormat::SameFont(const FlashRunFormat& a, const FlashRunFormat* b)
{
    if (b == nullptr) return false;
    return a.font == b->font && SameOrBothNaN(a.size, b->size) && a.color == b->color &&
           SameOrBothNaN(a.letterSpacing, b->letterSpacing) && a.kerning == b->kerning;
}

bool FlashRunFormat::Equals(const FlashRunFormat& a, const FlashRunFormat* b)
{
    if (b == nullptr) return false;
    if (&a == b) return true;
    return SameFont(a, b) && a.bold == b->bold && a.italic == b->italic && a.underline == b->underline &&
           a.align == b->align && SameOrBothNaN(a.leftMargin, b->leftMargin) &&
           SameOrBothNaN(a.rightMargin, b->rightMargin) && SameOrBothNaN(a.indent, b->indent) &&
           SameOrBothNaN(a.blockIndent, b->blockIndent) && SameOrBothNaN(a.leading, b->leading) &&
           SameTabStops(a.tabStops.get(), b->tabStops.get()) && a.bullet == b->bullet && a.url == b->url &&
           a.target == b->target && a.display == b->display;
}

bool FlashRunFormat::SameTabStops(const TabStopList* x, const TabStopList* y)
{
    if (x == y) return true;
    if (x == nullptr || y == nullptr) return false;
    if (x->size() != y->size()) return false;
    for (size_t i = 0; i < x->size(); ++i) {
        if (!SameOrBothNaN((*x)[i], (*y)[i])) return false;
    }
    return true;
}

int32_t FlashRunFormat::AlignCode(std::u16string_view align)
{
    if (align == u"right") return 1;
    if (align == u"center") return 2;
    if (align == u"justify") return 3;
    return 0;
}

}  // namespace Display
