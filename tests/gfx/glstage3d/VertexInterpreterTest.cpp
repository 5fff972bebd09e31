// The vertex interpreter: vertices pulled through the index buffer from raw
// stream words, constants read directly and relatively, control flow, and the
// placement of the position output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gfx/glstage3d/Stage3DFixture.h"

namespace {

using namespace GlStage3DTest;

class VertexInterpreter : public Stage3DFixture {
protected:
    // vc0..vc3: pixel position (x, y) to clip space on a width x height target, z 0.5 in AGAL depth.
    void PixelMatrix(int32_t width, int32_t height)
    {
        Vc(0, {2.0 / width, 0, 0, -1});
        Vc(1, {0, 2.0 / height, 0, -1});
        Vc(2, {0, 0, 0, 0.5});
        Vc(3, {0, 0, 0, 1});
    }
    // A float2 stream (va0) with the four corners of a pixel rectangle.
    void Rectangle(double x0, double y0, double x1, double y1)
    {
        Stream(0, {Bits(float(x0)), Bits(float(y0)), Bits(float(x1)), Bits(float(y0)), Bits(float(x1)), Bits(float(y1)),
                   Bits(float(x0)), Bits(float(y1))},
               0, 8, 2);
    }
    // Covered pixels in colour, the rest in the clear colour.
    void ExpectCoverage(const std::vector<Color32>& pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color32 colour,
                        Color32 clear, const std::string& label)
    {
        int misses = 0;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                const Color32 want = inside ? colour : clear;
                if (!Near(At(pixels, x, y), want, 1) && ++misses <= 4)
                    ADD_FAILURE() << label << ": pixel (" << x << ", " << y << ") is " << Text(At(pixels, x, y))
                                  << ", expected " << Text(want);
            }
        EXPECT_EQ(misses, 0) << label;
    }
};

TEST_F(VertexInterpreter, PlacesVerticesThroughAnM44OfConstantsAndCarriesByteColours)
{
    PixelMatrix(8, 8);
    Rectangle(1, 1, 5, 3);
    // bytes4 colour per vertex, lowest byte first: (1, 0, 255, 128) / 255.
    Stream(1, std::vector<uint32_t>(4, 1u | 0u << 8 | 255u << 16 | 128u << 24), 0, 4, 5);
    Indices({0, 1, 2, 0, 2, 3});
    const std::vector<Token> vertex{Op2(M44, kOp, R(kVa), C(0)), Op1(MOV, kVOut, R(kVa + 1))};
    const Color32 clear{9, 9, 9, 9};
    MakeCanvas(8, 8, clear);
    ExpectCoverage(Draw(vertex, PassVaryingThrough(), 6), 1, 1, 5, 3, Color32{1, 0, 255, 128}, clear, "y up");

    // A y sign of -1 turns the picture over: row 0 stays the top of the image.
    SetVector("_AgalDraw", {0, -1, 0, 0});
    MakeCanvas(8, 8, clear);
    ExpectCoverage(Draw(vertex, PassVaryingThrough(), 6), 1, 5, 5, 7, Color32{1, 0, 255, 128}, clear, "y down");
}

TEST_F(VertexInterpreter, ClipDepthRunsFromZeroAtTheNearPlaneToWAtTheFarPlane)
{
    struct Case {
        double z;
        bool drawn;
    };
    for (const Case c : {Case{-0.1, false}, Case{0.05, true}, Case{0.95, true}, Case{1.1, false}}) {
        PixelMatrix(4, 4);
        Vc(2, {0, 0, 0, c.z});
        Rectangle(0, 0, 4, 4);
        Indices({0, 1, 2, 0, 2, 3});
        Vc(5, {0.2, 0.4, 0.6, 0.8});
        MakeCanvas(4, 4);
        const auto pixels = Draw({Op2(M44, kOp, R(kVa), C(0)), Op1(MOV, kVOut, C(5))}, PassVaryingThrough(), 6);
        const Color32 want = c.drawn ? ToBytes(V4{0.2, 0.4, 0.6, 0.8}) : Color32{0, 0, 0, 0};
        EXPECT_TRUE(Near(At(pixels, 2, 2), want, 1)) << c.z << ": " << Text(At(pixels, 2, 2));
    }
}

TEST_F(VertexInterpreter, StartsAtTheFirstIndexAndTakesTheHighHalfAtAnOddPosition)
{
    PixelMatrix(8, 8);
    // Vertices 0-3 a rectangle far off the target, 4-7 the visible one.
    Stream(0, {Bits(20), Bits(20), Bits(21), Bits(20), Bits(21), Bits(21), Bits(20), Bits(21), Bits(2), Bits(2), Bits(6),
               Bits(2), Bits(6), Bits(6), Bits(2), Bits(6)},
           0, 8, 2);
    // Positions 0-2 draw the far rectangle; the draw starts at the odd position 3.
    Indices({0, 1, 2, 4, 5, 6, 4, 6, 7});
    SetVector("_AgalDraw", {3, 1, 0, 0});
    Vc(5, {0.2, 0.4, 0.6, 0.8});
    MakeCanvas(8, 8);
    const auto pixels = Draw({Op2(M44, kOp, R(kVa), C(0)), Op1(MOV, kVOut, C(5))}, PassVaryingThrough(), 6);
    ExpectCoverage(pixels, 2, 2, 6, 6, ToBytes(V4{0.2, 0.4, 0.6, 0.8}), Color32{0, 0, 0, 0}, "from position 3");
}

TEST_F(VertexInterpreter, LoadsStreamFormatsWithOffsetsAndDefaultsTheMissingComponents)
{
    struct Case {
        int format;
        V4 expected;
    };
    // One vertex layout of 6 words: 3 junk, then 0.25, 0.5, 0.75 (as floats), then a byte word.
    const Case cases[] = {{1, {0.25, 0, 0, 1}}, {2, {0.25, 0.5, 0, 1}}, {3, {0.25, 0.5, 0.75, 1}}};
    for (const Case& c : cases) {
        FullScreenTriangle();
        std::vector<uint32_t> words;
        for (int v = 0; v < 3; ++v)
            for (uint32_t w : {Bits(9), Bits(9), Bits(9), Bits(0.25f), Bits(0.5f), Bits(0.75f), 0x80FF0001u})
                words.push_back(w);
        Stream(1, words, 12, 28, c.format);
        MakeCanvas(4, 4);
        const auto pixels = Draw({PositionFromVa0(), Op1(MOV, kVOut, R(kVa + 1))}, PassVaryingThrough());
        EXPECT_TRUE(Near(At(pixels, 1, 1), ToBytes(c.expected), 1)) << c.format << ": " << Text(At(pixels, 1, 1));
    }
    // Format 4 reads four float words.
    FullScreenTriangle();
    Stream(1, std::vector<uint32_t>(3 * 4, Bits(0.5f)), 0, 16, 4);
    MakeCanvas(4, 4);
    auto pixels = Draw({PositionFromVa0(), Op1(MOV, kVOut, R(kVa + 1))}, PassVaryingThrough());
    EXPECT_TRUE(Near(At(pixels, 1, 1), ToBytes(V4{0.5, 0.5, 0.5, 0.5}), 1)) << Text(At(pixels, 1, 1));
    // An attribute whose bit is clear in the mask stays zero even with a stream bound.
    attributeMask_ &= ~2u;
    MakeCanvas(4, 4, Color32{9, 9, 9, 9});
    pixels = Draw({PositionFromVa0(), Op1(MOV, kVOut, R(kVa + 1))}, PassVaryingThrough());
    EXPECT_TRUE(Near(At(pixels, 1, 1), Color32{0, 0, 0, 0}, 0)) << Text(At(pixels, 1, 1));
}

TEST_F(VertexInterpreter, InstancedStreamsAdvanceOncePerGroupOfInstances)
{
    PixelMatrix(6, 2);
    Rectangle(0, 0, 1, 2);
    Indices({0, 1, 2, 0, 2, 3});
    // va1: a grey level per element, one element per three instances; va2: x offset per instance.
    Stream(1, {Bits(0.2f), Bits(0.8f)}, 0, 4, 1, 3);
    Stream(2, {Bits(0), Bits(1), Bits(2), Bits(3), Bits(4), Bits(5)}, 0, 4, 1, 1);
    MakeCanvas(6, 2);
    const std::vector<Token> vertex{Op2(ADD, kVt, R(kVa), R(kVa + 2, Swz(0, 3, 3, 3)), 1),
                                    Op1(MOV, kVt, R(kVa), 2 | 4 | 8),
                                    Op2(M44, kOp, R(kVt), C(0)),
                                    Op1(MOV, kVOut, R(kVa + 1, Swz(0, 0, 0, 0)))};
    const auto pixels = Draw(vertex, PassVaryingThrough(), 6, 6);
    for (int32_t x = 0; x < 6; ++x) {
        const double grey = x < 3 ? 0.2 : 0.8;
        EXPECT_TRUE(Near(At(pixels, x, 0), ToBytes(V4{grey, grey, grey, grey}), 1)) << x << ": " << Text(At(pixels, x, 0));
    }
}

TEST_F(VertexInterpreter, RelativeConstantsRoundTheIndexAndReadZerosOutsideTheConstants)
{
    struct Case {
        double index;
        uint32_t offset;
        int expectedConstant;  // -1: zeros
    };
    const Case cases[] = {{2.5, 1, 4}, {-0.5, 0, 0}, {1.4, 0, 1}, {248, 1, 249}, {249, 1, -1}, {-3, 1, -1}, {-2, 2, 0}};
    for (const Case& c : cases) {
        FullScreenTriangle();
        for (int i = 0; i < 250; ++i) Vc(i, {(i % 7) / 8.0 + 0.1, (i % 5) / 8.0 + 0.2, (i % 3) / 8.0 + 0.3, 0.9});
        Vc(100, {0, 0, c.index, 0});  // vc100.z is the index register
        MakeCanvas(4, 4, Color32{9, 9, 9, 9});
        // Also through a temporary holding the index in y.
        for (bool throughTemporary : {false, true}) {
            std::vector<Token> vertex{PositionFromVa0(), Op1(MOV, kVt, C(100, Swz(0, 2, 0, 0)))};
            vertex.push_back(Op1(MOV, kVOut, throughTemporary ? Rel(kVt, 1, c.offset) : Rel(100, 2, c.offset, true)));
            const auto pixels = Draw(vertex, PassVaryingThrough());
            const V4 want = c.expectedConstant < 0 ? V4{}
                                                   : V4{(c.expectedConstant % 7) / 8.0 + 0.1, (c.expectedConstant % 5) / 8.0 + 0.2,
                                                        (c.expectedConstant % 3) / 8.0 + 0.3, 0.9};
            EXPECT_TRUE(Near(At(pixels, 1, 1), ToBytes(want), 1))
                << c.index << " + " << c.offset << (throughTemporary ? " (temporary)" : " (constant)") << ": "
                << Text(At(pixels, 1, 1));
        }
    }
}

TEST_F(VertexInterpreter, MatrixRowsReadPastTheRegisterFileTakeTheLastSlot)
{
    FullScreenTriangle();
    Vc(0, {0.5, 0.25, 0.125, 1});
    Vc(1, {0.2, 0.4, 0.6, 0.0});
    Vc(2, {0.1, 0.1, 0.3, 0.1});
    // v8 (slot 43) and v9 (slot 44); rows 2 and 3 of an m44 from slot 43 both read slot 44.
    const std::vector<Token> vertex{PositionFromVa0(), Op1(MOV, kVOut + 8, C(1)), Op1(MOV, kVOut + 9, C(2)),
                                    Op2(M44, kVOut, C(0), R(kVOut + 8))};
    const double row0 = 0.5 * 0.2 + 0.25 * 0.4 + 0.125 * 0.6;
    const double row1 = 0.5 * 0.1 + 0.25 * 0.1 + 0.125 * 0.3 + 0.1;
    MakeCanvas(4, 4);
    const auto pixels = Draw(vertex, PassVaryingThrough());
    EXPECT_TRUE(Near(At(pixels, 1, 1), ToBytes(V4{row0, row1, row1, row1}), 1)) << Text(At(pixels, 1, 1));
}

TEST_F(VertexInterpreter, ConditionsJumpPastTheirBranchesAndNestedBranchesInSkippedOnesAreNeverReached)
{
    FullScreenTriangle();
    Vc(0, {1, 2, 3, 4});
    Vc(1, {1, 2, 3, 5});
    Vc(2, {0.25, 0.25, 0.25, 0.25});
    Vc(3, {0.75, 0.75, 0.75, 0.75});
    Vc(4, {0, 0, 0, 0});
    struct Case {
        const char* label;
        uint32_t op;
        int a, b;
        bool taken;
    };
    const Case cases[] = {
        {"ife on one differing component fails", IFE, 0, 1, false},
        {"ine on one equal component fails", INE, 0, 1, false},
        {"ife on equal vectors holds", IFE, 0, 0, true},
        {"ine on all-different vectors holds", INE, 0, 4, true},
        {"ifg holds only when every component is greater", IFG, 1, 4, true},
        {"ifg fails on one equal component", IFG, 1, 0, false},
        {"ifl holds only when every component is less", IFL, 4, 0, true},
        {"ifl fails on one equal component", IFL, 0, 1, false},
    };
    for (const Case& c : cases) {
        // 0 op; 1 v0 = 0; 2 if; 3 v0.x = .25; 4 els; 5 v0.y = .75; 6 eif; 7 v0.w = .75
        const std::vector<Token> vertex{PositionFromVa0(),
                                        Op1(MOV, kVOut, C(4)),
                                        Jump(c.op, C(static_cast<uint32_t>(c.a)), C(static_cast<uint32_t>(c.b)), 5),
                                        Op1(MOV, kVOut, C(2), 1),
                                        Jump(ELS, C(4), std::nullopt, 7),
                                        Op1(MOV, kVOut, C(3), 2),
                                        Jump(EIF, C(4), std::nullopt, 0),
                                        Op1(MOV, kVOut, C(3), 8)};
        MakeCanvas(4, 4);
        const auto pixels = Draw(vertex, PassVaryingThrough());
        const V4 want = c.taken ? V4{0.25, 0, 0, 0.75} : V4{0, 0.75, 0, 0.75};
        EXPECT_TRUE(Near(At(pixels, 1, 1), ToBytes(want), 1)) << c.label << ": " << Text(At(pixels, 1, 1));
    }
    // An IF without ELS continues after its EIF; the nested IF inside is never reached
    // (were it run, its failing condition would jump backwards to token 1 and clear v0).
    const std::vector<Token> vertex{PositionFromVa0(),
                                    Op1(MOV, kVOut, C(3)),
                                    Jump(IFE, C(0), C(1), 7),
                                    Op1(MOV, kVOut, C(2), 1),
                                    Jump(IFE, C(0), C(1), 1),
                                    Op1(MOV, kVOut, C(4)),
                                    Jump(EIF, C(4), std::nullopt, 0),
                                    Op1(MOV, kVOut, C(2), 4)};
    MakeCanvas(4, 4);
    const auto pixels = Draw(vertex, PassVaryingThrough());
    EXPECT_TRUE(Near(At(pixels, 1, 1), ToBytes(V4{0.75, 0.75, 0.25, 0.75}), 1)) << Text(At(pixels, 1, 1));
}

TEST_F(VertexInterpreter, ABackwardJumpTargetMovesOnInsteadOfLooping)
{
    FullScreenTriangle();
    Vc(0, {0.5, 0.5, 0.5, 0.5});
    // The ELS points at itself; the program still ends and its later token runs.
    const std::vector<Token> vertex{PositionFromVa0(), Jump(ELS, C(0), std::nullopt, 1), Op1(MOV, kVOut, C(0))};
    MakeCanvas(4, 4);
    const auto pixels = Draw(vertex, PassVaryingThrough());
    EXPECT_TRUE(Near(At(pixels, 1, 1), ToBytes(V4{0.5, 0.5, 0.5, 0.5}), 1)) << Text(At(pixels, 1, 1));
}

}  // namespace

namespace {

using namespace GlStage3DTest;

class VertexDestination : public Stage3DFixture {};

TEST_F(VertexDestination, ASlotPastTheRegisterFileWritesTheLastSlot)
{
    FullScreenTriangle();
    Vc(0, {0.2, 0.4, 0.6, 0.8});
    // Slot 63 lands on slot 44 (v9), which the fragment stage reads as v9.
    MakeCanvas(4, 4);
    const auto pixels = Draw({PositionFromVa0(), Op1(MOV, 63, C(0))}, {Op1(MOV, kOc, R(kV + 9))});
    EXPECT_TRUE(Near(At(pixels, 1, 1), ToBytes(V4{0.2, 0.4, 0.6, 0.8}), 1)) << Text(At(pixels, 1, 1));
}

}  // namespace
