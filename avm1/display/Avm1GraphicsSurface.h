#pragma once
// The drawing-API surface of a clip. Script drawing (moveTo, lineTo, the fills...) is
// recorded as an ordinary decoded shape whose data the shape object at depth -16384 of
// the clip shows; the renderer meshes it like any other shape and rebuilds the mesh when
// the shape object's revision moves. Bounds are worked out lazily: each change installs
// one pending rebuild in the shape data, run the next time anyone reads geometry or bounds.
//
// Positions are pixels on the way in and whole twips (held as floats) inside. Colours are
// one RGBA word, red in the lowest byte (SwfPackRgba).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcObject.h"

class ShapeObject;
struct SwfFillStyle;
struct SwfGradient;
struct SwfShapeData;

class Avm1GraphicsSurface : public GcObject {
public:
    // a, b, c, d, tx, ty of a fill matrix.
    using FillMatrix = std::array<float, 6>;

    // A null shape object records everything but shows nothing.
    explicit Avm1GraphicsSurface(ShapeObject* shape);
    ~Avm1GraphicsSurface() override;

    void Trace(GcTracer& tracer) override;

    void Clear();
    // present = false ends the line style; strings compare exactly.
    void LineStyle(float thickness, uint32_t color, bool present, bool pixelHinting, const std::u16string& scaleMode,
                   const std::u16string& caps, const std::u16string& joints, float miterLimit);
    void BeginSolidFill(uint32_t color);
    void BeginGradientFill(uint8_t type, std::shared_ptr<SwfGradient> gradient, const FillMatrix& matrix);
    void BeginBitmapFill(uint16_t bitmapId, const FillMatrix& matrix, bool repeat, bool smooth);
    // Gives the current line style a gradient by appending a changed copy of it; nothing
    // without a current line style or without a gradient.
    void LineGradientStyle(uint8_t type, std::shared_ptr<SwfGradient> gradient, const FillMatrix& matrix);
    void EndFill();
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(double controlX, double controlY, double anchorX, double anchorY);
    // Schedules the bounds rebuild and moves the shape object's revision.
    void Invalidate();

    // The copy for a duplicated clip, drawing into the given shape.
    Avm1GraphicsSurface* CloneOnto(ShapeObject* shape) const;

    // Pixels to twips: NaN 0, saturated at the int32 range, else truncated.
    static float ToTwips(double pixels);

    // Fields, in the order the drawing state is described elsewhere.
    bool legacyBounds = false;  // SWF 7 and earlier: control points and full line widths in bounds
    ShapeObject* shapeObject = nullptr;
    std::shared_ptr<SwfShapeData> shapeData;
    float penX = 0.0f;
    float penY = 0.0f;
    int32_t fillIndex = -1;
    int32_t lineIndex = -1;
    int32_t pathId = 0;
    float contourStartX = 0.0f;
    float contourStartY = 0.0f;
    bool contourStarted = false;
    int32_t styleGroup = 0;
    bool linesSinceGroup = false;
    int32_t closingEdge = -1;
    // Fill styles are reused in order after Clear, so drawing that is cleared and redrawn
    // every frame does not allocate new ones.
    std::vector<std::shared_ptr<SwfFillStyle>> fillStylePool;
    int32_t fillStylesUsed = 0;
    std::function<void(SwfShapeData&)> invalidateCallback;

private:
    SwfFillStyle& NewFillStyle();
    void StartFill();
    void FinishFill();
    void AddEdge(float startX, float startY, float controlX, float controlY, float endX, float endY, bool curve,
                 bool invalidate);
    void RebuildBounds(SwfShapeData& shape) const;
};
