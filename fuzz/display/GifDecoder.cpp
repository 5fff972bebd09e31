// GifDecoder on arbitrary bytes: no crash, hang or read outside the input; on success
// exactly screen-sized pixels within the size limits, on failure nothing.
#include "display/codecs/GifDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> pixels;
    const bool ok = GifDecoder::DecodeFirstImagePixels(data, size, width, height, pixels);
    if (ok) {
        if (width < 1 || height < 1 || width > GifDecoder::MaxSide || height > GifDecoder::MaxSide) std::abort();
        if (pixels.size() != size_t(width) * size_t(height)) std::abort();
    } else if (width != 0 || height != 0 || !pixels.empty()) {
        std::abort();
    }
    return 0;
}
