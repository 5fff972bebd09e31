#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/codecs/JpegDecoder.h"
#include "tests/display/jpeg/JpegFixtures.h"

namespace {

using jpegfixtures::EncodeOptions;
using Bytes = std::vector<uint8_t>;

struct Result {
    bool ok = false;
    JpegImage image;
    std::string error;
};

Result DecodeBytes(const Bytes& data) {
    Result r;
    r.ok = JpegDecoder::Decode(data.data(), int32_t(data.size()), r.image, r.error);
    return r;
}

Result MustDecode(const Bytes& data) {
    Result r = DecodeBytes(data);
    EXPECT_TRUE(r.ok) << r.error;
    return r;
}

Result MustFail(const Bytes& data, const std::string& message) {
    Result r = DecodeBytes(data);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, message);
    EXPECT_EQ(r.image.width, 0);
    EXPECT_EQ(r.image.height, 0);
    EXPECT_TRUE(r.image.pixels.empty());
    return r;
}

// The expected RGB of one pixel from libjpeg's output samples.
using ToRgb = void (*)(const uint8_t* in, uint8_t* rgb);

void GreyToRgb(const uint8_t* in, uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = in[0]; }
void RgbToRgb(const uint8_t* in, uint8_t* rgb) { std::memcpy(rgb, in, 3); }
// Adobe CMYK (and YCCK, which libjpeg turns into the same CMYK): colour x ink / 255.
void CmykToRgb(const uint8_t* in, uint8_t* rgb) {
    for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(in[3] * in[i] / 255);
}

void ExpectNear(const JpegImage& image, const jpegfixtures::Reference& ref, ToRgb convert, int tolerance = 1) {
    ASSERT_EQ(image.width, ref.width);
    ASSERT_EQ(image.height, ref.height);
    ASSERT_EQ(image.pixels.size(), size_t(ref.width) * ref.height * 4);
    int worst = 0, bad = 0;
    for (size_t i = 0; i < size_t(ref.width) * ref.height; ++i) {
        uint8_t rgb[3];
        convert(&ref.samples[i * ref.components], rgb);
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(int(image.pixels[i * 4 + c]) - int(rgb[c]));
            worst = std::max(worst, d);
            if (d > tolerance && ++bad <= 5)
                ADD_FAILURE() << "pixel " << i % ref.width << "," << i / ref.width << " channel " << c << ": "
                              << int(image.pixels[i * 4 + c]) << " vs " << int(rgb[c]);
        }
        if (image.pixels[i * 4 + 3] != 255 && ++bad <= 5) ADD_FAILURE() << "alpha not 255 at " << i;
    }
    EXPECT_LE(worst, tolerance);
}

// Offset of the first segment with the given marker code (the FF byte), or -1.
long FindMarker(const Bytes& f, uint8_t code, size_t from = 2) {
    size_t p = from;
    while (p + 4 <= f.size()) {
        if (f[p] != 0xFF) return -1;
        if (f[p + 1] == code) return long(p);
        if (f[p + 1] == 0xDA) return -1;  // entropy-coded data follows
        p += 2 + (size_t(f[p + 2]) << 8 | f[p + 3]);
    }
    return -1;
}

Bytes RemoveSegments(Bytes f, uint8_t code) {
    for (long p; (p = FindMarker(f, code)) >= 0;)
        f.erase(f.begin() + p, f.begin() + p + 2 + (long(f[p + 2]) << 8 | f[p + 3]));
    return f;
}

Bytes Insert(Bytes f, size_t at, const Bytes& what) {
    f.insert(f.begin() + long(at), what.begin(), what.end());
    return f;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

Bytes EncodeSimple(const EncodeOptions& o, uint32_t seed = 1) {
    return jpegfixtures::Encode(o, jpegfixtures::MakePicture(o.width, o.height,
                                                             jpegfixtures::InputComponents(o.input), seed))
        .file;
}

// ---- Agreement with libjpeg-turbo ----

struct SamplingCase {
    const char* name;
    int h0, v0;
    // The 4:4:0 layout is upsampled by repeating rows; libjpeg's triangle filter for it
    // is turned off in the reference.
    bool fancyReference;
};

const SamplingCase Samplings[] = {
    {"444", 1, 1, true}, {"422", 2, 1, true}, {"420", 2, 2, true}, {"440", 1, 2, false}, {"411", 4, 1, true},
};

const int Sizes[][2] = {{64, 48}, {37, 29}, {3, 17}, {1, 1}, {130, 9}};

TEST(JpegDecoder, MatchesLibjpegForEverySubsamplingProcessAndSize) {
    for (const SamplingCase& sc : Samplings) {
        for (auto size : Sizes) {
            for (int mode = 0; mode < 3; ++mode) {
                EncodeOptions o;
                o.width = size[0];
                o.height = size[1];
                o.h[0] = sc.h0;
                o.v[0] = sc.v0;
                o.progressive = mode == 1;
                o.restartInterval = mode == 2 ? 2 : 0;
                SCOPED_TRACE(std::string(sc.name) + " " + std::to_string(o.width) + "x" + std::to_string(o.height) +
                             " mode " + std::to_string(mode));
                Bytes file = EncodeSimple(o);
                Result r = MustDecode(file);
                ExpectNear(r.image, jpegfixtures::Decode(file, JCS_RGB, sc.fancyReference), RgbToRgb);
            }
        }
    }
}

struct ColourCase {
    const char* name;
    J_COLOR_SPACE input, stored, output;
    ToRgb convert;
};

TEST(JpegDecoder, MatchesLibjpegForGreyRgbCmykAndYcck) {
    const ColourCase cases[] = {
        {"grey", JCS_GRAYSCALE, JCS_GRAYSCALE, JCS_GRAYSCALE, GreyToRgb},
        {"rgb", JCS_RGB, JCS_RGB, JCS_RGB, RgbToRgb},
        {"cmyk", JCS_CMYK, JCS_CMYK, JCS_CMYK, CmykToRgb},
        {"ycck", JCS_CMYK, JCS_YCCK, JCS_CMYK, CmykToRgb},
    };
    for (const ColourCase& c : cases) {
        for (bool progressive : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (progressive ? " progressive" : " sequential"));
            EncodeOptions o;
            o.width = 45;
            o.height = 31;
            o.input = c.input;
            o.stored = c.stored;
            o.progressive = progressive;
            Bytes file = EncodeSimple(o, 7);
            Result r = MustDecode(file);
            ExpectNear(r.image, jpegfixtures::Decode(file, c.output), c.convert);
        }
    }
}

TEST(JpegDecoder, DecodesTablesAndImageGivenAsSeparateStreams) {
    for (bool progressive : {false, true}) {
        EncodeOptions o;
        o.width = 40;
        o.height = 24;
        o.h[0] = o.v[0] = 2;
        o.progressive = progressive;
        o.separateTables = true;
        auto enc = jpegfixtures::Encode(o, jpegfixtures::MakePicture(o.width, o.height, 3));
        ASSERT_LT(FindMarker(enc.image, 0xDB), 0) << "image stream should carry no tables";
        Result r = MustDecode(Concat(enc.tables, enc.image));
        ExpectNear(r.image, jpegfixtures::Decode(enc.file, JCS_RGB), RgbToRgb);
        // Without the tables the image cannot be decoded.
        // Progressive scans carry their own Huffman tables, so only the quantisers are missing.
        MustFail(enc.image, progressive ? "missing JPEG quantisation table" : "missing JPEG DC table");
    }
}

TEST(JpegDecoder, StreamStartingWithEndOfImageDecodesLikeTheStreamWithoutIt) {
    Bytes file = EncodeSimple(EncodeOptions{});
    Result plain = MustDecode(file);
    Result prefixed = MustDecode(Concat({0xFF, 0xD9}, file));
    EXPECT_EQ(prefixed.image.pixels, plain.image.pixels);
    EXPECT_TRUE(JpegDecoder::LooksLikeJpeg(Concat({0xFF, 0xD9}, file).data(), int32_t(file.size() + 2)));
}

TEST(JpegDecoder, LooksLikeJpegNeedsFourBytesAndAnSoiOrEoiStart) {
    const uint8_t soi[] = {0xFF, 0xD8, 0xFF, 0xE0};
    const uint8_t eoi[] = {0xFF, 0xD9, 0xFF, 0xD8};
    const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    EXPECT_TRUE(JpegDecoder::LooksLikeJpeg(soi, 4));
    EXPECT_TRUE(JpegDecoder::LooksLikeJpeg(eoi, 4));
    EXPECT_FALSE(JpegDecoder::LooksLikeJpeg(soi, 3));
    EXPECT_FALSE(JpegDecoder::LooksLikeJpeg(png, 4));
    EXPECT_FALSE(JpegDecoder::LooksLikeJpeg(nullptr, 4));
}

// ---- Colour-space rules ----

TEST(JpegDecoder, ThreeComponentsAreRgbOnlyWithRgbIdsOrAdobeTransformZeroAndNoJfif) {
    EncodeOptions o;
    o.width = 24;
    o.height = 16;
    o.stored = JCS_RGB;  // ids 'R','G','B' and an Adobe segment with transform 0
    Bytes file = EncodeSimple(o, 3);
    auto raw = jpegfixtures::Decode(file, JCS_RGB);  // the stored samples, unconverted

    Bytes noAdobe = RemoveSegments(file, 0xEE);
    ASSERT_LT(FindMarker(noAdobe, 0xEE), 0);
    ExpectNear(MustDecode(noAdobe).image, raw, RgbToRgb);

    // With a JFIF segment the same samples are taken as Y, Cb, Cr.
    const Bytes jfif = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    Result asYcc = MustDecode(Insert(noAdobe, 2, jfif));
    auto yccOf = [](const uint8_t* in, uint8_t* rgb) { JpegDecoder::YccToRgb(in[0], in[1], in[2], rgb, 0); };
    ExpectNear(asYcc.image, raw, yccOf);

    // Other ids without any segment are Y, Cb, Cr too.
    Bytes otherIds = noAdobe;
    long sof = FindMarker(otherIds, 0xC0);
    ASSERT_GE(sof, 0);
    otherIds[size_t(sof) + 10] = 1;
    ExpectNear(MustDecode(otherIds).image, raw, yccOf);
}

TEST(JpegDecoder, ColourConversionFollowsTheJfifFixedPointFormulas) {
    struct Case { int y, cb, cr, r, g, b; };
    // R = Y + 1.402 d, G = Y - 0.34414 c - 0.71414 d, B = Y + 1.772 c, rounded and clamped.
    const Case cases[] = {
        {128, 128, 128, 128, 128, 128}, {0, 0, 0, 0, 135, 0}, {255, 255, 255, 255, 121, 255},
        {100, 200, 50, 0, 131, 228},    {76, 85, 255, 254, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t out[4] = {9, 9, 9, 9};
        JpegDecoder::YccToRgb(c.y, c.cb, c.cr, out, 1);
        EXPECT_EQ(out[0], 9);
        EXPECT_EQ(out[1], c.r) << c.y << "," << c.cb << "," << c.cr;
        EXPECT_EQ(out[2], c.g) << c.y << "," << c.cb << "," << c.cr;
        EXPECT_EQ(out[3], c.b) << c.y << "," << c.cb << "," << c.cr;
    }
}

TEST(JpegDecoder, AdobeCmykInksGiveTheirColour) {
    EncodeOptions o;
    o.width = 16;
    o.height = 16;
    o.input = o.stored = JCS_CMYK;
    o.quality = 100;
    Bytes pixels;
    for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), {255, 0, 255, 255});
    Result r = MustDecode(jpegfixtures::Encode(o, pixels).file);
    for (size_t i = 0; i < 16 * 16; ++i) {
        ASSERT_EQ(r.image.pixels[i * 4], 255);
        ASSERT_EQ(r.image.pixels[i * 4 + 1], 0);
        ASSERT_EQ(r.image.pixels[i * 4 + 2], 255);
        ASSERT_EQ(r.image.pixels[i * 4 + 3], 255);
    }
}

// ---- Inverse DCT ----

TEST(JpegDecoder, InverseDctOfADcOnlyBlockIsFlat) {
    struct Case { int dc, q; };
    const Case cases[] = {{0, 1}, {10, 16}, {-50, 3}, {1000, 1}, {-1024, 1}, {300, 99}};
    for (const Case& c : cases) {
        int16_t coefs[128] = {};
        coefs[64] = int16_t(c.dc);
        uint16_t q[64];
        for (auto& v : q) v = uint16_t(c.q);
        uint8_t plane[8 * 10];
        std::memset(plane, 0xAA, sizeof plane);
        JpegDecoder::InverseDct(coefs, 1, q, plane, 1, 10);
        int x = (c.dc * c.q * 4 + 16) >> 5;
        int wrapped = ((x & 1023) ^ 512) - 512;
        int expect = std::clamp(wrapped + 128, 0, 255);
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(plane[r * 10], 0xAA);
            EXPECT_EQ(plane[r * 10 + 9], 0xAA);
            for (int i = 1; i <= 8; ++i) ASSERT_EQ(plane[r * 10 + i], expect) << c.dc << " x " << c.q;
        }
    }
}

// The IJG accurate integer IDCT written plainly in 64 bits, one column and one row
// at a time with a 32-bit work block, to check the decoder's fast paths against.
void ReferenceIdct(const int16_t* in, const uint16_t* q, uint8_t* out) {
    auto pass = [](const int64_t* x, int64_t* o) {
        int64_t z1 = (x[2] + x[6]) * 4433, tmp2 = z1 - x[6] * 15137, tmp3 = z1 + x[2] * 6270;
        int64_t tmp0 = (x[0] + x[4]) * 8192, tmp1 = (x[0] - x[4]) * 8192;
        int64_t e0 = tmp0 + tmp3, e3 = tmp0 - tmp3, e1 = tmp1 + tmp2, e2 = tmp1 - tmp2;
        int64_t t0 = x[7], t1 = x[5], t2 = x[3], t3 = x[1];
        int64_t a1 = t0 + t3, a2 = t1 + t2, a3 = t0 + t2, a4 = t1 + t3, z5 = (a3 + a4) * 9633;
        t0 *= 2446, t1 *= 16819, t2 *= 25172, t3 *= 12299;
        a1 *= -7373, a2 *= -20995, a3 = a3 * -16069 + z5, a4 = a4 * -3196 + z5;
        t0 += a1 + a3, t1 += a2 + a4, t2 += a2 + a3, t3 += a1 + a4;
        int64_t r[8] = {e0 + t3, e1 + t2, e2 + t1, e3 + t0, e3 - t0, e2 - t1, e1 - t2, e0 - t3};
        std::copy(r, r + 8, o);
    };
    auto limit = [](int64_t x) {
        int v = int(uint64_t(x) & 1023);
        return uint8_t(std::clamp((v >= 512 ? v - 1024 : v) + 128, 0, 255));
    };
    int32_t work[64];
    for (int c = 0; c < 8; ++c) {
        int64_t x[8], o[8];
        for (int r = 0; r < 8; ++r) x[r] = int64_t(in[r * 8 + c]) * q[r * 8 + c];
        pass(x, o);
        for (int r = 0; r < 8; ++r) work[r * 8 + c] = int32_t(uint32_t(uint64_t((o[r] + 1024) >> 11)));
    }
    for (int r = 0; r < 8; ++r) {
        int64_t x[8], o[8];
        for (int k = 0; k < 8; ++k) x[k] = work[r * 8 + k];
        pass(x, o);
        for (int k = 0; k < 8; ++k) out[r * 8 + k] = limit((o[k] + 131072) >> 18);
    }
}

TEST(JpegDecoder, InverseDctMatchesThePlainIjgComputationForAnyCoefficients) {
    uint32_t state = 99;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    // Magnitudes from typical photos to corrupt data that overflows 32 bits.
    const int magnitudes[] = {4, 64, 1024, 8000, 32767};
    const int quantisers[] = {1, 16, 255, 65535};
    for (int magnitude : magnitudes) {
        for (int qmax : quantisers) {
            for (int round = 0; round < 40; ++round) {
                int16_t block[64];
                uint16_t q[64];
                int density = int(next() % 64) + 1;
                for (int i = 0; i < 64; ++i) {
                    block[i] = int(next() % 64) < density ? int16_t(int(next() % (2 * magnitude + 1)) - magnitude) : 0;
                    q[i] = uint16_t(next() % qmax + 1);
                }
                uint8_t expected[64], actual[64];
                ReferenceIdct(block, q, expected);
                JpegDecoder::InverseDct(block, 0, q, actual, 0, 8);
                ASSERT_EQ(0, std::memcmp(expected, actual, 64)) << magnitude << " " << qmax << " " << round;
            }
        }
    }
}

// ---- Stream structure ----

TEST(JpegDecoder, ScanSelectorsNotInTheFrameFallBackToTheComponentAtTheirPosition) {
    EncodeOptions o;
    o.width = 32;
    o.height = 16;
    Bytes file = EncodeSimple(o);
    Result plain = MustDecode(file);
    long sos = FindMarker(file, 0xDA);
    ASSERT_GE(sos, 0);
    // Third selector unknown: position 2. Unknown selectors past the end would take the last.
    Bytes patched = file;
    patched[size_t(sos) + 9] = 99;
    EXPECT_EQ(MustDecode(patched).image.pixels, plain.image.pixels);
}

TEST(JpegDecoder, RestartMarkersOutOfSequenceStillResynchronise) {
    EncodeOptions o;
    o.width = 64;
    o.height = 32;
    o.restartInterval = 1;
    Bytes file = EncodeSimple(o);
    Result plain = MustDecode(file);
    Bytes renumbered = file;
    long sos = FindMarker(file, 0xDA);
    int changed = 0;
    for (size_t i = size_t(sos) + 2; i + 1 < renumbered.size(); ++i) {
        if (renumbered[i] == 0xFF && renumbered[i + 1] >= 0xD1 && renumbered[i + 1] <= 0xD7) {
            renumbered[i + 1] = 0xD0;
            ++changed;
        }
    }
    ASSERT_GT(changed, 0);
    EXPECT_EQ(MustDecode(renumbered).image.pixels, plain.image.pixels);
}

TEST(JpegDecoder, SecondFrameHeaderIsSkipped) {
    Bytes file = EncodeSimple(EncodeOptions{});
    Result plain = MustDecode(file);
    long sof = FindMarker(file, 0xC0);
    ASSERT_GE(sof, 0);
    size_t len = 2 + (size_t(file[size_t(sof) + 2]) << 8 | file[size_t(sof) + 3]);
    Bytes second(file.begin() + sof, file.begin() + sof + long(len));
    second[7] = 1;  // a different width, which must not take effect
    long sos = FindMarker(file, 0xDA);
    EXPECT_EQ(MustDecode(Insert(file, size_t(sos), second)).image.pixels, plain.image.pixels);
}

TEST(JpegDecoder, LastQuantisationTableOfAnIndexWinsForTheWholeImage) {
    // A table defined after the scans still applies: tables are used only at the end.
    Bytes file = EncodeSimple(EncodeOptions{});
    Bytes flatTable = {0xFF, 0xDB, 0, 67, 0};
    flatTable.resize(4 + 65, 1);
    long sof = FindMarker(file, 0xC0);
    ASSERT_GE(sof, 0);
    Result late = MustDecode(Insert(file, file.size() - 2, flatTable));
    Result early = MustDecode(Insert(file, size_t(sof), flatTable));
    EXPECT_EQ(late.image.pixels, early.image.pixels);
    EXPECT_NE(late.image.pixels, MustDecode(file).image.pixels);
}

// ---- Damaged data ----

Bytes Segment(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }

// SOI, a frame header and nothing else useful: height, width, components are parameters.
Bytes Frame(uint8_t code, int precision, int height, int width, int count, int sampling = 0x11) {
    Bytes f = {0xFF, 0xD8, 0xFF, code, 0, uint8_t(8 + 3 * count), uint8_t(precision), uint8_t(height >> 8),
               uint8_t(height), uint8_t(width >> 8), uint8_t(width), uint8_t(count)};
    for (int i = 0; i < count; ++i) f.insert(f.end(), {uint8_t(i + 1), uint8_t(sampling), 0});
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

TEST(JpegDecoder, RejectsUnsupportedAndMalformedHeadersWithTheirMessages) {
    struct Case { const char* name; Bytes data; const char* message; };
    Bytes base = EncodeSimple(EncodeOptions{});
    Bytes bigHuffman = {0xFF, 0xD8, 0xFF, 0xC4, 1, 20, 0x00};  // length 2 + 17 + 257
    for (int i = 0; i < 16; ++i) bigHuffman.push_back(i == 15 ? 17 : 16);  // 15 x 16 + 17 = 257
    bigHuffman.insert(bigHuffman.end(), 300, 0);
    Bytes overfull = {0xFF, 0xD8, 0xFF, 0xC4, 0, 22, 0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    const Case cases[] = {
        {"SOF3", Frame(0xC3, 8, 8, 8, 1), "unsupported JPEG process (lossless, hierarchical or arithmetic)"},
        {"SOF9", Frame(0xC9, 8, 8, 8, 1), "unsupported JPEG process (lossless, hierarchical or arithmetic)"},
        {"12-bit", Frame(0xC0, 12, 8, 8, 1), "only 8-bit JPEG samples are supported"},
        {"no height", Frame(0xC0, 8, 0, 8, 1), "JPEG frame without a height"},
        {"no width", Frame(0xC0, 8, 8, 0, 1), "bad JPEG frame"},
        {"5 components", Frame(0xC0, 8, 8, 8, 5), "bad JPEG frame"},
        {"sampling 0", Frame(0xC0, 8, 8, 8, 1, 0x10), "bad JPEG sampling factors"},
        {"sampling 5", Frame(0xC0, 8, 8, 8, 1, 0x51), "bad JPEG sampling factors"},
        {"scan first", Segment({0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0xFF, 0xD9}),
         "JPEG scan before its frame"},
        {"no frame", Segment({0xFF, 0xD8, 0xFF, 0xFE, 0, 4, 'h', 'i', 0xFF, 0xD9}), "no JPEG frame"},
        {"empty", Bytes{}, "no JPEG frame"},
        {"257 codes", bigHuffman, "bad JPEG Huffman table"},
        {"overfull short codes", overfull, "Index was outside the bounds of the array."},
        {"length cut", Segment({0xFF, 0xD8, 0xFF, 0xFE, 0}), "JPEG data ended in a header"},
        {"frame body cut", Segment({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1}),
         "Index was outside the bounds of the array."},
        {"symbols cut", Segment({0xFF, 0xD8, 0xFF, 0xC4, 0, 30, 0x00, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
         "Offset and length were out of bounds for the array or count is greater than the number of elements "
         "from index to the end of the source collection."},
        {"no quantisation", RemoveSegments(base, 0xDB), "missing JPEG quantisation table"},
        {"grey 8193x65528", Frame(0xC0, 8, 65528, 8193, 1),
         "Insufficient memory to continue the execution of the program."},
        {"65535x65535", Frame(0xC0, 8, 65535, 65535, 1), "Arithmetic operation resulted in an overflow."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MustFail(c.data, c.message);
    }
}

// Every block of a complete image costs its scans at least one bit, so a frame whose
// blocks outnumber the bits after its header cannot be honest and is refused before
// its arrays are made.
TEST(JpegDecoder, FrameNeedsABitAfterItsHeaderForEveryBlock) {
    struct Case { const char* name; int height, width; Bytes sampling; size_t trailing; bool ok; };
    const Case cases[] = {
        {"grey 64 blocks, 8 bytes", 64, 64, {0x11}, 8, true},
        {"grey 64 blocks, 7 bytes", 64, 64, {0x11}, 7, false},
        {"4:2:0 16 + 4 + 4 blocks, 3 bytes", 32, 32, {0x22, 0x11, 0x11}, 3, true},
        {"4:2:0 16 + 4 + 4 blocks, 2 bytes", 32, 32, {0x22, 0x11, 0x11}, 2, false},
        {"4096 x 4096 grey, 700 bytes", 4096, 4096, {0x11}, 700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
        f.insert(f.end(), 64, 1);
        const uint8_t count = uint8_t(c.sampling.size());
        f.insert(f.end(), {0xFF, 0xC0, 0, uint8_t(8 + 3 * count), 8, uint8_t(c.height >> 8), uint8_t(c.height),
                           uint8_t(c.width >> 8), uint8_t(c.width), count});
        for (uint8_t i = 0; i < count; ++i) f.insert(f.end(), {uint8_t(i + 1), c.sampling[i], 0});
        // No scans: zero bytes that the marker loop passes over, then the end of the image.
        f.insert(f.end(), c.trailing - 2, 0);
        f.insert(f.end(), {0xFF, 0xD9});
        if (c.ok) {
            const Result r = MustDecode(f);
            EXPECT_EQ(r.image.width, c.width);
            EXPECT_EQ(r.image.height, c.height);
        } else {
            MustFail(f, "JPEG frame larger than its data can describe");
        }
    }
}

TEST(JpegDecoder, SegmentLengthsBelowTwoDoNotLoopForever) {
    Bytes file = EncodeSimple(EncodeOptions{});
    for (uint8_t len : {0, 1}) {
        Bytes bad = Insert(file, 2, {0xFF, 0xFE, 0, len});
        EXPECT_EQ(MustDecode(bad).image.pixels, MustDecode(file).image.pixels);
        MustFail(Segment({0xFF, 0xD8, 0xFF, 0xC4, 0, len, 0xFF, 0xD9}), "no JPEG frame");
    }
}

TEST(JpegDecoder, EveryPrefixOfAFileDecodesFullSizeOrFailsCleanly) {
    for (bool progressive : {false, true}) {
        EncodeOptions o;
        o.width = 20;
        o.height = 12;
        o.h[0] = o.v[0] = 2;
        o.progressive = progressive;
        o.restartInterval = progressive ? 0 : 1;
        Bytes file = EncodeSimple(o);
        long sos = FindMarker(file, 0xDA);
        ASSERT_GE(sos, 0);
        size_t dataStart = size_t(sos) + 2 + (size_t(file[size_t(sos) + 2]) << 8 | file[size_t(sos) + 3]);
        for (size_t n = 0; n < file.size(); ++n) {
            Bytes prefix(file.begin(), file.begin() + long(n));
            Result r = DecodeBytes(prefix);
            if (!progressive && n >= dataStart) {
                // Units after the cut decode from zero bits; the image keeps its full size.
                // (A progressive file cut inside a later table segment fails instead.)
                ASSERT_TRUE(r.ok) << n << ": " << r.error;
            }
            if (r.ok) {
                ASSERT_EQ(r.image.width, 20);
                ASSERT_EQ(r.image.height, 12);
                ASSERT_EQ(r.image.pixels.size(), 20u * 12 * 4);
            } else {
                ASSERT_FALSE(r.error.empty()) << n;
                ASSERT_TRUE(r.image.pixels.empty());
            }
        }
    }
}

TEST(JpegDecoder, GarbledEntropyDataNeverBreaksTheDecoder) {
    for (bool progressive : {false, true}) {
        EncodeOptions o;
        o.width = 48;
        o.height = 40;
        o.h[0] = o.v[0] = 2;
        o.progressive = progressive;
        Bytes file = EncodeSimple(o);
        long sos = FindMarker(file, 0xDA);
        uint32_t state = 12345;
        for (int round = 0; round < 200; ++round) {
            Bytes bad = file;
            for (int k = 0; k < 8; ++k) {
                state = state * 1664525u + 1013904223u;
                size_t at = size_t(sos) + 14 + (state >> 8) % (file.size() - size_t(sos) - 16);
                bad[at] = uint8_t(state >> 24);
            }
            Result r = DecodeBytes(bad);
            if (r.ok) {
                ASSERT_EQ(r.image.pixels.size(), 48u * 40 * 4);
            } else {
                ASSERT_FALSE(r.error.empty());
            }
        }
    }
}

}  // namespace
