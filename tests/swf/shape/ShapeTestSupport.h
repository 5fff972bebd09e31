#pragma once
// Small helpers shared by the shape tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "swf/SwfBitReader.h"
#include "swf/shape/SwfShapeData.h"

namespace ShapeTest {

inline SwfByteBlock Block(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

inline SwfBitReader ReaderOver(std::vector<uint8_t> bytes) {
    return SwfBitReader(Block(std::move(bytes)));
}

constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// The message of the SwfReadException that body throws, or a note that it threw none
// (or something else).
inline std::string ReadFailure(const std::function<void()>& body) {
    try {
        body();
    } catch (const SwfReadException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "no exception";
}

inline std::string ByteOverrun(int count, int position, int end) {
    return "Read of " + std::to_string(count) + " byte(s) at " + std::to_string(position) + " exceeds window end " +
           std::to_string(end) + ".";
}

inline std::string BitOverrun(int position) {
    return "Bit read past end of window at " + std::to_string(position) + ".";
}

// An edge as the tests spell it out: points, curve flag, fill0, fill1, line, subpath, group.
inline SwfShapeEdge Straight(float x0, float y0, float x1, float y1, int32_t fill0, int32_t fill1, int32_t line,
                             int32_t subpath, int32_t group = 0) {
    return SwfShapeEdge{x0, y0, (x0 + x1) * 0.5f, (y0 + y1) * 0.5f, x1, y1, false, fill0, fill1, line, subpath, group};
}

inline SwfShapeEdge Curve(float x0, float y0, float cx, float cy, float x1, float y1, int32_t fill0, int32_t fill1,
                          int32_t line, int32_t subpath, int32_t group = 0) {
    return SwfShapeEdge{x0, y0, cx, cy, x1, y1, true, fill0, fill1, line, subpath, group};
}

}  // namespace ShapeTest

// Readable failures for edge comparisons.
inline void PrintTo(const SwfShapeEdge& e, std::ostream* os) {
    *os << (e.isCurve ? "curve " : "line ") << "(" << e.startX << "," << e.startY << ") c(" << e.controlX << ","
        << e.controlY << ") -> (" << e.endX << "," << e.endY << ") fill0 " << e.fillStyle0 << " fill1 " << e.fillStyle1
        << " line " << e.lineStyle << " subpath " << e.subpath << " group " << e.styleGroup;
}

inline void PrintTo(const SwfRect& r, std::ostream* os) {
    *os << "{xMin " << r.xMin << ", xMax " << r.xMax << ", yMin " << r.yMin << ", yMax " << r.yMax << "}";
}
