// Bitmap surfaces driven by arbitrary sizes, coordinates, pixel vectors and texture
// bytes: nothing may read out of bounds, and script reads must keep their rounding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "display/bitmap/SwfBitmapSurface.h"
#include "gfx/Texture.h"
#include "fuzz/support/FuzzInput.h"

namespace {

using Input = FuzzInput;

constexpr Gfx::TextureFormat Formats[] = {Gfx::TextureFormat::RGB8, Gfx::TextureFormat::RGBA8,
                                          Gfx::TextureFormat::ARGB8, Gfx::TextureFormat::A8,
                                          Gfx::TextureFormat::RGBA32F};

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int width = in.Byte() % 17;  // 0 exercises the 1-pixel minimum
    const int height = in.Byte() % 17;
    const bool transparent = in.Byte() & 1;
    std::shared_ptr<SwfBitmapSurface> surface;
    switch (in.Byte() % 3) {
    case 0:
        surface = std::make_shared<SwfBitmapSurface>(width, height, transparent, in.Word());
        break;
    case 1: {
        std::vector<uint32_t> words(in.Byte() % 300);
        for (uint32_t& w : words) w = in.Word();
        surface = SwfBitmapSurface::FromPixels(width, height, words, transparent);
        break;
    }
    default: {
        auto texture = std::make_shared<Gfx::Texture2D>(width, height, Formats[in.Byte() % 5], false, true);
        const std::vector<uint8_t> raw = in.Bytes(in.Byte() * 4u);
        texture->LoadRawTextureData(raw.data(), raw.size());
        if (in.Byte() & 1) texture->Reinitialize(in.Byte() % 9 + 1, in.Byte() % 9 + 1);
        surface = SwfBitmapSurface::FromTexture(texture, transparent);
        if (in.Byte() & 1) texture->Apply(false, true);  // drops the bytes a surface may read
        break;
    }
    }
    if (!surface) return 0;

    while (!in.Empty()) {
        const uint8_t op = in.Byte() % 8;
        const int x = in.Coordinate(surface->Width());
        const int y = in.Coordinate(surface->Height());
        switch (op) {
        case 0: {
            const uint32_t value = in.Word();
            const bool inside = x >= 0 && y >= 0 && x < surface->Width() && y < surface->Height();
            surface->SetPixel32(x, y, value);
            if (inside && surface->IsTransparent()) {
                Check(surface->GetPixel32(x, y) == SwfBitmapSurface::ConvertPixel(value));
            }
            break;
        }
        case 1:
            surface->SetPixel(x, y, in.Word());
            break;
        case 2:
            (void)surface->GetPixel32(x, y);
            break;
        case 3:
            (void)surface->ReadStoredPixel(int64_t(int32_t(in.Word())));
            break;
        case 4: {
            std::vector<uint32_t> words(size_t(surface->PixelCount()) + (in.Byte() % 3) - 1);
            for (uint32_t& w : words) w = in.Word();
            surface->SetAllPixels(words);
            break;
        }
        case 5:
            surface = surface->Clone();
            break;
        case 6:
            surface->Dispose();
            break;
        default:
            Check(surface->EnsurePixels().size() == size_t(surface->PixelCount()));
            break;
        }
    }
    return 0;
}
