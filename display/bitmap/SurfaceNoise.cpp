// The two noise fills of BitmapData: independent random values (Noise) and fractal or
// turbulent Perlin noise (PerlinNoise).
//
// Scripts rely on the images being the same for the same seed, so the generator, the
// order of its draws and every rounding step are fixed. The Perlin generator is the
// turbulence function of SVG's feTurbulence with four gradient sets (one per output
// channel), per-octave offsets and channel selection. The last Perlin result is
// cached: games often regenerate the same texture every frame.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/core/Exception.h"
#include "base/core/ProcessorInfo.h"
#include "base/threading/SwfParallel.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/bitmap/SwfBitmapSurface.h"

namespace {

constexpr int64_t RandomModulus = 2147483647;

// The minimal standard generator; exact in 64 bits for states below the modulus.
inline int64_t NextRandom(int64_t state) { return state * 16807 % RandomModulus; }

// 32-bit signed results of wrapping arithmetic, as the lattice's stitch limits use.
inline int32_t Wrap32(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// A double to a 32-bit integer by truncation; INT32_MIN for NaN or out of range.
inline int32_t ToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return int32_t(value);
}

struct Gradient {
    double x;
    double y;
};

struct PerlinLattice {
    int32_t permutation[514];
    Gradient gradient[4][514];

    explicit PerlinLattice(int64_t seed) {
        if (seed < 1) seed = 1 - (seed % 2147483646);
        seed = std::min<int64_t>(seed, 2147483646);
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < 256; ++i) {
                permutation[i] = i;
                seed = NextRandom(seed);
                const int64_t a = seed;
                seed = NextRandom(seed);
                const int64_t b = seed;
                const double gx = double((a % 512) - 256) / 256.0;
                const double gy = double((b % 512) - 256) / 256.0;
                double length = std::sqrt(gx * gx + gy * gy);
                if (length == 0) length = 1;
                gradient[k][i] = {gx / length, gy / length};
            }
        }
        for (int i = 255; i >= 1; --i) {
            seed = NextRandom(seed);
            std::swap(permutation[i], permutation[seed % 256]);
        }
        for (int i = 0; i < 258; ++i) {
            permutation[256 + i] = permutation[i];
            for (int k = 0; k < 4; ++k) gradient[k][256 + i] = gradient[k][i];
        }
    }
};

struct PerlinOctaves {
    double fx = 0;
    double fy = 0;
    int32_t count = 0;
    bool stitch = false;
    std::vector<double> offsetX, offsetY, multiplier;
    std::vector<int32_t> stitchWidth, stitchHeight, wrapX, wrapY;

    static double StitchFrequency(double f, int32_t size) {
        if (f == 0 || size == 0) return f;
        const double lo = std::floor(f * size) / size;
        const double hi = std::ceil(f * size) / size;
        return lo != 0 && hi / f > f / lo ? lo : hi;
    }
};

// One lattice coordinate of an octave: the two permuted cell indices' inputs, the
// fraction and its smoothed weight.
struct Axis {
    int32_t i0;
    int32_t i1;
    double r;
    double s;
};

inline Axis LatticeAxis(double t, bool stitch, int32_t size, int32_t wrap) {
    Axis axis;
    const int32_t whole = ToInt32(t);
    axis.r = t - whole;
    int32_t i0 = whole, i1 = Wrap32(int64_t(whole) + 1);
    if (stitch) {
        if (i0 >= wrap) i0 = Wrap32(int64_t(i0) - size);
        if (i1 >= wrap) i1 = Wrap32(int64_t(i1) - size);
    }
    axis.i0 = i0 & 255;
    axis.i1 = i1 & 255;
    axis.s = (3.0 - 2.0 * axis.r) * (axis.r * axis.r);
    return axis;
}

inline double Noise2(const PerlinLattice& lattice, int k, const Axis& x, const Axis& y) {
    const int32_t* p = lattice.permutation;
    const Gradient* g = lattice.gradient[k];
    const int32_t a0 = p[x.i0], a1 = p[x.i1];
    const int32_t b00 = p[a0 + y.i0], b10 = p[a1 + y.i0], b01 = p[a0 + y.i1], b11 = p[a1 + y.i1];
    const double u = x.r * g[b00].x + y.r * g[b00].y;
    const double v = (x.r - 1) * g[b10].x + y.r * g[b10].y;
    const double a = u + x.s * (v - u);
    const double u2 = x.r * g[b01].x + (y.r - 1) * g[b01].y;
    const double v2 = (x.r - 1) * g[b11].x + (y.r - 1) * g[b11].y;
    const double b = u2 + x.s * (v2 - u2);
    return a + y.s * (b - a);
}

inline uint32_t PackChannel(double x, bool fractal) {
    const double y = fractal ? (x * 255 + 255 + 0.5) * 0.5 : x * 255 + 0.5;
    if (!(y > 0)) return 0;
    if (y >= 255) return 255;
    return uint32_t(y);
}

struct PerlinRequest {
    int32_t width;
    int32_t height;
    bool transparent;
    double baseX;
    double baseY;
    int32_t octaves;
    int64_t seed;
    bool stitch;
    bool fractal;
    int32_t channelOptions;
    bool grayscale;
    std::vector<std::pair<float, float>> offsets;

    bool operator==(const PerlinRequest& o) const {
        return width == o.width && height == o.height && transparent == o.transparent && baseX == o.baseX &&
               baseY == o.baseY && octaves == o.octaves && seed == o.seed && stitch == o.stitch &&
               fractal == o.fractal && channelOptions == o.channelOptions && grayscale == o.grayscale &&
               offsets == o.offsets;
    }
};

// From octave 1024 on the octave multiplier 2^l is infinite: the lattice coordinates
// stop being numbers, and each further octave adds NaN or nothing to a sum that is
// already NaN. Script octave counts are cut here so a huge count cannot stall a call.
constexpr int32_t PerlinMaxOctaves = 1100;

// Images up to this many pixels are kept for the next identical request.
constexpr int64_t PerlinCacheMaxPixels = 4194304;
// Rows go to helper threads from this many pixels on.
constexpr int64_t PerlinParallelPixels = 4096;

struct PerlinCache {
    std::mutex mutex;
    bool valid = false;
    PerlinRequest request{};
    std::vector<uint32_t> argb;
};

PerlinCache& Cache() {
    static PerlinCache cache;
    return cache;
}

std::vector<uint32_t> PerlinNoiseArgb(const PerlinRequest& q) {
    const PerlinLattice lattice(q.seed);
    PerlinOctaves o;
    o.fx = q.baseX != 0 ? 1.0 / std::fabs(q.baseX) : 0.0;
    o.fy = q.baseY != 0 ? 1.0 / std::fabs(q.baseY) : 0.0;
    o.count = std::clamp(q.octaves, 0, PerlinMaxOctaves);
    o.stitch = q.stitch;
    int32_t stitchW = 0, stitchH = 0, wrapX = 0, wrapY = 0;
    if (q.stitch) {
        o.fx = PerlinOctaves::StitchFrequency(o.fx, q.width);
        o.fy = PerlinOctaves::StitchFrequency(o.fy, q.height);
        stitchW = ToInt32(o.fx * q.width + 0.5);
        stitchH = ToInt32(o.fy * q.height + 0.5);
        wrapX = Wrap32(int64_t(stitchW) + 4096);
        wrapY = Wrap32(int64_t(stitchH) + 4096);
    }
    for (int32_t l = 0; l < o.count; ++l) {
        const bool present = size_t(l) < q.offsets.size();
        o.offsetX.push_back(present ? double(q.offsets[size_t(l)].first) : 0.0);
        o.offsetY.push_back(present ? double(q.offsets[size_t(l)].second) : 0.0);
        o.multiplier.push_back(std::ldexp(1.0, std::min(l, 2000)));
        o.stitchWidth.push_back(stitchW);
        o.stitchHeight.push_back(stitchH);
        o.wrapX.push_back(wrapX);
        o.wrapY.push_back(wrapY);
        if (q.stitch) {
            stitchW = Wrap32(int64_t(stitchW) * 2);
            stitchH = Wrap32(int64_t(stitchH) * 2);
            wrapX = Wrap32(int64_t(wrapX) * 2 - 4096);
            wrapY = Wrap32(int64_t(wrapY) * 2 - 4096);
        }
    }
    // Slots: the computed channels, each using the gradient set of its slot number.
    // Order of the slot table: red, green, blue, alpha; -1 for a channel without one.
    int slot[4] = {-1, -1, -1, -1};
    int computed = 0;
    if (q.grayscale) {
        slot[0] = slot[1] = slot[2] = 0;
        computed = 1;
        if (q.channelOptions & 8) slot[3] = computed++;
    } else {
        for (int c = 0; c < 4; ++c) {
            if (q.channelOptions & (1 << c)) slot[c] = computed++;
        }
    }

    std::vector<uint32_t> out(size_t(q.width) * size_t(q.height));
    auto row = [&](int32_t y) {
        double sums[4];
        for (int32_t x = 0; x < q.width; ++x) {
            sums[0] = sums[1] = sums[2] = sums[3] = 0;
            for (int32_t l = 0; l < o.count; ++l) {
                const double m = o.multiplier[size_t(l)];
                const Axis ax = LatticeAxis((x + o.offsetX[size_t(l)]) * o.fx * m + 4096, o.stitch,
                                            o.stitchWidth[size_t(l)], o.wrapX[size_t(l)]);
                const Axis ay = LatticeAxis((y + o.offsetY[size_t(l)]) * o.fy * m + 4096, o.stitch,
                                            o.stitchHeight[size_t(l)], o.wrapY[size_t(l)]);
                for (int k = 0; k < computed; ++k) {
                    const double n = Noise2(lattice, k, ax, ay);
                    sums[k] += (q.fractal ? n : std::fabs(n)) / m;
                }
            }
            uint32_t channels[4];
            for (int c = 0; c < 4; ++c) {
                const double value = slot[c] >= 0 ? sums[slot[c]] : (c == 3 ? 1.0 : -1.0);
                channels[c] = PackChannel(value, q.fractal);
            }
            if (!q.transparent) channels[3] = 255;
            out[size_t(y) * size_t(q.width) + size_t(x)] =
                channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
        }
    };
    const int64_t pixels = int64_t(q.width) * q.height;
    if (pixels >= PerlinParallelPixels && ProcessorCount() >= 2) {
        SwfParallel::For(q.height, SwfParallel::RecommendedThreads(), [&](int y) { row(y); });
    } else {
        for (int32_t y = 0; y < q.height; ++y) row(y);
    }
    return out;
}

}  // namespace

void SwfBitmapSurface::ClearPerlinNoiseCache() {
    PerlinCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.valid = false;
    std::vector<uint32_t>().swap(cache.argb);
}

void SwfBitmapSurface::Noise(int32_t seed, uint8_t low, uint8_t high, int32_t channelOptions, bool grayscale) {
    int64_t state = seed > 0 ? int64_t(seed) : 1 - int64_t(seed);
    // A range read as unsigned: a negative one leaves every value at low + state.
    const int32_t range = int32_t(high) - int32_t(low) + 1;
    auto draw = [&]() -> uint8_t {
        state = NextRandom(state);
        if (range == 0) throw DotNet::DivideByZeroException(ExceptionText::DivideByZero);
        return uint8_t(int64_t(low) + int64_t(uint64_t(state) % uint64_t(uint32_t(range))));
    };
    SyncFromGpu();
    std::vector<uint32_t>& words = EnsurePixels();
    const bool drawAlpha = transparent && (channelOptions & 8) != 0;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* line = words.data() + size_t(int64_t(height - 1 - y) * width);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t r = 0, g = 0, b = 0;
            if (grayscale) {
                r = g = b = draw();
            } else {
                if (channelOptions & 1) r = draw();
                if (channelOptions & 2) g = draw();
                if (channelOptions & 4) b = draw();
            }
            const uint8_t a = drawAlpha ? draw() : 255;
            line[x] = PixelFormat::MakeStored(r, g, b, a);
            // Each pixel is its own write, so an exception leaves a consistent surface.
            MarkPixelsChanged();
            ++version;
        }
    }
}

void SwfBitmapSurface::PerlinNoise(double baseX, double baseY, int32_t octaves, int64_t seed, bool stitch,
                                   bool fractal, int32_t channelOptions, bool grayscale,
                                   const std::vector<std::pair<float, float>>& offsets) {
    static std::once_flag registered;
    std::call_once(registered, [] { BitmapSurfaces::SetNoiseCacheClear(&SwfBitmapSurface::ClearPerlinNoiseCache); });
    PerlinRequest request{width, height, transparent, baseX, baseY, octaves, seed, stitch, fractal,
                          channelOptions, grayscale, {}};
    // Only the offsets of octaves that run matter, and script arrays may be long.
    request.offsets.assign(offsets.begin(), offsets.begin() + std::min<int64_t>(int64_t(offsets.size()),
                                                                                 std::max(0, octaves)));
    std::vector<uint32_t> argb;
    PerlinCache& cache = Cache();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.valid && cache.request == request) argb = cache.argb;
    }
    if (argb.empty()) {
        argb = PerlinNoiseArgb(request);
        if (PixelCount() <= PerlinCacheMaxPixels) {
            std::lock_guard lock(cache.mutex);
            cache.valid = true;
            cache.request = request;
            cache.argb = argb;
        }
    }
    SyncFromGpu();
    std::vector<uint32_t>& words = EnsurePixels();
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* line = words.data() + size_t(int64_t(height - 1 - y) * width);
        const uint32_t* in = argb.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v = in[x];
            const uint8_t r = uint8_t(v >> 16), g = uint8_t(v >> 8), b = uint8_t(v);
            if (transparent) {
                const StoredBytes s = PixelFormat::UnpremultiplyPixel(r, g, b, uint8_t(v >> 24));
                line[x] = PixelFormat::MakeStored(s.r, s.g, s.b, s.a);
            } else {
                line[x] = PixelFormat::MakeStored(r, g, b, 255);
            }
        }
    }
    MarkPixelsChanged();
    ++version;
}
