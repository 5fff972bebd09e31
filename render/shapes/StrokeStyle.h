#pragma once
// How a line style of a shape is outlined: the space in which its stroke has one width,
// that width (never thinner than one pixel on screen, so hairlines stay visible), and its
// caps and join as the outliner knows them.

#include <cstdint>

#include "render/shapes/StrokeTessellator.h"

struct SwfLineStyle;

namespace Render {

// A point (x, y) in twips maps to ((sPrime·x + o·y) / 20, (a·y) / 20) in the outline space.
struct StrokeSpace {
    float sPrime = 1.0f;
    float o = 0.0f;
    float a = 1.0f;
    // Twips of the outline space (the shape's own, or device twips).
    float widthTwips = 0.0f;
    bool deviceSpace = false;
};

// scaleX, scaleY and shear describe the transform the shape is built for.
StrokeSpace ChooseStrokeSpace(const SwfLineStyle& style, float scaleX, float scaleY, float shear);

// Cap byte of a line style: 1 none, 2 square, anything else round.
LineCap StrokeCapFor(uint8_t cap);
// Join byte: 0 round, 1 bevel, anything else a clipped miter (bevel below a limit of 1).
LineJoin StrokeJoinFor(uint8_t join, float miterLimit);

}  // namespace Render
