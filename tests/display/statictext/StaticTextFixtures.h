#pragma once
// A movie made with the test writer: one DefineFont2 (1024 units per em) with a square, a
// ring, a glyph whose curve ends exactly on a test point's height, and an empty glyph; and
// static texts that use it through offsets, heights, a missing font and an out-of-range
// glyph, under several text matrices. Text-space positions of the glyphs are spelt out
// below so that tests can name points by hand.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/text/StaticTextObject.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/text/SwfTextCharacter.h"
#include "tests/support/swfwriter/FontWriter.h"
#include "tests/support/swfwriter/ShapeWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"
#include "tests/support/swfwriter/TextWriter.h"

namespace StaticTextTest {

inline constexpr uint16_t FontId = 1;
inline constexpr uint16_t MissingFontId = 99;
inline constexpr uint16_t PlainTextId = 2;        // identity text matrix
inline constexpr uint16_t TransformedTextId = 3;  // a = 2, b = 0.5, c = -0.25, d = 1, tx = 500, ty = -300
inline constexpr uint16_t SingularTextId = 4;     // a = b = c = d = 1
inline constexpr uint16_t FlashTypeTextId = 5;    // identity, with CSMTextSettings UseFlashType

// Glyph outlines in font units (y grows downward, the baseline at 0).
inline constexpr int32_t SquareGlyph = 0;  // (0, -800) .. (800, 0)
inline constexpr int32_t RingGlyph = 1;    // the square with a hole (200, -600) .. (600, -200)
// (0, 0) -> (512, 0) -> (512, -256), a curve through control (512, -512) to (0, -512),
// back to (0, 0): the curve starts at height -256 where the straight edge before it ends.
inline constexpr int32_t NotchGlyph = 2;
inline constexpr int32_t EmptyGlyph = 3;
inline constexpr int32_t OutOfRangeGlyph = 200;

// Records of every text (text-space twips, s = height / 1024):
//  1. font 1, height 1024, x 1000, y 2000: square at x 1000..1800, ring at 2000..2800,
//     notch at 3000..3512; all between y 1200 and 2000 (notch from 1488).
//  2. font 1, height 512, y 4000, pen x going on from 4000: square at 4000..4400 (y 3600..
//     4000), the empty glyph, glyph 200, then a square at 5400..5800.
//  3. font 99 (missing), height 1024, x 1000, y 6000: a square that is never drawn.
//  4. no font, x 2000: still no font, a square that is never drawn.
//  5. font 1, height 1024, x 3000 (y stays 6000): a square at 3000..3800, y 5200..6000.
inline std::vector<TestSwf::TextRecord> Records() {
    using TestSwf::TextGlyph;
    std::vector<TestSwf::TextRecord> records(5);
    records[0].fontId = FontId;
    records[0].height = 1024;
    records[0].xOffset = 1000;
    records[0].yOffset = 2000;
    records[0].glyphs = {TextGlyph{SquareGlyph, 1000}, TextGlyph{RingGlyph, 1000}, TextGlyph{NotchGlyph, 1000}};
    records[1].fontId = FontId;
    records[1].height = 512;
    records[1].yOffset = 4000;
    records[1].glyphs = {TextGlyph{SquareGlyph, 600}, TextGlyph{EmptyGlyph, 400}, TextGlyph{OutOfRangeGlyph, 400},
                         TextGlyph{SquareGlyph, 0}};
    records[2].fontId = MissingFontId;
    records[2].height = 1024;
    records[2].xOffset = 1000;
    records[2].yOffset = 6000;
    records[2].glyphs = {TextGlyph{SquareGlyph, 1000}};
    records[3].xOffset = 2000;
    records[3].glyphs = {TextGlyph{SquareGlyph, 1000}};
    records[4].fontId = FontId;
    records[4].height = 1024;
    records[4].xOffset = 3000;
    records[4].glyphs = {TextGlyph{SquareGlyph, 1000}};
    return records;
}

inline std::vector<uint8_t> RingGlyphShape() {
    TestSwf::ShapeWriter shape(3);
    shape.BeginRecords(1, 0);
    TestSwf::StyleChange outer;
    outer.moveTo = std::pair<int32_t, int32_t>{0, -800};
    outer.fill1 = 1;
    shape.Change(outer);
    shape.StraightEdge(800, 0).StraightEdge(0, 800).StraightEdge(-800, 0).StraightEdge(0, -800);
    TestSwf::StyleChange inner;
    inner.moveTo = std::pair<int32_t, int32_t>{200, -600};
    shape.Change(inner);
    shape.StraightEdge(0, 400).StraightEdge(400, 0).StraightEdge(0, -400).StraightEdge(-400, 0);
    shape.End();
    return shape.Take();
}

inline std::vector<uint8_t> NotchGlyphShape() {
    TestSwf::ShapeWriter shape(3);
    shape.BeginRecords(1, 0);
    TestSwf::StyleChange start;
    start.moveTo = std::pair<int32_t, int32_t>{0, 0};
    start.fill1 = 1;
    shape.Change(start);
    shape.StraightEdge(512, 0).StraightEdge(0, -256);
    shape.CurvedEdge(0, -256, -512, 0);
    shape.StraightEdge(0, 512);
    shape.End();
    return shape.Take();
}

struct Movie {
    std::shared_ptr<SwfMovie> movie;
    std::shared_ptr<SwfFontCharacter> font;
    // Movie ids the lookup was asked with, one per call.
    std::shared_ptr<std::vector<int32_t>> lookups = std::make_shared<std::vector<int32_t>>();

    std::shared_ptr<SwfTextCharacter> Text(uint16_t id) const {
        return std::dynamic_pointer_cast<SwfTextCharacter>(movie->GetCharacter(id));
    }
    Display::StaticTextObject::FontLookup Lookup() const {
        return [source = movie, calls = lookups](int32_t movieId, uint16_t fontId) {
            calls->push_back(movieId);
            return std::dynamic_pointer_cast<SwfFontCharacter>(source->GetCharacter(fontId));
        };
    }
    Display::StaticTextObject* Place(uint16_t textId) const {
        return GcNew<Display::StaticTextObject>(Text(textId), Lookup());
    }
};

inline TestSwf::Matrix FixedMatrix(double a, double b, double c, double d, int32_t tx, int32_t ty) {
    TestSwf::Matrix m;
    m.hasScale = true;
    m.scaleX = static_cast<int32_t>(a * 65536.0);
    m.scaleY = static_cast<int32_t>(d * 65536.0);
    m.hasRotate = true;
    m.rotateSkew0 = static_cast<int32_t>(b * 65536.0);
    m.rotateSkew1 = static_cast<int32_t>(c * 65536.0);
    m.translateX = tx;
    m.translateY = ty;
    return m;
}

inline Movie BuildMovie() {
    TestSwf::SwfBuilder builder;
    TestSwf::Font2 font;
    font.id = FontId;
    font.name = "Fixture";
    font.glyphs = {TestSwf::GlyphSquare(0, -800, 800), RingGlyphShape(), NotchGlyphShape(), TestSwf::GlyphEmpty()};
    font.codes = {'A', 'o', 'n', ' '};
    builder.Tags().Add(TestSwf::FontTagCode::DefineFont2, TestSwf::DefineFont2Body(font));

    const auto addText = [&builder](uint16_t id, const TestSwf::Matrix& matrix, const TestSwf::Rect& bounds) {
        TestSwf::StaticText text;
        text.id = id;
        text.bounds = bounds;
        text.matrix = matrix;
        text.records = Records();
        builder.Tags().Add(TestSwf::TextTagCode::DefineText, TestSwf::DefineTextBody(text));
    };
    addText(PlainTextId, {}, {0, 7000, 0, 7000});
    addText(TransformedTextId, FixedMatrix(2, 0.5, -0.25, 1, 500, -300), {-1300, 14600, -400, 10300});
    addText(SingularTextId, FixedMatrix(1, 1, 1, 1, 0, 0), {0, 14000, 0, 14000});
    addText(FlashTypeTextId, {}, {0, 7000, 0, 7000});
    builder.Tags().Add(TestSwf::TextTagCode::CsmTextSettings,
                       TestSwf::CsmTextSettingsBody(FlashTypeTextId, 0x40, 0, 0));
    builder.Tags().ShowFrame().End();

    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    SwfParser parser(diagnostics);
    Movie result;
    result.movie = parser.Parse(builder.Build());
    result.font = std::dynamic_pointer_cast<SwfFontCharacter>(result.movie->GetCharacter(FontId));
    return result;
}

}  // namespace StaticTextTest
