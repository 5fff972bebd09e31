#pragma once
// Movies with hand-made bitmap characters for the texture cache tests, and a read-back
// of what a texture uploaded to the graphics device.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/GraphicsDevice.h"
#include "gfx/Texture.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "render/textures/SwfTextureCache.h"
#include "swf/SwfMovie.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "tests/render/bitmaps/BitmapFixtures.h"

namespace texcache {

using Bytes = std::vector<uint8_t>;
using bitmapfixtures::Block;
using bitmapfixtures::Zlib;

// Format-5 lossless data: one (a, r, g, b) word per pixel, rows top first.
inline std::shared_ptr<SwfBitmapCharacter> Lossless32(uint16_t id, int32_t width, int32_t height,
                                                      const std::vector<Color32>& topDownStraight,
                                                      bool hasAlpha = false) {
    Bytes raw;
    for (const Color32& c : topDownStraight) raw.insert(raw.end(), {c.a, c.r, c.g, c.b});
    auto character = std::make_shared<SwfBitmapCharacter>(id);
    character->format = SwfBitmapFormat::Lossless;
    character->losslessFormat = SwfLosslessFormat::Rgb32;
    character->width = width;
    character->height = height;
    character->hasAlpha = hasAlpha;
    character->data = Block(Zlib(raw));
    return character;
}

// A lossless bitmap of one opaque colour.
inline std::shared_ptr<SwfBitmapCharacter> SolidLossless(uint16_t id, int32_t width, int32_t height, Color32 color) {
    return Lossless32(id, width, height, std::vector<Color32>(size_t(width) * height, color));
}

inline std::shared_ptr<SwfBitmapCharacter> Encoded(uint16_t id, int32_t format, Bytes data) {
    auto character = std::make_shared<SwfBitmapCharacter>(id);
    character->format = format;
    character->data = Block(std::move(data));
    return character;
}

// A 1 x 1 GIF whose only pixel is colour-table entry 0, red. LZW codes (3 bits):
// clear 4, index 0, end 5.
inline Bytes RedPixelGif() {
    return {'G',  'I', 'F',  '8',  '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, 2-entry table
            255,  0,   0,    0,    0,   0,                            // red, black
            0x2C, 0,   0,    0,    0,   1,   0, 1, 0, 0,              // image descriptor
            2,    2,   0x44, 0x01, 0,                                 // LZW data
            0x3B};
}

// What the device holds for the texture, rows bottom-up.
inline std::vector<Color32> ReadBack(Gfx::Texture2D& texture) {
    std::vector<Color32> texels(size_t(texture.GetWidth()) * size_t(texture.GetHeight()));
    const uint32_t name = texture.GetNativeTexturePtr();
    EXPECT_TRUE(Gfx::Device().ReadTexture(name, 0, 0, texture.GetWidth(), texture.GetHeight(), texels.data()));
    return texels;
}

inline bool SameColor(Color32 a, Color32 b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A movie, its diagnostics and a cache over them.
struct CacheFixture : ::testing::Test {
    std::shared_ptr<SwfMovie> movie = std::make_shared<SwfMovie>();
    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    std::unique_ptr<Rendering::SwfTextureCache> cache;

    void MakeCache(Rendering::SwfTextureCache::FallbackProvider fallback = {}) {
        cache = std::make_unique<Rendering::SwfTextureCache>(movie, diagnostics, std::move(fallback));
    }
    void SetUp() override { MakeCache(); }

    int32_t Warnings(const std::string& message) const {
        return diagnostics->IssueCount(SwfDiagnostics::Category::Rendering, message);
    }
};

}  // namespace texcache
