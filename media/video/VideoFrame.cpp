#include "media/video/VideoFrame.h"

#include <algorithm>
#include <string>

#include "media/video/IVideoDecoder.h"

namespace {

// Bytes a plane of rows x columns samples needs at this stride, or -1 when the stride is
// shorter than a row.
int64_t PlaneBytes(int64_t rows, int64_t columns, int64_t stride) {
    if (rows <= 0 || columns <= 0) return 0;
    if (stride < columns) return -1;
    return stride * (rows - 1) + columns;
}

bool PlaneFits(const std::vector<uint8_t>& plane, int64_t rows, int64_t columns, int64_t stride) {
    const int64_t needed = PlaneBytes(rows, columns, stride);
    return needed >= 0 && static_cast<uint64_t>(needed) <= plane.size();
}

inline uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

void VideoFrame::CheckLayout() const {
    if (width < 0 || height < 0 || width > MaxDimension || height > MaxDimension)
        throw VideoDecodeException("Video frame size " + std::to_string(width) + " x " + std::to_string(height) +
                                   " is out of range.");
    const int64_t w = width, h = height;
    bool fits;
    if (IsRgb()) {
        fits = static_cast<uint64_t>(w * h * 3) <= rgbPixels.size();
    } else {
        fits = PlaneFits(yPlane, h, w, lumaStride) && PlaneFits(uPlane, (h + 1) / 2, (w + 1) / 2, chromaStride) &&
               PlaneFits(vPlane, (h + 1) / 2, (w + 1) / 2, chromaStride) &&
               (!HasAlpha() || PlaneFits(alphaPlane, h, w, alphaStride));
    }
    if (!fits) throw VideoDecodeException("Video frame planes are smaller than its size.");
}

void VideoFrame::ToRgba(uint8_t* destination, size_t destinationSize) const {
    CheckLayout();
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (destinationSize < pixelCount * 4) throw ArgumentException("The RGBA buffer is smaller than the frame.");
    if (pixelCount == 0) return;

    if (IsRgb()) {
        const uint8_t* src = rgbPixels.data();
        for (size_t p = 0; p < pixelCount; ++p, src += 3, destination += 4) {
            destination[0] = src[0];
            destination[1] = src[1];
            destination[2] = src[2];
            destination[3] = 255;
        }
        return;
    }

    const bool alpha = HasAlpha();
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* yRow = yPlane.data() + static_cast<size_t>(lumaStride) * i;
        const size_t chromaRow = static_cast<size_t>(chromaStride) * (i / 2);
        const uint8_t* uRow = uPlane.data() + chromaRow;
        const uint8_t* vRow = vPlane.data() + chromaRow;
        const uint8_t* aRow = alpha ? alphaPlane.data() + static_cast<size_t>(alphaStride) * i : nullptr;
        uint8_t* out = destination + static_cast<size_t>(width) * 4 * i;
        for (int32_t j = 0; j < width; ++j, out += 4) {
            const int32_t y = 76309 * yRow[j];
            const int32_t u = uRow[j / 2];
            const int32_t v = vRow[j / 2];
            uint8_t r = ClampByte((y + 104597 * v - 14576592) >> 16);
            uint8_t g = ClampByte((y - 53279 * v - 25675 * u + 8917936) >> 16);
            uint8_t b = ClampByte((y + 132201 * u - 18109904) >> 16);
            uint8_t a = 255;
            if (aRow) {
                // Colour never exceeds its coverage.
                a = aRow[j];
                r = std::min(r, a);
                g = std::min(g, a);
                b = std::min(b, a);
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = a;
        }
    }
}
