// Graphics::CopyTexture on a real GL context: the framebuffer-blit path
// between textures (mips, cube faces, render textures), the drawing path into
// multisampled render textures, and the requests it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gl/Blits.h"
#include "gfx/gl/DrawCalls.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/gfx/glblit/BlitFixture.h"

namespace {

using namespace GlBlitTest;
namespace Gl = Gfx::OpenGl;

constexpr Color32 kBackground{9, 99, 199, 255};

Color32 FaceColour(int32_t face)
{
    return Color32{static_cast<uint8_t>(40 * face), static_cast<uint8_t>(250 - 40 * face), 77, 255};
}

// A cube texture made directly on GL, each face one colour.
class TestCube final : public Gfx::Texture {
public:
    explicit TestCube(int32_t size) : Texture(size, size, Gfx::WrapMode::Clamp) {}
    ~TestCube() override { ReleaseGpuResources(); }
    Gfx::TextureDimension GetDimension() const override { return Gfx::TextureDimension::Cube; }
    int32_t GetMipmapCount() const override { return 1; }
    uint32_t GetNativeTexturePtr() override
    {
        using namespace Gfx::OpenGl;
        if (name_ != 0) return name_;
        glGenTextures(1, &name_);
        GlStateCache::Get().BindTextureForUpload(GL_TEXTURE_CUBE_MAP, name_);
        for (int32_t face = 0; face < 6; ++face) {
            const std::vector<Color32> pixels(static_cast<size_t>(GetWidth()) * GetHeight(), FaceColour(face));
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, GetWidth(), GetHeight(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, pixels.data());
        }
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return name_;
    }
    int64_t GetGpuMemorySize() const override { return 0; }
    void ReleaseGpuResources() override
    {
        if (name_ == 0 || !GlTest::EnsureContext()) return;
        Gfx::OpenGl::GlStateCache::Get().ForgetTextureUnits();
        Gfx::OpenGl::glDeleteTextures(1, &name_);
        name_ = 0;
    }

private:
    GLuint name_ = 0;
};

Color32 Background(int32_t, int32_t) { return kBackground; }

// Expected destination: the source pattern shifted into the rectangle, the
// background elsewhere.
Pattern Moved(const Pattern& source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy,
              const Pattern& background = Background)
{
    return [=](int32_t x, int32_t y) {
        if (x >= dx && x < dx + w && y >= dy && y < dy + h) return source(x - dx + sx, y - dy + sy);
        return background(x, y);
    };
}

struct TargetState {
    std::vector<Gfx::Texture*> colors;
    bool screen = false;
    uint32_t framebuffer = 0;
    Gl::GlRect viewport;
    bool scissor = false;
};

TargetState CaptureTargetState()
{
    TargetState state;
    for (const Gl::RenderTargetEntry& entry : Gl::RenderTargetSet::Get().colors) state.colors.push_back(entry.texture);
    state.screen = Gl::RenderTargetSet::Get().screen;
    state.framebuffer = Gl::RenderTargetSet::Get().framebuffer;
    state.viewport = Gl::GlStateCache::Get().GetViewport();
    state.scissor = Gl::GlStateCache::Get().IsScissorEnabled();
    return state;
}

void ExpectSameTargetState(const TargetState& before)
{
    const TargetState after = CaptureTargetState();
    EXPECT_EQ(after.colors, before.colors);
    EXPECT_EQ(after.screen, before.screen);
    EXPECT_EQ(after.framebuffer, before.framebuffer);
    EXPECT_EQ(after.viewport, before.viewport);
    EXPECT_EQ(after.scissor, before.scissor);
}

class CopyTextureTest : public GlBlitFixture {};

TEST_F(CopyTextureTest, CopyBetweenPlainTexturesMovesTheRectangleAndLeavesTheTargetAlone)
{
    auto source = MakeSource(8, 8, Gradient);
    auto destination = MakeSource(8, 8, Background);
    auto other = MakeTarget(16, 16);
    Gl::Graphics::SetRenderTarget(other.get());
    Gl::Graphics::SetViewport(1, 2, 3, 4);
    // A scissor left on by the caller must survive the copy, and must not clip it.
    Gl::GlStateCache::Get().SetScissor(true, Gl::GlRect{0, 0, 1, 1});
    const TargetState before = CaptureTargetState();
    const uint64_t blits = Gl::GetBlitCount();

    Gl::Graphics::CopyTexture(source.get(), 0, 0, 2, 1, 3, 4, destination.get(), 0, 0, 4, 3);

    EXPECT_EQ(Gl::GetBlitCount(), blits + 1);
    ExpectSameTargetState(before);
    GLint drawBinding = -1;
    GLint readBinding = -1;
    GLint viewport[4] = {};
    Gl::glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    Gl::glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    Gl::glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(static_cast<uint32_t>(drawBinding), before.framebuffer);
    EXPECT_EQ(static_cast<uint32_t>(readBinding), before.framebuffer);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
    EXPECT_EQ(GlTest::ReadInt(GL_SCISSOR_TEST), 1);
    Gl::GlStateCache::Get().SetScissor(false, Gl::GlRect{});

    ExpectPicture(ReadLevel(destination->GetNativeTexturePtr(), 8, 8), 8, 8, Moved(Gradient, 2, 1, 3, 4, 4, 3));
}

TEST_F(CopyTextureTest, RenderTexturesAreReadThroughTheirResolvedFramebuffer)
{
    auto picture = MakeSource(8, 8, Gradient);
    auto source = MakeTarget(8, 8);
    Gl::Graphics::SetRenderTarget(source.get());
    Gl::Graphics::BlitTexture(picture.get(), nullptr, -1);
    auto destination = MakeTarget(8, 8);
    ClearTarget(destination.get(), kBackground);
    Gl::Graphics::SetRenderTarget(nullptr);

    Gl::Graphics::CopyTexture(source.get(), 0, 0, 0, 0, 5, 2, destination.get(), 0, 0, 3, 6);

    ExpectPicture(ReadAll(*destination), 8, 8, Moved(Gradient, 0, 0, 5, 2, 3, 6));
}

std::shared_ptr<Gfx::RenderTexture> MakeMippedTarget(int32_t size)
{
    auto texture = std::make_shared<Gfx::RenderTexture>(size, size, 0);
    texture->SetUseMipMap(true);
    EXPECT_TRUE(texture->Create());
    return texture;
}

TEST_F(CopyTextureTest, MipLevelsAreCopiedLevelToLevel)
{
    // Two-by-two blocks of one colour, so that level 1 holds exactly Gradient(x, y).
    auto blocks = MakeSource(8, 8, [](int32_t x, int32_t y) { return Gradient(x / 2, y / 2); });
    auto source = MakeMippedTarget(8);
    Gl::Graphics::SetRenderTarget(source.get());
    Gl::Graphics::BlitTexture(blocks.get(), nullptr, -1);
    source->GenerateMips();
    auto destination = MakeMippedTarget(8);
    ClearTarget(destination.get(), kBackground);
    destination->GenerateMips();
    Gl::Graphics::SetRenderTarget(nullptr);

    Gl::Graphics::CopyTexture(source.get(), 0, 1, 1, 1, 2, 2, destination.get(), 0, 1, 1, 0);

    ExpectPicture(ReadLevel(destination->GetNativeTexturePtr(), 4, 4, 1), 4, 4, Moved(Gradient, 1, 1, 2, 2, 1, 0));
    ExpectPicture(ReadLevel(destination->GetNativeTexturePtr(), 8, 8, 0), 8, 8, Background);
}

TEST_F(CopyTextureTest, CubeFacesAreChosenAndClampedOnlyForCubeTextures)
{
    TestCube cube(4);
    auto flat = MakeSource(4, 4, Background);

    // Face 3 of the cube into a 2D texture whose face argument is ignored.
    Gl::Graphics::CopyTexture(&cube, 3, 0, 0, 0, 2, 2, flat.get(), 4, 0, 1, 1);
    ExpectPicture(ReadLevel(flat->GetNativeTexturePtr(), 4, 4), 4, 4,
                  Moved([](int32_t, int32_t) { return FaceColour(3); }, 0, 0, 2, 2, 1, 1));

    // Face 9 means face 5.
    auto picture = MakeSource(4, 4, Gradient);
    Gl::Graphics::CopyTexture(picture.get(), 0, 0, 0, 0, 4, 4, &cube, 9, 0, 0, 0);
    ExpectPicture(ReadLevel(cube.GetNativeTexturePtr(), 4, 4, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 5), 4, 4,
                  Gradient);
    ExpectPicture(ReadLevel(cube.GetNativeTexturePtr(), 4, 4, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 4), 4, 4,
                  [](int32_t, int32_t) { return FaceColour(4); });
}

TEST_F(CopyTextureTest, CopyIntoAMultisampledRenderTextureDrawsAndPutsTheTargetBack)
{
    auto source = MakeSource(8, 8, Gradient);
    auto destination = MakeTarget(8, 8, 4);
    ClearTarget(destination.get(), kBackground);
    auto other = MakeTarget(16, 16);
    Gl::Graphics::SetRenderTarget(other.get());
    Gl::Graphics::SetViewport(2, 3, 5, 7);
    const TargetState before = CaptureTargetState();
    const uint64_t draws = Gl::GetDrawCount();
    const uint64_t epoch = Gl::GetTargetStateEpoch();

    Gl::Graphics::CopyTexture(source.get(), 0, 0, 1, 2, 4, 3, destination.get(), 0, 0, 3, 4);

    EXPECT_EQ(Gl::GetDrawCount(), draws + 1);
    EXPECT_GT(Gl::GetTargetStateEpoch(), epoch);
    ExpectSameTargetState(before);
    EXPECT_EQ(source->GetFilterMode(), Gfx::FilterMode::Point);
    ExpectPicture(ReadAll(*destination), 8, 8, Moved(Gradient, 1, 2, 4, 3, 3, 4));
}

TEST_F(CopyTextureTest, TheDrawingPathRestoresTheSourceFilterMode)
{
    auto source = MakeSource(4, 4, Gradient);
    source->SetFilterMode(Gfx::FilterMode::Trilinear);
    auto destination = MakeTarget(4, 4, 4);

    Gl::Graphics::CopyTexture(source.get(), 0, 0, 0, 0, 4, 4, destination.get(), 0, 0, 0, 0);

    EXPECT_EQ(source->GetFilterMode(), Gfx::FilterMode::Trilinear);
}

TEST_F(CopyTextureTest, CopyFromMipOneIntoAMultisampledTargetScalesByTheLevelSize)
{
    const Pattern blocks = [](int32_t x, int32_t y) {
        return Color32{static_cast<uint8_t>(x / 2 * 2), static_cast<uint8_t>(y / 2 * 2),
                       static_cast<uint8_t>((x / 2 + y / 2) & 255), 255};
    };
    auto source = MakeSource(256, 256, blocks, true);
    auto destination = MakeTarget(64, 64, 4);
    std::vector<std::string> calls;
    {
        GlTest::GlCallRecorder recorder;
        Gl::Graphics::CopyTexture(source.get(), 0, 1, 32, 16, 64, 64, destination.get(), 0, 0, 0, 0);
        calls = recorder.Take();
    }
    // _MainTex_ST = (64 / 128, 64 / 128, 32 / 128, 16 / 128).
    const auto sent = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("glUniform4f(", 0) == 0 && call.find(", 0.5, 0.5, 0.25, 0.125)") != std::string::npos;
    });
    EXPECT_NE(sent, calls.end());
    // Level 1 texel (u, v) is the block (u, v) of level 0.
    ExpectPicture(ReadAll(*destination), 64, 64, [&](int32_t x, int32_t y) { return blocks(2 * (32 + x), 2 * (16 + y)); });
}

TEST_F(CopyTextureTest, ACubeSourceIntoAMultisampledTargetDoesNothing)
{
    TestCube cube(4);
    auto destination = MakeTarget(4, 4, 4);
    ClearTarget(destination.get(), kBackground);
    ReadAll(*destination);  // resolves the cleared samples now, so no blit is pending
    const uint64_t draws = Gl::GetDrawCount();
    const uint64_t blits = Gl::GetBlitCount();

    Gl::Graphics::CopyTexture(&cube, 0, 0, 0, 0, 4, 4, destination.get(), 0, 0, 0, 0);

    EXPECT_EQ(Gl::GetDrawCount(), draws);
    EXPECT_EQ(Gl::GetBlitCount(), blits);
    ExpectPicture(ReadAll(*destination), 4, 4, Background);
}

TEST_F(CopyTextureTest, AutomaticMipmapsOfTheDestinationFollowACopyIntoLevelZero)
{
    const Pattern green = [](int32_t, int32_t) { return Color32{0, 200, 0, 255}; };
    auto source = MakeSource(8, 8, green);
    auto destination = std::make_shared<Gfx::RenderTexture>(8, 8, 0);
    destination->SetUseMipMap(true);
    destination->SetAutoGenerateMips(true);
    ASSERT_TRUE(destination->Create());
    ClearTarget(destination.get(), kBackground);
    Gl::Graphics::SetRenderTarget(nullptr);

    Gl::Graphics::CopyTexture(source.get(), 0, 0, 0, 0, 8, 8, destination.get(), 0, 0, 0, 0);

    ExpectPicture(ReadLevel(destination->GetNativeTexturePtr(), 4, 4, 1), 4, 4, green);
}

struct RefusedCase {
    const char* what;
    bool noSource, noDestination;
    int32_t sourceMip, sourceX, sourceY, width, height, destinationMip, destinationX, destinationY;
};

TEST_F(CopyTextureTest, RequestsOutsideTheTexturesCopyNothing)
{
    const RefusedCase cases[] = {
        {"no source", true, false, 0, 0, 0, 4, 4, 0, 0, 0},
        {"no destination", false, true, 0, 0, 0, 4, 4, 0, 0, 0},
        {"zero width", false, false, 0, 0, 0, 0, 4, 0, 0, 0},
        {"negative height", false, false, 0, 0, 0, 4, -2, 0, 0, 0},
        {"source rectangle past the right edge", false, false, 0, 6, 0, 4, 4, 0, 0, 0},
        {"destination rectangle past the top", false, false, 0, 0, 0, 4, 4, 0, 0, 5},
        {"negative source x", false, false, 0, -1, 0, 4, 4, 0, 0, 0},
        {"huge width does not wrap around", false, false, 0, 4, 0, 0x7FFFFFFF, 1, 0, 0, 0},
        {"source mip the texture lacks", false, false, 1, 0, 0, 1, 1, 0, 0, 0},
        {"negative destination mip", false, false, 0, 0, 0, 1, 1, -1, 0, 0},
    };
    auto source = MakeSource(8, 8, Gradient);
    auto plain = MakeSource(8, 8, Background);
    auto multisampled = MakeTarget(8, 8, 4);
    ClearTarget(multisampled.get(), kBackground);
    Gl::Graphics::SetRenderTarget(nullptr);
    for (const RefusedCase& c : cases) {
        for (Gfx::Texture* destination : {static_cast<Gfx::Texture*>(plain.get()),
                                          static_cast<Gfx::Texture*>(multisampled.get())}) {
            SCOPED_TRACE(std::string(c.what) + (destination == plain.get() ? " (plain)" : " (multisampled)"));
            const uint64_t blits = Gl::GetBlitCount();
            const uint64_t draws = Gl::GetDrawCount();
            Gl::Graphics::CopyTexture(c.noSource ? nullptr : source.get(), 0, c.sourceMip, c.sourceX, c.sourceY,
                                      c.width, c.height, c.noDestination ? nullptr : destination, 0, c.destinationMip,
                                      c.destinationX, c.destinationY);
            EXPECT_EQ(Gl::GetBlitCount(), blits);
            EXPECT_EQ(Gl::GetDrawCount(), draws);
        }
    }
    ExpectPicture(ReadLevel(plain->GetNativeTexturePtr(), 8, 8), 8, 8, Background);
    ExpectPicture(ReadAll(*multisampled), 8, 8, Background);
}

}  // namespace
