#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "display/fonts/SwfHostFont.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "tests/display/hostfonts/HostFontTestSupport.h"

namespace {

using Rendering::GlyphRaster;
using Rendering::HostGlyph;
using Rendering::OutlineContour;
using Rendering::SwfHostFont;

std::vector<uint8_t> Fill(GlyphRaster& raster, const std::vector<std::pair<float, float>>& polygon) {
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        raster.DrawLine(a.first, a.second, b.first, b.second);
    }
    std::vector<uint8_t> bytes;
    raster.Accumulate(bytes);
    return bytes;
}

TEST(HostGlyphRasterCoverage, FillsWholePixelsAndSplitsPartialOnes) {
    GlyphRaster square(10, 10);
    EXPECT_EQ(Fill(square, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}), std::vector<uint8_t>(100, 255));

    GlyphRaster bar(3, 2);
    EXPECT_EQ(Fill(bar, {{1, 0}, {1.5f, 0}, {1.5f, 2}, {1, 2}}), (std::vector<uint8_t>{0, 128, 0, 0, 128, 0}));

    // A triangle over one pixel: half of it covered.
    GlyphRaster triangle(1, 1);
    EXPECT_EQ(Fill(triangle, {{0, 0}, {1, 1}, {0, 1}}), std::vector<uint8_t>{128});

    GlyphRaster flat(4, 4);
    flat.DrawLine(0, 2, 4, 2);
    flat.DrawLine(0, 0, 4, 0);
    std::vector<uint8_t> bytes;
    flat.Accumulate(bytes);
    EXPECT_EQ(bytes, std::vector<uint8_t>(16, 0));

    // Lines outside the raster are clamped to its sides and cut to its rows.
    GlyphRaster clipped(4, 2);
    EXPECT_EQ(Fill(clipped, {{-3, -1}, {2, -1}, {2, 5}, {-3, 5}}), (std::vector<uint8_t>{255, 255, 0, 0, 255, 255, 0, 0}));
}

TEST(HostGlyphEmbolden, GrowsASquareUpAndRightAndLeavesZeroAreaAlone) {
    for (const bool clockwise : {false, true}) {
        OutlineContour square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        if (clockwise) std::reverse(square.begin(), square.end());
        std::vector<OutlineContour> outline = {square};
        Rendering::EmboldenOutline(outline, 2.0f, 2.0f);
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const auto& p : outline[0]) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        EXPECT_NEAR(minX, 0.0f, 1e-4f) << clockwise;
        EXPECT_NEAR(maxX, 12.0f, 1e-4f) << clockwise;
        EXPECT_NEAR(minY, 0.0f, 1e-4f) << clockwise;
        EXPECT_NEAR(maxY, 12.0f, 1e-4f) << clockwise;
    }
    OutlineContour forward = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    OutlineContour backward(forward.rbegin(), forward.rend());
    std::vector<OutlineContour> cancelled = {forward, backward};
    const std::vector<OutlineContour> before = cancelled;
    Rendering::EmboldenOutline(cancelled, 2.0f, 2.0f);
    for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(cancelled[c][i].x, before[c][i].x);
            EXPECT_EQ(cancelled[c][i].y, before[c][i].y);
        }
    }
}

// ---- against FreeType ----

class FreeTypeRenderer {
public:
    explicit FreeTypeRenderer(const std::string& path) {
        if (FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
    }
    ~FreeTypeRenderer() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    FreeTypeRenderer(const FreeTypeRenderer&) = delete;
    FreeTypeRenderer& operator=(const FreeTypeRenderer&) = delete;
    explicit operator bool() const { return face_ != nullptr; }

    // The unhinted coverage of a character, emboldened and slanted as our synthetic
    // styles do it; false when FreeType fails.
    bool Render(char16_t unit, int32_t size, bool bold, bool italic, HostGlyph& glyph) {
        if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(size)) != 0) return false;
        const FT_UInt index = FT_Get_Char_Index(face_, unit);
        if (FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
        FT_Outline& outline = face_->glyph->outline;
        if (bold) {
            const FT_Pos strength = FT_Pos(std::lround(double(size) * SwfHostFont::BoldStrengthPerPixel * 64.0));
            FT_Outline_EmboldenXY(&outline, strength, strength);
        }
        if (italic) {
            FT_Matrix shear{0x10000, FT_Fixed(std::lround(SwfHostFont::ItalicSlant * 65536.0)), 0, 0x10000};
            FT_Outline_Transform(&outline, &shear);
        }
        if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_Bitmap& bitmap = face_->glyph->bitmap;
        glyph.width = int32_t(bitmap.width);
        glyph.height = int32_t(bitmap.rows);
        glyph.left = face_->glyph->bitmap_left;
        glyph.top = face_->glyph->bitmap_top;
        glyph.bitmap.clear();
        for (int32_t row = 0; row < glyph.height; ++row) {
            const uint8_t* line = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
            glyph.bitmap.insert(glyph.bitmap.end(), line, line + glyph.width);
        }
        glyph.advance = int32_t(std::lround(double(face_->glyph->linearHoriAdvance) / 65536.0));
        return true;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// The squared coverage differences of two bitmaps laid over each other at their pixel
// positions (left, top), over the box both cover.
struct CoverageError {
    double squares = 0.0;
    int64_t pixels = 0;

    void Add(const HostGlyph& a, const HostGlyph& b) {
        auto value = [](const HostGlyph& g, int32_t x, int32_t y) -> int32_t {
            const int32_t column = x - g.left;
            const int32_t row = g.top - y;
            if (column < 0 || row < 0 || column >= g.width || row >= g.height) return 0;
            return g.bitmap[size_t(row) * size_t(g.width) + size_t(column)];
        };
        const int32_t left = std::min(a.left, b.left);
        const int32_t right = std::max(a.left + a.width, b.left + b.width);
        const int32_t top = std::max(a.top, b.top);
        const int32_t bottom = std::min(a.top - a.height, b.top - b.height);
        for (int32_t y = top; y > bottom; --y) {
            for (int32_t x = left; x < right; ++x) {
                const double d = value(a, x, y) - value(b, x, y);
                squares += d * d;
                ++pixels;
            }
        }
    }
    // Peak signal to noise in decibels; infinite when the bitmaps agree exactly.
    double Psnr() const {
        if (pixels == 0 || squares == 0.0) return std::numeric_limits<double>::infinity();
        return 10.0 * std::log10(255.0 * 255.0 / (squares / double(pixels)));
    }
};

// A built-in font over one file: its faces come from the file alone, not the catalogue.
std::shared_ptr<SwfHostFont> FontOverFile(const std::string& path) {
    auto font = std::make_shared<SwfHostFont>();
    font->isBuiltin = true;
    font->fallbackFiles = {path};
    return font;
}

TEST(HostGlyphRasterFreeType, CoverageMatchesFreeTypeAtSeveralSizesAndStyles) {
    const std::string path = OpenTypeTest::DejaVuPath("DejaVuSans.ttf");
    FreeTypeRenderer reference(path);
    if (!HostFontTest::HaveDejaVu() || !reference) GTEST_SKIP() << "fonts-dejavu-core missing";
    auto font = FontOverFile(path);
    ASSERT_NE(font->GetFace(0).font, nullptr);
    ASSERT_TRUE(font->GetFace(3).syntheticBold && font->GetFace(3).syntheticItalic);
    // Curves are drawn as chords within about a seventh of a pixel, so single small glyphs
    // with many curves differ more than a whole text does; each size and style as a whole
    // must reach 30 dB, and no glyph may fall far below.
    for (const int32_t size : {9, 16, 24, 48, 96}) {
        for (const int32_t style : {0, 1, 2, 3}) {
            CoverageError text;
            for (const char16_t unit : std::u16string(u"AgW@&%8s\u00e9\u03a9Hamburgefonstiv")) {
                HostGlyph ours, theirs;
                ASSERT_TRUE(font->RasterizeGlyph(unit, size, style, ours));
                ASSERT_TRUE(reference.Render(unit, size, (style & 1) != 0, (style & 2) != 0, theirs));
                CoverageError glyph;
                glyph.Add(ours, theirs);
                text.Add(ours, theirs);
                EXPECT_GE(glyph.Psnr(), 25.0) << "U+" << std::hex << int(unit) << std::dec << " size " << size
                                              << " style " << style;
                const int32_t boldGrowth = (style & 1) ? int32_t(std::lround(size / 24.0)) : 0;
                EXPECT_NEAR(ours.advance, theirs.advance + boldGrowth, 1) << int(unit) << " size " << size;
            }
            EXPECT_GE(text.Psnr(), 30.0) << "size " << size << " style " << style;
            std::printf("coverage PSNR size %d style %d: %.1f dB\n", size, style, text.Psnr());
        }
    }
}

TEST(HostGlyphRasterFreeType, SpacesHaveAnAdvanceButNoBitmapAndHugeGlyphsNoBitmap) {
    if (!HostFontTest::HaveDejaVu()) GTEST_SKIP() << "fonts-dejavu-core missing";
    auto font = FontOverFile(OpenTypeTest::DejaVuPath("DejaVuSans.ttf"));
    HostGlyph space;
    ASSERT_TRUE(font->RasterizeGlyph(u' ', 20, 0, space));
    EXPECT_GT(space.advance, 0);
    EXPECT_EQ(space.width, 0);
    EXPECT_TRUE(space.bitmap.empty());
    EXPECT_EQ(space.left | space.right | space.top | space.bottom, 0);

    HostGlyph control;
    EXPECT_FALSE(font->RasterizeGlyph(u'\u0001', 20, 0, control));
    EXPECT_TRUE(font->fallbackFaces[0].empty()) << "control characters search no fallback";

    HostGlyph huge;
    ASSERT_TRUE(font->RasterizeGlyph(u'W', 5000, 0, huge));
    EXPECT_GT(huge.advance, 4000);
    EXPECT_EQ(huge.width, 0);
    EXPECT_EQ(huge.left | huge.right | huge.top | huge.bottom, 0);

    HostGlyph upright, slanted, bold;
    ASSERT_TRUE(font->RasterizeGlyph(u'l', 24, 0, upright));
    ASSERT_TRUE(font->RasterizeGlyph(u'l', 24, 2, slanted));
    ASSERT_TRUE(font->RasterizeGlyph(u'l', 24, 1, bold));
    EXPECT_GT(slanted.width, upright.width);
    EXPECT_EQ(bold.advance, upright.advance + 1);
    EXPECT_NEAR(bold.width, upright.width + 1, 1);
}

}  // namespace
