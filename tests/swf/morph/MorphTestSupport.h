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
#include "tests/support/swfwriter/SwfBuilder.h"

namespace MorphTest {

struct Parsed {
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<SwfMovie> movie;
    // Body offset of each tag given to ParseTags, in order.
    std::vector<int32_t> bodyOffsets;

    std::shared_ptr<SwfMorphShapeCharacter> Morph(uint16_t id) const {
        return std::dynamic_pointer_cast<SwfMorphShapeCharacter>(movie->GetCharacter(id));
    }
    std::vector<std::string> Issues(SwfDiagnostics::Category category) const {
        const std::string prefix = std::string(SwfDiagnostics::CategoryName(category)) + ": ";
        std::vector<std::string> out;
        for (const std::string& line : diagnostics->IssueLines()) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        }
        return out;
    }
    std::vector<std::string> ParserIssues() const { return Issues(SwfDiagnostics::Category::Parser); }
    std::vector<std::string> RenderingIssues() const { return Issues(SwfDiagnostics::Category::Rendering); }
};

struct Tag {
    uint16_t code = 0;
    std::vector<uint8_t> body;
};

// A movie of these tags (long record headers: each body starts 6 bytes after its tag),
// then ShowFrame and End.
inline Parsed ParseTags(const std::vector<Tag>& tags) {
    TestSwf::SwfBuilder builder;
    builder.Version(10);
    std::vector<int32_t> tagStarts;
    for (const Tag& tag : tags) {
        tagStarts.push_back(static_cast<int32_t>(builder.Tags().Bytes().size()));
        builder.Tags().Add(tag.code, tag.body, {.forceLong = true});
    }
    builder.Tags().ShowFrame().End();

    Parsed parsed;
    const int32_t streamStart = static_cast<int32_t>(builder.Body().size() - builder.Tags().Bytes().size());
    for (int32_t start : tagStarts) parsed.bodyOffsets.push_back(streamStart + start + 6);
    parsed.diagnostics = std::make_shared<SwfDiagnostics>();
    parsed.diagnostics->verbosity = 2;
    SwfParser parser(parsed.diagnostics);
    testing::internal::CaptureStderr();
    parsed.movie = parser.Parse(builder.Build());
    testing::internal::GetCapturedStderr();
    return parsed;
}

inline Parsed ParseMorph(const TestSwf::MorphShape& shape) {
    return ParseTags({{shape.isMorph2 ? TestSwf::TagCode::DefineMorphShape2 : TestSwf::TagCode::DefineMorphShape,
                       TestSwf::DefineMorphShapeBody(shape)}});
}

inline std::string Malformed(uint16_t code, int32_t bodyStart, const std::string& message) {
    return SwfTags::TagName(code) + " at offset " + std::to_string(bodyStart) + " is malformed: " + message;
}

inline std::string EdgeCountWarning(int id, size_t start, size_t end) {
    return "Morph shape " + std::to_string(id) + " has " + std::to_string(start) + " start edges and " +
           std::to_string(end) + " end edges; interpolation uses the shorter list.";
}

inline std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t count) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size()))};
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
