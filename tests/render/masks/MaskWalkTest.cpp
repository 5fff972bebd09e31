// The mask walk without a graphics context: which objects are drawn in which order,
// the script-mask set, the mask matrix and the timeline-list pool.
#include "tests/support/fixtures/CollectAtExit.h"
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/button/ButtonObject.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "render/renderer/SwfRendererBase.h"

namespace {

using namespace Rendering;

const std::string kTimelineMessage =
    "Mask nesting exceeded the stencil buffer's depth; the innermost mask was ignored.";
const std::string kScriptMessage =
    "ActionScript mask nesting exceeded the stencil buffer's depth; the innermost mask was ignored.";

class Leaf : public DisplayObject {
public:
    explicit Leaf(std::string label) : label(std::move(label)) {}
    const char* TypeName() const override { return "Leaf"; }
    DisplayRect GetBounds() override { return {0, 2000, 0, 2000}; }
    std::string label;
};

class Box : public DisplayObjectContainer {
public:
    explicit Box(std::string label = "box") : label(std::move(label)) {}
    const char* TypeName() const override { return "Box"; }
    std::string label;
};

std::string LabelOf(DisplayObject* object)
{
    if (auto* leaf = dynamic_cast<Leaf*>(object)) return leaf->label;
    if (auto* box = dynamic_cast<Box*>(object)) return box->label;
    return "?";
}

// Every object the walk applies an own transform to passes through OwnWorldMatrix,
// which makes the drawing order observable without a graphics context.
class TraceRenderer : public SwfRendererBase {
public:
    explicit TraceRenderer(SwfDiagnostics* diagnostics = nullptr) : SwfRendererBase(diagnostics) {}

    std::vector<std::string> trace;
    DisplayObject* throwOn = nullptr;

    size_t PoolSize() const { return timelineMaskPool_.size(); }

protected:
    Matrix4x4 OwnWorldMatrix(const Matrix4x4& parent, DisplayObject* object, bool& entered3D) override
    {
        trace.push_back(LabelOf(object));
        if (object == throwOn) throw std::runtime_error("draw failed");
        return SwfRendererBase::OwnWorldMatrix(parent, object, entered3D);
    }
};

Leaf* AddLeaf(DisplayObjectContainer* parent, const char* label, int32_t depth, int32_t clipDepth = 0)
{
    auto* leaf = GcNew<Leaf>(label);
    leaf->clipDepth = clipDepth;
    parent->PlaceChildAtDepth(leaf, depth);
    return leaf;
}

std::vector<std::string> WalkChildren(TraceRenderer& renderer, DisplayObjectContainer* container, int32_t depth = 0)
{
    renderer.trace.clear();
    renderer.ResetScriptMasks(container);
    renderer.DrawChildrenWithClipLayers(nullptr, container, Matrix4x4::Identity(), {}, depth);
    return renderer.trace;
}

using Trace = std::vector<std::string>;

// ---------------------------------------------------------------- timeline masks

TEST(TimelineMasks, AClipLayerIsWrittenBeforeItsSiblingsAndClearedAfterItsClipDepth)
{
    struct Case {
        const char* name;
        std::vector<std::tuple<const char*, int32_t, int32_t>> children;  // label, depth, clip depth
        Trace expected;
    } cases[] = {
        {"one mask", {{"m", 1, 3}, {"a", 2, 0}, {"b", 3, 0}, {"c", 4, 0}}, {"m", "a", "b", "m", "c"}},
        {"mask closed by the end of the list", {{"m", 1, 9}, {"a", 2, 0}}, {"m", "a", "m"}},
        {"two nested masks, a sibling above both",
         {{"outer", 1, 5}, {"inner", 2, 3}, {"a", 3, 0}, {"b", 4, 0}, {"c", 6, 0}},
         {"outer", "inner", "a", "inner", "b", "outer", "c"}},
        {"a sibling above both closes the inner first",
         {{"outer", 1, 4}, {"inner", 2, 4}, {"a", 3, 0}, {"b", 5, 0}},
         {"outer", "inner", "a", "inner", "outer", "b"}},
        {"masks one after the other", {{"m1", 1, 2}, {"a", 2, 0}, {"m2", 3, 4}, {"b", 4, 0}},
         {"m1", "a", "m1", "m2", "b", "m2"}},
        {"clip depth not above own depth is content", {{"m", 3, 3}, {"a", 4, 0}}, {"m", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceRenderer renderer;
        auto* root = GcNew<Box>();
        for (const auto& [label, depth, clip] : c.children) AddLeaf(root, label, depth, clip);
        EXPECT_EQ(WalkChildren(renderer, root), c.expected);
    }
}

TEST(TimelineMasks, AnEmptyContainerWithAClipDepthIsDrawnAsContent)
{
    TraceRenderer renderer;
    auto* root = GcNew<Box>();
    auto* empty = GcNew<Box>("empty");
    empty->clipDepth = 5;
    root->PlaceChildAtDepth(empty, 1);
    AddLeaf(root, "a", 2);
    // Drawn once as content; as a mask it would be drawn again to clear it.
    EXPECT_EQ(WalkChildren(renderer, root), (Trace{"empty", "a"}));
}

TEST(TimelineMasks, AMaskThatWouldReachTheStencilLimitIsLeftOutAndReportedOnce)
{
    SwfDiagnostics diagnostics;
    TraceRenderer renderer(&diagnostics);
    auto* root = GcNew<Box>();
    AddLeaf(root, "m1", 1, 10);
    AddLeaf(root, "m2", 2, 10);
    AddLeaf(root, "a", 3);
    // A mask opens only while the level it is written at is below 200: from 198 both
    // fit (at 198 and 199), from 199 only the first.
    EXPECT_EQ(WalkChildren(renderer, root, 198), (Trace{"m1", "m2", "a", "m2", "m1"}));
    EXPECT_EQ(diagnostics.IssueCount(SwfDiagnostics::Category::Rendering, kTimelineMessage), 0);

    EXPECT_EQ(WalkChildren(renderer, root, 199), (Trace{"m1", "a", "m1"}));
    EXPECT_EQ(diagnostics.IssueCount(SwfDiagnostics::Category::Rendering, kTimelineMessage), 1);

    // At the limit no mask is written; the masked sibling is drawn unmasked.
    EXPECT_EQ(WalkChildren(renderer, root, 200), (Trace{"a"}));
    EXPECT_EQ(diagnostics.IssueCount(SwfDiagnostics::Category::Rendering, kTimelineMessage), 3);
}

TEST(TimelineMasks, ANestingLimitWithoutDiagnosticsDrawsTheSameAndReportsNothing)
{
    TraceRenderer renderer(nullptr);
    auto* root = GcNew<Box>();
    AddLeaf(root, "m", 1, 10);
    AddLeaf(root, "a", 2);
    EXPECT_EQ(WalkChildren(renderer, root, 200), (Trace{"a"}));
}

TEST(TimelineMasks, AnErrorDuringTheWalkStillReturnsTheListToThePool)
{
    TraceRenderer renderer;
    auto* root = GcNew<Box>();
    AddLeaf(root, "m", 1, 5);
    Leaf* bad = AddLeaf(root, "a", 2);
    renderer.throwOn = bad;
    const size_t before = renderer.PoolSize();
    EXPECT_THROW(WalkChildren(renderer, root), std::runtime_error);
    ASSERT_EQ(renderer.PoolSize(), before + 1);
    // The list comes back empty although the mask was open when the error left.
    std::shared_ptr<TimelineMaskList> list = renderer.AcquireTimelineMaskList();
    EXPECT_TRUE(list->empty());
}

TEST(TimelineMasks, NestedWalksEachHoldTheirOwnListAndReturnIt)
{
    TraceRenderer renderer;
    auto* root = GcNew<Box>("root");
    AddLeaf(root, "m", 1, 3);
    auto* inner = GcNew<Box>("inner");
    root->PlaceChildAtDepth(inner, 2);
    AddLeaf(inner, "im", 1, 2);
    AddLeaf(inner, "ia", 2);
    AddLeaf(inner, "ib", 3);
    AddLeaf(root, "b", 4);
    EXPECT_EQ(WalkChildren(renderer, root), (Trace{"m", "inner", "im", "ia", "im", "ib", "m", "b"}));
    EXPECT_EQ(renderer.PoolSize(), 2u);
}

// ---------------------------------------------------------------- the pool

TEST(TimelineMaskPool, AcquireReusesTheLastReleasedListEmptied)
{
    TraceRenderer renderer;
    std::shared_ptr<TimelineMaskList> fresh = renderer.AcquireTimelineMaskList();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->empty());
    EXPECT_GE(fresh->capacity(), 4u);

    std::shared_ptr<TimelineMaskList> second = renderer.AcquireTimelineMaskList();
    EXPECT_NE(second, fresh);
    fresh->push_back({3, nullptr});
    TimelineMaskList* first = fresh.get();
    TimelineMaskList* other = second.get();
    renderer.ReleaseTimelineMaskList(std::move(fresh));
    renderer.ReleaseTimelineMaskList(std::move(second));
    EXPECT_EQ(renderer.PoolSize(), 2u);

    std::shared_ptr<TimelineMaskList> a = renderer.AcquireTimelineMaskList();
    std::shared_ptr<TimelineMaskList> b = renderer.AcquireTimelineMaskList();
    EXPECT_EQ(a.get(), other);
    EXPECT_EQ(b.get(), first);
    EXPECT_TRUE(b->empty());
    EXPECT_EQ(renderer.PoolSize(), 0u);
}

TEST(TimelineMaskPool, ReleasingNothingLeavesThePoolAlone)
{
    TraceRenderer renderer;
    renderer.ReleaseTimelineMaskList(nullptr);
    EXPECT_EQ(renderer.PoolSize(), 0u);
}

// ---------------------------------------------------------------- script-mask set

TEST(ScriptMaskSet, HoldsEveryMaskReachableFromTheRootAndNothingElse)
{
    TraceRenderer renderer;
    auto* root = GcNew<Box>("root");
    Leaf* a = AddLeaf(root, "a", 1);
    Leaf* maskA = AddLeaf(root, "maskA", 2);
    a->SetMask(maskA);
    Leaf* self = AddLeaf(root, "self", 3);
    self->SetMask(self);
    // A mask outside the tree is reached through the object it masks, and its own
    // subtree is walked.
    auto* outside = GcNew<Box>("outside");
    Leaf* deep = AddLeaf(outside, "deep", 1);
    auto* b = GcNew<Box>("b");
    root->PlaceChildAtDepth(b, 4);
    b->SetMask(outside);
    auto* deepMask = GcNew<Leaf>("deepMask");
    deep->SetMask(deepMask);
    // A mask whose masked object is elsewhere counts by pointing back.
    auto* stranger = GcNew<Leaf>("stranger");
    Leaf* pointedAt = AddLeaf(root, "pointedAt", 5);
    stranger->SetMask(pointedAt);

    renderer.ResetScriptMasks(root);
    EXPECT_TRUE(renderer.IsScriptMask(maskA));
    EXPECT_TRUE(renderer.IsScriptMask(outside));
    EXPECT_TRUE(renderer.IsScriptMask(deepMask));
    EXPECT_TRUE(renderer.IsScriptMask(pointedAt));
    EXPECT_FALSE(renderer.IsScriptMask(self));
    EXPECT_FALSE(renderer.IsScriptMask(a));
    EXPECT_FALSE(renderer.IsScriptMask(b));
    EXPECT_FALSE(renderer.IsScriptMask(root));

    // Rebuilt on each reset: a mask taken off is forgotten.
    a->SetMask(nullptr);
    renderer.ResetScriptMasks(root);
    EXPECT_FALSE(renderer.IsScriptMask(maskA));
    EXPECT_TRUE(renderer.IsScriptMask(outside));
}

TEST(ScriptMaskSet, AButtonContributesItsCurrentAndHitStatesOnly)
{
    TraceRenderer renderer;
    auto* button = GcNew<ButtonObject>();
    auto* up = GcNew<Box>("up");
    auto* over = GcNew<Box>("over");
    auto* hit = GcNew<Box>("hit");
    button->SetStateContainer(ButtonObject::StateUp, up);
    button->SetStateContainer(ButtonObject::StateOver, over);
    button->SetStateContainer(ButtonObject::StateHit, hit);
    Leaf* inUp = AddLeaf(up, "inUp", 1);
    Leaf* inOver = AddLeaf(over, "inOver", 1);
    Leaf* inHit = AddLeaf(hit, "inHit", 1);
    auto* upMask = GcNew<Leaf>("upMask");
    auto* overMask = GcNew<Leaf>("overMask");
    auto* hitMask = GcNew<Leaf>("hitMask");
    inUp->SetMask(upMask);
    inOver->SetMask(overMask);
    inHit->SetMask(hitMask);

    renderer.ResetScriptMasks(button);
    EXPECT_TRUE(renderer.IsScriptMask(upMask));
    EXPECT_TRUE(renderer.IsScriptMask(hitMask));
    EXPECT_FALSE(renderer.IsScriptMask(overMask));
}

TEST(ScriptMaskSet, CyclesOfMasksAndDeepTreesEndTheWalk)
{
    TraceRenderer renderer;
    auto* a = GcNew<Box>("a");
    auto* b = GcNew<Box>("b");
    Leaf* inB = AddLeaf(b, "inB", 1);
    a->SetMask(b);
    inB->SetMask(a);  // a's mask contains an object masked by a
    renderer.ResetScriptMasks(a);
    EXPECT_TRUE(renderer.IsScriptMask(a));
    EXPECT_TRUE(renderer.IsScriptMask(b));

    // Deeper than a recursive walk could go on a small stack.
    auto* top = GcNew<Box>("top");
    DisplayObjectContainer* at = top;
    for (int i = 0; i < 20000; ++i) {
        auto* next = GcNew<Box>("n");
        at->PlaceChildAtDepth(next, 1);
        at = next;
    }
    auto* bottomMask = GcNew<Leaf>("bottomMask");
    AddLeaf(at, "bottom", 1)->SetMask(bottomMask);
    renderer.ResetScriptMasks(top);
    EXPECT_TRUE(renderer.IsScriptMask(bottomMask));
    EXPECT_FALSE(renderer.IsScriptMask(a));
}

// ---------------------------------------------------------------- mask matrix

void ExpectMatrixNear(const Matrix4x4& actual, const Matrix4x4& expected)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << "element " << i;
}

Matrix4x4 Affine(float a, float b, float c, float d, float x, float y)
{
    Matrix4x4 m;
    m[0] = a, m[1] = b, m[4] = c, m[5] = d, m[12] = x, m[13] = y;
    return m;
}

TEST(ScriptMaskMatrix, TheMaskKeepsItsOwnPlaceOnTheStage)
{
    TraceRenderer renderer;
    auto* stage = GcNew<Box>("stage");
    auto* objectParent = GcNew<Box>("objectParent");
    auto* maskParent = GcNew<Box>("maskParent");
    stage->PlaceChildAtDepth(objectParent, 1);
    stage->PlaceChildAtDepth(maskParent, 2);
    objectParent->SetMatrix({2, 0, 0, 2, 100 * 20, 0});     // scale 2, at (100, 0) px
    maskParent->SetMatrix({1, 0, 0, 1, 0, 40 * 20});        // at (0, 40) px
    Leaf* object = AddLeaf(objectParent, "object", 1);
    Leaf* mask = AddLeaf(maskParent, "mask", 1);
    object->SetMask(mask);

    // The target shows the stage halved and moved by (3, 5).
    const Matrix4x4 view = Affine(0.5f, 0, 0, 0.5f, 3, 5);
    const Matrix4x4 objectParentMatrix = Matrix4x4::Multiply(view, Affine(2, 0, 0, 2, 100, 0));
    ExpectMatrixNear(renderer.ScriptMaskMatrix(object, mask, objectParentMatrix),
                     Matrix4x4::Multiply(view, Affine(1, 0, 0, 1, 0, 40)));

    // A scroll rectangle on the mask's parent moves the mask with the content.
    maskParent->SetScrollRect(PixelRect{10, 0, 50, 50});
    ExpectMatrixNear(renderer.ScriptMaskMatrix(object, mask, objectParentMatrix),
                     Matrix4x4::Multiply(view, Affine(1, 0, 0, 1, -10, 40)));
}

TEST(ScriptMaskMatrix, ASingularParentCountsAsIdentityAndAnOffStageMaskSitsAtTheStageOrigin)
{
    TraceRenderer renderer;
    auto* stage = GcNew<Box>("stage");
    auto* objectParent = GcNew<Box>("objectParent");
    stage->PlaceChildAtDepth(objectParent, 1);
    objectParent->SetMatrix({0, 0, 0, 0, 100 * 20, 0});
    Leaf* object = AddLeaf(objectParent, "object", 1);
    auto* mask = GcNew<Leaf>("mask");
    object->SetMask(mask);
    const Matrix4x4 parentMatrix = Affine(1, 0, 0, 1, 7, 9);
    ExpectMatrixNear(renderer.ScriptMaskMatrix(object, mask, parentMatrix), parentMatrix);
}

// ---------------------------------------------------------------- script masks in the walk

TEST(ScriptMasks, TheMaskIsWrittenAroundTheObjectAndNeverShownOnItsOwn)
{
    TraceRenderer renderer;
    auto* root = GcNew<Box>("root");
    Leaf* object = AddLeaf(root, "object", 1);
    Leaf* mask = AddLeaf(root, "mask", 2);
    AddLeaf(root, "after", 3);
    object->SetMask(mask);
    EXPECT_EQ(WalkChildren(renderer, root), (Trace{"mask", "object", "mask", "after"}));

    // An invisible mask still masks.
    mask->SetVisible(false);
    EXPECT_EQ(WalkChildren(renderer, root), (Trace{"mask", "object", "mask", "after"}));
}

TEST(ScriptMasks, AtTheStencilLimitTheObjectIsDrawnUnmaskedWithOneWarning)
{
    SwfDiagnostics diagnostics;
    TraceRenderer renderer(&diagnostics);
    auto* root = GcNew<Box>("root");
    Leaf* object = AddLeaf(root, "object", 1);
    Leaf* mask = AddLeaf(root, "mask", 2);
    object->SetMask(mask);
    renderer.ResetScriptMasks(root);

    DrawContext context;
    context.object = object;
    context.depth = 199;
    renderer.trace.clear();
    EXPECT_TRUE(renderer.DrawThroughScriptMask(context));
    EXPECT_EQ(renderer.trace, (Trace{"mask", "object", "mask"}));
    EXPECT_EQ(diagnostics.IssueCount(SwfDiagnostics::Category::Rendering, kScriptMessage), 0);

    context.depth = 200;
    renderer.trace.clear();
    EXPECT_FALSE(renderer.DrawThroughScriptMask(context));
    EXPECT_TRUE(renderer.trace.empty());
    EXPECT_EQ(diagnostics.IssueCount(SwfDiagnostics::Category::Rendering, kScriptMessage), 1);

    // Through the walk the object is then drawn without its mask.
    renderer.trace.clear();
    renderer.DrawChildrenWithClipLayers(nullptr, root, Matrix4x4::Identity(), {}, 200);
    EXPECT_EQ(renderer.trace, (Trace{"object"}));
    EXPECT_EQ(diagnostics.IssueCount(SwfDiagnostics::Category::Rendering, kScriptMessage), 2);
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 1);
}

TEST(ScriptMasks, AnObjectWithoutAMaskOrMaskedByItselfIsNotDrawnThroughOne)
{
    TraceRenderer renderer;
    auto* object = GcNew<Leaf>("object");
    DrawContext context;
    context.object = object;
    EXPECT_FALSE(renderer.DrawThroughScriptMask(context));
    object->SetMask(object);
    EXPECT_FALSE(renderer.DrawThroughScriptMask(context));
    context.object = nullptr;
    EXPECT_FALSE(renderer.DrawThroughScriptMask(context));
    EXPECT_TRUE(renderer.trace.empty());
}

}  // namespace
