// PngDecoder::Decode on arbitrary bytes: no crash, no read outside the input, and on
// success exactly width x height pixels.
#include "display/codecs/PngDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> pixels;
    const bool ok = PngDecoder::Decode(data, static_cast<int32_t>(size), width, height, pixels);
    if (ok && pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        std::abort();
    if (!ok && !pixels.empty())
        std::abort();
    return 0;
}
