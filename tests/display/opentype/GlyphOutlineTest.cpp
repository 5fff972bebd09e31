// The outline builder and TrueType glyphs: built glyphs with known outlines, damaged and
// hostile glyph data, and every glyph of DejaVu fonts against FreeType.
#include <gtest/gtest.h>

#include <cmath>

#include "base/io/File.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "tests/display/opentype/FontBuilder.h"
#include "tests/display/opentype/FreeTypeOracle.h"

namespace {

using namespace OpenTypeTest;
using Rendering::GlyphOutlineBuilder;
using Rendering::GlyphOutlineSegment;
using Rendering::SwfOpenTypeFont;

constexpr int32_t kLine = GlyphOutlineSegment::Line;
constexpr int32_t kQuad = GlyphOutlineSegment::Quadratic;

GlyphOutlineSegment Seg(int32_t kind, float fx, float fy, float cx, float cy, float tx, float ty, int32_t contour = 0) {
    return GlyphOutlineSegment{fx, fy, cx, cy, tx, ty, kind, contour};
}

void ExpectSegments(const std::vector<GlyphOutlineSegment>& actual, const std::vector<GlyphOutlineSegment>& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << Describe(actual);
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(SameSegment(actual[i], expected[i], 1e-4f) && actual[i].contour == expected[i].contour)
            << "segment " << i << ":" << Describe({actual[i]}) << " contour " << actual[i].contour << " expected"
            << Describe({expected[i]}) << " contour " << expected[i].contour;
    }
}

// The glyph's xMin less its left side bearing in hmtx.
int32_t LeftEdgeBeyondBearing(const SwfOpenTypeFont& font, int32_t glyph) {
    int64_t start = 0, end = 0;
    if (!font.GetGlyphLocation(glyph, start, end)) return 0;
    const int32_t xMin = font.ReadS16(start + 2);
    const int64_t metrics = font.numberOfHMetrics;
    const int64_t at = glyph < metrics ? font.hmtxOffset + 4 * int64_t(glyph) + 2
                                       : font.hmtxOffset + 4 * metrics + 2 * (int64_t(glyph) - metrics);
    return xMin - font.ReadS16(at);
}

const Bytes kEmptyGlyph;
const Bytes kSquare = SimpleGlyph({{{0, 0}, {0, 100}, {100, 100}, {100, 0}}});

}  // namespace

TEST(GlyphOutlineBuild, DropsLinesShorterThanTheTolerance) {
    GlyphOutlineBuilder b;
    b.StartContour(0, 0);
    b.LineTo(0.000001f, 0);
    b.LineTo(10, 0);
    b.QuadTo(10, 0, 10, 0);  // zero-length quadratics stay
    b.LineTo(10, 10);
    b.CloseContour();
    ExpectSegments(b.segments, {Seg(kLine, 0, 0, 0, 0, 10, 0), Seg(kQuad, 10, 0, 10, 0, 10, 0),
                                Seg(kLine, 10, 0, 0, 0, 10, 10), Seg(kLine, 10, 10, 0, 0, 0, 0)});
    EXPECT_FALSE(b.open);
    EXPECT_EQ(b.currentX, 0.0f);
}

TEST(GlyphOutlineBuild, NumbersContoursAndStartsOneAtThePenWhenNoneIsOpen) {
    GlyphOutlineBuilder b;
    b.StartContour(0, 0);
    b.LineTo(5, 0);
    b.LineTo(5, 5);
    b.StartContour(20, 20);  // closes the first
    b.LineTo(30, 20);
    b.CloseContour();
    b.LineTo(30, 30);  // opens a third at the pen, which the close left at (20, 20)
    b.CloseContour();
    ExpectSegments(b.segments, {Seg(kLine, 0, 0, 0, 0, 5, 0, 0), Seg(kLine, 5, 0, 0, 0, 5, 5, 0),
                                Seg(kLine, 5, 5, 0, 0, 0, 0, 0), Seg(kLine, 20, 20, 0, 0, 30, 20, 1),
                                Seg(kLine, 30, 20, 0, 0, 20, 20, 1), Seg(kLine, 20, 20, 0, 0, 30, 30, 2),
                                Seg(kLine, 30, 30, 0, 0, 20, 20, 2)});
}

TEST(GlyphOutlineBuild, SplitsCubicsInTwoOrInFourByHowMuchTheyBend) {
    struct Case {
        float endX;
        size_t pieces;
    };
    for (const Case& c : {Case{400.0f, 2}, Case{401.0f, 4}}) {
        GlyphOutlineBuilder b;
        b.StartContour(0, 0);
        b.CubicTo(0, 0, 0, 0, c.endX, 0);
        ASSERT_EQ(b.segments.size(), c.pieces) << c.endX;
        EXPECT_EQ(b.segments.back().toX, c.endX);
        for (const auto& s : b.segments) EXPECT_EQ(s.kind, kQuad);
    }
}

TEST(GlyphOutlineBuild, CubicPiecesFollowTheCurve) {
    const float p0x = 0, p0y = 0, c1x = 100, c1y = 300, c2x = 400, c2y = -200, px = 500, py = 100;
    GlyphOutlineBuilder b;
    b.StartContour(p0x, p0y);
    b.CubicTo(c1x, c1y, c2x, c2y, px, py);
    const size_t n = b.segments.size();
    ASSERT_EQ(n, 4u);
    auto cubic = [&](double t, double& x, double& y) {
        const double u = 1 - t;
        x = u * u * u * p0x + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * px;
        y = u * u * u * p0y + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * py;
    };
    for (size_t i = 0; i < n; ++i) {
        const auto& s = b.segments[i];
        double ex, ey;
        cubic(double(i + 1) / double(n), ex, ey);
        EXPECT_NEAR(s.toX, ex, 1e-3);
        EXPECT_NEAR(s.toY, ey, 1e-3);
        if (i > 0) {
            EXPECT_EQ(s.fromX, b.segments[i - 1].toX);
        }
        // The quadratic's middle lies close to the cubic's middle of that piece.
        const double qx = 0.25 * s.fromX + 0.5 * s.controlX + 0.25 * s.toX;
        const double qy = 0.25 * s.fromY + 0.5 * s.controlY + 0.25 * s.toY;
        cubic((double(i) + 0.5) / double(n), ex, ey);
        EXPECT_NEAR(qx, ex, 2.0) << i;
        EXPECT_NEAR(qy, ey, 2.0) << i;
    }
}

TEST(GlyphOutlineBuild, StopsAtTheSegmentCapAndTheWorkBudget) {
    GlyphOutlineBuilder b;
    b.StartContour(-1, -1);
    EXPECT_THROW(
        for (size_t i = 0; i <= GlyphOutlineBuilder::MaxSegments; ++i) b.LineTo(float(i % 2), float(i)),
        Rendering::GlyphOutlineLimitException);
    EXPECT_EQ(b.segments.size(), GlyphOutlineBuilder::MaxSegments);
    b.CloseContour();  // closing is always allowed
    EXPECT_EQ(b.segments.size(), GlyphOutlineBuilder::MaxSegments + 1);

    GlyphOutlineBuilder work;
    work.Spend(GlyphOutlineBuilder::WorkBudget);
    EXPECT_THROW(work.Spend(1), Rendering::GlyphOutlineLimitException);
}

TEST(TrueTypeGlyph, FourOnCurvePointsGiveFourLinesEndingAtTheStart) {
    auto font = Open(TrueTypeFont({kEmptyGlyph, kSquare}));
    ASSERT_NE(font, nullptr);
    ExpectSegments(font->GetGlyphOutline(1), {Seg(kLine, 0, 0, 0, 0, 0, 100), Seg(kLine, 0, 100, 0, 0, 100, 100),
                                              Seg(kLine, 100, 100, 0, 0, 100, 0), Seg(kLine, 100, 0, 0, 0, 0, 0)});
}

TEST(TrueTypeGlyph, OffCurvePointsMakeQuadraticsWithImpliedMidpoints) {
    const Bytes allOff = SimpleGlyph({{{0, 0, false}, {100, 0, false}, {100, 100, false}}});
    const Bytes twoOff = SimpleGlyph({{{0, 0}, {0, 100, false}, {100, 100, false}, {100, 0}}});
    // Starts off the curve: the first on-curve point begins the contour.
    const Bytes offFirst = SimpleGlyph({{{50, 100, false}, {100, 0}, {0, 0}}});
    auto font = Open(TrueTypeFont({kEmptyGlyph, allOff, twoOff, offFirst}));
    ASSERT_NE(font, nullptr);
    ExpectSegments(font->GetGlyphOutline(1), {Seg(kQuad, 50, 0, 100, 0, 100, 50), Seg(kQuad, 100, 50, 100, 100, 50, 50),
                                              Seg(kQuad, 50, 50, 0, 0, 50, 0)});
    ExpectSegments(font->GetGlyphOutline(2), {Seg(kQuad, 0, 0, 0, 100, 50, 100), Seg(kQuad, 50, 100, 100, 100, 100, 0),
                                              Seg(kLine, 100, 0, 0, 0, 0, 0)});
    ExpectSegments(font->GetGlyphOutline(3), {Seg(kLine, 100, 0, 0, 0, 0, 0), Seg(kQuad, 0, 0, 50, 100, 100, 0)});
}

TEST(TrueTypeGlyph, ContoursOfOnePointAddNothingAndKeepTheNumbering) {
    const Bytes glyph = SimpleGlyph({{{5, 5}}, {{0, 0}, {10, 0}, {10, 10}}, {{7, 7}}, {{20, 20}, {30, 20}, {30, 30}}});
    auto font = Open(TrueTypeFont({kEmptyGlyph, glyph}));
    ASSERT_NE(font, nullptr);
    const auto& outline = font->GetGlyphOutline(1);
    ASSERT_EQ(outline.size(), 6u);
    EXPECT_EQ(outline[0].contour, 0);
    EXPECT_EQ(outline[3].contour, 1);
    EXPECT_EQ(outline[3].fromX, 20.0f);
}

TEST(TrueTypeGlyph, EmptyAndMissingGlyphsGiveEmptyOutlines) {
    auto font = Open(TrueTypeFont({kEmptyGlyph, kSquare}));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->GetGlyphOutline(0).empty());
    EXPECT_TRUE(font->GetGlyphOutline(2).empty());
    EXPECT_TRUE(font->GetGlyphOutline(-1).empty());
    int64_t start = 0, end = 0;
    EXPECT_FALSE(font->GetGlyphLocation(0, start, end));
    EXPECT_TRUE(font->GetGlyphLocation(1, start, end));
}

TEST(TrueTypeGlyph, ReadsShortLocaAndPackedCoordinates) {
    // Flags with repeats and byte coordinates: a triangle (0,0) (200,0) (100,-50) written
    // as x short positive, x short negative, and a repeated flag.
    Writer g;
    g.S16(1).Zeros(8).U16(2).U16(0);
    g.U8(0x01 | 0x02 | 0x10 | 0x04 | 0x20);  // on, x byte +, y byte +
    g.U8(0x01 | 0x02 | 0x10 | 0x20 | 0x08).U8(0);  // repeated zero times: x byte +, y same
    g.U8(0x01 | 0x02 | 0x04);  // x byte -, y byte -
    g.U8(0).U8(200).U8(100);  // x: +0, +200, -100
    g.U8(0).U8(50);  // y: +0, (same), -50
    Writer loca;
    loca.U16(0).U16(0).U16(uint32_t((g.Size() + 1) / 2));
    Bytes glyf = g.bytes;
    if (glyf.size() % 2) glyf.push_back(0);
    const Bytes font = Sfnt({{"head", Head(1000, 0)},
                             {"maxp", Maxp(2)},
                             {"cmap", Cmap({{3, 1, CmapFormat4({{'A', 1}})}})},
                             {"loca", loca.bytes},
                             {"glyf", glyf}});
    auto face = Open(font);
    ASSERT_NE(face, nullptr);
    ExpectSegments(face->GetGlyphOutline(1), {Seg(kLine, 0, 0, 0, 0, 200, 0), Seg(kLine, 200, 0, 0, 0, 100, -50),
                                              Seg(kLine, 100, -50, 0, 0, 0, 0)});
}

TEST(TrueTypeGlyph, CompositesScaleComponentsButNotTheirOffsets) {
    const Bytes composite = CompositeGlyph({{1, 1000, 0, 0x2000}, {1, -5, 7, std::nullopt, true}});
    auto font = Open(TrueTypeFont({kEmptyGlyph, kSquare, composite}));
    ASSERT_NE(font, nullptr);
    const auto& outline = font->GetGlyphOutline(2);
    ASSERT_EQ(outline.size(), 8u);
    ExpectSegments({outline.begin(), outline.begin() + 4},
                   {Seg(kLine, 1000, 0, 0, 0, 1000, 50), Seg(kLine, 1000, 50, 0, 0, 1050, 50),
                    Seg(kLine, 1050, 50, 0, 0, 1050, 0), Seg(kLine, 1050, 0, 0, 0, 1000, 0)});
    EXPECT_EQ(outline[4].fromX, -5.0f);
    EXPECT_EQ(outline[4].fromY, 7.0f);
    EXPECT_EQ(outline[4].contour, 1);
}

TEST(TrueTypeGlyph, CompositeTransformsCompose) {
    // Glyph 3 places glyph 2 at (10, 20); glyph 2 places the square at half size at (100, 0).
    auto font = Open(TrueTypeFont({kEmptyGlyph, kSquare, CompositeGlyph({{1, 100, 0, 0x2000}}),
                                   CompositeGlyph({{2, 10, 20}})}));
    ASSERT_NE(font, nullptr);
    const auto& outline = font->GetGlyphOutline(3);
    ASSERT_EQ(outline.size(), 4u);
    EXPECT_EQ(outline[0].fromX, 110.0f);
    EXPECT_EQ(outline[0].fromY, 20.0f);
    EXPECT_EQ(outline[1].toX, 160.0f);
    EXPECT_EQ(outline[1].toY, 70.0f);
}

TEST(TrueTypeGlyph, SelfReferencingCompositesStopAfterEightLevels) {
    // Glyph 2 draws the square and then itself, shifted by 1000 each level.
    auto font = Open(TrueTypeFont({kEmptyGlyph, kSquare, CompositeGlyph({{1, 0, 0}, {2, 1000, 0}})}));
    ASSERT_NE(font, nullptr);
    const auto& outline = font->GetGlyphOutline(2);
    // The square lies one level below each composite: it is drawn at depths 1 to 8.
    EXPECT_EQ(outline.size(), 4u * 8u);
    EXPECT_EQ(outline.back().contour, 7);
    EXPECT_EQ(outline.back().toX, 7000.0f);  // the deepest square closes at (7000, 0)
}

TEST(TrueTypeGlyph, DamagedGlyphsKeepWhatWasDrawnAndAreCached) {
    // A simple glyph whose flags run past the block: nothing.
    Writer runaway;
    runaway.S16(1).Zeros(8).U16(2000).U16(0).U8(1);
    // A composite whose second component is that glyph and third the square: the square of
    // the first component stays, the rest is lost.
    const Bytes composite = CompositeGlyph({{1, 0, 0}, {3, 0, 0}, {1, 500, 0}});
    Bytes font = TrueTypeFont({kEmptyGlyph, kSquare, composite, runaway.bytes});
    auto face = Open(font);
    ASSERT_NE(face, nullptr);
    // glyf is the last table, so glyph 3's flags run to the block's end.
    EXPECT_TRUE(face->GetGlyphOutline(3).empty());
    const auto& partial = face->GetGlyphOutline(2);
    EXPECT_EQ(partial.size(), 4u);
    EXPECT_EQ(&face->GetGlyphOutline(2), &partial);
    EXPECT_EQ(face->outlineCache.Count(), 2);
}

TEST(TrueTypeGlyph, ContourEndsBeyondThePointsRaiseInsideAndKeepEarlierContours) {
    // End points 2, 9, 4: five points, and the second contour runs past them.
    Writer g;
    g.S16(3).Zeros(8).U16(2).U16(9).U16(4).U16(0);
    for (int i = 0; i < 5; ++i) g.U8(1);
    for (int32_t dx : {0, 100, -100, 0, 0}) g.S16(dx);
    for (int32_t dy : {0, 0, 100, 0, 0}) g.S16(dy);
    auto face = Open(TrueTypeFont({kEmptyGlyph, g.bytes}));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetGlyphOutline(1).size(), 3u);
}

TEST(TrueTypeGlyph, HostileCompositeFanOutIsCutOff) {
    // Each level places the next one 40 times, 8 levels deep: 40^8 squares without a bound.
    std::vector<Bytes> glyphs = {kEmptyGlyph, kSquare};
    for (uint32_t level = 0; level < 8; ++level) {
        std::vector<Component> components(40, Component{level == 0 ? 1u : uint32_t(glyphs.size() - 1), 3, 0});
        glyphs.push_back(CompositeGlyph(components));
    }
    auto face = Open(TrueTypeFont(glyphs));
    ASSERT_NE(face, nullptr);
    const auto& outline = face->GetGlyphOutline(int32_t(glyphs.size() - 1));
    EXPECT_FALSE(outline.empty());
    EXPECT_LE(outline.size(), 2 * GlyphOutlineBuilder::MaxSegments);
}

TEST(TrueTypeSystemFont, EveryDejaVuGlyphMatchesFreeType) {
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSansMono-Bold.ttf"}) {
        const std::string path = DejaVuPath(file);
        std::vector<uint8_t> bytes;
        if (!File::ReadAllBytes(path, bytes, File::NoSizeLimit)) {
            GTEST_SKIP() << "system font missing: " << path << " (Debian package fonts-dejavu-core)";
        }
        auto font = Open(bytes);
        ASSERT_NE(font, nullptr) << file;
        FreeTypeFace reference(bytes);
        ASSERT_TRUE(reference) << file;
        int failures = 0;
        int drawn = 0;
        std::vector<GlyphOutlineSegment> expected;
        for (int32_t g = 0; g < font->numGlyphs && failures < 5; ++g) {
            ASSERT_TRUE(reference.Outline(g, expected)) << file << " glyph " << g;
            // FreeType moves the outline so that its left edge lies at the hmtx left side
            // bearing; the reader gives the glyph's own coordinates.
            const float shift = float(LeftEdgeBeyondBearing(*font, g));
            for (auto& s : expected) {
                s.fromX += shift;
                s.toX += shift;
                if (s.kind == kQuad) s.controlX += shift;
            }
            const auto& ours = font->GetGlyphOutline(g);
            if (!ours.empty()) ++drawn;
            // Scaled components are rounded to whole units by FreeType.
            const std::string difference = CompareOutlines(ours, expected, 1.0f);
            if (!difference.empty()) {
                ADD_FAILURE() << file << " glyph " << g << ": " << difference;
                ++failures;
            }
        }
        EXPECT_GT(drawn, font->numGlyphs / 2) << file;
    }
}
