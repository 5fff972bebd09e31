// Render textures made from descriptors on a real GL context: the storage
// format each colour and depth format gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gfx/glrtpool/PoolFixture.h"

namespace GlPoolTest {
namespace {

using Gfx::GraphicsFormat;
using Gfx::RenderTexture;
using Gfx::RenderTextureDescriptor;
using RenderTextureGlTest = GlPoolFixture;

TEST_F(RenderTextureGlTest, ColourFormatsGetTheirGlStorage)
{
    struct Case {
        GraphicsFormat format;
        bool srgbFlag;
        GLenum internal;
    };
    const Case cases[] = {
        {GraphicsFormat::R8_SRGB, true, GL_R8},
        {GraphicsFormat::R8G8_UNorm, false, GL_RG8},
        {GraphicsFormat::R8G8_SRGB, true, GL_RG8},
        {GraphicsFormat::R8G8B8_SRGB, true, GL_SRGB8},
        {GraphicsFormat::R8G8B8_UNorm, false, GL_RGB8},
        {GraphicsFormat::R8G8B8_UNorm, true, GL_SRGB8},
        {GraphicsFormat::R8G8B8A8_SRGB, true, GL_SRGB8_ALPHA8},
        {GraphicsFormat::R8G8B8A8_UNorm, false, GL_RGBA8},
        {GraphicsFormat::R8G8B8A8_UNorm, true, GL_SRGB8_ALPHA8},
        {GraphicsFormat::R16G16B16_SFloat, false, GL_RGB16F},
        {GraphicsFormat::R16G16_SFloat, false, GL_RG16F},
        {GraphicsFormat::R32G32B32A32_SFloat, false, GL_RGBA32F},
        {GraphicsFormat::R32_SFloat, false, GL_R32F},
    };
    for (const Case& c : cases) {
        RenderTextureDescriptor d(8, 4, c.format);
        d.sRGB = c.srgbFlag;
        RenderTexture t(d);
        ASSERT_TRUE(t.Create()) << static_cast<int>(c.format);
        EXPECT_EQ(TextureLevelParameter(t.GetNativeTexturePtr(), GL_TEXTURE_INTERNAL_FORMAT),
                  static_cast<int32_t>(c.internal))
            << static_cast<int>(c.format) << (c.srgbFlag ? " srgb" : "");
    }
}

TEST_F(RenderTextureGlTest, DepthOnlyTextureStoresItsDepthFormat)
{
    const std::pair<GraphicsFormat, GLenum> cases[] = {
        {GraphicsFormat::D16_UNorm, GL_DEPTH_COMPONENT16},
        {GraphicsFormat::D32_SFloat, GL_DEPTH_COMPONENT32F},
        {GraphicsFormat::D24_UNorm_S8_UInt, GL_DEPTH24_STENCIL8},
        {GraphicsFormat::D32_SFloat_S8_UInt, GL_DEPTH32F_STENCIL8},
        {GraphicsFormat::None, GL_DEPTH24_STENCIL8},  // a depth-only texture always has depth
    };
    for (const auto& [format, internal] : cases) {
        RenderTextureDescriptor d(8, 8, GraphicsFormat::None);
        d.depthStencilFormat = format;
        RenderTexture t(d);
        EXPECT_FALSE(t.HasColorFormat());
        ASSERT_TRUE(t.Create()) << static_cast<int>(format);
        EXPECT_EQ(TextureLevelParameter(t.GetNativeTexturePtr(), GL_TEXTURE_INTERNAL_FORMAT),
                  static_cast<int32_t>(internal))
            << static_cast<int>(format);
    }
}

}  // namespace
}  // namespace GlPoolTest

namespace GlPoolTest {
namespace {

size_t CountStatusChecks(const std::vector<std::string>& calls)
{
    size_t n = 0;
    for (const std::string& call : calls) n += call.rfind("glCheckFramebufferStatus(", 0) == 0 ? 1 : 0;
    return n;
}

using CompletenessTest = GlPoolFixture;

TEST_F(CompletenessTest, GlIsAskedOnlyForConfigurationsNotYetKnownComplete)
{
    // A configuration no other test makes: 3-channel half float with 16-bit depth.
    Gfx::RenderTextureDescriptor d(6, 6, Gfx::GraphicsFormat::R16G16B16_SFloat, 16);
    Gfx::RenderTexture first(d), second(d);
    d.depthStencilFormat = Gfx::GraphicsFormat::D24_UNorm_S8_UInt;
    Gfx::RenderTexture otherDepth(d);

    GlTest::GlCallRecorder recorder;
    ASSERT_TRUE(first.Create());
    EXPECT_EQ(CountStatusChecks(recorder.Take()), 1u);
    ASSERT_TRUE(second.Create());
    EXPECT_EQ(CountStatusChecks(recorder.Take()), 0u);
    ASSERT_TRUE(otherDepth.Create());
    EXPECT_EQ(CountStatusChecks(recorder.Take()), 1u);
}

}  // namespace
}  // namespace GlPoolTest
