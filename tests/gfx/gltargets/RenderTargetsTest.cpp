#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/CommandBuffer.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Shader.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/gfx/gltargets/GlTargetFixture.h"

namespace {

using namespace Gfx::OpenGl;
using namespace GlTargetTest;
using Gfx::Color;
using Gfx::RenderTexture;

const Color kTargetRed{1, 0, 0, 1};
const Color kTargetGreen{0, 1, 0, 1};
const Color kBlue{0, 0, 1, 1};
const Rgba kTargetRedBytes{255, 0, 0, 255};
const Rgba kTargetGreenBytes{0, 255, 0, 255};
const Rgba kBlueBytes{0, 0, 255, 255};

size_t CountCalls(const std::vector<std::string>& calls, const std::string& prefix)
{
    size_t n = 0;
    for (const std::string& call : calls)
        if (call.rfind(prefix, 0) == 0) ++n;
    return n;
}

RenderTargetEntry Entry(const std::shared_ptr<RenderTexture>& texture, int32_t mip = 0)
{
    RenderTargetEntry entry;
    entry.texture = texture.get();
    entry.owner = texture;
    entry.mipLevel = mip;
    return entry;
}

using RenderTargetsTest = GlTargetsTest;

TEST_F(RenderTargetsTest, RenderTextureTargetIsClearedAndDrawnIntoInsideTheViewport)
{
    auto target = MakeTarget(8, 6);
    Graphics::SetRenderTarget(target.get());
    EXPECT_EQ(GetRenderTargetWidth(), 8);
    EXPECT_EQ(GetRenderTargetHeight(), 6);
    GL::Clear(ClearColor, kTargetRed, 1.0f, 0);
    Graphics::SetViewport(0, 0, 3, 6);
    DrawSolid(kTargetGreen);

    const std::vector<Rgba> pixels = ReadAll(*target);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(pixels[static_cast<size_t>(y * 8 + x)], x < 3 ? kTargetGreenBytes : kTargetRedBytes) << x << "," << y;
}

TEST_F(RenderTargetsTest, ClearStaysInsideTheViewport)
{
    auto target = MakeTarget(6, 6);
    Graphics::SetRenderTarget(target.get());
    GL::Clear(ClearColor, kTargetRed, 1.0f, 0);
    Graphics::SetViewport(2.7f, 1.2f, 3.9f, 2.5f);  // floored: x 2..4, y 1..2
    GL::Clear(ClearColor, kBlue, 1.0f, 0);

    const std::vector<Rgba> pixels = ReadAll(*target);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(pixels[static_cast<size_t>(y * 6 + x)], inside ? kBlueBytes : kTargetRedBytes) << x << "," << y;
        }
    EXPECT_EQ(GlTest::ReadInt(GL_SCISSOR_TEST), 0);
}

TEST_F(RenderTargetsTest, MultipleColourTargetsReceiveTheirOwnOutputs)
{
    TestProgram twoOutputs(kFullViewportVertex, R"(
layout(location = 0) out vec4 first;
layout(location = 1) out vec4 second;
void main() { first = vec4(1.0, 0.0, 0.0, 1.0); second = vec4(0.0, 0.0, 1.0, 1.0); }
)");
    auto a = MakeTarget(4, 4);
    auto b = MakeTarget(4, 4);
    const RenderTargetEntry entries[] = {Entry(a), Entry(b)};
    Graphics::SetRenderTargets(entries, 2, nullptr, false);
    EXPECT_TRUE(RenderTargetSet::Get().multiple);
    EXPECT_FALSE(RenderTargetSet::Get().screen);

    GL::Clear(ClearColor, kTargetGreen, 1.0f, 0);
    EXPECT_EQ(PixelAt(*a, 1, 1), kTargetGreenBytes);
    EXPECT_EQ(PixelAt(*b, 1, 1), kTargetGreenBytes);

    twoOutputs.Use();
    Graphics::DrawProceduralNow(Gfx::MeshTopology::Triangles, 3, 1);
    for (const Rgba& pixel : ReadAll(*a)) EXPECT_EQ(pixel, kTargetRedBytes);
    for (const Rgba& pixel : ReadAll(*b)) EXPECT_EQ(pixel, kBlueBytes);
}

TEST_F(RenderTargetsTest, ClearingColourOfThreeTargetsClearsBuffersZeroToTwo)
{
    auto a = MakeTarget(4, 4), b = MakeTarget(4, 4), c = MakeTarget(4, 4);
    const RenderTargetEntry entries[] = {Entry(a), Entry(b), Entry(c)};
    Graphics::SetRenderTargets(entries, 3, nullptr, false);
    GlTest::GlCallRecorder recorder;
    GL::Clear(ClearColor, kBlue, 1.0f, 0);
    std::vector<std::string> clears;
    for (const std::string& call : recorder.Take())
        if (call.rfind("glClearBuffer", 0) == 0) clears.push_back(call);
    const GLfloat value[4] = {};
    const std::vector<std::string> expected = {
        GlTest::FormatCall("glClearBufferfv", GLenum{GL_COLOR}, GLint{0}, static_cast<const GLfloat*>(value)),
        GlTest::FormatCall("glClearBufferfv", GLenum{GL_COLOR}, GLint{1}, static_cast<const GLfloat*>(value)),
        GlTest::FormatCall("glClearBufferfv", GLenum{GL_COLOR}, GLint{2}, static_cast<const GLfloat*>(value)),
    };
    EXPECT_EQ(clears, expected);
    for (auto* texture : {a.get(), b.get(), c.get()}) EXPECT_EQ(PixelAt(*texture, 3, 3), kBlueBytes);
}

TEST_F(RenderTargetsTest, SeparateDepthTargetIsAttachedAndTested)
{
    auto color = MakeTarget(4, 4);
    auto depth = MakeTarget(4, 4, 24);
    const RenderTargetEntry entries[] = {Entry(color)};
    const RenderTargetEntry depthEntry = Entry(depth);
    Graphics::SetRenderTargets(entries, 1, &depthEntry, false);
    EXPECT_TRUE(RenderTargetSet::Get().multiple);
    GL::Clear(ClearColor | ClearDepth, kTargetRed, 0.5f, 0);

    GlStateCache::Get().SetDepth(true, GL_LESS, false);
    DrawSolid(kTargetGreen, 0.5f);  // window depth 0.75: behind the cleared 0.5
    EXPECT_EQ(PixelAt(*color, 2, 2), kTargetRedBytes);
    DrawSolid(kBlue, -0.5f);  // window depth 0.25: in front
    EXPECT_EQ(PixelAt(*color, 2, 2), kBlueBytes);
}

TEST_F(RenderTargetsTest, SameTextureAsColourAndDepthUsesItsOwnFramebuffer)
{
    auto target = MakeTarget(4, 4, 24);
    const RenderTargetEntry entries[] = {Entry(target)};
    const RenderTargetEntry depthEntry = Entry(target);
    Graphics::SetRenderTargets(entries, 1, &depthEntry, false);
    EXPECT_FALSE(RenderTargetSet::Get().multiple);
    EXPECT_EQ(RenderTargetSet::Get().framebuffer, target->GetFramebuffer(0, -1));
    EXPECT_EQ(static_cast<uint32_t>(GlTest::ReadInt(GL_FRAMEBUFFER_BINDING)), target->GetFramebuffer(0, -1));

    GL::Clear(ClearColor | ClearDepth, kTargetRed, 0.5f, 0);
    GlStateCache::Get().SetDepth(true, GL_LESS, false);
    DrawSolid(kTargetGreen, 0.5f);
    EXPECT_EQ(PixelAt(*target, 0, 0), kTargetRedBytes);
}

TEST_F(RenderTargetsTest, SetSizeIsTheSmallestLevelOfItsTargets)
{
    auto a = MakeTarget(16, 12);
    auto b = std::make_shared<RenderTexture>(16, 16, 0);
    b->SetUseMipMap(true);
    ASSERT_TRUE(b->Create());
    const RenderTargetEntry entries[] = {Entry(a), Entry(b, 1)};
    Graphics::SetRenderTargets(entries, 2, nullptr, false);
    EXPECT_EQ(GetRenderTargetWidth(), 8);
    EXPECT_EQ(GetRenderTargetHeight(), 8);
    const GlRect viewport = GlStateCache::Get().GetViewport();
    EXPECT_EQ(viewport, (GlRect{0, 0, 8, 8}));

    // A single entry at a level has that level's size.
    Graphics::SetRenderTarget(b.get(), 2);
    EXPECT_EQ(GetRenderTargetWidth(), 4);
    EXPECT_EQ(GetRenderTargetHeight(), 4);
}

TEST_F(RenderTargetsTest, PlainTextureAsOnlyTargetIsRefusedAndTheScreenIsUsed)
{
    auto target = MakeTarget(4, 4);
    Graphics::SetRenderTarget(target.get());
    auto plain = std::make_shared<Gfx::Texture2D>(4, 4, Gfx::TextureFormat::RGBA8, false, false);
    RenderTargetEntry entry;
    entry.texture = plain.get();
    testing::internal::CaptureStderr();
    Graphics::SetRenderTargets(&entry, 1, nullptr, false);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("A render target must be a RenderTexture; the texture is ignored."), std::string::npos)
        << logged;
    EXPECT_TRUE(RenderTargetSet::Get().screen);
    EXPECT_TRUE(RenderTargetSet::Get().colors.empty());
    EXPECT_EQ(GetRenderTargetWidth(), 64);
    EXPECT_EQ(GetRenderTargetHeight(), 48);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(GlTest::ReadInt(GL_FRAMEBUFFER_BINDING), 0);
}

TEST_F(RenderTargetsTest, RefusedEntryStaysAsAGapBeforeUsableTargets)
{
    auto plain = std::make_shared<Gfx::Texture2D>(4, 4, Gfx::TextureFormat::RGBA8, false, false);
    auto b = MakeTarget(4, 4);
    RenderTargetEntry entries[2];
    entries[0].texture = plain.get();
    entries[1] = Entry(b);
    testing::internal::CaptureStderr();
    Graphics::SetRenderTargets(entries, 2, nullptr, false);
    testing::internal::GetCapturedStderr();
    const RenderTargetSet& set = RenderTargetSet::Get();
    ASSERT_EQ(set.colors.size(), 2u);
    EXPECT_EQ(set.colors[0].texture, nullptr);
    EXPECT_EQ(set.colors[1].texture, b.get());
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);  // the first entry has none and there is no depth target
    EXPECT_EQ(GetRenderTargetWidth(), 4);
}

TEST_F(RenderTargetsTest, IncompleteSetIsReportedWithTheStatus)
{
    auto color = MakeTarget(4, 4);
    auto depthOnly = std::make_shared<RenderTexture>(4, 4, 24, Gfx::RenderTextureFormat::Depth);
    ASSERT_TRUE(depthOnly->Create());
    const RenderTargetEntry entries[] = {Entry(color), Entry(depthOnly)};
    testing::internal::CaptureStderr();
    Graphics::SetRenderTargets(entries, 2, nullptr, false);
    const std::string logged = testing::internal::GetCapturedStderr();
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    ASSERT_NE(status, static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    char expected[96];
    std::snprintf(expected, sizeof expected, "Render target set (2 colour) is incomplete (0x%04X).", status);
    EXPECT_NE(logged.find(expected), std::string::npos) << logged;
    EXPECT_EQ(RenderTargetSet::Get().colors.size(), 2u);  // left bound
}

TEST_F(RenderTargetsTest, OversizedTexturesAreRefusedWithoutGlErrors)
{
    const int32_t tooWide = GraphicsDeviceInfo::Get().GetMaxRenderTextureSize() + 1;
    auto target = std::make_shared<RenderTexture>(tooWide, 2, 24);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(target->Create());
    Graphics::SetRenderTarget(target.get());
    GL::Clear(ClearColor | ClearDepth, kTargetRed, 1.0f, 0);
    std::string logged = testing::internal::GetCapturedStderr();
    const std::string expected = "Render target " + std::to_string(tooWide) + "x2 is incomplete (0x";
    EXPECT_NE(logged.find(expected), std::string::npos) << logged;
    EXPECT_EQ(target->GetNativeTexturePtr(), 0u);
    EXPECT_EQ(GlTest::ReadInt(GL_FRAMEBUFFER_BINDING), 0);

    const int32_t tooTall = GraphicsDeviceInfo::Get().GetMaxTextureSize() + 1;
    auto image = std::make_shared<Gfx::Texture2D>(1, tooTall, Gfx::TextureFormat::RGBA8, false, false);
    testing::internal::CaptureStderr();
    image->Apply(false, false);
    logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("exceeds the largest texture size"), std::string::npos) << logged;
    int32_t width = -1, height = -1;
    Gfx::Device().GetTextureSize(image->GetNativeTexturePtr(), width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(RenderTargetsTest, PlainRenderTextureDestroyedWhileTargetLeavesTheScreen)
{
    auto target = std::make_unique<RenderTexture>(4, 4, 0);
    Graphics::SetRenderTarget(target.get());
    GL::Clear(ClearColor, kTargetRed, 1.0f, 0);
    EXPECT_FALSE(RenderTargetSet::Get().screen);
    target.reset();
    GL::Clear(ClearColor, kTargetGreen, 1.0f, 0);
    EXPECT_TRUE(RenderTargetSet::Get().screen);
    EXPECT_EQ(GlTest::ReadInt(GL_FRAMEBUFFER_BINDING), 0);
    Graphics::SetRenderTarget(nullptr);  // reads nothing of the dead texture
    EXPECT_TRUE(RenderTargetSet::Get().colors.empty());
}

TEST_F(RenderTargetsTest, FramebufferSrgbFollowsTheTarget)
{
    auto linear = MakeTarget(2, 2);
    auto srgb = std::make_shared<RenderTexture>(2, 2, 0, Gfx::RenderTextureFormat::RGBA8, 2);
    ASSERT_TRUE(srgb->Create());
    struct Step {
        RenderTexture* target;
        GLint expected;
    };
    for (const Step& step : {Step{srgb.get(), 1}, Step{linear.get(), 0}, Step{srgb.get(), 1}, Step{nullptr, 0}}) {
        Graphics::SetRenderTarget(step.target);
        EXPECT_EQ(GlTest::ReadInt(GL_FRAMEBUFFER_SRGB), step.expected);
    }
    // Light grey written through an sRGB target is stored encoded (darker grey reads back brighter).
    Graphics::SetRenderTarget(srgb.get());
    GL::Clear(ClearColor, Color{0.2f, 0.2f, 0.2f, 1}, 1.0f, 0);
    DrawSolid(Color{0.2f, 0.2f, 0.2f, 1});
    EXPECT_GT(PixelAt(*srgb, 0, 0)[0], 100);  // linear 0.2 is about 124 encoded, 51 stored plain
}

TEST_F(RenderTargetsTest, BindingHappensOnlyAfterAChangeAndOnlyOnce)
{
    auto target = MakeTarget(4, 4);
    Graphics::SetRenderTarget(target.get());
    {
        GlTest::GlCallRecorder recorder;
        GL::Clear(ClearColor, kTargetRed, 1.0f, 0);
        DrawSolid(kTargetRed);
        GL::Clear(ClearColor, kTargetRed, 1.0f, 0);
        EXPECT_EQ(CountCalls(recorder.Take(), "glBindFramebuffer"), 0u);
    }
    // Code outside the layer binds another framebuffer and says so.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    RenderTexture::NoteForeignBinding();
    {
        GlTest::GlCallRecorder recorder;
        GL::Clear(ClearColor, kTargetGreen, 1.0f, 0);
        const std::vector<std::string> calls = recorder.Take();
        EXPECT_EQ(CountCalls(calls, "glBindFramebuffer"), 1u);
        GL::Clear(ClearColor, kTargetGreen, 1.0f, 0);
        EXPECT_EQ(CountCalls(recorder.Take(), "glBindFramebuffer"), 0u);
    }
    EXPECT_EQ(PixelAt(*target, 3, 3), kTargetGreenBytes);
}

TEST_F(RenderTargetsTest, InvalidatingTheStateCacheRebindsTheCurrentSet)
{
    auto target = MakeTarget(4, 4);
    Graphics::SetRenderTarget(target.get());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GL::InvalidateState();
    EXPECT_EQ(static_cast<uint32_t>(GlTest::ReadInt(GL_FRAMEBUFFER_BINDING)), target->GetFramebuffer(0, -1));
    GL::Clear(ClearColor, kBlue, 1.0f, 0);
    EXPECT_EQ(PixelAt(*target, 0, 0), kBlueBytes);
}

TEST_F(RenderTargetsTest, RenderTextureMadeActiveElsewhereIsAdoptedByTheNextDraw)
{
    auto a = MakeTarget(4, 4);
    auto b = MakeTarget(4, 4);
    Graphics::SetRenderTarget(b.get());
    GL::Clear(ClearColor, kBlue, 1.0f, 0);
    Graphics::SetRenderTarget(a.get());
    GL::Clear(ClearColor, kBlue, 1.0f, 0);

    RenderTexture::SetActive(b.get());
    DrawSolid(kTargetRed);
    EXPECT_EQ(PixelAt(*b, 2, 2), kTargetRedBytes);
    EXPECT_EQ(PixelAt(*a, 2, 2), kBlueBytes);
    ASSERT_EQ(RenderTargetSet::Get().colors.size(), 1u);
    EXPECT_EQ(RenderTargetSet::Get().colors[0].texture, b.get());
    EXPECT_EQ(RenderTargetSet::Get().colors[0].owner, b);  // shared-owned, so shared
}

TEST_F(RenderTargetsTest, EpochCountsTargetAndViewportChangesOnly)
{
    auto target = MakeTarget(4, 4);
    const uint64_t start = GetTargetStateEpoch();
    Graphics::SetRenderTarget(target.get());
    EXPECT_EQ(GetTargetStateEpoch(), start + 1);
    Graphics::SetViewport(0, 0, 2, 2);
    EXPECT_EQ(GetTargetStateEpoch(), start + 2);
    GL::Clear(ClearColor, kTargetRed, 1.0f, 0);
    DrawSolid(kTargetGreen);
    EXPECT_EQ(GetTargetStateEpoch(), start + 2);
    StepTargetStateEpoch();
    EXPECT_EQ(GetTargetStateEpoch(), start + 3);
    Graphics::SetRenderTarget(nullptr);
    EXPECT_EQ(GetTargetStateEpoch(), start + 4);
}

TEST_F(RenderTargetsTest, ScreenSizeIsAtLeastOneAndFollowedOnlyWhileTheScreenIsTheTarget)
{
    struct Case {
        int32_t width, height, expectedWidth, expectedHeight;
    };
    for (const Case& c : {Case{0, 0, 1, 1}, Case{-7, 1, 1, 1}, Case{1, 2, 1, 2}, Case{640, 480, 640, 480}}) {
        Graphics::SetScreenSize(c.width, c.height);
        EXPECT_EQ(Graphics::GetScreenWidth(), c.expectedWidth) << c.width;
        EXPECT_EQ(Graphics::GetScreenHeight(), c.expectedHeight) << c.height;
        EXPECT_EQ(GetRenderTargetWidth(), c.expectedWidth);
        EXPECT_EQ(GetRenderTargetHeight(), c.expectedHeight);
    }
    auto target = MakeTarget(5, 3);
    Graphics::SetRenderTarget(target.get());
    Graphics::SetScreenSize(100, 50);
    EXPECT_EQ(GetRenderTargetWidth(), 5);
    EXPECT_EQ(GetRenderTargetHeight(), 3);
    Graphics::SetRenderTarget(nullptr);
    EXPECT_EQ(GetRenderTargetWidth(), 100);
    EXPECT_EQ(GetRenderTargetHeight(), 50);
    EXPECT_EQ(GlStateCache::Get().GetViewport(), (GlRect{0, 0, 100, 50}));
}

TEST_F(RenderTargetsTest, ClearFlagsClearOnlyTheirBuffersOnATwoTargetSet)
{
    struct Case {
        uint32_t flags;
        bool color, depth, stencil;
    };
    const Case cases[] = {
        {0, false, false, false},
        {ClearColor, true, false, false},
        {ClearDepth, false, true, false},
        {ClearStencil, false, false, true},
        {ClearDepth | ClearStencil, false, true, true},
        {ClearColor | ClearStencil, true, false, true},
        {ClearColor | ClearDepth | ClearStencil, true, true, true},
    };
    auto a = MakeTarget(4, 4, 24);  // its depth-stencil serves the set
    auto b = MakeTarget(4, 4);
    const RenderTargetEntry entries[] = {Entry(a), Entry(b)};
    Graphics::SetRenderTargets(entries, 2, nullptr, false);
    GlStateCache& cache = GlStateCache::Get();
    const GlStencilFace equalSeven{GL_EQUAL, 7, 255, GL_KEEP, GL_KEEP, GL_KEEP};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        cache.SetDepth(false, GL_LESS, false);
        cache.SetStencil(false, {}, {}, 0);
        cache.SetColorMask(0);  // a clear must open the masks itself
        cache.SetDepth(false, GL_LESS, false);
        GL::Clear(ClearColor | ClearDepth | ClearStencil, kTargetRed, 1.0f, 0);
        cache.SetColorMask(0);
        cache.SetDepth(false, GL_LESS, false);
        GL::Clear(c.flags, kTargetGreen, 0.25f, 7);
        const Rgba afterClear = c.color ? kTargetGreenBytes : kTargetRedBytes;
        EXPECT_EQ(PixelAt(*a, 1, 1), afterClear);
        EXPECT_EQ(PixelAt(*b, 1, 1), afterClear);

        // Depth probe at window depth 0.5: passes only over the uncleared 1.0.
        cache.SetColorMask(15);
        cache.SetDepth(true, GL_LESS, false);
        DrawSolid(kBlue, 0.0f);
        EXPECT_EQ(PixelAt(*a, 1, 1), c.depth ? afterClear : kBlueBytes);
        cache.SetDepth(false, GL_LESS, false);

        // Stencil probe: passes only where the stencil reads 7.
        cache.SetStencil(true, equalSeven, equalSeven, 0);
        DrawSolid(Color{1, 1, 1, 1});
        cache.SetStencil(false, {}, {}, 0);
        EXPECT_EQ(PixelAt(*a, 1, 1) == (Rgba{255, 255, 255, 255}), c.stencil);
    }
    cache.SetColorMask(15);
}

TEST_F(RenderTargetsTest, MultisampledTargetIsResolvedWhenRead)
{
    if (GraphicsDeviceInfo::Get().GetMaxMsaaSamples() < 2) GTEST_SKIP() << "no multisampling";
    auto target = std::make_shared<RenderTexture>(4, 4, 24);
    target->SetAntiAliasing(4);
    ASSERT_TRUE(target->Create());
    EXPECT_GT(target->GetEffectiveSamples(), 1);
    EXPECT_TRUE(target->RendersMultisampled());
    Graphics::SetRenderTarget(target.get());
    EXPECT_EQ(RenderTargetSet::Get().framebuffer, target->GetFramebuffer(0, -1));
    EXPECT_NE(target->GetFramebuffer(0, -1), target->GetResolvedFramebuffer());
    GL::Clear(ClearColor, kTargetGreen, 1.0f, 0);
    EXPECT_TRUE(target->NeedsResolve());
    const uint64_t blits = GetBlitCount();
    for (const Rgba& pixel : ReadAll(*target)) EXPECT_EQ(pixel, kTargetGreenBytes);
    EXPECT_EQ(GetBlitCount(), blits + 1);
    EXPECT_FALSE(target->NeedsResolve());
    ReadAll(*target);
    EXPECT_EQ(GetBlitCount(), blits + 1);  // nothing pending any more
}

TEST_F(RenderTargetsTest, MultisampledTextureInASetIsDrawnSingleSampledAndKeepsWhatWasDrawn)
{
    if (GraphicsDeviceInfo::Get().GetMaxMsaaSamples() < 2) GTEST_SKIP() << "no multisampling";
    auto a = std::make_shared<RenderTexture>(4, 4, 0);
    a->SetAntiAliasing(4);
    ASSERT_TRUE(a->Create());
    auto b = MakeTarget(4, 4);
    const RenderTargetEntry entries[] = {Entry(a), Entry(b)};
    testing::internal::CaptureStderr();
    Graphics::SetRenderTargets(entries, 2, nullptr, false);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("A multisampled render texture in a multiple-target set renders single-sampled."),
              std::string::npos)
        << logged;
    GL::Clear(ClearColor, kTargetGreen, 1.0f, 0);
    EXPECT_FALSE(a->NeedsResolve());
    for (const Rgba& pixel : ReadAll(*a)) EXPECT_EQ(pixel, kTargetGreenBytes);
    for (const Rgba& pixel : ReadAll(*b)) EXPECT_EQ(pixel, kTargetGreenBytes);
}

// Reads one pixel of a mip level through its level framebuffer.
Rgba ReadLevel(RenderTexture& texture, int32_t level)
{
    const GLint previous = GlTest::ReadInt(GL_READ_FRAMEBUFFER_BINDING);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, texture.GetFramebuffer(level, -1));
    Rgba pixel{};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return pixel;
}

TEST_F(RenderTargetsTest, AutomaticMipmapsRegenerateOnlyAfterDrawingIntoLevelZero)
{
    auto target = std::make_shared<RenderTexture>(4, 4, 0);
    target->SetUseMipMap(true);
    target->SetAutoGenerateMips(true);
    ASSERT_TRUE(target->Create());
    const Rgba black{0, 0, 0, 255};

    Graphics::SetRenderTarget(target.get(), 1);
    GL::Clear(ClearColor, Color{0, 0, 0, 1}, 1.0f, 0);
    Graphics::SetRenderTarget(target.get(), 0);
    GL::Clear(ClearColor, kTargetGreen, 1.0f, 0);
    EXPECT_EQ(ReadLevel(*target, 1), black);
    Graphics::SetRenderTarget(nullptr);
    EXPECT_EQ(ReadLevel(*target, 1), kTargetGreenBytes);

    Graphics::SetRenderTarget(target.get(), 1);
    GL::Clear(ClearColor, Color{0, 0, 0, 1}, 1.0f, 0);
    Graphics::SetRenderTarget(target.get(), 0);  // nothing drawn at level 0
    Graphics::SetRenderTarget(nullptr);
    EXPECT_EQ(ReadLevel(*target, 1), black);
}

TEST_F(RenderTargetsTest, TemporaryTargetsAreRegisteredReplacedAndTakenById)
{
    auto first = std::make_shared<RenderTexture>(4, 4, 0);
    auto second = std::make_shared<RenderTexture>(4, 4, 0);
    const size_t before = TemporaryRenderTargetCount();
    RegisterTemporaryRenderTarget(-41, first);
    EXPECT_EQ(FindTemporaryRenderTarget(-41), first);
    RegisterTemporaryRenderTarget(-41, second);
    EXPECT_EQ(FindTemporaryRenderTarget(-41), second);
    EXPECT_EQ(TemporaryRenderTargetCount(), before + 1);
    EXPECT_EQ(TakeTemporaryRenderTarget(-41), second);
    EXPECT_EQ(TakeTemporaryRenderTarget(-41), nullptr);
    EXPECT_EQ(FindTemporaryRenderTarget(-41), nullptr);
    EXPECT_EQ(TemporaryRenderTargetCount(), before);
    EXPECT_EQ(first.use_count(), 1);
}

TEST_F(RenderTargetsTest, IdentifiersResolveToTheTexturesTheyNameAtTheTimeOfUse)
{
    auto texture = std::make_shared<RenderTexture>(4, 4, 0);
    auto temporary = std::make_shared<RenderTexture>(4, 4, 0);
    auto global = std::make_shared<RenderTexture>(4, 4, 0);
    auto camera = std::make_shared<RenderTexture>(4, 4, 0);
    const int32_t temporaryId = Gfx::Shader::PropertyToID("_GlTargetsTemporary");
    const int32_t globalId = Gfx::Shader::PropertyToID("_GlTargetsGlobal");
    RegisterTemporaryRenderTarget(temporaryId, temporary);
    Gfx::GetGlobalProperties().SetTexture(globalId, global);

    struct Case {
        Gfx::RenderTargetIdentifier id;
        Gfx::Texture* expected;
    };
    Graphics::SetRenderTarget(texture.get());
    SetCameraTargetTexture(camera.get());
    const Case cases[] = {
        {Gfx::RenderTargetIdentifier(texture), texture.get()},
        {Gfx::RenderTargetIdentifier::FromTemporary(temporaryId), temporary.get()},
        {Gfx::RenderTargetIdentifier::FromTemporary(globalId), global.get()},
        {Gfx::RenderTargetIdentifier::FromTemporary(Gfx::Shader::PropertyToID("_GlTargetsNothing")), nullptr},
        {Gfx::RenderTargetIdentifier::FromBuiltin(1), texture.get()},
        {Gfx::RenderTargetIdentifier::FromBuiltin(2), camera.get()},
        {Gfx::RenderTargetIdentifier::FromBuiltin(3), nullptr},
    };
    for (const Case& c : cases) {
        std::shared_ptr<Gfx::Texture> owner;
        EXPECT_EQ(c.id.Resolve(&owner), c.expected) << c.id.kind << "/" << c.id.type;
        EXPECT_EQ(owner.get(), c.expected);
        EXPECT_FALSE(c.id.IsScreen());
    }

    SetCameraTargetTexture(nullptr);
    Graphics::SetRenderTarget(nullptr);
    EXPECT_TRUE(Gfx::RenderTargetIdentifier::FromBuiltin(2).IsScreen());
    EXPECT_TRUE(Gfx::RenderTargetIdentifier::FromBuiltin(1).IsScreen());
    EXPECT_FALSE(Gfx::RenderTargetIdentifier::FromBuiltin(3).IsScreen());
    EXPECT_FALSE(Gfx::RenderTargetIdentifier::FromTemporary(temporaryId).IsScreen());

    // A camera target that died reads as the screen.
    {
        auto shortLived = std::make_shared<RenderTexture>(2, 2, 0);
        SetCameraTargetTexture(shortLived.get());
        EXPECT_FALSE(Gfx::RenderTargetIdentifier::FromBuiltin(2).IsScreen());
    }
    EXPECT_TRUE(Gfx::RenderTargetIdentifier::FromBuiltin(2).IsScreen());
    EXPECT_EQ(GetCameraTargetTexture(), nullptr);

    TakeTemporaryRenderTarget(temporaryId);
    Gfx::GetGlobalProperties().Remove(globalId);
}

}  // namespace
