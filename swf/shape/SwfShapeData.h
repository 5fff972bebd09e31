#pragma once
// The decoded shape shared by the SWF reader, the display list, the mesh builder, both
// renderers and both script machines' drawing code: style tables and one flat edge list
// in twips whose style references are already resolved to table indices. Shapes from tags
// are written once (by the decoder, under the character's lock) and then only read.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "swf/SwfGeometry.h"
#include "swf/shape/SwfGradient.h"

struct SwfTriangleBatch;
class SwfShapeHitIndex;
struct SwfShapeData;

struct SwfFillStyle {
    // Fill kinds as stored in FILLSTYLE.
    static constexpr uint8_t Solid = 0x00;
    static constexpr uint8_t LinearGradient = 0x10;
    static constexpr uint8_t RadialGradient = 0x12;
    static constexpr uint8_t FocalRadialGradient = 0x13;
    static constexpr uint8_t RepeatingBitmap = 0x40;
    static constexpr uint8_t ClippedBitmap = 0x41;
    static constexpr uint8_t RepeatingBitmapHard = 0x42;  // without smoothing
    static constexpr uint8_t ClippedBitmapHard = 0x43;

    uint8_t type = Solid;
    uint32_t color = 0;  // RGBA, red in the lowest byte
    SwfMatrix matrix;
    std::shared_ptr<SwfGradient> gradient;  // gradient types only
    bool nonZeroWinding = false;
    bool hasWindingRule = false;  // only script drawing sets a per-fill rule
    uint16_t bitmapId = 0;

    // The fill's own rule when it has one, else the shape's (false without a shape).
    bool UsesNonZeroRule(const SwfShapeData* shape) const;
    // A copy that shares nothing: the gradient is copied too.
    std::shared_ptr<SwfFillStyle> DeepCopy() const;
};

struct SwfLineStyle {
    static constexpr uint8_t CapRound = 0, CapNone = 1, CapSquare = 2;
    static constexpr uint8_t JoinRound = 0, JoinBevel = 1, JoinMiter = 2;

    int32_t width = 0;   // twips
    uint32_t color = 0;  // RGBA; unused when hasFill
    uint8_t startCap = CapRound;
    uint8_t endCap = CapRound;
    uint8_t joinStyle = JoinRound;
    float miterLimit = 3.0f;
    bool hasFill = false;
    std::shared_ptr<SwfFillStyle> fill;
    bool noHScale = false;
    bool noVScale = false;
    bool pixelHinting = false;
    bool noClose = false;

    // A copy that shares nothing: the fill is deep-copied too.
    std::shared_ptr<SwfLineStyle> DeepCopy() const;
};

struct SwfShapeEdge {
    float startX = 0.0f;
    float startY = 0.0f;
    float controlX = 0.0f;  // straight edges: the midpoint
    float controlY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    bool isCurve = false;
    int32_t fillStyle0 = -1;  // index into fillStyles, -1 for none
    int32_t fillStyle1 = -1;
    int32_t lineStyle = -1;  // index into lineStyles, -1 for none
    int32_t subpath = 0;     // stroke run: changes at every move, new styles and line change
    int32_t styleGroup = 0;  // NewStyles records before this edge

    bool operator==(const SwfShapeEdge&) const = default;
};

struct SwfShapeData {
    // The inverted rectangle that any widening replaces.
    static constexpr SwfRect EmptyBounds{2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1};

    std::vector<std::shared_ptr<SwfTriangleBatch>> triangleBatches;
    uint16_t characterId = 0;
    // A deferred rebuild installed by script drawing; run by EnsureDecoded before geometry
    // or bounds are read. Shapes from tags never have one.
    std::function<void(SwfShapeData&)> pendingDecode;
    bool usesNonZeroWinding = false;
    bool usesNonScalingStrokes = false;
    bool usesScalingStrokes = false;
    // Initial styles first, then each NewStyles group appended in record order.
    std::vector<std::shared_ptr<SwfFillStyle>> fillStyles;
    std::vector<std::shared_ptr<SwfLineStyle>> lineStyles;
    std::vector<SwfShapeEdge> edges;
    std::shared_ptr<SwfShapeHitIndex> hitIndex;  // the display list's cache
    SwfRect bounds;                              // ShapeBounds as stored (strokes included)
    SwfRect edgeBounds;                          // EdgeBounds as stored (DefineShape4) or computed from the edges

    void Clear();
    // Runs and drops the pending rebuild, if any.
    void EnsureDecoded();
    // Fills an empty destination with a copy of the source that shares no style or batch
    // object with it (a duplicated clip's drawing then changes on its own). Pending
    // rebuilds of both run first; the hit index is not copied.
    static void CopyInto(SwfShapeData& source, SwfShapeData& destination);

    // Edge end points and curve control points, each rounded to the nearest integer, and
    // every triangle-batch vertex; EmptyBounds when there is nothing.
    SwfRect ComputeEdgeBounds() const;
    // As ComputeEdgeBounds; without control points a curve adds its extreme point per axis.
    SwfRect ComputeTightEdgeBounds(bool useControlPoints) const;
    // start widened by every stroked edge's points, moved by the stroke margin (the line
    // width, or half of it) on both axes.
    SwfRect ComputeStrokeBounds(SwfRect start, bool fullWidth, bool useControlPoints) const;
};

// Rounds to the nearest integer, ties to even, saturating at the int32 range.
int32_t SwfRoundTwips(double value);
