// JpegDecoder::Decode on arbitrary bytes. Inputs whose frame claims more than a few
// megapixels are passed over: a legitimately huge frame is allowed to take gigabytes,
// which is not a fault but would trip the fuzzer's memory limit.

#include <cstddef>
#include <cstdint>
#include <string>

#include "display/codecs/JpegDecoder.h"

namespace {

constexpr int64_t MaxFuzzPixels = 4 << 20;

bool ClaimsHugeFrame(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 8 < size; ++i) {
        if (data[i] == 0xFF && (data[i + 1] == 0xC0 || data[i + 1] == 0xC1 || data[i + 1] == 0xC2)) {
            int64_t height = data[i + 5] << 8 | data[i + 6];
            int64_t width = data[i + 7] << 8 | data[i + 8];
            // Sampling factors can make the coefficient arrays up to 16 times the pixels.
            if (width * height > MaxFuzzPixels / 16) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || ClaimsHugeFrame(data, size)) return 0;
    JpegImage image;
    std::string error;
    bool ok = JpegDecoder::Decode(data, int32_t(size), image, error);
    if (ok && image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) __builtin_trap();
    if (!ok && (error.empty() || !image.pixels.empty())) __builtin_trap();
    return 0;
}
