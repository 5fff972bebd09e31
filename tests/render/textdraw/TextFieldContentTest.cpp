// The lines of text fields drawn inside their frames, read back: embedded-font glyphs at
// the positions the field's layout gives them (alignment, word wrap, line breaks, the
// clip to the text area) and device text over the host font atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "base/io/SystemFontFiles.h"
#include "display/fonts/SwfDeviceFontProvider.h"
#include "display/text/TextFieldObject.h"
#include "gfx/Mesh.h"
#include "gfx/Texture.h"
#include "render/renderer/SwfRendererBase.h"
#include "swf/font/SwfFontCharacter.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;

// Glyph space of the content font: one em is 1024 units; text 200 twips high is 10 pixels.
constexpr float kContentEm = 1024.0f;
constexpr int32_t kContentTextTwips = 200;
constexpr uint32_t kInk = Rgba(255, 0, 0);

std::shared_ptr<SwfGlyph> SquareGlyphOfEm()
{
    auto shape = std::make_shared<SwfShapeData>();
    auto white = std::make_shared<SwfFillStyle>();
    white->type = SwfFillStyle::Solid;
    white->color = 0xFFFFFFFFu;
    shape->fillStyles.push_back(white);
    const std::pair<float, float> points[] = {{0, -kContentEm}, {kContentEm, -kContentEm}, {kContentEm, 0}, {0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SwfShapeEdge edge;
        edge.startX = points[i].first;
        edge.startY = points[i].second;
        edge.endX = points[(i + 1) % 4].first;
        edge.endY = points[(i + 1) % 4].second;
        edge.controlX = (edge.startX + edge.endX) / 2;
        edge.controlY = (edge.startY + edge.endY) / 2;
        edge.fillStyle1 = 0;
        shape->edges.push_back(edge);
    }
    shape->bounds = shape->ComputeEdgeBounds();
    shape->edgeBounds = shape->bounds;
    auto glyph = std::make_shared<SwfGlyph>();
    glyph->shape = shape;
    glyph->bounds = shape->bounds;
    glyph->advance = static_cast<int16_t>(kContentEm);
    return glyph;
}

// "A" is a square one em wide standing on the baseline; a space is half an em of nothing.
// Ascent one em and no descent: a 10-pixel line puts the baseline 10 pixels down.
std::shared_ptr<SwfFontCharacter> SquareLetterFont()
{
    auto font = std::make_shared<SwfFontCharacter>(uint16_t(70));
    font->unitsPerEm = kContentEm;
    font->hasLayout = true;
    font->ascent = static_cast<int16_t>(kContentEm);
    font->descent = 0;
    font->codeToGlyph.Set(int32_t(u'A'), 0);
    font->glyphs.push_back(SquareGlyphOfEm());
    auto space = std::make_shared<SwfGlyph>();
    space->shape = std::make_shared<SwfShapeData>();
    space->advance = static_cast<int16_t>(kContentEm / 2);
    font->codeToGlyph.Set(int32_t(u' '), 1);
    font->glyphs.push_back(space);
    return font;
}

// Lists the DejaVu files as the machine's fonts, so device text has faces to draw with.
class DejaVuFiles final : public Platform::ISystemFontSource {
public:
    std::vector<std::string> ListSystemFonts() override
    {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(kFolder, error))
            if (entry.path().extension() == ".ttf") files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The generic family that "_sans" reaches when no named family is installed.
    std::vector<Platform::SystemFontFaceInfo> ListSystemFontFaces() override
    {
        Platform::SystemFontFaceInfo face;
        face.family = "sans-serif";
        face.path = std::string(kFolder) + "/DejaVuSans.ttf";
        return {face};
    }
    std::vector<std::string> ListFallbackFontFiles() override { return {}; }

    static constexpr const char* kFolder = "/usr/share/fonts/truetype/dejavu";
};

// Where a picture has ink: pixels with alpha above half.
struct InkBox {
    int32_t minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int32_t count = 0;
};

InkBox FindInk(const Picture& picture)
{
    InkBox box;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            if (picture.Pixel(x, y).a > 128) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
                ++box.count;
            }
    return box;
}

class FieldContentDrawing : public RendererScene {
protected:
    TextFieldObject* EmbeddedField(int32_t width, int32_t height, std::u16string_view text)
    {
        auto* field = GcNew<TextFieldObject>();
        field->embeddedFont = SquareLetterFont();
        field->useEmbeddedFonts = 1;
        field->fontName = u"Squares";
        field->fontSize = kContentTextTwips;
        field->textColor = kInk;
        field->SetBounds(DisplayRect{0, width * 20, 0, height * 20});
        field->SetText(text);
        return field;
    }

    TextFieldObject* DeviceField(int32_t width, int32_t height, std::u16string_view text)
    {
        auto* field = GcNew<TextFieldObject>();
        field->fontName = u"_sans";
        field->fontSize = 400;
        field->textColor = Rgba(0, 0, 255);
        field->deviceFontProvider = provider_->ForFields();
        field->SetBounds(DisplayRect{0, width * 20, 0, height * 20});
        field->SetText(text);
        return field;
    }

    Picture DrawContent(TextFieldObject* field, int32_t width, int32_t height, bool avm2 = false)
    {
        Rendering::SwfRendererBase& renderer =
            avm2 ? static_cast<Rendering::SwfRendererBase&>(Avm2()) : static_cast<Rendering::SwfRendererBase&>(Avm1());
        return Draw(width, height, [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
            renderer.DrawTextField(&commands, field, Matrix4x4::Identity(), ColorTransform{}, 0,
                                   Rendering::StencilMode::Content, 0);
        });
    }

    bool UseDejaVu()
    {
        if (!std::filesystem::exists(std::string(DejaVuFiles::kFolder) + "/DejaVuSans.ttf")) return false;
        Platform::SetSystemFontSource(std::make_shared<DejaVuFiles>());
        return true;
    }

    std::unique_ptr<SwfDeviceFontProvider> provider_ = std::make_unique<SwfDeviceFontProvider>();
};

TEST_F(FieldContentDrawing, EmbeddedGlyphsFollowEachOtherOnTheBaselineInTheTextColour)
{
    if (IsSkipped()) return;
    for (const bool avm2 : {false, true}) {
        TextFieldObject* field = EmbeddedField(60, 20, u"AA");
        const Picture picture = DrawContent(field, 64, 24, avm2);
        // The text starts 2 pixels in; the baseline lies 2 + 10 pixels down.
        ExpectPixel(picture, 7, 7, kInk);
        ExpectPixel(picture, 17, 7, kInk);
        ExpectPixel(picture, 27, 7, Rgba(0, 0, 0, 0));
        ExpectPixel(picture, 7, 15, Rgba(0, 0, 0, 0));
        const InkBox ink = FindInk(picture);
        EXPECT_EQ(ink.minX, 2) << avm2;
        EXPECT_EQ(ink.maxX, 21) << avm2;
        EXPECT_EQ(ink.minY, 2) << avm2;
        EXPECT_EQ(ink.maxY, 11) << avm2;
    }
}

TEST_F(FieldContentDrawing, AlignmentShiftsALineWithinTheAvailableWidth)
{
    if (IsSkipped()) return;
    // 60 pixels less 2 on each side leave 56: a 10-pixel letter starts at 2, 25 or 48.
    const struct {
        int32_t align;
        int32_t start;
    } cases[] = {{0, 2}, {2, 25}, {1, 48}};
    for (const auto& c : cases) {
        TextFieldObject* field = EmbeddedField(60, 20, u"A");
        field->align = c.align;
        const InkBox ink = FindInk(DrawContent(field, 64, 24));
        EXPECT_EQ(ink.minX, c.start) << c.align;
        EXPECT_EQ(ink.maxX, c.start + 9) << c.align;
    }
}

TEST_F(FieldContentDrawing, WordWrapAndLineBreaksStartNewLinesAndTheTextAreaClips)
{
    if (IsSkipped()) return;
    // 40 pixels wide: "AA AA" is 45 pixels and does not fit the 36 available.
    TextFieldObject* wrapped = EmbeddedField(40, 40, u"AA AA");
    wrapped->SetWordWrap(true);
    const Picture two = DrawContent(wrapped, 48, 44);
    ExpectPixel(two, 7, 17, kInk);
    ExpectPixel(two, 17, 17, kInk);
    ExpectPixel(two, 30, 7, Rgba(0, 0, 0, 0));

    TextFieldObject* single = EmbeddedField(40, 40, u"AA AA");
    const Picture one = DrawContent(single, 48, 44);
    ExpectPixel(one, 7, 17, Rgba(0, 0, 0, 0));
    ExpectPixel(one, 35, 7, kInk);
    // The second pair runs on to 47 pixels; the text area ends at 38.
    EXPECT_EQ(FindInk(one).maxX, 37);

    TextFieldObject* broken = EmbeddedField(40, 40, u"A\rA");
    broken->SetMultiline(true);
    const Picture lines = DrawContent(broken, 48, 44);
    ExpectPixel(lines, 7, 7, kInk);
    ExpectPixel(lines, 7, 17, kInk);
    ExpectPixel(lines, 17, 7, Rgba(0, 0, 0, 0));
}

TEST_F(FieldContentDrawing, TextIsDrawnOverTheBackgroundInsideTheBorder)
{
    if (IsSkipped()) return;
    const uint32_t paper = Rgba(0, 200, 0);
    const uint32_t edge = Rgba(0, 0, 255);
    TextFieldObject* field = EmbeddedField(40, 20, u"A");
    field->background = 1;
    field->backgroundColor = paper;
    field->border = 1;
    field->borderColor = edge;
    const Picture picture = DrawContent(field, 48, 24);
    ExpectPixel(picture, 7, 7, kInk);
    ExpectPixel(picture, 30, 10, paper);
    ExpectPixel(picture, 0, 10, edge);
}

TEST_F(FieldContentDrawing, DeviceTextShowsInTheFieldAndMovesWithAlignmentAndWrap)
{
    if (IsSkipped()) return;
    if (!UseDejaVu()) GTEST_SKIP() << "fonts-dejavu-core missing";
    TextFieldObject* left = DeviceField(120, 60, u"HHH");
    {
        left->CommitLayout();
        std::shared_ptr<Gfx::Mesh> mesh;
        std::shared_ptr<Gfx::Texture2D> atlas;
        SwfDeviceFontProvider::TextMetrics metrics;
        // One quad per letter over the host font's atlas.
        ASSERT_TRUE(provider_->GetTextGeometry(left, 1.0f, mesh, atlas, metrics));
        ASSERT_EQ(mesh->GetVertexCount(), 12);
        ASSERT_NE(atlas, nullptr);
    }
    const Picture leftPicture = DrawContent(left, 128, 64);
    const InkBox leftInk = FindInk(leftPicture);
    ASSERT_GT(leftInk.count, 20);
    EXPECT_GE(leftInk.minX, 2);
    EXPECT_LE(leftInk.minX, 6);
    EXPECT_GE(leftInk.minY, 2);
    EXPECT_LE(leftInk.maxY, 26);
    // The text colour: blue.
    bool blue = false;
    for (const Color32& p : leftPicture.pixels) blue = blue || (p.a > 200 && p.b > 200 && p.r < 40 && p.g < 40);
    EXPECT_TRUE(blue);

    TextFieldObject* right = DeviceField(120, 60, u"HHH");
    right->align = 1;
    const InkBox rightInk = FindInk(DrawContent(right, 128, 64));
    EXPECT_GT(rightInk.minX, leftInk.minX + 40);
    EXPECT_LE(rightInk.maxX, 118);

    TextFieldObject* wrapped = DeviceField(60, 60, u"HHH HHH");
    wrapped->SetWordWrap(true);
    const InkBox wrappedInk = FindInk(DrawContent(wrapped, 64, 64));
    TextFieldObject* unwrapped = DeviceField(60, 60, u"HHH HHH");
    const InkBox unwrappedInk = FindInk(DrawContent(unwrapped, 64, 64));
    EXPECT_GT(wrappedInk.maxY, unwrappedInk.maxY + 10);
    // Without wrap the line is clipped to the text area.
    EXPECT_LE(unwrappedInk.maxX, 57);
}

TEST_F(FieldContentDrawing, AFieldWithoutTextOrWithoutProviderDrawsOnlyItsFrame)
{
    if (IsSkipped()) return;
    TextFieldObject* empty = EmbeddedField(40, 20, u"");
    EXPECT_EQ(FindInk(DrawContent(empty, 48, 24)).count, 0);
    TextFieldObject* orphan = DeviceField(40, 20, u"HH");
    orphan->deviceFontProvider = nullptr;
    EXPECT_EQ(FindInk(DrawContent(orphan, 48, 24)).count, 0);
}

}  // namespace
