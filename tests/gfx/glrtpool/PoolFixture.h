#pragma once
// Shared fixture of the pool tests: the GL device started on the test context
// with an 800x600 screen and an empty set of free temporaries, plus counts of
// the GL storage the layer makes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/RenderTexture.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/support/gl/GlTestContext.h"

namespace GlPoolTest {

// GL calls that make objects or storage: a steady pool makes none of them.
inline size_t CountAllocations(const std::vector<std::string>& calls)
{
    size_t n = 0;
    for (const std::string& call : calls) {
        for (const char* prefix : {"glGenTextures(", "glGenFramebuffers(", "glGenRenderbuffers(", "glTexImage2D(",
                                   "glRenderbufferStorage(", "glRenderbufferStorageMultisample("}) {
            if (call.rfind(prefix, 0) == 0) ++n;
        }
    }
    return n;
}

// One level-0 parameter of a GL 2D texture, asked of GL itself.
inline int32_t TextureLevelParameter(uint32_t name, GLenum parameter)
{
    using namespace Gfx::OpenGl;
    static const auto getLevelParameter =
        reinterpret_cast<PFNGLGETTEXLEVELPARAMETERIVPROC>(GlTest::ResolveEntryPoint("glGetTexLevelParameteriv"));
    GLint value = 0;
    if (getLevelParameter == nullptr) return 0;
    glBindTexture(GL_TEXTURE_2D, name);
    getLevelParameter(GL_TEXTURE_2D, 0, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    GL::InvalidateState();
    return value;
}

// Width and height of level 0 of a GL 2D texture, asked of GL itself.
inline std::pair<int32_t, int32_t> StorageSizeOf(uint32_t name)
{
    using namespace Gfx::OpenGl;
    // Not among the layer's entry points: the test resolves its own.
    static const auto getLevelParameter =
        reinterpret_cast<PFNGLGETTEXLEVELPARAMETERIVPROC>(GlTest::ResolveEntryPoint("glGetTexLevelParameteriv"));
    GLint width = 0, height = 0;
    if (getLevelParameter == nullptr) return {0, 0};
    glBindTexture(GL_TEXTURE_2D, name);
    getLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    getLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    GL::InvalidateState();
    return {width, height};
}

inline bool IsGlTexture(uint32_t name)
{
    static const auto isTexture = reinterpret_cast<PFNGLISTEXTUREPROC>(GlTest::ResolveEntryPoint("glIsTexture"));
    return isTexture != nullptr && isTexture(name) == GL_TRUE;
}

class GlPoolFixture : public GlTest::GlContextTest {
protected:
    // Pool frames of each test start here, far from other tests' stamps.
    static constexpr uint32_t kFrame = 1000;
    static constexpr double kTime = 5000.0;

    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (!Gfx::OpenGl::GraphicsDeviceInfo::Get().IsStarted()) Gfx::OpenGl::Graphics::Initialize();
        Gfx::OpenGl::Graphics::SetScreenSize(800, 600);
        Gfx::OpenGl::Graphics::SetRenderTarget(nullptr);
        Gfx::RenderTexture::DropFreeTemporaries();
        Gfx::RenderTexture::TrimTemporaryPoolAt(kFrame, kTime);
        Gfx::OpenGl::GL::InvalidateState();
    }
    void TearDown() override
    {
        if (GlTest::EnsureContext() && !IsSkipped()) {
            Gfx::OpenGl::Graphics::SetRenderTarget(nullptr);
            EXPECT_EQ(Gfx::RenderTexture::GetFreeTemporaryCount(), Gfx::RenderTexture::GetTemporaryPoolSize())
                << "a temporary taken by the test was not released";
            Gfx::RenderTexture::DropFreeTemporaries();
            Gfx::OpenGl::GL::InvalidateState();
        }
        GlContextTest::TearDown();
    }

    static void Trim(uint32_t frameOffset, double seconds)
    {
        Gfx::RenderTexture::TrimTemporaryPoolAt(kFrame + frameOffset, kTime + seconds);
    }
};

}  // namespace GlPoolTest
