#pragma once
// Small shapes built edge by edge, in twips.

#include <memory>
#include <vector>

#include "swf/shape/SwfShapeData.h"

struct ShapeBuilder {
    std::shared_ptr<SwfShapeData> data = std::make_shared<SwfShapeData>();
    int32_t fill0 = -1, fill1 = -1, line = -1, group = 0;
    float x = 0, y = 0;

    explicit ShapeBuilder(uint16_t characterId = 1) { data->characterId = characterId; }

    ShapeBuilder& Fill(uint32_t color = 0xFF0000FF, bool hasRule = false, bool nonZero = false) {
        auto f = std::make_shared<SwfFillStyle>();
        f->color = color;
        f->hasWindingRule = hasRule;
        f->nonZeroWinding = nonZero;
        data->fillStyles.push_back(f);
        return *this;
    }
    ShapeBuilder& Line(int32_t width) {
        auto l = std::make_shared<SwfLineStyle>();
        l->width = width;
        data->lineStyles.push_back(l);
        return *this;
    }
    ShapeBuilder& Styles(int32_t f0, int32_t f1, int32_t l) {
        fill0 = f0, fill1 = f1, line = l;
        return *this;
    }
    ShapeBuilder& Move(float nx, float ny) {
        x = nx, y = ny;
        return *this;
    }
    ShapeBuilder& LineTo(float nx, float ny) {
        SwfShapeEdge e;
        e.startX = x, e.startY = y, e.endX = nx, e.endY = ny;
        e.controlX = (x + nx) / 2, e.controlY = (y + ny) / 2;
        Push(e);
        return *this;
    }
    ShapeBuilder& CurveTo(float cx, float cy, float nx, float ny) {
        SwfShapeEdge e;
        e.startX = x, e.startY = y, e.controlX = cx, e.controlY = cy, e.endX = nx, e.endY = ny;
        e.isCurve = true;
        Push(e);
        return *this;
    }
    // Clockwise on screen (y down) from the top-left corner.
    ShapeBuilder& Rect(float x0, float y0, float x1, float y1) {
        return Move(x0, y0).LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).LineTo(x0, y0);
    }
    ShapeBuilder& RectReversed(float x0, float y0, float x1, float y1) {
        return Move(x0, y0).LineTo(x0, y1).LineTo(x1, y1).LineTo(x1, y0).LineTo(x0, y0);
    }
    std::shared_ptr<SwfShapeData> Build() {
        data->edgeBounds = data->ComputeEdgeBounds();
        data->bounds = data->ComputeStrokeBounds(data->edgeBounds, false, true);
        return data;
    }

private:
    void Push(SwfShapeEdge& e) {
        e.fillStyle0 = fill0, e.fillStyle1 = fill1, e.lineStyle = line, e.styleGroup = group;
        data->edges.push_back(e);
        x = e.endX, y = e.endY;
    }
};
