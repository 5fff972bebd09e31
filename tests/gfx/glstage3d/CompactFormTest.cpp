// The compact fragment form (registers renumbered into sixteen slots, chosen
// by AGAL_COMPACT and AGAL_COMPACT_DERIV) against the generic form, and the
// four colour outputs of AGAL_MRT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gfx/glstage3d/Stage3DFixture.h"

namespace {

using namespace GlStage3DTest;

class CompactForm : public Stage3DFixture {
protected:
    // v0 = (u, v, 0, 1) over the target.
    std::vector<Token> UvVertexProgram()
    {
        FullScreenTriangle();
        Vc(0, {0.5, 0.5, 0, 0});
        Vc(1, {0.5, 0.5, 0, 1});
        return {PositionFromVa0(), Op2(MUL, kVt, R(kVa), C(0)), Op2(ADD, kVOut, R(kVt), C(1))};
    }
};

// ft0 = v0 * fc0; ft3 = ft0 + fc1; oc0 = ft3.zyxw (generic numbering, or the
// compact one: v0 0, ft0 1, ft3 2, oc0 3).
std::vector<Token> SmallProgram(bool compact)
{
    const uint32_t ft0 = compact ? 1 : kFt, ft3 = compact ? 2 : kFt + 3, oc0 = compact ? 3 : kOc;
    return {Op2(MUL, ft0, R(0), C(0)), Op2(ADD, ft3, R(ft0), C(1)), Op1(MOV, oc0, R(ft3, Swz(2, 1, 0, 3)))};
}

TEST_F(CompactForm, RenumberedProgramsGiveTheGenericResultsInBothCompactForms)
{
    Fc(0, {0.5, 0.25, 0.75, 0.5});
    Fc(1, {0.1, 0.2, 0.05, 0.3});
    auto expected = [](int32_t x, int32_t y) {
        const double u = (x + 0.5) / 4, v = (y + 0.5) / 4;
        return ToBytes(V4{0 * 0.75 + 0.05, v * 0.25 + 0.2, u * 0.5 + 0.1, 1 * 0.5 + 0.3});
    };
    struct Case {
        const char* keyword;
        bool compact;
    };
    for (const Case c : {Case{"", false}, Case{"AGAL_COMPACT", true}, Case{"AGAL_COMPACT_DERIV", true}}) {
        SCOPED_TRACE(c.keyword);
        const auto vertex = UvVertexProgram();
        MakeCanvas(4, 4);
        const std::vector<std::string> keywords = *c.keyword ? std::vector<std::string>{c.keyword} : std::vector<std::string>{};
        const auto pixels = Draw(vertex, SmallProgram(c.compact), 3, 1, keywords, {0, 0, 1, 3});
        GlBlitTest::ExpectPicture(pixels, 4, 4, expected, 1);
    }
    // With no varyings counted, slot 0 starts at zero instead of holding v0.
    const auto vertex = UvVertexProgram();
    MakeCanvas(4, 4);
    const auto pixels = Draw(vertex, SmallProgram(true), 3, 1, {"AGAL_COMPACT"}, {0, 0, 0, 3});
    GlBlitTest::ExpectPicture(pixels, 4, 4, [](int32_t, int32_t) { return ToBytes(V4{0.05, 0.2, 0.1, 0.3}); }, 1);
}

TEST_F(CompactForm, SlotsFromFifteenOnAllReachTheLastRegister)
{
    FullScreenTriangle();
    Fc(0, {0.2, 0.4, 0.6, 0.8});
    for (const char* keyword : {"AGAL_COMPACT", "AGAL_COMPACT_DERIV"}) {
        SCOPED_TRACE(keyword);
        MakeCanvas(2, 2);
        // Written through slot 20, read through slot 16, output from slot 15.
        const auto pixels = Draw({PositionFromVa0()}, {Op1(MOV, 20, C(0)), Op2(ADD, 16, R(16), C(0))}, 3, 1, {keyword},
                                 {0, 0, 0, 15});
        EXPECT_TRUE(Near(At(pixels, 0, 0), ToBytes(V4{0.4, 0.8, 1.2, 1.6}), 1)) << Text(At(pixels, 0, 0));
    }
}

TEST_F(CompactForm, OnlyMarkedTokensTrackDerivativesAndThePlainCompactFormHasNone)
{
    Fc(1, {0.5, 0.5, 0.5, 0.5});
    struct Case {
        const char* keyword;
        bool marked;
        double ddx;  // of u * u at the pixel, per unit of u
    };
    for (const Case c : {Case{"AGAL_COMPACT_DERIV", true, 2}, Case{"AGAL_COMPACT_DERIV", false, 0}, Case{"AGAL_COMPACT", true, 0}}) {
        SCOPED_TRACE(std::string(c.keyword) + (c.marked ? " marked" : " unmarked"));
        const auto vertex = UvVertexProgram();
        // v0 0, ft0 1, ft1 2, oc0 3: ft0 = v0 * v0 (marked), ft1 = ddx ft0 (marked), oc0 = ft1 + fc1.
        Token square = Op2(MUL, 1, R(0), R(0));
        square.derivative = c.marked;
        Token ddx = Op1(DDX, 2, R(1));
        ddx.derivative = c.marked;
        MakeCanvas(4, 4);
        const auto pixels = Draw(vertex, {square, ddx, Op2(ADD, 3, R(2), C(1))}, 3, 1, {c.keyword}, {0, 0, 1, 3});
        GlBlitTest::ExpectPicture(pixels, 4, 4, [&](int32_t x, int32_t) {
            return ToBytes(V4{c.ddx * (x + 0.5) / 4 * 0.25 + 0.5, 0.5, 0.5, 0.5});
        }, 2);
    }
}

TEST_F(CompactForm, MrtWritesTheFourColourOutputsToTheirTargets)
{
    Fc(0, {0.1, 0.2, 0.3, 0.4});
    Fc(1, {0.5, 0.6, 0.7, 0.8});
    Fc(2, {0.9, 0.1, 0.5, 0.3});
    Fc(3, {0.2, 0.7, 0.4, 1.0});
    struct Case {
        const char* keyword;
        uint32_t firstOutput;
    };
    for (const Case c : {Case{"", kOc}, Case{"AGAL_COMPACT", 5}}) {
        SCOPED_TRACE(c.keyword);
        FullScreenTriangle();
        MakeCanvas(2, 2);
        extraTargets_.clear();
        for (int i = 0; i < 3; ++i) {
            extraTargets_.push_back(GlBlitTest::MakeTarget(2, 2));
            ClearTarget(extraTargets_.back().get(), Color32{9, 9, 9, 9});
        }
        std::vector<std::string> keywords{"AGAL_MRT"};
        if (*c.keyword) keywords.push_back(c.keyword);
        std::vector<Token> fragment;
        for (uint32_t i = 0; i < 4; ++i) fragment.push_back(Op1(MOV, c.firstOutput + i, C(i)));
        const auto first = Draw({PositionFromVa0()}, fragment, 3, 1, keywords, {0, 0, 0, 5});
        EXPECT_TRUE(Near(At(first, 1, 1), ToBytes(V4{0.1, 0.2, 0.3, 0.4}), 1)) << Text(At(first, 1, 1));
        const V4 others[3] = {{0.5, 0.6, 0.7, 0.8}, {0.9, 0.1, 0.5, 0.3}, {0.2, 0.7, 0.4, 1.0}};
        for (int i = 0; i < 3; ++i) {
            const auto pixels = GlBlitTest::ReadAll(*extraTargets_[static_cast<size_t>(i)]);
            EXPECT_TRUE(Near(pixels[3], ToBytes(others[i]), 1)) << "output " << i + 1 << ": " << Text(pixels[3]);
        }
        Gfx::OpenGl::Graphics::SetRenderTarget(nullptr);
        extraTargets_.clear();
    }
}

}  // namespace
