// Tiny GIFs written by hand: the LZW code streams below were packed by the
// PackCodes helper from code sequences worked out on paper, so every expected pixel
// follows from the colour tables alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/codecs/GifDecoder.h"
#include "gfx/Texture.h"

namespace {

constexpr Color32 Red{255, 0, 0, 255};
constexpr Color32 Green{0, 255, 0, 255};
constexpr Color32 Blue{0, 0, 255, 255};
constexpr Color32 White{255, 255, 255, 255};
constexpr Color32 Clear{0, 0, 0, 0};

// Packs codes LSB-first, each with its width, into sub-blocks.
std::vector<uint8_t> PackCodes(const std::vector<std::pair<int, int>>& codes) {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (const auto& [code, width] : codes) {
        bits |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            bytes.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) bytes.push_back(uint8_t(bits));
    return bytes;
}

struct GifBuilder {
    int screenWidth = 2;
    int screenHeight = 2;
    std::vector<Color32> globalTable = {Red, Green, Blue, White};
    std::vector<Color32> localTable;
    int transparentIndex = -1;
    int left = 0, top = 0, width = 2, height = 2;
    bool interlaced = false;
    int minimumCodeSize = 2;
    std::vector<uint8_t> codes;

    static void Word(std::vector<uint8_t>& out, int v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    static int SizeBits(size_t entries) {
        int bits = 0;
        while ((2u << bits) < entries) ++bits;
        return bits;
    }
    static void Table(std::vector<uint8_t>& out, const std::vector<Color32>& table) {
        const size_t entries = size_t(2) << SizeBits(table.size());
        for (size_t i = 0; i < entries; ++i) {
            const Color32 c = i < table.size() ? table[i] : Color32{};
            out.insert(out.end(), {c.r, c.g, c.b});
        }
    }
    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
        Word(out, screenWidth);
        Word(out, screenHeight);
        out.push_back(globalTable.empty() ? 0 : uint8_t(0x80 | SizeBits(globalTable.size())));
        out.push_back(0);
        out.push_back(0);
        if (!globalTable.empty()) Table(out, globalTable);
        if (transparentIndex >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparentIndex), 0});
        out.push_back(0x2C);
        Word(out, left);
        Word(out, top);
        Word(out, width);
        Word(out, height);
        out.push_back(uint8_t((localTable.empty() ? 0 : 0x80 | SizeBits(localTable.size())) | (interlaced ? 0x40 : 0)));
        if (!localTable.empty()) Table(out, localTable);
        out.push_back(uint8_t(minimumCodeSize));
        for (size_t i = 0; i < codes.size(); i += 255) {
            const size_t n = std::min<size_t>(255, codes.size() - i);
            out.push_back(uint8_t(n));
            out.insert(out.end(), codes.begin() + ptrdiff_t(i), codes.begin() + ptrdiff_t(i + n));
        }
        out.push_back(0);
        out.push_back(0x3B);
        return out;
    }
};

// Literal indices only, each 3 bits wide (a clear resets the table after every
// two literals so the width never grows): clear, a, b, clear, c, d, ..., end.
std::vector<uint8_t> LiteralCodes(const std::vector<int>& indices) {
    std::vector<std::pair<int, int>> codes;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) codes.push_back({4, 3});
        codes.push_back({indices[i], 3});
    }
    codes.push_back({5, 3});
    return PackCodes(codes);
}

struct Decoded {
    bool ok = false;
    int32_t width = 0, height = 0;
    std::vector<Color32> pixels;
    // Pixel (x, y) from the top-left.
    Color32 At(int x, int y) const { return pixels[size_t((height - 1 - y) * width + x)]; }
};

Decoded Decode(const std::vector<uint8_t>& bytes) {
    Decoded d;
    d.ok = GifDecoder::DecodeFirstImagePixels(bytes.data(), bytes.size(), d.width, d.height, d.pixels);
    return d;
}

TEST(GifDecoder, PaletteIndicesBecomeColoursWithTheTopRowFirstInTheFile) {
    GifBuilder gif;
    gif.codes = LiteralCodes({0, 1, 2, 3});
    const Decoded d = Decode(gif.Build());
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, 2);
    ASSERT_EQ(d.height, 2);
    EXPECT_EQ(d.At(0, 0), Red);
    EXPECT_EQ(d.At(1, 0), Green);
    EXPECT_EQ(d.At(0, 1), Blue);
    EXPECT_EQ(d.At(1, 1), White);
}

TEST(GifDecoder, TableEntriesBuiltFromRepeatsDecodeIncludingTheCodeBeingDefined) {
    // Indices 1 1 1 1 1 1 on a 6 x 1 image: clear, 1, 6 (= "1 1", the entry being
    // defined), 7 (= "1 1 1"), end. Widths: 3 bits until next reaches 8, then 4.
    GifBuilder gif;
    gif.screenWidth = gif.width = 6;
    gif.screenHeight = gif.height = 1;
    gif.codes = PackCodes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}});
    const Decoded d = Decode(gif.Build());
    ASSERT_TRUE(d.ok);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(d.At(x, 0), Green) << x;
}

TEST(GifDecoder, TransparentIndexOfTheControlExtensionIsTransparentBlack) {
    GifBuilder gif;
    gif.transparentIndex = 2;
    gif.codes = LiteralCodes({0, 2, 2, 3});
    const Decoded d = Decode(gif.Build());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.At(0, 0), Red);
    EXPECT_EQ(d.At(1, 0), Clear);
    EXPECT_EQ(d.At(0, 1), Clear);
    EXPECT_EQ(d.At(1, 1), White);
}

TEST(GifDecoder, InterlacedRowsArriveInTheFourPassOrder) {
    // Height 8, width 1: rows are sent in the order 0, 4, 2, 6, 1, 3, 5, 7.
    GifBuilder gif;
    gif.screenWidth = gif.width = 1;
    gif.screenHeight = gif.height = 8;
    gif.interlaced = true;
    const std::vector<int> sent = {0, 1, 2, 3, 0, 1, 2, 3};
    gif.codes = LiteralCodes(sent);
    const Decoded d = Decode(gif.Build());
    ASSERT_TRUE(d.ok);
    const int order[8] = {0, 4, 2, 6, 1, 3, 5, 7};
    const Color32 table[4] = {Red, Green, Blue, White};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(d.At(0, order[n]), table[sent[size_t(n)]]) << "row " << order[n];
}

TEST(GifDecoder, ImageIsPlacedOnTheLogicalScreenWithALocalTableAndTheRestTransparent) {
    GifBuilder gif;
    gif.screenWidth = 3;
    gif.screenHeight = 3;
    gif.left = 1;
    gif.top = 2;
    gif.width = 2;
    gif.height = 1;
    gif.localTable = {Blue, White};
    gif.codes = PackCodes({{4, 3}, {1, 3}, {0, 3}, {5, 3}});
    const Decoded d = Decode(gif.Build());
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.pixels.size(), 9u);
    EXPECT_EQ(d.At(1, 2), White);
    EXPECT_EQ(d.At(2, 2), Blue);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            if (y == 2 && x > 0) continue;
            EXPECT_EQ(d.At(x, y), Clear) << x << "," << y;
        }
    }
}

TEST(GifDecoder, CodesThatEndEarlyLeaveTheRestTransparent) {
    GifBuilder gif;
    gif.codes = PackCodes({{4, 3}, {3, 3}});
    const Decoded d = Decode(gif.Build());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.At(0, 0), White);
    EXPECT_EQ(d.At(1, 0), Clear);
    EXPECT_EQ(d.At(1, 1), Clear);
}

TEST(GifDecoder, UnreadableFilesGiveNoImage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    GifBuilder base;
    base.codes = LiteralCodes({0, 1, 2, 3});
    const std::vector<uint8_t> good = base.Build();
    auto with = [&](auto change) {
        GifBuilder g = base;
        change(g);
        return g.Build();
    };
    const std::vector<Case> cases = {
        {"shorter than 10 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 9)},
        {"no signature", std::vector<uint8_t>{'P', 'N', 'G', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0}},
        {"zero width", with([](GifBuilder& g) { g.screenWidth = 0; })},
        {"side above 16384", with([](GifBuilder& g) { g.screenHeight = 16385; })},
        {"area above 64000000", with([](GifBuilder& g) { g.screenWidth = 16000, g.screenHeight = 4001; })},
        {"no colour table", with([](GifBuilder& g) { g.globalTable.clear(); })},
        {"code size 12", with([](GifBuilder& g) { g.minimumCodeSize = 12; })},
        {"ends before the image", std::vector<uint8_t>(good.begin(), good.begin() + 25)},
        {"control extension cut short", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21,
                                                             0xF9, 4, 1}},
        {"trailer before any image", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Decode(c.bytes).ok) << c.name;
        EXPECT_EQ(GifDecoder::DecodeFirstImage(c.bytes), nullptr) << c.name;
    }
}

TEST(GifDecoder, TextureKeepsItsPixelsAndCarriesTheLoaderName) {
    GifBuilder gif;
    gif.codes = LiteralCodes({0, 1, 2, 3});
    const std::shared_ptr<Gfx::Texture2D> texture = GifDecoder::DecodeFirstImage(gif.Build());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 2);
    EXPECT_EQ(texture->GetHeight(), 2);
    EXPECT_EQ(texture->GetFormat(), Gfx::TextureFormat::RGBA8);
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_EQ(texture->GetName(), "AVM1 MovieClipLoader GIF");
    EXPECT_EQ(texture->GetWrapModeU(), Gfx::WrapMode::Clamp);
    EXPECT_EQ(texture->GetFilterMode(), Gfx::FilterMode::Bilinear);
    // Bottom row first: Blue, White, then Red, Green.
    const std::vector<Color32> expected = {Blue, White, Red, Green};
    EXPECT_EQ(texture->GetPixels32(), expected);
}

}  // namespace
