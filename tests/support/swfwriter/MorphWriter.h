#pragma once
// Tag bodies of DefineMorphShape and DefineMorphShape2 for tests: the morph style arrays
// and the two edge lists (built with ShapeWriter at version 3 or 4). Counts, the end-edges
// offset and the stop count of a gradient can be overridden to make malformed bodies.

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/swfwriter/BitWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace TestSwf {

namespace TagCode {
inline constexpr uint16_t DefineMorphShape2 = 84;
}  // namespace TagCode

struct MorphGradientStop {
    uint8_t startRatio = 0;
    Rgba startColor{};
    uint8_t endRatio = 0;
    Rgba endColor{};
};

struct MorphFill {
    uint8_t type = 0x00;
    Rgba startColor{};
    Rgba endColor{};
    Matrix startMatrix{};
    Matrix endMatrix{};
    uint8_t spread = 0;         // 2 bits
    uint8_t interpolation = 0;  // 2 bits
    std::vector<MorphGradientStop> stops{};
    // Written in the 4-bit count in place of the number of stops.
    std::optional<uint8_t> declaredStopCount{};
    int16_t startFocal = 0;  // signed 8.8, written for type 0x13 only
    int16_t endFocal = 0;
    uint16_t bitmapId = 0;

    static MorphFill Solid(Rgba start, Rgba end);
    // type 0x10, 0x12 or 0x13.
    static MorphFill Gradient(uint8_t type, const Matrix& start, const Matrix& end, uint8_t spread,
                              uint8_t interpolation, const std::vector<MorphGradientStop>& stops);
    // Any other type is written the bitmap way.
    static MorphFill Bitmap(uint8_t type, uint16_t bitmapId, const Matrix& start, const Matrix& end);
};

struct MorphLine {
    uint16_t startWidth = 20;
    uint16_t endWidth = 20;
    Rgba startColor{};
    Rgba endColor{};
    // MORPHLINESTYLE2 (DefineMorphShape2) only.
    uint8_t startCap = 0;
    uint8_t joinStyle = 0;
    uint8_t endCap = 0;
    bool noHScale = false;
    bool noVScale = false;
    bool pixelHinting = false;
    bool noClose = false;
    int16_t miterLimit = 3 * 256;    // signed 8.8, written when joinStyle is 2
    std::optional<MorphFill> fill{};  // sets HasFillFlag
};

struct MorphShape {
    uint16_t id = 1;
    bool isMorph2 = false;
    Rect startBounds{};
    Rect endBounds{};
    // DefineMorphShape2 only.
    Rect startEdgeBounds{};
    Rect endEdgeBounds{};
    bool nonScalingStrokes = false;
    bool scalingStrokes = false;
    std::vector<MorphFill> fills{};
    std::vector<MorphLine> lines{};
    // Counts written in place of the number of styles; extended forces 0xFF and a uint16
    // even for small counts (counts of 255 and more always take it).
    std::optional<uint16_t> declaredFillCount{};
    std::optional<uint16_t> declaredLineCount{};
    bool extendedCounts = false;
    // Shape records, written as they are (ShapeWriter output, end record included).
    std::vector<uint8_t> startEdges{};
    std::vector<uint8_t> endEdges{};
    // Offset field in place of the distance to the end edges.
    std::optional<uint32_t> endEdgesOffset{};
};

void WriteMorphFill(BitWriter& w, const MorphFill& fill);
void WriteMorphLine(BitWriter& w, const MorphLine& line, bool isMorph2);
std::vector<uint8_t> DefineMorphShapeBody(const MorphShape& shape);

}  // namespace TestSwf
