#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "base/core/Exception.h"
#include "base/gc/GcTracer.h"
#include "tests/display/object/DisplayTestObjects.h"

namespace {

void ExpectInvariants(const DisplayObjectContainer& c, const std::string& step) {
    std::vector<DisplayObject*> expectedAdvance;
    std::set<DisplayObject*> seen;
    for (DisplayObject* child : c.Children()) {
        EXPECT_EQ(child->GetParent(), &c) << step;
        EXPECT_TRUE(seen.insert(child).second) << step << ": a child listed twice";
        if (child->AsContainer()) expectedAdvance.push_back(child);
    }
    EXPECT_EQ(c.AdvanceList(), expectedAdvance) << step;
    for (const auto& [key, value] : c.GetDepthIndex()) {
        EXPECT_EQ(value->depth, key) << step;
        EXPECT_TRUE(seen.count(value)) << step << ": depth entry outside the child list";
    }
    if (!c.IsChildOrderSetByScript()) {
        EXPECT_TRUE(std::is_sorted(c.Children().begin(), c.Children().end(),
                                   [](DisplayObject* a, DisplayObject* b) { return a->depth < b->depth; }))
            << step << ": timeline order is depth order";
    }
}

TEST(ContainerInvariants, HoldAcrossAMixedSequenceOfChildOperations) {
    TestClip* c = GcNew<TestClip>();
    TestClip* other = GcNew<TestClip>();
    std::vector<DisplayObject*> pool;
    for (int i = 0; i < 12; ++i) {
        if (i % 3 == 0) pool.push_back(GcNew<TestClip>());
        else pool.push_back(GcNew<TestLeaf>());
    }
    uint32_t state = 12345;
    auto next = [&](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % bound;
    };
    // Timeline-only phase first (depth order must hold), then everything.
    for (int step = 0; step < 600; ++step) {
        DisplayObject* object = pool[next(uint32_t(pool.size()))];
        const int32_t depthArg = int32_t(next(8)) - 1;
        const bool scriptPhase = step >= 150;
        const uint32_t op = next(scriptPhase ? 9 : 4);
        std::string name = "step " + std::to_string(step) + " op " + std::to_string(op);
        {
            switch (op) {
                case 0: c->PlaceChildAtDepth(object, depthArg); break;
                case 1: c->RemoveChild(object); break;
                case 2: c->MoveChildToDepth(object, depthArg); break;
                case 3: other->AddChild(object); break;
                case 4: c->AddChildAt(object, int32_t(next(c->GetNumChildren() + 1))); break;
                case 5: c->SetChildIndex(object, int32_t(next(std::max(1u, c->GetNumChildren())))); break;
                case 6:
                    if (c->GetNumChildren() > 0)
                        c->SwapChildrenAt(int32_t(next(c->GetNumChildren())), int32_t(next(c->GetNumChildren())));
                    break;
                case 7: c->AddChild(object); break;
                case 8: c->PlaceChildBelowAtDepth(object, depthArg); break;
            }
        }
        ExpectInvariants(*c, name);
        ExpectInvariants(*other, name);
        if (HasFailure()) return;
    }
}

TEST(ContainerInvariants, TraceReportsEveryManagedReference) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf* byDepth = GcNew<TestLeaf>();
    TestLeaf* byIndex = GcNew<TestLeaf>();
    TestLeaf* mask = GcNew<TestLeaf>();
    TestLeaf* maskee = GcNew<TestLeaf>();
    TestLeaf* aux = GcNew<TestLeaf>();
    TestLeaf* script = GcNew<TestLeaf>();
    TestLeaf* shader = GcNew<TestLeaf>();
    TestLeaf* filter1 = GcNew<TestLeaf>();
    TestLeaf* filter2 = GcNew<TestLeaf>();
    TestClip* parent = GcNew<TestClip>();
    parent->AddChild(c);
    c->PlaceChildAtDepth(byDepth, 3);
    c->AddChildAt(byIndex, 0);
    c->SetMask(mask);
    maskee->SetMask(c);
    c->auxiliaryRef = aux;
    c->scriptState = script;
    c->blendShaderObject = shader;
    auto record = std::make_shared<DisplayFilter>();
    record->avm1Object = filter1;
    record->avm2Object = filter2;
    c->filters.push_back(record);
    c->filters.push_back(nullptr);

    std::multiset<GcObject*> seen;
    GcTracer visitor([&](GcObject* object) { seen.insert(object); });
    c->Trace(visitor);
    for (GcObject* expected : std::initializer_list<GcObject*>{parent, byDepth, byIndex, mask, maskee, aux, script,
                                                               shader, filter1, filter2})
        EXPECT_GE(seen.count(expected), 1u);
    c->SetMask(nullptr);
    maskee->SetMask(nullptr);
}

}  // namespace
