// The opcode arithmetic of the interpreter, run in the vertex stage (result
// carried to the pixel through a varying) and in the fragment stage. Results
// r reach the 8-bit target as r / 4 + 0.5, so values in -2..2 show.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/gfx/glstage3d/Stage3DFixture.h"

namespace {

using namespace GlStage3DTest;

struct Case {
    const char* label;
    uint32_t op;
    V4 a, b;
    std::function<V4(const V4&, const V4&, const V4 (&rows)[4])> expected;
    bool two = true;
};

double Dot3(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Dot4(const V4& a, const V4& b) { return Dot3(a, b) + a.w * b.w; }
V4 Each(const V4& a, const V4& b, const std::function<double(double, double)>& f)
{
    return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z), f(a.w, b.w)};
}
V4 All(double v) { return {v, v, v, v}; }

// Rows 1 to 3 of a matrix operand (row 0 is b itself).
const V4 kRow1{0.5, -0.25, 1, 0.75}, kRow2{-1, 0.5, 0.25, 0.5}, kRow3{0.25, 0.25, -0.5, 1};

std::vector<Case> Cases()
{
    using F = std::function<double(double, double)>;
    auto each = [](F f) { return [f](const V4& a, const V4& b, const V4(&)[4]) { return Each(a, b, f); }; };
    const V4 a{0.5, -0.75, 1.25, 0.2}, b{0.25, 0.5, -1.5, 0.8};
    return {
        {"mov", MOV, a, b, each([](double x, double) { return x; }), false},
        {"add", ADD, a, b, each([](double x, double y) { return x + y; })},
        {"sub", SUB, a, b, each([](double x, double y) { return x - y; })},
        {"mul", MUL, a, b, each([](double x, double y) { return x * y; })},
        {"div", DIV, a, b, each([](double x, double y) { return x / y; })},
        {"rcp", RCP, {2, -4, 1.25, 0.8}, b, each([](double x, double) { return 1 / x; }), false},
        {"min", MIN, a, b, each([](double x, double y) { return std::min(x, y); })},
        {"max", MAX, a, b, each([](double x, double y) { return std::max(x, y); })},
        {"frc", FRC, {1.25, -0.75, 3.5, -1.0}, b, each([](double x, double) { return x - std::floor(x); }), false},
        {"sqt", SQT, {0.25, 2, 0.81, 3}, b, each([](double x, double) { return std::sqrt(x); }), false},
        {"rsq", RSQ, {4, 0.5, 1, 6.25}, b, each([](double x, double) { return 1 / std::sqrt(x); }), false},
        {"pow", POW, {0.5, 0.25, 1.5, 0.9}, {2, 0.5, 1.5, 3}, each([](double x, double y) { return std::pow(x, y); })},
        {"log", LOG, {1.5, 0.5, 2, 3}, b, each([](double x, double) { return std::log2(x); }), false},
        {"exp", EXP, {-1, 0.5, -2, 0.25}, b, each([](double x, double) { return std::exp2(x); }), false},
        {"nrm scales w too", NRM, {3, 4, 0, 2}, b,
         [](const V4& x, const V4&, const V4(&)[4]) {
             const double inv = 1 / std::sqrt(Dot3(x, x));
             return V4{x.x * inv, x.y * inv, x.z * inv, x.w * inv};
         },
         false},
        {"sin", SIN, {0.5, -1, 2, 3}, b, each([](double x, double) { return std::sin(x); }), false},
        {"cos", COS, {0.5, -1, 2, 3}, b, each([](double x, double) { return std::cos(x); }), false},
        {"crs writes w = 1", CRS, {0.5, 1, -0.5, 1.75}, {1, 0.5, 0.25, -1.5},
         [](const V4& x, const V4& y, const V4(&)[4]) {
             return V4{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x, 1};
         }},
        {"dp3", DP3, a, b, [](const V4& x, const V4& y, const V4(&)[4]) { return All(Dot3(x, y)); }},
        {"dp4", DP4, a, b, [](const V4& x, const V4& y, const V4(&)[4]) { return All(Dot4(x, y)); }},
        {"abs", ABS, a, b, each([](double x, double) { return std::fabs(x); }), false},
        {"neg", NEG, a, b, each([](double x, double) { return -x; }), false},
        {"sat", SAT, {-0.5, 0.3, 1.7, 1}, b, each([](double x, double) { return std::clamp(x, 0.0, 1.0); }), false},
        {"m33 writes w = 1", M33, a, b,
         [](const V4& x, const V4&, const V4(&r)[4]) { return V4{Dot3(x, r[0]), Dot3(x, r[1]), Dot3(x, r[2]), 1}; }},
        {"m44", M44, a, b,
         [](const V4& x, const V4&, const V4(&r)[4]) {
             return V4{Dot4(x, r[0]), Dot4(x, r[1]), Dot4(x, r[2]), Dot4(x, r[3])};
         }},
        {"m34 writes w = 1", M34, a, b,
         [](const V4& x, const V4&, const V4(&r)[4]) { return V4{Dot4(x, r[0]), Dot4(x, r[1]), Dot4(x, r[2]), 1}; }},
        {"sge", SGE, {1, 2, 3, 4}, {1, 3, 2, 5}, each([](double x, double y) { return x >= y ? 1.0 : 0.0; })},
        {"slt", SLT, {1, 2, 3, 4}, {1, 3, 2, 5}, each([](double x, double y) { return x < y ? 1.0 : 0.0; })},
        {"seq", SEQ, {1, 2, 3, 4}, {1, 3, 3, 5}, each([](double x, double y) { return x == y ? 1.0 : 0.0; })},
        {"sne", SNE, {1, 2, 3, 4}, {1, 3, 3, 5}, each([](double x, double y) { return x != y ? 1.0 : 0.0; })},
        {"sgn", SGN, {-3, 0, 0.25, -0.1}, b,
         each([](double x, double) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }), false},
        {"an unlisted opcode gives zero", 0x22, a, b, each([](double, double) { return 0.0; })},
    };
}

V4 Shown(const V4& r) { return {r.x / 4 + 0.5, r.y / 4 + 0.5, r.z / 4 + 0.5, r.w / 4 + 0.5}; }

class Arithmetic : public Stage3DFixture {
protected:
    // Constants 0 (a) and 1 to 4 (b and rows 1 to 3) of the stage; 62 and 63 map the result to the target.
    void RunTable(bool vertexStage)
    {
        for (const Case& c : Cases()) {
            const V4 rows[4] = {c.b, kRow1, kRow2, kRow3};
            for (int i = 0; i < 4; ++i) (vertexStage ? vc_ : fc_)[static_cast<size_t>(1 + i)] = ToVector(rows[i]);
            (vertexStage ? vc_ : fc_)[0] = ToVector(c.a);
            Fc(62, All(0.25));
            Fc(63, All(0.5));
            FullScreenTriangle();
            MakeCanvas(4, 4, Color32{9, 9, 9, 9});
            Token compute = c.two ? Op2(c.op, 0, C(0), C(1)) : Op1(c.op, 0, C(0));
            std::vector<Token> vertex{PositionFromVa0()};
            std::vector<Token> fragment;
            if (vertexStage) {
                compute.destination = kVOut;
                vertex.push_back(compute);
                fragment.push_back(Op2(MUL, kFt, R(kV), C(62)));
            } else {
                compute.destination = kFt;
                fragment.push_back(compute);
                fragment.push_back(Op2(MUL, kFt, R(kFt), C(62)));
            }
            fragment.push_back(Op2(ADD, kOc, R(kFt), C(63)));
            const auto pixels = Draw(vertex, fragment);
            const Color32 want = ToBytes(Shown(c.expected(c.a, c.b, rows)));
            const Color32 got = At(pixels, 2, 1);
            EXPECT_TRUE(Near(got, want, 1)) << (vertexStage ? "vertex " : "fragment ") << c.label << ": " << Text(got)
                                            << ", expected " << Text(want);
        }
    }
};

TEST_F(Arithmetic, EveryOpcodeComputesItsResultInTheVertexStage) { RunTable(true); }

TEST_F(Arithmetic, EveryOpcodeComputesItsResultInTheFragmentStage) { RunTable(false); }

TEST_F(Arithmetic, SwizzlesPickComponentsAndMasksKeepTheUnwrittenOnes)
{
    FullScreenTriangle();
    Vc(0, {0.1, 0.3, 0.6, 0.9});
    Vc(1, {0.2, 0.4, 0.7, 0.8});
    struct Step {
        Token token;
        V4 expected;
    };
    const Step steps[] = {
        {Op1(MOV, kVOut, C(0, Swz(3, 2, 1, 0))), {0.9, 0.6, 0.3, 0.1}},
        {Op1(MOV, kVOut, C(0, Swz(0, 0, 1, 1))), {0.1, 0.1, 0.3, 0.3}},
        {Op1(MOV, kVOut, C(0, Swz(2, 3, 3, 0))), {0.6, 0.9, 0.9, 0.1}},
    };
    for (const Step& s : steps) {
        MakeCanvas(4, 4);
        const auto pixels = Draw({PositionFromVa0(), s.token}, PassVaryingThrough());
        EXPECT_TRUE(Near(At(pixels, 1, 1), ToBytes(s.expected), 1)) << Text(At(pixels, 1, 1));
    }
    // x and z written (mask bits 1 and 4) over vc1: y and w keep vc1's.
    MakeCanvas(4, 4);
    const auto pixels = Draw({PositionFromVa0(), Op1(MOV, kVOut, C(1)), Op1(MOV, kVOut, C(0), 1 | 4)},
                             PassVaryingThrough());
    EXPECT_TRUE(Near(At(pixels, 1, 1), ToBytes(V4{0.1, 0.4, 0.6, 0.8}), 1)) << Text(At(pixels, 1, 1));
}

}  // namespace
