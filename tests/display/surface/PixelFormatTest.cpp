#include <gtest/gtest.h>

#include <vector>

#include "display/bitmap/PixelFormat.h"
#include "tests/display/surface/SurfaceTestValues.h"

using namespace SurfaceTest;

namespace {

// The documented search: the estimate first, then alternately one step up and down.
uint8_t ExpectedUnpremultiply(uint32_t p, uint32_t a) {
    p = std::min(p, a);
    const int estimate = int(std::min<uint64_t>(255, (uint64_t(DocumentedReciprocals[a]) * p + 32768) >> 16));
    for (int candidate : {estimate, estimate + 1, estimate - 1, estimate + 2, estimate - 2, estimate + 3,
                          estimate - 3}) {
        if (candidate >= 0 && candidate <= 255 && (a * uint32_t(candidate) + 127) / 255 == p) {
            return uint8_t(candidate);
        }
    }
    return uint8_t(estimate);
}

}  // namespace

TEST(PixelFormat, PremultiplyTableHoldsRoundedProductsAndAnIdentityLastRow) {
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c < 256; ++c) {
            const uint32_t expected = a == 255 ? c : (a * c + 127) / 255;
            ASSERT_EQ(PremultiplyTable[a * 256 + c], expected) << "alpha " << a << " channel " << c;
        }
    }
}

TEST(PixelFormat, PremultiplyTableRoundsHalfwayProductsUp) {
    EXPECT_EQ(PremultiplyTable[255 * 256 + 128], 128);
    EXPECT_EQ(PremultiplyTable[128 * 256 + 255], 128);
    EXPECT_EQ(PremultiplyTable[0 * 256 + 200], 0);
}

TEST(PixelFormat, StoredStraightTableDividesByAlphaWithRoundingAndLimits) {
    const struct {
        uint32_t a, c, straight;
    } cases[] = {
        {1, 1, 128}, {1, 2, 255}, {0, 9, 0}, {9, 0, 0}, {255, 77, 77}, {254, 254, 255}, {128, 64, 127}, {2, 1, 64}, {128, 128, 255},
    };
    for (const auto& c : cases) EXPECT_EQ(StoredStraightTable[c.a * 256 + c.c], c.straight) << c.a << " " << c.c;
    for (uint32_t a = 1; a < 255; ++a) {
        for (uint32_t c = 1; c < 256; ++c) {
            const uint32_t expected = std::min<uint32_t>(255, (255 * c + a - 128) / a);
            ASSERT_EQ(StoredStraightTable[a * 256 + c], expected) << "alpha " << a << " channel " << c;
        }
    }
}

TEST(PixelFormat, ReciprocalTableHoldsTheDocumentedFactors) {
    for (size_t a = 0; a < 256; ++a) {
        EXPECT_EQ(ReciprocalTable[a], DocumentedReciprocals[a]) << "alpha " << a;
    }
}

TEST(PixelFormat, RoundTripOfEveryChannelAndAlphaMatchesThePremultipliedStore) {
    // Each channel position carries c, and the other two carry values that must not
    // leak into it.
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c < 256; ++c) {
            const uint32_t g = 255 - c;
            const uint32_t b = c ^ 0x5A;
            const uint32_t stored = Stored(c, g, b, a);
            const uint32_t expected = ExpectedScriptValue(Argb(a, c, g, b));
            ASSERT_EQ(PixelFormat::RoundTripStored(stored), expected) << "alpha " << a << " channel " << c;
        }
    }
}

TEST(PixelFormat, RoundTripKeepsOpaqueColoursAndZeroesFullyTransparentOnes) {
    EXPECT_EQ(PixelFormat::RoundTripStored(Stored(1, 2, 3, 255)), Argb(255, 1, 2, 3));
    EXPECT_EQ(PixelFormat::RoundTripStored(Stored(255, 255, 255, 0)), 0u);
    // Green 128 at alpha 128 premultiplies to 64 and comes back as 127.
    EXPECT_EQ(PixelFormat::RoundTripStored(Stored(255, 128, 64, 128)), Argb(128, 255, 127, 64));
    EXPECT_EQ(PixelFormat::RoundTripStored(Stored(2, 3, 4, 1)), Argb(1, 0, 0, 0));
}

TEST(PixelFormat, UnpremultiplyChannelFindsAValueThatPremultipliesBackExactly) {
    for (uint32_t a = 1; a < 256; ++a) {
        for (uint32_t c = 0; c < 256; ++c) {
            const uint32_t p = (a * c + 127) / 255;
            const uint8_t v = PixelFormat::UnpremultiplyChannel(uint8_t(p), uint8_t(a));
            ASSERT_EQ((a * v + 127) / 255, p) << "alpha " << a << " channel " << c;
        }
    }
}

TEST(PixelFormat, UnpremultiplyChannelFollowsTheDocumentedSearchForEveryInput) {
    // Includes premultiplied values above their alpha, which are first limited to it.
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t p = 0; p < 256; ++p) {
            ASSERT_EQ(PixelFormat::UnpremultiplyChannel(uint8_t(p), uint8_t(a)), ExpectedUnpremultiply(p, a))
                << "alpha " << a << " premultiplied " << p;
        }
    }
    EXPECT_EQ(PixelFormat::UnpremultiplyChannel(64, 128), 127);
    EXPECT_EQ(PixelFormat::UnpremultiplyChannel(200, 100), PixelFormat::UnpremultiplyChannel(100, 100));
}

TEST(PixelFormat, UnpremultiplyPixelTreatsAlphaZeroAndOpaqueSpecially) {
    const StoredBytes clear = PixelFormat::UnpremultiplyPixel(10, 20, 30, 0);
    EXPECT_EQ(PixelFormat::MakeStored(clear.r, clear.g, clear.b, clear.a), 0u);
    const StoredBytes opaque = PixelFormat::UnpremultiplyPixel(10, 20, 30, 255);
    EXPECT_EQ(PixelFormat::MakeStored(opaque.r, opaque.g, opaque.b, opaque.a), Stored(10, 20, 30, 255));
    const StoredBytes half = PixelFormat::UnpremultiplyPixel(64, 32, 0, 128);
    EXPECT_EQ(PixelFormat::MakeStored(half.r, half.g, half.b, half.a),
              Stored(ExpectedUnpremultiply(64, 128), ExpectedUnpremultiply(32, 128), 0, 128));
}

TEST(PixelFormat, UnpremultiplyStoredPixelsConvertsInPlaceAndSkipsOpaqueWords) {
    std::vector<uint32_t> words = {Stored(64, 32, 16, 128), Stored(9, 8, 7, 255), Stored(5, 5, 5, 0),
                                   Stored(200, 1, 0, 100)};
    PixelFormat::UnpremultiplyStoredPixels(words.data(), words.size());
    EXPECT_EQ(words[0], Stored(ExpectedUnpremultiply(64, 128), ExpectedUnpremultiply(32, 128),
                               ExpectedUnpremultiply(16, 128), 128));
    EXPECT_EQ(words[1], Stored(9, 8, 7, 255));
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], Stored(ExpectedUnpremultiply(100, 100), ExpectedUnpremultiply(1, 100), 0, 100));
}

TEST(PixelFormat, ConversionsBetweenScriptValuesAndStoredWords) {
    struct Case {
        uint32_t argb;
        bool transparent;
        uint32_t stored;
    };
    const Case cases[] = {
        {Argb(0x11, 0x22, 0x33, 0x44), true, Stored(0x22, 0x33, 0x44, 0x11)},
        {Argb(0x11, 0x22, 0x33, 0x44), false, Stored(0x22, 0x33, 0x44, 0xFF)},
        {Argb(0, 0xFF, 0, 0), false, Stored(0xFF, 0, 0, 0xFF)},
        {0, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelFormat::ToStored(c.argb, c.transparent), c.stored) << std::hex << c.argb;
    }
    EXPECT_EQ(PixelFormat::PremultiplyArgb(Argb(128, 255, 128, 1)), Argb(128, 128, 64, 1));
    EXPECT_EQ(PixelFormat::PremultiplyArgb(Argb(0, 255, 255, 255)), 0u);
    EXPECT_EQ(PixelFormat::PremultiplyArgb(Argb(255, 7, 8, 9)), Argb(255, 7, 8, 9));
}
