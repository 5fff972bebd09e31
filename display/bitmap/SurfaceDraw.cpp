// One surface drawn into another through a matrix, a colour transform, a blend mode,
// a clip and optional smoothing (BitmapData.draw of a BitmapData), and the alpha mask
// of the "alpha" and "erase" blend modes.
//
// This is the processor path, the reference that the GPU blit program follows; the
// blit itself is not wired here yet, so every draw runs on the processor.

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/core/ProcessorInfo.h"
#include "base/threading/SwfParallel.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/object/DisplayTypes.h"

namespace {

std::atomic<uint64_t> drawCount{0};

// Rows of one draw go to helper threads from this many destination pixels on.
constexpr int64_t ParallelDrawPixels = 2048;

// Pixel centres within this distance of a source edge follow the tie rule.
constexpr double EdgeEpsilon = 1.0 / 4096.0;

inline int32_t ToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return int32_t(value);
}

// Moving right on screen (or, when that keeps the source coordinate, moving down)
// enters the image across the edge: the left-and-top fill rule.
inline bool EdgeTieRule(double p, double q) {
    return p > EdgeEpsilon || (std::fabs(p) <= EdgeEpsilon && q > 0);
}

inline uint8_t TransformChannel(uint8_t c, float multiplier, float offset) {
    const float v = float(c) * multiplier + offset * 255.0f;
    return v > 0.0f ? (v >= 255.0f ? 255 : uint8_t(v)) : 0;
}

}  // namespace

uint64_t SwfBitmapSurface::DrawCount() { return drawCount.load(std::memory_order_relaxed); }

void SwfBitmapSurface::ResetDrawCount() { drawCount.store(0, std::memory_order_relaxed); }

uint8_t SwfBitmapSurface::StoredStraight(int32_t p, int32_t a) {
    p = std::min(p, 255);
    if (a >= 255) return uint8_t(std::max(p, 0));
    if (a <= 0 || p <= 0) return 0;
    return StoredStraightTable[size_t(a) * 256 + size_t(p)];
}

uint8_t SwfBitmapSurface::BlendChannel(uint8_t s, uint8_t d, uint8_t as8, uint8_t ad8, uint8_t ao, uint8_t mode) {
    const double sp = Premultiplied(s, as8) / 255.0, dp = Premultiplied(d, ad8) / 255.0;
    const double as = as8 / 255.0, ad = ad8 / 255.0;
    const double cs = as8 > 0 ? sp / as : 0.0, cb = ad8 > 0 ? dp / ad : 0.0;
    double r;
    switch (mode) {
    case 0:
    case 1:
    case 2:
        r = dp * (1 - as) + sp;
        break;
    case 4:
        r = dp * (1 - sp) + sp;
        break;
    case 8:
        r = std::min(dp + sp, 1.0);
        break;
    case 9:
        r = std::max(dp - sp, 0.0);
        break;
    default: {
        double b;
        switch (mode) {
        case 3: b = cb * cs; break;
        case 5: b = std::max(cb, cs); break;
        case 6: b = std::min(cb, cs); break;
        case 7: b = std::fabs(cs - cb); break;
        case 10: b = 1 - cb; break;
        case 13: b = cb <= 0.5 ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb); break;
        case 14: b = cs <= 0.5 ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb); break;
        default: b = cs; break;
        }
        r = (1 - ad) * sp + (1 - as) * dp + ad * as * b;
        break;
    }
    }
    int32_t q = int32_t(std::clamp(r * 255 + 0.5, 0.0, 255.0));
    q = std::min(q, int32_t(ao));
    if (ao >= 255) return uint8_t(q);
    if (ao == 0 || q <= 0) return 0;
    return StoredStraightTable[size_t(ao) * 256 + size_t(q)];
}

uint32_t SwfBitmapSurface::SampleBilinear(const uint32_t* pixels, int32_t w, int32_t h, double u, double v) {
    const double fu = u - 0.5, fv = v - 0.5;
    const int32_t iu = ToInt32(std::floor(fu)), iv = ToInt32(std::floor(fv));
    const double tu = fu - iu, tv = fv - iv;
    const int64_t c0 = std::clamp<int64_t>(iu, 0, w - 1), c1 = std::clamp<int64_t>(int64_t(iu) + 1, 0, w - 1);
    const int64_t r0 = std::clamp<int64_t>(iv, 0, h - 1), r1 = std::clamp<int64_t>(int64_t(iv) + 1, 0, h - 1);
    auto at = [&](int64_t c, int64_t r) { return pixels[size_t(c + (h - 1 - r) * w)]; };
    const uint32_t taps[4] = {at(c0, r0), at(c1, r0), at(c0, r1), at(c1, r1)};
    const double weights[4] = {PixelFormat::StoredA(taps[0]) * (1 - tu) * (1 - tv),
                               PixelFormat::StoredA(taps[1]) * tu * (1 - tv),
                               PixelFormat::StoredA(taps[2]) * (1 - tu) * tv, PixelFormat::StoredA(taps[3]) * tu * tv};
    const double total = weights[0] + weights[1] + weights[2] + weights[3];
    if (!(total > 0)) return 0;
    uint8_t channels[3];
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) sum += double(taps[k] >> (8 * c) & 0xFF) * weights[k];
        channels[c] = uint8_t(std::clamp(sum / total + 0.5, 0.0, 255.0));
    }
    return PixelFormat::MakeStored(channels[0], channels[1], channels[2],
                                   uint8_t(std::clamp(total + 0.5, 0.0, 255.0)));
}

void SwfBitmapSurface::DrawSurfaceAvm2(const std::shared_ptr<SwfBitmapSurface>& source, const SwfMatrix& matrix,
                                       const ColorTransform& colorTransform, SwfBlendMode blendMode,
                                       const std::optional<SurfaceClip>& clip, bool smoothing) {
    const uint8_t mode = uint8_t(blendMode);
    if (!source || mode == 11 || mode == 12) return;
    double tx = double(matrix.tx * 0.05f), ty = double(matrix.ty * 0.05f);
    const double a = matrix.a, b = matrix.b, c = matrix.c, d = matrix.d;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || !std::isfinite(tx) ||
        !std::isfinite(ty)) {
        return;
    }
    const double det = d * a - c * b;
    if (!std::isfinite(det) || det == 0) return;
    const bool linearIdentity = a == 1 && b == 0 && c == 0 && d == 1;
    const bool snapped = linearIdentity && mode <= 2;
    if (snapped) {
        tx = std::floor(tx);
        ty = std::floor(ty);
    }
    const double sw = source->width, sh = source->height;
    const double xs[4] = {tx, sw * a + tx, sw * a + sh * c + tx, sh * c + tx};
    const double ys[4] = {ty, sw * b + ty, sw * b + sh * d + ty, sh * d + ty};
    double left = std::max(0.0, *std::min_element(xs, xs + 4));
    double right = std::min(double(width), *std::max_element(xs, xs + 4));
    double top = std::max(0.0, *std::min_element(ys, ys + 4));
    double bottom = std::min(double(height), *std::max_element(ys, ys + 4));
    if (clip) {
        double cx = clip->x, cy = clip->y, cw = clip->width, ch = clip->height;
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(cw) || !std::isfinite(ch) || !(cw > 0) ||
            !(ch > 0)) {
            return;
        }
        if (snapped) {
            cx = std::floor(cx), cy = std::floor(cy), cw = std::ceil(cw), ch = std::ceil(ch);
        }
        left = std::max(left, cx);
        right = std::min(right, cx + cw);
        top = std::max(top, cy);
        bottom = std::min(bottom, cy + ch);
    }
    if (!(left < right) || !(top < bottom)) return;
    const int32_t x0 = std::max(0, ToInt32(std::floor(left))), y0 = std::max(0, ToInt32(std::floor(top)));
    const int32_t x1 = std::min(width, ToInt32(std::ceil(right))), y1 = std::min(height, ToInt32(std::ceil(bottom)));
    drawCount.fetch_add(1, std::memory_order_relaxed);
    const bool exactCopy = linearIdentity && tx == std::floor(tx) && ty == std::floor(ty);

    source->SyncFromGpu();
    SyncFromGpu();
    const bool knownOpaque = alphaKnownOpaque;
    std::vector<uint32_t>& to = EnsurePixels();
    std::vector<uint32_t> copy;
    if (source.get() == this) copy = to;
    const uint32_t* from = source.get() == this ? copy.data() : source->EnsurePixels().data();
    const int32_t W = source->width, H = source->height;
    const bool identityTransform = colorTransform.IsIdentity();
    const bool nearest = !smoothing || exactCopy;
    const double ia = a / det, ib = b / det, ic = c / det, id = d / det;
    const bool tieLeft = EdgeTieRule(id, -ic), tieRight = EdgeTieRule(-id, ic);
    const bool tieTop = EdgeTieRule(-ib, ia), tieBottom = EdgeTieRule(ib, -ia);
    std::atomic<bool> written{false};

    auto row = [&](int32_t y) {
        bool wrote = false;
        uint32_t* line = to.data() + size_t(int64_t(height - 1 - y) * width);
        const double dy = y + 0.5 - ty;
        for (int32_t x = x0; x < x1; ++x) {
            const double dx = x + 0.5 - tx;
            const double u = dx * id - dy * ic;
            const double v = -dx * ib + dy * ia;
            if (u <= EdgeEpsilon ? !(u >= -EdgeEpsilon && tieLeft) : (u >= W - EdgeEpsilon && !(u <= W + EdgeEpsilon && tieRight))) {
                continue;
            }
            if (v <= EdgeEpsilon ? !(v >= -EdgeEpsilon && tieTop) : (v >= H - EdgeEpsilon && !(v <= H + EdgeEpsilon && tieBottom))) {
                continue;
            }
            uint32_t s;
            if (nearest) {
                const int64_t column = std::clamp<int64_t>(ToInt32(u), 0, W - 1);
                const int64_t rowIndex = std::clamp<int64_t>(ToInt32(v), 0, H - 1);
                s = from[size_t(column + (H - 1 - rowIndex) * W)];
            } else {
                s = SampleBilinear(from, W, H, u, v);
            }
            if (!identityTransform) {
                s = PixelFormat::MakeStored(
                    TransformChannel(PixelFormat::StoredR(s), colorTransform.redMultiplier, colorTransform.redOffset),
                    TransformChannel(PixelFormat::StoredG(s), colorTransform.greenMultiplier, colorTransform.greenOffset),
                    TransformChannel(PixelFormat::StoredB(s), colorTransform.blueMultiplier, colorTransform.blueOffset),
                    TransformChannel(PixelFormat::StoredA(s), colorTransform.alphaMultiplier, colorTransform.alphaOffset));
            }
            const uint8_t as = PixelFormat::StoredA(s);
            if (as == 0) continue;
            uint32_t& dst = line[x];
            uint8_t ad = PixelFormat::StoredA(dst);
            wrote = true;
            if (as == 255) {
                if (ad == 255 && mode == 8) {
                    auto add = [](uint32_t p, uint32_t q) { return uint8_t(std::min<uint32_t>(p + q, 255)); };
                    dst = PixelFormat::MakeStored(add(PixelFormat::StoredR(s), PixelFormat::StoredR(dst)),
                                                  add(PixelFormat::StoredG(s), PixelFormat::StoredG(dst)),
                                                  add(PixelFormat::StoredB(s), PixelFormat::StoredB(dst)), 255);
                    continue;
                }
                if (mode <= 2) {
                    dst = s;
                    continue;
                }
            }
            uint8_t ao = 255;
            if (transparent) {
                const double out = (ad / 255.0 * (1 - as / 255.0) + as / 255.0) * 255 + 0.5;
                ao = uint8_t(std::clamp(out, 0.0, 255.0));
                if (ao == 0) {
                    dst = 0;
                    continue;
                }
            } else {
                ad = 255;
            }
            dst = PixelFormat::MakeStored(
                BlendChannel(PixelFormat::StoredR(s), PixelFormat::StoredR(dst), as, ad, ao, mode),
                BlendChannel(PixelFormat::StoredG(s), PixelFormat::StoredG(dst), as, ad, ao, mode),
                BlendChannel(PixelFormat::StoredB(s), PixelFormat::StoredB(dst), as, ad, ao, mode), ao);
        }
        if (wrote) written.store(true, std::memory_order_relaxed);
    };
    if (x0 < x1 && y0 < y1) {
        const int64_t area = int64_t(y1 - y0) * (x1 - x0);
        if (area >= ParallelDrawPixels && ProcessorCount() >= 2) {
            SwfParallel::For(y1 - y0, SwfParallel::RecommendedThreads(), [&](int k) { row(y0 + k); });
        } else {
            for (int32_t y = y0; y < y1; ++y) row(y);
        }
    }
    if (written.load()) {
        gpuResident = false;
        MarkPixelsChanged();
        alphaKnownOpaque = knownOpaque;
        ++version;
    }
}

void SwfBitmapSurface::ApplyAlphaMask(const std::shared_ptr<SwfBitmapSurface>& mask, bool erase) {
    if (!mask || !transparent || mask->width != width || mask->height != height) return;
    mask->SyncFromGpu();
    SyncFromGpu();
    const std::vector<uint32_t>& m = mask->EnsurePixels();
    std::vector<uint32_t>& words = EnsurePixels();
    bool handled = false;
    for (size_t i = 0; i < words.size(); ++i) {
        uint32_t alpha = PixelFormat::StoredA(m[i]);
        if (erase) alpha = 255 - alpha;
        const uint32_t a = PixelFormat::StoredA(words[i]);
        if (alpha == 255 || a == 0) continue;
        handled = true;
        const uint32_t na = (alpha * a + 127) / 255;
        if (na == 0) {
            words[i] = 0;
            continue;
        }
        auto channel = [&](uint8_t c) -> uint8_t {
            const uint32_t q = (alpha * Premultiplied(c, a) + 127) / 255;
            return q == 0 ? 0 : StoredStraightTable[na * 256 + q];
        };
        words[i] = PixelFormat::MakeStored(channel(PixelFormat::StoredR(words[i])), channel(PixelFormat::StoredG(words[i])),
                                           channel(PixelFormat::StoredB(words[i])), uint8_t(na));
    }
    if (handled) {
        NoteProcessorWrite();
    }
}
