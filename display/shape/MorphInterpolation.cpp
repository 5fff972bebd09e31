#include "display/shape/MorphInterpolation.h"

#include <algorithm>
#include <cmath>

#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfGradient.h"
#include "swf/shape/SwfShapeData.h"

namespace {

float Clamp01(float t) {
    // NaN takes the start shape.
    return t > 0.0f ? std::min(t, 1.0f) : 0.0f;
}

float BlendFloat(float start, float end, float c) { return (end - start) * c + start; }

// Byte channels blend by truncation, the product in single precision.
uint8_t BlendByte(uint8_t start, uint8_t end, float c) {
    return uint8_t(int32_t((float(end) - float(start)) * c + float(start)));
}

// Four bytes, red in the lowest.
uint32_t BlendColor(uint32_t start, uint32_t end, float c) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        result |= uint32_t(BlendByte(uint8_t(start >> shift), uint8_t(end >> shift), c)) << shift;
    }
    return result;
}

int32_t RoundToEven(float value) {
    const float r = std::nearbyint(value);  // default rounding mode: ties to even
    if (!(r > -2147483648.0f)) return INT32_MIN;
    if (r >= 2147483648.0f) return INT32_MAX;
    return int32_t(r);
}

}  // namespace

std::shared_ptr<SwfFillStyle> InterpolateMorphFill(const SwfFillStyle& start, const SwfFillStyle& end, float t) {
    const float c = Clamp01(t);
    auto fill = std::make_shared<SwfFillStyle>();
    fill->type = start.type;
    fill->bitmapId = start.bitmapId;
    fill->color = BlendColor(start.color, end.color, c);
    fill->matrix.a = BlendFloat(start.matrix.a, end.matrix.a, c);
    fill->matrix.b = BlendFloat(start.matrix.b, end.matrix.b, c);
    fill->matrix.c = BlendFloat(start.matrix.c, end.matrix.c, c);
    fill->matrix.d = BlendFloat(start.matrix.d, end.matrix.d, c);
    fill->matrix.tx = BlendFloat(start.matrix.tx, end.matrix.tx, c);
    fill->matrix.ty = BlendFloat(start.matrix.ty, end.matrix.ty, c);
    if (start.gradient && end.gradient) {
        auto gradient = std::make_shared<SwfGradient>();
        gradient->spreadMode = start.gradient->spreadMode;
        gradient->interpolationMode = start.gradient->interpolationMode;
        gradient->focalPoint = BlendFloat(start.gradient->focalPoint, end.gradient->focalPoint, c);
        const size_t count = std::min(start.gradient->records.size(), end.gradient->records.size());
        gradient->records.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const SwfGradientRecord& s = start.gradient->records[i];
            const SwfGradientRecord& e = end.gradient->records[i];
            SwfGradientRecord record;
            record.ratio = uint8_t(RoundToEven(BlendFloat(float(s.ratio), float(e.ratio), c)));
            record.color = BlendColor(s.color, e.color, c);
            gradient->records.push_back(record);
        }
        fill->gradient = std::move(gradient);
    } else {
        fill->gradient = start.gradient;
    }
    return fill;
}

std::shared_ptr<SwfShapeData> InterpolateMorphShape(const SwfMorphShapeCharacter& morph, float t) {
    if (!morph.startShape || !morph.endShape) return nullptr;
    const float c = Clamp01(t);
    SwfShapeData& start = *morph.startShape;
    SwfShapeData& end = *morph.endShape;
    start.EnsureDecoded();
    end.EnsureDecoded();
    auto shape = std::make_shared<SwfShapeData>();
    shape->characterId = morph.id;
    shape->usesNonZeroWinding = start.usesNonZeroWinding;

    const size_t fills = std::min(start.fillStyles.size(), end.fillStyles.size());
    shape->fillStyles.reserve(fills);
    for (size_t i = 0; i < fills; ++i) {
        const SwfFillStyle empty;
        const SwfFillStyle& s = start.fillStyles[i] ? *start.fillStyles[i] : empty;
        const SwfFillStyle& e = end.fillStyles[i] ? *end.fillStyles[i] : empty;
        shape->fillStyles.push_back(InterpolateMorphFill(s, e, c));
    }

    const size_t lines = std::min(start.lineStyles.size(), end.lineStyles.size());
    shape->lineStyles.reserve(lines);
    for (size_t i = 0; i < lines; ++i) {
        const SwfLineStyle empty;
        const SwfLineStyle& s = start.lineStyles[i] ? *start.lineStyles[i] : empty;
        const SwfLineStyle& e = end.lineStyles[i] ? *end.lineStyles[i] : empty;
        auto line = std::make_shared<SwfLineStyle>();
        line->width = RoundToEven(BlendFloat(float(s.width), float(e.width), c));
        line->color = BlendColor(s.color, e.color, c);
        line->startCap = s.startCap;
        line->endCap = s.endCap;
        line->joinStyle = s.joinStyle;
        line->miterLimit = s.miterLimit;
        line->noHScale = s.noHScale;
        line->noVScale = s.noVScale;
        line->noClose = s.noClose;
        shape->lineStyles.push_back(std::move(line));
    }

    const size_t edges = std::min(start.edges.size(), end.edges.size());
    shape->edges.reserve(edges);
    for (size_t i = 0; i < edges; ++i) {
        const SwfShapeEdge& s = start.edges[i];
        const SwfShapeEdge& e = end.edges[i];
        SwfShapeEdge edge = s;
        edge.startX = BlendFloat(s.startX, e.startX, c);
        edge.startY = BlendFloat(s.startY, e.startY, c);
        edge.controlX = BlendFloat(s.controlX, e.controlX, c);
        edge.controlY = BlendFloat(s.controlY, e.controlY, c);
        edge.endX = BlendFloat(s.endX, e.endX, c);
        edge.endY = BlendFloat(s.endY, e.endY, c);
        edge.isCurve = s.isCurve || e.isCurve;
        // Styles past the shorter table are gone; an index to them would read past it.
        if (edge.fillStyle0 < 0 || size_t(edge.fillStyle0) >= fills) edge.fillStyle0 = -1;
        if (edge.fillStyle1 < 0 || size_t(edge.fillStyle1) >= fills) edge.fillStyle1 = -1;
        if (edge.lineStyle < 0 || size_t(edge.lineStyle) >= lines) edge.lineStyle = -1;
        shape->edges.push_back(edge);
    }

    shape->EnsureDecoded();
    shape->edgeBounds = shape->ComputeEdgeBounds();
    shape->bounds = shape->edgeBounds;
    return shape;
}
