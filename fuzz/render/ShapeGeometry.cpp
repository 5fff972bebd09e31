// Shape regrouping over fuzz-made edge lists: style tables of any size (with missing
// entries), edges whose points mostly land on a small grid (so runs meet and chain) and
// sometimes are NaN, infinite or huge, style indices in and out of range, any tolerance.
// Besides the sanitizers it checks the promises of the result.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "fuzz/support/FuzzInput.h"
#include "render/shapes/ShapeGeometry.h"
#include "swf/shape/SwfShapeData.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

float Coordinate(FuzzInput& in) {
    const uint8_t b = in.Byte();
    switch (b) {
        case 250:
            return std::numeric_limits<float>::quiet_NaN();
        case 251:
            return std::numeric_limits<float>::infinity();
        case 252:
            return -3e38f;
        case 253:
            return 1e30f;
        case 254:
            return float(int32_t(in.Word())) / 64.0f;
        case 255:
            return float(in.Byte()) * 20.0f + float(in.Byte()) / 256.0f;  // off the grid
        default:
            return float(b % 16) * 20.0f;
    }
}

float Tolerance(FuzzInput& in) {
    const float table[] = {1.0f, 0.25f, 5.0f, 20.0f, 0.01f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    return table[in.Below(8)];
}

int32_t StyleIndex(FuzzInput& in, size_t count) {
    const uint8_t b = in.Byte();
    if (b == 255) return int32_t(in.Word());
    return int32_t(b % (count + 3)) - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    SwfShapeData shape;
    const uint32_t fills = in.Below(6);
    const uint32_t lines = in.Below(4);
    for (uint32_t i = 0; i < fills; ++i) {
        auto style = in.Chance(32) ? nullptr : std::make_shared<SwfFillStyle>();
        if (style && in.Chance(64)) {
            style->hasWindingRule = true;
            style->nonZeroWinding = in.Chance(128);
        }
        shape.fillStyles.push_back(style);
    }
    for (uint32_t i = 0; i < lines; ++i) shape.lineStyles.push_back(std::make_shared<SwfLineStyle>());
    shape.usesNonZeroWinding = in.Chance(128);
    const float tolerance = Tolerance(in);

    float x = 0, y = 0;
    while (!in.Empty() && shape.edges.size() < 2000) {
        SwfShapeEdge e;
        const uint8_t flags = in.Byte();
        if (flags & 1) {  // move the pen
            x = Coordinate(in);
            y = Coordinate(in);
        }
        e.startX = x;
        e.startY = y;
        e.endX = x = Coordinate(in);
        e.endY = y = Coordinate(in);
        e.isCurve = (flags & 2) != 0;
        if (e.isCurve) {
            e.controlX = Coordinate(in);
            e.controlY = Coordinate(in);
        } else {
            e.controlX = (e.startX + e.endX) / 2;
            e.controlY = (e.startY + e.endY) / 2;
        }
        e.fillStyle0 = StyleIndex(in, fills);
        e.fillStyle1 = (flags & 4) ? e.fillStyle0 : StyleIndex(in, fills);
        e.lineStyle = StyleIndex(in, lines);
        e.subpath = (flags >> 3) & 3;
        e.styleGroup = flags >> 5;
        shape.edges.push_back(e);
    }

    const auto geometry = Render::ShapeGeometry::Build(&shape, tolerance);
    Check(geometry != nullptr);
    int32_t previous = -1;
    for (const auto& fill : geometry->fills) {
        Check(fill->fillStyle > previous && fill->fillStyle < int32_t(fills));
        previous = fill->fillStyle;
        Check(!fill->contours.empty());
        for (const auto& contour : fill->contours) Check(contour->points.size() >= 3);
    }
    for (const auto& stroke : geometry->strokes) {
        Check(stroke->lineStyle >= 0 && stroke->lineStyle < int32_t(lines));
        Check(stroke->points.size() >= 2);
        Check(!stroke->segments.empty());
    }
    return 0;
}
