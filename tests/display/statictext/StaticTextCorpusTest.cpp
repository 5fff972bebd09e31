// Every DefineText / DefineText2 of the third-party corpus, hit-tested glyph by glyph.
// Expected answers come from an independent walk in this file: the records are laid out
// here, and each glyph's own outline is tested with the shapes' exact hit test (rays the
// other way, winding sums per fill) at the point in that glyph's space. Sample points are
// kept only where that answer does not change within a couple of twips, so rounding in
// the coordinate conversions cannot decide a case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/SwfShapeHitIndex.h"
#include "display/text/StaticTextObject.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/text/SwfTextCharacter.h"
#include "tests/support/corpus/Corpus.h"

namespace {

using Display::StaticTextObject;

struct PlacedGlyph {
    std::shared_ptr<SwfShapeData> outline;  // an even-odd copy of the glyph shape
    SwfRect box;                            // its edge bounds, font units
    double scale, penX, penY;
};

struct Layout {
    std::vector<PlacedGlyph> glyphs;
    std::map<const SwfShapeData*, std::shared_ptr<SwfShapeData>> copies;

    // Glyphs are filled by the even-odd rule whatever their font says.
    std::shared_ptr<SwfShapeData> EvenOdd(const std::shared_ptr<SwfShapeData>& shape) {
        auto& copy = copies[shape.get()];
        if (!copy) {
            copy = std::make_shared<SwfShapeData>(*shape);
            copy->usesNonZeroWinding = false;
            copy->characterId = 0;
            copy->hitIndex = nullptr;
        }
        return copy;
    }

    // Whether any glyph covers the text-space point; nullopt when the answer changes
    // within delta twips of it.
    std::optional<bool> Covered(double u, double v, double delta) const {
        const auto at = [this](double x, double y) {
            for (const PlacedGlyph& g : glyphs) {
                const float gx = float((x - g.penX) / g.scale), gy = float((y - g.penY) / g.scale);
                if (HitTestShapeGeometry(*g.outline, {gx, gy}, 0.0f)) return true;
            }
            return false;
        };
        const bool centre = at(u, v);
        for (const auto& [dx, dy] : {std::pair{delta, 0.0},
                                     {-delta, 0.0},
                                     {0.0, delta},
                                     {0.0, -delta},
                                     {delta, delta},
                                     {-delta, -delta},
                                     {delta, -delta},
                                     {-delta, delta}})
            if (at(u + dx, v + dy) != centre) return std::nullopt;
        return centre;
    }
};

// The records laid out as the player draws them: the font carries over between records,
// pen y only moves with a y offset, and records without a usable font are skipped.
Layout LayOut(const SwfMovie& movie, const SwfTextCharacter& text) {
    Layout layout;
    std::shared_ptr<SwfFontCharacter> font;
    double scale = 0, penX = 0, penY = 0;
    for (const auto& record : text.records) {
        if (!record) continue;
        if (record->hasFont) {
            font = std::dynamic_pointer_cast<SwfFontCharacter>(movie.GetCharacter(record->fontId));
            scale = font && font->unitsPerEm > 0 ? record->textHeight / double(font->unitsPerEm) : 0.0;
        }
        if (record->hasXOffset) penX = record->xOffset;
        if (record->hasYOffset) penY = record->yOffset;
        if (!font || scale <= 0) continue;
        for (const SwfGlyphEntry& entry : record->glyphs) {
            if (entry.index >= 0 && size_t(entry.index) < font->glyphs.size()) {
                const auto& shape = font->glyphs[size_t(entry.index)]->shape;
                if (!shape->edges.empty())
                    layout.glyphs.push_back({layout.EvenOdd(shape), shape->ComputeEdgeBounds(), scale, penX, penY});
            }
            penX += entry.advance;
        }
    }
    return layout;
}

struct Counts {
    int texts = 0, glyphs = 0, hits = 0, misses = 0, gapMisses = 0, skippedSingular = 0;
};

// Rotated by 15 degrees and scaled, so the object's own matrix plays a part too.
const Matrix2D kObjectMatrix{float(1.25 * std::cos(0.2617993877991494)),
                             float(1.25 * std::sin(0.2617993877991494)),
                             float(-1.25 * std::sin(0.2617993877991494)),
                             float(1.25 * std::cos(0.2617993877991494)),
                             3000.0f,
                             -1500.0f};

DisplayPoint Apply(const Matrix2D& m, double x, double y) {
    return {double(m.a) * x + double(m.c) * y + m.tx, double(m.b) * x + double(m.d) * y + m.ty};
}

void CheckText(const SwfMovie& movie, const std::shared_ptr<SwfTextCharacter>& text, Counts& counts) {
    ++counts.texts;
    auto* object = GcNew<StaticTextObject>(text, [&movie](int32_t, uint16_t id) {
        return std::dynamic_pointer_cast<SwfFontCharacter>(movie.GetCharacter(id));
    });
    object->SetMatrix(kObjectMatrix);
    const SwfRect& bounds = text->bounds;
    const SwfMatrix& tm = text->matrix;
    const double det = double(tm.a) * tm.d - double(tm.b) * tm.c;
    const Layout layout = LayOut(movie, *text);
    counts.glyphs += int(layout.glyphs.size());

    // A point right of every stage corner of the bounds misses with either flag.
    double right = -INFINITY;
    for (const double x : {double(bounds.xMin), double(bounds.xMax)})
        for (const double y : {double(bounds.yMin), double(bounds.yMax)})
            right = std::max(right, Apply(kObjectMatrix, x, y).x);
    const DisplayPoint outside{right + 100.0, Apply(kObjectMatrix, bounds.xMax, bounds.yMax).y};
    EXPECT_FALSE(object->HitTestGlyphs(outside, false));
    EXPECT_FALSE(object->HitTestGlyphs(outside, true));
    if (bounds.xMax - bounds.xMin < 8 || bounds.yMax - bounds.yMin < 8) return;

    const auto insideBounds = [&bounds](double x, double y) {
        return x >= bounds.xMin + 2 && x <= bounds.xMax - 2 && y >= bounds.yMin + 2 && y <= bounds.yMax - 2;
    };
    const auto check = [&](double u, double v, bool expected, int& counter) {
        const double lx = tm.a * u + tm.c * v + tm.tx, ly = tm.b * u + tm.d * v + tm.ty;
        if (!insideBounds(lx, ly)) return;
        const DisplayPoint stage = Apply(kObjectMatrix, lx, ly);
        EXPECT_TRUE(object->HitTestGlyphs(stage, false)) << "text-space point (" << u << ", " << v << ")";
        if (text->useFlashType) expected = true;
        EXPECT_EQ(object->HitTestGlyphs(stage, true), expected) << "text-space point (" << u << ", " << v << ")";
        ++counter;
    };

    if (std::fabs(det) < 1e-12) {
        ++counts.skippedSingular;
        return;
    }
    // Points over every glyph's box: interiors hit, counters and notches miss.
    for (const PlacedGlyph& g : layout.glyphs) {
        for (int i = 0; i < 7; ++i) {
            for (int j = 0; j < 7; ++j) {
                const double gx = g.box.xMin + (g.box.xMax - g.box.xMin) * (i + 0.5) / 7.0;
                const double gy = g.box.yMin + (g.box.yMax - g.box.yMin) * (j + 0.5) / 7.0;
                const double u = g.penX + gx * g.scale, v = g.penY + gy * g.scale;
                const std::optional<bool> covered = layout.Covered(u, v, 2.0);
                if (!covered) continue;
                check(u, v, *covered, *covered ? counts.hits : counts.misses);
            }
        }
    }
    // A grid over the whole bounds: mostly the gaps between glyphs and lines.
    for (int i = 0; i < 48; ++i) {
        for (int j = 0; j < 12; ++j) {
            const double lx = bounds.xMin + (bounds.xMax - bounds.xMin) * (i + 0.5) / 48.0;
            const double ly = bounds.yMin + (bounds.yMax - bounds.yMin) * (j + 0.5) / 12.0;
            const double dx = lx - tm.tx, dy = ly - tm.ty;
            const double u = (tm.d * dx - tm.c * dy) / det, v = (tm.a * dy - tm.b * dx) / det;
            const std::optional<bool> covered = layout.Covered(u, v, 2.0);
            if (!covered) continue;
            check(u, v, *covered, *covered ? counts.hits : counts.gapMisses);
        }
    }
}

}  // namespace

TEST(StaticTextCorpus, EveryStaticTextIsHitTestedGlyphByGlyph) {
    const std::vector<std::filesystem::path> movies = TestCorpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "No corpus at $VORBELIN_SOURCE_DIR/../shared/corpus; nothing to hit-test.";
    Counts counts;
    for (const auto& path : movies) {
        SCOPED_TRACE(path.string());
        auto diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;
        SwfParser parser(diagnostics);
        std::shared_ptr<SwfMovie> movie;
        ASSERT_NO_THROW(movie = parser.Parse(TestCorpus::ReadFile(path)));
        for (const auto& [id, character] : movie->characters) {
            if (auto text = std::dynamic_pointer_cast<SwfTextCharacter>(character)) {
                SCOPED_TRACE("DefineText " + std::to_string(id));
                CheckText(*movie, text, counts);
            }
        }
    }
    std::printf(
        "[ corpus   ] %d static texts, %d glyphs: %d hits, %d misses inside glyph boxes, %d misses in gaps, "
        "%d singular\n",
        counts.texts, counts.glyphs, counts.hits, counts.misses, counts.gapMisses, counts.skippedSingular);
    ASSERT_GT(counts.texts, 0) << "the corpus has no static text";
    EXPECT_GT(counts.hits, 0);
    EXPECT_GT(counts.misses + counts.gapMisses, 0);
}
