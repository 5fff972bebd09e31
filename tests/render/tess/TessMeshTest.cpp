// The half-edge mesh operations and the per-thread element pools.

#include <gtest/gtest.h>

#include <thread>

#include "render/tess/TessMesh.h"
#include "tests/render/tess/TessTestSupport.h"

namespace {

using namespace LibTessDotNet;
using MeshUtils::Edge;
using MeshUtils::Face;
using MeshUtils::Vertex;

int CountVertices(Mesh& m) {
    int n = 0;
    for (Ref<Vertex> v = m.vHead->next; v != m.vHead; v = v->next) ++n;
    return n;
}

int CountFaces(Mesh& m) {
    int n = 0;
    for (Ref<Face> f = m.fHead->next; f != m.fHead; f = f->next) ++n;
    return n;
}

int CountEdgePairs(Mesh& m) {
    int n = 0;
    for (Ref<Edge> e = m.eHead->next; e != m.eHead; e = e->next) ++n;
    return n;
}

// Runs the body on a fresh thread, so that its pools start empty and nothing parks on
// the test runner's thread.
template <class F>
void OnFreshThread(F body) {
    std::thread t(body);
    t.join();
}

class TessMeshTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = MeshPools::SetAtWork(&pools_); }
    void TearDown() override { MeshPools::SetAtWork(previous_); }

    MeshPools pools_;
    MeshPools* previous_ = nullptr;
};

TEST(TessMeshPools, MeshWorkWithoutATessAtWorkThrows) {
    OnFreshThread([] {
        try {
            Mesh mesh;
            ADD_FAILURE() << "no exception";
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "LibTess mesh objects need a Tess at work on this thread.");
        }
    });
}

TEST(TessMeshPools, ANullLinkThrowsTheTessellatorsNullReference) {
    Ref<Vertex> v;
    try {
        (void)v->x;
        FAIL() << "no exception";
    } catch (const LibTessDotNet::NullReferenceException& e) {
        EXPECT_STREQ(e.what(), "Object reference not set to an instance of an object.");
        EXPECT_NE(dynamic_cast<const SystemException*>(&e), nullptr);
    }
}

TEST_F(TessMeshTest, ANewLoopEdgeHasTwoVerticesAndOneFace) {
    Mesh mesh;
    Ref<Edge> e = mesh.NewLoopEdge();
    EXPECT_EQ(CountVertices(mesh), 2);
    EXPECT_EQ(CountFaces(mesh), 1);
    EXPECT_EQ(CountEdgePairs(mesh), 1);
    EXPECT_EQ(e->lface, e->rface());
    EXPECT_NE(e->origin, e->dest());
    EXPECT_EQ(e->lnext, e->sym);
    EXPECT_EQ(e->sym->lnext, e);
    EXPECT_TRUE(e->sym->IsSecondHalf());
    EXPECT_FALSE(e->IsSecondHalf());
}

TEST_F(TessMeshTest, SplitEdgeKeepsTheWindingOnTheNewEdgeAndEndsTheOldEdgeAtTheNewVertex) {
    Mesh mesh;
    Ref<Edge> e = mesh.NewLoopEdge();
    e->winding = 3;
    e->sym->winding = -5;
    Ref<Vertex> oldDest = e->dest();
    Ref<Vertex> origin = e->origin;

    Ref<Edge> e2 = mesh.SplitEdge(e);
    EXPECT_EQ(CountVertices(mesh), 3);
    EXPECT_EQ(CountEdgePairs(mesh), 2);
    EXPECT_EQ(e->origin, origin);
    EXPECT_EQ(e->dest(), e2->origin);
    EXPECT_EQ(e2->dest(), oldDest);
    EXPECT_NE(e2->origin, origin);
    EXPECT_NE(e2->origin, oldDest);
    EXPECT_EQ(e->lnext, e2);
    EXPECT_EQ(e2->winding, 3);
    EXPECT_EQ(e2->sym->winding, -5);
    EXPECT_EQ(e2->lface, e->lface);
    EXPECT_EQ(e2->rface(), e->rface());
}

TEST_F(TessMeshTest, DeletingTheOnlyEdgeOfALoopRemovesBothVerticesAndTheFace) {
    Mesh mesh;
    Ref<Edge> e = mesh.NewLoopEdge();
    mesh.DeleteEdge(e);
    EXPECT_EQ(CountVertices(mesh), 0);
    EXPECT_EQ(CountFaces(mesh), 0);
    EXPECT_EQ(CountEdgePairs(mesh), 0);
}

TEST_F(TessMeshTest, ConnectSplitsALoopAndDeleteEdgeJoinsItAgain) {
    // A loop of four vertices: connecting two opposite corners gives two faces.
    Mesh mesh;
    Ref<Edge> e = mesh.NewLoopEdge();
    mesh.Splice(e, e->sym);  // one vertex, a loop edge, two faces
    EXPECT_EQ(CountVertices(mesh), 1);
    EXPECT_EQ(CountFaces(mesh), 2);
    mesh.SplitEdge(e);
    mesh.SplitEdge(e);
    mesh.SplitEdge(e);
    EXPECT_EQ(CountVertices(mesh), 4);
    EXPECT_EQ(MeshUtils::VertexCount(e->lface), 4);

    Ref<Edge> diagonal = mesh.Connect(e->lnext, e);
    EXPECT_EQ(CountFaces(mesh), 3);
    EXPECT_EQ(MeshUtils::VertexCount(diagonal->lface), 3);
    EXPECT_EQ(MeshUtils::VertexCount(diagonal->rface()), 3);
    EXPECT_EQ(diagonal->origin, e->lnext->dest());
    EXPECT_EQ(diagonal->dest(), e->origin);

    mesh.DeleteEdge(diagonal);
    EXPECT_EQ(CountFaces(mesh), 2);
    EXPECT_EQ(MeshUtils::VertexCount(e->lface), 4);
}

TEST_F(TessMeshTest, ReturnToPoolsPutsFacesVerticesAndEdgePairsOnTheFreeLists) {
    Mesh mesh;
    Ref<Edge> e = mesh.NewLoopEdge();
    mesh.SplitEdge(e);
    // 2 + 1 vertices and the head; 1 face and the head; 2 edge pairs and the head pair.
    ASSERT_EQ(pools_.vertices.RegisteredCount(), 4u);
    ASSERT_EQ(pools_.edges.RegisteredCount(), 3u);
    mesh.ReturnToPools();
    EXPECT_EQ(pools_.vertices.FreeCount(), 3u);
    EXPECT_EQ(pools_.faces.FreeCount(), 1u);
    EXPECT_EQ(pools_.edges.FreeCount(), 2u);

    // A reclaim keeps exactly the free-list elements registered and spares the rest.
    pools_.edges.Reclaim();
    EXPECT_EQ(pools_.edges.RegisteredCount(), 2u);
    EXPECT_EQ(pools_.edges.SpareCount(), 1u);

    // Taking prefers the free list, then the spare list, then creates.
    const int64_t created = pools_.edges.CreatedCount();
    for (int i = 0; i < 3; ++i) pools_.edges.Take();
    EXPECT_EQ(pools_.edges.CreatedCount(), created);
    pools_.edges.Take();
    EXPECT_EQ(pools_.edges.CreatedCount(), created + 1);
    EXPECT_EQ(pools_.edges.RegisteredCount(), 4u);
}

TEST(TessMeshPools, ASpareListHoldsAtMost8192ReclaimedElements) {
    ElementPool<Vertex> pool;
    for (int i = 0; i < 9000; ++i) pool.Take();
    pool.Reclaim();
    EXPECT_EQ(pool.SpareCount(), ElementPool<Vertex>::kMaxSpare);
    EXPECT_EQ(pool.RegisteredCount(), 0u);
}

TEST(TessMeshPools, AReclaimReleasesTheBlocksOfAbandonedElementsBeyondTheSpares) {
    ElementPool<Vertex> pool;
    for (int i = 0; i < 100000; ++i) pool.Take();
    const size_t full = pool.BlockCount();
    pool.Reclaim();
    EXPECT_EQ(pool.SpareCount(), ElementPool<Vertex>::kMaxSpare);
    EXPECT_LT(pool.BlockCount(), full / 4) << "storage beyond the spares is returned";
}

TEST(TessMeshPools, AnElementGivenBackTwiceLeavesTheInUseCountAlone) {
    ElementPool<Vertex> pool;
    Vertex* v = pool.Take();
    pool.Take();
    pool.GiveBack(v);
    pool.GiveBack(v);
    EXPECT_EQ(pool.RegisteredCount(), pool.FreeCount() + 1) << "the other element still counts as in use";
}

TEST(TessMeshPools, AGivenBackElementIsClearedAndMarked) {
    ElementPool<Vertex> pool;
    Vertex* v = pool.Take();
    v->x = 5;
    v->n = 7;
    pool.GiveBack(v);
    EXPECT_EQ(v->poolMark, 1);
    EXPECT_EQ(v->x, 0.0f);
    EXPECT_EQ(v->n, 0);
    EXPECT_EQ(pool.Take(), v);
    EXPECT_EQ(v->poolMark, 0);
}

// Total elements ever created by the pools parked on this thread.
int64_t ParkedCreated() {
    const MeshPools* p = MeshPools::Parked();
    if (p == nullptr) return -1;
    return p->vertices.CreatedCount() + p->faces.CreatedCount() + p->edges.CreatedCount();
}

TEST(TessMeshPools, ElementsAreReusedAcrossTessellationsOnOneThread) {
    for (bool returnMesh : {true, false}) {
        SCOPED_TRACE(returnMesh ? "mesh returned" : "mesh left to the reclaim");
        OnFreshThread([returnMesh] {
            EXPECT_EQ(MeshPools::Parked(), nullptr);
            const std::vector<TessTest::Contour> contours = {
                {{0, 0}, {8, 8}, {8, 0}, {0, 8}}, TessTest::Rect(1, 1, 5, 5), TessTest::Rect(3, -2, 6, 9)};
            std::vector<int64_t> created;
            for (int run = 0; run < 3; ++run) {
                Tess tess;
                tess.ReturnMeshToPools = returnMesh;
                for (const auto& c : contours) tess.AddContour(TessTest::ToPoints(c));
                tess.Tessellate(WindingRule::NonZero);
                EXPECT_GT(tess.ElementCount(), 0);
                // While a Tess holds the pools, nothing is parked.
                created.push_back(ParkedCreated());
            }
            ASSERT_EQ(created.size(), 3u);
            EXPECT_GT(created[0], 0);
            EXPECT_EQ(created[1], created[0]);
            EXPECT_EQ(created[2], created[0]);

            const MeshPools* p = MeshPools::Parked();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->edges.RegisteredCount(), p->edges.FreeCount());
            EXPECT_EQ(p->vertices.RegisteredCount(), p->vertices.FreeCount());
            EXPECT_EQ(p->faces.RegisteredCount(), p->faces.FreeCount());
        });
    }
}

TEST(TessMeshPools, TwoTessellatorsAliveTogetherUseSeparatePoolSetsAndOneIsParked) {
    OnFreshThread([] {
        {
            Tess first, second;
            first.AddContour(TessTest::ToPoints(TessTest::Rect(0, 0, 1, 1)));
            EXPECT_EQ(MeshPools::Parked(), nullptr);
            second.AddContour(TessTest::ToPoints(TessTest::Rect(0, 0, 2, 2)));
            first.Tessellate(WindingRule::NonZero);
            const MeshPools* parked = MeshPools::Parked();
            EXPECT_NE(parked, nullptr);
            second.Tessellate(WindingRule::NonZero);
            EXPECT_EQ(MeshPools::Parked(), parked);  // the second set is destroyed
            EXPECT_EQ(first.ElementCount(), 2);
            EXPECT_EQ(second.ElementCount(), 2);
        }
        // A Tess destroyed before tessellating still hands its pools back.
        const MeshPools* parked = MeshPools::Parked();
        {
            Tess abandoned;
            abandoned.AddContour(TessTest::ToPoints(TessTest::Rect(0, 0, 1, 1)));
            EXPECT_EQ(MeshPools::Parked(), nullptr);
        }
        EXPECT_EQ(MeshPools::Parked(), parked);
    });
}

}  // namespace
