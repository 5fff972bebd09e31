// Format records: merging, intersecting, applying to run formats, converting both ways and
// comparing, with the cases where empty fonts, NaN and tab-stop lists behave specially.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "display/text/FlashTextFormat.h"

namespace {

using Display::FlashRunFormat;
using Display::FlashTextFormat;
using Display::TabStopList;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::shared_ptr<const TabStopList> Stops(std::initializer_list<double> values)
{
    return std::make_shared<const TabStopList>(values);
}

TEST(FlashTextFormatMerge, PrimaryWinsWhereItSetsAField)
{
    struct Case {
        const char* what;
        std::function<void(FlashTextFormat& primary, FlashTextFormat& fallback)> setUp;
        std::function<void(const FlashTextFormat& merged)> check;
    };
    const Case cases[] = {
        {"an empty primary font does not hide the fallback's",
         [](FlashTextFormat& p, FlashTextFormat& f) {
             p.font = u"";
             f.font = u"Arial";
         },
         [](const FlashTextFormat& m) { EXPECT_EQ(m.font, u"Arial"); }},
        {"a primary font wins",
         [](FlashTextFormat& p, FlashTextFormat& f) {
             p.font = u"Verdana";
             f.font = u"Arial";
         },
         [](const FlashTextFormat& m) { EXPECT_EQ(m.font, u"Verdana"); }},
        {"an empty primary font over an unset fallback leaves it unset",
         [](FlashTextFormat& p, FlashTextFormat&) { p.font = u""; },
         [](const FlashTextFormat& m) { EXPECT_FALSE(m.font.has_value()); }},
        {"a primary false wins over a fallback true",
         [](FlashTextFormat& p, FlashTextFormat& f) {
             p.bold = false;
             f.bold = true;
         },
         [](const FlashTextFormat& m) { EXPECT_EQ(m.bold, false); }},
        {"an empty primary url wins (only font is special)",
         [](FlashTextFormat& p, FlashTextFormat& f) {
             p.url = u"";
             f.url = u"http://a/";
         },
         [](const FlashTextFormat& m) { EXPECT_EQ(m.url, u""); }},
        {"unset primary fields come from the fallback",
         [](FlashTextFormat& p, FlashTextFormat& f) {
             p.size = 20;
             f.size = 10;
             f.color = 0xFF0000;
             f.leading = 3;
         },
         [](const FlashTextFormat& m) {
             EXPECT_EQ(m.size, 20.0);
             EXPECT_EQ(m.color, 0xFF0000u);
             EXPECT_EQ(m.leading, 3.0);
             EXPECT_FALSE(m.italic.has_value());
         }},
        {"a NaN primary size is still set and wins",
         [](FlashTextFormat& p, FlashTextFormat& f) {
             p.size = NaN;
             f.size = 10;
         },
         [](const FlashTextFormat& m) { EXPECT_TRUE(m.size.has_value() && std::isnan(*m.size)); }},
        {"an empty primary tab-stop list is set and wins",
         [](FlashTextFormat& p, FlashTextFormat& f) {
             p.tabStops = Stops({});
             f.tabStops = Stops({10});
         },
         [](const FlashTextFormat& m) { EXPECT_TRUE(m.tabStops && m.tabStops->empty()); }},
        {"a null primary tab-stop list takes the fallback's",
         [](FlashTextFormat&, FlashTextFormat& f) { f.tabStops = Stops({10}); },
         [](const FlashTextFormat& m) { EXPECT_TRUE(m.tabStops && m.tabStops->size() == 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlashTextFormat primary, fallback;
        c.setUp(primary, fallback);
        const FlashTextFormat primaryBefore = primary;
        c.check(*FlashTextFormat::Merge(primary, &fallback));
        EXPECT_EQ(primary.font, primaryBefore.font) << "the arguments are not changed";
    }
}

TEST(FlashTextFormatMerge, NullFallbackCopiesThePrimary)
{
    FlashTextFormat primary;
    primary.italic = true;
    primary.font = u"";
    const auto merged = FlashTextFormat::Merge(primary, nullptr);
    EXPECT_EQ(merged->italic, true);
    EXPECT_EQ(merged->font, u"");
    EXPECT_FALSE(merged->size.has_value());
    EXPECT_FALSE(merged->display.has_value());
    EXPECT_EQ(merged->tabStops, nullptr);
}

TEST(FlashTextFormatIntersect, KeepsOnlyWhatBothAgreeOn)
{
    struct Case {
        const char* what;
        std::function<void(FlashTextFormat& a, FlashTextFormat& b)> setUp;
        std::function<void(const FlashTextFormat& r, const FlashTextFormat& a)> check;
    };
    const auto shared = Stops({10, 20});
    const Case cases[] = {
        {"both unset stays unset",
         [](FlashTextFormat&, FlashTextFormat&) {},
         [](const FlashTextFormat& r, const FlashTextFormat&) {
             EXPECT_FALSE(r.size.has_value());
             EXPECT_FALSE(r.font.has_value());
             EXPECT_EQ(r.tabStops, nullptr);
         }},
        {"equal values are kept",
         [](FlashTextFormat& a, FlashTextFormat& b) {
             a.size = b.size = 14;
             a.font = b.font = u"Arial";
             a.bold = b.bold = false;
             a.color = b.color = 0x123456;
         },
         [](const FlashTextFormat& r, const FlashTextFormat&) {
             EXPECT_EQ(r.size, 14.0);
             EXPECT_EQ(r.font, u"Arial");
             EXPECT_EQ(r.bold, false);
             EXPECT_EQ(r.color, 0x123456u);
         }},
        {"set on one side only is unset",
         [](FlashTextFormat& a, FlashTextFormat&) {
             a.size = 14;
             a.url = u"";
         },
         [](const FlashTextFormat& r, const FlashTextFormat&) {
             EXPECT_FALSE(r.size.has_value());
             EXPECT_FALSE(r.url.has_value());
         }},
        {"different values are unset",
         [](FlashTextFormat& a, FlashTextFormat& b) {
             a.bold = true;
             b.bold = false;
             a.align = u"left";
             b.align = u"Left";
         },
         [](const FlashTextFormat& r, const FlashTextFormat&) {
             EXPECT_FALSE(r.bold.has_value());
             EXPECT_FALSE(r.align.has_value());
         }},
        {"NaN on both sides does not survive",
         [](FlashTextFormat& a, FlashTextFormat& b) { a.size = b.size = NaN; },
         [](const FlashTextFormat& r, const FlashTextFormat&) { EXPECT_FALSE(r.size.has_value()); }},
        {"null and empty tab-stop lists give null",
         [](FlashTextFormat&, FlashTextFormat& b) { b.tabStops = Stops({}); },
         [](const FlashTextFormat& r, const FlashTextFormat&) { EXPECT_EQ(r.tabStops, nullptr); }},
        {"two lists with equal elements keep the first list",
         [](FlashTextFormat& a, FlashTextFormat& b) {
             a.tabStops = Stops({10, NaN});
             b.tabStops = Stops({10, NaN});
         },
         [](const FlashTextFormat& r, const FlashTextFormat& a) { EXPECT_EQ(r.tabStops, a.tabStops); }},
        {"lists of different length give null",
         [](FlashTextFormat& a, FlashTextFormat& b) {
             a.tabStops = Stops({10});
             b.tabStops = Stops({10, 20});
         },
         [](const FlashTextFormat& r, const FlashTextFormat&) { EXPECT_EQ(r.tabStops, nullptr); }},
        {"the same list is kept",
         [shared](FlashTextFormat& a, FlashTextFormat& b) { a.tabStops = b.tabStops = shared; },
         [shared](const FlashTextFormat& r, const FlashTextFormat&) { EXPECT_EQ(r.tabStops, shared); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlashTextFormat a, b;
        c.setUp(a, b);
        c.check(*FlashTextFormat::Intersect(a, b), a);
    }
}

TEST(FlashRunFormatApply, OverwritesOnlyTheFieldsTheFormatSets)
{
    FlashTextFormat format;
    format.font = u"";
    format.color = 0xAB12345Fu;
    format.display = u"none";
    format.italic = true;
    format.tabStops = Stops({5});
    FlashRunFormat run;
    run.font = u"Kept";
    run.bold = true;
    FlashRunFormat::Apply(run, &format);
    EXPECT_EQ(run.font, u"Kept");
    EXPECT_EQ(run.color, 0x12345Fu) << "colour keeps its low 24 bits";
    EXPECT_EQ(run.display, u"none") << "Apply copies display; only FromTextFormat resets it";
    EXPECT_TRUE(run.italic);
    EXPECT_TRUE(run.bold);
    EXPECT_EQ(run.tabStops, format.tabStops) << "the list is shared, not copied";

    FlashRunFormat untouched;
    FlashRunFormat::Apply(untouched, nullptr);
    EXPECT_FALSE(FlashRunFormat::Equals(untouched, &run));
    EXPECT_TRUE(FlashRunFormat::Equals(untouched, FlashRunFormat::FromTextFormat(nullptr).get()));
}

TEST(FlashRunFormatApply, ApplyFontTouchesTheFontGroupOnly)
{
    FlashTextFormat format;
    format.font = u"Verdana";
    format.size = 30;
    format.color = 0x1FF0000u;
    format.kerning = true;
    format.letterSpacing = 2;
    format.bold = true;
    format.url = u"x";
    FlashRunFormat run;
    FlashRunFormat::ApplyFont(run, format);
    EXPECT_EQ(run.font, u"Verdana");
    EXPECT_EQ(run.size, 30);
    EXPECT_EQ(run.color, 0xFF0000u);
    EXPECT_TRUE(run.kerning);
    EXPECT_EQ(run.letterSpacing, 2);
    EXPECT_FALSE(run.bold);
    EXPECT_EQ(run.url, u"");
}

TEST(FlashRunFormatConversions, FromAndToTextFormat)
{
    FlashTextFormat hidden;
    hidden.display = u"none";
    hidden.size = 20;
    const auto run = FlashRunFormat::FromTextFormat(&hidden);
    EXPECT_EQ(run->display, u"block");
    EXPECT_EQ(run->size, 20);

    const FlashRunFormat defaults;
    const FlashTextFormat empty;
    EXPECT_TRUE(FlashRunFormat::Equals(defaults, FlashRunFormat::FromTextFormat(&empty).get()));
    EXPECT_EQ(defaults.tabStops, FlashRunFormat::EmptyTabStops());
    EXPECT_EQ(FlashRunFormat().tabStops, FlashRunFormat().tabStops) << "one shared empty list";

    const auto back = FlashRunFormat::ToTextFormat(defaults);
    EXPECT_EQ(back->font, u"") << "font is set even when empty";
    EXPECT_EQ(back->tabStops, FlashRunFormat::EmptyTabStops());
    EXPECT_EQ(back->size, 12.0);
    EXPECT_EQ(back->align, u"left");
    EXPECT_EQ(back->display, u"block");
    EXPECT_EQ(back->kerning, false);
    EXPECT_EQ(back->url, u"");
    EXPECT_TRUE(back->bullet.has_value() && back->indent.has_value() && back->blockIndent.has_value() &&
                back->leftMargin.has_value() && back->rightMargin.has_value() && back->leading.has_value() &&
                back->letterSpacing.has_value() && back->target.has_value() && back->color.has_value() &&
                back->italic.has_value() && back->underline.has_value() && back->bold.has_value());

    auto copy = FlashRunFormat::Copy(*run);
    EXPECT_NE(copy.get(), run.get());
    EXPECT_TRUE(FlashRunFormat::Equals(*copy, run.get()));
    EXPECT_EQ(copy->tabStops, run->tabStops);
}

TEST(FlashRunFormatCompare, EqualsAndSameFontFieldByField)
{
    struct Case {
        const char* what;
        std::function<void(FlashRunFormat& b)> change;
        bool equals;
        bool sameFont;
    };
    const Case cases[] = {
        {"defaults", [](FlashRunFormat&) {}, true, true},
        {"size", [](FlashRunFormat& b) { b.size = 13; }, false, false},
        {"letter spacing", [](FlashRunFormat& b) { b.letterSpacing = 1; }, false, false},
        {"kerning", [](FlashRunFormat& b) { b.kerning = true; }, false, false},
        {"colour", [](FlashRunFormat& b) { b.color = 1; }, false, false},
        {"font", [](FlashRunFormat& b) { b.font = u"a"; }, false, false},
        {"bold", [](FlashRunFormat& b) { b.bold = true; }, false, true},
        {"align in another case", [](FlashRunFormat& b) { b.align = u"Left"; }, false, true},
        {"margin", [](FlashRunFormat& b) { b.leftMargin = 1; }, false, true},
        {"bullet", [](FlashRunFormat& b) { b.bullet = true; }, false, true},
        {"target", [](FlashRunFormat& b) { b.target = u"_top"; }, false, true},
        {"display", [](FlashRunFormat& b) { b.display = u"none"; }, false, true},
        {"equal tab stops in another list", [](FlashRunFormat& b) { b.tabStops = Stops({}); }, true, true},
        {"other tab stops", [](FlashRunFormat& b) { b.tabStops = Stops({1}); }, false, true},
        {"null tab stops", [](FlashRunFormat& b) { b.tabStops = nullptr; }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FlashRunFormat a;
        FlashRunFormat b;
        c.change(b);
        EXPECT_EQ(FlashRunFormat::Equals(a, &b), c.equals);
        EXPECT_EQ(FlashRunFormat::SameFont(a, &b), c.sameFont);
    }

    FlashRunFormat nan;
    nan.leftMargin = nan.rightMargin = nan.indent = nan.size = nan.letterSpacing = NaN;
    FlashRunFormat nan2 = nan;
    EXPECT_TRUE(FlashRunFormat::Equals(nan, &nan2)) << "NaN margins compare equal";
    EXPECT_TRUE(FlashRunFormat::SameFont(nan, &nan2));
    EXPECT_FALSE(FlashRunFormat::Equals(nan, nullptr));
    EXPECT_FALSE(FlashRunFormat::SameFont(nan, nullptr));
    EXPECT_TRUE(FlashRunFormat::Equals(nan, &nan)) << "the same record";

    EXPECT_TRUE(FlashRunFormat::SameTabStops(nullptr, nullptr));
    const TabStopList empty;
    EXPECT_FALSE(FlashRunFormat::SameTabStops(nullptr, &empty));
    EXPECT_FALSE(FlashRunFormat::SameTabStops(&empty, nullptr));
}

TEST(FlashRunFormatCompare, AlignCodesAreExact)
{
    const struct {
        const char16_t* align;
        int32_t code;
    } cases[] = {{u"left", 0}, {u"right", 1}, {u"center", 2}, {u"justify", 3},
                 {u"Center", 0}, {u"RIGHT", 0}, {u"", 0}, {u"middle", 0}};
    for (const auto& c : cases) EXPECT_EQ(FlashRunFormat::AlignCode(c.align), c.code);
}

}  // namespace
