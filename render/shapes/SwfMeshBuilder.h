#pragma once
// Turns one decoded shape into one ShapeMesh: vertices in pixels, one sub-mesh per paint,
// drawn in layer order (fills, then strokes, then triangle batches of each layer). All
// builds share one process-wide scratch and run one at a time under one recursive lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gfx/GfxTypes.h"
#include "render/shapes/ShapeGeometry.h"
#include "render/shapes/ShapeVector.h"
#include "render/shapes/StrokeTessellator.h"

struct SwfShapeData;
struct SwfFillStyle;
struct SwfGradient;

namespace Gfx {
class Mesh;
class Texture;
}  // namespace Gfx

namespace Render {

using Vector3 = Gfx::Vector3;

enum class ShapePaintKind : uint32_t { Solid = 0, Gradient = 1, Bitmap = 2 };

struct ShapePaint {
    ShapePaintKind kind = ShapePaintKind::Solid;
    std::shared_ptr<Gfx::Texture> texture;
    uint16_t bitmapId = 0;
    int32_t gradientKind = 0;  // 0 linear, 1 radial, 2 focal radial
    float focalPoint = 0.0f;
    int32_t spreadMode = 0;  // as stored: 0 pad, 1 reflect, 2 repeat
    bool smooth = false;
    bool repeat = false;
    bool perspective = false;  // three-component texture coordinates (u, v, t)
    bool stroke = false;

    // Whether triangles of `other` may join a sub-mesh drawn with this paint.
    bool Matches(const ShapePaint& other) const;
};

struct ShapeMesh {
    std::shared_ptr<Gfx::Mesh> mesh;
    std::vector<ShapePaint> paints;  // paint i draws sub-mesh i
    Gfx::Bounds bounds;              // pixels
    uint64_t chargedBytes = 0;

    void Clear();
};

// Texture sources owned by the caller; an empty one counts as answering null.
using BitmapProvider = std::function<std::shared_ptr<Gfx::Texture>(uint16_t bitmapId)>;
using GradientRampProvider = std::function<std::shared_ptr<Gfx::Texture>(const std::shared_ptr<SwfGradient>&)>;
// Receives the builder's warnings (Rendering category); an empty one drops them.
using MeshDiagnostics = std::function<void(const std::string& message)>;

// Triangles added by script drawing (drawTriangles), in twips.
struct MeshTriangleBatch {
    int32_t layer = 0;
    int32_t fillStyle = -1;
    std::vector<Vector2> vertices;
    std::vector<int32_t> indices;
    std::vector<Vector2> uvs;  // one per vertex, or unused
    std::vector<float> ts;     // one per uv when hasT
    bool hasT = false;
};

// Sort key of a stroke path: layer, then line style, then path position.
struct StrokeKey {
    int32_t layer = 0;
    uint64_t rest = 0;  // lineStyle << 21 | path
};

struct MeshScratch {
    std::vector<Vector3> positions;
    std::vector<Color32> colours;
    std::vector<Vector2> uv2;
    std::vector<Vector3> uv3;
    bool useUv3 = false;
    std::vector<std::vector<int32_t>*> indexLists;
    std::vector<ShapePaint> paints;
    int32_t lastFillPaint = -1;

    std::vector<std::unique_ptr<std::vector<int32_t>>> pool;
    size_t poolCursor = 0;

    std::vector<uint64_t> fillKeys;
    size_t fillKeyCount = 0;
    std::vector<StrokeKey> strokeKeys;
    size_t strokeKeyCount = 0;

    std::vector<Vector2> tessPoints;
    std::vector<int32_t> tessIndices;
    StrokeTessellator stroker;
    std::vector<Vector2> strokeVertices;

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float shear = 0.0f;
    float tolerancePixels = 0.1f;
    bool forceNonZero = false;

    // Compaction scratch.
    std::vector<uint8_t> valid;
    std::vector<int32_t> remap;

    // The build in progress.
    const SwfShapeData* shape = nullptr;
    const BitmapProvider* bitmaps = nullptr;
    const GradientRampProvider* gradients = nullptr;
};

class SwfMeshBuilder {
public:
    struct FillTessellation {
        std::vector<Vector2> positions;  // twips
        std::vector<int32_t> indices;
        bool ok = false;

        static std::shared_ptr<FillTessellation> Build(const FillPath& path);
    };

    struct PreparedShape {
        float tolerance = 0.0f;
        std::shared_ptr<ShapeGeometry> geometry;
        std::vector<std::shared_ptr<FillTessellation>> fillTessellations;
        int64_t memoryBytes = 0;

        // memoryBytes estimated from the geometry's paths and the tessellations held.
        static std::shared_ptr<PreparedShape> Create(std::shared_ptr<ShapeGeometry> geometry,
                                                     std::vector<std::shared_ptr<FillTessellation>> fillTessellations,
                                                     float tolerance);
    };

    // The geometry and fill tessellations of one shape, prepared one piece per Step on one
    // thread at a time (the main thread between frames). Shapes that cannot be prepared
    // (null, no records, triangle batches) are done from the start, without a result.
    struct SteppedPreparation {
        std::shared_ptr<SwfShapeData> shape;
        float tolerance = 0.0f;
        std::shared_ptr<ShapeGeometry> geometry;
        std::vector<std::shared_ptr<FillTessellation>> fillTessellations;  // one slot per fill path
        // (fill path index, weight), heaviest first, equal weights in path order.
        std::vector<std::pair<int32_t, int32_t>> workItems;
        int64_t next = 0;   // next work item
        int64_t total = 0;  // sum of all work item weights
        bool started = false;
        bool done = false;
        std::shared_ptr<PreparedShape> result;  // set when finished without failure

        SteppedPreparation(std::shared_ptr<SwfShapeData> shape, float tolerance);
        // First call: the geometry; then one fill per call. Nothing once done.
        void Step();
        // Share of the whole job (1) that the next Step takes: 0.2 for the geometry, the
        // rest spread by weight; 0 when done.
        double NextStepCost() const;
    };

    // Hardware facts that decide whether preparation may use worker threads.
    struct PreparationThreads {
        bool limitHelperCores = true;  // Threading::LimitHelperCores()
        unsigned hardwareThreads = 1;  // 0 counts as 1
        static PreparationThreads Current();
    };

    static constexpr const char* DroppedTrianglesMessage =
        "Non-finite or unrepresentable drawing triangles were omitted before GPU upload; valid triangles are "
        "retained.";
    static constexpr const char* RejectedUploadMessage =
        "The GPU rejected a shape mesh upload; no invalid draw commands were submitted.";
    static constexpr const char* MisalignedMessage = "Shape mesh vertex streams or paint tables are not aligned.";
    static constexpr const char* StillInvalidMessage = "Compacted mesh still contains invalid vertex data.";
    static constexpr int32_t LargeIndexThreshold = 65000;

    // Null when the shape yields no drawable triangles.
    static std::shared_ptr<ShapeMesh> Build(const SwfShapeData* shape, float tolerance, const BitmapProvider& bitmaps,
                                            const GradientRampProvider& gradients,
                                            std::shared_ptr<PreparedShape> prepared);
    static std::shared_ptr<ShapeMesh> BuildScaled(const SwfShapeData* shape, float tolerance,
                                                  const BitmapProvider& bitmaps, const GradientRampProvider& gradients,
                                                  std::shared_ptr<ShapeMesh> reuse, bool dynamic,
                                                  const MeshDiagnostics& diagnostics, float scaleX, float scaleY,
                                                  float shear, std::shared_ptr<PreparedShape> prepared);
    static std::shared_ptr<ShapeMesh> BuildWithOptions(const SwfShapeData* shape, float tolerance,
                                                       const BitmapProvider& bitmaps,
                                                       const GradientRampProvider& gradients,
                                                       std::shared_ptr<ShapeMesh> reuse, bool dynamic,
                                                       const MeshDiagnostics& diagnostics, float scaleX, float scaleY,
                                                       float shear, bool forceNonZero);
    // As BuildWithOptions, with script-drawn triangle batches drawn in their layers.
    static std::shared_ptr<ShapeMesh> BuildWithBatches(
        const SwfShapeData* shape, float tolerance, const BitmapProvider& bitmaps,
        const GradientRampProvider& gradients, const std::vector<std::shared_ptr<const MeshTriangleBatch>>& batches,
        std::shared_ptr<ShapeMesh> reuse, bool dynamic, const MeshDiagnostics& diagnostics);

    // One slot per fill path (null where left to the build), or empty when not worth it.
    static std::vector<std::shared_ptr<FillTessellation>> PrepareParallelFills(const ShapeGeometry* geometry,
                                                                               int32_t fillStyleCount);

    // Geometry and fill tessellations of many shapes, one slot per shape (null where nothing
    // was prepared; also where no tolerance is given). Parallel runs on worker threads and
    // gives nullopt, touching no shape, when they are not available. Takes no builder lock.
    static std::optional<std::vector<std::shared_ptr<PreparedShape>>> PrepareMany(
        const std::vector<std::shared_ptr<SwfShapeData>>& shapes, const std::vector<float>& tolerances,
        bool parallel);
    // As above with the thread facts given instead of the process's own.
    static std::optional<std::vector<std::shared_ptr<PreparedShape>>> PrepareMany(
        const std::vector<std::shared_ptr<SwfShapeData>>& shapes, const std::vector<float>& tolerances,
        bool parallel, const PreparationThreads& threads);
    // Extra threads allowed (VORBELIN_ALL_CORES) and more than one hardware thread.
    static bool ParallelPreparationAvailable();
    static bool ParallelPreparationAvailable(const PreparationThreads& threads);
    // Test hook: called before each geometry (fillPath -1) and each fill tessellation that
    // PrepareMany and SteppedPreparation run, possibly on worker threads; it may throw to
    // simulate a failure there. Set it only while no preparation runs; empty by default.
    using PreparationProbe = std::function<void(const SwfShapeData* shape, int32_t fillPath)>;
    static void SetPreparationProbe(PreparationProbe probe);

    static std::recursive_mutex& Lock();
    // Only while holding Lock().
    static MeshScratch& Scratch();

    // ---- the last stage (MeshValidation.cpp); under the lock, on Scratch() ----
    static std::shared_ptr<ShapeMesh> CreateShapeMesh(std::shared_ptr<ShapeMesh> reuse, bool dynamic,
                                                      const MeshDiagnostics& diagnostics);
    static bool ValidateAndCompact(Gfx::Bounds& bounds, int64_t& dropped);
    static void CompactInvalidVertices(int64_t& dropped);
    static bool ComputeBounds(Gfx::Bounds& bounds);
    // Test hook: makes the next CreateShapeMesh calls see a refused upload. Zero by default.
    static void SetInjectedUploadRefusals(int32_t count);

private:
    static std::shared_ptr<ShapeMesh> BuildScaledImpl(const SwfShapeData* shape, float tolerance,
                                                      const BitmapProvider& bitmaps,
                                                      const GradientRampProvider& gradients,
                                                      const std::vector<std::shared_ptr<const MeshTriangleBatch>>* batches,
                                                      std::shared_ptr<ShapeMesh> reuse, bool dynamic,
                                                      const MeshDiagnostics& diagnostics, float scaleX, float scaleY,
                                                      float shear, std::shared_ptr<PreparedShape> prepared);
    static std::shared_ptr<ShapeMesh> BuildLocked(const SwfShapeData* shape, float tolerance,
                                                  const BitmapProvider& bitmaps, const GradientRampProvider& gradients,
                                                  const std::vector<std::shared_ptr<const MeshTriangleBatch>>* batches,
                                                  std::shared_ptr<ShapeMesh> reuse, bool dynamic,
                                                  const MeshDiagnostics& diagnostics,
                                                  std::shared_ptr<PreparedShape> prepared);
    static void AppendFill(int32_t fillStyle, const std::vector<Vector2>& points, const std::vector<int32_t>& indices,
                           bool stroke);
    static void AppendFillWithStyle(const SwfFillStyle& style, const std::vector<Vector2>& points,
                                    const std::vector<int32_t>& indices, bool stroke);
    static void AppendStroke(const StrokePath& path);
    static void AppendTriangleBatch(const MeshTriangleBatch& batch, int32_t paintStart);
    static std::vector<int32_t>* AcquireIndexList(size_t capacity);
};

}  // namespace Render

// The renderers' names for the shared records.
namespace Rendering {
using Render::ShapeMesh;
using Render::ShapePaint;
using Render::ShapePaintKind;
}  // namespace Rendering
