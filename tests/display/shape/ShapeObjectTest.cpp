// Shape objects on the display list: bounds, hit tests through transforms, morphs at
// their ratio and the drawn ratio under motion smoothing.

#include <gtest/gtest.h>

#include <cmath>

#include "base/gc/GcHeap.h"
#include "display/shape/ShapeObject.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "tests/display/shape/ShapeFixtures.h"

namespace {

// A filled 2000-twip square with a 1000-twip hole in its middle and a 100-wide stroke
// along a line at y = 3000 from x = 0 to 2000.
std::shared_ptr<SwfShapeData> SquareWithHole() {
    ShapeBuilder b(4);
    b.Fill().Line(100).Styles(-1, 0, -1).Rect(0, 0, 2000, 2000).RectReversed(500, 500, 1500, 1500);
    b.Styles(-1, -1, 0).Move(0, 3000).LineTo(2000, 3000);
    return b.Build();
}

DisplayPoint ToStage(const Matrix2D& m, double x, double y) {
    return {m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
}

Matrix2D RotationSkew(double rotationDegrees, double skewDegrees, float scale, float tx, float ty) {
    const double r = rotationDegrees * M_PI / 180.0, k = skewDegrees * M_PI / 180.0;
    // Rotation after a horizontal skew.
    const double a = std::cos(r), b = std::sin(r), c = -std::sin(r), d = std::cos(r);
    const double t = std::tan(k);
    return {float(a * scale), float(b * scale), float((a * t + c) * scale), float((b * t + d) * scale), tx, ty};
}

struct ShapeObjectTest : ::testing::Test {
    void TearDown() override {
        ShapeMotionSmoothing::interpolationFactor = -1.0f;
        ShapeMotionSmoothing::smoothingEnabled = false;
    }
};

}  // namespace

TEST_F(ShapeObjectTest, BoundsAndRectComeFromTheShapeData) {
    auto data = SquareWithHole();
    data->bounds = {-50, 2050, -50, 3050};
    auto* shape = GcNew<ShapeObject>(data);
    EXPECT_STREQ(shape->TypeName(), "ShapeObject");
    EXPECT_FALSE(shape->AcceptsPointer());
    EXPECT_EQ(shape->GetBounds(), (DisplayRect{-50, 2050, -50, 3050}));
    EXPECT_EQ(shape->GetHitBounds(), shape->GetBounds());
    EXPECT_EQ(shape->GetRect(), (DisplayRect{0, 2000, 0, 3000}));
    // Inverted stored edge bounds are recomputed from the edges.
    data->edgeBounds = SwfShapeData::EmptyBounds;
    EXPECT_EQ(shape->GetRect(), (DisplayRect{0, 2000, 0, 3000}));

    auto* empty = GcNew<ShapeObject>();
    EXPECT_TRUE(empty->GetBounds().IsEmpty());
    EXPECT_TRUE(empty->GetRect().IsEmpty());
    EXPECT_FALSE(empty->HitTestShape({0, 0}, false));
}

TEST_F(ShapeObjectTest, HitsFollowTheExactGeometryUnderRotationSkewAndScale) {
    const Matrix2D transforms[] = {
        RotationSkew(0, 0, 1, 0, 0),      RotationSkew(30, 0, 1, 500, 700), RotationSkew(90, 0, 1, 4000, 0),
        RotationSkew(0, 25, 1, 0, 0),     RotationSkew(-60, 40, 0.5f, 100, 100), RotationSkew(200, -15, 3, -2000, 9000),
    };
    struct Case {
        double x, y;
        bool shapeHit;
    } cases[] = {
        {2, 2, true},        {-2, 1000, false},  {1998, 1998, true},  {2002, 1000, false},
        {498, 1000, true},   {502, 1000, false}, {1000, 1000, false}, {1000, 1502, true},
        {1000, 3000, true},  {1000, 2930, false},  // the stroke and beside it
    };
    for (const Matrix2D& m : transforms) {
        auto* shape = GcNew<ShapeObject>(SquareWithHole());
        shape->SetMatrix(m);
        for (const Case& c : cases) {
            const DisplayPoint stage = ToStage(m, c.x, c.y);
            EXPECT_EQ(shape->HitTestShape(stage, true), c.shapeHit)
                << "local (" << c.x << ", " << c.y << ") matrix " << m.a << " " << m.b << " " << m.c << " " << m.d;
            // Without the shape flag only the bounds count, holes included.
            const bool inBounds = c.x >= -50 && c.x <= 2050 && c.y >= -50 && c.y <= 3050;
            EXPECT_EQ(shape->HitTestShape(stage, false), inBounds);
        }
    }
}

TEST_F(ShapeObjectTest, AHairlineHitsWithinHalfAStagePixelAtAnyScale) {
    for (float scale : {1.0f, 2.0f, 0.5f}) {
        ShapeBuilder b(5);
        b.Line(0).Styles(-1, -1, 0).Move(0, 1000).LineTo(4000, 1000);
        auto data = b.Build();
        data->bounds = {-100, 4100, 0, 2000};
        auto* shape = GcNew<ShapeObject>(data);
        const Matrix2D m{scale, 0, 0, scale, 0, 0};
        shape->SetMatrix(m);
        const double halfPixelLocal = 10.0 / scale;
        EXPECT_TRUE(shape->HitTestShape(ToStage(m, 2000, 1000 + halfPixelLocal * 0.9), true)) << scale;
        EXPECT_FALSE(shape->HitTestShape(ToStage(m, 2000, 1000 + halfPixelLocal * 1.1), true)) << scale;
    }
}

TEST_F(ShapeObjectTest, ASingularTransformNeverHits) {
    auto* shape = GcNew<ShapeObject>(SquareWithHole());
    shape->SetMatrix({0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(shape->HitTestShape({0, 0}, false));
    EXPECT_FALSE(shape->HitTestShape({0, 0}, true));
}

namespace {

// Start: filled square 0..1000; end: filled square 2000..4000.
std::shared_ptr<SwfMorphShapeCharacter> SquareMorph() {
    auto morph = std::make_shared<SwfMorphShapeCharacter>(9);
    ShapeBuilder start(9), end(9);
    start.Fill(0xFF0000FF).Styles(-1, 0, -1).Rect(0, 0, 1000, 1000);
    end.Fill(0xFF00FF00).Styles(-1, 0, -1).Rect(2000, 2000, 4000, 4000);
    morph->startShape = start.Build();
    morph->endShape = end.Build();
    morph->startBounds = {0, 1000, 0, 1000};
    morph->endBounds = {2000, 4000, 2000, 4000};
    morph->startEdgeBounds = morph->startBounds;
    morph->endEdgeBounds = morph->endBounds;
    return morph;
}

}  // namespace

TEST_F(ShapeObjectTest, MorphsHitAtRatiosZeroHalfAndOne) {
    struct Case {
        uint16_t ratio;
        DisplayRect hitBounds;
        double inX, inY, outX, outY;
    } cases[] = {
        {0, {0, 1000, 0, 1000}, 998, 998, 1002, 500},
        {32768, {1000, 2500, 1000, 2500}, 1002, 2498, 998, 2000},  // t = 0.500008
        {65535, {2000, 4000, 2000, 4000}, 2002, 3998, 1998, 3000},
    };
    auto morph = SquareMorph();
    for (const Case& c : cases) {
        auto* shape = GcNew<ShapeObject>(morph);
        shape->ratio = c.ratio;
        EXPECT_EQ(shape->shapeData, morph->startShape);
        EXPECT_EQ(shape->GetBounds(), (DisplayRect{0, 1000, 0, 1000})) << "bounds stay the start bounds";
        EXPECT_EQ(shape->GetHitBounds(), c.hitBounds) << c.ratio;
        EXPECT_TRUE(shape->HitTestShape({c.inX, c.inY}, true)) << c.ratio;
        EXPECT_FALSE(shape->HitTestShape({c.outX, c.outY}, true)) << c.ratio;
        EXPECT_EQ(shape->cachedHitRatio, int32_t(c.ratio));
    }
}

TEST_F(ShapeObjectTest, MorphHitCacheFollowsTheCurrentRatio) {
    auto* shape = GcNew<ShapeObject>(SquareMorph());
    EXPECT_TRUE(shape->HitTestShape({500, 500}, true));
    const auto first = shape->cachedHitShape;
    EXPECT_TRUE(shape->HitTestShape({600, 600}, true));
    EXPECT_EQ(shape->cachedHitShape, first);
    shape->ratio = 65535;
    EXPECT_TRUE(shape->HitTestShape({3000, 3000}, true));
    EXPECT_NE(shape->cachedHitShape, first);
}

TEST_F(ShapeObjectTest, DrawnRatioBlendsBetweenFramesUnderMotionSmoothing) {
    ShapeMotionSmoothing::smoothingEnabled = true;
    ShapeMotionSmoothing::interpolationFactor = -1.0f;
    auto* shape = GcNew<ShapeObject>(SquareMorph());
    DisplayObject::AdvanceDisplayTick(false);  // drawn after the tick it was created in
    shape->ratio = 0;
    shape->NoteDrawn();
    DisplayObject::AdvanceDisplayTick(true);
    shape->ratio = 20000;

    struct Case {
        float factor;
        uint16_t expected;
    } cases[] = {{-1, 20000}, {0.5f, 10000}, {0.3f, 5000}, {0.9f, 20000}, {2.0f, 20000}, {0.2f, 5000}, {0.1f, 0}};
    for (const Case& c : cases) {
        ShapeMotionSmoothing::interpolationFactor = c.factor;
        EXPECT_EQ(shape->GetRatio(), c.expected) << c.factor;
    }
    // The hit bounds use the drawn ratio, the exact test the current one.
    ShapeMotionSmoothing::interpolationFactor = 0.5f;
    const float t = 10000.0f / 65535.0f;
    EXPECT_EQ(shape->GetHitBounds().xMin, int32_t(std::nearbyint(2000.0f * t)));
    shape->HitTestShape({1000, 1000}, true);
    EXPECT_EQ(shape->cachedHitRatio, 20000);

    // Drawn again in this tick: the blend runs between the two records.
    shape->NoteDrawn();
    shape->ratio = 30000;
    EXPECT_EQ(shape->GetRatio(), 10000);

    // A jump of more than half the range is drawn at once.
    auto* jumper = GcNew<ShapeObject>(SquareMorph());
    DisplayObject::AdvanceDisplayTick(false);
    jumper->NoteDrawn();
    DisplayObject::AdvanceDisplayTick(true);
    jumper->ratio = 40000;
    EXPECT_EQ(jumper->GetRatio(), 40000);

    // An object created in this tick is drawn at its own ratio.
    auto* fresh = GcNew<ShapeObject>(SquareMorph());
    fresh->ratioHistory = std::make_unique<ShapeObject::RatioHistory>();
    fresh->ratioHistory->morphCharacter = fresh->morphCharacter.get();
    fresh->ratioHistory->recordTick = uint64_t(DisplayObject::LastFrameTick());
    fresh->ratio = 1000;
    EXPECT_EQ(fresh->GetRatio(), 1000);
    fresh->creationTick = DisplayObject::LastFrameTick() - 1;  // older: now it blends
    EXPECT_EQ(fresh->GetRatio(), 500);
}

TEST_F(ShapeObjectTest, NoteDrawnRecordsOnlyMorphsWhileSmoothing) {
    auto* plain = GcNew<ShapeObject>(SquareWithHole());
    auto* morph = GcNew<ShapeObject>(SquareMorph());
    morph->NoteDrawn();
    EXPECT_FALSE(morph->ratioHistory);
    ShapeMotionSmoothing::smoothingEnabled = true;
    plain->NoteDrawn();
    EXPECT_FALSE(plain->ratioHistory);
    morph->ratio = 77;
    morph->NoteDrawn();
    ASSERT_TRUE(morph->ratioHistory);
    EXPECT_EQ(morph->ratioHistory->recordedRatio, 77);
    EXPECT_EQ(morph->ratioHistory->morphCharacter, morph->morphCharacter.get());
    // Another morph character resets the record.
    morph->morphCharacter = SquareMorph();
    morph->ratio = 5;
    morph->NoteDrawn();
    EXPECT_EQ(morph->ratioHistory->recordedRatio, 5);
    EXPECT_EQ(morph->ratioHistory->previousRecordedRatio, 0);
}
