// Operations that change or inspect one surface pixel by pixel: fills, flood fill,
// scroll, colour transform, the blur of applyFilter, colour bounds, masked copies and
// the row access of the renderer's processor rectangles.
//
// Processor paths only: the GPU fill of a partial rectangle is not wired here yet.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/core/Exception.h"
#include "display/bitmap/SwfBitmapSurface.h"

namespace {

inline size_t StoredIndex(int64_t x, int64_t y, int32_t w, int32_t h) {
    return size_t(x + (int64_t(h) - 1 - y) * w);
}

// A script rectangle clipped to a w x h surface; false when nothing is left.
bool ClipToSurface(SurfaceRect rect, int32_t w, int32_t h, int64_t& left, int64_t& top, int64_t& right,
                   int64_t& bottom) {
    const int64_t x2 = int64_t(rect.x) + rect.width;
    const int64_t y2 = int64_t(rect.y) + rect.height;
    left = std::max<int64_t>(0, std::min<int64_t>(rect.x, x2));
    right = std::min<int64_t>(w, std::max<int64_t>(rect.x, x2));
    top = std::max<int64_t>(0, std::min<int64_t>(rect.y, y2));
    bottom = std::min<int64_t>(h, std::max<int64_t>(rect.y, y2));
    return left < right && top < bottom;
}

uint8_t ByteOf(uint32_t word, int channel) { return uint8_t(word >> (8 * channel)); }

// One box pass over a line of premultiplied words (bytes R, G, B, A): full-weight taps
// -e..e, end taps at -f and +f with weight g below 1, edge pixels repeated.
struct BoxWeights {
    float blur;
    int32_t f;
    int32_t e;
    float g;
};

BoxWeights WeightsFor(float blur) {
    const float r = (blur - 1.0f) / 2.0f;
    const int32_t f = std::min(127, int32_t(std::ceil(r)));
    const float d = r - float(f - 1);
    const float g = d < 1.0f ? std::floor(d * 255.0f) / 255.0f : 1.0f;
    return {blur, f, g < 1.0f ? f - 1 : f, g};
}

// The input line is contiguous; outputs go `step` words apart.
void BoxLine(const uint32_t* in, uint32_t* out, int64_t length, int64_t step, const BoxWeights& weights) {
    auto at = [&](int64_t k) { return in[std::clamp<int64_t>(k, 0, length - 1)]; };
    int32_t sums[4] = {0, 0, 0, 0};
    for (int64_t k = -weights.e; k <= weights.e; ++k) {
        const uint32_t word = at(k);
        for (int c = 0; c < 4; ++c) sums[c] += ByteOf(word, c);
    }
    const float divisor = std::max(1.0f, weights.blur);
    for (int64_t k = 0; k < length; ++k) {
        uint32_t result = 0;
        const uint32_t before = weights.g < 1.0f ? at(k - weights.f) : 0;
        const uint32_t after = weights.g < 1.0f ? at(k + weights.f) : 0;
        for (int c = 0; c < 4; ++c) {
            float sum = float(sums[c]);
            if (weights.g < 1.0f) {
                sum += weights.g * float(ByteOf(before, c));
                sum += weights.g * float(ByteOf(after, c));
            }
            const float value = sum / divisor + 0.0001f;
            result |= uint32_t(std::min(255.0f, value)) << (8 * c);
        }
        out[k * step] = result;
        const uint32_t enter = at(k + weights.e + 1);
        const uint32_t leave = at(k - weights.e);
        for (int c = 0; c < 4; ++c) sums[c] += int32_t(ByteOf(enter, c)) - int32_t(ByteOf(leave, c));
    }
}

// PixelFormat::UnpremultiplyChannel of every (alpha, channel) pair, so the blur's
// output costs a lookup per channel; built on first use.
const std::array<uint8_t, 65536>& ExactStraightTable() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t p = 0; p < 256; ++p) t[a * 256 + p] = PixelFormat::UnpremultiplyChannel(uint8_t(p), uint8_t(a));
        return t;
    }();
    return table;
}

}  // namespace

int32_t IntMath::Abs(int32_t value) {
    if (value == INT32_MIN) {
        throw OverflowException("Negating the minimum value of a twos complement number is invalid.");
    }
    return value < 0 ? -value : value;
}

// ---- fills ----

void SwfBitmapSurface::FillRect(SurfaceRect rect, uint32_t argb) {
    int64_t left, top, right, bottom;
    if (!ClipToSurface(rect, width, height, left, top, right, bottom)) {
        return;
    }
    const uint32_t stored = PixelFormat::ToStored(argb, transparent);
    if (left == 0 && top == 0 && right == width && bottom == height) {
        // Everything is replaced: no read-back, and no pixel vector is made for it.
        gpuResident = false;
        DetachSourceTexture();
        if (!pixels.empty()) {
            std::fill(pixels.begin(), pixels.end(), stored);
        }
        uploadStale = true;
        pendingFill = true;
        fillColor = stored;
        alphaKnownOpaque = !transparent;
        ++version;
        return;
    }
    SyncFromGpu();
    const bool wasKnownOpaque = alphaKnownOpaque;
    std::vector<uint32_t>& words = EnsurePixels();
    for (int64_t row = top; row < bottom; ++row) {
        uint32_t* line = words.data() + StoredIndex(left, row, width, height);
        std::fill(line, line + (right - left), stored);
    }
    uploadStale = true;
    pendingFill = false;
    alphaKnownOpaque = !transparent && wasKnownOpaque;
    ++version;
}

void SwfBitmapSurface::FloodFill(int32_t x, int32_t y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    SyncFromGpu();
    std::vector<uint32_t>& words = EnsurePixels();
    const uint32_t fill = PixelFormat::ToStored(argb, transparent);
    const uint32_t target = words[StoredIndex(x, y, width, height)];
    if (target == fill) {
        return;
    }
    // Points are checked when pushed as well as when popped: a point that would be
    // skipped never takes stack space, so the stack stays within the surface's size.
    struct Point {
        int32_t x;
        int32_t y;
    };
    std::vector<Point> stack{{x, y}};
    auto push = [&](int64_t px, int64_t py) {
        if (px >= 0 && py >= 0 && px < width && py < height && words[StoredIndex(px, py, width, height)] == target) {
            stack.push_back({int32_t(px), int32_t(py)});
        }
    };
    while (!stack.empty()) {
        const Point p = stack.back();
        stack.pop_back();
        uint32_t& word = words[StoredIndex(p.x, p.y, width, height)];
        if (word != target) {
            continue;
        }
        word = fill;
        push(int64_t(p.x) + 1, p.y);
        push(int64_t(p.x) - 1, p.y);
        push(p.x, int64_t(p.y) + 1);
        push(p.x, int64_t(p.y) - 1);
    }
    MarkPixelsChanged();
    ++version;
}

void SwfBitmapSurface::Scroll(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) {
        return;
    }
    SyncFromGpu();
    const int32_t ax = IntMath::Abs(dx);
    if (width - ax > 0) {
        const int32_t ay = IntMath::Abs(dy);
        if (ay < height) {
            std::vector<uint32_t>& words = EnsurePixels();
            const int64_t count = int64_t(width) - ax;
            const int64_t fromColumn = std::max<int64_t>(0, -int64_t(dx));
            const int64_t toColumn = std::max<int64_t>(0, dx);
            for (int64_t k = 0; k < height; ++k) {
                // Moving down copies from the bottom up, so no source row is overwritten
                // before it is read.
                const int64_t g = dy > 0 ? height - 1 - k : k;
                const int64_t h = g - dy;
                if (h < 0 || h >= height) {
                    continue;
                }
                std::memmove(words.data() + StoredIndex(toColumn, g, width, height),
                             words.data() + StoredIndex(fromColumn, h, width, height), size_t(count) * 4);
            }
        }
    }
    MarkPixelsChanged();
    ++version;
}

void SwfBitmapSurface::ColorTransformRect(SurfaceRect rect, float redMultiplier, float greenMultiplier,
                                          float blueMultiplier, float alphaMultiplier, float redOffset,
                                          float greenOffset, float blueOffset, float alphaOffset) {
    SyncFromGpu();
    int64_t left, top, right, bottom;
    if (ClipToSurface(rect, width, height, left, top, right, bottom)) {
        std::vector<uint32_t>& words = EnsurePixels();
        const float multipliers[4] = {redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier};
        const float offsets[4] = {redOffset, greenOffset, blueOffset, alphaOffset};
        for (int64_t row = top; row < bottom; ++row) {
            uint32_t* line = words.data() + StoredIndex(left, row, width, height);
            for (int64_t j = 0; j < right - left; ++j) {
                uint32_t result = 0;
                for (int c = 0; c < 4; ++c) {
                    float v = float(ByteOf(line[j], c)) * multipliers[c] + offsets[c];
                    // A NaN factor gives 0, like a value below the range.
                    v = v > 0.0f ? std::min(v, 255.0f) : 0.0f;
                    result |= uint32_t(v) << (8 * c);
                }
                line[j] = result;
            }
        }
    }
    MarkPixelsChanged();
    ++version;
}

// ---- blur ----

void SwfBitmapSurface::ApplyBlur(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                 SurfacePoint point, float blurX, float blurY, int32_t quality) {
    if (!source) {
        return;
    }
    SyncFromGpu();
    source->SyncFromGpu();
    const int32_t q = std::clamp(quality, 0, 15);
    auto bound = [](float b) { return !(b > 0.0f) ? 0.0f : std::min(b, 255.0f); };
    const float bx = bound(blurX), by = bound(blurY);
    const bool horizontal = q >= 1 && bx > 1.0f;
    const bool vertical = q >= 1 && by > 1.0f;
    if (!horizontal && !vertical) {
        CopyPixelsMasked(source, rect, point, nullptr, {}, false);
        return;
    }
    int64_t left0, top0, right0, bottom0;
    if (!ClipToSurface(rect, source->width, source->height, left0, top0, right0, bottom0)) {
        return;
    }
    const int64_t w = right0 - left0, h = bottom0 - top0;
    const int64_t margin = horizontal ? std::min<int64_t>(127, int64_t(std::ceil((bx - 1.0f) / 2.0f))) : 0;
    const int64_t padLeft = std::max<int64_t>(0, left0 - margin);
    const int64_t padRight = std::min<int64_t>(source->width, right0 + margin);
    const int64_t padW = padRight - padLeft;

    // Premultiplied channels fit a byte after every pass, so the working buffer holds
    // one word per pixel (bytes R, G, B, A).
    const std::vector<uint32_t>& from = source->EnsurePixels();
    std::vector<uint32_t> padded(size_t(padW * h));
    for (int64_t i = 0; i < h; ++i) {
        const uint32_t* row = from.data() + StoredIndex(padLeft, top0 + i, source->width, source->height);
        for (int64_t j = 0; j < padW; ++j) {
            const uint32_t word = row[j];
            if (!source->transparent) {
                padded[size_t(i * padW + j)] = word | 0xFF000000u;
                continue;
            }
            const uint32_t a = PixelFormat::StoredA(word);
            padded[size_t(i * padW + j)] = PixelFormat::MakeStored(
                Premultiplied(PixelFormat::StoredR(word), a), Premultiplied(PixelFormat::StoredG(word), a),
                Premultiplied(PixelFormat::StoredB(word), a), uint8_t(a));
        }
    }
    std::vector<uint32_t> line;
    auto passRows = [&](std::vector<uint32_t>& buffer, int64_t bw, const BoxWeights& weights) {
        line.resize(size_t(bw));
        for (int64_t i = 0; i < h; ++i) {
            uint32_t* row = buffer.data() + i * bw;
            std::copy(row, row + bw, line.begin());
            BoxLine(line.data(), row, bw, 1, weights);
        }
    };
    // Columns run side by side, a row at a time, so the pass reads memory in order.
    std::vector<uint32_t> other;
    std::vector<int32_t> columnSums;
    auto passColumns = [&](std::vector<uint32_t>& buffer, int64_t bw, const BoxWeights& weights) {
        other.resize(buffer.size());
        columnSums.assign(size_t(bw) * 4, 0);
        auto rowAt = [&](int64_t k) { return buffer.data() + std::clamp<int64_t>(k, 0, h - 1) * bw; };
        for (int64_t k = -weights.e; k <= weights.e; ++k) {
            const uint32_t* r = rowAt(k);
            for (int64_t j = 0; j < bw; ++j)
                for (int c = 0; c < 4; ++c) columnSums[size_t(j * 4 + c)] += ByteOf(r[j], c);
        }
        const float divisor = std::max(1.0f, weights.blur);
        for (int64_t k = 0; k < h; ++k) {
            const uint32_t* before = rowAt(k - weights.f);
            const uint32_t* after = rowAt(k + weights.f);
            uint32_t* out = other.data() + k * bw;
            for (int64_t j = 0; j < bw; ++j) {
                uint32_t result = 0;
                for (int c = 0; c < 4; ++c) {
                    float sum = float(columnSums[size_t(j * 4 + c)]);
                    if (weights.g < 1.0f) {
                        sum += weights.g * float(ByteOf(before[j], c));
                        sum += weights.g * float(ByteOf(after[j], c));
                    }
                    result |= uint32_t(std::min(255.0f, sum / divisor + 0.0001f)) << (8 * c);
                }
                out[j] = result;
            }
            const uint32_t* enter = rowAt(k + weights.e + 1);
            const uint32_t* leave = rowAt(k - weights.e);
            for (int64_t j = 0; j < bw; ++j)
                for (int c = 0; c < 4; ++c)
                    columnSums[size_t(j * 4 + c)] += int32_t(ByteOf(enter[j], c)) - int32_t(ByteOf(leave[j], c));
        }
        buffer.swap(other);
    };
    const BoxWeights horizontalWeights = WeightsFor(bx);
    const BoxWeights verticalWeights = WeightsFor(by);
    if (horizontal) {
        passRows(padded, padW, horizontalWeights);
    }
    std::vector<uint32_t> buffer(size_t(w * h));
    for (int64_t i = 0; i < h; ++i) {
        std::copy_n(padded.data() + i * padW + (left0 - padLeft), w, buffer.data() + i * w);
    }
    std::vector<uint32_t>().swap(padded);
    for (int32_t iteration = 0; iteration < q; ++iteration) {
        if (iteration > 0 && horizontal) {
            passRows(buffer, w, horizontalWeights);
        }
        if (vertical) {
            passColumns(buffer, w, verticalWeights);
        }
    }
    const int64_t shiftX = int64_t(point.x) + (left0 - std::min<int64_t>(rect.x, int64_t(rect.x) + rect.width));
    const int64_t shiftY = int64_t(point.y) + (top0 - std::min<int64_t>(rect.y, int64_t(rect.y) + rect.height));
    std::vector<uint32_t>& to = EnsurePixels();
    for (int64_t i = 0; i < h; ++i) {
        const int64_t dy = shiftY + i;
        if (dy < 0 || dy >= height) continue;
        for (int64_t j = 0; j < w; ++j) {
            const int64_t dx = shiftX + j;
            if (dx < 0 || dx >= width) continue;
            const uint32_t word = buffer[size_t(i * w + j)];
            const uint32_t a = PixelFormat::StoredA(word);
            uint32_t straight = 0;
            if (a == 255) {
                straight = word;
            } else if (a != 0) {
                const uint8_t* row = ExactStraightTable().data() + a * 256;
                straight = PixelFormat::MakeStored(row[PixelFormat::StoredR(word)], row[PixelFormat::StoredG(word)],
                                                   row[PixelFormat::StoredB(word)], uint8_t(a));
            }
            to[StoredIndex(dx, dy, width, height)] = straight;
        }
    }
    MarkPixelsChanged();
    ++version;
}

// ---- colour bounds ----

bool SwfBitmapSurface::GetColorBoundsRect(bool premultipliedForm, uint32_t mask, uint32_t color, bool findColor,
                                          SurfaceRect& bounds) {
    const bool alphaOnly = transparent && (mask & 0xFFFFFFu) == 0;
    auto matches = [&](uint32_t stored) {
        uint32_t value;
        if (!transparent) {
            value = PixelFormat::SwapRedBlue(stored);
        } else if (alphaOnly) {
            value = stored & 0xFF000000u;
        } else if (premultipliedForm) {
            value = PixelFormat::PremultiplyArgb(PixelFormat::SwapRedBlue(stored));
        } else {
            value = PixelFormat::RoundTripStored(stored);
        }
        return ((value & mask) == color) == findColor;
    };
    SyncFromGpu();
    if (pixels.empty() && !sourceTexture) {
        if (!matches(fillColor)) {
            return false;
        }
        bounds = {0, 0, width, height};
        return true;
    }
    // A decoded image still standing for the content is scanned from its bytes.
    const bool fromTexture = pixels.empty();
    const uint32_t* words = fromTexture ? nullptr : EnsurePixels().data();
    int32_t minX = width, minY = height, maxX = -1, maxY = -1;
    for (int32_t y = 0; y < height; ++y) {
        const size_t base = StoredIndex(0, y, width, height);
        auto at = [&](int32_t x) { return fromTexture ? ReadStoredPixel(int64_t(base) + x) : words[base + size_t(x)]; };
        int32_t first = -1;
        for (int32_t x = 0; x < width; ++x) {
            if (matches(at(x))) {
                first = x;
                break;
            }
        }
        if (first < 0) {
            continue;
        }
        int32_t last = first;
        for (int32_t x = width - 1; x > first; --x) {
            if (matches(at(x))) {
                last = x;
                break;
            }
        }
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = y;
    }
    if (maxX < 0) {
        return false;
    }
    bounds = {minX, minY, maxX - minX + 1, maxY - minY + 1};
    return true;
}

// ---- masked copies and row access ----

void SwfBitmapSurface::CopyPixelsMasked(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                        SurfacePoint point, const std::shared_ptr<SwfBitmapSurface>& alpha,
                                        SurfacePoint alphaPoint, bool mergeAlpha) {
    if (!source) {
        return;
    }
    SyncFromGpu();
    source->SyncFromGpu();
    if (alpha) {
        alpha->SyncFromGpu();
    }
    if (rect.width > 0 && rect.height > 0) {
        // Offsets (j, i) whose source and destination pixels both lie inside.
        const int64_t j0 = std::max({int64_t(0), -int64_t(rect.x), -int64_t(point.x)});
        const int64_t j1 = std::min({int64_t(rect.width), int64_t(source->width) - rect.x, int64_t(width) - point.x});
        const int64_t i0 = std::max({int64_t(0), -int64_t(rect.y), -int64_t(point.y)});
        const int64_t i1 =
            std::min({int64_t(rect.height), int64_t(source->height) - rect.y, int64_t(height) - point.y});
        if (j0 < j1 && i0 < i1) {
            std::vector<uint32_t>& to = EnsurePixels();
            const uint32_t* from = source->EnsurePixels().data();
            const uint32_t* mask = alpha ? alpha->EnsurePixels().data() : nullptr;
            for (int64_t i = i0; i < i1; ++i) {
                for (int64_t j = j0; j < j1; ++j) {
                    uint32_t pixel = from[StoredIndex(rect.x + j, rect.y + i, source->width, source->height)];
                    if (mask != nullptr) {
                        const int64_t ax = int64_t(alphaPoint.x) + j, ay = int64_t(alphaPoint.y) + i;
                        const bool inside = ax >= 0 && ay >= 0 && ax < alpha->width && ay < alpha->height;
                        const uint8_t m =
                            inside ? PixelFormat::StoredA(mask[StoredIndex(ax, ay, alpha->width, alpha->height)]) : 0;
                        pixel = PixelFormat::MultiplyAlpha(pixel, m);
                    }
                    uint32_t& d = to[StoredIndex(point.x + j, point.y + i, width, height)];
                    if (mergeAlpha) {
                        d = OverAvm2(pixel, d, transparent);
                    } else if (transparent) {
                        d = pixel;
                    } else {
                        const uint32_t a = PixelFormat::StoredA(pixel);
                        d = PixelFormat::MakeStored(Premultiplied(PixelFormat::StoredR(pixel), a),
                                                    Premultiplied(PixelFormat::StoredG(pixel), a),
                                                    Premultiplied(PixelFormat::StoredB(pixel), a), 255);
                    }
                }
            }
        }
    }
    MarkPixelsChanged();
    ++version;
}

void SwfBitmapSurface::ForEachRow(SurfaceRect rect,
                                  const std::function<void(int32_t, int32_t, int32_t, uint32_t*)>& callback) {
    int64_t left, top, right, bottom;
    if (!ClipToSurface(rect, width, height, left, top, right, bottom)) {
        return;
    }
    if (left == 0 && top == 0 && right == width && bottom == height) {
        gpuResident = false;
        DetachSourceTexture();
    } else {
        SyncFromGpu();
    }
    std::vector<uint32_t>& words = EnsurePixels();
    for (int64_t row = top; row < bottom; ++row) {
        callback(int32_t(row), int32_t(left), int32_t(right), words.data() + StoredIndex(left, row, width, height));
    }
    MarkPixelsChanged();
    ++version;
}
