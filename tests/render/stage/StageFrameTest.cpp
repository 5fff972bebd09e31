#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
#include <functional>

#include "base/core/PerfZone.h"
#include "base/gc/GcHeap.h"
#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "gfx/CommandBuffer.h"
#include "render/renderer/SwfRendererBase.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;
using Rendering::RenderTargetState;
using Rendering::StencilMode;
using Rendering::SwfRendererBase;

// ---- the stage-area rectangle pushed past the view's border ----

struct EdgeCase {
    const char* name;
    std::array<float, 4> rect;  // x, y, width, height of the visible area
    std::array<float, 2> view;
    std::array<float, 4> want;  // x, y, width, height after widening
};

Matrix4x4 AreaMatrix(const std::array<float, 4>& r)
{
    return Matrix4x4::Multiply(Matrix4x4::Translation(r[0], r[1], 0), Matrix4x4::Scale(r[2], r[3], 1));
}

TEST(ExtendStageRect, PushesEdgesWithinOneUnitOfTheBorder64UnitsBeyondIt)
{
    const EdgeCase cases[] = {
        {"all four edges on the border", {0, 0, 100, 50}, {100, 50}, {-64, -64, 228, 178}},
        {"edges just inside one unit", {1, 0.5f, 98.5f, 48.5f}, {100, 50}, {-64, -64, 228, 178}},
        {"edges past the border", {-10, -3, 130, 60}, {100, 50}, {-64, -64, 228, 178}},
        {"left only", {0.75f, 10, 50, 20}, {100, 50}, {-64, 10, 114.75f, 20}},
        {"right and bottom only", {30, 20, 69.5f, 29.25f}, {100, 50}, {30, 20, 134, 94}},
        {"mirrored area keeps its extent", {100, 0, -100, 50}, {100, 50}, {-64, -64, 228, 178}},
    };
    for (const EdgeCase& c : cases) {
        const Matrix4x4 out = Rendering::ExtendStageRect(AreaMatrix(c.rect), c.view);
        EXPECT_FLOAT_EQ(out[12], c.want[0]) << c.name;
        EXPECT_FLOAT_EQ(out[13], c.want[1]) << c.name;
        EXPECT_FLOAT_EQ(out[0], c.want[2]) << c.name;
        EXPECT_FLOAT_EQ(out[5], c.want[3]) << c.name;
        EXPECT_EQ(out[1], 0.0f) << c.name;
        EXPECT_EQ(out[4], 0.0f) << c.name;
    }
}

TEST(ExtendStageRect, LeavesTheAreaAloneWhenNoEdgeIsNearOrItCannotBeWidened)
{
    const Matrix4x4 inner = AreaMatrix({1.5f, 2, 97, 46});
    EXPECT_EQ(Rendering::ExtendStageRect(inner, {100, 50}), inner);

    const Matrix4x4 whole = AreaMatrix({0, 0, 100, 50});
    EXPECT_EQ(Rendering::ExtendStageRect(whole, {0, 50}), whole);
    EXPECT_EQ(Rendering::ExtendStageRect(whole, {100, -1}), whole);

    Matrix4x4 rotated = whole;
    rotated[1] = 0.5f;
    EXPECT_EQ(Rendering::ExtendStageRect(rotated, {100, 50}), rotated);
    Matrix4x4 skewed = whole;
    skewed[4] = -0.25f;
    EXPECT_EQ(Rendering::ExtendStageRect(skewed, {100, 50}), skewed);
}

// ---- the stage render ----

// A renderer whose stage underlay hook looks at the pass in progress and may draw
// there, beneath the children, with stencil reference 1 like stage content.
class ProbeRenderer final : public SwfRendererBase {
public:
    explicit ProbeRenderer(Rendering::MovieAssetsLookup lookup) : SwfRendererBase(nullptr, false, std::move(lookup)) {}

    void SetCounters(int32_t draws, int32_t objects, int32_t morphMisses)
    {
        drawCount_ = draws;
        objectCount_ = objects;
        morphMisses_ = morphMisses;
    }
    bool PassCachesActive() const { return passCachesActive_; }

    // Seen in the hook.
    RenderTargetState seen;
    std::array<float, 2> seenPixelScale{0, 0};
    Matrix4x4 seenStageMatrix;
    int32_t seenDraws = -1, seenObjects = -1, seenMorphMisses = -1;
    bool seenPassCaches = false;
    int32_t underlayCalls = 0;
    std::function<void(SwfRendererBase&, Gfx::CommandBuffer&)> underlay;

protected:
    void DrawStageUnderlay(Gfx::CommandBuffer& commands, Stage& stage, const Matrix4x4& stageMatrix) override
    {
        (void)stage;
        ++underlayCalls;
        seen = GetTargetState();
        seenPixelScale = targetPixelScale_;
        seenStageMatrix = stageMatrix;
        seenDraws = drawCount_;
        seenObjects = objectCount_;
        seenMorphMisses = morphMisses_;
        seenPassCaches = passCachesActive_;
        if (underlay) underlay(*this, commands);
    }
};

constexpr uint32_t kClear = Rgba(20, 40, 60);
constexpr uint32_t kYellow = Rgba(255, 255, 0);

class StageFrame : public RendererScene {
protected:
    // A frame of frameWidth x frameHeight pixels in a window of the given size, laid out
    // by the stage itself; showAll under the player's override when asked.
    Stage* MakeWindowStage(int32_t frameWidth, int32_t frameHeight, int32_t windowWidth, int32_t windowHeight,
                           uint32_t background, bool showAllOverride = false)
    {
        auto* stage = GcNew<Stage>();
        stage->frameRect = {0, frameWidth * 20, 0, frameHeight * 20};
        stage->hasViewport = 1;
        stage->viewportWidth = static_cast<float>(windowWidth);
        stage->viewportHeight = static_cast<float>(windowHeight);
        stage->scaleMode = Stage::ScaleExactFit;
        stage->overrideActive = showAllOverride ? 1 : 0;
        stage->overrideScaleMode = Stage::ScaleShowAll;
        stage->color = {static_cast<uint8_t>(background), static_cast<uint8_t>(background >> 8),
                        static_cast<uint8_t>(background >> 16), static_cast<uint8_t>(background >> 24)};
        stage->UpdateLayout();
        return stage;
    }

    static void FillTarget(SwfRendererBase& renderer, Gfx::CommandBuffer& commands, uint32_t rgba, int32_t reference)
    {
        renderer.DrawSolidRect(commands, Matrix4x4::Identity(), {-100, -100, 1000, 1000}, rgba, {}, reference,
                               StencilMode::Content, 0);
    }

    // Every pixel is `inside` within [left, right) x [top, bottom), else `outside`.
    static void ExpectBox(const Picture& picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          uint32_t inside, uint32_t outside, const char* what)
    {
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < picture.width; ++x) {
                const bool in = x >= left && x < right && y >= top && y < bottom;
                const Color32 want = ToColor32(in ? inside : outside);
                const Color32 got = picture.Pixel(x, y);
                ASSERT_TRUE(std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 &&
                            std::abs(got.b - want.b) <= 1 && std::abs(got.a - want.a) <= 1)
                    << what << " at (" << x << ", " << y << ")";
            }
        }
    }
};

TEST_F(StageFrame, OpaqueBackgroundFillsTheStageAndTransparentOneLeavesTheClearColour)
{
    Stage* stage = MakeWindowStage(32, 16, 32, 16, Rgba(200, 30, 90));
    Picture picture = RenderStage(Avm1(), stage, 32, 16, kClear);
    ExpectBox(picture, 0, 0, 32, 16, Rgba(200, 30, 90), kClear, "opaque background");

    stage->color = {200, 30, 90, 0};
    picture = RenderStage(Avm1(), stage, 32, 16, kClear);
    ExpectBox(picture, 0, 0, 32, 16, kClear, kClear, "transparent background");
}

TEST_F(StageFrame, StageContentDrawsOnlyWhereTheStageStencilHoldsOneAndTheClearRemovesIt)
{
    ProbeRenderer renderer(Lookup());
    Stage* stage = MakeWindowStage(32, 16, 32, 16, Rgba(255, 255, 255));
    const Picture picture = Draw(32, 16, [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
        const Matrix4x4 area = AreaMatrix({4, 3, 20, 8});
        renderer.DrawStageStencil(commands, *stage, area, StencilMode::MaskWrite);
        FillTarget(renderer, commands, Rgba(0, 200, 0), 1);
        renderer.DrawStageStencil(commands, *stage, area, StencilMode::MaskClear);
        // After the clear nothing holds 1 any more.
        FillTarget(renderer, commands, Rgba(0, 0, 200), 1);
    }, kClear);
    ExpectBox(picture, 4, 3, 24, 11, Rgba(0, 200, 0), kClear, "stage area");
}

TEST_F(StageFrame, StageAreaIsLeftAtZeroAfterTheRender)
{
    ProbeRenderer renderer(Lookup());
    Stage* stage = MakeWindowStage(32, 16, 32, 16, Rgba(255, 255, 255));
    renderer.underlay = [](SwfRendererBase& r, Gfx::CommandBuffer& commands) {
        FillTarget(r, commands, Rgba(0, 200, 0), 1);
    };
    const Picture picture = Draw(32, 16, [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier& target) {
        renderer.RenderStage(&commands, stage, target, 32, 16);
        FillTarget(renderer, commands, Rgba(0, 0, 200), 1);
    }, kClear);
    EXPECT_EQ(renderer.underlayCalls, 1);
    // Content at reference 1 covered the whole stage area during the pass; afterwards
    // reference 1 matches nowhere.
    ExpectBox(picture, 0, 0, 32, 16, Rgba(0, 200, 0), kClear, "after the render");
}

TEST_F(StageFrame, ShowAllDrawsBarsOverContentOnBothSidesOfANarrowMovie)
{
    ProbeRenderer renderer(Lookup());
    renderer.underlay = [](SwfRendererBase& r, Gfx::CommandBuffer& commands) {
        FillTarget(r, commands, Rgba(0, 200, 0), 1);
    };
    // 40 x 30 in 64 x 36: scale 1.2, the movie 48 pixels wide from x = 8.
    Stage* stage = MakeWindowStage(40, 30, 64, 36, Rgba(255, 255, 255), true);
    Picture picture = RenderStage(renderer, stage, 64, 36, kClear);
    ExpectBox(picture, 8, 0, 56, 36, Rgba(0, 200, 0), Rgba(0, 0, 0), "showAll bars");

    stage->borderColor = {90, 10, 20, 255};
    stage->letterboxOff = 1;
    picture = RenderStage(renderer, stage, 64, 36, kClear);
    ExpectBox(picture, 8, 0, 56, 36, Rgba(0, 200, 0), Rgba(0, 200, 0), "bars switched off");
    stage->letterboxOff = 0;
    picture = RenderStage(renderer, stage, 64, 36, kClear);
    ExpectBox(picture, 8, 0, 56, 36, Rgba(0, 200, 0), Rgba(90, 10, 20), "border colour");
}

TEST_F(StageFrame, PassStartsWithFreshCountersTargetStateAndStageMatrix)
{
    ProbeRenderer renderer(Lookup());
    // 40 x 30 in 64 x 36, the movie's own showAll (no bars): scale 1.2, offset (8, 0);
    // drawn into 128 x 72 pixels.
    Stage* stage = MakeWindowStage(40, 30, 64, 36, Rgba(255, 255, 255));
    stage->frameRect = {100, 100 + 40 * 20, -40, -40 + 30 * 20};
    stage->scaleMode = Stage::ScaleShowAll;
    stage->UpdateLayout();
    renderer.SetCounters(99, 7, 5);
    Gfx::CommandBuffer commands;
    renderer.RenderStage(&commands, stage, Gfx::RenderTargetIdentifier::FromBuiltin(2), 128, 72);

    ASSERT_EQ(renderer.underlayCalls, 1);
    // Stencil write and background so far.
    EXPECT_EQ(renderer.seenDraws, 2);
    EXPECT_EQ(renderer.seenObjects, 0);
    EXPECT_EQ(renderer.seenMorphMisses, 0);
    EXPECT_TRUE(renderer.seenPassCaches);
    EXPECT_EQ(renderer.seen.pixelSize[0], 128);
    EXPECT_EQ(renderer.seen.pixelSize[1], 72);
    EXPECT_FLOAT_EQ(renderer.seen.logicalSize[0], 64);
    EXPECT_FLOAT_EQ(renderer.seen.logicalSize[1], 36);
    EXPECT_FLOAT_EQ(renderer.seen.rasterScale[0], 2);
    EXPECT_FLOAT_EQ(renderer.seen.rasterScale[1], 2);
    EXPECT_FLOAT_EQ(renderer.seenPixelScale[0], 1.2f);
    EXPECT_FLOAT_EQ(renderer.seenPixelScale[1], 1.2f);
    // The movie point (10, -2) lies (5, 0) from the frame's corner (5, -2): offset + 1.2 x that.
    const Matrix4x4& s = renderer.seenStageMatrix;
    const float movieX = 10.0f, movieY = -2.0f;
    EXPECT_NEAR(s[0] * movieX + s[4] * movieY + s[12], 8.0f + 1.2f * 5.0f, 1e-4);
    EXPECT_NEAR(s[1] * movieX + s[5] * movieY + s[13], 0.0f + 1.2f * 0.0f, 1e-4);

    // Stencil write, background, stencil clear; nothing carried over.
    EXPECT_EQ(renderer.GetDrawCount(), 3);
    EXPECT_EQ(renderer.GetObjectCount(), 0);
    EXPECT_FALSE(renderer.PassCachesActive());
    EXPECT_FALSE(renderer.GetTargetState().effectsAvailable);
    EXPECT_EQ(renderer.GetTargetState().layerLevel, 0);
}

TEST_F(StageFrame, SupersamplingAboveTwoBudgetsLayerPixels)
{
    struct Case {
        float scale;
        double budget;
    } cases[] = {{1.0f, 0.0}, {2.0f, 0.0}, {2.5f, 512000.0}, {3.0f, 355555.5556}};
    for (const Case& c : cases) {
        ProbeRenderer renderer(Lookup());
        renderer.SetSupersampleScale(c.scale);
        Stage* stage = MakeWindowStage(100, 80, 100, 80, Rgba(255, 255, 255));
        Gfx::CommandBuffer commands;
        renderer.RenderStage(&commands, stage, Gfx::RenderTargetIdentifier::FromBuiltin(2), 1000, 800);
        EXPECT_NEAR(renderer.seen.pixelBudget, c.budget, 0.001) << "scale " << c.scale;
    }
}

TEST_F(StageFrame, MissingCommandBufferOrStageRecordsNothing)
{
    ProbeRenderer renderer(Lookup());
    Stage* stage = MakeWindowStage(32, 16, 32, 16, Rgba(255, 255, 255));
    renderer.RenderStage(nullptr, stage, Gfx::RenderTargetIdentifier::FromBuiltin(2), 32, 16);
    Gfx::CommandBuffer commands;
    renderer.RenderStage(&commands, nullptr, Gfx::RenderTargetIdentifier::FromBuiltin(2), 32, 16);
    EXPECT_EQ(commands.GetCommandCount(), 0u);
    EXPECT_EQ(renderer.underlayCalls, 0);
}

// Zones opened while the hook is installed.
int32_t stageZones = 0;
int32_t stageZonesOpen = 0;
int32_t prefetchZones = 0;

void CountZones(const char* name, bool begin)
{
    if (std::strcmp(name, "Vorbelin.StageRender") == 0) {
        stageZones += begin ? 1 : 0;
        stageZonesOpen += begin ? 1 : -1;
    } else if (std::strcmp(name, "Vorbelin.ShapePrefetch") == 0 && begin) {
        ++prefetchZones;
    }
}

class ZoneCounting {
public:
    ZoneCounting()
    {
        stageZones = stageZonesOpen = prefetchZones = 0;
        PerfZone::SetHook(&CountZones);
    }
    ~ZoneCounting() { PerfZone::SetHook(nullptr); }
};

TEST_F(StageFrame, ShapePrefetchWalksAgainOnlyForAnotherStageOrAChangedTree)
{
    ZoneCounting zones;
    Stage* stage = MakeWindowStage(32, 16, 32, 16, Rgba(255, 255, 255));
    stage->AddChild(SolidRect(2, 2, 8, 8, Rgba(200, 0, 0)));
    const auto prefetchesOfOneRender = [&](Stage* s) {
        const int32_t before = prefetchZones;
        Gfx::CommandBuffer commands;
        Avm1().RenderStage(&commands, s, Gfx::RenderTargetIdentifier::FromBuiltin(2), 32, 16);
        return prefetchZones - before;
    };
    EXPECT_EQ(prefetchesOfOneRender(stage), 1);
    EXPECT_EQ(prefetchesOfOneRender(stage), 0);

    // A change to a tree off the stage while AVM2 runs moves the process-wide counter.
    DisplayObject::NoteAvm2MachineStarted();
    MovieClip* offStage = MakeClip();
    offStage->AddChild(MakeClip());
    DisplayObject::NoteAvm2MachineStopped();
    EXPECT_EQ(prefetchesOfOneRender(stage), 1);
    EXPECT_EQ(prefetchesOfOneRender(stage), 0);

    Stage* other = MakeWindowStage(32, 16, 32, 16, Rgba(255, 255, 255));
    EXPECT_EQ(prefetchesOfOneRender(other), 1);
    EXPECT_EQ(prefetchesOfOneRender(stage), 1);
}

TEST_F(StageFrame, StageRenderZoneOpensAndClosesOnceEvenWithNothingToDraw)
{
    ZoneCounting zones;
    Stage* stage = MakeWindowStage(32, 16, 32, 16, Rgba(255, 255, 255));
    Gfx::CommandBuffer commands;
    Avm1().RenderStage(&commands, stage, Gfx::RenderTargetIdentifier::FromBuiltin(2), 32, 16);
    Avm1().RenderStage(nullptr, stage, Gfx::RenderTargetIdentifier::FromBuiltin(2), 32, 16);
    Avm1().RenderStage(&commands, nullptr, Gfx::RenderTargetIdentifier::FromBuiltin(2), 32, 16);
    EXPECT_EQ(stageZones, 3);
    EXPECT_EQ(stageZonesOpen, 0);
}

// ---- focus rectangle ----

struct FocusCase {
    const char* name;
    bool keyboard;
    int32_t hostAnswer;
    bool hiddenParent;
    bool drawn;
};

TEST_F(StageFrame, FocusRectangleOnlyForKeyboardFocusTheHostWantsOnAVisibleObject)
{
    const FocusCase cases[] = {
        {"keyboard", true, 1, false, true},
        {"mouse", false, 1, false, false},
        {"host says no", true, 0, false, false},
        {"hidden ancestor", true, 1, true, false},
    };
    for (const FocusCase& c : cases) {
        Stage* stage = MakeWindowStage(40, 24, 40, 24, Rgba(255, 255, 255));
        MovieClip* clip = MakeClip();
        stage->AddChild(clip);
        // Transparent: only the focus frame shows. Edges on half pixels round to even:
        // 10.5 -> 10, 30.5 -> 30, 6.5 -> 6, 18.5 -> 18.
        ShapeObject* target = SolidRect(10.5f, 6.5f, 20, 12, Rgba(0, 0, 0, 0));
        clip->AddChild(target);
        if (c.hiddenParent) clip->SetVisible(false);
        const int32_t answer = c.hostAnswer;
        stage->focusRectCallback = [answer] { return answer; };
        stage->SetFocus(target, true);
        stage->SetFocusFromKeyboard(c.keyboard);

        const Picture picture = RenderStage(Avm1(), stage, 40, 24, kClear);
        for (int32_t y = 0; y < 24; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                const bool inBox = x >= 10 && x < 30 && y >= 6 && y < 18;
                const bool inHole = x >= 13 && x < 27 && y >= 9 && y < 15;
                const bool yellow = c.drawn && inBox && !inHole;
                const Color32 want = ToColor32(yellow ? kYellow : Rgba(255, 255, 255));
                ASSERT_EQ(picture.Pixel(x, y), want) << c.name << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(StageFrame, FocusRectangleOfAThinObjectIsAsThinAsTheObject)
{
    Stage* stage = MakeWindowStage(40, 24, 40, 24, Rgba(255, 255, 255));
    ShapeObject* target = SolidRect(10, 4, 2, 16, Rgba(0, 0, 0, 0));
    stage->AddChild(target);
    stage->focusRectCallback = [] { return 1; };
    stage->SetFocus(target, true);
    stage->SetFocusFromKeyboard(true);
    const Picture picture = RenderStage(Avm1(), stage, 40, 24, kClear);
    ExpectBox(picture, 10, 4, 12, 20, kYellow, Rgba(255, 255, 255), "two pixels wide");
}

TEST_F(StageFrame, FocusRectangleFollowsTheStageScale)
{
    // 20 x 12 in 40 x 24: scale 2; the object's 5..10 x 3..8 becomes 10..20 x 6..16.
    Stage* stage = MakeWindowStage(20, 12, 40, 24, Rgba(255, 255, 255));
    ShapeObject* target = SolidRect(5, 3, 5, 5, Rgba(0, 0, 0, 0));
    stage->AddChild(target);
    stage->focusRectCallback = [] { return 1; };
    stage->SetFocus(target, true);
    stage->SetFocusFromKeyboard(true);
    const Picture picture = RenderStage(Avm1(), stage, 40, 24, kClear);
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            const bool yellow = x >= 10 && x < 20 && y >= 6 && y < 16 && !(x >= 13 && x < 17 && y >= 9 && y < 13);
            ASSERT_EQ(picture.Pixel(x, y), ToColor32(yellow ? kYellow : Rgba(255, 255, 255)))
                << "at (" << x << ", " << y << ")";
        }
    }
}

// ---- children of the stage ----

TEST_F(StageFrame, TimelineClipLayerAmongStageChildrenMasksItsSiblings)
{
    Stage* stage = MakeWindowStage(40, 24, 40, 24, Rgba(255, 255, 255));
    ShapeObject* mask = SolidRect(8, 4, 16, 10, Rgba(9, 9, 9));
    mask->depth = 1;
    mask->clipDepth = 2;
    ShapeObject* masked = SolidRect(0, 0, 40, 24, Rgba(0, 160, 0));
    masked->depth = 2;
    ShapeObject* above = SolidRect(30, 18, 6, 4, Rgba(0, 0, 220));
    above->depth = 3;
    stage->AddChild(mask);
    stage->AddChild(masked);
    stage->AddChild(above);

    const Picture picture = RenderStage(Avm1(), stage, 40, 24, kClear);
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            uint32_t want = Rgba(255, 255, 255);
            if (x >= 8 && x < 24 && y >= 4 && y < 14) want = Rgba(0, 160, 0);
            if (x >= 30 && x < 36 && y >= 18 && y < 22) want = Rgba(0, 0, 220);
            ASSERT_EQ(picture.Pixel(x, y), ToColor32(want)) << "at (" << x << ", " << y << ")";
        }
    }
}

TEST_F(StageFrame, Avm2StageDrawsItsExtraObjectsBeneathAndShiftsChildrenByItsOwnMatrix)
{
    Stage* stage = MakeWindowStage(40, 24, 40, 24, Rgba(255, 255, 255));
    ShapeObject* under = SolidRect(0, 0, 20, 24, Rgba(200, 0, 0));
    stage->extraTopLevelObjects.push_back(under);
    ShapeObject* child = SolidRect(10, 4, 10, 8, Rgba(0, 0, 200));
    stage->AddChild(child);
    stage->matrix.tx = 5 * 20;
    stage->matrix.ty = 2 * 20;

    const Picture picture = RenderStage(Avm2(), stage, 40, 24, kClear);
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            // The extra object ignores the stage's matrix; the child moves by (5, 2).
            uint32_t want = x < 20 ? Rgba(200, 0, 0) : Rgba(255, 255, 255);
            if (x >= 15 && x < 25 && y >= 6 && y < 14) want = Rgba(0, 0, 200);
            ASSERT_EQ(picture.Pixel(x, y), ToColor32(want)) << "at (" << x << ", " << y << ")";
        }
    }
}

}  // namespace
