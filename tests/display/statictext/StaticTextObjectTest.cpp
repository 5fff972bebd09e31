// Static text objects over a writer-made font and texts: bounds, the glyph-by-glyph hit
// test through text matrices, object matrices and parents, records with offsets, heights
// and missing fonts, the font cache, the glyph selection and its colour.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "display/object/DisplayObjectContainer.h"
#include "tests/display/statictext/StaticTextFixtures.h"

namespace {

using Display::StaticTextObject;
using namespace StaticTextTest;

class Box : public DisplayObjectContainer {
public:
    const char* TypeName() const override { return "Box"; }
};

struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    DisplayPoint Apply(DisplayPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This map after `inner`.
    Affine After(const Affine& inner) const {
        return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,        a * inner.c + c * inner.d,
                b * inner.c + d * inner.d, a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    Matrix2D ToMatrix() const { return {float(a), float(b), float(c), float(d), float(tx), float(ty)}; }
};

// The transformed text's matrix as written by the fixture (exact in 16.16).
constexpr Affine TransformedTextMatrix{2, 0.5, -0.25, 1, 500, -300};
// Rotation by 30 degrees, scale 0.75, moved: exact in float so the test and the object agree.
Affine ObjectMatrix() {
    const Matrix2D m{0.75f * float(std::cos(M_PI / 6)),
                     0.75f * float(std::sin(M_PI / 6)),
                     -0.75f * float(std::sin(M_PI / 6)),
                     0.75f * float(std::cos(M_PI / 6)),
                     12345.0f,
                     -678.0f};
    return {m.a, m.b, m.c, m.d, m.tx, m.ty};
}

struct TextPoint {
    double x, y;  // text space, twips
    bool hit;     // with the shape flag
    const char* what;
};

// Positions from the fixture's record list.
const TextPoint kTextPoints[] = {
    {1400, 1600, true, "inside the square of record 1"},
    {1900, 1600, false, "in the gap between the square and the ring"},
    {2100, 1300, true, "on the ring's band"},
    {2400, 1600, false, "in the ring's counter"},
    {3256, 1744, true, "inside the notch, level with the start of its curve"},
    {3256, 1900, true, "inside the notch, below the curve"},
    {3500, 1500, false, "outside the notch's curve, inside its box"},
    {1400, 2100, false, "below the baseline of record 1"},
    {4200, 3800, true, "inside the half-height square of record 2"},
    {4500, 3800, false, "where the full-height square would reach"},
    {4700, 3800, false, "over the empty glyph"},
    {5100, 3800, false, "where the out-of-range glyph would stand"},
    {5600, 3800, true, "inside the square after the out-of-range glyph"},
    {1400, 5600, false, "inside the square of the missing font"},
    {2400, 5600, false, "inside the square of the record after the missing font"},
    {3400, 5600, true, "inside the square once the font is named again"},
};

struct Placement {
    const char* name;
    uint16_t textId;
    Affine textMatrix;
    Affine objectMatrix;
    bool inParent;  // placed in a scaled, moved parent
};

const Affine kParentMatrix{1.5, 0, 0, 0.5, -2000, 3000};

struct StaticTextObjectTest : ::testing::Test {
    Movie movie = BuildMovie();
};

}  // namespace

TEST_F(StaticTextObjectTest, FixtureMovieHoldsTheFontAndTextsItDescribes) {
    ASSERT_TRUE(movie.font);
    EXPECT_EQ(movie.font->unitsPerEm, 1024.0f);
    ASSERT_EQ(movie.font->glyphs.size(), 4u);
    EXPECT_TRUE(movie.font->glyphs[EmptyGlyph]->shape->edges.empty());
    for (uint16_t id : {PlainTextId, TransformedTextId, SingularTextId, FlashTypeTextId}) {
        ASSERT_TRUE(movie.Text(id)) << id;
        EXPECT_EQ(movie.Text(id)->records.size(), 5u) << id;
    }
    EXPECT_TRUE(movie.Text(FlashTypeTextId)->useFlashType);
    EXPECT_FALSE(movie.Text(PlainTextId)->useFlashType);
    const SwfMatrix& m = movie.Text(TransformedTextId)->matrix;
    EXPECT_EQ((Affine{m.a, m.b, m.c, m.d, m.tx, m.ty}.ToMatrix()), TransformedTextMatrix.ToMatrix());
}

TEST_F(StaticTextObjectTest, ReportsItsTypeBoundsAndCharacterAndNeverTakesThePointer) {
    StaticTextObject* text = movie.Place(TransformedTextId);
    EXPECT_STREQ(text->TypeName(), "StaticTextObject");
    EXPECT_FALSE(text->AcceptsPointer());
    EXPECT_EQ(text->GetBounds(), (DisplayRect{-1300, 14600, -400, 10300}));
    EXPECT_EQ(text->GetRect(), text->GetBounds());
    EXPECT_EQ(text->characterId, TransformedTextId);
    EXPECT_EQ(text->characterRef, movie.Text(TransformedTextId));
    EXPECT_EQ(text->selectionColor, (std::array<uint8_t, 4>{255, 255, 0, 255}));
    EXPECT_EQ(text->changeCounter, 0);
    EXPECT_EQ(text->selection, nullptr);

    auto* bare = GcNew<StaticTextObject>();
    EXPECT_EQ(bare->GetBounds(), (DisplayRect{2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1}));
    EXPECT_FALSE(bare->HitTestGlyphs({0, 0}, false));
    EXPECT_FALSE(bare->HitTestGlyphs({0, 0}, true));
    EXPECT_EQ(bare->GetFont(FontId), nullptr);
}

TEST_F(StaticTextObjectTest, HitsGlyphOutlinesAndMissesGapsUnderEveryTransform) {
    const Placement placements[] = {
        {"identity", PlainTextId, {}, {}, false},
        {"text matrix", TransformedTextId, TransformedTextMatrix, {}, false},
        {"object matrix", PlainTextId, {}, ObjectMatrix(), false},
        {"text, object and parent matrices", TransformedTextId, TransformedTextMatrix, ObjectMatrix(), true},
    };
    for (const Placement& placement : placements) {
        SCOPED_TRACE(placement.name);
        StaticTextObject* text = movie.Place(placement.textId);
        text->SetMatrix(placement.objectMatrix.ToMatrix());
        Affine toStage = placement.objectMatrix.After(placement.textMatrix);
        if (placement.inParent) {
            auto* parent = GcNew<Box>();
            parent->SetMatrix(kParentMatrix.ToMatrix());
            parent->AddChild(text);
            toStage = kParentMatrix.After(toStage);
        }
        for (const TextPoint& p : kTextPoints) {
            const DisplayPoint stage = toStage.Apply({p.x, p.y});
            EXPECT_EQ(text->HitTestGlyphs(stage, true), p.hit) << p.what;
            EXPECT_EQ(text->HitTestShape(stage, true), p.hit) << p.what;
            // Without the shape flag every point inside the bounds hits.
            EXPECT_TRUE(text->HitTestGlyphs(stage, false)) << p.what;
            EXPECT_EQ(text->HitTestPoint(stage, true), p.hit) << p.what;
        }
        const DisplayPoint far = toStage.Apply({30000, 30000});
        EXPECT_FALSE(text->HitTestGlyphs(far, false));
        EXPECT_FALSE(text->HitTestGlyphs(far, true));
    }
}

TEST_F(StaticTextObjectTest, TestsTheStageBoundsBeforeAnyGlyph) {
    // Bounds that cut the first square in half: its right half is outside.
    auto clipped = std::make_shared<SwfTextCharacter>(*movie.Text(PlainTextId));
    clipped->bounds = {0, 1400, 0, 7000};
    auto* text = GcNew<StaticTextObject>(clipped, movie.Lookup());
    EXPECT_TRUE(text->HitTestGlyphs({1300, 1600}, true));
    EXPECT_TRUE(text->HitTestGlyphs({1400, 1600}, true));  // edges count as inside
    EXPECT_FALSE(text->HitTestGlyphs({1401, 1600}, true));
    EXPECT_FALSE(text->HitTestGlyphs({1401, 1600}, false));
}

TEST_F(StaticTextObjectTest, SingularTextMatrixMissesWithTheShapeFlagAndHitsItsBoundsWithout) {
    StaticTextObject* text = movie.Place(SingularTextId);
    // (1400, 1600) lies on the square, but a = b = c = d = 1 cannot be inverted.
    for (const DisplayPoint p : {DisplayPoint{3000, 3000}, DisplayPoint{100, 13000}, DisplayPoint{7000, 7000}}) {
        EXPECT_FALSE(text->HitTestGlyphs(p, true));
        EXPECT_TRUE(text->HitTestGlyphs(p, false));
    }
}

TEST_F(StaticTextObjectTest, AdvancedAntiAliasedTextHitsAnywhereInsideItsBounds) {
    StaticTextObject* text = movie.Place(FlashTypeTextId);
    for (const TextPoint& p : kTextPoints) EXPECT_TRUE(text->HitTestGlyphs({p.x, p.y}, true)) << p.what;
    EXPECT_TRUE(text->HitTestGlyphs({0, 0}, true));
    EXPECT_FALSE(text->HitTestGlyphs({7001, 100}, true));
}

TEST_F(StaticTextObjectTest, ObjectUnderASingularParentMissesWithTheShapeFlag) {
    StaticTextObject* text = movie.Place(PlainTextId);
    auto* parent = GcNew<Box>();
    parent->AddChild(text);
    // The bounds still hold the point; only the conversion to local space fails.
    text->SetMatrix({0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(text->HitTestGlyphs({0, 0}, false));
    EXPECT_FALSE(text->HitTestGlyphs({0, 0}, true));
    text->SetMatrix({1, 0, 0, 1, 0, 0});
    parent->SetMatrix({1, 0, 0, 0, 0, 0});
    EXPECT_TRUE(text->HitTestGlyphs({1400, 0}, false));
    EXPECT_FALSE(text->HitTestGlyphs({1400, 0}, true));
}

TEST_F(StaticTextObjectTest, FontsAreLookedUpOnceWithTheObjectsMovieIdAndMissingOnesAgainEachTime) {
    StaticTextObject* text = movie.Place(PlainTextId);
    text->movieId = 7;
    EXPECT_EQ(text->GetFont(FontId), movie.font);
    EXPECT_EQ(text->GetFont(FontId), movie.font);
    EXPECT_EQ(*movie.lookups, (std::vector<int32_t>{7}));
    EXPECT_EQ(text->GetFont(MissingFontId), nullptr);
    EXPECT_EQ(text->GetFont(MissingFontId), nullptr);
    EXPECT_EQ(movie.lookups->size(), 3u);
    EXPECT_EQ(text->fontCache.Count(), 1);

    // A hit test walks the records through the same cache: only the missing font is asked again.
    movie.lookups->clear();
    EXPECT_TRUE(text->HitTestGlyphs({3400, 5600}, true));
    EXPECT_EQ(*movie.lookups, (std::vector<int32_t>{7}));

    auto* withoutLookup = GcNew<StaticTextObject>(movie.Text(PlainTextId), nullptr);
    EXPECT_EQ(withoutLookup->GetFont(FontId), nullptr);
    EXPECT_FALSE(withoutLookup->HitTestGlyphs({1400, 1600}, true));
    EXPECT_TRUE(withoutLookup->HitTestGlyphs({1400, 1600}, false));
}

TEST_F(StaticTextObjectTest, BrokenRecordsAndFontsContributeNoHitsAndDoNotCrash) {
    const auto base = movie.Text(PlainTextId);
    struct Case {
        const char* what;
        std::function<void(SwfTextCharacter&, SwfFontCharacter&)> damage;
        bool squareStillHits;      // the square of record 1 at (1400, 1600)
        bool lastSquareStillHits;  // the square of record 5 at (3400, 5600)
    };
    const Case cases[] = {
        {"negative glyph index", [](SwfTextCharacter& t, SwfFontCharacter&) { t.records[0]->glyphs[0].index = -1; },
         false, true},
        {"huge glyph index", [](SwfTextCharacter& t, SwfFontCharacter&) { t.records[0]->glyphs[0].index = 2147483647; },
         false, true},
        {"null record", [](SwfTextCharacter& t, SwfFontCharacter&) { t.records[1] = nullptr; }, true, true},
        {"null glyph", [](SwfTextCharacter&, SwfFontCharacter& f) { f.glyphs[SquareGlyph] = nullptr; }, false, false},
        {"glyph without shape", [](SwfTextCharacter&, SwfFontCharacter& f) { f.glyphs[SquareGlyph]->shape = nullptr; },
         false, false},
        {"font without units per em", [](SwfTextCharacter&, SwfFontCharacter& f) { f.unitsPerEm = 0; }, false, false},
        {"font with NaN units per em",
         [](SwfTextCharacter&, SwfFontCharacter& f) { f.unitsPerEm = std::numeric_limits<float>::quiet_NaN(); }, false,
         false},
        {"zero text height", [](SwfTextCharacter& t, SwfFontCharacter&) { t.records[0]->textHeight = 0; }, false, true},
        {"negative text height", [](SwfTextCharacter& t, SwfFontCharacter&) { t.records[0]->textHeight = -1024; },
         false, true},
        {"glyph with empty stored bounds",
         [](SwfTextCharacter&, SwfFontCharacter& f) {
             f.glyphs[SquareGlyph]->shape->edgeBounds = SwfShapeData::EmptyBounds;
         },
         true, true},
        {"huge advances",
         [](SwfTextCharacter& t, SwfFontCharacter&) {
             for (auto& g : t.records[3]->glyphs) g.advance = 2147483647;
             t.records[4]->hasXOffset = false;
             t.records[4]->glyphs.assign(4, SwfGlyphEntry{0, 2147483647});
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deep copies, so the damage stays in this case.
        auto text = std::make_shared<SwfTextCharacter>(*base);
        for (auto& record : text->records) record = std::make_shared<SwfTextRecord>(*record);
        auto font = std::make_shared<SwfFontCharacter>(*movie.font);
        for (auto& glyph : font->glyphs) {
            glyph = std::make_shared<SwfGlyph>(*glyph);
            glyph->shape = std::make_shared<SwfShapeData>(*glyph->shape);
        }
        c.damage(*text, *font);
        auto* object =
            GcNew<StaticTextObject>(text, [font](int32_t, uint16_t id) { return id == FontId ? font : nullptr; });
        EXPECT_EQ(object->HitTestGlyphs({1400, 1600}, true), c.squareStillHits);
        EXPECT_FALSE(object->HitTestGlyphs({1900, 1600}, true));
        EXPECT_EQ(object->HitTestGlyphs({3400, 5600}, true), c.lastSquareStillHits);
    }
}

TEST_F(StaticTextObjectTest, GlyphSelectionCountsOnlyRealChanges) {
    StaticTextObject* text = movie.Place(PlainTextId);
    struct Step {
        int32_t index;
        bool selected;
        int32_t counterAfter;
    };
    const Step steps[] = {
        {-1, true, 0},  // negative: ignored, and no set is made
        {3, false, 0},  // nothing to deselect
        {3, true, 1},  {3, true, 1},  {5, true, 2},   {4, false, 2},
        {3, false, 3}, {3, false, 3}, {-7, false, 3}, {0, true, 4},
    };
    for (const Step& s : steps) {
        text->SetGlyphSelected(s.index, s.selected);
        EXPECT_EQ(text->changeCounter, s.counterAfter) << s.index << (s.selected ? " on" : " off");
        if (s.index < 0 && s.counterAfter == 0) {
            EXPECT_EQ(text->selection, nullptr);
        }
    }
    ASSERT_NE(text->selection, nullptr);
    EXPECT_EQ(text->selection->Count(), 2);
    EXPECT_TRUE(text->IsGlyphSelected(5));
    EXPECT_TRUE(text->IsGlyphSelected(0));
    EXPECT_FALSE(text->IsGlyphSelected(3));
    EXPECT_FALSE(text->IsGlyphSelected(-1));
}

TEST_F(StaticTextObjectTest, SelectionColourChangesCountOnceAndForceOpaqueAlpha) {
    StaticTextObject* text = movie.Place(PlainTextId);
    text->SetSelectionColor(0xFFFF00);  // the default yellow
    EXPECT_EQ(text->changeCounter, 0);
    text->SetSelectionColor(0x123456);
    EXPECT_EQ(text->selectionColor, (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 255}));
    EXPECT_EQ(text->changeCounter, 1);
    text->SetSelectionColor(0xAB123456);  // bits above the colour are not part of it
    EXPECT_EQ(text->changeCounter, 1);
    text->selectionColor[3] = 0;
    text->SetSelectionColor(0x123456);
    EXPECT_EQ(text->selectionColor[3], 255);
    EXPECT_EQ(text->changeCounter, 2);
}

TEST_F(StaticTextObjectTest, ChangeCounterWrapsInsteadOfOverflowing) {
    StaticTextObject* text = movie.Place(PlainTextId);
    text->changeCounter = 2147483647;
    text->SetGlyphSelected(1, true);
    EXPECT_EQ(text->changeCounter, -2147483647 - 1);
}
