#include "display/bitmap/PixelFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<uint8_t, 65536> BuildPremultiplyTable() {
    std::array<uint8_t, 65536> table{};
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c < 256; ++c) {
            table[a * 256 + c] = a == 255 ? uint8_t(c) : uint8_t((a * c + 127) / 255);
        }
    }
    return table;
}

constexpr uint8_t StoredStraightEntry(uint32_t a, uint32_t c) {
    if (a == 0 || c == 0) return 0;
    if (a == 255) return uint8_t(c);
    const uint32_t straight = (255 * c + a - 128) / a;
    return uint8_t(straight > 255 ? 255 : straight);
}

constexpr std::array<uint8_t, 65536> BuildStoredStraightTable() {
    std::array<uint8_t, 65536> table{};
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c < 256; ++c) table[a * 256 + c] = StoredStraightEntry(a, c);
    }
    return table;
}

}  // namespace

// constexpr: constant initialisation, so the tables exist before any static
// initialiser of another file could read them.
constexpr std::array<uint8_t, 65536> PremultiplyTable = BuildPremultiplyTable();
constexpr std::array<uint8_t, 65536> StoredStraightTable = BuildStoredStraightTable();

constexpr std::array<uint32_t, 256> ReciprocalTable = {
    0, 16678912, 8339456, 5559638, 4169728, 3335783, 2779819, 2386603, 2086230, 1855488, 1667892, 1518251, 1391151, 1285234, 1193302, 1111928,  // 0..15
    1043895, 981113, 927744, 879275, 834621, 795535, 759126, 726358, 695839, 668183, 642538, 618737, 596651, 576171, 555964, 538706,  // 16..31
    522104, 506319, 490557, 477321, 464038, 451353, 439544, 428244, 417582, 407500, 397768, 388535, 379630, 371117, 363179, 355235,  // 32..47
    348050, 340965, 334052, 327038, 321269, 315077, 309159, 303586, 298189, 293092, 287981, 283080, 278251, 273892, 269268, 265179,  // 48..63
    261087, 256971, 253160, 249322, 245508, 242164, 238575, 235245, 231859, 228848, 225785, 222712, 219616, 216827, 213985, 211432,  // 64..79
    208835, 206075, 203750, 201196, 198895, 196223, 194301, 191987, 189686, 187636, 185559, 183426, 181453, 179444, 177638, 175855,  // 80..95
    174054, 171948, 170489, 168695, 166889, 165365, 163519, 162045, 160508, 158970, 157429, 156150, 154610, 153081, 151803, 150511,  // 96..111
    148986, 147709, 146420, 145116, 143868, 142586, 141545, 140277, 139194, 137957, 136954, 135676, 134652, 133621, 132604, 131577,  // 112..127
    130552, 129527, 128508, 127476, 126451, 125432, 124670, 123645, 122818, 121847, 121082, 120060, 119288, 118263, 117502, 116720,  // 128..143
    115967, 115195, 114424, 113655, 112893, 112125, 111356, 110563, 109811, 109048, 108287, 107766, 107004, 106236, 105724, 104953,  // 144..159
    104434, 103676, 102904, 102375, 101879, 101119, 100604, 99834, 99321, 98813, 98112, 97533, 97019, 96509, 95994, 95486,  // 160..175
    94713, 94185, 93689, 93179, 92667, 92149, 91643, 91129, 90621, 90068, 89597, 89342, 88829, 88318, 87804, 87294,  // 176..191
    87034, 86523, 85994, 85499, 85245, 84732, 84222, 83956, 83450, 82937, 82685, 82173, 81840, 81405, 80889, 80638,  // 192..207
    80127, 79862, 79354, 79103, 78590, 78332, 78077, 77565, 77308, 76795, 76541, 76284, 75766, 75518, 75262, 74748,  // 208..223
    74493, 74238, 73691, 73470, 73214, 72959, 72447, 72189, 71935, 71671, 71166, 70911, 70651, 70399, 70140, 69886,  // 224..239
    69615, 69116, 68861, 68603, 68350, 68093, 67839, 67576, 67326, 67070, 66813, 66556, 66302, 66046, 65791, 65408,  // 240..255
};

uint32_t PixelFormat::ToStored(uint32_t argb, bool transparent) {
    const uint32_t stored = SwapRedBlue(argb);
    return transparent ? stored : stored | 0xFF000000u;
}

uint32_t PixelFormat::PremultiplyArgb(uint32_t argb) {
    const uint32_t a = argb >> 24;
    const uint32_t r = (argb >> 16 & 0xFF) * a + 127;
    const uint32_t g = (argb >> 8 & 0xFF) * a + 127;
    const uint32_t b = (argb & 0xFF) * a + 127;
    return a << 24 | r / 255 << 16 | g / 255 << 8 | b / 255;
}

namespace {

uint32_t RoundTripChannel(uint32_t c, uint32_t a) {
    const uint64_t p = (c * a + 127) / 255;
    return uint32_t(std::min<uint64_t>(255, (uint64_t(ReciprocalTable[a]) * p + 32768) >> 16));
}

}  // namespace

uint32_t PixelFormat::RoundTripStored(uint32_t stored) {
    const uint32_t a = StoredA(stored);
    if (a == 255) {
        return SwapRedBlue(stored);
    }
    if (a == 0) {
        return 0;
    }
    return a << 24 | RoundTripChannel(StoredR(stored), a) << 16 | RoundTripChannel(StoredG(stored), a) << 8 |
           RoundTripChannel(StoredB(stored), a);
}

uint8_t PixelFormat::UnpremultiplyChannel(uint8_t premultiplied, uint8_t alpha) {
    const uint32_t a = alpha;
    const uint32_t p = std::min<uint32_t>(premultiplied, a);
    const int e = int(std::min<uint64_t>(255, (uint64_t(ReciprocalTable[a]) * p + 32768) >> 16));
    // The estimate is within a few steps of a value that premultiplies back to p.
    static constexpr int Offsets[] = {0, 1, -1, 2, -2, 3, -3};
    for (int offset : Offsets) {
        const int v = e + offset;
        if (v < 0 || v > 255) {
            continue;
        }
        if ((a * uint32_t(v) + 127) / 255 == p) {
            return uint8_t(v);
        }
    }
    return uint8_t(e);
}

StoredBytes PixelFormat::UnpremultiplyPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (a == 0) {
        return {0, 0, 0, 0};
    }
    if (a == 255) {
        return {r, g, b, a};
    }
    return {UnpremultiplyChannel(r, a), UnpremultiplyChannel(g, a), UnpremultiplyChannel(b, a), a};
}

void PixelFormat::UnpremultiplyStoredPixels(uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = words[i];
        const uint8_t a = StoredA(word);
        if (a == 255) {
            continue;
        }
        const StoredBytes s = UnpremultiplyPixel(StoredR(word), StoredG(word), StoredB(word), a);
        words[i] = MakeStored(s.r, s.g, s.b, s.a);
    }
}

uint32_t PixelFormat::MultiplyAlpha(uint32_t stored, uint8_t m) {
    if (m == 255) {
        return stored;
    }
    const uint32_t a = StoredA(stored);
    if (a * m < 256) {
        return 0;
    }
    const uint32_t n = (a * m) >> 8;
    auto channel = [&](uint32_t c) -> uint8_t {
        const uint32_t p = (uint32_t(PremultiplyTable[a * 256 + c]) * m) >> 8;
        return p == 0 ? 0 : StoredStraightTable[n * 256 + p];
    };
    return MakeStored(channel(StoredR(stored)), channel(StoredG(stored)), channel(StoredB(stored)), uint8_t(n));
}

uint32_t PixelFormat::BlendOverStraight(uint32_t source, uint32_t destination, bool destinationTransparent) {
    const float sa = float(StoredA(source)) / 255.0f;
    const float e = (1.0f - sa) * (destinationTransparent ? float(StoredA(destination)) / 255.0f : 1.0f);
    const float out = e + sa;
    if (!(out > 0.0f)) {
        return destinationTransparent ? 0u : 0xFF000000u;
    }
    // nearbyint rounds ties to even in the default rounding mode.
    auto limit = [](float v) -> uint8_t {
        const float r = std::nearbyint(v);
        return uint8_t(r <= 0.0f ? 0.0f : (r >= 255.0f ? 255.0f : r));
    };
    const uint8_t alpha = destinationTransparent ? limit(out * 255.0f) : uint8_t(255);
    auto channel = [&](uint8_t d, uint8_t s) { return limit((float(d) * e + float(s) * sa) / out); };
    return MakeStored(channel(StoredR(destination), StoredR(source)), channel(StoredG(destination), StoredG(source)),
                      channel(StoredB(destination), StoredB(source)), alpha);
}

uint32_t OverAvm2(uint32_t source, uint32_t destination, bool destinationTransparent) {
    const uint32_t sa = PixelFormat::StoredA(source);
    const uint32_t k = 256 - sa;
    const uint32_t s[3] = {PixelFormat::StoredR(source), PixelFormat::StoredG(source), PixelFormat::StoredB(source)};
    const uint32_t d[3] = {PixelFormat::StoredR(destination), PixelFormat::StoredG(destination),
                           PixelFormat::StoredB(destination)};
    uint8_t out[3];
    if (!destinationTransparent) {
        for (int i = 0; i < 3; ++i) {
            out[i] = uint8_t(std::min<uint32_t>(255, PremultiplyTable[sa * 256 + s[i]] + ((d[i] * k) >> 8)));
        }
        return PixelFormat::MakeStored(out[0], out[1], out[2], 255);
    }
    const uint32_t da = PixelFormat::StoredA(destination);
    const uint32_t l = sa + ((da * k) >> 8);
    const uint32_t alpha = std::min<uint32_t>(l, 255);
    if (alpha == 0) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = PremultiplyTable[sa * 256 + s[i]] + ((uint32_t(PremultiplyTable[da * 256 + d[i]]) * k) >> 8);
        if (l < 255) {
            out[i] = c == 0 ? 0 : StoredStraightTable[alpha * 256 + std::min<uint32_t>(c, 255)];
        } else {
            out[i] = uint8_t(std::min<uint32_t>(c, 255));
        }
    }
    return PixelFormat::MakeStored(out[0], out[1], out[2], uint8_t(alpha));
}
