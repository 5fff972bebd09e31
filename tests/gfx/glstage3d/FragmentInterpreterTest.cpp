// The fragment interpreter: discards (KIL and the scissor), texture lookups
// through the eight samplers in 2D and cube form with their level-of-detail
// modes, screen derivatives, the compact register form and several outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx/gl/RenderTargets.h"
#include "tests/gfx/glstage3d/Stage3DFixture.h"

namespace {

using namespace GlStage3DTest;

Color32 Texel(int32_t x, int32_t y)
{
    return Color32{static_cast<uint8_t>(10 + 60 * x), static_cast<uint8_t>(15 + 55 * y), static_cast<uint8_t>(250 - 30 * (x + y)),
                   static_cast<uint8_t>(100 + 20 * x)};
}

class FragmentInterpreter : public Stage3DFixture {
protected:
    // v0 = (u, v, 0, 1) over the target, u and v running 0..1 across it.
    std::vector<Token> UvVertexProgram()
    {
        FullScreenTriangle();
        Vc(0, {0.5, 0.5, 0, 0});
        Vc(1, {0.5, 0.5, 0, 1});
        return {PositionFromVa0(), Op2(MUL, kVt, R(kVa), C(0)), Op2(ADD, kVOut, R(kVt), C(1))};
    }
    void Sampler(int i, double mode, double levels, double width, double height)
    {
        samplers_[static_cast<size_t>(i)] = ToVector(V4{mode, levels, width, height});
    }
    // An 8 x 8 one-pixel black and white checker with its mip chain: every
    // level from 1 on is mid grey.
    std::shared_ptr<Gfx::Texture2D> Checker()
    {
        return GlBlitTest::MakeSource(8, 8, [](int32_t x, int32_t y) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            return Color32{v, v, v, 255};
        }, true);
    }
    // The same with two-pixel cells: level 1 is the one-pixel checker, level 2 grey.
    std::shared_ptr<Gfx::Texture2D> BlockChecker()
    {
        return GlBlitTest::MakeSource(8, 8, [](int32_t x, int32_t y) {
            const uint8_t v = (x / 2 + y / 2) % 2 ? 255 : 0;
            return Color32{v, v, v, 255};
        }, true);
    }
    static bool IsGrey(Color32 c) { return c.r >= 120 && c.r <= 135; }
};

TEST_F(FragmentInterpreter, KilDiscardsOnlyWhenXIsBelowZero)
{
    struct Case {
        float x;
        bool kept;
    };
    const Case cases[] = {{-0.001f, false}, {-5, false}, {0, true}, {-0.0f, true}, {std::nanf(""), true}, {2, true}};
    for (const Case& c : cases) {
        FullScreenTriangle();
        fc_[0] = Gfx::Vector4{c.x, -1, -1, -1};
        Fc(1, {0.2, 0.4, 0.6, 0.8});
        const Color32 clear{9, 9, 9, 9};
        MakeCanvas(4, 4, clear);
        Token kil = Op1(KIL, 0, C(0));
        kil.destination = -1;
        const auto pixels = Draw({PositionFromVa0()}, {kil, Op1(MOV, kOc, C(1))});
        const Color32 want = c.kept ? ToBytes(V4{0.2, 0.4, 0.6, 0.8}) : clear;
        EXPECT_TRUE(Near(At(pixels, 2, 2), want, 1)) << c.x << ": " << Text(At(pixels, 2, 2));
    }
}

TEST_F(FragmentInterpreter, TheScissorKeepsPixelCentresInsideItsHalfOpenRectangle)
{
    FullScreenTriangle();
    Fc(0, {0.2, 0.4, 0.6, 0.8});
    SetVector("_AgalDraw", {0, 1, 1, 0});
    // Pixel centres on the edges: the low ones are inside, the high ones outside.
    SetVector("_AgalScissor", {2.5, 1.5, 5.5, 3.5});
    for (const char* form : {"", "AGAL_COMPACT"}) {
        const Color32 clear{9, 9, 9, 9};
        MakeCanvas(8, 8, clear);
        const std::vector<std::string> keywords = *form ? std::vector<std::string>{form} : std::vector<std::string>{};
        const auto pixels = Draw({PositionFromVa0()}, {Op1(MOV, *form ? 0u : kOc, C(0))}, 3, 1, keywords);
        GlBlitTest::ExpectPicture(pixels, 8, 8, [&](int32_t x, int32_t y) {
            return x >= 2 && x < 5 && y >= 1 && y < 3 ? ToBytes(V4{0.2, 0.4, 0.6, 0.8}) : clear;
        }, 1);
    }
}

TEST_F(FragmentInterpreter, TwoDimensionalLookupsReadTheirSamplerAtLevelZero)
{
    auto texture = GlBlitTest::MakeSource(4, 4, Texel);
    for (int sampler : {0, 7}) {
        const auto vertex = UvVertexProgram();
        material_->SetTexture(Id("_AgalTexture" + std::to_string(sampler)), texture);
        MakeCanvas(4, 4);
        const auto pixels = Draw(vertex, {Tex(kFt, R(kV), static_cast<uint32_t>(sampler)), Op1(MOV, kOc, R(kFt))});
        GlBlitTest::ExpectPicture(pixels, 4, 4, Texel, 0);
        material_->SetTexture(Id("_AgalTexture" + std::to_string(sampler)), std::shared_ptr<Gfx::Texture>());
    }
}

TEST_F(FragmentInterpreter, CubeLookupsNeedTheirSamplerDeclaredCubeAndTwoDimensionalOnesTheOpposite)
{
    auto cube = std::make_shared<Gfx::Cubemap>(1, Gfx::TextureFormat::RGBA8, false);
    const Gfx::Color faces[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    for (int f = 0; f < 6; ++f) cube->SetPixel(f, 0, 0, faces[f]);
    cube->Apply(false);
    auto flat = GlBlitTest::MakeSource(1, 1, [](int32_t, int32_t) { return Color32{50, 60, 70, 80}; });
    const V4 directions[6] = {{1, 0.2, 0.1, 0}, {-1, 0.1, -0.2, 0}, {0.1, 1, 0.2, 0}, {0.2, -1, 0.1, 0}, {0.1, 0.2, 1, 0}, {-0.2, 0.1, -1, 0}};
    struct Case {
        const char* keyword;
        bool cubeLookup;
        bool served;
    };
    const Case cases[] = {
        {"", true, false},          {"", false, true},          {"AGAL_CUBE7", true, true}, {"AGAL_CUBE7", false, false},
        {"AGAL_MIXED7", true, true}, {"AGAL_MIXED7", false, true},
    };
    for (const Case& c : cases) {
        material_->SetTexture(Id("_AgalCube7"), cube);
        material_->SetTexture(Id("_AgalTexture7"), flat);
        for (int f = 0; f < 6; ++f) {
            FullScreenTriangle();
            Fc(0, directions[f]);
            Fc(1, {0.5, 0.5, 0.5, 0.5});  // shows when nothing is written
            const Color32 clear{9, 9, 9, 9};
            MakeCanvas(2, 2, clear);
            const std::vector<std::string> keywords = *c.keyword ? std::vector<std::string>{c.keyword} : std::vector<std::string>{};
            const auto pixels =
                Draw({PositionFromVa0()}, {Op1(MOV, kFt, C(1)), Tex(kFt, C(0), 7, c.cubeLookup), Op1(MOV, kOc, R(kFt))}, 3, 1,
                     keywords);
            Color32 want{0, 0, 0, 0};
            if (c.served)
                want = c.cubeLookup ? ToBytes(V4{faces[f].r, faces[f].g, faces[f].b, faces[f].a}) : Color32{50, 60, 70, 80};
            EXPECT_TRUE(Near(At(pixels, 1, 1), want, 0))
                << c.keyword << (c.cubeLookup ? " cube" : " 2D") << " face " << f << ": " << Text(At(pixels, 1, 1));
        }
    }
}

TEST_F(FragmentInterpreter, LevelOfDetailFollowsTheSamplerModeTheScreenFootprintAndTheBias)
{
    auto checker = Checker();
    material_->SetTexture(Id("_AgalTexture0"), checker);
    struct Case {
        const char* label;
        double mode, levels;
        int32_t target;  // 4: two texels a pixel, 8: one
        float bias;
        bool grey;
    };
    const Case cases[] = {
        {"mode 0 reads level 0", 0, 4, 4, 0, false},
        {"mode 1 follows the gradients", 1, 4, 4, 0, true},
        {"mode 1 at one texel a pixel", 1, 4, 8, 0, false},
        {"mode 2 with rho 4 is level 1", 2, 4, 4, 0, true},
        {"mode 2 with one level stays at level 0", 2, 1, 4, 0, false},
        {"mode 2 at one texel a pixel", 2, 4, 8, 0, false},
        {"bias 1 doubles the footprint", 2, 4, 8, 1, true},
        {"bias -1 halves the footprint", 2, 4, 4, -1, false},
        {"bias 1 under gradients", 1, 4, 8, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto vertex = UvVertexProgram();
        Sampler(0, c.mode, c.levels, 8, 8);
        MakeCanvas(c.target, c.target);
        const auto pixels = Draw(vertex, {Tex(kFt, R(kV), 0, false, c.bias), Op1(MOV, kOc, R(kFt))});
        int grey = 0;
        for (const Color32& p : pixels) grey += IsGrey(p) ? 1 : 0;
        EXPECT_EQ(grey, c.grey ? static_cast<int>(pixels.size()) : 0) << c.label << ": first pixel " << Text(pixels[0]);
    }
    // Two-pixel cells: two texels a pixel is level 1 (still a checker), four is level 2 (grey).
    material_->SetTexture(Id("_AgalTexture0"), BlockChecker());
    for (const int32_t target : {4, 2}) {
        const auto vertex = UvVertexProgram();
        Sampler(0, 2, 4, 8, 8);
        MakeCanvas(target, target);
        const auto pixels = Draw(vertex, {Tex(kFt, R(kV), 0), Op1(MOV, kOc, R(kFt))});
        for (int32_t y = 0; y < target; ++y)
            for (int32_t x = 0; x < target; ++x) {
                const Color32 p = At(pixels, x, y);
                if (target == 2)
                    EXPECT_TRUE(IsGrey(p)) << x << ", " << y << ": " << Text(p);
                else
                    EXPECT_EQ(p.r, (x + y) % 2 ? 255 : 0) << x << ", " << y << ": " << Text(p);
            }
    }
}

TEST_F(FragmentInterpreter, TrackedDerivativesCarryTheFootprintThroughComputedCoordinates)
{
    auto checker = Checker();
    material_->SetTexture(Id("_AgalTexture0"), checker);
    Sampler(0, 1, 4, 8, 8);
    Fc(0, {0.5, 0.5, 0, 0});
    // One texel a pixel on the varying; halved coordinates cover half a texel a
    // pixel, doubled ones two. Only with tracking does the lookup see the change.
    struct Case {
        double scale;
        bool derivatives;
        bool grey;
    };
    for (const Case c : {Case{2, true, true}, Case{2, false, false}, Case{0.5, true, false}}) {
        const auto vertex = UvVertexProgram();
        Fc(0, {c.scale, c.scale, 0, 0});
        MakeCanvas(8, 8);
        const auto pixels = Draw(vertex, {Op2(MUL, kFt, R(kV), C(0)), Tex(kFt + 1, R(kFt), 0), Op1(MOV, kOc, R(kFt + 1))},
                                 3, 1, {}, {}, c.derivatives);
        int grey = 0;
        for (const Color32& p : pixels) grey += IsGrey(p) ? 1 : 0;
        EXPECT_EQ(grey, c.grey ? 64 : 0) << c.scale << (c.derivatives ? " tracked" : " untracked");
    }
}

TEST_F(FragmentInterpreter, CompactLookupsUseTrackedDerivativesOnlyUnderTheDerivativeForm)
{
    auto checker = Checker();
    material_->SetTexture(Id("_AgalTexture0"), checker);
    Sampler(0, 1, 4, 8, 8);
    // Two texels a pixel (level 1, grey) seen only through tracked derivatives.
    // Compact slots: v0 0, ft0 1, oc0 2.
    struct Case {
        const char* keyword;
        bool grey;
    };
    for (const Case c : {Case{"AGAL_COMPACT_DERIV", true}, Case{"AGAL_COMPACT", false}}) {
        const auto vertex = UvVertexProgram();
        MakeCanvas(4, 4);
        Token tex = Tex(1, R(0), 0);
        tex.derivative = true;
        const auto pixels = Draw(vertex, {tex, Op1(MOV, 2, R(1))}, 3, 1, {c.keyword}, {0, 0, 1, 2});
        int grey = 0;
        for (const Color32& p : pixels) grey += IsGrey(p) ? 1 : 0;
        EXPECT_EQ(grey, c.grey ? 16 : 0) << c.keyword << ": first pixel " << Text(pixels[0]);
    }
}

TEST_F(FragmentInterpreter, NearestTexelModeBlendsTheTwoLevelsAroundAFractionalLevel)
{
    auto checker = Checker();
    material_->SetTexture(Id("_AgalTexture0"), checker);
    Sampler(0, 2, 4, 8, 8);
    // 1.5 texels a pixel: lod log2(1.5); level 0 (black or white) mixed with level 1 (grey).
    Fc(0, {1.5, 1.5, 0, 0});
    const auto vertex = UvVertexProgram();
    MakeCanvas(8, 8);
    const auto pixels =
        Draw(vertex, {Op2(MUL, kFt, R(kV), C(0)), Tex(kFt + 1, R(kFt), 0), Op1(MOV, kOc, R(kFt + 1))}, 3, 1, {}, {}, true);
    const double weight = std::log2(1.5);
    const double greyLevel = 127.5;  // level 1 of the checker averages black and white
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // Nearest texel of level 0 at this pixel's coordinate.
            const int32_t tx = static_cast<int32_t>(std::floor((x + 0.5) / 8 * 1.5 * 8));
            const int32_t ty = static_cast<int32_t>(std::floor((y + 0.5) / 8 * 1.5 * 8));
            const double base = ((tx % 8) + (ty % 8)) % 2 ? 255 : 0;
            const double want = base * (1 - weight) + greyLevel * weight;
            EXPECT_NEAR(At(pixels, x, y).r, want, 3) << x << ", " << y;
        }
}

TEST_F(FragmentInterpreter, NearestTexelModeMeasuresCubeFootprintsOnTheMajorFace)
{
    // Every face an 8 x 8 one-texel checker; level 1 on is grey.
    auto cube = std::make_shared<Gfx::Cubemap>(8, Gfx::TextureFormat::RGBA8, true);
    for (int f = 0; f < 6; ++f)
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const float v = (x + y) % 2 ? 1.0f : 0.0f;
                cube->SetPixel(f, x, y, Gfx::Color{v, v, v, 1});
            }
    cube->Apply(true);
    cube->SetFilterMode(Gfx::FilterMode::Point);
    material_->SetTexture(Id("_AgalCube0"), cube);
    Sampler(0, 2, 4, 8, 8);
    // Direction (2u - 1, 2v - 1, 1): the +Z face spanned once across the target,
    // so a 4-wide target has two texels a pixel (grey) and an 8-wide one one.
    Fc(0, {2, 2, 0, 0});
    Fc(1, {-1, -1, 1, 0});
    for (const int32_t target : {4, 8}) {
        const auto vertex = UvVertexProgram();
        MakeCanvas(target, target);
        const auto pixels = Draw(vertex,
                                 {Op2(MUL, kFt, R(kV), C(0)), Op2(ADD, kFt, R(kFt), C(1)), Tex(kFt + 1, R(kFt), 0, true),
                                  Op1(MOV, kOc, R(kFt + 1))},
                                 3, 1, {"AGAL_CUBE0"}, {}, true);
        int grey = 0;
        for (const Color32& p : pixels) grey += IsGrey(p) ? 1 : 0;
        EXPECT_EQ(grey, target == 4 ? 16 : 0) << target << ": first pixel " << Text(pixels[0]);
    }
}

TEST_F(FragmentInterpreter, DdxAndDdyGiveScreenDerivativesOfVaryingsAndOfTrackedTemporaries)
{
    // v0 = (u, v, 0, 1) on a 4 x 4 target: u moves 1/4 a pixel along x, v along y.
    // Results shown as r + 0.5.
    Fc(1, {0.5, 0.5, 0.5, 0.5});
    struct Case {
        const char* label;
        std::vector<Token> program;  // leaves its result in ft1
        bool derivatives;
        std::function<V4(double u, double v)> expected;
    };
    const std::vector<Case> cases = {
        {"ddx of a varying", {Op1(DDX, kFt + 1, R(kV))}, false, [](double, double) { return V4{0.25, 0, 0, 0}; }},
        {"ddy of a varying", {Op1(DDY, kFt + 1, R(kV))}, false, [](double, double) { return V4{0, 0.25, 0, 0}; }},
        {"ddx of a temporary without tracking", {Op1(MOV, kFt, R(kV)), Op1(DDX, kFt + 1, R(kFt))}, false,
         [](double, double) { return V4{0, 0, 0, 0}; }},
        {"ddx of a tracked product", {Op2(MUL, kFt, R(kV), R(kV)), Op1(DDX, kFt + 1, R(kFt))}, true,
         [](double u, double) { return V4{2 * u * 0.25, 0, 0, 0}; }},
        {"ddy of a tracked dp3 with swizzle", {Op2(DP3, kFt, R(kV, Swz(1, 1, 0, 0)), R(kV)), Op1(DDY, kFt + 1, R(kFt))},
         true, [](double u, double v) {
             // d/dy of (v*u + v*v): u/4 + 2v/4 in every component.
             const double d = (u + 2 * v) * 0.25;
             return V4{d, d, d, d};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto vertex = UvVertexProgram();
        std::vector<Token> fragment = c.program;
        fragment.push_back(Op2(ADD, kOc, R(kFt + 1), C(1)));
        MakeCanvas(4, 4);
        const auto pixels = Draw(vertex, fragment, 3, 1, {}, {}, c.derivatives);
        GlBlitTest::ExpectPicture(pixels, 4, 4, [&](int32_t x, int32_t y) {
            const V4 r = c.expected((x + 0.5) / 4, (y + 0.5) / 4);
            return ToBytes(V4{r.x + 0.5, r.y + 0.5, r.z + 0.5, r.w + 0.5});
        }, 2);
    }
}

}  // namespace
