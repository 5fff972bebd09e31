#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/RenderTexture.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlStateCache.h"
#include "tests/gfx/glutility/UtilityFixture.h"

namespace {

using namespace GlUtilityTest;

class BlitCopyGlTest : public UtilityFixture {};

TEST_F(BlitCopyGlTest, CoordinatesOutsideTheTextureFollowItsWrapMode)
{
    // Scale 2 and offset -0.5 read texels -2 .. 5 of a four-texel-wide source
    // across an eight-pixel-wide target.
    const Image image = MakeImage(4, 2, Colourful);
    struct Case {
        Gfx::WrapMode wrap;
        int32_t (*texel)(int32_t);
    };
    const Case cases[] = {
        {Gfx::WrapMode::Repeat, [](int32_t t) { return (t + 4) % 4; }},
        {Gfx::WrapMode::Clamp, [](int32_t t) { return std::clamp(t, 0, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.wrap));
        auto source = Upload(image, c.wrap);
        MakeCanvas(8, 2);
        Gfx::OpenGl::Graphics::BlitTexture(source.get(), nullptr, -1, Gfx::Vector2{2.0f, 1.0f}, Gfx::Vector2{-0.5f, 0.0f});
        ExpectPicture(Read(), 8, 2, [&](int32_t x, int32_t y) {
            return image.texels[static_cast<size_t>(y) * 4 + static_cast<size_t>(c.texel(x - 2))];
        });
    }
}

TEST_F(BlitCopyGlTest, APaddedTemporaryRepeatsItsEdgeTexelsInsteadOfReadingItsStorage)
{
    // A 4 x 4 image in rounded 64 x 64 storage; the storage beyond the image
    // holds a colour that must never show.
    auto padded = Gfx::RenderTexture::GetTemporary(Gfx::RenderTextureDescriptor(4, 4), true);
    ASSERT_EQ(padded->GetWidth(), 4);
    ASSERT_GT(padded->GetStorageWidth(), 4);
    padded->SetFilterMode(Gfx::FilterMode::Point);
    const int32_t storageWidth = padded->GetStorageWidth(), storageHeight = padded->GetStorageHeight();
    const Image image = MakeImage(4, 4, Colourful);
    {
        using namespace Gfx::OpenGl;
        const std::vector<Color32> outside(static_cast<size_t>(storageWidth) * static_cast<size_t>(storageHeight),
                                           Color32{255, 0, 255, 255});
        glBindTexture(GL_TEXTURE_2D, padded->GetNativeTexturePtr());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, storageWidth, storageHeight, GL_RGBA, GL_UNSIGNED_BYTE, outside.data());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.texels.data());
        GL::InvalidateState();
    }
    // Scale 2 and offset -0.5 on both axes: texels -2 .. 5 across 8 x 8.
    MakeCanvas(8, 8);
    Gfx::OpenGl::Graphics::BlitTexture(padded.get(), nullptr, -1, Gfx::Vector2{2.0f, 2.0f}, Gfx::Vector2{-0.5f, -0.5f});
    ExpectPicture(Read(), 8, 8, [&](int32_t x, int32_t y) {
        const size_t tx = static_cast<size_t>(std::clamp(x - 2, 0, 3)), ty = static_cast<size_t>(std::clamp(y - 2, 0, 3));
        return image.texels[ty * 4 + tx];
    });
    Gfx::RenderTexture::ReleaseTemporary(padded);
}

}  // namespace
