#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gfx/glsurfaceblit/SurfaceBlitFixture.h"

namespace {

using namespace GlSurfaceBlitTest;

struct TransformCase {
    const char* name;
    Rgba rect;
    Rgba linear;
    double tx, ty;
};

// Offsets are chosen so that no destination centre lands on a source pixel
// boundary, where a nearest sample could go either way.
const TransformCase kTransforms[] = {
    {"identity moved by whole pixels", {0, 0, 6, 5}, {1, 0, 0, 1}, 3, 2},
    {"part of the source", {1, 1, 3, 2}, {1, 0, 0, 1}, 4, 5},
    {"doubled", {0, 0, 6, 5}, {2, 0, 0, 2}, 1, 1},
    {"mirrored left to right", {0, 0, 6, 5}, {-1, 0, 0, 1}, 8, 1},
    {"turned a quarter", {0, 0, 6, 5}, {0, 1, -1, 0}, 8, 2},
    {"scaled by 1.25 off the grid", {0, 0, 6, 5}, {1.25, 0, 0, 1.25}, 0.3, 0.3},
    {"sheared", {0, 0, 6, 5}, {1, 0, 0.5, 1}, 1.3, 2.3},
};

TEST_F(SurfaceBlitFixture, NearestCopiesPlaceEverySourcePixelWhereTheTransformSends)
{
    const Image source = PatternImage(6, 5);
    for (const TransformCase& c : kTransforms) {
        MakeCanvas(12, 12, Color32{9, 18, 27, 36});
        BlitSetup setup;
        setup.rect = c.rect;
        setup.linear = c.linear;
        setup.tx = c.tx;
        setup.ty = c.ty;
        ExpectMatchesModel(c.name, setup, source);
    }
}

TEST_F(SurfaceBlitFixture, IdentityCopyPutsTheTopLeftSourcePixelAtTheTranslation)
{
    const Image source = PatternImage(3, 2);
    MakeCanvas(6, 6);
    BlitSetup setup;
    setup.rect = {0, 0, 3, 2};
    setup.tx = 2;
    setup.ty = 3;
    Blit(setup, source);
    const std::vector<Color32> picture = Read();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(At(picture, 2 + x, 3 + y), source.At(x, y)) << x << ", " << y;
    EXPECT_EQ(At(picture, 1, 3), (Color32{0, 0, 0, 0}));
    EXPECT_EQ(At(picture, 5, 3), (Color32{0, 0, 0, 0}));
    EXPECT_EQ(At(picture, 2, 5), (Color32{0, 0, 0, 0}));
}

// The rectangle spans 2..5 on the tested axis and sits well inside on the
// other. A translation of 0.5 + delta puts the centre of the first covered
// column at source 2 - delta and that of the column after the last at 5 - delta.
// A covered edge centre reads the edge pixel inside the rectangle, never its
// neighbour outside.
TEST_F(SurfaceBlitFixture, CentresOnOrNearAnEdgeAreCoveredOnlyByTheTieRule)
{
    struct Case {
        double delta;
        bool lowTie, highTie;
        bool lowCovered, highCovered;  // worked out by hand from the tie rule
    };
    const double tie = 1.0 / 8192.0;  // half the tolerance
    const double far = 1.0 / 1024.0;  // four times the tolerance, inside the grown quad
    const Case cases[] = {
        {0, true, false, true, false},        {0, false, true, false, true},
        {0, false, false, false, false},      {0, true, true, true, true},
        {tie, true, false, true, false},      {tie, false, true, false, true},
        {-tie, true, false, true, false},     {-tie, false, true, false, true},
        {-tie, false, false, false, false},   {far, true, true, false, true},
        {far, false, false, false, true},     {-far, true, true, true, false},
        {-far, false, false, true, false},
    };
    const Image source = PatternImage(8, 8);
    const Color32 background{5, 6, 7, 8};
    for (int axis = 0; axis < 2; ++axis) {
        for (const Case& c : cases) {
            MakeCanvas(8, 8, background);
            BlitSetup setup;
            setup.rect = {2, 2, 3, 3};
            const double along = 0.5 + c.delta;
            const double across = 0.25;  // other axis: centres at source 2.25, 3.25, 4.25
            setup.tx = axis == 0 ? along : across;
            setup.ty = axis == 0 ? across : along;
            setup.ties = axis == 0 ? Rgba{c.lowTie ? 1.0 : 0.0, c.highTie ? 1.0 : 0.0, 1, 1}
                                   : Rgba{1, 1, c.lowTie ? 1.0 : 0.0, c.highTie ? 1.0 : 0.0};
            Blit(setup, source);
            const std::vector<Color32> picture = Read();
            const std::string name = std::string(axis == 0 ? "x" : "y") + " delta " + std::to_string(c.delta) +
                                     " ties " + std::to_string(c.lowTie) + std::to_string(c.highTie);
            auto pixel = [&](int along, int across) {
                return axis == 0 ? At(picture, along, across) : At(picture, across, along);
            };
            auto sourcePixel = [&](int along, int across) {
                return axis == 0 ? source.At(along, across) : source.At(across, along);
            };
            EXPECT_EQ(pixel(2, 3), c.lowCovered ? sourcePixel(2, 3) : background) << name;
            EXPECT_EQ(pixel(5, 3), c.highCovered ? sourcePixel(4, 3) : background) << name;
            // Inner centres may fall on pixel boundaries: only their coverage is certain.
            EXPECT_NE(pixel(3, 3), background) << name;
            EXPECT_NE(pixel(4, 3), background) << name;
            EXPECT_EQ(pixel(1, 3), background) << name;
            EXPECT_EQ(pixel(6, 3), background) << name;
            EXPECT_EQ(pixel(3, 1), background) << name;
            EXPECT_EQ(pixel(3, 5), background) << name;
        }
    }
}

TEST_F(SurfaceBlitFixture, SolidFillIgnoresTiesSourceAndColourTransformAndIsNotGrown)
{
    MakeCanvas(7, 7, Color32{1, 2, 3, 4});
    BlitSetup setup;
    setup.fill = true;
    setup.fillColour = {0.2, 0.4, 0.6, 0.8};
    setup.rect = {0, 0, 1, 1};
    // Four destination pixels a source pixel, the quad starting 1/128 after
    // the centre of column and row 0: a quad grown by 1/256 source pixel
    // (1/64 here) would reach those centres.
    setup.linear = {4, 0, 0, 4};
    setup.tx = setup.ty = 0.5 + 1.0 / 128.0;
    setup.ties = {0, 0, 0, 0};
    setup.mult = {0, 0, 0, 0};
    setup.offset = {1, 0, 1, 0};
    Blit(setup, PatternImage(4, 4));
    const std::vector<Color32> picture = Read();
    const Color32 fill{51, 102, 153, 204};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 4;
            EXPECT_EQ(At(picture, x, y), inside ? fill : (Color32{1, 2, 3, 4})) << x << ", " << y;
        }
}

// Shrunk, the quad's growth must still reach a destination centre that lies
// exactly on a source edge, whatever the rasteriser's sub-pixel precision.
TEST_F(SurfaceBlitFixture, EdgeCentresOfShrunkenBlitsFollowTheTieRule)
{
    const Color32 colour{20, 220, 120, 255};
    const Color32 background{0, 0, 0, 0};
    for (const double scale : {0.5, 0.25, 0.125}) {
        for (const bool ties : {true, false}) {
            const int32_t size = 8;
            MakeCanvas(size, size, background);
            BlitSetup setup;
            // Source edges 0 and 4 / scale land on destination centres 1.5 and 5.5.
            setup.rect = {0, 0, 4 / scale, 4 / scale};
            setup.linear = {scale, 0, 0, scale};
            setup.tx = setup.ty = 1.5;
            setup.ties = ties ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0};
            Blit(setup, SolidImage(static_cast<int32_t>(4 / scale), static_cast<int32_t>(4 / scale), colour));
            const std::vector<Color32> picture = Read();
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const int lowEdge = ties ? 1 : 2, highEdge = ties ? 5 : 4;
                    const bool inside = x >= lowEdge && x <= highEdge && y >= lowEdge && y <= highEdge;
                    EXPECT_EQ(At(picture, x, y), inside ? colour : background)
                        << "scale " << scale << " ties " << ties << " at " << x << ", " << y;
                }
        }
    }
}

struct ColourCase {
    const char* name;
    Rgba mult, offset;
    bool copy, fullAlpha;
};

TEST_F(SurfaceBlitFixture, ColourTransformWorksOnStraightColourAndSkipsClearResultsUnlessCopying)
{
    const Image source = MakeImage(4, 3, [](int32_t x, int32_t y) {
        const uint8_t alphas[4] = {0, 1, 128, 255};
        return Color32{static_cast<uint8_t>(90 + 40 * x), static_cast<uint8_t>(80 + 50 * y),
                       static_cast<uint8_t>(70 + 10 * x * y), alphas[x]};
    });
    const ColourCase cases[] = {
        {"identity", {1, 1, 1, 1}, {0, 0, 0, 0}, false, false},
        {"identity copying", {1, 1, 1, 1}, {0, 0, 0, 0}, true, false},
        {"multipliers", {0.5, 1.5, 0.25, 0.5}, {0, 0, 0, 0}, false, false},
        {"offsets clamp", {1, 1, 1, 1}, {0.5, -0.25, 0.1, 0}, false, false},
        {"alpha offset makes clear pixels visible", {1, 1, 1, 1}, {0, 0, 0, 0.5}, false, false},
        {"alpha pushed below half a byte", {1, 1, 1, 0.001}, {0, 0, 0, 0}, false, false},
        {"alpha pushed below half a byte while copying", {1, 1, 1, 0.001}, {0, 0, 0, 0}, true, false},
        {"full alpha", {1, 1, 1, 0.5}, {0.1, 0, 0, 0}, false, true},
        {"full alpha copying", {1, 1, 1, 1}, {0, 0, 0, 0}, true, true},
    };
    const Color32 background{10, 20, 30, 40};
    for (const ColourCase& c : cases) {
        MakeCanvas(6, 5, background);
        BlitSetup setup;
        setup.rect = {0, 0, 4, 3};
        setup.tx = 1;
        setup.ty = 1;
        setup.mult = c.mult;
        setup.offset = c.offset;
        setup.copy = c.copy;
        setup.fullAlpha = c.fullAlpha;
        ExpectMatchesModel(c.name, setup, source);
    }
}

TEST_F(SurfaceBlitFixture, ClearSourcePixelLeavesTheDestinationUnlessCopyingAndFullAlphaMakesItOpaque)
{
    const Image source = SolidImage(1, 1, Color32{90, 80, 70, 0});
    const Color32 background{10, 20, 30, 40};
    struct Case {
        bool copy, fullAlpha;
        Color32 expected;
    };
    for (const Case& c : {Case{false, false, background}, Case{true, false, Color32{90, 80, 70, 0}},
                          Case{true, true, Color32{90, 80, 70, 255}}, Case{false, true, background}}) {
        MakeCanvas(3, 3, background);
        BlitSetup setup;
        setup.tx = 1;
        setup.ty = 1;
        setup.copy = c.copy;
        setup.fullAlpha = c.fullAlpha;
        Blit(setup, source);
        EXPECT_EQ(At(Read(), 1, 1), c.expected) << c.copy << c.fullAlpha;
    }
}

TEST_F(SurfaceBlitFixture, SmoothingWeighsTapsByAlphaAndClampsThemToTheImage)
{
    const Image source = MakeImage(4, 4, [](int32_t x, int32_t y) {
        const uint8_t alphas[4] = {255, 0, 100, 200};
        return Color32{static_cast<uint8_t>(30 + 60 * x), static_cast<uint8_t>(240 - 50 * y),
                       static_cast<uint8_t>(40 * (x + y) % 256), alphas[(x + 2 * y) % 4]};
    });
    const TransformCase cases[] = {
        {"moved by a quarter", {0, 0, 4, 4}, {1, 0, 0, 1}, 1.25, 1.75},
        {"doubled (border taps repeat)", {0, 0, 4, 4}, {2, 0, 0, 2}, 0, 0},
        {"scaled by 1.25 off the grid", {0, 0, 4, 4}, {1.25, 0, 0, 1.25}, 0.3, 0.3},
        {"turned and sheared", {1, 0, 3, 4}, {0.5, 1, -1, 0.75}, 6, 1.2},
    };
    for (const TransformCase& c : cases) {
        MakeCanvas(10, 10, Color32{3, 6, 9, 12});
        BlitSetup setup;
        setup.smooth = true;
        setup.rect = c.rect;
        setup.linear = c.linear;
        setup.tx = c.tx;
        setup.ty = c.ty;
        ExpectMatchesModel(c.name, setup, source);
    }
}

TEST_F(SurfaceBlitFixture, SmoothingOverClearPixelsLeavesTheDestinationAndRepeatsTheBorder)
{
    // Only the top-left pixel has alpha; doubled, it spreads half a source
    // pixel before the taps reach clear pixels only.
    const Color32 lone{250, 100, 50, 255};
    const Image source = MakeImage(4, 4, [lone](int32_t x, int32_t y) {
        return x == 0 && y == 0 ? lone : Color32{10, 200, 10, 0};
    });
    const Color32 background{7, 7, 7, 7};
    MakeCanvas(8, 8, background);
    BlitSetup setup;
    setup.smooth = true;
    setup.rect = {0, 0, 4, 4};
    setup.linear = {2, 0, 0, 2};
    Blit(setup, source);
    const std::vector<Color32> picture = Read();
    // Destination (0, 0) samples source 0.25: every tap is the border pixel.
    EXPECT_EQ(At(picture, 0, 0), lone);
    // Weight of the lone pixel at destination (2, 0): source x 1.25, taps 0 and 1
    // with t 0.75, so alpha 0.25 of the lone colour.
    EXPECT_TRUE(Near(At(picture, 2, 0), Color32{250, 100, 50, 64})) << Text(At(picture, 2, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (x >= 3 || y >= 3) {
                EXPECT_EQ(At(picture, x, y), background) << x << ", " << y;
            }
}

TEST_F(SurfaceBlitFixture, DeclaredSourceSizeBeyondTheTextureReadsOnlyTheTexture)
{
    const Image source = PatternImage(4, 3);
    BlitSetup declared;
    declared.rect = {0, 0, 6, 5};  // reaches past the image: the border repeats
    declared.tx = 1;
    declared.ty = 1;
    MakeCanvas(8, 8);
    Blit(declared, source);
    const std::vector<Color32> exact = Read();
    EXPECT_EQ(At(exact, 6, 5), source.At(3, 2));

    declared.declaredWidth = 100;
    declared.declaredHeight = 100;
    MakeCanvas(8, 8);
    Blit(declared, source);
    EXPECT_EQ(Read(), exact);
}

}  // namespace
