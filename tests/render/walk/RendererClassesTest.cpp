// The renderer classes around the walk: counters of the last render, release, the
// frame settings, whether a subtree shows a surface, button states and the AVM2
// renderer's 3D matrices.
#include <gtest/gtest.h>

#include <memory>

#include "display/bitmap/BitmapObject.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/button/ButtonObject.h"
#include "display/button/ButtonStateContainer.h"
#include "display/object/Projection3D.h"
#include "display/shape/ShapeObject.h"
#include "tests/render/walk/WalkFixture.h"

namespace {

using namespace WalkTest;
using RenderScene::RendererScene;
using Rendering::DrawContext;
using Rendering::StencilMode;

constexpr uint32_t kRed = Rgba(220, 30, 40);
constexpr uint32_t kGreen = Rgba(20, 200, 60);
constexpr uint32_t kBlue = Rgba(30, 60, 210);
constexpr uint32_t kWhite = Rgba(255, 255, 255);

class RendererClasses : public RendererScene {};

TEST_F(RendererClasses, CountersAnswerTheLastRenderAndSurviveCallsThatDrawNothing)
{
    Group* two = MakeGroup({MakeBlock(0, 0, 2, 2, kRed), MakeBlock(2, 0, 2, 2, kGreen)});
    RenderToTarget(Avm1(), two, Matrix4x4::Identity(), {}, 8, 8);
    EXPECT_EQ(Avm1().GetDrawCount(), 2);
    EXPECT_EQ(Avm1().GetObjectCount(), 3);

    RenderToTarget(Avm1(), MakeGroup({MakeBlock(0, 0, 2, 2, kRed)}), Matrix4x4::Identity(), {}, 8, 8);
    EXPECT_EQ(Avm1().GetDrawCount(), 1);
    EXPECT_EQ(Avm1().GetObjectCount(), 2);

    Gfx::CommandBuffer commands;
    Avm1().RenderToTarget(nullptr, two, Matrix4x4::Identity(), {}, Gfx::RenderTargetIdentifier(), 8, 8);
    Avm1().RenderToTarget(&commands, nullptr, Matrix4x4::Identity(), {}, Gfx::RenderTargetIdentifier(), 8, 8);
    EXPECT_EQ(commands.GetCommandCount(), 0u);
    EXPECT_EQ(Avm1().GetDrawCount(), 1);
    EXPECT_EQ(Avm1().GetObjectCount(), 2);
}

TEST_F(RendererClasses, AfterDisposeNothingIsRecordedAndTheCountsStay)
{
    for (Rendering::SwfRendererBase* renderer : {static_cast<Rendering::SwfRendererBase*>(&Avm1()),
                                                 static_cast<Rendering::SwfRendererBase*>(&Avm2())}) {
        Group* root = MakeGroup({MakeBlock(0, 0, 2, 2, kRed), MakeBlock(2, 0, 2, 2, kGreen)});
        RenderToTarget(*renderer, root, Matrix4x4::Identity(), {}, 8, 8);
        ASSERT_EQ(renderer->GetDrawCount(), 2);
        renderer->Dispose();
        renderer->Dispose();
        Gfx::CommandBuffer commands;
        renderer->RenderToTarget(&commands, root, Matrix4x4::Identity(), {}, Gfx::RenderTargetIdentifier(), 8, 8);
        EXPECT_EQ(commands.GetCommandCount(), 0u);
        EXPECT_EQ(renderer->GetDrawCount(), 2);
        EXPECT_EQ(renderer->GetObjectCount(), 3);
        EXPECT_FALSE(renderer->GetTargetState().effectsAvailable);
    }
}

TEST_F(RendererClasses, SupersampleScaleIsAtLeastOne)
{
    const struct {
        float requested;
        float stored;
    } cases[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {3.0f, 3.0f}, {-4.0f, 1.0f}, {std::nanf(""), 1.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(Avm1().SetSupersampleScale(c.requested), c.stored) << c.requested;
        EXPECT_EQ(Avm1().GetTargetState().supersampleScale, c.stored) << c.requested;
    }
}

TEST_F(RendererClasses, SampleCountsArePowersOfTwoUpToTheDeviceLimit)
{
    EXPECT_EQ(Avm1().GetMsaaSamples(), 1);
    const int32_t most = Avm1().SetMsaaSamples(16);
    EXPECT_TRUE(most == 1 || most == 2 || most == 4 || most == 8) << most;
    EXPECT_EQ(Avm1().GetMsaaSamples(), most);
    const struct {
        int32_t requested;
        int32_t stored;
    } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, std::min(2, most)}, {3, std::min(2, most)}, {7, std::min(4, most)}};
    for (const auto& c : cases) {
        EXPECT_EQ(Avm1().SetMsaaSamples(c.requested), c.stored) << c.requested;
        EXPECT_EQ(Avm1().GetMsaaSamples(), c.stored) << c.requested;
    }
}

// ---------------------------------------------------------------- surfaces

class SurfaceReferences : public RendererScene {
protected:
    void SetUp() override
    {
        RendererScene::SetUp();
        if (IsSkipped()) return;
        shown = std::make_shared<SwfBitmapSurface>(2, 2, true, 0xFF00FF00u);
        other = std::make_shared<SwfBitmapSurface>(2, 2, true, 0xFFFF0000u);
    }
    BitmapObject* Showing(const std::shared_ptr<SwfBitmapSurface>& surface)
    {
        BitmapObject* bitmap = BitmapObject::Create();
        bitmap->surface = surface;
        return bitmap;
    }
    std::shared_ptr<SwfBitmapSurface> shown;
    std::shared_ptr<SwfBitmapSurface> other;
};

TEST_F(SurfaceReferences, ABitmapAnywhereInTheSubtreeShowsItsSurface)
{
    EXPECT_FALSE(Avm1().ReferencesSurface(nullptr, shown.get()));
    EXPECT_FALSE(Avm1().ReferencesSurface(Showing(shown), nullptr));
    EXPECT_TRUE(Avm1().ReferencesSurface(Showing(shown), shown.get()));
    EXPECT_FALSE(Avm1().ReferencesSurface(Showing(other), shown.get()));

    Group* root = MakeGroup({MakeBlock(0, 0, 1, 1, kRed), MakeGroup({MakeGroup({Showing(shown)})})});
    EXPECT_TRUE(Avm1().ReferencesSurface(root, shown.get()));
    // The visited set is emptied after each walk, so asking again gives the same answer.
    EXPECT_TRUE(Avm1().ReferencesSurface(root, shown.get()));
    EXPECT_FALSE(Avm1().ReferencesSurface(root, other.get()));
}

TEST_F(SurfaceReferences, ShapesShowTheSurfaceThroughBitmapFillsOfFillsAndLines)
{
    const uint16_t id = Assets().GetTextureCache()->RegisterSurface(shown);
    ASSERT_NE(id, 0);
    for (uint8_t type : {SwfFillStyle::RepeatingBitmap, SwfFillStyle::ClippedBitmap, SwfFillStyle::RepeatingBitmapHard,
                         SwfFillStyle::ClippedBitmapHard}) {
        RenderScene::ShapeBuilder filled;
        filled.Rect(0, 0, 4, 4, filled.AddFill(RenderScene::BitmapFill(type, id, 0, 0)));
        ShapeObject* shape = MakeShape(filled.Finish());
        EXPECT_TRUE(Avm1().ReferencesSurface(MakeGroup({shape}), shown.get())) << int(type);
        EXPECT_FALSE(Avm1().ReferencesSurface(shape, other.get())) << int(type);
    }

    auto line = RenderScene::LineStyle(2, kRed);
    line->hasFill = true;
    line->fill = RenderScene::BitmapFill(SwfFillStyle::ClippedBitmap, id, 0, 0);
    RenderScene::ShapeBuilder stroked;
    stroked.Rect(0, 0, 4, 4, -1, stroked.AddLine(line));
    EXPECT_TRUE(Avm1().ReferencesSurface(MakeShape(stroked.Finish()), shown.get()));

    // A solid fill whose unused id field matches is not a bitmap fill.
    auto solid = RenderScene::SolidFill(kRed);
    solid->bitmapId = id;
    RenderScene::ShapeBuilder plain;
    plain.Rect(0, 0, 4, 4, plain.AddFill(solid));
    EXPECT_FALSE(Avm1().ReferencesSurface(MakeShape(plain.Finish()), shown.get()));
}

TEST_F(SurfaceReferences, ButtonsAreSearchedThroughEveryStateIncludingHit)
{
    for (int32_t state = ButtonObject::StateUp; state <= ButtonObject::StateHit; ++state) {
        auto* button = GcNew<ButtonObject>();
        for (int32_t slot = ButtonObject::StateUp; slot <= ButtonObject::StateHit; ++slot) {
            auto* container = GcNew<ButtonStateContainer>();
            container->AddChild(slot == state ? static_cast<DisplayObject*>(Showing(shown)) : MakeBlock(0, 0, 1, 1, kRed));
            button->SetStateContainer(slot, container);
        }
        EXPECT_TRUE(Avm1().ReferencesSurface(MakeGroup({button}), shown.get())) << state;
        EXPECT_FALSE(Avm1().ReferencesSurface(button, other.get())) << state;
    }
}

TEST_F(SurfaceReferences, ScriptMasksAreSearchedAndObjectsReachedTwiceEndTheWalk)
{
    BitmapObject* mask = Showing(shown);
    Block* masked = MakeBlock(0, 0, 1, 1, kRed);
    masked->mask = mask;  // the mask is outside the subtree
    EXPECT_TRUE(Avm1().ReferencesSurface(MakeGroup({masked}), shown.get()));

    // Masks that lead back into the subtree (and to themselves) end without a loop.
    Group* root = MakeGroup();
    Block* first = MakeBlock(0, 0, 1, 1, kRed);
    Group* second = MakeGroup({MakeBlock(0, 0, 1, 1, kGreen)});
    first->mask = root;
    second->mask = second;
    root->AddChild(first);
    root->AddChild(second);
    EXPECT_FALSE(Avm1().ReferencesSurface(root, shown.get()));
    second->AddChild(Showing(shown));
    EXPECT_TRUE(Avm1().ReferencesSurface(root, shown.get()));
}

TEST_F(SurfaceReferences, VeryDeepSubtreesAreSearchedWithoutExhaustingTheStack)
{
    DisplayObjectContainer* top = MakeGroup();
    DisplayObjectContainer* bottom = top;
    for (int i = 0; i < 20000; ++i) {
        Group* next = MakeGroup();
        bottom->AddChild(next);
        bottom = next;
    }
    EXPECT_FALSE(Avm1().ReferencesSurface(top, shown.get()));
    bottom->AddChild(Showing(shown));
    EXPECT_TRUE(Avm1().ReferencesSurface(top, shown.get()));
}

// ---------------------------------------------------------------- buttons

class ButtonStates : public RendererScene {
protected:
    // A button whose states are given as containers (null for none).
    ButtonObject* MakeButton(std::array<DisplayObjectContainer*, 4> states, int32_t current)
    {
        auto* button = GcNew<ButtonObject>();
        for (int32_t slot = 0; slot < 4; ++slot)
            if (states[static_cast<size_t>(slot)] != nullptr) button->SetStateContainer(slot, states[static_cast<size_t>(slot)]);
        button->currentState = current;
        return button;
    }
    DisplayObjectContainer* State(std::initializer_list<DisplayObject*> children)
    {
        auto* container = GcNew<ButtonStateContainer>();
        for (DisplayObject* child : children) container->AddChild(child);
        return container;
    }
    // Where the object writes the stencil as a mask: white there, clear elsewhere.
    Picture MaskArea(Rendering::SwfRendererBase& renderer, DisplayObject* mask)
    {
        return Draw(16, 8, [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier& id) {
            renderer.SetTarget(id, {16, 8}, 16, 8);
            DrawContext context;
            context.commands = &commands;
            context.object = mask;
            context.mode = StencilMode::MaskWrite;
            renderer.DrawObject(context);
            renderer.DrawSolidRect(commands, Matrix4x4::Identity(), {0, 0, 16, 8}, kWhite, {}, 1,
                                   StencilMode::Content, 0);
            renderer.EndTarget();
        });
    }
};

TEST_F(ButtonStates, ContentShowsOnlyTheCurrentState)
{
    for (int32_t current = ButtonObject::StateUp; current <= ButtonObject::StateDown; ++current) {
        ButtonObject* button = MakeButton({State({MakeBlock(0, 0, 2, 2, kRed)}), State({MakeBlock(2, 0, 2, 2, kGreen)}),
                                           State({MakeBlock(4, 0, 2, 2, kBlue)}), State({MakeBlock(6, 0, 2, 2, kWhite)})},
                                          current);
        const Picture picture = RenderToTarget(Avm1(), MakeGroup({button}), Matrix4x4::Identity(), {}, 10, 4);
        const uint32_t colours[3] = {kRed, kGreen, kBlue};
        const int32_t left = current * 2;
        ExpectPicture(picture, Boxes({{{left, 0, left + 2, 2}, colours[current]}}), 0, std::to_string(current));
    }
    // A missing current state draws nothing.
    ButtonObject* empty = MakeButton({nullptr, State({MakeBlock(0, 0, 2, 2, kRed)}), nullptr, nullptr}, 0);
    ExpectPicture(RenderToTarget(Avm1(), empty, Matrix4x4::Identity(), {}, 10, 4), Boxes({}), 0);
}

TEST_F(ButtonStates, AsAMaskTheHitStateWinsThenTheUpStateThenTheCurrentState)
{
    const auto rect = [this](float x) { return SolidRect(x, 0, 2, 2, kRed); };
    struct Case {
        const char* name;
        bool avm2;
        bool hit;      // hit state with a child
        bool hitEmpty; // hit state without children
        bool up;
        bool upEmpty;
        int32_t expectedLeft;  // -1: no mask area at all
    } cases[] = {
        {"hit", false, true, false, true, false, 6},
        {"empty hit falls back to up", false, false, true, true, false, 0},
        {"no hit falls back to up", false, false, false, true, false, 0},
        {"avm1 empty up falls back to current", false, false, true, false, true, 2},
        {"avm1 no up falls back to current", false, false, false, false, false, 2},
        {"avm2 empty up is taken", true, false, true, false, true, -1},
        {"avm2 no up falls back to current", true, false, false, false, false, 2},
    };
    for (const Case& c : cases) {
        DisplayObjectContainer* up = c.up ? State({rect(0)}) : (c.upEmpty ? State({}) : nullptr);
        DisplayObjectContainer* hit = c.hit ? State({rect(6)}) : (c.hitEmpty ? State({}) : nullptr);
        ButtonObject* button = MakeButton({up, State({rect(2)}), State({rect(4)}), hit}, ButtonObject::StateOver);
        Rendering::SwfRendererBase& renderer = c.avm2 ? static_cast<Rendering::SwfRendererBase&>(Avm2())
                                                      : static_cast<Rendering::SwfRendererBase&>(Avm1());
        const Picture picture = MaskArea(renderer, button);
        if (c.expectedLeft < 0)
            ExpectPicture(picture, Boxes({}), 0, c.name);
        else
            ExpectPicture(picture, Boxes({{{c.expectedLeft, 0, c.expectedLeft + 2, 2}, kWhite}}), 0, c.name);
    }
}

TEST_F(ButtonStates, MasksIncludeInvisibleObjectsAndAreNeverCulled)
{
    ShapeObject* hidden = SolidRect(0, 0, 2, 2, kRed);
    hidden->visible = 0;
    ShapeObject* transparent = SolidRect(4, 0, 2, 2, kRed);
    transparent->colorTransform.alphaMultiplier = 0.0f;
    ExpectPicture(MaskArea(Avm1(), MakeGroup({hidden, transparent})),
                  Boxes({{{0, 0, 2, 2}, kWhite}, {{4, 0, 6, 2}, kWhite}}), 0);
}

class MaskModes : public ButtonStates {};

TEST_F(MaskModes, AScrollRectangleMovesAMasksContentWithoutClippingIt)
{
    Group* group = MakeGroup({SolidRect(4, 0, 6, 2, kRed)});
    group->SetScrollRect(PixelRect{2, 0, 1, 1});
    ExpectPicture(MaskArea(Avm1(), group), Boxes({{{2, 0, 8, 2}, kWhite}}), 0);
}

TEST_F(MaskModes, FromTheStencilLimitOnScrollRectanglesAreIgnored)
{
    for (const int32_t depth : {0, 199, 200, 230}) {
        Block* block = MakeBlock(0, 0, 4, 4, kRed);
        block->SetScrollRect(PixelRect{1, 1, 2, 2});
        Gfx::CommandBuffer commands;
        Avm1().SetTarget(Gfx::RenderTargetIdentifier(), {8, 8}, 8, 8);
        DrawContext context;
        context.commands = &commands;
        context.object = block;
        context.depth = depth;
        const int32_t before = Avm1().GetDrawCount();
        Avm1().DrawObject(context);
        Avm1().EndTarget();
        // Below the limit: stencil write, background, stencil clear.
        EXPECT_EQ(Avm1().GetDrawCount() - before, depth < 200 ? 3 : 1) << depth;
    }
}

// ---------------------------------------------------------------- 3D

std::shared_ptr<Transform3DState> DepthShift(double z)
{
    auto state = std::make_shared<Transform3DState>();
    state->matrix[14] = z;
    return state;
}

TEST_F(RendererClasses, TheAvm2RendererProjectsNested3DObjectsOnceAndAvm1IgnoresThem)
{
    // Perspective with a 90 degree field of view over the default view width of 500:
    // focal length 250, centre (40, 20). The inner object has a projection of its own
    // (centre (0, 0)) between it and the outer one, which must not be applied.
    auto* inner = MakeGroup({MakeBlock(0, 0, 16, 16, kGreen)});
    inner->transform3D = DepthShift(250);
    auto* between = MakeGroup({inner});
    between->perspective = std::make_shared<SwfPerspectiveProjection>(SwfPerspectiveProjection{90.0, 0.0, 0.0});
    auto* outer = MakeGroup({between});
    outer->transform3D = DepthShift(250);
    Group* root = MakeGroup({outer});
    root->perspective = std::make_shared<SwfPerspectiveProjection>(SwfPerspectiveProjection{90.0, 40.0, 20.0});

    // Depth 500 in all: x' = (x + 40 * 500 / 250) / (1 + 500 / 250), likewise y with 20.
    const auto projectedInside = [](int32_t px, int32_t py) {
        const double x = (px + 0.5) * 3.0 - 80.0;
        const double y = (py + 0.5) * 3.0 - 40.0;
        return x >= 0 && x < 16 && y >= 0 && y < 16;
    };
    const Picture avm2 = RenderToTarget(Avm2(), root, Matrix4x4::Identity(), {}, 48, 32);
    ExpectPicture(avm2, [&](int32_t x, int32_t y) {
        return projectedInside(x, y) ? ToColor32(kGreen) : Color32{0, 0, 0, 0};
    });

    const Picture avm1 = RenderToTarget(Avm1(), root, Matrix4x4::Identity(), {}, 48, 32);
    ExpectPicture(avm1, Boxes({{{0, 0, 16, 16}, kGreen}}), 0);
}

}  // namespace
