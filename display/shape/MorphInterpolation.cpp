#include "display/shape/MorphInterpolation.h"

#include <algorithm>
#include <cmath>

#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfShapeData.h"

namespace {

float Mix(float a, float b, float t) { return a + (b - a) * t; }

uint32_t MixColor(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
        const float v = std::clamp(std::round(Mix(ca, cb, t)), 0.0f, 255.0f);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

}  // namespace

std::shared_ptr<SwfShapeData> InterpolateMorphShape(const SwfMorphShapeCharacter& morph, float t) {
    if (!morph.startShape || !morph.endShape) return nullptr;
    if (!(t >= 0.0f)) t = 0.0f;  // NaN too
    t = std::min(t, 1.0f);
    SwfShapeData& start = *morph.startShape;
    SwfShapeData& end = *morph.endShape;
    start.EnsureDecoded();
    end.EnsureDecoded();

    auto out = std::make_shared<SwfShapeData>();
    out->characterId = start.characterId;
    out->usesNonZeroWinding = start.usesNonZeroWinding;
    const size_t fills = std::min(start.fillStyles.size(), end.fillStyles.size());
    for (size_t i = 0; i < fills; ++i) {
        const auto& a = start.fillStyles[i];
        const auto& b = end.fillStyles[i];
        auto fill = std::make_shared<SwfFillStyle>(a ? *a : SwfFillStyle{});
        if (a && b) fill->color = MixColor(a->color, b->color, t);
        out->fillStyles.push_back(std::move(fill));
    }
    const size_t lines = std::min(start.lineStyles.size(), end.lineStyles.size());
    for (size_t i = 0; i < lines; ++i) {
        const auto& a = start.lineStyles[i];
        const auto& b = end.lineStyles[i];
        auto line = std::make_shared<SwfLineStyle>(a ? *a : SwfLineStyle{});
        if (a && b) {
            line->width = SwfRoundTwips(Mix(static_cast<float>(a->width), static_cast<float>(b->width), t));
            line->color = MixColor(a->color, b->color, t);
        }
        out->lineStyles.push_back(std::move(line));
    }
    const size_t edges = std::min(start.edges.size(), end.edges.size());
    out->edges.reserve(edges);
    for (size_t i = 0; i < edges; ++i) {
        const SwfShapeEdge& a = start.edges[i];
        const SwfShapeEdge& b = end.edges[i];
        SwfShapeEdge e = a;
        e.startX = Mix(a.startX, b.startX, t);
        e.startY = Mix(a.startY, b.startY, t);
        e.controlX = Mix(a.controlX, b.controlX, t);
        e.controlY = Mix(a.controlY, b.controlY, t);
        e.endX = Mix(a.endX, b.endX, t);
        e.endY = Mix(a.endY, b.endY, t);
        // A straight edge paired with a curve carries its midpoint as control point.
        e.isCurve = a.isCurve || b.isCurve;
        // Styles past the shorter list are dropped, so their references go with them.
        if (static_cast<size_t>(e.fillStyle0) >= fills) e.fillStyle0 = -1;
        if (static_cast<size_t>(e.fillStyle1) >= fills) e.fillStyle1 = -1;
        if (static_cast<size_t>(e.lineStyle) >= lines) e.lineStyle = -1;
        out->edges.push_back(e);
    }
    out->edgeBounds = out->ComputeEdgeBounds();
    out->bounds = out->ComputeStrokeBounds(out->edgeBounds, false, true);
    return out;
}
