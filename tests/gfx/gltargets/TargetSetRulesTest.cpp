// Sets of several targets: a refused first entry beside a depth target keeps its set on
// the next draw, and a set wider than the device's colour attachments is refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gfx/gltargets/GlTargetFixture.h"

namespace {

using namespace Gfx::OpenGl;
using namespace GlTargetTest;
using Gfx::RenderTexture;

RenderTargetEntry OwnedEntry(const std::shared_ptr<RenderTexture>& texture)
{
    RenderTargetEntry entry;
    entry.texture = texture.get();
    entry.owner = texture;
    return entry;
}

using TargetSetRules = GlTargetsTest;

TEST_F(TargetSetRules, ARefusedFirstEntryWithDepthKeepsItsSetThroughTheNextClear)
{
    auto plain = std::make_shared<Gfx::Texture2D>(4, 4, Gfx::TextureFormat::RGBA8, false, false);
    auto b = MakeTarget(4, 4);
    auto depth = MakeTarget(4, 4, 24);
    RenderTargetEntry entries[2];
    entries[0].texture = plain.get();
    entries[1] = OwnedEntry(b);
    const RenderTargetEntry depthEntry = OwnedEntry(depth);
    testing::internal::CaptureStderr();
    Graphics::SetRenderTargets(entries, 2, &depthEntry, false);
    testing::internal::GetCapturedStderr();
    // The bind made the depth target active, having no first colour texture.
    EXPECT_EQ(RenderTexture::GetActive(), depth.get());

    GL::Clear(ClearColor, Gfx::Color{0, 0, 1, 1}, 1.0f, 0);

    const RenderTargetSet& set = RenderTargetSet::Get();
    ASSERT_EQ(set.colors.size(), 2u);
    EXPECT_EQ(set.colors[1].texture, b.get());
    EXPECT_TRUE(set.hasDepth);
    EXPECT_EQ(set.depth.texture, depth.get());
    EXPECT_EQ(PixelAt(*b, 2, 2), (Rgba{0, 0, 255, 255}));
}

TEST_F(TargetSetRules, MoreColourEntriesThanTheDeviceAttachesAreRefused)
{
    const int32_t limit = GraphicsDeviceInfo::Get().GetMaxColorTargets();
    GLint attachments = 0, drawBuffers = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    ASSERT_EQ(limit, std::min(attachments, drawBuffers));

    auto previous = MakeTarget(4, 4);
    Graphics::SetRenderTarget(previous.get());
    std::vector<std::shared_ptr<RenderTexture>> textures;
    std::vector<RenderTargetEntry> entries;
    for (int32_t i = 0; i <= limit; ++i) {
        textures.push_back(MakeTarget(2, 2));
        entries.push_back(OwnedEntry(textures.back()));
    }

    // As many as the device takes are bound.
    Graphics::SetRenderTargets(entries.data(), limit, nullptr, false);
    EXPECT_EQ(RenderTargetSet::Get().colors.size(), static_cast<size_t>(limit));
    Graphics::SetRenderTarget(previous.get());

    while (glGetError() != GL_NO_ERROR) {
    }
    testing::internal::CaptureStderr();
    Graphics::SetRenderTargets(entries.data(), limit + 1, nullptr, false);
    const std::string logged = testing::internal::GetCapturedStderr();
    const std::string expected = "Render target set (" + std::to_string(limit + 1) +
                                 " colour) is more than the device's " + std::to_string(limit) +
                                 " colour attachments; the set is refused.";
    EXPECT_NE(logged.find(expected), std::string::npos) << logged;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The previous target stays.
    ASSERT_EQ(RenderTargetSet::Get().colors.size(), 1u);
    EXPECT_EQ(RenderTargetSet::Get().colors[0].texture, previous.get());
    EXPECT_EQ(RenderTexture::GetActive(), previous.get());

    // Trailing empty entries take no attachment.
    entries.push_back(RenderTargetEntry{});
    entries[static_cast<size_t>(limit)] = RenderTargetEntry{};
    Graphics::SetRenderTargets(entries.data(), limit + 2, nullptr, false);
    EXPECT_EQ(RenderTargetSet::Get().colors.size(), static_cast<size_t>(limit));
}

}  // namespace
