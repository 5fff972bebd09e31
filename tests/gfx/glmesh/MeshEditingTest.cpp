// Mesh editing: validation texts, dirty flags, bounds and statistics. No GL.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gfx/Mesh.h"
#include "host/log/Log.h"

namespace {

using namespace Gfx;

constexpr const char* kNegativeSubmesh = "Mesh.SetIndices: submesh index %d is negative.";
constexpr const char* kNotMultipleOf3 =
    "Mesh.SetTriangles: the number of supplied triangle indices must be a multiple of 3.";
constexpr const char* kSubmeshOutOfBounds = "Failed setting triangles. Submesh index is out of bounds (%d of %d).";
constexpr const char* kIndexOutOfBounds = "Failed setting triangles. Some indices are referencing out of bounds vertices.";
constexpr const char* kColorsOutOfBounds =
    "Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
constexpr const char* kUvOutOfBounds =
    "Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
constexpr const char* kUvChannel = "Mesh.SetUVs: channel %d is out of range (this backend keeps four).";

std::string CaptureLog(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

std::vector<Vector3> Line(int count)
{
    std::vector<Vector3> v;
    for (int i = 0; i < count; ++i) v.push_back(Vector3{float(i), float(2 * i), float(-i)});
    return v;
}

TEST(MeshEditing, ANewMeshHasOneEmptyTriangleSubmeshAndEverythingDirty)
{
    Mesh mesh;
    EXPECT_EQ(mesh.GetSubMeshCount(), 1);
    const Submesh* s = mesh.GetSubmesh(0);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->indices.empty());
    EXPECT_EQ(s->topology, MeshTopology::Triangles);
    EXPECT_EQ(s->baseVertex, 0);
    EXPECT_EQ(mesh.GetIndexFormat(), IndexFormat::UInt16);
    EXPECT_TRUE(mesh.IsReadable());
    EXPECT_FALSE(mesh.IsDynamic());
    EXPECT_FALSE(mesh.IsReleaseAfterUpload());
    EXPECT_TRUE(mesh.IsVerticesDirty() && mesh.IsIndicesDirty() && mesh.IsLayoutDirty());
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(mesh.GetVertexArrayName(), 0u);
    EXPECT_TRUE(mesh.name.empty());
    for (int location = 0; location < Mesh::AttributeCount; ++location) EXPECT_FALSE(mesh.IsAttributeEnabled(location));
}

struct IndexCase {
    const char* what;
    std::vector<int32_t> indices;
    MeshTopology topology;
    int32_t submesh;
    int32_t baseVertex;
    std::string message;  // empty: accepted
};

TEST(MeshEditing, SetIndicesChecksInOrderAndARejectedCallChangesNothing)
{
    const std::vector<IndexCase> cases = {
        {"negative submesh", {0, 1, 2}, MeshTopology::Triangles, -1, 0, Format(kNegativeSubmesh, -1)},
        {"negative submesh wins over the count rule", {0, 1}, MeshTopology::Triangles, -2, 0,
         Format(kNegativeSubmesh, -2)},
        {"four triangle indices", {0, 1, 2, 3}, MeshTopology::Triangles, 0, 0, kNotMultipleOf3},
        {"count rule wins over the submesh range", {0, 1, 2, 3}, MeshTopology::Triangles, 5, 0, kNotMultipleOf3},
        {"four quad indices", {0, 1, 2, 3}, MeshTopology::Quads, 0, 0, ""},
        {"two line indices", {0, 9}, MeshTopology::Lines, 0, 0, ""},
        {"submesh 1 of 1", {0, 1, 2}, MeshTopology::Triangles, 1, 0, Format(kSubmeshOutOfBounds, 1, 1)},
        {"index equal to the vertex count", {0, 1, 10}, MeshTopology::Triangles, 0, 0, kIndexOutOfBounds},
        {"negative index", {0, -1, 2}, MeshTopology::Triangles, 0, 0, kIndexOutOfBounds},
        {"base 2 with index 8", {0, 1, 8}, MeshTopology::Triangles, 0, 2, kIndexOutOfBounds},
        {"base 2 with index 7", {0, 1, 7}, MeshTopology::Triangles, 0, 2, ""},
        {"negative base reaching below vertex 0", {0, 1, 2}, MeshTopology::Triangles, 0, -1, kIndexOutOfBounds},
        {"negative base staying inside", {3, 4, 5}, MeshTopology::Triangles, 0, -3, ""},
        {"base that would overflow", {0, 1, 1}, MeshTopology::Triangles, 0, INT_MAX, kIndexOutOfBounds},
        {"empty list", {}, MeshTopology::Triangles, 0, 0, ""},
    };
    const std::vector<int32_t> before = {4, 5, 6};
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh;
        mesh.SetVertices(Line(10));
        mesh.SetIndices(before, MeshTopology::Lines, 0, false, 1);
        const std::string log =
            CaptureLog([&] { mesh.SetIndices(c.indices, c.topology, c.submesh, false, c.baseVertex); });
        const Submesh* s = mesh.GetSubmesh(0);
        ASSERT_NE(s, nullptr);
        if (c.message.empty()) {
            EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
            EXPECT_EQ(s->indices, c.indices);
            EXPECT_EQ(s->topology, c.topology);
            EXPECT_EQ(s->baseVertex, c.baseVertex);
        } else {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
            EXPECT_EQ(s->indices, before);
            EXPECT_EQ(s->topology, MeshTopology::Lines);
            EXPECT_EQ(s->baseVertex, 1);
        }
    }
}

TEST(MeshEditing, SetUVsRejectsChannelsOutsideZeroToThreeAndWrongSizes)
{
    Mesh mesh;
    mesh.SetVertices(Line(3));
    for (int channel : {4, -1, 100}) {
        const std::string log = CaptureLog([&] { mesh.SetUVs(channel, std::vector<Vector2>{{}, {}, {}}); });
        EXPECT_NE(log.find(Format(kUvChannel, channel)), std::string::npos) << log;
    }
    const std::string wrong = CaptureLog([&] { mesh.SetUVs(1, std::vector<Vector3>{{}, {}}); });
    EXPECT_NE(wrong.find(kUvOutOfBounds), std::string::npos) << wrong;
    EXPECT_EQ(mesh.GetUVDimension(1), 0);
    EXPECT_TRUE(mesh.GetUVs(1).empty());
}

TEST(MeshEditing, SetUVsWidensToFourComponentsAndRecordsTheDimension)
{
    Mesh mesh;
    mesh.SetVertices(Line(2));
    mesh.SetUVs(0, std::vector<Vector2>{{1, 2}, {3, 4}});
    mesh.SetUVs(3, std::vector<Vector3>{{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(mesh.GetUVDimension(0), 2);
    EXPECT_EQ(mesh.GetUVDimension(3), 3);
    EXPECT_EQ(mesh.GetUVs(0), (std::vector<Vector4>{{1, 2, 0, 0}, {3, 4, 0, 0}}));
    EXPECT_EQ(mesh.GetUVs(3), (std::vector<Vector4>{{1, 2, 3, 0}, {4, 5, 6, 0}}));
    mesh.SetUVs(0, std::vector<Vector2>{});
    EXPECT_EQ(mesh.GetUVDimension(0), 0);
    EXPECT_TRUE(mesh.GetUVs(0).empty());
}

TEST(MeshEditing, SetColorsRejectsAnotherSizeAndAnEmptyListRemovesThem)
{
    Mesh mesh;
    mesh.SetVertices(Line(3));
    const std::string log = CaptureLog([&] { mesh.SetColors({{1, 2, 3, 4}}); });
    EXPECT_NE(log.find(kColorsOutOfBounds), std::string::npos) << log;
    EXPECT_TRUE(mesh.GetColors().empty());
    const std::vector<Color32> colors = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    mesh.SetColors(colors);
    EXPECT_EQ(mesh.GetColors(), colors);
    mesh.SetColors({});
    EXPECT_TRUE(mesh.GetColors().empty());
}

TEST(MeshEditing, SetVerticesWithANewCountDropsColoursAndUVsOfTheOldSize)
{
    Mesh mesh;
    mesh.SetVertices(Line(3));
    mesh.SetColors({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
    mesh.SetUVs(0, std::vector<Vector2>{{}, {}, {}});
    mesh.SetUVs(2, std::vector<Vector3>{{}, {}, {}});

    mesh.SetVertices(Line(3));  // same count keeps them
    EXPECT_EQ(mesh.GetColors().size(), 3u);
    EXPECT_EQ(mesh.GetUVDimension(0), 2);
    EXPECT_EQ(mesh.GetUVDimension(2), 3);

    mesh.SetVertices(Line(4));
    EXPECT_TRUE(mesh.GetColors().empty());
    for (int channel = 0; channel < Mesh::UvChannelCount; ++channel) {
        EXPECT_TRUE(mesh.GetUVs(channel).empty());
        EXPECT_EQ(mesh.GetUVDimension(channel), 0);
    }
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    EXPECT_EQ(mesh.GetVertices(), Line(4));
}

TEST(MeshEditing, ClearKeepsSubmeshesAndTopologiesAndZeroesUvDimensionsOnlyWithoutKeepLayout)
{
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep layout" : "drop layout");
        Mesh mesh;
        mesh.SetVertices(Line(4));
        mesh.SetUVs(1, std::vector<Vector3>{{}, {}, {}, {}});
        mesh.SetSubMeshCount(2);
        mesh.SetIndices({0, 1, 2, 3}, MeshTopology::Quads, 1, true, 0);
        mesh.UploadMeshData(true);
        mesh.Clear(keep);
        EXPECT_EQ(mesh.GetSubMeshCount(), 2);
        EXPECT_EQ(mesh.GetSubmesh(1)->topology, MeshTopology::Quads);
        EXPECT_TRUE(mesh.GetSubmesh(1)->indices.empty());
        EXPECT_EQ(mesh.GetSubmesh(1)->bounds, Bounds{});
        EXPECT_EQ(mesh.GetUVDimension(1), keep ? 3 : 0);
        EXPECT_TRUE(mesh.GetUVs(1).empty());
        EXPECT_EQ(mesh.GetVertexCount(), 0);
        EXPECT_EQ(mesh.GetBounds(), Bounds{});
        EXPECT_TRUE(mesh.IsReadable());
        EXPECT_FALSE(mesh.IsReleaseAfterUpload());
        EXPECT_TRUE(mesh.IsVerticesDirty() && mesh.IsIndicesDirty() && mesh.IsLayoutDirty());
    }
}

TEST(MeshEditing, BoundsCoverAllPositionsAndEachSubmeshCoversItsOwnVertices)
{
    Mesh mesh;
    mesh.SetVertices(std::vector<Vector3>{{0, 0, 0}, {2, 4, 6}, {-2, 10, 1}});
    mesh.RecalculateBounds();
    EXPECT_EQ(mesh.GetBounds(), (Bounds{{0, 5, 3}, {2, 5, 3}}));

    mesh.SetSubMeshCount(2);
    mesh.SetIndices({0, 1}, MeshTopology::Lines, 0, false, 0);
    mesh.SetIndices({0, 1}, MeshTopology::Lines, 1, false, 1);
    EXPECT_EQ(mesh.GetSubmesh(0)->bounds, (Bounds{{1, 2, 3}, {1, 2, 3}}));
    EXPECT_EQ(mesh.GetSubmesh(1)->bounds, (Bounds{{0, 7, 3.5f}, {2, 3, 2.5f}}));

    Mesh two;
    two.SetVertices(std::vector<Vector3>{{0, 0, 0}, {2, 4, 6}});
    two.SetTriangles({0, 1, 1}, 0, true, 0);
    EXPECT_EQ(two.GetBounds(), (Bounds{{1, 2, 3}, {1, 2, 3}}));

    two.SetBounds(Bounds{{9, 9, 9}, {1, 1, 1}});
    two.SetVertices(std::vector<Vector3>{});
    two.RecalculateBounds();
    EXPECT_EQ(two.GetBounds(), Bounds{});
}

TEST(MeshEditing, SetSubMeshCountClampsNegativeCountsRefusesHugeOnesAndAddsEmptyTriangleSubmeshes)
{
    Mesh mesh;
    mesh.SetSubMeshCount(-3);
    EXPECT_EQ(mesh.GetSubMeshCount(), 0);
    EXPECT_EQ(mesh.GetSubmesh(0), nullptr);
    mesh.SetSubMeshCount(3);
    ASSERT_EQ(mesh.GetSubMeshCount(), 3);
    EXPECT_EQ(mesh.GetSubmesh(2)->topology, MeshTopology::Triangles);
    EXPECT_TRUE(mesh.GetSubmesh(2)->indices.empty());
    // A count that could only exhaust memory is refused.
    const std::string log = CaptureLog([&] { mesh.SetSubMeshCount(INT_MAX); });
    EXPECT_NE(log.find("Mesh.SetSubMeshCount: 2147483647 submeshes exceed the limit of 1048576."), std::string::npos)
        << log;
    EXPECT_EQ(mesh.GetSubMeshCount(), 3);
}

TEST(MeshEditing, UploadMeshDataTrueMakesTheMeshUnreadableAndSetVerticesReadableAgain)
{
    Mesh mesh;
    mesh.SetVertices(Line(3));
    mesh.UploadMeshData(false);
    EXPECT_TRUE(mesh.IsReadable());
    EXPECT_FALSE(mesh.IsReleaseAfterUpload());
    mesh.UploadMeshData(true);
    EXPECT_FALSE(mesh.IsReadable());
    EXPECT_TRUE(mesh.IsReleaseAfterUpload());
    EXPECT_EQ(mesh.GetVertexCount(), 3);  // positions still exist until an upload
    mesh.SetVertices(Line(2));
    EXPECT_TRUE(mesh.IsReadable());
    EXPECT_TRUE(mesh.IsReleaseAfterUpload());
}

TEST(MeshEditing, QuadsBecomeTwoTrianglesEachAndATrailingPartialQuadIsDropped)
{
    EXPECT_EQ(QuadsToTriangles({10, 11, 12, 13}), (std::vector<int32_t>{10, 11, 12, 10, 12, 13}));
    EXPECT_EQ(QuadsToTriangles({0, 1, 2, 3, 4, 5}), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(QuadsToTriangles({0, 1, 2, 3, 4, 5, 6, 7}),
              (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_TRUE(QuadsToTriangles({0, 1, 2}).empty());
    EXPECT_TRUE(QuadsToTriangles({}).empty());
}

TEST(MeshEditing, ColorToColor32ClampsScalesAndRoundsTiesToEven)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ((Color{-0.5f, 0, 1, 1.5f}.ToColor32()), (Color32{0, 0, 255, 255}));
    EXPECT_EQ((Color{nan, 0.2f, 0.5f, 1}.ToColor32()), (Color32{0, 51, 128, 255}));
    // A value whose product with 255 lands exactly on k + 0.5 for an even k rounds down to k.
    bool found = false;
    for (int k = 2; k < 254 && !found; k += 2) {
        float v = (static_cast<float>(k) + 0.5f) / 255.0f;
        if (v * 255.0f != static_cast<float>(k) + 0.5f) continue;
        found = true;
        EXPECT_EQ((Color{v, v, v, v}.ToColor32()), (Color32{uint8_t(k), uint8_t(k), uint8_t(k), uint8_t(k)}));
    }
    EXPECT_TRUE(found);
}

TEST(MeshEditing, LiveCountAndMemoryStatsFollowConstructionAndDestruction)
{
    uint64_t count0 = 0, cpu0 = 0, gpu0 = 0;
    Mesh::GetMemoryStats(count0, cpu0, gpu0);
    EXPECT_EQ(Mesh::GetLiveCount(), count0);
    {
        auto mesh = std::make_shared<Mesh>();
        mesh->SetVertices(Line(100));
        mesh->SetColors(std::vector<Color32>(100));
        mesh->SetTriangles(std::vector<int32_t>(30, 1), 0, false, 0);
        uint64_t count = 0, cpu = 0, gpu = 0;
        Mesh::GetMemoryStats(count, cpu, gpu);
        EXPECT_EQ(count, count0 + 1);
        EXPECT_GE(cpu, cpu0 + 100 * 12 + 100 * 4 + 30 * 4);
        EXPECT_EQ(gpu, gpu0);
    }
    EXPECT_EQ(Mesh::GetLiveCount(), count0);

    // Meshes made and destroyed on other threads while this one reads the statistics.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([] {
            for (int i = 0; i < 200; ++i) auto mesh = std::make_shared<Mesh>();
        });
    for (int i = 0; i < 200; ++i) {
        uint64_t count = 0, cpu = 0, gpu = 0;
        Mesh::GetMemoryStats(count, cpu, gpu);
        EXPECT_LE(count, count0 + 4);
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(Mesh::GetLiveCount(), count0);
}

}  // namespace
