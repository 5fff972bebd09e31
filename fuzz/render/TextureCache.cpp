// The texture cache over a movie of arbitrary bitmap characters, surfaces and gradients.
// Byte 0 picks the kind (6 and 7 are outside the table), bytes 1-2 the lossless format and
// size; the rest is the character's data, split at a byte taken from the input into an
// alpha plane or JPEGTables. No exception may leave the cache's public operations.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "display/bitmap/SwfBitmapSurface.h"
#include "gfx/Texture.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "render/textures/SwfTextureCache.h"
#include "swf/SwfMovie.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "swf/shape/SwfGradient.h"

namespace {

SwfByteBlock Block(const uint8_t* begin, const uint8_t* end) {
    return std::make_shared<const std::vector<uint8_t>>(begin, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint8_t* rest = data + 5;
    const uint8_t* end = data + size;
    const size_t split = std::min<size_t>(size_t(data[3]) * 4, size_t(end - rest));

    auto movie = std::make_shared<SwfMovie>();
    auto character = std::make_shared<SwfBitmapCharacter>(uint16_t(1 + data[4] % 4));
    character->format = data[0] % 8;
    character->losslessFormat = 3 + data[1] % 4;
    character->hasAlpha = (data[1] & 0x80) != 0;
    character->width = data[2] % 48;
    character->height = data[4] % 48;
    character->parameter = float(data[3]) + 1.0f;
    character->data = Block(rest + split, end);
    if (character->format == SwfBitmapFormat::JpegWithAlpha) character->alphaData = Block(rest, rest + split);
    if (character->format == SwfBitmapFormat::JpegWithTables) movie->jpegTables = Block(rest, rest + split);
    movie->AddCharacter(character);

    Rendering::SwfTextureCache cache(movie, std::make_shared<SwfDiagnostics>(),
                                     [](uint16_t id, bool) -> std::shared_ptr<Gfx::Texture2D> {
                                         return id == 6 ? Gfx::Texture2D::WhiteTexture() : nullptr;
                                     });
    cache.StartPredecode();
    cache.RunBetweenFrames(INT64_MAX / 2);
    const uint16_t id = character->id;
    const std::shared_ptr<Gfx::Texture2D> texture = cache.GetTexture(id);
    if (texture && (texture->GetWidth() < 1 || texture->GetHeight() < 1 || texture->IsReadable())) std::abort();
    if (!cache.IsResolved(id)) std::abort();
    const std::shared_ptr<Gfx::Texture2D> readable = cache.GetReadableTexture(id);
    if (bool(readable) != bool(texture)) std::abort();
    if (cache.GetTexture(6) != Gfx::Texture2D::WhiteTexture() || cache.GetTexture(7) != nullptr) std::abort();

    // Surfaces and ramps driven by the same bytes.
    auto surface = std::make_shared<SwfBitmapSurface>(1 + data[2] % 8, 1 + data[3] % 8, true, 0);
    const uint16_t surfaceId = cache.RegisterSurface(surface);
    if (surfaceId == 0 || !cache.HasSurface(surfaceId, surface.get()) || !cache.GetTexture(surfaceId)) std::abort();
    auto gradient = std::make_shared<SwfGradient>();
    gradient->interpolationMode = data[1] & 1;
    for (const uint8_t* p = rest; p + 5 <= end && gradient->records.size() < 15; p += 5)
        gradient->records.push_back(
            {p[0], uint32_t(p[1]) | uint32_t(p[2]) << 8 | uint32_t(p[3]) << 16 | uint32_t(p[4]) << 24});
    if (cache.GetGradientRamp(gradient) != cache.GetGradientRamp(gradient)) std::abort();
    if (!cache.UnregisterSurface(surface)) std::abort();
    cache.Dispose();
    if (cache.IsResolved(id)) std::abort();
    return 0;
}
