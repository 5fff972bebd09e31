// applyFilter on the processor: colour matrix, convolution, and the drop shadow,
// glow and bevel that share a region reader, a box blur and a compositing step.
// (The blur filter itself is ApplyBlur, in SurfacePixelOps.cpp.)
// Other display filters go through the renderer: a scratch bitmap object carrying
// the filter is drawn by the script machine's draw hook.

#include <algorithm>
#include <cmath>

#include "base/core/Exception.h"
#include "base/gc/GcRoot.h"
#include "display/bitmap/BitmapLimits.h"
#include "display/bitmap/BitmapObject.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/object/DisplayObjectContainer.h"

namespace {

inline size_t StoredIndex(int64_t x, int64_t y, int32_t w, int32_t h) {
    return size_t(x + (int64_t(h) - 1 - y) * w);
}

uint8_t ByteOf(uint32_t word, int channel) { return uint8_t(word >> (8 * channel)); }

// 0 when not above 0 (NaN included), 255 from 255 on, else truncated.
uint8_t Limit(float v) { return v > 0.0f ? (v >= 255.0f ? 255 : uint8_t(v)) : 0; }

// Blur radius of the shared box blur: half the amount, ties to even, 0..32.
int32_t BoxRadius(float blur) {
    const float r = std::nearbyint(blur * 0.5f);
    return r > 0.0f ? int32_t(std::min(r, 32.0f)) : 0;
}

// Truncated means of each byte over a window of `radius` each side, within the line.
void MeanLine(const uint32_t* in, uint32_t* out, int64_t length, int64_t step, int32_t radius) {
    uint32_t sums[4] = {0, 0, 0, 0};
    int64_t low = 0, high = -1;  // window [low, high] currently summed
    for (int64_t k = 0; k < length; ++k) {
        const int64_t wantLow = std::max<int64_t>(0, k - radius);
        const int64_t wantHigh = std::min<int64_t>(length - 1, k + radius);
        while (high < wantHigh) {
            ++high;
            for (int c = 0; c < 4; ++c) sums[c] += ByteOf(in[high * step], c);
        }
        while (low < wantLow) {
            for (int c = 0; c < 4; ++c) sums[c] -= ByteOf(in[low * step], c);
            ++low;
        }
        const uint32_t count = uint32_t(wantHigh - wantLow + 1);
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c) word |= (sums[c] / count) << (8 * c);
        out[k * step] = word;
    }
}

// Alpha of a shadow or glow pixel: blurred alpha times colour alpha times strength.
uint8_t FilterAlpha(uint8_t blurredAlpha, uint8_t colorAlpha, float strength) {
    if (std::isnan(strength)) return 0;
    strength = std::max(strength, 0.0f);
    const float v = float(blurredAlpha) / 255.0f * (float(colorAlpha) / 255.0f) * strength * 255.0f;
    return uint8_t(std::min(255.0f, v));
}

// The filter offset for a distance along an angle in degrees.
void FilterOffset(float distance, float angle, int64_t& dx, int64_t& dy) {
    const float theta = angle * 0.017453292f;
    auto round = [](float v) -> int64_t {
        const float r = std::nearbyint(v);
        return r > -4.0e9f && r < 4.0e9f ? int64_t(r) : 0;
    };
    dx = round(float(std::cos(double(theta))) * distance);
    dy = round(float(std::sin(double(theta))) * distance);
}

uint32_t WithAlpha(uint32_t color, uint8_t alpha) { return (color & 0x00FFFFFFu) | uint32_t(alpha) << 24; }

// Blur amounts spread at most 32 pixels each way, so a region larger than the source
// by twice that only adds words that stay transparent: such rectangles are cut down
// (with the point moved to match), which keeps script rectangles from allocating
// without bound.
constexpr int64_t RegionMargin = 64;

}  // namespace

std::vector<uint32_t> FilterKernels::BoxBlur(const std::vector<uint32_t>& words, int32_t width, int32_t height,
                                             float blurX, float blurY) {
    if (width < 1 || height < 1 || int64_t(words.size()) < int64_t(width) * height) {
        return words;
    }
    const int32_t rx = BoxRadius(blurX), ry = BoxRadius(blurY);
    if (rx == 0 && ry == 0) {
        return words;
    }
    std::vector<uint32_t> across(words.size());
    for (int64_t i = 0; i < height; ++i) {
        MeanLine(words.data() + i * width, across.data() + i * width, width, 1, rx);
    }
    std::vector<uint32_t> down(words.size());
    for (int64_t j = 0; j < width; ++j) {
        MeanLine(across.data() + j, down.data() + j, height, width, ry);
    }
    return down;
}

std::vector<uint32_t> SwfBitmapSurface::ReadRegion(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int64_t cw = std::max(w, 0), ch = std::max(h, 0);
    if (cw * ch > BitmapLimits::MaxOversizedPixels) {
        return {};
    }
    std::vector<uint32_t> out(size_t(cw * ch), 0u);
    const std::vector<uint32_t>& words = EnsurePixels();
    const int64_t j0 = std::max<int64_t>(0, -int64_t(x)), j1 = std::min<int64_t>(cw, int64_t(width) - x);
    const int64_t i0 = std::max<int64_t>(0, -int64_t(y)), i1 = std::min<int64_t>(ch, int64_t(height) - y);
    for (int64_t i = i0; i < i1; ++i) {
        for (int64_t j = j0; j < j1; ++j) out[size_t(i * cw + j)] = words[StoredIndex(x + j, y + i, width, height)];
    }
    return out;
}

void SwfBitmapSurface::CompositeOver(SurfacePoint point, int32_t w, int32_t h, const std::vector<uint32_t>& words) {
    std::vector<uint32_t>& to = EnsurePixels();
    if (w < 1 || h < 1 || int64_t(words.size()) < int64_t(w) * h) {
        return;
    }
    const int64_t j0 = std::max<int64_t>(0, -int64_t(point.x)), j1 = std::min<int64_t>(w, int64_t(width) - point.x);
    const int64_t i0 = std::max<int64_t>(0, -int64_t(point.y)), i1 = std::min<int64_t>(h, int64_t(height) - point.y);
    for (int64_t i = i0; i < i1; ++i) {
        for (int64_t j = j0; j < j1; ++j) {
            const uint32_t word = words[size_t(i * w + j)];
            const uint8_t a = PixelFormat::StoredA(word);
            if (a == 0) continue;
            uint32_t& d = to[StoredIndex(point.x + j, point.y + i, width, height)];
            if (a == 255 || !transparent) {
                d = WithAlpha(word, transparent ? a : 255);
            } else {
                d = PixelFormat::BlendOverStraight(word, d, true);
            }
        }
    }
}

namespace {

// The rectangle of a shadow, glow or bevel cut to the source plus a margin, and the
// destination point moved by the same amount. False when nothing of it is left.
bool FilterFrame(const SwfBitmapSurface& source, SurfaceRect rect, SurfacePoint point, SurfaceRect& cut,
                 int64_t& px, int64_t& py) {
    const int64_t x0 = std::max<int64_t>(rect.x, -RegionMargin);
    const int64_t y0 = std::max<int64_t>(rect.y, -RegionMargin);
    const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + std::max(rect.width, 0), source.Width() + RegionMargin);
    const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + std::max(rect.height, 0), source.Height() + RegionMargin);
    if (x0 >= x1 || y0 >= y1) return false;
    cut = {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
    px = int64_t(point.x) + (x0 - rect.x);
    py = int64_t(point.y) + (y0 - rect.y);
    return true;
}

}  // namespace

namespace {

// Composites a filter vector at a 64-bit position: vectors placed wholly outside are
// dropped, so offsets past the 32-bit range cannot wrap back into view.
void CompositeAt(SwfBitmapSurface& surface, int64_t x, int64_t y, int32_t w, int32_t h,
                 const std::vector<uint32_t>& words) {
    if (x > -int64_t(w) && y > -int64_t(h) && x < surface.Width() && y < surface.Height()) {
        surface.CompositeOver({int32_t(x), int32_t(y)}, w, h, words);
    }
}

}  // namespace

void SwfBitmapSurface::ApplyGlow(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                 SurfacePoint point, uint32_t color, float blurX, float blurY, float strength,
                                 bool inner, bool knockout) {
    if (!source) return;
    SyncFromGpu();
    source->SyncFromGpu();
    SurfaceRect cut;
    int64_t px, py;
    if (FilterFrame(*source, rect, point, cut, px, py)) {
        const std::vector<uint32_t> r = source->ReadRegion(cut.x, cut.y, cut.width, cut.height);
        const std::vector<uint32_t> blurred = FilterKernels::BoxBlur(r, cut.width, cut.height, blurX, blurY);
        std::vector<uint32_t> glow(r.size());
        for (size_t i = 0; i < r.size(); ++i) {
            uint8_t a = FilterAlpha(PixelFormat::StoredA(blurred[i]), PixelFormat::StoredA(color), strength);
            if (inner) a = uint8_t(float(a) * (float(PixelFormat::StoredA(r[i])) / 255.0f));
            glow[i] = WithAlpha(color, a);
        }
        if (knockout) {
            CompositeAt(*this, px, py, cut.width, cut.height, glow);
        } else if (inner) {
            CompositeAt(*this, px, py, cut.width, cut.height, r);
            CompositeAt(*this, px, py, cut.width, cut.height, glow);
        } else {
            CompositeAt(*this, px, py, cut.width, cut.height, glow);
            CompositeAt(*this, px, py, cut.width, cut.height, r);
        }
    }
    NoteProcessorWrite();
}

void SwfBitmapSurface::ApplyDropShadow(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                       SurfacePoint point, uint32_t color, float blurX, float blurY, float distance,
                                       float angle, float strength, bool inner, bool knockout, bool hideObject) {
    if (!source) return;
    SyncFromGpu();
    source->SyncFromGpu();
    SurfaceRect cut;
    int64_t px, py;
    if (FilterFrame(*source, rect, point, cut, px, py)) {
        int64_t dx, dy;
        FilterOffset(distance, angle, dx, dy);
        const std::vector<uint32_t> r = source->ReadRegion(cut.x, cut.y, cut.width, cut.height);
        const std::vector<uint32_t> blurred = FilterKernels::BoxBlur(r, cut.width, cut.height, blurX, blurY);
        std::vector<uint32_t> shadow(r.size());
        for (size_t i = 0; i < r.size(); ++i) {
            uint8_t a = FilterAlpha(PixelFormat::StoredA(blurred[i]), PixelFormat::StoredA(color), strength);
            if (inner) a = uint8_t(float(a) * (float(PixelFormat::StoredA(r[i])) / 255.0f));
            shadow[i] = WithAlpha(color, a);
        }
        const bool drawSource = !knockout && !hideObject;
        if (inner) {
            if (drawSource) CompositeAt(*this, px, py, cut.width, cut.height, r);
            CompositeAt(*this, px, py, cut.width, cut.height, shadow);
        } else {
            CompositeAt(*this, px + dx, py + dy, cut.width, cut.height, shadow);
            if (drawSource) CompositeAt(*this, px, py, cut.width, cut.height, r);
        }
    }
    NoteProcessorWrite();
}

void SwfBitmapSurface::ApplyBevel(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                  SurfacePoint point, uint32_t highlightColor, uint32_t shadowColor, float blurX,
                                  float blurY, float distance, float angle, float strength, bool knockout) {
    if (!source) return;
    SyncFromGpu();
    source->SyncFromGpu();
    SurfaceRect cut;
    int64_t px, py;
    if (FilterFrame(*source, rect, point, cut, px, py)) {
        int64_t dx, dy;
        FilterOffset(distance, angle, dx, dy);
        const std::vector<uint32_t> r = source->ReadRegion(cut.x, cut.y, cut.width, cut.height);
        const std::vector<uint32_t> blurred = FilterKernels::BoxBlur(r, cut.width, cut.height, blurX, blurY);
        const float s = std::isnan(strength) ? NAN : std::max(strength, 0.0f);
        std::vector<uint32_t> highlight(r.size()), shadow(r.size());
        auto alphaOf = [&](uint8_t colorAlpha, float a, float b) -> uint8_t {
            const float v = float(colorAlpha) / 255.0f * b * 255.0f * a;
            return v > 0.0f ? uint8_t(std::min(255.0f, v)) : 0;
        };
        for (size_t i = 0; i < r.size(); ++i) {
            const float a = float(PixelFormat::StoredA(r[i])) / 255.0f;
            const float b = float(PixelFormat::StoredA(blurred[i])) / 255.0f * s;
            highlight[i] = WithAlpha(highlightColor, alphaOf(PixelFormat::StoredA(highlightColor), a, b));
            shadow[i] = WithAlpha(shadowColor, alphaOf(PixelFormat::StoredA(shadowColor), a, b));
        }
        if (!knockout) CompositeAt(*this, px, py, cut.width, cut.height, r);
        CompositeAt(*this, px + dx, py + dy, cut.width, cut.height, highlight);
        CompositeAt(*this, px - dx, py - dy, cut.width, cut.height, shadow);
    }
    NoteProcessorWrite();
}

void SwfBitmapSurface::ApplyColorMatrix(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                        SurfacePoint point, const std::vector<float>& m) {
    if (!source || m.size() < 20) return;
    SyncFromGpu();
    source->SyncFromGpu();
    std::vector<uint32_t>& to = EnsurePixels();
    const std::vector<uint32_t>& from = source->EnsurePixels();
    const int64_t xs = rect.width < 0 ? int64_t(rect.x) + rect.width : rect.x;
    // Columns k and rows i with both the source and the destination pixel inside.
    const int64_t k0 = std::max({int64_t(0), -xs, -int64_t(point.x)});
    const int64_t k1 = std::min({int64_t(rect.width), int64_t(source->width) - xs, int64_t(width) - point.x});
    const int64_t i0 = std::max({int64_t(0), -int64_t(rect.y), -int64_t(point.y)});
    const int64_t i1 = std::min({int64_t(rect.height), int64_t(source->height) - rect.y, int64_t(height) - point.y});
    const bool sourceTransparent = source->transparent;
    for (int64_t i = i0; i < i1; ++i) {
        for (int64_t k = k0; k < k1; ++k) {
            const uint32_t word = from[StoredIndex(xs + k, rect.y + i, source->width, source->height)];
            float r, g, b, a;
            if (sourceTransparent && PixelFormat::StoredA(word) < 255) {
                const uint32_t argb = PixelFormat::RoundTripStored(word);
                r = float(argb >> 16 & 0xFF), g = float(argb >> 8 & 0xFF), b = float(argb & 0xFF), a = float(argb >> 24);
            } else {
                r = ByteOf(word, 0), g = ByteOf(word, 1), b = ByteOf(word, 2), a = ByteOf(word, 3);
            }
            const uint8_t red = Limit(r * m[0] + g * m[1] + b * m[2] + a * m[3] + m[4]);
            const uint8_t green = Limit(r * m[5] + g * m[6] + b * m[7] + a * m[8] + m[9]);
            const uint8_t blue = Limit(r * m[10] + g * m[11] + b * m[12] + a * m[13] + m[14]);
            const uint8_t alpha = transparent ? Limit(r * m[15] + g * m[16] + b * m[17] + a * m[18] + m[19]) : 255;
            to[StoredIndex(point.x + k, point.y + i, width, height)] = PixelFormat::MakeStored(red, green, blue, alpha);
        }
    }
    NoteProcessorWrite();
}

void SwfBitmapSurface::ApplyConvolution(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                        SurfacePoint point, const std::vector<float>& matrix, int32_t mx, int32_t my,
                                        float divisor, float bias, bool preserveAlpha, bool clamp) {
    if (!source || mx <= 0 || my <= 0) return;
    if (divisor == 0.0f) divisor = 1.0f;
    SyncFromGpu();
    source->SyncFromGpu();
    std::vector<uint32_t> copy;
    if (source.get() == this) copy = EnsurePixels();
    std::vector<uint32_t>& to = EnsurePixels();
    const std::vector<uint32_t>& from = source.get() == this ? copy : source->EnsurePixels();
    const int32_t sw = source->width, sh = source->height;
    const int64_t hx = mx / 2, hy = my / 2;
    const int64_t length = int64_t(matrix.size());
    const int64_t xs = std::min<int64_t>(rect.x, int64_t(rect.x) + rect.width);
    const int64_t ys = std::min<int64_t>(rect.y, int64_t(rect.y) + rect.height);
    const int64_t rw = std::abs(int64_t(rect.width)), rh = std::abs(int64_t(rect.height));
    const int64_t u0 = std::max<int64_t>(0, -int64_t(point.x)), u1 = std::min<int64_t>(rw, int64_t(width) - point.x);
    const int64_t t0 = std::max<int64_t>(0, -int64_t(point.y)), t1 = std::min<int64_t>(rh, int64_t(height) - point.y);
    for (int64_t t = t0; t < t1; ++t) {
        for (int64_t u = u0; u < u1; ++u) {
            const int64_t cx = u + xs, cy = t + ys;
            // The taps in use form a block of matrix rows and columns: all of them when
            // clamping, else those inside the source. Its last tap has the highest index.
            int64_t iBegin = 0, iEnd = my, jBegin = 0, jEnd = mx;
            if (!clamp) {
                iBegin = std::max<int64_t>(0, hy - cy), iEnd = std::min<int64_t>(my, hy - cy + sh);
                jBegin = std::max<int64_t>(0, hx - cx), jEnd = std::min<int64_t>(mx, hx - cx + sw);
            }
            float sums[4] = {0, 0, 0, 0};
            if (iBegin < iEnd && jBegin < jEnd) {
                if (int64_t(mx) * (iEnd - 1) + (jEnd - 1) >= length) {
                    throw IndexOutOfRangeException(ExceptionText::IndexOutOfRange);
                }
                for (int64_t i = iBegin; i < iEnd; ++i) {
                    const int64_t sy = std::clamp<int64_t>(cy + i - hy, 0, sh - 1);
                    for (int64_t j = jBegin; j < jEnd; ++j) {
                        const int64_t sx = std::clamp<int64_t>(cx + j - hx, 0, sw - 1);
                        const uint32_t word = from[StoredIndex(sx, sy, sw, sh)];
                        const float f = matrix[size_t(int64_t(mx) * i + j)];
                        for (int c = 0; c < 4; ++c) sums[c] += float(ByteOf(word, c)) * f;
                    }
                }
            }
            const uint8_t red = Limit(sums[0] / divisor + bias);
            const uint8_t green = Limit(sums[1] / divisor + bias);
            const uint8_t blue = Limit(sums[2] / divisor + bias);
            uint8_t alpha = 255;
            if (transparent) {
                if (preserveAlpha) {
                    const bool inside = cx >= 0 && cy >= 0 && cx < sw && cy < sh;
                    alpha = inside ? PixelFormat::StoredA(from[StoredIndex(cx, cy, sw, sh)]) : 0;
                } else {
                    alpha = Limit(sums[3] / divisor + bias);
                }
            }
            to[StoredIndex(point.x + u, point.y + t, width, height)] = PixelFormat::MakeStored(red, green, blue, alpha);
        }
    }
    NoteProcessorWrite();
}

void SwfBitmapSurface::ApplyFilterThroughRenderer(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                                  SurfacePoint point, const std::shared_ptr<DisplayFilter>& filter,
                                                  const DrawHook& drawHook) {
    if (!source || !filter || !drawHook) return;
    const int64_t left = std::min<int64_t>(rect.x, int64_t(rect.x) + rect.width);
    const int64_t top = std::min<int64_t>(rect.y, int64_t(rect.y) + rect.height);
    const int64_t cl = std::max<int64_t>(left, 0), ct = std::max<int64_t>(top, 0);
    const int64_t w = std::min<int64_t>(std::max<int64_t>(rect.x, int64_t(rect.x) + rect.width), source->width) - cl;
    const int64_t h = std::min<int64_t>(std::max<int64_t>(rect.y, int64_t(rect.y) + rect.height), source->height) - ct;
    if (w <= 0 || h <= 0) return;
    auto scratch = std::make_shared<SwfBitmapSurface>(int32_t(w), int32_t(h), source->transparent, 0);
    scratch->CopyPixelsMasked(source, {int32_t(cl), int32_t(ct), int32_t(w), int32_t(h)}, {0, 0}, nullptr, {}, false);
    auto target = std::make_shared<SwfBitmapSurface>(int32_t(w), int32_t(h), transparent,
                                                     transparent ? 0u : 0xFF000000u);
    const GcRoot<BitmapObject> bitmap(BitmapObject::Create());
    bitmap->SetSurface(scratch);
    bitmap->smoothing = false;
    bitmap->filters = {filter};
    const GcRoot<DisplayObjectContainer> holder(GcNew<DisplayObjectContainer>());
    holder->AddChild(bitmap.Get());
    drawHook(holder.Get(), target, SwfMatrix{}, ColorTransform{});
    // Past the 32-bit range no pixel lands anyway; the copy still ends the write.
    const int64_t px = std::clamp<int64_t>(int64_t(point.x) + cl - left, INT32_MIN, INT32_MAX);
    const int64_t py = std::clamp<int64_t>(int64_t(point.y) + ct - top, INT32_MIN, INT32_MAX);
    CopyPixelsMasked(target, {0, 0, int32_t(w), int32_t(h)}, {int32_t(px), int32_t(py)}, nullptr, {}, false);
    holder->RemoveChild(bitmap.Get());
}
