#pragma once
// Movies for the movie context's preparation tests: shapes of chosen edge counts and a
// small bitmap, in the order the test lists them.

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/SwfMovie.h"
#include "tests/player/runtime/RuntimeFixtures.h"
#include "tests/support/swfwriter/Compress.h"
#include "tests/support/swfwriter/MediaWriter.h"
#include "tests/support/swfwriter/ShapeWriter.h"

namespace MovieContextTest {

struct ShapeSpec {
    uint16_t id = 0;
    int32_t edges = 0;
};

// A filled staircase closed by two edges back to its start: `edges` straight edges in
// all (at least 4).
inline std::vector<uint8_t> ZigZagShapeBody(uint16_t id, int32_t edges) {
    TestSwf::ShapeWriter shape(1);
    shape.Header(id, TestSwf::Rect{0, 2000, 0, 2000});
    shape.FillStyles({TestSwf::FillStyle::Solid({255, 0, 0, 255})});
    shape.LineStyles({});
    shape.BeginRecords(1, 0);
    TestSwf::StyleChange start;
    start.moveTo = std::make_pair(0, 0);
    start.fill1 = 1;
    shape.Change(start);
    int32_t x = 0;
    int32_t y = 0;
    for (int32_t i = 0; i < edges - 2; ++i) {
        const int32_t dx = i % 2 == 0 ? 40 : 0;
        shape.StraightEdge(dx, 40 - dx);
        x += dx;
        y += 40 - dx;
    }
    shape.StraightEdge(-x, 0);
    shape.StraightEdge(0, -y);
    shape.End();
    return shape.Take();
}

// The shapes in the given order, then (with a bitmap id) a 2 x 2 white bitmap.
inline TestSwf::SwfBuilder ShapesMovieBuilder(const std::vector<ShapeSpec>& shapes, uint16_t bitmapId = 0) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(100, 100).FrameRate(24);
    for (const ShapeSpec& spec : shapes)
        builder.Tags().Add(TestSwf::TagCode::DefineShape, ZigZagShapeBody(spec.id, spec.edges));
    if (bitmapId != 0) {
        TestSwf::Lossless bitmap;
        bitmap.id = bitmapId;
        bitmap.format = 5;
        bitmap.width = 2;
        bitmap.height = 2;
        const std::vector<uint8_t> pixels(16, 0xFF);
        bitmap.zlibData = TestSwf::ZlibCompress(pixels);
        builder.Tags().Add(TestSwf::TagCode::DefineBitsLossless2, TestSwf::DefineBitsLosslessBody(bitmap));
    }
    builder.Tags().ShowFrame();
    builder.Tags().End();
    return builder;
}

inline std::shared_ptr<SwfMovie> ShapesMovie(const std::vector<ShapeSpec>& shapes, uint16_t bitmapId = 0) {
    return RuntimeTest::Parse(ShapesMovieBuilder(shapes, bitmapId));
}

}  // namespace MovieContextTest
