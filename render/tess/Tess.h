#pragma once
// Sweep-line polygon tessellator. Takes any number of contours (overlapping, touching or
// self-crossing), classifies every region of the plane by a winding rule and returns the
// inside as triangles, convex polygons or boundary contours.
//
// One Tess is used by one thread at a time. Its working storage comes from the calling
// thread's element pools, held from the first AddContour to the end of Tessellate.
// Every failure is an exception; afterwards the Tess is only good for destruction.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "render/tess/TessMesh.h"
#include "render/tess/TessQueue.h"

namespace LibTessDotNet {

struct ContourPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint64_t data = 0;  // opaque, carried from input to output
};
using ContourVertex = ContourPoint;

// Values outside the list are accepted here and rejected when the first region is classified.
enum class WindingRule : int32_t { Odd = 0, NonZero = 1, Positive = 2, Negative = 3, AbsGeqTwo = 4 };

enum class ElementKind : int32_t { Faces = 0, FacesWithNeighbours = 1, Outlines = 2 };
using ElementType = ElementKind;

enum class ContourOrientation : int32_t { Keep = 0, MakeAreaNonNegative = 1, MakeAreaNonPositive = 2 };

// (position, data of the four end points, their weights) -> data of a crossing vertex.
using CombineCallback = std::function<uint64_t(const std::array<float, 3>& position,
                                               const std::array<uint64_t, 4>& data,
                                               const std::array<float, 4>& weights)>;

class Tess {
public:
    Tess();
    ~Tess();
    Tess(const Tess&) = delete;
    Tess& operator=(const Tess&) = delete;

    // Direction of the s axis inside the projection plane.
    float SweepUnitX = 1.0f;
    float SweepDodaD = 0.0f;
    // Extent of the sentinel edges; input beyond it is not swept correctly.
    float SentinelCoord = 4e30f;
    bool SkipZeroAreaFaces = false;
    bool ReturnMeshToPools = false;

    // Adds one closed contour of the first count points.
    void AddContour(const std::vector<ContourPoint>& points, int32_t count,
                    ContourOrientation orientation = ContourOrientation::Keep);
    void AddContour(const std::vector<ContourPoint>& points,
                    ContourOrientation orientation = ContourOrientation::Keep);

    void Tessellate(WindingRule windingRule = WindingRule::Odd, ElementKind elementKind = ElementKind::Faces,
                    int32_t polySize = 3, CombineCallback combine = {});

    // Results of the last Tessellate; null (absent) until written.
    const std::vector<ContourPoint>* Vertices() const { return vertices_ ? &*vertices_ : nullptr; }
    int32_t VertexCount() const { return vertexCount_; }
    const std::vector<int32_t>* Elements() const { return elements_ ? &*elements_ : nullptr; }
    int32_t ElementCount() const { return elementCount_; }

    // The projection of the last Tessellate.
    const std::array<float, 3>& Normal() const { return normal_; }
    const std::array<float, 3>& SUnit() const { return sUnit_; }
    const std::array<float, 3>& TUnit() const { return tUnit_; }

private:
    using Vertex = MeshUtils::Vertex;
    using Face = MeshUtils::Face;
    using Edge = MeshUtils::Edge;
    using VertexRef = Ref<Vertex>;
    using FaceRef = Ref<Face>;
    using EdgeRef = Ref<Edge>;
    using RegionRef = Ref<ActiveRegion>;

    void Cleanup();

    // Projection.
    void ProjectToSweepPlane();
    void ComputeNormal();

    // Sweep.
    bool IsInside(int32_t n) const;
    bool RegionOrder(RegionRef r1, RegionRef r2);
    void ComputeInterior();
    void DropDegenerateEdges();
    void FillEventQueue();
    void DropTwoEdgeFaces();
    void InitEdgeDict();
    void AddSentinelEdge(float smin, float smax, float t);
    RegionRef NewRegion();
    static RegionRef RegionBelow(RegionRef r);
    static RegionRef RegionAbove(RegionRef r);
    RegionRef AddRegionBelow(RegionRef regAbove, EdgeRef eNewUp);
    void DeleteRegion(RegionRef r);
    void ComputeRegionWinding(RegionRef r);
    void ReplaceFixableEdge(RegionRef r, EdgeRef newEdge);
    void CloseRegion(RegionRef r);
    RegionRef TopRegionSameOrigin(RegionRef r);
    RegionRef TopRegionSameDest(RegionRef r);
    void ProcessEvent(VertexRef v);
    EdgeRef CloseLeftRegions(RegionRef regFirst, RegionRef regLast);
    void AddRightGoingEdges(RegionRef regUp, EdgeRef eFirst, EdgeRef eLast, EdgeRef eTopLeft, bool cleanUp);
    void JoinLeftVertex(VertexRef v);
    void JoinDegenerateLeftVertex(RegionRef regUp, VertexRef v);
    void JoinRightVertex(RegionRef regUp, EdgeRef eBottomLeft);
    void FixDirtyRegions(RegionRef regUp);
    bool CheckOriginOrder(RegionRef regUp);
    bool CheckDestOrder(RegionRef regUp);
    bool CheckCrossing(RegionRef regUp);
    void MakeCrossingData(VertexRef v, VertexRef orgUp, VertexRef dstUp, VertexRef orgLo, VertexRef dstLo);

    // Output.
    void TriangulateInside();
    void TriangulateMonotoneFace(FaceRef face);
    void KeepBoundaryEdges();
    void WriteFaces(ElementKind kind, int32_t polySize);
    void WriteOutlines();

    std::unique_ptr<Mesh> mesh_;
    std::array<float, 3> normal_{0.0f, 0.0f, 0.0f};
    std::array<float, 3> sUnit_{0.0f, 0.0f, 0.0f};
    std::array<float, 3> tUnit_{0.0f, 0.0f, 0.0f};
    int32_t windingRule_ = 0;
    Ref<EdgeDict> dict_;
    std::vector<std::unique_ptr<EdgeDict>> dictionaries_;
    std::unique_ptr<VertexQueue> queue_;
    VertexRef event_;
    CombineCallback combine_;

    std::optional<std::vector<ContourPoint>> vertices_;
    int32_t vertexCount_ = 0;
    std::optional<std::vector<int32_t>> elements_;
    int32_t elementCount_ = 0;

    std::unique_ptr<MeshPools> pools_;
    std::deque<ActiveRegion> regions_;  // stable addresses; cleared at the end of each tessellation
};

}  // namespace LibTessDotNet
