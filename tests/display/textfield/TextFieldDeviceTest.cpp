// Device text: a field without an embedded font measures through the device-font
// provider, or lets the provider lay it out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/text/TextFieldObject.h"

namespace {

// Every glyph is half the font size wide, "AV" kerns by a pixel; ascent and descent are
// 0.9 and 0.2 of the size. Lays fields out itself only when asked to.
class HalfWidthFonts : public TextFieldFontProvider {
public:
    std::shared_ptr<const void> LayoutTextField(TextFieldObject& field) override
    {
        ++layouts;
        if (!provide) return nullptr;
        field.FinishLayoutFromProvider(33, 14, 3);
        return std::make_shared<int>(0);
    }
    float MeasureGlyphAdvance(std::u16string_view, bool, bool, float sizePixels, int32_t character,
                              int32_t next) override
    {
        return sizePixels * 0.5f - (character == u'A' && next == u'V' ? 1.0f : 0.0f);
    }
    bool GetLineMetrics(const std::vector<std::u16string>& families, bool, bool, float& ascent, float& descent) override
    {
        if (families.empty()) return false;
        ascent = 0.9f;
        descent = 0.2f;
        return true;
    }

    bool provide = false;
    int32_t layouts = 0;
};

TextFieldObject* DeviceField(HalfWidthFonts& fonts, std::u16string_view text)
{
    auto* field = GcNew<TextFieldObject>();
    field->deviceFontProvider = &fonts;
    field->fontName = u"_sans";
    field->SetBounds({0, 2000, 0, 2000});
    field->SetText(text);
    return field;
}

TEST(TextFieldDeviceText, AdvancesComeFromTheProviderWithWholePixelLetterSpacing)
{
    HalfWidthFonts fonts;
    TextFieldObject* field = DeviceField(fonts, u"abc");
    // 12 px text: 6 px a glyph.
    EXPECT_FLOAT_EQ(field->MeasureAdvance(u'a', -1), 120);
    EXPECT_FLOAT_EQ(field->MeasureAdvance(u'A', u'V'), 100);
    EXPECT_FLOAT_EQ(field->GetTextWidth(), 18);
    EXPECT_FLOAT_EQ(field->GetTextHeight(), 12) << "one line of leading + size";
    EXPECT_EQ(fonts.layouts, 1) << "the provider was asked first";

    struct Case {
        float spacing;
        float advance;
    } cases[] = {{1.4f, 140}, {2.5f, 160}, {-10, 120}};  // ties to even; never down to nothing
    for (const Case& c : cases) {
        field->letterSpacing = c.spacing;
        EXPECT_FLOAT_EQ(field->MeasureAdvance(u'a', -1), c.advance) << c.spacing;
    }
}

TEST(TextFieldDeviceText, LineMetricsAreWholePixels)
{
    HalfWidthFonts fonts;
    TextFieldObject* field = DeviceField(fonts, u"");
    float ascent = 0, descent = 0;
    field->GetFontLineMetrics(nullptr, 240, ascent, descent);
    EXPECT_FLOAT_EQ(ascent, 220);  // rint(10.8) px
    EXPECT_FLOAT_EQ(descent, 40);  // rint(2.4) px
    field->deviceFontProvider = nullptr;
    field->GetFontLineMetrics(nullptr, 240, ascent, descent);
    EXPECT_FLOAT_EQ(ascent, 240) << "without metrics the size is the ascent";
    EXPECT_FLOAT_EQ(descent, 0);
}

TEST(TextFieldDeviceText, AProviderLayoutStandsUntilTheTextOrTheAspectChanges)
{
    HalfWidthFonts fonts;
    fonts.provide = true;
    TextFieldObject* field = DeviceField(fonts, u"abc");
    EXPECT_FLOAT_EQ(field->GetTextWidth(), 33);
    EXPECT_EQ(field->GetLineCount(), 3);
    EXPECT_FLOAT_EQ(field->GetTextHeight(), 42) << "derived from the line count";
    EXPECT_TRUE(field->GetLineTops().empty());
    EXPECT_EQ(fonts.layouts, 1);
    field->GetBottomScrollV();
    EXPECT_EQ(fonts.layouts, 1);

    field->SetMatrix(Matrix2D{1, 0, 0, 2, 0, 0});
    EXPECT_FLOAT_EQ(field->GetDeviceTextAspect(), 2);
    EXPECT_TRUE(field->IsLayoutValid()) << "an aspect change leaves the flag alone";
    field->GetTextWidth();
    EXPECT_EQ(fonts.layouts, 2) << "but the layout counts as stale";

    field->SetEmbedFonts(true);
    field->GetTextWidth();
    EXPECT_EQ(fonts.layouts, 2) << "embedded-font fields never ask the provider";
}

}  // namespace
