// Input that float rounding makes inconsistent: the sweep ends with a result or one of the
// program's exceptions, never a hang or a broken mesh walk.

#include <gtest/gtest.h>

#include <string>

#include "render/tess/TessQueue.h"
#include "tests/render/tess/TessTestSupport.h"

namespace {

using namespace LibTessDotNet;
using MeshUtils::Edge;

std::vector<ContourPoint> Points(std::initializer_list<std::pair<float, float>> xy) {
    std::vector<ContourPoint> out;
    for (const auto& p : xy) out.push_back({p.first, p.second, 0.0f, 0});
    return out;
}

// Found by fuzzing: coordinates from 1e-42 to 1e30 in one fill once made the sweep
// walk a vertex ring, or a face loop, that never came back to its start.
TEST(SweepRobustness, ExtremeCoordinateRangesEndWithAResultOrAnException) {
    const std::vector<std::vector<std::vector<ContourPoint>>> inputs = {
        {Points({{-0x1.d7d6f8p+88f, -0x1.d7d7d6p+88f}, {-0x1.d7d7d6p+88f, 0x1.1fd7d6p-95f},
                 {-0x1.612f2ep-81f, 0x1.40012ep-55f}, {-0x1.b7b7b6p+56f, -0x1.b7b7b6p+56f},
                 {-0x1.2e61b6p-80f, 0x1.8p-140f}, {-0x1.b7b6p+56f, -0x1.b7b7b6p+56f},
                 {0x1.b7b7b6p-26f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}),
         Points({{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}})},
        {Points({{0x1.3a3be0p-69f, 0x1.3a3a3ap-69f}, {0x1.3a3a3ap-69f, 0x1.3a3a3ap-69f},
                 {0x1.b1e03ap-46f, 0x1.b1e030p-86f}, {0x1.242850p+65f, 0x1.c0c032p+65f},
                 {0x1.c0c0c0p+65f, 0x1.c0c0c0p-125f}, {-0x1.0p+97f, -0x1.0005e0p+71f},
                 {0x1.55b1e0p-79f, 0x1.29b1e0p-47f}, {-0x1.e1d028p+98f, 0x1.960004p-90f},
                 {0.0f, 0x1.28p-47f}, {-0x1.e1d028p+98f, -0x1.c60004p+98f},
                 {-0x1.3055b0p+97f, 0x1.5029b0p-87f}, {0x1.e1e1d0p-122f, 0.0f}, {0.0f, 0.0f}})},
    };
    const ContourOrientation orientations[] = {ContourOrientation::Keep, ContourOrientation::MakeAreaNonNegative};
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(i));
        Tess tess;
        tess.SkipZeroAreaFaces = i == 0;
        for (const auto& contour : inputs[i]) tess.AddContour(contour, orientations[i]);
        try {
            tess.Tessellate(WindingRule::Odd);
        } catch (const Exception& e) {
            SUCCEED() << e.what();
            continue;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not one of the program's exceptions: " << e.what();
            continue;
        }
        ASSERT_NE(tess.Elements(), nullptr);
        for (int32_t e : *tess.Elements()) {
            EXPECT_GE(e, 0);
            EXPECT_LT(e, tess.VertexCount());
        }
    }
}

TEST(SweepRobustness, AFaceLoopThatNeverReturnsToItsStartIsReportedNotWalkedForever) {
    MeshPools pools;
    MeshPoolsAtWorkScope atWork(&pools);
    Mesh mesh;
    Ref<Edge> a = mesh.NewLoopEdge();
    Ref<Edge> b = mesh.NewLoopEdge();
    // a's loop now leads into b's loop, which cycles without passing a again.
    a->sym->lnext = b;
    try {
        MeshUtils::VertexCount(a->lface);
        FAIL() << "no exception";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "The tessellator mesh is inconsistent.");
    }
    EXPECT_THROW(mesh.DeleteEdge(a), InvalidOperationException);
}

TEST(SweepRobustness, ARemovedDictionaryNodeCannotRelinkItsOldNeighbours) {
    std::vector<ActiveRegion> regions(3);
    EdgeDict dict([](Ref<ActiveRegion>, Ref<ActiveRegion>) { return true; });
    dict.Insert(&regions[0]);
    Ref<EdgeDict::Node> middle = dict.Insert(&regions[1]);
    dict.Insert(&regions[2]);
    dict.Remove(middle);
    EXPECT_THROW(dict.Remove(middle), LibTessDotNet::NullReferenceException);
    int count = 0;
    for (Ref<EdgeDict::Node> n = dict.Min(); !n->key.IsNull(); n = n->next) ++count;
    EXPECT_EQ(count, 2);
}

}  // namespace
