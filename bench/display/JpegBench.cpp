// JpegDecoder against libjpeg-turbo on the same files: photo-like images of 0.3 to 12
// megapixels encoded by libjpeg at quality 85 (4:2:0, baseline and progressive).
// libjpeg-turbo decodes with its accurate integer IDCT straight to RGBA.

#include "display/codecs/JpegDecoder.h"
#include "tests/display/jpeg/JpegFixtures.h"

#include <benchmark/benchmark.h>

#include <map>
#include <utility>

namespace {

struct Size {
    int width;
    int height;
};

constexpr Size kSizes[] = {{640, 480}, {1920, 1080}, {4000, 3000}};

const std::vector<uint8_t>& File(int sizeIndex, bool progressive) {
    static std::map<std::pair<int, bool>, std::vector<uint8_t>> files;
    auto& file = files[{sizeIndex, progressive}];
    if (file.empty()) {
        jpegfixtures::EncodeOptions o;
        o.width = kSizes[sizeIndex].width;
        o.height = kSizes[sizeIndex].height;
        o.h[0] = o.v[0] = 2;
        o.progressive = progressive;
        o.quality = 85;
        file = jpegfixtures::Encode(o, jpegfixtures::MakePicture(o.width, o.height, 3)).file;
    }
    return file;
}

void SetLabels(benchmark::State& state, int sizeIndex) {
    int64_t pixels = int64_t(kSizes[sizeIndex].width) * kSizes[sizeIndex].height;
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetLabel(std::to_string(kSizes[sizeIndex].width) + "x" + std::to_string(kSizes[sizeIndex].height));
}

void BM_JpegDecode_Vorbelin(benchmark::State& state) {
    const auto& file = File(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        JpegImage image;
        std::string error;
        bool ok = JpegDecoder::Decode(file.data(), int32_t(file.size()), image, error);
        if (!ok) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(image.pixels.data());
    }
    SetLabels(state, int(state.range(0)));
}

void BM_JpegDecode_Libjpeg(benchmark::State& state) {
    const auto& file = File(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        jpeg_decompress_struct di;
        jpeg_error_mgr err;
        di.err = jpeg_std_error(&err);
        jpeg_create_decompress(&di);
        jpeg_mem_src(&di, file.data(), (unsigned long)file.size());
        jpeg_read_header(&di, TRUE);
        di.out_color_space = JCS_EXT_RGBA;
        di.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&di);
        std::vector<uint8_t> pixels(size_t(di.output_width) * di.output_height * 4);
        while (di.output_scanline < di.output_height) {
            JSAMPROW row = pixels.data() + size_t(di.output_scanline) * di.output_width * 4;
            jpeg_read_scanlines(&di, &row, 1);
        }
        jpeg_finish_decompress(&di);
        jpeg_destroy_decompress(&di);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetLabels(state, int(state.range(0)));
}

void Args(benchmark::internal::Benchmark* b) {
    for (int progressive : {0, 1})
        for (int size = 0; size < 3; ++size) b->Args({size, progressive});
    b->ArgNames({"size", "progressive"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_JpegDecode_Vorbelin)->Apply(Args);
BENCHMARK(BM_JpegDecode_Libjpeg)->Apply(Args);

}  // namespace
