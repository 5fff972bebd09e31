#pragma once
// Fixtures of the morph shape tests: movies of a few tags built with the test writer,
// parsed with a diagnostics record that keeps every issue; edges spelled out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfParser.h"
#include "swf/SwfTags.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "tests/support/swfwriter/MorphWriter.h"
#include "tests/support/swfwriter/ShapeWriter.h"
#include "tests/support/fixtures/ParsedTags.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace MorphTest {

struct Parsed : TestSwf::ParsedTags {
    std::shared_ptr<SwfMorphShapeCharacter> Morph(uint16_t id) const { return Character<SwfMorphShapeCharacter>(id); }
};

using Tag = TestSwf::TagRecord;
using TestSwf::Malformed;
using TestSwf::Prefix;

inline Parsed ParseTags(const std::vector<Tag>& tags, uint8_t version = 10) {
    return Parsed{TestSwf::ParseTagRecords(tags, version)};
}

inline Parsed ParseMorph(const TestSwf::MorphShape& shape) {
    return ParseTags({{shape.isMorph2 ? TestSwf::TagCode::DefineMorphShape2 : TestSwf::TagCode::DefineMorphShape,
                       TestSwf::DefineMorphShapeBody(shape)}});
}

inline std::string EdgeCountWarning(int id, size_t start, size_t end) {
    return "Morph shape " + std::to_string(id) + " has " + std::to_string(start) + " start edges and " +
           std::to_string(end) + " end edges; interpolation uses the shorter list.";
}

constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

inline SwfShapeEdge Straight(float x0, float y0, float x1, float y1, int32_t fill0, int32_t fill1, int32_t line,
                             int32_t subpath) {
    return SwfShapeEdge{x0, y0, (x0 + x1) * 0.5f, (y0 + y1) * 0.5f, x1, y1, false, fill0, fill1, line, subpath, 0};
}

inline SwfShapeEdge Curve(float x0, float y0, float cx, float cy, float x1, float y1, int32_t fill0, int32_t fill1,
                          int32_t line, int32_t subpath) {
    return SwfShapeEdge{x0, y0, cx, cy, x1, y1, true, fill0, fill1, line, subpath, 0};
}

}  // namespace MorphTest

inline void PrintTo(const SwfShapeEdge& e, std::ostream* os) {
    *os << (e.isCurve ? "curve " : "line ") << "(" << e.startX << "," << e.startY << ") c(" << e.controlX << ","
        << e.controlY << ") -> (" << e.endX << "," << e.endY << ") fill0 " << e.fillStyle0 << " fill1 " << e.fillStyle1
        << " line " << e.lineStyle << " subpath " << e.subpath << " group " << e.styleGroup;
}

inline void PrintTo(const SwfRect& r, std::ostream* os) {
    *os << "{xMin " << r.xMin << ", xMax " << r.xMax << ", yMin " << r.yMin << ", yMax " << r.yMax << "}";
}
