// Sorenson picture headers and decoded-frame layouts from untrusted bytes: the key-frame
// test must stay inside its length, and ToRgba must refuse any frame whose planes or
// strides do not cover its size instead of reading past them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/video/IVideoDecoder.h"
#include "media/video/SorensonSparkDecoder.h"
#include "media/video/VideoFrame.h"

namespace {

int32_t Read16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

// Takes up to `count` bytes from the input as a plane.
std::vector<uint8_t> Take(const uint8_t*& data, size_t& size, int32_t count) {
    const size_t n = count > 0 ? std::min(size, size_t(count)) : 0;
    std::vector<uint8_t> plane(data, data + n);
    data += n;
    size -= n;
    return plane;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The header test sees the whole input, in a copy of its exact length.
    std::vector<uint8_t> header(data, data + size);
    SorensonSparkDecoder::IsKeyFrame(header.data(), int32_t(header.size()));

    constexpr size_t Fixed = 2 * 9;
    if (size < Fixed) return 0;
    VideoFrame frame;
    frame.width = Read16(data) % 64;  // small pictures keep each run fast
    frame.height = Read16(data + 2) % 64;
    frame.lumaStride = Read16(data + 4);
    frame.chromaStride = Read16(data + 6);
    frame.alphaStride = Read16(data + 8);
    const int32_t ySize = Read16(data + 10), uSize = Read16(data + 12), vSize = Read16(data + 14);
    const int32_t extra = Read16(data + 16);  // alpha plane, or RGB pixels when negative
    data += Fixed;
    size -= Fixed;
    frame.yPlane = Take(data, size, ySize);
    frame.uPlane = Take(data, size, uSize);
    frame.vPlane = Take(data, size, vSize);
    if (extra >= 0)
        frame.alphaPlane = Take(data, size, extra);
    else
        frame.rgbPixels = Take(data, size, -extra);

    const size_t pixels = frame.width > 0 && frame.height > 0 ? size_t(frame.width) * size_t(frame.height) : 0;
    // Exactly the size ToRgba needs, so any overrun lands outside the allocation.
    std::vector<uint8_t> rgba(pixels * 4);
    try {
        frame.ToRgba(rgba.data(), rgba.size());
    } catch (const VideoDecodeException&) {
    }
    return 0;
}
