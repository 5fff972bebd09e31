#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gfx/glsurfaceblit/SurfaceBlitFixture.h"

namespace {

using namespace GlSurfaceBlitTest;

struct MergeCase {
    const char* name;
    Color32 over, under, expected;  // expected worked out by hand
};

const MergeCase kMergeCases[] = {
    {"half over opaque", {200, 200, 200, 128}, {100, 100, 100, 255}, {150, 150, 150, 255}},
    {"both clear", {9, 8, 7, 0}, {6, 5, 4, 0}, {0, 0, 0, 0}},
    {"clear over keeps the under pixel", {9, 8, 7, 0}, {60, 50, 40, 90}, {60, 50, 40, 90}},
    {"opaque over replaces", {10, 20, 30, 255}, {60, 50, 40, 90}, {10, 20, 30, 255}},
    {"anything over clear stays as it is", {10, 20, 30, 77}, {60, 50, 40, 0}, {10, 20, 30, 77}},
    {"quarter over half", {255, 0, 60, 64}, {0, 200, 100, 128}, {102, 119, 83, 160}},
};

TEST(SurfaceBlitMergeArithmetic, TheByteModelGivesTheHandWorkedResults)
{
    for (const MergeCase& c : kMergeCases)
        EXPECT_EQ(MergeBytes(c.over, c.under), c.expected) << c.name << ": " << Text(MergeBytes(c.over, c.under));
}

// Each case is one pixel of a row: the source rectangle starts at (1, 2) of a
// larger source, the under copy holds just the rectangle, the destination
// pixel sits elsewhere, and a colour transform and the zero-alpha skip that
// must not apply are switched on.
TEST_F(SurfaceBlitFixture, MergeUsesTheIntegerArithmeticAgainstTheUnderCopy)
{
    const int count = static_cast<int>(std::size(kMergeCases));
    const Image source = MakeImage(count + 2, 4, [](int32_t x, int32_t y) {
        if (y == 2 && x >= 1 && x <= static_cast<int32_t>(std::size(kMergeCases))) return kMergeCases[x - 1].over;
        return Color32{255, 0, 255, 255};
    });
    const Image under = MakeImage(count, 1, [](int32_t x, int32_t) { return kMergeCases[x].under; });
    const Color32 background{33, 66, 99, 132};
    MakeCanvas(count + 4, 4, background);
    BlitSetup setup;
    setup.merge = true;
    setup.rect = {1, 2, static_cast<double>(count), 1};
    setup.tx = 2;
    setup.ty = -1;  // source row 2 lands on destination row 1
    setup.mult = {0, 0, 0, 0};
    setup.offset = {0.5, 0.5, 0.5, 0};
    Blit(setup, source, &under);
    const std::vector<Color32> picture = Read();
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(At(picture, 3 + i, 1), kMergeCases[i].expected)
            << kMergeCases[i].name << ": " << Text(At(picture, 3 + i, 1));
    EXPECT_EQ(At(picture, 2, 1), background);
    EXPECT_EQ(At(picture, 3 + count, 1), background);
    EXPECT_EQ(At(picture, 3, 0), background);
    EXPECT_EQ(At(picture, 3, 2), background);
}

// A two-dimensional rectangle checks the under copy's row order; a varied
// field checks the arithmetic beyond the hand-worked cases.
TEST_F(SurfaceBlitFixture, MergeOfARectangleReadsTheUnderCopyBottomRowFirst)
{
    const Image source = MakeImage(7, 6, [](int32_t x, int32_t y) {
        return Color32{static_cast<uint8_t>(17 * x + 40), static_cast<uint8_t>(230 - 31 * y),
                       static_cast<uint8_t>((61 * x + 23 * y) % 256), static_cast<uint8_t>((37 * x + 83 * y + 11) % 256)};
    });
    const Image under = MakeImage(4, 3, [](int32_t x, int32_t y) {
        return Color32{static_cast<uint8_t>(250 - 45 * x), static_cast<uint8_t>(20 + 70 * y),
                       static_cast<uint8_t>(90 + 13 * x * y), static_cast<uint8_t>((101 * x + 67 * y + 5) % 256)};
    });
    MakeCanvas(8, 8, Color32{1, 1, 1, 1});
    BlitSetup setup;
    setup.merge = true;
    setup.rect = {2, 1, 4, 3};
    setup.tx = 1;
    setup.ty = 3;
    ExpectMatchesModel("merge field", setup, source, &under, 0);
}

struct BlendCase {
    const char* name;
    int src, dst, srcA, dstA;
};

TEST_F(SurfaceBlitFixture, BlendPropertiesChooseTheFramebufferBlendOfTheStraightOutput)
{
    const BlendCase cases[] = {
        {"no blending (defaults)", 1, 0, 1, 0},
        {"straight source over", 5, 10, 1, 10},
        {"add", 1, 1, 1, 1},
        {"multiply", 2, 0, 7, 0},
        {"keep destination alpha", 5, 10, 0, 1},
        {"screen", 4, 1, 1, 8},
        {"erase by source alpha", 0, 10, 0, 10},
    };
    const Image source = MakeImage(2, 2, [](int32_t x, int32_t y) {
        return Color32{static_cast<uint8_t>(220 - 60 * x), static_cast<uint8_t>(60 + 90 * y), 100,
                       static_cast<uint8_t>(160 + 40 * x - 50 * y)};
    });
    for (const Color32 background : {Color32{40, 120, 200, 255}, Color32{200, 30, 90, 100}}) {
        for (const BlendCase& c : cases) {
            MakeCanvas(4, 4, background);
            BlitSetup setup;
            setup.rect = {0, 0, 2, 2};
            setup.tx = 1;
            setup.ty = 1;
            setup.srcBlend = c.src;
            setup.dstBlend = c.dst;
            setup.srcAlphaBlend = c.srcA;
            setup.dstAlphaBlend = c.dstA;
            ExpectMatchesModel(std::string(c.name) + " on " + Text(background), setup, source, nullptr, 2);
        }
    }
}

}  // namespace
