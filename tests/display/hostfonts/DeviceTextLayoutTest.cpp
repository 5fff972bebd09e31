// The device-font provider of a movie: faces per size and style, the device layout of a
// field over the field's own lines, the visible glyphs placed for drawing and the cached
// atlas meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/fonts/SwfDeviceFontProvider.h"
#include "display/text/TextFieldObject.h"
#include "gfx/Mesh.h"
#include "tests/display/hostfonts/HostFontTestSupport.h"

namespace {

class DeviceTextProvider : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HostFontTest::HaveDejaVu()) GTEST_SKIP() << "fonts-dejavu-core missing";
        HostFontTest::UseMachineFonts();
    }

    // A device-text field of the size in pixels, measuring through the provider.
    TextFieldObject* DeviceField(std::u16string_view text, int32_t widthPixels = 200, int32_t heightPixels = 100,
                                 int32_t fontTwips = 240)
    {
        auto* field = GcNew<TextFieldObject>();
        field->fontName = u"_sans";
        field->fontSize = fontTwips;
        field->deviceFontProvider = provider.ForFields();
        field->SetBounds(DisplayRect{0, widthPixels * 20, 0, heightPixels * 20});
        field->SetText(text);
        field->CommitLayout();
        return field;
    }

    SwfDeviceFontProvider provider;
};

TEST_F(DeviceTextProvider, FacesRoundTheFieldSizeToWholePixelsHalvesToEven)
{
    const struct {
        int32_t twips;
        int32_t pixels;
    } cases[] = {{248, 12}, {252, 13}, {250, 12}, {270, 14}, {20000, 512}, {0, 1}};
    for (const auto& c : cases) {
        TextFieldObject* field = DeviceField(u"a", 200, 100, c.twips);
        const auto face = provider.GetFontFace(*field);
        ASSERT_NE(face, nullptr) << c.twips;
        EXPECT_EQ(face->pixelSize, c.pixels) << c.twips;
        EXPECT_NE(face->hostFont, nullptr) << c.twips;
    }
    // Names that differ in case and surrounding spaces share one face.
    TextFieldObject* a = DeviceField(u"a");
    TextFieldObject* b = DeviceField(u"a");
    a->fontName = u"DejaVu Sans";
    b->fontName = u"  DEJAVU SANS ";
    EXPECT_EQ(provider.GetFontFace(*a), provider.GetFontFace(*b));
    // An empty name is "_sans".
    TextFieldObject* blank = DeviceField(u"a");
    blank->fontName = u"   ";
    EXPECT_EQ(provider.GetFontFace(*blank), provider.GetFontFace(*DeviceField(u"a")));
}

TEST_F(DeviceTextProvider, LinesFollowTheFieldsOwnLineBreaks)
{
    const struct {
        std::u16string text;
        bool wordWrap;
        int32_t width;
        size_t lines;
    } cases[] = {
        {u"a\r\nb", false, 200, 3},
        {u"a\rb", false, 200, 2},
        {u"hello world hello world", false, 60, 1},
        {u"hello world hello world", true, 60, 4},
    };
    for (const auto& c : cases) {
        TextFieldObject* field = DeviceField(c.text, c.width);
        field->SetWordWrap(c.wordWrap);
        field->CommitLayout();
        const auto layout = provider.BuildLayout(*field);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->lines.size(), c.lines) << std::string(c.text.begin(), c.text.end()) << " " << c.wordWrap;
        // The field and the device layout agree on the line count.
        EXPECT_EQ(int32_t(layout->lines.size()), field->GetLineCount());
        if (c.wordWrap) {
            for (const auto& line : layout->lines) EXPECT_LE(line.visible, float(c.width) - 4.0f);
        }
    }
}

TEST_F(DeviceTextProvider, APasswordFieldLaysOutOneStarPerCharacter)
{
    TextFieldObject* field = DeviceField(u"ab\rc");
    field->SetPassword(true);
    field->CommitLayout();
    const auto layout = provider.BuildLayout(*field);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->lines.size(), 1u);
    EXPECT_EQ(std::u16string(layout->lines[0].chars.begin(), layout->lines[0].chars.end()), u"****");
}

TEST_F(DeviceTextProvider, AlignmentMovesTheGlyphsAndScrollingHidesTheLinesAbove)
{
    std::vector<float> firstX;
    for (int32_t align : {0, 2, 1}) {
        TextFieldObject* field = DeviceField(u"ab");
        field->align = align;
        field->CommitLayout();
        const auto layout = provider.BuildLayout(*field);
        std::vector<SwfDeviceFontProvider::GlyphPlacement> placed;
        provider.PlaceGlyphs(*field, *layout, placed);
        ASSERT_EQ(placed.size(), 2u);
        firstX.push_back(placed[0].x);
        // Glyphs follow each other by their advances.
        EXPECT_FLOAT_EQ(placed[1].x - placed[0].x, layout->lines[0].advances[0]);
    }
    EXPECT_FLOAT_EQ(firstX[0], 2.0f);
    EXPECT_GT(firstX[1], firstX[0] + 50.0f);
    EXPECT_GT(firstX[2], firstX[1] + 50.0f);
    // A right-aligned line starts on a whole pixel.
    EXPECT_EQ(firstX[2], std::floor(firstX[2]));

    TextFieldObject* field = DeviceField(u"a\rb\rc\rd", 200, 30);
    field->CommitLayout();
    const auto layout = provider.BuildLayout(*field);
    std::vector<SwfDeviceFontProvider::GlyphPlacement> all;
    provider.PlaceGlyphs(*field, *layout, all);
    ASSERT_GE(all.size(), 1u);
    EXPECT_EQ(all.front().line->chars[0], u'a');
    field->SetScrollV(3);
    std::vector<SwfDeviceFontProvider::GlyphPlacement> scrolled;
    provider.PlaceGlyphs(*field, *layout, scrolled);
    ASSERT_GE(scrolled.size(), 1u);
    EXPECT_EQ(scrolled.front().line->chars[0], u'c');
    // The first visible line takes the place of the first line.
    EXPECT_FLOAT_EQ(scrolled.front().y, all.front().y);
}

TEST_F(DeviceTextProvider, TheMeshHasAQuadPerVisibleGlyphAndIsReusedUntilTheFieldChanges)
{
    TextFieldObject* field = DeviceField(u"ab c");
    std::shared_ptr<Gfx::Mesh> mesh;
    std::shared_ptr<Gfx::Texture2D> atlas;
    SwfDeviceFontProvider::TextMetrics metrics;
    ASSERT_TRUE(provider.GetTextGeometry(field, 1.0f, mesh, atlas, metrics));
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(atlas, nullptr);
    // The space has no pixels.
    EXPECT_EQ(mesh->GetVertexCount(), 12);
    EXPECT_GT(metrics.textWidth, 0.0f);
    EXPECT_GT(metrics.textHeight, 0.0f);

    std::shared_ptr<Gfx::Mesh> again;
    ASSERT_TRUE(provider.GetTextGeometry(field, 1.1f, again, atlas, metrics));
    EXPECT_EQ(again, mesh);

    field->textColor = 0xFF0000FFu;
    std::shared_ptr<Gfx::Mesh> recoloured;
    ASSERT_TRUE(provider.GetTextGeometry(field, 1.0f, recoloured, atlas, metrics));
    EXPECT_NE(recoloured, mesh);
    EXPECT_EQ(recoloured->GetColors().front(), (Color32{0xFF, 0, 0, 0xFF}));

    TextFieldObject* spaces = DeviceField(u"   ");
    std::shared_ptr<Gfx::Mesh> none;
    EXPECT_FALSE(provider.GetTextGeometry(spaces, 1.0f, none, atlas, metrics));
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(atlas, nullptr);
}

TEST_F(DeviceTextProvider, DrawScalesGoInQuarterStepsAndScaledGlyphSizesAreBounded)
{
    const struct {
        float scale;
        float quantised;
    } scales[] = {{1.1f, 1.0f}, {1.12f, 1.0f}, {1.13f, 1.25f}, {20.0f, 8.0f}, {0.0f, 1.0f},
                  {-2.0f, 1.0f}, {NAN, 1.0f},  {0.01f, 0.25f}};
    for (const auto& c : scales) EXPECT_EQ(SwfDeviceFontProvider::QuantizeDrawScale(c.scale), c.quantised) << c.scale;
    EXPECT_EQ(SwfDeviceFontProvider::ScaledGlyphSize(12, 1.25f), 15);
    EXPECT_EQ(SwfDeviceFontProvider::ScaledGlyphSize(12, 8.0f), 96);
    EXPECT_EQ(SwfDeviceFontProvider::ScaledGlyphSize(200, 8.0f), 1024);
    EXPECT_EQ(SwfDeviceFontProvider::ScaledGlyphSize(1, 0.25f), 1);
}

TEST_F(DeviceTextProvider, AShutDownProviderAnswersNothing)
{
    TextFieldObject* field = DeviceField(u"ab");
    std::shared_ptr<Gfx::Mesh> mesh;
    std::shared_ptr<Gfx::Texture2D> atlas;
    SwfDeviceFontProvider::TextMetrics metrics;
    ASSERT_TRUE(provider.GetTextGeometry(field, 1.0f, mesh, atlas, metrics));
    EXPECT_EQ(provider.LayoutCount(), 1u);
    EXPECT_EQ(provider.GeometryCount(), 1u);
    provider.Shutdown();
    provider.Shutdown();
    EXPECT_TRUE(provider.IsShutDown());
    EXPECT_EQ(provider.LayoutCount(), 0u);
    EXPECT_EQ(provider.GeometryCount(), 0u);
    EXPECT_FALSE(provider.GetTextGeometry(field, 1.0f, mesh, atlas, metrics));
    EXPECT_EQ(provider.GetFontFace(*field), nullptr);
    EXPECT_EQ(provider.LayoutTextField(field).textWidth, 0.0f);
    EXPECT_TRUE(std::isnan(provider.ForFields()->MeasureGlyphAdvance(u"_sans", false, false, 12.0f, 'a', -1)));
}

TEST_F(DeviceTextProvider, AFieldOutlivesTheProviderOfItsMovie)
{
    auto own = std::make_unique<SwfDeviceFontProvider>();
    TextFieldObject* field = DeviceField(u"ab");
    field->deviceFontProvider = own->ForFields();
    EXPECT_EQ(SwfDeviceFontProvider::FromField(*field), own.get());
    own.reset();
    EXPECT_EQ(SwfDeviceFontProvider::FromField(*field), nullptr);
    EXPECT_TRUE(std::isnan(field->deviceFontProvider->MeasureGlyphAdvance(u"_sans", false, false, 12.0f, 'a', -1)));
    field->SetText(u"abc");
    field->CommitLayout();
    EXPECT_GT(field->GetTextWidth(), 0.0f);
}

TEST_F(DeviceTextProvider, EntriesOfCollectedFieldsArePurged)
{
    {
        TextFieldObject* field = DeviceField(u"ab");
        SwfDeviceFontProvider::TextMetrics metrics = provider.LayoutTextField(field);
        EXPECT_GT(metrics.textWidth, 0.0f);
        EXPECT_EQ(provider.LayoutCount(), 1u);
    }
    GcHeap::Instance().Collect(false);
    provider.PurgeDeadEntries();
    EXPECT_EQ(provider.LayoutCount(), 0u);
}

}  // namespace
