// Recording points of the motion-smoothing history. The setters of DisplayObject
// call them with the value they replace; the history itself (ticks, records,
// interpolation) is kept by the motion-smoothing code, which replaces these
// bodies. Until then no history is kept and nothing is interpolated.

#include "display/object/DisplayObject.h"

void DisplayObject::RecordMatrixChange(const Matrix2D& oldMatrix) {}

void DisplayObject::RecordColorTransformChange(const ColorTransform& oldValue) {}

void DisplayObject::RecordScrollOffsetChange(const std::optional<PixelRect>& oldRect,
                                             const std::optional<PixelRect>& newRect) {}
