#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/Shader.h"
#include "tests/gfx/glutility/UtilityFixture.h"

namespace {

using namespace GlUtilityTest;

// Every colour byte against every alpha byte: red runs along x, alpha along y.
Color32 EveryPair(int32_t x, int32_t y)
{
    return Color32{static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x), static_cast<uint8_t>((x * 7 + y) & 255),
                   static_cast<uint8_t>(y)};
}

Color32 Premultiply(Color32 c)
{
    if (c.a >= 255) return c;
    auto mul = [a = static_cast<int>(c.a)](int k) { return static_cast<uint8_t>((k * a + 127) / 255); };
    return Color32{mul(c.r), mul(c.g), mul(c.b), c.a};
}

Color32 Unpremultiply(Color32 c)
{
    if (c.a == 0) return Color32{0, 0, 0, 0};
    auto div = [a = c.a / 255.0](int k) { return ToByte(std::min(k / 255.0 / a, 1.0)); };
    return Color32{div(c.r), div(c.g), div(c.b), c.a};
}

class AlphaConvertGlTest : public UtilityFixture {
protected:
    std::vector<Color32> Convert(const Image& image, int32_t pass)
    {
        auto source = Upload(image);
        auto material = MaterialOf(Gfx::kAlphaConvertShaderName);
        MakeCanvas(image.width, image.height);
        DrawPass(*source, *material, pass);
        return Read();
    }
};

TEST_F(AlphaConvertGlTest, PassZeroPremultipliesEveryColourAndAlphaByteInIntegerArithmetic)
{
    const Image image = MakeImage(256, 256, EveryPair);
    ExpectPicture(Convert(image, 0), 256, 256, [](int32_t x, int32_t y) { return Premultiply(EveryPair(x, y)); });
}

TEST_F(AlphaConvertGlTest, PassOneDividesAlphaOutOfEveryPair)
{
    const Image image = MakeImage(256, 256, EveryPair);
    // The division is float arithmetic; a quotient within rounding of a half
    // may land on either byte.
    ExpectPicture(Convert(image, 1), 256, 256, [](int32_t x, int32_t y) { return Unpremultiply(EveryPair(x, y)); }, 1);
}

TEST_F(AlphaConvertGlTest, DocumentedPixelsConvertAsStated)
{
    struct Row {
        int32_t pass;
        Color32 in, out;
    };
    const Row rows[] = {
        {0, {200, 100, 50, 128}, {100, 50, 25, 128}},
        {0, {201, 7, 255, 255}, {201, 7, 255, 255}},
        {0, {90, 180, 255, 0}, {0, 0, 0, 0}},
        {0, {255, 255, 255, 1}, {1, 1, 1, 1}},
        {1, {77, 30, 200, 0}, {0, 0, 0, 0}},
        {1, {100, 50, 25, 128}, {199, 100, 50, 128}},
        {1, {60, 255, 10, 50}, {255, 255, 51, 50}},
    };
    for (const Row& row : rows) {
        const Image image{1, 1, {row.in}};
        const Color32 got = Convert(image, row.pass)[0];
        EXPECT_TRUE(Near(got, row.out, 0)) << "pass " << row.pass << " of " << Text(row.in) << " gave " << Text(got);
    }
}

}  // namespace
