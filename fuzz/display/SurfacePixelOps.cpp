// Pixel operations between small surfaces driven by script-like arguments: any
// rectangle, point, size, blur, matrix or colour, negative, huge or NaN. Nothing may
// read or write out of bounds, hang or allocate beyond the surfaces' own size, and
// every surface keeps exactly width x height pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "base/core/Exception.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/object/DisplayTypes.h"
#include "fuzz/support/FuzzInput.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

SurfaceRect Rect(FuzzInput& in, const SwfBitmapSurface& s) {
    return {in.Coordinate(s.Width()), in.Coordinate(s.Height()), in.Small(-2, s.Width() + 4),
            in.Small(-2, s.Height() + 4)};
}

SurfacePoint Point(FuzzInput& in, const SwfBitmapSurface& s) {
    return {in.Coordinate(s.Width()), in.Coordinate(s.Height())};
}

std::shared_ptr<SwfBitmapSurface> Make(FuzzInput& in) {
    const int w = in.Byte() % 13, h = in.Byte() % 13;
    const bool transparent = in.Byte() & 1;
    auto surface = std::make_shared<SwfBitmapSurface>(w, h, transparent, in.Word());
    if (in.Byte() & 1) {
        std::vector<uint32_t> words(size_t(surface->PixelCount()));
        for (uint32_t& word : words) word = in.Word();
        surface->SetAllPixels(words);
    }
    return surface;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    std::shared_ptr<SwfBitmapSurface> surfaces[2] = {Make(in), Make(in)};
    while (!in.Empty()) {
        const uint8_t op = in.Byte() % 20;
        SwfBitmapSurface& d = *surfaces[in.Byte() & 1];
        const std::shared_ptr<SwfBitmapSurface>& s = surfaces[in.Byte() & 1];
        try {
            switch (op) {
            case 0: d.CopyPixels(s, Rect(in, *s), Point(in, d)); break;
            case 1: d.MergeCopyAvm2(s, Rect(in, *s), Point(in, d)); break;
            case 2: d.Merge(s, Rect(in, *s), Point(in, d), in.Small(-1, 260), in.Small(-1, 260), in.Small(-1, 260), in.Small(-1, 260)); break;
            case 3: {
                static constexpr const char* Ops[] = {"==", "!=", "<", "<=", ">", ">=", "=<"};
                d.Threshold(s, Rect(in, *s), Point(in, d), Ops[in.Byte() % 7], in.Word(), in.Word(), in.Word(), in.Byte() & 1);
                break;
            }
            case 4: {
                const SurfaceRect r = Rect(in, d);
                const std::vector<uint32_t> got = d.GetPixels(r);
                d.SetPixels(Rect(in, d), got);
                break;
            }
            case 5: {
                std::vector<uint32_t> words(in.Byte() % 40);
                for (uint32_t& word : words) word = in.Word();
                d.SetPremultipliedPixels(words, in.Small(-1, 8), in.Small(-1, 8), Rect(in, d), Point(in, d));
                Check(d.GetPremultipliedPixels().size() == size_t(d.PixelCount()));
                break;
            }
            case 6: d.FillRect(Rect(in, d), in.Word()); break;
            case 7: d.FloodFill(in.Coordinate(d.Width()), in.Coordinate(d.Height()), in.Word()); break;
            case 8: d.Scroll(in.Small(-6, 13), in.Small(-6, 13)); break;
            case 9: d.ColorTransformRect(Rect(in, d), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float()); break;
            case 10: d.ApplyBlur(s, Rect(in, *s), Point(in, d), in.Float(), in.Float(), in.Small(-1, 17)); break;
            case 11: {
                SurfaceRect bounds{};
                if (d.GetColorBoundsRect(in.Byte() & 1, in.Word(), in.Word(), in.Byte() & 1, bounds)) {
                    Check(bounds.x >= 0 && bounds.y >= 0 && bounds.width > 0 && bounds.height > 0 &&
                          bounds.x + bounds.width <= d.Width() && bounds.y + bounds.height <= d.Height());
                }
                break;
            }
            case 12: d.CopyPixelsMasked(s, Rect(in, *s), Point(in, d), (in.Byte() & 1) ? surfaces[in.Byte() & 1] : nullptr, Point(in, d), in.Byte() & 1); break;
            case 13: d.Noise(int32_t(in.Word()), in.Byte(), in.Byte(), in.Byte() & 15, in.Byte() & 1); break;
            case 14: {
                std::vector<std::pair<float, float>> offsets(in.Byte() % 4);
                for (auto& o : offsets) o = {in.Float(), in.Float()};
                d.PerlinNoise(in.Float(), in.Float(), in.Small(-1, 4), int64_t(in.Word()) << (in.Byte() % 33), in.Byte() & 1, in.Byte() & 1, in.Byte() & 15, in.Byte() & 1, offsets);
                break;
            }
            case 15: {
                std::vector<float> m(in.Byte() % 24);
                for (float& f : m) f = in.Float();
                d.ApplyColorMatrix(s, Rect(in, *s), Point(in, d), m);
                break;
            }
            case 16: {
                std::vector<float> m(in.Byte() % 12);
                for (float& f : m) f = in.Byte() / 16.0f;
                d.ApplyConvolution(s, Rect(in, *s), Point(in, d), m, in.Small(-1, 5), in.Small(-1, 5), in.Float(), in.Float(), in.Byte() & 1, in.Byte() & 1);
                break;
            }
            case 17: {
                const uint8_t kind = in.Byte() % 3;
                const uint32_t color = in.Word();
                if (kind == 0) d.ApplyGlow(s, Rect(in, *s), Point(in, d), color, in.Float(), in.Float(), in.Float(), in.Byte() & 1, in.Byte() & 1);
                if (kind == 1) d.ApplyDropShadow(s, Rect(in, *s), Point(in, d), color, in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Byte() & 1, in.Byte() & 1, in.Byte() & 1);
                if (kind == 2) d.ApplyBevel(s, Rect(in, *s), Point(in, d), color, in.Word(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Byte() & 1);
                break;
            }
            case 18: {
                const SwfMatrix m{in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float()};
                ColorTransform ct;
                if (in.Byte() & 1) ct.alphaMultiplier = in.Float(), ct.redOffset = in.Float();
                std::optional<SurfaceClip> clip;
                if (in.Byte() & 1) clip = SurfaceClip{in.Float(), in.Float(), in.Float(), in.Float()};
                d.DrawSurfaceAvm2(s, m, ct, SwfBlendMode(in.Byte() % 17), clip, in.Byte() & 1);
                break;
            }
            default: d.ApplyAlphaMask(s, in.Byte() & 1); break;
            }
        } catch (const Exception&) {
            // Overflow, divide-by-zero, index and size errors are the documented answers.
        }
        for (const auto& surface : surfaces) Check(surface->EnsurePixels().size() == size_t(surface->PixelCount()));
    }
    return 0;
}
