#pragma once
// Small helpers shared by the graphics-layer tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/Graphics.h"
#include "gfx/Texture.h"

namespace GfxTest {

using Gfx::Color32;

// Whole render target, rows bottom-up.
inline std::vector<Color32> ReadAll(Gfx::RenderTexture& target)
{
    std::vector<Color32> pixels(static_cast<size_t>(target.GetWidth()) * target.GetHeight());
    EXPECT_TRUE(target.ReadPixels(0, 0, target.GetWidth(), target.GetHeight(), reinterpret_cast<uint8_t*>(pixels.data())));
    return pixels;
}

// A distinct colour per pixel index.
inline Color32 Pattern(size_t i)
{
    return {static_cast<uint8_t>(i * 7 + 1), static_cast<uint8_t>(i * 13 + 2), static_cast<uint8_t>(i * 29 + 3),
            static_cast<uint8_t>(255 - i * 3)};
}

inline std::vector<Color32> PatternPixels(size_t count)
{
    std::vector<Color32> pixels(count);
    for (size_t i = 0; i < count; ++i) pixels[i] = Pattern(i);
    return pixels;
}

inline std::string Describe(Color32 c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

// Leaves the process-wide graphics state as a fresh process has it.
class GfxFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        Gfx::RenderTexture::SetActive(nullptr);
        Gfx::Graphics::SetViewport({});
        Gfx::Graphics::Shutdown();
    }
};

}  // namespace GfxTest

inline void PrintTo(const Color32& c, std::ostream* os) { *os << GfxTest::Describe(c); }
