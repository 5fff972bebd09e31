// The processor blur of a 1024 x 1024 surface (applyFilter with a blur) against a
// plain separable box blur written here: per pixel, every tap of the window is read
// again (no running sums), on four float channels. Both run the same passes over the
// same premultiplied image, so the figures compare the kernels' costs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "display/bitmap/SwfBitmapSurface.h"

namespace {

constexpr int32_t Edge = 1024;

std::shared_ptr<SwfBitmapSurface> Photo() {
    std::vector<uint32_t> words(size_t(Edge) * Edge);
    uint32_t state = 12345;
    for (size_t i = 0; i < words.size(); ++i) {
        state = state * 1103515245u + 12345u;
        const uint32_t x = uint32_t(i % Edge), y = uint32_t(i / Edge);
        words[i] = PixelFormat::MakeStored(uint8_t(x ^ y), uint8_t(x + (state >> 24 & 15)), uint8_t(y * 3),
                                           uint8_t(128 + (x * y & 127)));
    }
    return SwfBitmapSurface::FromPixels(Edge, Edge, words, true);
}

// One pass over every line: a mean over taps -r..r with the edge pixels repeated.
void PlainPass(std::vector<float>& image, std::vector<float>& scratch, int32_t radius, bool horizontal) {
    const float divisor = float(2 * radius + 1);
    for (int32_t line = 0; line < Edge; ++line) {
        for (int32_t k = 0; k < Edge; ++k) {
            float sums[4] = {0, 0, 0, 0};
            for (int32_t t = -radius; t <= radius; ++t) {
                const int32_t p = std::clamp(k + t, 0, Edge - 1);
                const size_t at = horizontal ? size_t(line) * Edge + size_t(p) : size_t(p) * Edge + size_t(line);
                for (int c = 0; c < 4; ++c) sums[c] += image[at * 4 + size_t(c)];
            }
            const size_t out = horizontal ? size_t(line) * Edge + size_t(k) : size_t(k) * Edge + size_t(line);
            for (int c = 0; c < 4; ++c) scratch[out * 4 + size_t(c)] = std::floor(sums[c] / divisor);
        }
    }
    image.swap(scratch);
}

void ProcessorBlur(benchmark::State& state) {
    const auto source = Photo();
    auto destination = std::make_shared<SwfBitmapSurface>(Edge, Edge, true, 0);
    const float blur = float(state.range(0));
    const int32_t quality = int32_t(state.range(1));
    for (auto _ : state) {
        destination->ApplyBlur(source, {0, 0, Edge, Edge}, {0, 0}, blur, blur, quality);
        benchmark::DoNotOptimize(destination->Version());
    }
    state.SetItemsProcessed(state.iterations() * Edge * Edge);
}

void PlainSeparableBlur(benchmark::State& state) {
    const auto source = Photo();
    const std::vector<uint32_t>& words = source->EnsurePixels();
    const int32_t radius = int32_t(state.range(0)) / 2;
    const int32_t quality = int32_t(state.range(1));
    std::vector<float> image(words.size() * 4), scratch(words.size() * 4);
    std::vector<uint32_t> out(words.size());
    for (auto _ : state) {
        for (size_t i = 0; i < words.size(); ++i) {
            const uint32_t a = PixelFormat::StoredA(words[i]);
            for (int c = 0; c < 3; ++c) image[i * 4 + size_t(c)] = float(SwfBitmapSurface::Premultiplied(words[i] >> (8 * c), a));
            image[i * 4 + 3] = float(a);
        }
        for (int32_t q = 0; q < quality; ++q) {
            PlainPass(image, scratch, radius, true);
            PlainPass(image, scratch, radius, false);
        }
        for (size_t i = 0; i < out.size(); ++i) {
            const StoredBytes s = PixelFormat::UnpremultiplyPixel(uint8_t(image[i * 4]), uint8_t(image[i * 4 + 1]),
                                                                  uint8_t(image[i * 4 + 2]), uint8_t(image[i * 4 + 3]));
            out[i] = PixelFormat::MakeStored(s.r, s.g, s.b, s.a);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Edge * Edge);
}

}  // namespace

// Blur amounts of 5 and 17 (radius 2 and 8), quality 1 and 3.
BENCHMARK(ProcessorBlur)->Args({5, 1})->Args({17, 1})->Args({17, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSeparableBlur)->Args({5, 1})->Args({17, 1})->Args({17, 3})->Unit(benchmark::kMillisecond);
