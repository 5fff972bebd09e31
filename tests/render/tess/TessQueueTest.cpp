// The event queue (presorted array plus heap) and the edge dictionary.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>

#include "render/tess/TessQueue.h"

namespace {

using namespace LibTessDotNet;
using MeshUtils::Vertex;

bool Leq(Ref<Vertex> u, Ref<Vertex> v) { return u->s < v->s || (u->s == v->s && u->t <= v->t); }

class TessQueueTest : public ::testing::Test {
protected:
    Ref<Vertex> Make(float s, float t) {
        store_.emplace_back();
        store_.back().s = s;
        store_.back().t = t;
        return &store_.back();
    }
    std::deque<Vertex> store_;
};

TEST_F(TessQueueTest, ExtractsPresortedAndLaterVerticesInSweepOrder) {
    std::mt19937 rng(7);
    VertexQueue q(4, Leq);  // grows past its first capacity
    std::vector<Ref<Vertex>> all;
    for (int i = 0; i < 300; ++i) {
        Ref<Vertex> v = Make(static_cast<float>(rng() % 40), static_cast<float>(rng() % 40));
        v->pqHandle = q.Insert(v);
        EXPECT_LT(v->pqHandle, 0);
        all.push_back(v);
    }
    q.Init();
    // Vertices inserted after Init go to the heap.
    for (int i = 0; i < 100; ++i) {
        Ref<Vertex> v = Make(static_cast<float>(rng() % 40), static_cast<float>(rng() % 40));
        v->pqHandle = q.Insert(v);
        EXPECT_GE(v->pqHandle, 1);
        all.push_back(v);
    }
    // Remove every seventh, from both parts.
    size_t expected = all.size();
    for (size_t i = 0; i < all.size(); i += 7) {
        q.Remove(all[i]->pqHandle);
        all[i]->n = -99;
        --expected;
    }

    Ref<Vertex> prev;
    size_t count = 0;
    for (Ref<Vertex> v; !(v = q.ExtractMin()).IsNull();) {
        EXPECT_NE(v->n, -99) << "a removed vertex came out";
        if (!prev.IsNull()) {
            EXPECT_TRUE(Leq(prev, v)) << "out of order at " << count;
        }
        prev = v;
        ++count;
    }
    EXPECT_EQ(count, expected);
}

TEST_F(TessQueueTest, TheFixedSeedSortsTheSameKeysIntoTheSameOrder) {
    // Many keys that compare equal both ways: the order among them is still fixed.
    auto build = [this](VertexQueue& q) {
        for (int i = 0; i < 200; ++i) q.Insert(Make(static_cast<float>(i % 5), 0.0f));
        q.Init();
    };
    VertexQueue a(8, Leq), b(8, Leq);
    build(a);
    build(b);
    EXPECT_EQ(a.Order(), b.Order());
    // Decreasing: the smallest key is last.
    ASSERT_GE(a.Order().size(), 200u);
    for (size_t i = 1; i < 200; ++i) EXPECT_GE(store_[a.Order()[i - 1]].s, store_[a.Order()[i]].s);
}

TEST_F(TessQueueTest, AnEmptyQueueReturnsNull) {
    VertexQueue q(8, Leq);
    q.Init();
    EXPECT_TRUE(q.Minimum().IsNull());
    EXPECT_TRUE(q.ExtractMin().IsNull());

    // Also after everything inserted has been taken out again.
    q.Insert(Make(1, 1));
    EXPECT_FALSE(q.ExtractMin().IsNull());
    EXPECT_TRUE(q.Minimum().IsNull());
    EXPECT_TRUE(q.ExtractMin().IsNull());
}

TEST_F(TessQueueTest, RemovingTheLastSortedKeyAlsoDropsRemovedKeysBehindIt) {
    VertexQueue q(8, Leq);
    Ref<Vertex> a = Make(1, 0), b = Make(2, 0), c = Make(3, 0);
    const PQHandle ha = q.Insert(a), hb = q.Insert(b);
    q.Insert(c);
    q.Init();
    q.Remove(hb);  // not the minimum: left as a null key
    q.Remove(ha);  // the minimum: the null key of b goes too
    EXPECT_EQ(q.Minimum(), c);
    EXPECT_EQ(q.ExtractMin(), c);
    EXPECT_TRUE(q.Minimum().IsNull());
}

TEST_F(TessQueueTest, HeapHandlesFreedByExtractionOrRemovalAreReusedNewestFirst) {
    VertexHeap h(4, Leq);
    h.Init();
    const PQHandle h1 = h.Insert(Make(1, 0));
    const PQHandle h2 = h.Insert(Make(2, 0));
    const PQHandle h3 = h.Insert(Make(3, 0));
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(h2, 2);
    EXPECT_EQ(h3, 3);
    h.ExtractMin();  // frees handle 1
    h.Remove(h3);    // frees handle 3
    EXPECT_EQ(h.Insert(Make(5, 0)), h3);
    EXPECT_EQ(h.Insert(Make(6, 0)), h1);
    EXPECT_EQ(h.Insert(Make(7, 0)), 4);
    EXPECT_EQ(h.Size(), 4);
    EXPECT_EQ(h.ExtractMin()->s, 2.0f);
}

TEST(TessQueue, AnEmptyComparisonThrowsBadFunctionCall) {
    std::deque<Vertex> store(20);
    VertexQueue q(4, VertexLeq());
    for (Vertex& v : store) q.Insert(&v);
    EXPECT_THROW(q.Init(), std::bad_function_call);
}

TEST(TessQueue, InconsistentKeysThrowInsteadOfRunningOffTheArrays) {
    // NaN keys never compare less-or-equal, not even to themselves.
    std::deque<Vertex> store(40);
    for (Vertex& v : store) v.s = v.t = std::numeric_limits<float>::quiet_NaN();
    VertexQueue q(4, Leq);
    for (Vertex& v : store) q.Insert(&v);
    EXPECT_THROW(q.Init(), IndexOutOfRangeException);
}

TEST(TessDict, InsertBeforeFromTheHeadFollowsTheLastNodeOrderingBefore) {
    std::deque<ActiveRegion> regions(5);
    for (size_t i = 0; i < regions.size(); ++i) regions[i].windingNumber = static_cast<int32_t>(i) * 10;
    EdgeDict dict([](Ref<ActiveRegion> a, Ref<ActiveRegion> b) { return a->windingNumber <= b->windingNumber; });

    auto keys = [&dict] {
        std::vector<int32_t> out;
        for (Ref<EdgeDict::Node> n = dict.Min(); !n->key.IsNull(); n = n->next) out.push_back(n->key->windingNumber);
        return out;
    };
    dict.Insert(&regions[2]);
    dict.Insert(&regions[4]);
    dict.Insert(&regions[0]);  // all keys order after it: it follows the head
    dict.Insert(&regions[3]);
    EXPECT_EQ(keys(), (std::vector<int32_t>{0, 20, 30, 40}));
    EXPECT_EQ(dict.Min()->prev, dict.Head());

    ActiveRegion probe;
    probe.windingNumber = 25;
    EXPECT_EQ(dict.Find(&probe)->key->windingNumber, 30);
    probe.windingNumber = 45;
    EXPECT_TRUE(dict.Find(&probe)->key.IsNull());

    Ref<EdgeDict::Node> thirty = dict.Find(&regions[3]);
    dict.Remove(thirty);
    EXPECT_EQ(keys(), (std::vector<int32_t>{0, 20, 40}));
    // Inserting before a node searches downwards from it.
    dict.InsertBefore(dict.Find(&regions[4]), &regions[1]);
    EXPECT_EQ(keys(), (std::vector<int32_t>{0, 10, 20, 40}));
}

}  // namespace
