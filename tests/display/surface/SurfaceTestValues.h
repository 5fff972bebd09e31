#pragma once
// Shared helpers of the surface tests: value builders and an independent statement
// of the script-visible premultiplication rounding, written from its definition.

#include <algorithm>
#include <array>
#include <cstdint>

namespace SurfaceTest {

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// Bytes R, G, B, A in memory order.
constexpr uint32_t Stored(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

// The reciprocal factors exactly as documented, kept apart from the product's copy.
inline constexpr std::array<uint32_t, 256> DocumentedReciprocals = {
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

// A straight channel c stored with alpha a, premultiplied and brought back.
constexpr uint32_t ExpectedRoundTripChannel(uint32_t c, uint32_t a) {
    if (a == 255) {
        return c;
    }
    if (a == 0) {
        return 0;
    }
    const uint64_t premultiplied = (c * a + 127) / 255;
    const uint64_t back = (DocumentedReciprocals[a] * premultiplied + 32768) >> 16;
    return uint32_t(std::min<uint64_t>(back, 255));
}

// What a script reads back after writing argb to a transparent surface.
constexpr uint32_t ExpectedScriptValue(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 0) {
        return 0;
    }
    return Argb(a, ExpectedRoundTripChannel(argb >> 16 & 0xFF, a), ExpectedRoundTripChannel(argb >> 8 & 0xFF, a),
                ExpectedRoundTripChannel(argb & 0xFF, a));
}

}  // namespace SurfaceTest
