// PngDecoder against libpng on the same files: photo-like RGB and RGBA images of 0.3
// to 12 megapixels, encoded by libpng at its default compression. libpng decodes to
// the same 8-bit RGBA form (filler alpha for RGB). The plain runs give each decode a
// new pixel buffer, as the decoder's callers do (fresh pages are a large share of the
// cost where page faults are slow); the Reused runs keep one output buffer.

#include "display/codecs/PngDecoder.h"
#include "tests/display/png/PngFixtures.h"

#include <benchmark/benchmark.h>

#include <map>
#include <utility>

namespace {

struct Size {
    int32_t width;
    int32_t height;
};

constexpr Size kSizes[] = {{640, 480}, {1920, 1080}, {4000, 3000}};

const std::vector<uint8_t>& File(int32_t sizeIndex, int32_t channels)
{
    static std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> files;
    auto& file = files[{sizeIndex, channels}];
    if (file.empty()) {
        pngfix::Image image;
        image.width = kSizes[sizeIndex].width;
        image.height = kSizes[sizeIndex].height;
        image.colourType = channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
        image.samples = pngfix::PhotoLikeSamples(image.width, image.height, channels, 17);
        file = pngfix::Encode(image);
    }
    return file;
}

void SetCounters(benchmark::State& state, int32_t sizeIndex)
{
    const int64_t pixels = int64_t{kSizes[sizeIndex].width} * kSizes[sizeIndex].height;
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["MP"] = double(pixels) / 1e6;
}

template <bool Reuse>
void BM_PngDecoder(benchmark::State& state)
{
    const int32_t sizeIndex = static_cast<int32_t>(state.range(0));
    const auto& file = File(sizeIndex, static_cast<int32_t>(state.range(1)));
    std::vector<Color32> kept;
    for (auto _ : state) {
        std::vector<Color32> fresh;
        std::vector<Color32>& pixels = Reuse ? kept : fresh;
        int32_t width = 0, height = 0;
        const bool ok = PngDecoder::Decode(file.data(), static_cast<int32_t>(file.size()), width, height, pixels);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetCounters(state, sizeIndex);
}

template <bool Reuse>
void BM_Libpng(benchmark::State& state)
{
    const int32_t sizeIndex = static_cast<int32_t>(state.range(0));
    const auto& file = File(sizeIndex, static_cast<int32_t>(state.range(1)));
    std::vector<Color32> kept;
    for (auto _ : state) {
        std::vector<Color32> fresh;
        std::vector<Color32>& pixels = Reuse ? kept : fresh;
        std::vector<png_bytep> rows;
        pngfix::ReadCursor cursor{file.data(), file.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_read_fn(png, &cursor, pngfix::ReadFromCursor);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        const int32_t width = static_cast<int32_t>(png_get_image_width(png, info));
        const int32_t height = static_cast<int32_t>(png_get_image_height(png, info));
        pixels.resize(size_t(width) * height);
        rows.resize(height);
        for (int32_t y = 0; y < height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(pixels.data() + size_t(y) * width);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetCounters(state, sizeIndex);
}

void Arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"size", "channels"});
    for (int64_t size = 0; size < 3; ++size)
        for (int64_t channels : {3, 4})
            b->Args({size, channels});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PngDecoder<false>)->Name("BM_PngDecoder")->Apply(Arguments);
BENCHMARK(BM_Libpng<false>)->Name("BM_Libpng")->Apply(Arguments);
BENCHMARK(BM_PngDecoder<true>)->Name("BM_PngDecoderReused")->Apply(Arguments);
BENCHMARK(BM_Libpng<true>)->Name("BM_LibpngReused")->Apply(Arguments);

} // namespace
