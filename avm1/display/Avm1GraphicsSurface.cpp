#include "avm1/display/Avm1GraphicsSurface.h"

#include <algorithm>
#include <cmath>

#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "display/shape/ShapeObject.h"
#include "swf/shape/SwfShapeData.h"

namespace {

SwfMatrix ToSwfMatrix(const Avm1GraphicsSurface::FillMatrix& m) { return SwfMatrix{m[0], m[1], m[2], m[3], m[4], m[5]}; }

uint8_t CapStyleOf(const std::u16string& caps) {
    if (caps == u"none") return SwfLineStyle::CapNone;
    if (caps == u"square") return SwfLineStyle::CapSquare;
    return SwfLineStyle::CapRound;
}

uint8_t JoinStyleOf(const std::u16string& joints) {
    if (joints == u"bevel") return SwfLineStyle::JoinBevel;
    if (joints == u"miter") return SwfLineStyle::JoinMiter;
    return SwfLineStyle::JoinRound;
}

// Thickness in pixels to a line width in twips; products the int32 range cannot hold,
// NaN and infinities give the smallest int32, which the floor of 0 then takes away.
int32_t LineWidthTwips(float thickness) {
    const double scaled = static_cast<double>(thickness * 20.0f);
    int32_t width = -2147483647 - 1;
    if (scaled > -2147483649.0 && scaled < 2147483648.0) width = static_cast<int32_t>(scaled);
    return std::max(width, 0);
}

void RebuildShapeBounds(SwfShapeData& shape, bool legacy) {
    shape.hitIndex.reset();
    shape.edgeBounds = shape.ComputeTightEdgeBounds(legacy);
    shape.bounds = shape.ComputeStrokeBounds(shape.edgeBounds, legacy, legacy);
}

}  // namespace

Avm1GraphicsSurface::Avm1GraphicsSurface(ShapeObject* shape)
    : shapeObject(shape), shapeData(std::make_shared<SwfShapeData>()) {
    // Nothing drawn yet: the same empty box as after Clear.
    shapeData->bounds = SwfShapeData::EmptyBounds;
    shapeData->edgeBounds = SwfShapeData::EmptyBounds;
    if (shapeObject) {
        shapeObject->shapeData = shapeData;
        shapeObject->morphCharacter.reset();
        // The shape now shows script drawing: renderers must stop sharing the mesh of
        // whatever character the shape object showed before.
        shapeObject->revision += 1;
    }
}

Avm1GraphicsSurface::~Avm1GraphicsSurface() = default;

void Avm1GraphicsSurface::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(shapeObject);
}

float Avm1GraphicsSurface::ToTwips(double pixels) {
    const double twips = pixels * 20.0;
    if (std::isnan(twips)) return 0.0f;
    if (twips >= 2147483647.0) return 2147483648.0f;
    if (twips <= -2147483648.0) return -2147483648.0f;
    return static_cast<float>(static_cast<int32_t>(twips));
}

// ---- styles ----

SwfFillStyle& Avm1GraphicsSurface::NewFillStyle() {
    if (linesSinceGroup) {
        styleGroup += 1;
        linesSinceGroup = false;
    }
    std::shared_ptr<SwfFillStyle> style;
    if (static_cast<size_t>(fillStylesUsed) < fillStylePool.size()) {
        style = fillStylePool[static_cast<size_t>(fillStylesUsed)];
    } else {
        style = std::make_shared<SwfFillStyle>();
        fillStylePool.push_back(style);
    }
    fillStylesUsed += 1;
    *style = SwfFillStyle{};
    shapeData->fillStyles.push_back(style);
    return *style;
}

void Avm1GraphicsSurface::StartFill() {
    // A closing edge of the previous fill stays in the shape for good.
    closingEdge = -1;
    contourStarted = false;
}

void Avm1GraphicsSurface::FinishFill() {
    fillIndex = static_cast<int32_t>(shapeData->fillStyles.size()) - 1;
    pathId += 1;
}

void Avm1GraphicsSurface::BeginSolidFill(uint32_t color) {
    StartFill();
    NewFillStyle().color = color;
    FinishFill();
}

void Avm1GraphicsSurface::BeginGradientFill(uint8_t type, std::shared_ptr<SwfGradient> gradient,
                                            const FillMatrix& matrix) {
    StartFill();
    SwfFillStyle& style = NewFillStyle();
    style.type = type;
    style.gradient = std::move(gradient);
    style.matrix = ToSwfMatrix(matrix);
    FinishFill();
}

void Avm1GraphicsSurface::BeginBitmapFill(uint16_t bitmapId, const FillMatrix& matrix, bool repeat, bool smooth) {
    StartFill();
    SwfFillStyle& style = NewFillStyle();
    style.type = static_cast<uint8_t>(SwfFillStyle::RepeatingBitmap + (repeat ? 0 : 1) + (smooth ? 0 : 2));
    style.bitmapId = bitmapId;
    style.matrix = ToSwfMatrix(matrix);
    FinishFill();
}

void Avm1GraphicsSurface::EndFill() {
    // The closing edge already in the shape keeps the ended fill closed.
    closingEdge = -1;
    contourStarted = false;
    pathId += 1;
    fillIndex = -1;
}

void Avm1GraphicsSurface::LineStyle(float thickness, uint32_t color, bool present, bool pixelHinting,
                                    const std::u16string& scaleMode, const std::u16string& caps,
                                    const std::u16string& joints, float miterLimit) {
    if (!present) {
        lineIndex = -1;
        pathId += 1;
        return;
    }
    auto style = std::make_shared<SwfLineStyle>();
    style->width = LineWidthTwips(thickness);
    style->color = color;
    style->startCap = style->endCap = CapStyleOf(caps);
    style->joinStyle = JoinStyleOf(joints);
    if (std::isinf(miterLimit) || std::isnan(miterLimit))
        style->miterLimit = 3.0f;
    else
        style->miterLimit = miterLimit > 0.0f ? miterLimit : 0.0f;
    style->noHScale = scaleMode == u"none" || scaleMode == u"vertical";
    style->noVScale = scaleMode == u"none" || scaleMode == u"horizontal";
    style->pixelHinting = pixelHinting;
    shapeData->lineStyles.push_back(std::move(style));
    lineIndex = static_cast<int32_t>(shapeData->lineStyles.size()) - 1;
    pathId += 1;
}

void Avm1GraphicsSurface::LineGradientStyle(uint8_t type, std::shared_ptr<SwfGradient> gradient,
                                            const FillMatrix& matrix) {
    if (lineIndex < 0 || static_cast<size_t>(lineIndex) >= shapeData->lineStyles.size() || !gradient) return;
    const std::shared_ptr<SwfLineStyle>& current = shapeData->lineStyles[static_cast<size_t>(lineIndex)];
    // Earlier edges keep the style they were drawn with, so the change goes into a copy.
    auto copy = current ? std::make_shared<SwfLineStyle>(*current) : std::make_shared<SwfLineStyle>();
    auto fill = std::make_shared<SwfFillStyle>();
    fill->type = type;
    fill->gradient = std::move(gradient);
    fill->matrix = ToSwfMatrix(matrix);
    copy->hasFill = true;
    copy->fill = std::move(fill);
    shapeData->lineStyles.push_back(std::move(copy));
    lineIndex = static_cast<int32_t>(shapeData->lineStyles.size()) - 1;
    pathId += 1;
    Invalidate();
}

// ---- geometry ----

void Avm1GraphicsSurface::MoveTo(double x, double y) {
    closingEdge = -1;  // the closing edge of the contour left behind stays
    const float tx = ToTwips(x), ty = ToTwips(y);
    pathId += 1;
    penX = contourStartX = tx;
    penY = contourStartY = ty;
    contourStarted = false;
}

void Avm1GraphicsSurface::LineTo(double x, double y) {
    const float tx = ToTwips(x), ty = ToTwips(y);
    AddEdge(penX, penY, (penX + tx) / 2.0f, (penY + ty) / 2.0f, tx, ty, false, true);
    penX = tx;
    penY = ty;
}

void Avm1GraphicsSurface::CurveTo(double controlX, double controlY, double anchorX, double anchorY) {
    const float cx = ToTwips(controlX), cy = ToTwips(controlY);
    const float ax = ToTwips(anchorX), ay = ToTwips(anchorY);
    AddEdge(penX, penY, cx, cy, ax, ay, true, true);
    penX = ax;
    penY = ay;
}

void Avm1GraphicsSurface::AddEdge(float startX, float startY, float controlX, float controlY, float endX, float endY,
                                  bool curve, bool invalidate) {
    std::vector<SwfShapeEdge>& edges = shapeData->edges;
    if (closingEdge >= 0) {
        // Nearly always the last edge, so the erase moves nothing.
        if (static_cast<size_t>(closingEdge) < edges.size()) edges.erase(edges.begin() + closingEdge);
        closingEdge = -1;
    }
    if (!contourStarted) {
        contourStartX = startX;
        contourStartY = startY;
        contourStarted = true;
    }
    SwfShapeEdge edge;
    edge.startX = startX;
    edge.startY = startY;
    edge.controlX = controlX;
    edge.controlY = controlY;
    edge.endX = endX;
    edge.endY = endY;
    edge.isCurve = curve;
    edge.fillStyle0 = -1;
    edge.fillStyle1 = fillIndex;
    edge.lineStyle = lineIndex;
    edge.subpath = pathId;
    edge.styleGroup = styleGroup;
    edges.push_back(edge);
    if (lineIndex >= 0) linesSinceGroup = true;

    const float dx = endX - contourStartX, dy = endY - contourStartY;
    if (fillIndex >= 0 && dx * dx + dy * dy > 0.25f) {
        // An open filled contour is shown closed at every moment, with the current line
        // on the closing edge, as it will be when the fill ends.
        SwfShapeEdge closing = edge;
        closing.startX = endX;
        closing.startY = endY;
        closing.controlX = (endX + contourStartX) / 2.0f;
        closing.controlY = (endY + contourStartY) / 2.0f;
        closing.endX = contourStartX;
        closing.endY = contourStartY;
        closing.isCurve = false;
        edges.push_back(closing);
        closingEdge = static_cast<int32_t>(edges.size()) - 1;
    }
    if (invalidate) Invalidate();
}

void Avm1GraphicsSurface::Clear() {
    shapeData->edges.clear();
    shapeData->fillStyles.clear();
    shapeData->lineStyles.clear();
    shapeData->triangleBatches.clear();
    fillIndex = lineIndex = -1;
    fillStylesUsed = 0;
    penX = penY = 0.0f;
    pathId = 0;
    contourStarted = false;
    styleGroup = 0;
    linesSinceGroup = false;
    closingEdge = -1;
    Invalidate();
}

void Avm1GraphicsSurface::Invalidate() {
    if (!shapeObject) return;
    if (!invalidateCallback) {
        // Holds the rule, not the surface: the shape data may outlive the surface.
        const bool legacy = legacyBounds;
        invalidateCallback = [legacy](SwfShapeData& shape) { RebuildShapeBounds(shape, legacy); };
    }
    shapeData->pendingDecode = invalidateCallback;
    shapeObject->revision += 1;
}

Avm1GraphicsSurface* Avm1GraphicsSurface::CloneOnto(ShapeObject* shape) const {
    auto* copy = GcNew<Avm1GraphicsSurface>(shape);
    copy->legacyBounds = legacyBounds;
    copy->penX = penX;
    copy->penY = penY;
    copy->fillIndex = fillIndex;
    copy->lineIndex = lineIndex;
    copy->pathId = pathId;
    copy->contourStartX = contourStartX;
    copy->contourStartY = contourStartY;
    copy->contourStarted = contourStarted;
    copy->styleGroup = styleGroup;
    copy->linesSinceGroup = linesSinceGroup;
    copy->closingEdge = closingEdge;  // the copied edges keep their order
    SwfShapeData::CopyInto(*shapeData, *copy->shapeData);
    if (shape) shape->revision += 1;
    return copy;
}
