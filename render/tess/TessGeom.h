#pragma once
// Predicates of the sweep plane (s, t). All arithmetic is in 32-bit floats; the sweep's
// robustness depends on every caller using exactly these formulas.

#include <utility>

#include "render/tess/TessMesh.h"

namespace LibTessDotNet::TessGeom {

using VertexRef = Ref<MeshUtils::Vertex>;
using EdgeRef = Ref<MeshUtils::Edge>;

inline bool PointEq(VertexRef u, VertexRef v) { return u->s == v->s && u->t == v->t; }

// Sweep order: left to right, then bottom to top.
inline bool PointLeq(VertexRef u, VertexRef v) { return u->s < v->s || (u->s == v->s && u->t <= v->t); }

inline bool PointLeqByT(VertexRef u, VertexRef v) { return u->t < v->t || (u->t == v->t && u->s <= v->s); }

// t-distance of v above the line u-w, for u <= v <= w.
inline float OffsetAt(VertexRef u, VertexRef v, VertexRef w) {
    const float gapL = v->s - u->s;
    const float gapR = w->s - v->s;
    if (gapL + gapR > 0.0f) {
        if (gapL < gapR) return (v->t - u->t) + (u->t - w->t) * (gapL / (gapL + gapR));
        return (v->t - w->t) + (w->t - u->t) * (gapR / (gapL + gapR));
    }
    return 0.0f;
}

// Same sign as OffsetAt, cheaper.
inline float SideOf(VertexRef u, VertexRef v, VertexRef w) {
    const float gapL = v->s - u->s;
    const float gapR = w->s - v->s;
    if (gapL + gapR > 0.0f) return (v->t - w->t) * gapL + (v->t - u->t) * gapR;
    return 0.0f;
}

inline float OffsetAtByS(VertexRef u, VertexRef v, VertexRef w) {
    const float gapL = v->t - u->t;
    const float gapR = w->t - v->t;
    if (gapL + gapR > 0.0f) {
        if (gapL < gapR) return (v->s - u->s) + (u->s - w->s) * (gapL / (gapL + gapR));
        return (v->s - w->s) + (w->s - u->s) * (gapR / (gapL + gapR));
    }
    return 0.0f;
}

inline float SideOfByS(VertexRef u, VertexRef v, VertexRef w) {
    const float gapL = v->t - u->t;
    const float gapR = w->t - v->t;
    if (gapL + gapR > 0.0f) return (v->s - w->s) * gapL + (v->s - u->s) * gapR;
    return 0.0f;
}

inline bool GoesLeft(EdgeRef e) { return PointLeq(e->dest(), e->origin); }
inline bool GoesRight(EdgeRef e) { return PointLeq(e->origin, e->dest()); }

inline float L1Distance(VertexRef u, VertexRef v) {
    const float ds = u->s - v->s;
    const float dt = u->t - v->t;
    return (ds < 0.0f ? -ds : ds) + (dt < 0.0f ? -dt : dt);
}

inline float Blend(float a, float x, float b, float y) {
    a = a < 0.0f ? 0.0f : a;
    b = b < 0.0f ? 0.0f : b;
    if (a <= b) {
        if (b == 0.0f) return (x + y) * 0.5f;
        return x + (y - x) * (a / (a + b));
    }
    return y + (x - y) * (b / (a + b));
}

// Sets v.s and v.t to the crossing of o1-d1 with o2-d2.
inline void CrossingPoint(VertexRef o1, VertexRef d1, VertexRef o2, VertexRef d2, VertexRef v) {
    if (!PointLeq(o1, d1)) std::swap(o1, d1);
    if (!PointLeq(o2, d2)) std::swap(o2, d2);
    if (!PointLeq(o1, o2)) {
        std::swap(o1, o2);
        std::swap(d1, d2);
    }
    if (!PointLeq(o2, d1)) {
        v->s = (o2->s + d1->s) * 0.5f;
    } else if (PointLeq(d1, d2)) {
        float z1 = OffsetAt(o1, o2, d1);
        float z2 = OffsetAt(o2, d1, d2);
        if (z1 + z2 < 0.0f) {
            z1 = -z1;
            z2 = -z2;
        }
        v->s = Blend(z1, o2->s, z2, d1->s);
    } else {
        float z1 = SideOf(o1, o2, d1);
        float z2 = -SideOf(o1, d2, d1);
        if (z1 + z2 < 0.0f) {
            z1 = -z1;
            z2 = -z2;
        }
        v->s = Blend(z1, o2->s, z2, d2->s);
    }

    if (!PointLeqByT(o1, d1)) std::swap(o1, d1);
    if (!PointLeqByT(o2, d2)) std::swap(o2, d2);
    if (!PointLeqByT(o1, o2)) {
        std::swap(o1, o2);
        std::swap(d1, d2);
    }
    if (!PointLeqByT(o2, d1)) {
        v->t = (o2->t + d1->t) * 0.5f;
    } else if (PointLeqByT(d1, d2)) {
        float z1 = OffsetAtByS(o1, o2, d1);
        float z2 = OffsetAtByS(o2, d1, d2);
        if (z1 + z2 < 0.0f) {
            z1 = -z1;
            z2 = -z2;
        }
        v->t = Blend(z1, o2->t, z2, d1->t);
    } else {
        float z1 = SideOfByS(o1, o2, d1);
        float z2 = -SideOfByS(o1, d2, d1);
        if (z1 + z2 < 0.0f) {
            z1 = -z1;
            z2 = -z2;
        }
        v->t = Blend(z1, o2->t, z2, d2->t);
    }
}

}  // namespace LibTessDotNet::TessGeom
