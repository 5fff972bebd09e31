#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/core/Exception.h"
#include "gfx/Mesh.h"
#include "render/shapes/MeshValidation.h"
#include "render/shapes/SwfMeshBuilder.h"

using Render::MeshScratch;
using Render::ShapeMesh;
using Render::ShapePaint;
using Render::ShapePaintKind;
using Render::SwfMeshBuilder;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// Fills the shared scratch by hand, as a build would leave it, while holding the lock.
class ScratchFixture : public testing::Test {
protected:
    void SetUp() override {
        s.positions.clear();
        s.colours.clear();
        s.uv2.clear();
        s.uv3.clear();
        s.useUv3 = false;
        s.indexLists.clear();
        s.paints.clear();
    }

    int32_t Vertex(float x, float y, float u = 0, float v = 0, float z = 0) {
        s.positions.push_back({x, y, z});
        s.colours.push_back({uint8_t(s.positions.size()), 0, 0, 255});
        s.uv2.push_back({u, v});
        return int32_t(s.positions.size()) - 1;
    }

    void List(std::vector<int32_t> indices, int32_t tag) {
        lists.push_back(std::make_unique<std::vector<int32_t>>(std::move(indices)));
        s.indexLists.push_back(lists.back().get());
        ShapePaint paint;
        paint.bitmapId = uint16_t(tag);
        s.paints.push_back(paint);
    }

    std::shared_ptr<ShapeMesh> Create(std::shared_ptr<ShapeMesh> reuse = nullptr, bool dynamic = false) {
        return SwfMeshBuilder::CreateShapeMesh(std::move(reuse), dynamic,
                                               [this](const std::string& m) { warnings.push_back(m); });
    }

    std::lock_guard<std::recursive_mutex> hold{SwfMeshBuilder::Lock()};
    MeshScratch& s = SwfMeshBuilder::Scratch();
    std::vector<std::unique_ptr<std::vector<int32_t>>> lists;
    std::vector<std::string> warnings;
};

}  // namespace

using MeshValidation = ScratchFixture;

TEST_F(MeshValidation, IndexWidthTurns32BitAbove65000Vertices) {
    for (const int32_t count : {65000, 65001}) {
        SetUp();
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < count; ++i) {
            Vertex(float(i % 300), float(i / 300));
            if (i + 2 < count) indices.insert(indices.end(), {i, i + 1, i + 2});
        }
        List(indices, 1);
        const auto mesh = Create();
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->mesh->GetIndexFormat(),
                  count > 65000 ? Gfx::IndexFormat::UInt32 : Gfx::IndexFormat::UInt16);
        EXPECT_EQ(mesh->mesh->GetVertexCount(), count);
    }
}

TEST_F(MeshValidation, BoundsAreCentreAndExtentsOfAllPositions) {
    Vertex(-10, 4);
    Vertex(30, 8);
    Vertex(0, -12);
    List({0, 1, 2}, 1);
    const auto mesh = Create();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->bounds.center.x, 10.0f);
    EXPECT_EQ(mesh->bounds.center.y, -2.0f);
    EXPECT_EQ(mesh->bounds.extents.x, 20.0f);
    EXPECT_EQ(mesh->bounds.extents.y, 10.0f);
    EXPECT_EQ(mesh->bounds, mesh->mesh->GetBounds());
    EXPECT_TRUE(warnings.empty());
}

TEST_F(MeshValidation, VertexValidityFollowsTheRepresentableRange) {
    struct Case {
        float x, y, z, u, v;
        bool valid;
    };
    const Case cases[] = {
        {2e18f, -2e18f, 0, 0, 0, true},
        {3e18f, 0, 0, 0, 0, false},
        {0, -3e18f, 0, 0, 0, false},
        {0, 0, 3e18f, 0, 0, false},
        {NaN, 0, 0, 0, 0, false},
        {0, Inf, 0, 0, 0, false},
        {0, 0, 0, 3e38f, -3e38f, true},
        {0, 0, 0, NaN, 0, false},
        {0, 0, 0, 0, -Inf, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << " " << k.y << " " << k.z << " " << k.u << " " << k.v);
        EXPECT_EQ(Render::IsValidMeshPosition({k.x, k.y, k.z}) && Render::IsValidMeshTexcoord(Render::Vector2{k.u, k.v}),
                  k.valid);
        EXPECT_EQ(Render::IsValidMeshPosition({k.x, k.y, k.z}) &&
                      Render::IsValidMeshTexcoord(Gfx::Vector3{k.u, k.v, 1.0f}),
                  k.valid);
    }
    EXPECT_FALSE(Render::IsValidMeshTexcoord(Gfx::Vector3{0, 0, NaN}));
}

TEST_F(MeshValidation, TriangleWithInvalidCoordinateIsDroppedWithItsUnusedVertices) {
    const int32_t a = Vertex(0, 0), b = Vertex(10, 0), c = Vertex(0, 10);
    const int32_t d = Vertex(50, 50), e = Vertex(60, 50, NaN, 0), f = Vertex(50, 60);
    List({a, b, c, d, e, f, a, c, f}, 1);
    const auto mesh = Create();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], SwfMeshBuilder::DroppedTrianglesMessage);
    // d and f stay (the last triangle uses f; d is used by nothing else, so it goes).
    const auto& v = mesh->mesh->GetVertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3], (Gfx::Vector3{50, 60, 0}));
    EXPECT_EQ(mesh->mesh->GetColors()[3].r, 6);  // f's colour moved with it
    EXPECT_EQ(mesh->mesh->GetSubmesh(0)->indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh->bounds.extents.x, 25.0f);
}

TEST_F(MeshValidation, ListLeftEmptyDisappearsWithItsPaint) {
    const int32_t a = Vertex(0, 0), b = Vertex(10, 0), c = Vertex(0, 10), bad = Vertex(Inf, 0);
    List({a, b, c}, 1);
    List({a, bad, c}, 2);
    List({c, b, a}, 3);
    const auto mesh = Create();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->paints.size(), 2u);
    EXPECT_EQ(mesh->paints[0].bitmapId, 1);
    EXPECT_EQ(mesh->paints[1].bitmapId, 3);
    ASSERT_EQ(mesh->mesh->GetSubMeshCount(), 2);
    EXPECT_EQ(mesh->mesh->GetSubmesh(1)->indices, (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(mesh->mesh->GetVertexCount(), 3);
}

TEST_F(MeshValidation, CompactionKeepsWholeTrianglesAndCountsOnlyThem) {
    for (int i = 0; i < 6; ++i) Vertex(float(i), float(i * i));
    const int32_t bad = Vertex(0, NaN);
    List({0, 1, 2, 3, 4, 5, 1}, 1);  // 7 indices: the seventh is discarded silently
    List({0, 1, bad, 2, 3, 4, 5, 9, 0}, 2);  // 9 is out of range
    Gfx::Bounds bounds;
    int64_t dropped = -1;
    ASSERT_TRUE(SwfMeshBuilder::ValidateAndCompact(bounds, dropped));
    EXPECT_EQ(dropped, 2);
    ASSERT_EQ(s.indexLists.size(), 2u);
    EXPECT_EQ(*s.indexLists[0], (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(*s.indexLists[1], (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(s.positions.size(), 6u);
    EXPECT_EQ(bounds.extents.y, 12.5f);
}

TEST_F(MeshValidation, MeshOfOnlyInvalidTrianglesIsNullAfterTheWarning) {
    Vertex(0, 0);
    Vertex(3e18f, 0);
    Vertex(0, 1);
    List({0, 1, 2}, 1);
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(warnings, (std::vector<std::string>{SwfMeshBuilder::DroppedTrianglesMessage}));
}

TEST_F(MeshValidation, MisalignedStreamsThrow) {
    const auto expectThrow = [&]() {
        try {
            Create();
            ADD_FAILURE() << "no exception";
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), SwfMeshBuilder::MisalignedMessage);
        }
    };
    Vertex(0, 0);
    Vertex(1, 0);
    Vertex(0, 1);
    List({0, 1, 2}, 1);
    s.colours.pop_back();
    expectThrow();
    s.colours.push_back({});
    s.paints.push_back({});
    expectThrow();
    s.paints.pop_back();
    s.useUv3 = true;  // uv3 stays empty
    expectThrow();
    s.useUv3 = false;
    EXPECT_TRUE(Create());
}

TEST_F(MeshValidation, NothingToUploadIsNull) {
    EXPECT_EQ(Create(), nullptr);
    Vertex(0, 0);
    EXPECT_EQ(Create(), nullptr);  // no index list
    EXPECT_TRUE(warnings.empty());
}

TEST_F(MeshValidation, ReusedShapeMeshKeepsItsIdentityOrIsEmptiedWhenRefused) {
    Vertex(0, 0);
    Vertex(1, 0);
    Vertex(0, 1);
    List({0, 1, 2}, 4);
    const auto first = Create(nullptr, true);
    ASSERT_TRUE(first);
    const Gfx::Mesh* meshObject = first->mesh.get();
    EXPECT_TRUE(meshObject->IsDynamic());
    EXPECT_EQ(meshObject->name, "VorbelinShape");

    Vertex(5, 5);
    s.indexLists[0]->insert(s.indexLists[0]->end(), {1, 2, 3});
    s.paints[0].bitmapId = 5;
    const auto again = Create(first, true);
    ASSERT_EQ(again, first);
    EXPECT_EQ(again->mesh.get(), meshObject);
    EXPECT_EQ(again->mesh->GetVertexCount(), 4);
    EXPECT_EQ(again->paints.at(0).bitmapId, 5);

    SwfMeshBuilder::SetInjectedUploadRefusals(1);
    EXPECT_EQ(Create(first, true), nullptr);
    EXPECT_EQ(first->mesh, nullptr);
    EXPECT_TRUE(first->paints.empty());
    EXPECT_EQ(warnings, (std::vector<std::string>{SwfMeshBuilder::RejectedUploadMessage}));
    // The next upload is accepted again, into a new Mesh.
    const auto fresh = Create(first, false);
    ASSERT_EQ(fresh, first);
    ASSERT_TRUE(fresh->mesh);
    EXPECT_FALSE(fresh->mesh->IsDynamic());
}
