#include <gtest/gtest.h>

#include <vector>

#include "gfx/shaders/UtilityPrograms.h"
#include "tests/gfx/glutility/UtilityFixture.h"

namespace {

using namespace GlUtilityTest;

// One plane: the value in red, other channels that must not be read.
Image Plane(int32_t width, int32_t height, const std::vector<uint8_t>& topRowFirst)
{
    Image image{width, height, {}};
    for (uint8_t v : topRowFirst) image.texels.push_back(Color32{v, static_cast<uint8_t>(255 - v), 77, 33});
    return image;
}

// BT.709 limited range, from the three plane bytes.
Color32 Rgb709(int luma, int blue, int red)
{
    const double y = (luma / 255.0 - 16.0 / 255.0) * 255.0 / 219.0;
    const double cb = (blue / 255.0 - 128.0 / 255.0) * 255.0 / 224.0;
    const double cr = (red / 255.0 - 128.0 / 255.0) * 255.0 / 224.0;
    return Opaque(Rgb{y + 1.5748 * cr, y - 0.1873 * cb - 0.4681 * cr, y + 1.8556 * cb});
}

class OpeningVideoTest : public UtilityFixture {
protected:
    // 4 x 4 planes, top row first; the first row holds the documented black
    // and white and saturated colours, the rest a spread of values.
    void SetUp() override
    {
        UtilityFixture::SetUp();
        if (IsSkipped()) return;
        luma_ = {16, 235, 81, 145, 0, 255, 100, 200, 60, 170, 30, 220, 128, 90, 40, 180};
        blue_ = {128, 128, 90, 54, 0, 255, 200, 60, 128, 140, 16, 240, 110, 180, 250, 20};
        red_ = {128, 128, 240, 34, 255, 0, 60, 200, 128, 100, 240, 16, 150, 70, 5, 230};
        lumaTex_ = Upload(Plane(4, 4, luma_));
        blueTex_ = Upload(Plane(4, 4, blue_));
        redTex_ = Upload(Plane(4, 4, red_));
        material_ = MaterialOf(Gfx::kOpeningVideoShaderName);
        material_->SetTexture(Gfx::Shader::PropertyToID("_UTex"), blueTex_);
        material_->SetTexture(Gfx::Shader::PropertyToID("_VTex"), redTex_);
    }

    // The film pixel at column x, row y counted from the top.
    Color32 Film(int32_t x, int32_t topRow) const
    {
        const size_t i = static_cast<size_t>(topRow) * 4 + static_cast<size_t>(x);
        return Rgb709(luma_[i], blue_[i], red_[i]);
    }

    std::vector<uint8_t> luma_, blue_, red_;
    std::shared_ptr<Gfx::Texture2D> lumaTex_, blueTex_, redTex_;
    std::shared_ptr<Gfx::Material> material_;
};

TEST_F(OpeningVideoTest, TheDefaultRectangleShowsTheWholeFilmTopRowUp)
{
    MakeCanvas(4, 4);
    DrawPass(*lumaTex_, *material_, 0);
    const std::vector<Color32> pixels = Read();
    ExpectPicture(pixels, 4, 4, [this](int32_t x, int32_t y) { return Film(x, 3 - y); }, 1);
    // Luma 16 with both differences at 128 is black, luma 235 white.
    EXPECT_TRUE(Near(pixels[12], Color32{0, 0, 0, 255}, 0)) << Text(pixels[12]);
    EXPECT_TRUE(Near(pixels[13], Color32{255, 255, 255, 255}, 0)) << Text(pixels[13]);
}

TEST_F(OpeningVideoTest, ARectangleLargerThanTheFilmLeavesOpaqueBlackBars)
{
    // v_uv = 2 uv - 0.5 on both axes: the film fills the middle half of an
    // 8 x 8 target, columns and rows 2 to 5.
    SetVector(*material_, "_VideoRect", 2, 2, -0.5, -0.5);
    MakeCanvas(8, 8);
    DrawPass(*lumaTex_, *material_, 0);
    ExpectPicture(Read(), 8, 8, [this](int32_t x, int32_t y) {
        if (x < 2 || x > 5 || y < 2 || y > 5) return Color32{0, 0, 0, 255};
        return Film(x - 2, 3 - (y - 2));
    }, 1);
}

}  // namespace
