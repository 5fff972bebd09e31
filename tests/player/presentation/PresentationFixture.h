#pragma once
// A presentation bound to a camera whose target is a small render texture standing in
// for the window. The stage callback blits a 2 x 2 picture of four known colours over
// the whole stage target, so every quadrant of the window must show its colour wherever
// the stage was drawn at whatever size. Copy passes recorded in the presentation's
// command buffer are read back as well, to check the values the copy program is given.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/Camera.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Shader.h"
#include "gfx/gl/DrawCalls.h"
#include "player/controller/SwfPresentation.h"
#include "tests/gfx/glblit/BlitFixture.h"

namespace PresentationTest {

using GlBlitTest::Near;
using GlBlitTest::Text;

inline constexpr Color32 kBottomLeft{220, 30, 40, 255};
inline constexpr Color32 kBottomRight{30, 200, 60, 255};
inline constexpr Color32 kTopLeft{40, 50, 210, 255};
inline constexpr Color32 kTopRight{240, 240, 20, 255};
inline constexpr Color32 kClearColour{12, 34, 56, 255};

inline Color32 Quadrant(int32_t x, int32_t y) {
    if (y == 0) return x == 0 ? kBottomLeft : kBottomRight;
    return x == 0 ? kTopLeft : kTopRight;
}

// One copy pass as recorded: its target and the program's values.
struct RecordedCopy {
    Gfx::RenderTargetIdentifier destination;
    Gfx::Rect viewport;
    Gfx::Texture* source = nullptr;
    float taps = 0;
    float sharpen = -1;
    float flipY = -1;
    float encodeLinear = -1;
    Gfx::Vector4 destTexel;
};

inline std::vector<RecordedCopy> CopiesOf(const Gfx::CommandBuffer& buffer) {
    std::vector<RecordedCopy> copies;
    Gfx::RenderTargetIdentifier target;
    Gfx::Rect viewport;
    auto number = [](const Gfx::MaterialPropertyBlock& block, const char* name) {
        const Gfx::MaterialPropertyValue* value = block.Find(Gfx::Shader::PropertyToID(name));
        return value ? value->vector.x : -100.0f;
    };
    for (size_t i = 0; i < buffer.GetCommandCount(); ++i) {
        const Gfx::CommandBuffer::Command* command = buffer.GetCommand(i);
        if (auto* set = dynamic_cast<const Gfx::SetRenderTargetCommand*>(command)) {
            if (!set->colors.empty()) target = set->colors[0];
        } else if (auto* view = dynamic_cast<const Gfx::ViewportCommand*>(command)) {
            viewport = view->rect;
        } else if (auto* draw = dynamic_cast<const Gfx::DrawProceduralCommand*>(command)) {
            RecordedCopy copy;
            copy.destination = target;
            copy.viewport = viewport;
            const Gfx::MaterialPropertyBlock& block = draw->properties;
            if (const Gfx::MaterialPropertyValue* tex = block.Find(Gfx::Shader::PropertyToID("_MainTex")))
                copy.source = tex->texture;
            copy.taps = number(block, "_Taps");
            copy.sharpen = number(block, "_Sharpen");
            copy.flipY = number(block, "_FlipY");
            copy.encodeLinear = number(block, "_EncodeLinear");
            if (const Gfx::MaterialPropertyValue* texel = block.Find(Gfx::Shader::PropertyToID("_DestTexel")))
                copy.destTexel = texel->vector;
            EXPECT_EQ(draw->vertexCount, 3);
            EXPECT_EQ(draw->pass, 0);
            copies.push_back(copy);
        }
    }
    return copies;
}

// Each quadrant of the picture fills its quarter of the texture; read a pixel well
// inside each quarter so that filtering at the seams does not matter.
inline void ExpectQuadrants(Gfx::RenderTexture& texture) {
    const std::vector<Color32> pixels = GlBlitTest::ReadAll(texture);
    const int32_t w = texture.GetWidth(), h = texture.GetHeight();
    struct Probe {
        int32_t x, y;
        Color32 want;
    } probes[] = {{w / 4, h / 4, kBottomLeft},
                  {w - 1 - w / 4, h / 4, kBottomRight},
                  {w / 4, h - 1 - h / 4, kTopLeft},
                  {w - 1 - w / 4, h - 1 - h / 4, kTopRight}};
    for (const Probe& p : probes) {
        const Color32 got = pixels[static_cast<size_t>(p.y) * w + p.x];
        EXPECT_TRUE(Near(got, p.want, 2))
            << "pixel (" << p.x << ", " << p.y << ") of " << w << "x" << h << " is " << Text(got) << ", expected "
            << Text(p.want);
    }
}

inline void ExpectUniform(Gfx::RenderTexture& texture, Color32 want) {
    const std::vector<Color32> pixels = GlBlitTest::ReadAll(texture);
    int misses = 0;
    for (const Color32& got : pixels)
        if (!Near(got, want, 1) && ++misses <= 3) ADD_FAILURE() << Text(got) << " instead of " << Text(want);
    EXPECT_EQ(misses, 0);
}

class PresentationFixture : public GlBlitTest::GlBlitFixture {
protected:
    void SetUp() override {
        GlBlitFixture::SetUp();
        if (IsSkipped()) return;
        camera = std::make_unique<Gfx::Camera>();
        camera->orthographic = true;
        camera->clearMode = 2;
        camera->backgroundColor =
            Gfx::Color{kClearColour.r / 255.0f, kClearColour.g / 255.0f, kClearColour.b / 255.0f, 1.0f};
        camera->nearClipPlane = 0.1f;
        camera->farClipPlane = 100.0f;
        camera->secondRender = [this]() { presentation->Render(); };
        SetWindow(40, 30);
        presentation = std::make_unique<SwfPresentation>(camera.get());
        picture = GlBlitTest::MakeSource(2, 2, Quadrant);
        presentation->drawStage = [this](Gfx::CommandBuffer& cb) {
            ++stageDraws;
            cb.Blit(picture, presentation->GetStageTarget());
        };
        presentation->sampleRequest = []() { return 1; };
    }
    void TearDown() override {
        presentation.reset();
        camera.reset();
        window.reset();
        picture.reset();
        GlBlitFixture::TearDown();
    }

    void SetWindow(int32_t width, int32_t height) {
        window = GlBlitTest::MakeTarget(width, height);
        camera->targetTexture = window;
    }
    void Present() { camera->Render(); }

    std::unique_ptr<Gfx::Camera> camera;
    std::shared_ptr<Gfx::RenderTexture> window;
    std::unique_ptr<SwfPresentation> presentation;
    std::shared_ptr<Gfx::Texture2D> picture;
    int stageDraws = 0;
};

}  // namespace PresentationTest
