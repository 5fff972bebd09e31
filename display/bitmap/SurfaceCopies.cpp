// Pixel copies between surfaces, merge, threshold and the pixel vector transfers.
//
// Implements the processor paths only; the GPU blits that may stand in for a copy
// when the destination already lives on the GPU are not wired here yet, so every
// copy reads GPU content back first.
//
// Rectangles and points come from scripts: all bounds arithmetic is done in 64 bits
// before anything is indexed.

#include <algorithm>
#include <array>
#include <cstring>

#include "base/core/Exception.h"
#include "display/bitmap/BitmapLimits.h"
#include "display/bitmap/SwfBitmapSurface.h"

namespace {

// Word index of script pixel (x, y) of a w x h surface (rows stored bottom-up).
inline size_t StoredIndex(int64_t x, int64_t y, int32_t w, int32_t h) {
    return size_t(x + (int64_t(h) - 1 - y) * w);
}

// The clipping of merge and threshold: a negative source or destination origin moves
// both origins and shortens the rectangle; then the count is bounded by both surfaces.
bool ClipPair(int32_t sourceW, int32_t sourceH, int32_t destW, int32_t destH, SurfaceRect rect, SurfacePoint point,
              int64_t& x, int64_t& y, int64_t& px, int64_t& py, int64_t& n, int64_t& r) {
    x = rect.x;
    y = rect.y;
    px = point.x;
    py = point.y;
    int64_t w = std::max<int64_t>(rect.width, 0);
    int64_t h = std::max<int64_t>(rect.height, 0);
    if (x < 0 && rect.width > 0) {
        const int64_t t = std::min(-x, w);
        x += t;
        px += t;
        w -= t;
    }
    if (y < 0 && rect.height > 0) {
        const int64_t t = std::min(-y, h);
        y += t;
        py += t;
        h -= t;
    }
    if (px < 0 && w > 0) {
        const int64_t t = std::min(-px, w);
        px += t;
        x += t;
        w -= t;
    }
    if (py < 0 && h > 0) {
        const int64_t t = std::min(-py, h);
        py += t;
        y += t;
        h -= t;
    }
    n = std::min({int64_t(destW) - px, int64_t(sourceW) - x, w});
    r = std::min({int64_t(destH) - py, int64_t(sourceH) - y, h});
    return n > 0 && r > 0;
}

// The rectangle lies inside a w x h surface.
bool Inside(int64_t x, int64_t y, int64_t w, int64_t h, int32_t width, int32_t height) {
    return x >= 0 && y >= 0 && x + w <= width && y + h <= height;
}

// Truth of the six threshold operations for masked value below, equal to, above the
// masked threshold.
constexpr std::array<std::array<bool, 3>, 6> ThresholdAnswers = {{
    {false, true, false},  // ==
    {true, false, true},   // !=
    {true, false, false},  // <
    {true, true, false},   // <=
    {false, false, true},  // >
    {false, true, true},   // >=
}};

}  // namespace

int ThresholdOperation::Parse(std::string_view operation) {
    static constexpr std::string_view Names[] = {"==", "!=", "<", "<=", ">", ">="};
    for (int i = 0; i < 6; ++i) {
        if (operation == Names[i]) {
            return i;
        }
    }
    return -1;
}

void SwfBitmapSurface::ForceOpaqueAlpha(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || !Inside(x, y, w, h, width, height)) {
        return;
    }
    std::vector<uint32_t>& words = EnsurePixels();
    for (int64_t row = y; row < int64_t(y) + h; ++row) {
        uint32_t* line = words.data() + StoredIndex(x, row, width, height);
        for (int32_t j = 0; j < w; ++j) {
            line[j] |= 0xFF000000u;
        }
    }
}

void SwfBitmapSurface::CopyPixels(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                  SurfacePoint point) {
    const int64_t x = rect.x, y = rect.y, w = rect.width, h = rect.height, px = point.x, py = point.y;
    if (!source || w <= 0 || h <= 0 || px < 0 || py < 0 || !Inside(x, y, w, h, source->width, source->height) ||
        !Inside(px, py, w, h, width, height)) {
        return;
    }
    const bool same = source.get() == this;
    // A large GPU-drawn source is asked only for the rectangle, not read back whole.
    const uint32_t* region = nullptr;
    int regionStride = 0;
    if (!same && source->PixelCount() >= 2 * w * h) {
        region = source->ReadRegionFromGpu(int(x), int(y), int(w), int(h), regionStride);
    }
    if (region == nullptr) {
        source->SyncFromGpu();
    }
    const bool whole = px == 0 && py == 0 && w == width && h == height;
    if (!whole) {
        SyncFromGpu();
    }
    const bool knownOpaque = alphaKnownOpaque;
    std::vector<uint32_t>& destination = EnsurePixels();
    const uint32_t* sourceWords = region != nullptr ? nullptr : source->EnsurePixels().data();
    const bool bottomUp = same && py > y && px >= x;
    for (int64_t k = 0; k < h; ++k) {
        const int64_t m = bottomUp ? h - 1 - k : k;
        const uint32_t* from = region != nullptr
                                   ? region + (h - 1 - m) * regionStride
                                   : sourceWords + StoredIndex(x, y + m, source->width, source->height);
        std::memmove(destination.data() + StoredIndex(px, py + m, width, height), from, size_t(w) * sizeof(uint32_t));
    }
    if (!transparent) {
        if (whole || knownOpaque) {
            ForceOpaqueAlpha(int32_t(px), int32_t(py), int32_t(w), int32_t(h));
        } else {
            for (uint32_t& word : destination) {
                word |= 0xFF000000u;
            }
        }
    }
    gpuResident = false;
    MarkPixelsChanged();
    alphaKnownOpaque = !transparent;
    ++version;
}

bool SwfBitmapSurface::MergeCopyAvm2(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                     SurfacePoint point) {
    const int64_t x = rect.x, y = rect.y, w = rect.width, h = rect.height, px = point.x, py = point.y;
    if (!source || source.get() == this || w <= 0 || h <= 0 || px < 0 || py < 0 ||
        !Inside(x, y, w, h, source->width, source->height) || !Inside(px, py, w, h, width, height)) {
        return false;
    }
    source->SyncFromGpu();
    SyncFromGpu();
    const bool knownOpaque = alphaKnownOpaque;
    const std::vector<uint32_t>& from = source->EnsurePixels();
    std::vector<uint32_t>& to = EnsurePixels();
    for (int64_t m = 0; m < h; ++m) {
        const uint32_t* s = from.data() + StoredIndex(x, y + m, source->width, source->height);
        uint32_t* d = to.data() + StoredIndex(px, py + m, width, height);
        for (int64_t j = 0; j < w; ++j) {
            const uint32_t sa = PixelFormat::StoredA(s[j]);
            const uint32_t da = PixelFormat::StoredA(d[j]);
            if (sa > 0) {
                d[j] = sa == 255 || (transparent && da == 0) ? s[j] : OverAvm2(s[j], d[j], transparent);
            } else if (transparent && da == 0) {
                d[j] = 0;
            }
        }
    }
    if (!transparent) {
        if (!knownOpaque) {
            for (uint32_t& word : to) {
                word |= 0xFF000000u;
            }
        } else {
            ForceOpaqueAlpha(int32_t(px), int32_t(py), int32_t(w), int32_t(h));
        }
    }
    gpuResident = false;
    MarkPixelsChanged();
    alphaKnownOpaque = !transparent;
    ++version;
    return true;
}

void SwfBitmapSurface::Merge(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point,
                             int32_t redMultiplier, int32_t greenMultiplier, int32_t blueMultiplier,
                             int32_t alphaMultiplier) {
    if (!source) {
        return;
    }
    int64_t x, y, px, py, n, r;
    if (!ClipPair(source->width, source->height, width, height, rect, point, x, y, px, py, n, r)) {
        return;
    }
    const int32_t multipliers[4] = {std::clamp(alphaMultiplier, 0, 256), std::clamp(redMultiplier, 0, 256),
                                    std::clamp(greenMultiplier, 0, 256), std::clamp(blueMultiplier, 0, 256)};
    source->SyncFromGpu();
    SyncFromGpu();
    std::vector<uint32_t> scratch;
    if (source.get() == this) {
        scratch.reserve(size_t(n * r));
        for (int64_t i = 0; i < r; ++i) {
            for (int64_t j = 0; j < n; ++j) {
                scratch.push_back(GetPixel32(int(x + j), int(y + i)));
            }
        }
    }
    for (int64_t i = 0; i < r; ++i) {
        for (int64_t j = 0; j < n; ++j) {
            const uint32_t f = scratch.empty() ? source->GetPixel32(int(x + j), int(y + i)) : scratch[size_t(i * n + j)];
            const uint32_t g = GetPixel32(int(px + j), int(py + i));
            uint32_t result = 0;
            for (int c = 0; c < 4; ++c) {
                const int shift = 24 - 8 * c;
                const uint32_t fc = f >> shift & 0xFF, gc = g >> shift & 0xFF;
                const uint32_t m = uint32_t(multipliers[c]);
                result |= ((m * fc + (256 - m) * gc) >> 8) << shift;
            }
            SetPixel32(int(px + j), int(py + i), result);
        }
    }
    if (!transparent) {
        for (uint32_t& word : EnsurePixels()) {
            word |= 0xFF000000u;
        }
        MarkPixelsChanged();
        alphaKnownOpaque = true;
        ++version;
    }
}

int32_t SwfBitmapSurface::Threshold(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                    SurfacePoint point, std::string_view operation, uint32_t threshold,
                                    uint32_t color, uint32_t mask, bool copySource) {
    const int op = ThresholdOperation::Parse(operation);
    if (op < 0 || !source) {
        return 0;
    }
    int64_t x, y, px, py, n, r;
    if (!ClipPair(source->width, source->height, width, height, rect, point, x, y, px, py, n, r)) {
        return 0;
    }
    source->SyncFromGpu();
    SyncFromGpu();
    std::vector<uint32_t> scratch;
    const bool same = source.get() == this;
    if (same) {
        const std::vector<uint32_t>& words = EnsurePixels();
        scratch.reserve(size_t(n * r));
        for (int64_t i = 0; i < r; ++i) {
            const uint32_t* row = words.data() + StoredIndex(x, y + i, width, height);
            scratch.insert(scratch.end(), row, row + n);
        }
    }
    // A source still backed by its image texture is read from the texture's bytes,
    // so thresholding a decoded image does not materialise it.
    const bool fromTexture = !same && !source->HasPixels() && source->sourceTexture;
    const uint32_t writeColor = transparent ? PixelFormat::ToStored(color, true)
                                            : PixelFormat::SwapRedBlue(PixelFormat::PremultiplyArgb(color));
    const uint32_t maskedThreshold = threshold & mask;
    const bool sourceTransparent = source->transparent;
    std::vector<uint32_t>& destination = EnsurePixels();
    int32_t passed = 0;
    bool written = false;
    for (int64_t i = 0; i < r; ++i) {
        for (int64_t j = 0; j < n; ++j) {
            uint32_t q;
            if (same) {
                q = scratch[size_t(i * n + j)];
            } else if (fromTexture) {
                q = source->ReadStoredPixel(int64_t(StoredIndex(x + j, y + i, source->width, source->height)));
            } else {
                q = source->EnsurePixels()[StoredIndex(x + j, y + i, source->width, source->height)];
            }
            const uint32_t argb = PixelFormat::SwapRedBlue(q);
            uint32_t tested = argb;
            const uint32_t qa = PixelFormat::StoredA(q);
            if (sourceTransparent && qa < 255) {
                tested = qa > 0 ? PixelFormat::PremultiplyArgb(argb) : 0;
            }
            const uint32_t masked = tested & mask;
            const int order = masked < maskedThreshold ? 0 : (masked == maskedThreshold ? 1 : 2);
            uint32_t& d = destination[StoredIndex(px + j, py + i, width, height)];
            if (ThresholdAnswers[size_t(op)][size_t(order)]) {
                d = writeColor;
                ++passed;
                written = true;
            } else if (copySource) {
                if (transparent) {
                    d = PixelFormat::ToStored(sourceTransparent ? PixelFormat::RoundTripStored(q) : argb, true);
                } else {
                    d = PixelFormat::SwapRedBlue(tested);
                }
                written = true;
            }
        }
    }
    if (written) {
        MarkPixelsChanged();
        ++version;
    }
    return passed;
}

std::vector<uint32_t> SwfBitmapSurface::GetPixels(SurfaceRect rect) {
    int64_t count = 0;
    if (rect.width > 0 && rect.height > 0) {
        count = int64_t(rect.width) * rect.height;
        if (count > INT32_MAX) {
            throw OverflowException(ExceptionText::Overflow);
        }
    }
    // A rectangle larger than any surface cannot lie inside this one and would be
    // all zeros; refusing it keeps a script from asking for gigabytes.
    if (count > BitmapLimits::MaxOversizedPixels) {
        throw OutOfMemoryException(ExceptionText::OutOfMemory);
    }
    std::vector<uint32_t> argb(size_t(count), 0u);
    ReadPixels(rect, argb);
    return argb;
}

void SwfBitmapSurface::ReadPixels(SurfaceRect rect, std::vector<uint32_t>& argb) {
    const int64_t x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    if (w <= 0 || h <= 0 || int64_t(argb.size()) < w * h || !Inside(x, y, w, h, width, height)) {
        return;
    }
    SyncFromGpu();
    const std::vector<uint32_t>& words = EnsurePixels();
    for (int64_t i = 0; i < h; ++i) {
        const uint32_t* row = words.data() + StoredIndex(x, y + i, width, height);
        uint32_t* out = argb.data() + i * w;
        for (int64_t j = 0; j < w; ++j) {
            out[j] = PixelFormat::SwapRedBlue(row[j]);
        }
    }
}

void SwfBitmapSurface::SetPixels(SurfaceRect rect, const std::vector<uint32_t>& argb) {
    const int64_t x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    if (w <= 0 || h <= 0 || int64_t(argb.size()) < w * h || !Inside(x, y, w, h, width, height)) {
        return;
    }
    SyncFromGpu();
    const bool knownOpaque = alphaKnownOpaque;
    std::vector<uint32_t>& words = EnsurePixels();
    const uint32_t forced = transparent ? 0u : 0xFF000000u;
    for (int64_t i = 0; i < h; ++i) {
        uint32_t* row = words.data() + StoredIndex(x, y + i, width, height);
        const uint32_t* in = argb.data() + i * w;
        for (int64_t j = 0; j < w; ++j) {
            row[j] = PixelFormat::SwapRedBlue(in[j]) | forced;
        }
    }
    if (!transparent && !knownOpaque) {
        for (uint32_t& word : words) {
            word |= 0xFF000000u;
        }
    }
    NoteProcessorWrite();
    alphaKnownOpaque = !transparent;
}

std::vector<uint32_t> SwfBitmapSurface::GetPremultipliedPixels() {
    SyncFromGpu();
    const std::vector<uint32_t>& words = EnsurePixels();
    std::vector<uint32_t> out(words.size());
    for (int64_t i = 0; i < height; ++i) {
        const uint32_t* row = words.data() + StoredIndex(0, i, width, height);
        uint32_t* to = out.data() + i * width;
        for (int32_t j = 0; j < width; ++j) {
            const uint32_t word = row[j];
            const uint32_t a = PixelFormat::StoredA(word);
            if (a == 255) {
                to[j] = word;
                continue;
            }
            to[j] = PixelFormat::MakeStored(uint8_t((PixelFormat::StoredR(word) * a + 127) / 255),
                                            uint8_t((PixelFormat::StoredG(word) * a + 127) / 255),
                                            uint8_t((PixelFormat::StoredB(word) * a + 127) / 255), uint8_t(a));
        }
    }
    return out;
}

void SwfBitmapSurface::SetPremultipliedPixels(const std::vector<uint32_t>& argb, int32_t vectorWidth,
                                              int32_t vectorHeight, SurfaceRect rect, SurfacePoint point) {
    const int64_t vw = vectorWidth, vh = vectorHeight;
    if (int64_t(argb.size()) < vw * vh) {
        return;
    }
    const int64_t minX = std::min<int64_t>(rect.x, int64_t(rect.x) + rect.width);
    const int64_t maxX = std::max<int64_t>(rect.x, int64_t(rect.x) + rect.width);
    const int64_t minY = std::min<int64_t>(rect.y, int64_t(rect.y) + rect.height);
    const int64_t maxY = std::max<int64_t>(rect.y, int64_t(rect.y) + rect.height);
    // Columns and rows of the vector that land inside the surface.
    const int64_t c0 = std::max({int64_t(0), minX, minX - point.x});
    const int64_t c1 = std::min({vw, maxX, minX - point.x + width});
    const int64_t r0 = std::max({int64_t(0), minY, minY - point.y});
    const int64_t r1 = std::min({vh, maxY, minY - point.y + height});
    if (std::max<int64_t>(0, minX) >= std::min(vw, maxX) || std::max<int64_t>(0, minY) >= std::min(vh, maxY)) {
        return;
    }
    SyncFromGpu();
    touched = true;
    if (c0 >= c1 || r0 >= r1) {
        return;
    }
    std::vector<uint32_t>& words = EnsurePixels();
    for (int64_t i = r0; i < r1; ++i) {
        const int64_t dy = point.y + i - minY;
        for (int64_t j = c0; j < c1; ++j) {
            const uint32_t v = argb[size_t(i * vw + j)];
            const uint32_t a = v >> 24;
            uint32_t r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
            uint32_t stored;
            if (!transparent) {
                stored = PixelFormat::MakeStored(uint8_t(r), uint8_t(g), uint8_t(b), 255);
            } else if (a == 0) {
                stored = 0;
            } else {
                if (a != 255) {
                    r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
                    g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
                    b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
                }
                stored = PixelFormat::MakeStored(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
            }
            words[StoredIndex(point.x + j - minX, dy, width, height)] = stored;
        }
    }
    MarkPixelsChanged();
    ++version;
}
