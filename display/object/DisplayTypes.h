#pragma once
// Value types shared by the whole display list.

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/SwfGeometry.h"
#include "swf/display/SwfFilter.h"

class GcObject;

// x' = a·x + c·y + tx, y' = b·x + d·y + ty; the translation in twips.
using Matrix2D = SwfMatrix;

// Twips. Empty is xMin = yMin = INT32_MAX, xMax = yMax = INT32_MIN; any rectangle
// with xMax < xMin or yMax < yMin counts as empty.
struct DisplayRect {
    int32_t xMin = 2147483647;
    int32_t xMax = -2147483647 - 1;
    int32_t yMin = 2147483647;
    int32_t yMax = -2147483647 - 1;

    bool IsEmpty() const noexcept { return xMax < xMin || yMax < yMin; }
    bool operator==(const DisplayRect&) const = default;
};

// A point in stage twips.
struct DisplayPoint {
    double x = 0;
    double y = 0;
};

// Scroll rectangles and scale-9 grids: pixels.
struct PixelRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// One filter of an object; the script objects that stand for it (either may be
// null) are kept alive by the object that holds the record.
struct DisplayFilter {
    std::shared_ptr<const SwfFilter> filter;
    GcObject* avm1Object = nullptr;
    GcObject* avm2Object = nullptr;
};
using DisplayFilterList = std::vector<std::shared_ptr<DisplayFilter>>;

// SWF numbering; 0 and 1 are both normal, 15 is a blend shader.
enum class SwfBlendMode : uint8_t {
    Normal = 0, NormalAlso = 1, Layer = 2, Multiply = 3, Screen = 4, Lighten = 5, Darken = 6,
    Difference = 7, Add = 8, Subtract = 9, Invert = 10, Alpha = 11, Erase = 12, Overlay = 13,
    Hardlight = 14, Shader = 15,
};
