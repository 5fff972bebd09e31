#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "swf/display/SwfFilter.h"
#include "tests/support/swfwriter/PlaceWriter.h"
#include "tests/swf/display/DisplayTestSupport.h"

namespace {

using DisplayTest::ReaderOver;
using Rgba4 = std::array<uint8_t, 4>;

std::vector<uint8_t> ListBytes(const std::vector<TestSwf::Filter>& filters) {
    TestSwf::BitWriter w;
    TestSwf::WriteFilterList(w, filters);
    return w.Take();
}

// Reads one list that must take every byte.
SwfFilterList ReadAll(const std::vector<uint8_t>& bytes) {
    SwfBitReader reader = ReaderOver(bytes);
    SwfFilterList list = SwfFilterReader::ReadFilterList(reader);
    EXPECT_EQ(reader.Remaining(), 0);
    return list;
}

std::string ThrownMessage(const std::vector<uint8_t>& bytes) {
    SwfBitReader reader = ReaderOver(bytes);
    try {
        SwfFilterReader::ReadFilterList(reader);
    } catch (const SwfReadException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// ---- Fixtures: one of each kind, raw values with their decoded forms stated by hand ----

TestSwf::Filter DropShadow() {
    TestSwf::Filter f;
    f.id = 0;
    f.color = {0x11, 0x22, 0x33, 0x80};
    f.blurX = 0x00050000;   // 5
    f.blurY = 0x00028000;   // 2.5
    f.angle = 0x0000C90F;   // 51471 / 65536
    f.distance = -0x10000;  // -1
    f.strength = 0x0180;    // 1.5
    f.inner = true;
    f.knockout = false;
    f.compositeSource = true;
    f.passes = 3;
    return f;
}

TestSwf::Filter Blur() {
    TestSwf::Filter f;
    f.id = 1;
    f.blurX = 0x00100000;  // 16
    f.blurY = 0x00000001;  // 1 / 65536
    f.passes = 31;
    return f;
}

TestSwf::Filter Glow() {
    TestSwf::Filter f;
    f.id = 2;
    f.color = {0xFF, 0xEE, 0xDD, 0xCC};
    f.blurX = 0x00008000;  // 0.5
    f.blurY = 0x00018000;  // 1.5
    f.strength = -256;     // -1
    f.inner = false;
    f.knockout = true;
    f.compositeSource = false;
    f.passes = 2;
    return f;
}

TestSwf::Filter Bevel() {
    TestSwf::Filter f;
    f.id = 3;
    f.color = {1, 2, 3, 4};
    f.highlightColor = {5, 6, 7, 8};
    f.blurX = 0x00010000;
    f.blurY = 0x00020000;
    f.angle = 0x00030000;
    f.distance = 0x00040000;
    f.strength = 0x0100;
    f.onTop = true;
    f.passes = 15;
    return f;
}

TestSwf::Filter Gradient(uint8_t id) {
    TestSwf::Filter f;
    f.id = id;
    f.stops = {{0, {255, 0, 0, 255}}, {128, {0, 255, 0, 128}}, {255, {0, 0, 255, 0}}};
    f.blurX = 0x00020000;
    f.blurY = 0x00030000;
    f.angle = 0;
    f.distance = 0x00008000;
    f.strength = 0x0200;
    f.inner = true;
    f.knockout = true;
    f.compositeSource = true;
    f.onTop = false;
    f.passes = 1;
    return f;
}

TestSwf::Filter Convolution() {
    TestSwf::Filter f;
    f.id = 5;
    f.matrixX = 3;
    f.matrixY = 2;
    f.divisor = 4.0f;
    f.bias = -1.0f;
    f.values = {1.0f, -1.0f, 0.5f, 2.0f, 0.0f, -0.25f};
    f.defaultColor = {9, 8, 7, 6};
    f.clamp = true;
    f.preserveAlpha = false;
    return f;
}

TestSwf::Filter ColorMatrix() {
    TestSwf::Filter f;
    f.id = 6;
    for (int i = 0; i < 20; ++i) f.values.push_back(static_cast<float>(i) * 0.5f - 3.0f);
    return f;
}

std::vector<TestSwf::Filter> OneOfEach() {
    return {DropShadow(), Blur(), Glow(), Bevel(), Gradient(4), Convolution(), ColorMatrix(), Gradient(7)};
}

TEST(FilterList, EveryKindReadsBackItsFields) {
    const SwfFilterList list = ReadAll(ListBytes(OneOfEach()));
    ASSERT_EQ(list.size(), 8u);

    const SwfFilter& shadow = *list[0];
    EXPECT_EQ(shadow.filterId, SwfFilter::DropShadow);
    EXPECT_EQ(shadow.color, (Rgba4{0x11, 0x22, 0x33, 0x80}));
    EXPECT_EQ(shadow.blurX, 5.0f);
    EXPECT_EQ(shadow.blurY, 2.5f);
    EXPECT_EQ(shadow.angle, 0.7853851318359375f);
    EXPECT_EQ(shadow.distance, -1.0f);
    EXPECT_EQ(shadow.strength, 1.5f);
    EXPECT_TRUE(shadow.inner);
    EXPECT_FALSE(shadow.knockout);
    EXPECT_TRUE(shadow.compositeSource);
    EXPECT_FALSE(shadow.onTop);
    EXPECT_EQ(shadow.passes, 3);

    const SwfFilter& blur = *list[1];
    EXPECT_EQ(blur.filterId, SwfFilter::Blur);
    EXPECT_EQ(blur.blurX, 16.0f);
    EXPECT_EQ(blur.blurY, 1.52587890625e-05f);
    EXPECT_EQ(blur.passes, 31);
    EXPECT_EQ(blur.color, (Rgba4{})) << "fields outside the layout keep their defaults";
    EXPECT_TRUE(blur.compositeSource);

    const SwfFilter& glow = *list[2];
    EXPECT_EQ(glow.filterId, SwfFilter::Glow);
    EXPECT_EQ(glow.color, (Rgba4{0xFF, 0xEE, 0xDD, 0xCC}));
    EXPECT_EQ(glow.blurX, 0.5f);
    EXPECT_EQ(glow.blurY, 1.5f);
    EXPECT_EQ(glow.strength, -1.0f);
    EXPECT_FALSE(glow.inner);
    EXPECT_TRUE(glow.knockout);
    EXPECT_FALSE(glow.compositeSource);
    EXPECT_EQ(glow.passes, 2);
    EXPECT_EQ(glow.angle, 0.0f);

    const SwfFilter& bevel = *list[3];
    EXPECT_EQ(bevel.filterId, SwfFilter::Bevel);
    EXPECT_EQ(bevel.color, (Rgba4{1, 2, 3, 4}));
    EXPECT_EQ(bevel.highlightColor, (Rgba4{5, 6, 7, 8}));
    EXPECT_EQ(bevel.blurX, 1.0f);
    EXPECT_EQ(bevel.blurY, 2.0f);
    EXPECT_EQ(bevel.angle, 3.0f);
    EXPECT_EQ(bevel.distance, 4.0f);
    EXPECT_EQ(bevel.strength, 1.0f);
    EXPECT_TRUE(bevel.onTop);
    EXPECT_EQ(bevel.passes, 15);

    for (size_t index : {4u, 7u}) {
        SCOPED_TRACE("gradient filter at " + std::to_string(index));
        const SwfFilter& g = *list[index];
        EXPECT_EQ(g.filterId, index == 4 ? SwfFilter::GradientGlow : SwfFilter::GradientBevel);
        const std::vector<SwfGradientRecord> stops = {{0, 0xFF0000FFu}, {128, 0x8000FF00u}, {255, 0x00FF0000u}};
        EXPECT_EQ(g.gradientStops, stops);
        EXPECT_EQ(g.blurX, 2.0f);
        EXPECT_EQ(g.blurY, 3.0f);
        EXPECT_EQ(g.distance, 0.5f);
        EXPECT_EQ(g.strength, 2.0f);
        EXPECT_TRUE(g.inner);
        EXPECT_TRUE(g.knockout);
        EXPECT_FALSE(g.onTop);
        EXPECT_EQ(g.passes, 1);
    }

    const SwfFilter& conv = *list[5];
    EXPECT_EQ(conv.filterId, SwfFilter::Convolution);
    EXPECT_EQ(conv.matrixX, 3);
    EXPECT_EQ(conv.matrixY, 2);
    EXPECT_EQ(conv.divisor, 4.0f);
    EXPECT_EQ(conv.bias, -1.0f);
    EXPECT_EQ(conv.matrix, (std::vector<float>{1.0f, -1.0f, 0.5f, 2.0f, 0.0f, -0.25f}));
    EXPECT_EQ(conv.defaultColor, (Rgba4{9, 8, 7, 6}));
    EXPECT_TRUE(conv.clamp);
    EXPECT_FALSE(conv.preserveAlpha);

    const SwfFilter& cm = *list[6];
    EXPECT_EQ(cm.filterId, SwfFilter::ColorMatrix);
    ASSERT_EQ(cm.matrix.size(), 20u);
    EXPECT_EQ(cm.matrix.front(), -3.0f);
    EXPECT_EQ(cm.matrix[7], 0.5f);
    EXPECT_EQ(cm.matrix.back(), 6.5f);
}

TEST(FilterList, BitFlagsAreReadIndependently) {
    // Each flag alone, so a shifted bit cannot pass for its neighbour.
    struct Case {
        const char* what;
        bool inner, knockout, compositeSource, onTop;
    } cases[] = {
        {"inner", true, false, false, false},
        {"knockout", false, true, false, false},
        {"compositeSource", false, false, true, false},
        {"onTop", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSwf::Filter f = Bevel();
        f.inner = c.inner;
        f.knockout = c.knockout;
        f.compositeSource = c.compositeSource;
        f.onTop = c.onTop;
        f.passes = 0;
        const SwfFilterList list = ReadAll(ListBytes({f}));
        EXPECT_EQ(list[0]->inner, c.inner);
        EXPECT_EQ(list[0]->knockout, c.knockout);
        EXPECT_EQ(list[0]->compositeSource, c.compositeSource);
        EXPECT_EQ(list[0]->onTop, c.onTop);
        EXPECT_EQ(list[0]->passes, 0);
    }
}

TEST(FilterList, ConvolutionFlagsSitAtTheEndOfTheirByte) {
    TestSwf::Filter f = Convolution();
    f.clamp = false;
    f.preserveAlpha = true;
    const SwfFilterList list = ReadAll(ListBytes({f}));
    EXPECT_FALSE(list[0]->clamp);
    EXPECT_TRUE(list[0]->preserveAlpha);
}

TEST(FilterList, EachKindTakesExactlyItsBodyLength) {
    struct Case {
        TestSwf::Filter filter;
        int32_t bodyBytes;  // after the id byte
    } cases[] = {
        {DropShadow(), 23}, {Blur(), 9},         {Glow(), 15},        {Bevel(), 27},
        {Gradient(4), 35},  {Convolution(), 39}, {ColorMatrix(), 80}, {Gradient(7), 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("filter id " + std::to_string(c.filter.id));
        std::vector<uint8_t> bytes = ListBytes({c.filter});
        ASSERT_EQ(static_cast<int32_t>(bytes.size()), 2 + c.bodyBytes) << "fixture size";
        bytes.push_back(0x5A);  // a following field
        SwfBitReader reader = ReaderOver(bytes);
        SwfFilterReader::ReadFilterList(reader);
        EXPECT_EQ(reader.Remaining(), 1);
        EXPECT_EQ(reader.ReadU8(), 0x5A);
    }
}

TEST(FilterList, EmptyListTakesOneByte) {
    SwfBitReader reader = ReaderOver({0x00, 0x7F});
    EXPECT_TRUE(SwfFilterReader::ReadFilterList(reader).empty());
    EXPECT_EQ(reader.Remaining(), 1);
}

TEST(FilterList, StartsAtTheNextWholeByte) {
    SwfBitReader reader = ReaderOver({0xE0, 0x01, 0x01, 0, 0, 1, 0, 0, 0, 2, 0, 0x08});
    reader.ReadUB(3);
    const SwfFilterList list = SwfFilterReader::ReadFilterList(reader);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->blurX, 1.0f);
    EXPECT_EQ(list[0]->blurY, 2.0f);
    EXPECT_EQ(list[0]->passes, 1);
    EXPECT_EQ(reader.Remaining(), 0);
}

TEST(FilterList, GradientFilterWithNoColoursReadsNoStops) {
    TestSwf::Filter f = Gradient(4);
    f.stops.clear();
    const SwfFilterList list = ReadAll(ListBytes({f}));
    EXPECT_TRUE(list[0]->gradientStops.empty());
    EXPECT_EQ(list[0]->blurX, 2.0f) << "the fields after the count follow at once";
    EXPECT_EQ(list[0]->strength, 2.0f);
}

TEST(FilterList, ConvolutionKernelOfAtMost1024ValuesIsAccepted) {
    for (auto [x, y] : {std::pair{32, 32}, std::pair{1, 255}, std::pair{0, 0}, std::pair{4, 0}}) {
        TestSwf::Filter f = Convolution();
        f.matrixX = static_cast<uint8_t>(x);
        f.matrixY = static_cast<uint8_t>(y);
        f.values.assign(static_cast<size_t>(x * y), 0.125f);
        const SwfFilterList list = ReadAll(ListBytes({f}));
        EXPECT_EQ(list[0]->matrix.size(), static_cast<size_t>(x * y)) << x << "x" << y;
        EXPECT_EQ(list[0]->defaultColor, (Rgba4{9, 8, 7, 6}));
    }
}

TEST(FilterList, MalformedListsFailWithTheirMessages) {
    auto kernel = [](uint8_t x, uint8_t y) {
        TestSwf::Filter f = Convolution();
        f.matrixX = x;
        f.matrixY = y;
        f.values.clear();  // refused before any value is read
        return f;
    };
    TestSwf::Filter unknown8;
    unknown8.id = 8;
    TestSwf::Filter unknown255;
    unknown255.id = 255;
    struct Case {
        std::vector<TestSwf::Filter> filters;
        std::string message;
    } cases[] = {
        {{unknown8}, "Unknown filter id 8."},
        {{Blur(), unknown255}, "Unknown filter id 255."},
        {{kernel(33, 32)}, "Convolution kernel size 33x32 is out of range."},
        {{kernel(255, 255)}, "Convolution kernel size 255x255 is out of range."},
        {{DropShadow(), kernel(32, 33)}, "Convolution kernel size 32x33 is out of range."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThrownMessage(ListBytes(c.filters)), c.message);
    }
}

TEST(FilterList, EveryCutOfAFullListThrowsAReadException) {
    const std::vector<uint8_t> full = ListBytes(OneOfEach());
    for (size_t cut = 0; cut < full.size(); ++cut) {
        const std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        SwfBitReader reader = ReaderOver(bytes);
        EXPECT_THROW(SwfFilterReader::ReadFilterList(reader), SwfReadException) << "cut at " << cut;
    }
}

TEST(FilterList, CountLargerThanTheFiltersPresentThrows) {
    std::vector<uint8_t> bytes = ListBytes({Blur()});
    bytes[0] = 2;
    SwfBitReader reader = ReaderOver(bytes);
    EXPECT_THROW(SwfFilterReader::ReadFilterList(reader), SwfReadException);
}

}  // namespace
