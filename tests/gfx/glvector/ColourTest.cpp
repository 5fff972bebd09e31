#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/gfx/glvector/VectorFixture.h"
#include "tests/support/gl/BlendReference.h"

namespace {

using namespace GlVectorTest;

struct TransformCase {
    const char* name;
    Color32 vertex;
    Rgba mul;
    Rgba add;
};

// Solid fills: the vertex colour alone, transformed in straight alpha, then
// written premultiplied (onto transparent black with the default blend).
TEST_F(VectorFixture, SolidFillWritesTheTransformedVertexColourPremultiplied)
{
    const TransformCase cases[] = {
        {"identity", {200, 100, 50, 255}, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {"half alpha", {200, 100, 50, 128}, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {"multiply", {200, 100, 50, 255}, {0.5, 2, 0.25, 0.5}, {0, 0, 0, 0}},
        {"offsets clamp", {200, 100, 50, 200}, {1, 1, 1, 1}, {0.5, -0.25, 0.1, 0}},
        {"alpha offset makes a clear fill opaque", {30, 60, 90, 0}, {1, 1, 1, 1}, {0, 0, 0, 1}},
        {"negative multiplier", {200, 100, 50, 255}, {-1, 1, 1, 1}, {0.25, 0, 0, 0}},
    };
    for (const TransformCase& c : cases) {
        MakeCanvas(4, 4);
        auto material = MakeVector();
        SetVector(*material, "_CxMul", c.mul.r, c.mul.g, c.mul.b, c.mul.a);
        SetVector(*material, "_CxAdd", c.add.r, c.add.g, c.add.b, c.add.a);
        Draw(*material, Quad{1, 1, 3, 3, 0, 0, 1, 1, c.vertex});
        const Rgba v = FromBytes(c.vertex);
        const Rgba expected{std::clamp(v.r * c.mul.r + c.add.r, 0.0, 1.0), std::clamp(v.g * c.mul.g + c.add.g, 0.0, 1.0),
                            std::clamp(v.b * c.mul.b + c.add.b, 0.0, 1.0), std::clamp(v.a * c.mul.a + c.add.a, 0.0, 1.0)};
        const std::vector<Color32> pixels = Read();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
                const Color32 want = inside ? Premultiplied(expected) : Color32{0, 0, 0, 0};
                EXPECT_TRUE(Near(At(pixels, x, y), want))
                    << c.name << " (" << x << ", " << y << "): " << Text(At(pixels, x, y)) << " vs " << Text(want);
            }
    }
}

using GlTest::BlendCombine;
using GlTest::BlendFactor;

struct BlendCase {
    const char* name;
    int src, dst, op, srcA, dstA, opA;
    int mask = 15;
};

// The blend state comes from the properties; the source is the premultiplied
// output, the background an opaque colour.
TEST_F(VectorFixture, BlendPropertiesChooseTheFramebufferBlend)
{
    const BlendCase cases[] = {
        {"premultiplied source over (defaults)", 1, 10, 0, 1, 10, 0},
        {"add", 1, 1, 0, 1, 1, 0},
        {"multiply", 2, 10, 0, 1, 10, 0},
        {"screen", 1, 6, 0, 1, 10, 0},
        {"subtract", 1, 1, 2, 1, 1, 0},
        {"darken", 1, 1, 3, 1, 1, 0},
        {"lighten", 1, 1, 4, 1, 1, 4},
        {"erase", 0, 10, 0, 0, 10, 0},
        {"alpha kept from the destination", 1, 10, 0, 0, 1, 0},
        {"colour mask red and alpha", 1, 10, 0, 1, 10, 0, 9},
    };
    const Color32 background{40, 120, 200, 255};
    const Color32 vertex{220, 60, 100, 160};
    for (const BlendCase& c : cases) {
        MakeCanvas(2, 2, background);
        auto material = MakeVector();
        material->SetFloat("_SrcBlend", static_cast<float>(c.src));
        material->SetFloat("_DstBlend", static_cast<float>(c.dst));
        material->SetFloat("_BlendOp", static_cast<float>(c.op));
        material->SetFloat("_SrcBlendA", static_cast<float>(c.srcA));
        material->SetFloat("_DstBlendA", static_cast<float>(c.dstA));
        material->SetFloat("_BlendOpA", static_cast<float>(c.opA));
        material->SetFloat("_ColorMask", static_cast<float>(c.mask));
        Draw(*material, Quad{0, 0, 2, 2, 0, 0, 1, 1, vertex});

        const Rgba v = FromBytes(vertex);
        const double sa = ToByte(v.a) / 255.0;
        const double s[4] = {ToByte(v.r * v.a) / 255.0, ToByte(v.g * v.a) / 255.0, ToByte(v.b * v.a) / 255.0, sa};
        const Rgba b = FromBytes(background);
        const double d[4] = {b.r, b.g, b.b, b.a};
        const int maskBits[4] = {8, 4, 2, 1};
        uint8_t out[4];
        for (int i = 0; i < 4; ++i) {
            double value;
            if (i < 3)
                value = BlendCombine(c.op, s[i], d[i], BlendFactor(c.src, s[i], sa, d[i], d[3]), BlendFactor(c.dst, s[i], sa, d[i], d[3]));
            else
                value = BlendCombine(c.opA, s[3], d[3], BlendFactor(c.srcA, s[3], sa, d[3], d[3]), BlendFactor(c.dstA, s[3], sa, d[3], d[3]));
            out[i] = (c.mask & maskBits[i]) != 0 ? ToByte(value) : ToByte(d[i]);
        }
        const Color32 want{out[0], out[1], out[2], out[3]};
        const Color32 got = At(Read(), 0, 0);
        EXPECT_TRUE(Near(got, want, 2)) << c.name << ": " << Text(got) << " vs " << Text(want);
    }
}

// Inversion mixes the colour towards white before premultiplying.
TEST_F(VectorFixture, InvertModeMixesTowardsWhiteBeforePremultiplying)
{
    const Color32 vertex{40, 100, 200, 128};
    for (double invert : {0.0, 0.5, 1.0}) {
        MakeCanvas(2, 2);
        auto material = MakeVector();
        material->SetFloat("_InvertMode", static_cast<float>(invert));
        Draw(*material, Quad{0, 0, 2, 2, 0, 0, 1, 1, vertex});
        const Rgba v = FromBytes(vertex);
        auto channel = [&](double c) { return ToByte((c + (1 - c) * invert) * v.a); };
        const Color32 want{channel(v.r), channel(v.g), channel(v.b), vertex.a};
        EXPECT_TRUE(Near(At(Read(), 1, 1), want)) << invert << ": " << Text(At(Read(), 1, 1)) << " vs " << Text(want);
    }
}

// Under "replace" blending (one, zero) a clear fragment would wipe the
// target; with discarding on it leaves the target as it was.
TEST_F(VectorFixture, DiscardClearLeavesTheTargetUntouchedUnderNearlyClearFragments)
{
    const Color32 background{10, 200, 30, 255};
    struct Case {
        bool discard;
        Color32 vertex;
        double alphaMul;
        bool kept;
    };
    // Alpha 1/255 is above the limit of 0.5/255; scaled by 0.255 it is 0.001, below it.
    for (const Case& c : {Case{true, {255, 0, 0, 0}, 1, true}, Case{false, {255, 0, 0, 0}, 1, false},
                          Case{true, {255, 0, 0, 1}, 1, false}, Case{true, {255, 0, 0, 1}, 0.255, true}}) {
        MakeCanvas(2, 2, background);
        auto material = MakeVector();
        material->SetFloat("_SrcBlend", 1);
        material->SetFloat("_DstBlend", 0);
        material->SetFloat("_SrcBlendA", 1);
        material->SetFloat("_DstBlendA", 0);
        material->SetFloat("_DiscardClear", c.discard ? 1.0f : 0.0f);
        SetVector(*material, "_CxMul", 1, 1, 1, c.alphaMul);
        Draw(*material, Quad{0, 0, 2, 2, 0, 0, 1, 1, c.vertex});
        const Rgba v = FromBytes(c.vertex);
        const Color32 wipe = Premultiplied(Rgba{v.r, v.g, v.b, v.a * c.alphaMul});
        const Color32 want = c.kept ? background : wipe;
        EXPECT_TRUE(Near(At(Read(), 0, 0), want)) << c.discard << ": " << Text(At(Read(), 0, 0));
    }
}

}  // namespace
