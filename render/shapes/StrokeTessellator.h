#pragma once
// Outlines one path of constant width as an indexed triangle list: quads per straight
// segment, joins at corners, caps at open ends, flattened curves, folded hairpins and a
// dot for a path that collapses onto one point. Triangles are emitted as the path goes.
// One instance serves one thread at a time.

#include <cstdint>
#include <vector>

#include "render/shapes/ShapeVector.h"

namespace Render {

enum class LineJoin : int32_t { Miter = 0, MiterClip = 1, Round = 2, Bevel = 3 };
enum class LineCap : int32_t { Butt = 0, Square = 1, Round = 2 };

struct StrokeSide {
    Vector2 prev;  // offset point on the incoming segment
    Vector2 next;  // offset point on the outgoing segment
    bool single = false;
    Vector2 singlePoint;  // the one vertex used for both segments when single
    int32_t prevId = -1;
    int32_t nextId = -1;
};

struct StrokePoint {
    Vector2 position;
    float halfWidth = 0.0f;
    LineJoin join = LineJoin::Miter;
    StrokeSide side[2];  // side 0 at +h·perp(d), side 1 at -h·perp(d)
    bool fold0 = false;
    bool fold1 = false;
    bool curveStep = false;
};

class StrokeTessellator {
public:
    // A fan never gets deeper than this (2^12 - 1 vertices), whatever ArcDepth says: a
    // tolerance that is tiny against the width would otherwise ask for 2^30 vertices per
    // join. At this depth a half circle's error is below 1e-7 of its radius.
    static constexpr int MaxFanDepth = 12;

    void Reset(std::vector<Vector2>* vertices, std::vector<int32_t>* indices, float width, float tolerance,
               LineJoin join, float miterLimit, LineCap startCap, LineCap endCap);

    void BeginPath(Vector2 point);
    void LineTo(Vector2 point);
    void QuadraticTo(Vector2 control, Vector2 end);
    void EndPath(bool closed);

    float MergeThreshold() const { return mergeThreshold_; }

    // Exposed for tests.
    static float FastAtan2(float y, float x);
    static Vector2 MiterVector(Vector2 in, Vector2 out);
    static bool IntersectLines(Vector2 p0, Vector2 d0, Vector2 p1, Vector2 d1, Vector2& result);
    static int ArcDepth(float x);
    float ArcStep(float radius) const;

private:
    StrokePoint& At(int i) { return window_[(start_ + i) % 3]; }
    StrokePoint MakePoint(Vector2 p, bool curveStep) const;
    bool AddPoint(const StrokePoint& point);
    void ComputeJoin(const StrokePoint& P, StrokePoint& L, Vector2 p);
    void CurveStepJoin(const StrokePoint& P, StrokePoint& L, Vector2 p);
    void AddJoinTriangles(const StrokePoint& L);
    void AddSegmentTriangles(const StrokePoint& P0, const StrokePoint& P1);
    void FlattenPiece(Vector2 from, Vector2 control, Vector2 to);
    void CloseJoins();
    // Butt and square caps: moves both outline ends onto the cap line at end, each
    // along its own side's direction (the cap offset is half the width for square).
    static void CutCapEnds(LineCap cap, Vector2 end, Vector2 inner, float halfWidth, Vector2& side0, Vector2 along0,
                           Vector2& side1, Vector2 along1);
    void AddEndCap(const StrokePoint& P, StrokePoint& L, bool exactlyTwo);
    void AddStartCap(StrokePoint& F, const StrokePoint& G);
    void AddRoundCap(Vector2 centre, float radius, int32_t idA, int32_t idB, Vector2 direction);
    void AddDot(Vector2 centre);
    void AddArcFan(float a0, float a1, int32_t idA, int32_t idB, int depth);
    int FanDepth(float angle, float radius) const;

    int32_t AddVertex(Vector2 position);
    int32_t AddUnitVertex(Vector2 unitOffset);
    void AddTriangle(int32_t a, int32_t b, int32_t c);

    std::vector<Vector2>* vertices_ = nullptr;
    std::vector<int32_t>* indices_ = nullptr;
    float halfWidth_ = 0.0f;
    float tolerance_ = 0.0f;
    LineJoin join_ = LineJoin::Miter;
    float miterLimit_ = 0.0f;
    LineCap startCap_ = LineCap::Butt;
    LineCap endCap_ = LineCap::Butt;
    float mergeThreshold_ = 1e-8f;

    StrokePoint window_[3];
    int start_ = 0;
    int count_ = 0;
    StrokePoint savedFirst_;
    StrokePoint savedSecond_;
    int savedCount_ = 0;
    bool dot_ = false;
    Vector2 current_;
    Vector2 emitOrigin_;
    float emitHalfWidth_ = 0.0f;
};

}  // namespace Render
