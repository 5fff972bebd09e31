// Forward-mode derivatives of every opcode, in the generic form with tracking
// on and in the compact form with every token marked: DDX of a result must
// match the slope of the same arithmetic done on the CPU (central differences).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/gfx/glstage3d/Stage3DFixture.h"

namespace {

using namespace GlStage3DTest;

using Vec = std::array<double, 4>;
using Rows = std::array<Vec, 4>;

double D3(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double D4(const Vec& a, const Vec& b) { return D3(a, b) + a[3] * b[3]; }

struct DerivativeCase {
    const char* label;
    uint32_t op;
    std::function<Vec(const Vec& s1, const Rows& s2)> f;
    Vec a{0.5, 0.3, 0.8, 0.4};  // s1 = u * a + b
    Vec b{0.6, 0.9, 0.3, 0.7};
};

Vec Map(const Vec& x, const std::function<double(double)>& f) { return {f(x[0]), f(x[1]), f(x[2]), f(x[3])}; }
Vec Map2(const Vec& x, const Vec& y, const std::function<double(double, double)>& f)
{
    return {f(x[0], y[0]), f(x[1], y[1]), f(x[2], y[2]), f(x[3], y[3])};
}

std::vector<DerivativeCase> DerivativeCases()
{
    auto unary = [](std::function<double(double)> g) { return [g](const Vec& s, const Rows&) { return Map(s, g); }; };
    auto binary = [](std::function<double(double, double)> g) {
        return [g](const Vec& s, const Rows& m) { return Map2(s, m[0], g); };
    };
    return {
        {"mov", MOV, unary([](double x) { return x; })},
        {"add", ADD, binary([](double x, double y) { return x + y; })},
        {"sub", SUB, binary([](double x, double y) { return x - y; })},
        {"mul", MUL, binary([](double x, double y) { return x * y; })},
        {"div", DIV, binary([](double x, double y) { return x / y; })},
        {"rcp", RCP, unary([](double x) { return 1 / x; })},
        {"min", MIN, binary([](double x, double y) { return std::min(x, y); })},
        {"max", MAX, binary([](double x, double y) { return std::max(x, y); })},
        {"frc", FRC, unary([](double x) { return x - std::floor(x); }), {0.5, 0.3, 0.8, 0.4}, {1.6, -0.9, 2.3, 0.7}},
        {"sqt", SQT, unary([](double x) { return std::sqrt(x); })},
        {"rsq", RSQ, unary([](double x) { return 1 / std::sqrt(x); })},
        {"pow", POW, binary([](double x, double y) { return std::pow(x, y); })},
        {"log", LOG, unary([](double x) { return std::log2(x); })},
        {"exp", EXP, unary([](double x) { return std::exp2(x); })},
        {"nrm", NRM, [](const Vec& s, const Rows&) {
             const double inv = 1 / std::sqrt(D3(s, s));
             return Vec{s[0] * inv, s[1] * inv, s[2] * inv, s[3] * inv};
         }},
        {"sin", SIN, unary([](double x) { return std::sin(x); })},
        {"cos", COS, unary([](double x) { return std::cos(x); })},
        {"crs", CRS, [](const Vec& s, const Rows& m) {
             const Vec& t = m[0];
             return Vec{s[1] * t[2] - s[2] * t[1], s[2] * t[0] - s[0] * t[2], s[0] * t[1] - s[1] * t[0], 1};
         }},
        {"dp3", DP3, [](const Vec& s, const Rows& m) { const double d = D3(s, m[0]); return Vec{d, d, d, d}; }},
        {"dp4", DP4, [](const Vec& s, const Rows& m) { const double d = D4(s, m[0]); return Vec{d, d, d, d}; }},
        {"abs", ABS, unary([](double x) { return std::fabs(x); }), {0.5, -0.3, 0.8, -0.4}, {-0.6, -0.2, 0.3, 0.1}},
        {"neg", NEG, unary([](double x) { return -x; })},
        {"sat", SAT, unary([](double x) { return std::clamp(x, 0.0, 1.0); }), {0.5, 0.3, 0.8, 0.4}, {0.6, 0.9, -0.4, 0.1}},
        {"m33", M33, [](const Vec& s, const Rows& m) { return Vec{D3(s, m[0]), D3(s, m[1]), D3(s, m[2]), 1}; }},
        {"m44", M44, [](const Vec& s, const Rows& m) { return Vec{D4(s, m[0]), D4(s, m[1]), D4(s, m[2]), D4(s, m[3])}; }},
        {"m34", M34, [](const Vec& s, const Rows& m) { return Vec{D4(s, m[0]), D4(s, m[1]), D4(s, m[2]), 1}; }},
    };
}

// Rows of source 2: row k = u * c[k] + d[k].
const Rows kC{{{0.3, -0.2, 0.4, 0.1}, {0.2, 0.5, -0.3, 0.2}, {-0.4, 0.1, 0.2, 0.3}, {0.1, 0.3, 0.2, -0.2}}};
const Rows kD{{{0.9, 1.1, 0.7, 1.3}, {0.4, 0.2, 0.6, 0.5}, {0.3, 0.8, 0.1, 0.2}, {0.5, 0.4, 0.9, 0.6}}};

class DerivativeRules : public Stage3DFixture {
protected:
    // The program in generic numbering, or compact (v0 0, ft0 1, ft1 2, ft2..ft5 3..6, ft6 7, oc0 8) with every token marked.
    std::vector<Token> Program(uint32_t op, bool compact)
    {
        auto ft = [compact](uint32_t n) { return compact ? (n <= 5 ? n + 1 : 7u) : kFt + n; };
        const uint32_t oc = compact ? 8 : kOc;
        const Operand u = R(0, Swz(0, 0, 0, 0));
        std::vector<Token> p{Op2(MUL, ft(0), u, C(0)), Op2(ADD, ft(0), R(ft(0)), C(1))};
        for (uint32_t k = 0; k < 4; ++k) {
            p.push_back(Op2(MUL, ft(2 + k), u, C(10 + k)));
            p.push_back(Op2(ADD, ft(2 + k), R(ft(2 + k)), C(14 + k)));
        }
        p.push_back(Op2(op, ft(1), R(ft(0)), R(ft(2))));
        p.push_back(Op1(DDX, ft(6), R(ft(1))));
        p.push_back(Op2(MUL, ft(6), R(ft(6)), C(62)));
        p.push_back(Op2(ADD, oc, R(ft(6)), C(63)));
        if (compact)
            for (Token& t : p) t.derivative = true;
        return p;
    }
};

TEST_F(DerivativeRules, DdxOfEveryOpcodeMatchesTheSlopeOfItsArithmetic)
{
    FullScreenTriangle();
    Vc(0, {0.5, 0.5, 0, 0});
    Vc(1, {0.5, 0.5, 0, 1});
    const std::vector<Token> vertex{PositionFromVa0(), Op2(MUL, kVt, R(kVa), C(0)), Op2(ADD, kVOut, R(kVt), C(1))};
    for (uint32_t k = 0; k < 4; ++k) {
        Fc(static_cast<int>(10 + k), {kC[k][0], kC[k][1], kC[k][2], kC[k][3]});
        Fc(static_cast<int>(14 + k), {kD[k][0], kD[k][1], kD[k][2], kD[k][3]});
    }
    Fc(63, {0.5, 0.5, 0.5, 0.5});
    for (const DerivativeCase& c : DerivativeCases()) {
        Fc(0, {c.a[0], c.a[1], c.a[2], c.a[3]});
        Fc(1, {c.b[0], c.b[1], c.b[2], c.b[3]});
        // f along u; u moves 1/4 a pixel along x on a 4-wide target.
        auto at = [&](double u) {
            Vec s1;
            Rows m;
            for (int i = 0; i < 4; ++i) {
                s1[i] = u * c.a[i] + c.b[i];
                for (int k = 0; k < 4; ++k) m[k][i] = u * kC[k][i] + kD[k][i];
            }
            return c.f(s1, m);
        };
        // Slopes on screen at the two pixels checked, scaled to fill the byte range.
        auto slope = [&](double u, int i) {
            const double h = 1e-4;
            return (at(u + h)[i] - at(u - h)[i]) / (2 * h) * 0.25;
        };
        double largest = 1e-6;
        for (int32_t x : {1, 2})
            for (int i = 0; i < 4; ++i) largest = std::max(largest, std::fabs(slope((x + 0.5) / 4, i)));
        const double scale = std::min(2.0, 0.45 / largest);
        Fc(62, {scale, scale, scale, scale});
        for (bool compact : {false, true}) {
            MakeCanvas(4, 4);
            const auto pixels = Draw(vertex, Program(c.op, compact), 3, 1,
                                     compact ? std::vector<std::string>{"AGAL_COMPACT_DERIV"} : std::vector<std::string>{},
                                     {0, 0, 1, 8}, !compact);
            for (int32_t x : {1, 2}) {
                const double u = (x + 0.5) / 4;
                V4 want;
                double* parts[4] = {&want.x, &want.y, &want.z, &want.w};
                for (int i = 0; i < 4; ++i) *parts[i] = slope(u, i) * scale + 0.5;
                const Color32 got = At(pixels, x, 1);
                EXPECT_TRUE(Near(got, ToBytes(want), 2)) << c.label << (compact ? " compact" : " generic") << " at x " << x
                                                         << ": " << Text(got) << ", expected " << Text(ToBytes(want));
            }
        }
    }
}

}  // namespace
