#pragma once
// One decoded picture: either packed RGB pixels (the Screen Video decoders) or Y, U, V
// planes in 4:2:0 with an optional alpha plane. Rows run top to bottom. Decoders make a
// fresh frame for each output and hand it out shared.

#include <cstddef>
#include <cstdint>
#include <vector>

struct VideoFrame {
    // Neither side of a picture may exceed this. Every codec's own limit is lower (SWF
    // and FLV sizes are 16-bit, H.264 levels stop below 8192), so a larger size is a
    // decoder fault, and the cap keeps width x height x 4 far inside 64-bit arithmetic.
    static constexpr int32_t MaxDimension = 16384;

    int32_t frameKind = 0;  // 1 key frame, 2 inter frame, as passed to Decode
    int32_t codecId = 0;
    int32_t timestamp = 0;  // milliseconds
    int32_t width = 0;      // pixels
    int32_t height = 0;
    std::vector<uint8_t> yPlane;
    std::vector<uint8_t> uPlane;  // one sample per 2 x 2 luma samples
    std::vector<uint8_t> vPlane;
    std::vector<uint8_t> alphaPlane;  // empty when the picture has no alpha
    std::vector<uint8_t> rgbPixels;   // R, G, B; width x 3 bytes a row, no padding
    int32_t lumaStride = 0;           // bytes from one row to the next
    int32_t chromaStride = 0;
    int32_t alphaStride = 0;

    bool HasAlpha() const noexcept { return !alphaPlane.empty(); }
    bool IsRgb() const noexcept { return !rgbPixels.empty(); }

    // Throws VideoDecodeException when the size is out of range or a plane or stride is
    // too small for it, so a faulty decoder cannot make ToRgba read out of bounds.
    void CheckLayout() const;

    // Writes width x height pixels as R, G, B, A bytes, row after row, into destination
    // (at least width x height x 4 bytes, else ArgumentException). RGB frames get alpha
    // 255; YUV frames go through the BT.601 studio-range conversion in 16.16 fixed point,
    // colours capped at the alpha plane's value when there is one. Checks the layout first.
    void ToRgba(uint8_t* destination, size_t destinationSize) const;
};
