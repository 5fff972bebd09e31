#pragma once
// The per-movie store of built shape meshes. Every shape the display renderer draws is
// fetched here: shape characters, shape data chosen by the renderer (glyphs, buttons),
// morph shapes at a ratio and shapes drawn at a large scale. A shape is built once per
// rendering quality under a 64-bit key and reused for every instance and frame; a build
// that throws or yields nothing is remembered as failed and not retried until its
// quality cache is dropped.
//
// Threads: every entry runs on the main thread (builds take the mesh builder's lock).
// Background preparation only hands prepared shapes over through TakePreparedShape; the
// only members other threads touch are an AsyncShapeJob's result and the AheadShared
// record.
//
// The containers of background preparation, shape-ahead, between-frames building and
// the learned shape order are members here because the entries below read them; the
// steps that fill them are separate, and until they run the containers stay empty.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/core/Dictionary.h"
#include "display/bitmap/IDisposable.h"
#include "render/shapes/SwfMeshBuilder.h"

class SwfMovie;
class SwfDiagnostics;
class SwfShapeCharacter;
class SwfMorphShapeCharacter;
struct SwfShapeData;
class ShapeObject;

namespace Rendering {

class SwfTextureCache;

class SwfMeshCache : public IDisposable {
public:
    using PreparedShape = Render::SwfMeshBuilder::PreparedShape;
    using MeshBuilder = std::function<std::shared_ptr<ShapeMesh>()>;

    struct QualityCache {
        std::unordered_map<int64_t, std::shared_ptr<ShapeMesh>> meshes;  // never null values
        std::unordered_set<int64_t> failedKeys;
        uint64_t lastUse = 0;
    };

    // Shape-ahead's record shared with its worker thread.
    struct AheadShared {
        std::atomic<uint8_t> stop{0};
        std::atomic<uint8_t> done{0};
        std::atomic<float> tolerance{2.0f};
    };

    // One planned shape of shape-ahead. state: 0 waiting, 1 being prepared, 2 prepared,
    // 3 given up.
    struct AheadEntry {
        std::shared_ptr<SwfShapeCharacter> character;
        std::atomic<int32_t> state{0};
        bool leftToItsFrame = false;
        std::shared_ptr<PreparedShape> prepared;
        int64_t ownBytes = 0;
        std::mutex lock;
        std::condition_variable doneSignal;
        int64_t preparedBytes = 0;

        AheadEntry() = default;
        AheadEntry(const AheadEntry&) = delete;
        AheadEntry& operator=(const AheadEntry&) = delete;
        // Gives its prepared bytes back to PreparedShapeBytes.
        ~AheadEntry();
        // Claims a waiting entry (state 0 to 1), prepares it at the tolerance and publishes
        // the result (state 2). The edge counter grows by the shape's edge records. Answers
        // the bytes the entry now holds (own bytes, 48 per edge, plus the prepared shape's),
        // or -1 when the entry was not waiting. Any thread.
        int64_t Prepare(float tolerance, int64_t& edgeCounter);
    };

    // The shape-ahead worker thread's own references: it outlives a cache that stops it.
    struct ShapeAheadWorker {
        std::vector<std::shared_ptr<AheadEntry>> entries;
        std::shared_ptr<AheadShared> shared;
        int64_t byteCap = 0;
        bool log = false;
        // Prepares the entries in plan order until told to stop or the cap is reached.
        void Run();
    };

    // One planned shape prepared on the main thread a piece at a time, between frames.
    struct PreparationJob {
        std::shared_ptr<AheadEntry> entry;
        std::unique_ptr<Render::SwfMeshBuilder::SteppedPreparation> stepped;
        int64_t total = 0;        // nanoseconds spent in steps
        int64_t lastStepEnd = 0;  // clock when the last step ended, or when the job was made
    };

    // Background preparation of one shape. state: 0 waiting, 1 running, 2 done. Holds a
    // weak reference to itself so that its thread can keep it alive.
    struct AsyncShapeJob {
        std::weak_ptr<AsyncShapeJob> self;
        std::shared_ptr<SwfShapeData> shape;
        float tolerance = 0.0f;
        std::mutex lock;
        std::condition_variable doneSignal;
        std::atomic<int32_t> state{0};
        std::shared_ptr<PreparedShape> result;  // guarded by lock

        static std::shared_ptr<AsyncShapeJob> Make(std::shared_ptr<SwfShapeData> shape, float tolerance);
        // Runs Run on a detached thread; when no thread can be made the job stays waiting
        // and whoever takes it runs it.
        void Start();
        // Prepares the shape unless another thread has claimed the job.
        void Run();
        // Runs the job here when nobody has, waits for it to finish and gives its result.
        std::shared_ptr<PreparedShape> TakeResult();
    };

    // The cached mesh of a script-drawn shape; its mesh is retired when the entry dies.
    struct DynamicEntry {
        int32_t xBucket = 0;
        int32_t yBucket = 0;
        int32_t shearBucket = 0;
        bool forceNonZero = false;
        int32_t drawingVersion = 0;
        std::shared_ptr<ShapeMesh> mesh;
        // The graphics the mesh was built from: a new object at the same address never
        // inherits a dead object's mesh.
        std::weak_ptr<SwfShapeData> source;

        DynamicEntry() = default;
        DynamicEntry(const DynamicEntry&) = delete;
        DynamicEntry& operator=(const DynamicEntry&) = delete;
        ~DynamicEntry();
    };

    struct ScaledPrefetchRequest {
        std::shared_ptr<SwfShapeData> shape;
        int64_t key = 0;
        float tolerance = 0.0f;
    };

    // Key forms this cache makes; renderer-chosen definition keys must avoid them.
    static constexpr int64_t MorphKeyBit = 0x20000;
    static constexpr int64_t ScaledKeyBit = 0x10000;
    // A shear bucket of this value stands for "no shear known" (built with a NaN shear).
    static constexpr int32_t UnknownShearBucket = 64;
    static constexpr int32_t MaxScaleBucket = 16;
    static constexpr int32_t MaxShearBucket = 7;
    static constexpr float MinScaledTolerance = 0.25f;
    // Builds that take this long are logged when the prefetch log is on.
    static constexpr double SlowBuildMilliseconds = 2.0;

    static constexpr const char* BuildFailedMessage = "Mesh build failed for key ";

    SwfMeshCache(std::shared_ptr<SwfMovie> movie, SwfTextureCache* textureCache,
                 std::shared_ptr<SwfDiagnostics> diagnostics, int32_t qualityCode);
    ~SwfMeshCache() override;
    SwfMeshCache(const SwfMeshCache&) = delete;
    SwfMeshCache& operator=(const SwfMeshCache&) = delete;

    // ---- keys and quality table ----
    static int64_t ShapeKey(uint16_t characterId) noexcept { return int64_t(characterId) << 32; }
    static int64_t MorphKey(uint16_t characterId, uint16_t ratio) noexcept {
        return ShapeKey(characterId) | MorphKeyBit | int64_t(ratio);
    }
    // Buckets outside their ranges are clamped so that they cannot spill into other bits.
    static int64_t ScaledKey(uint16_t characterId, int32_t xBucket, int32_t yBucket, int32_t shearBucket) noexcept;
    // The cache code and flattening tolerance (twips) of a quality code.
    static int32_t CacheCodeFor(int32_t qualityCode) noexcept;
    static float ToleranceFor(int32_t qualityCode) noexcept;

    // ---- mesh entries (main thread); null when there is nothing to draw ----
    std::shared_ptr<ShapeMesh> GetShapeMesh(const std::shared_ptr<SwfShapeCharacter>& character);
    std::shared_ptr<ShapeMesh> BuildShapeMesh(const std::shared_ptr<SwfShapeCharacter>& character, int64_t key);
    std::shared_ptr<ShapeMesh> BuildDefinitionMesh(const std::shared_ptr<SwfShapeData>& shape, int64_t key);
    std::shared_ptr<ShapeMesh> BuildMorphMesh(const std::shared_ptr<SwfMorphShapeCharacter>& morph, uint16_t ratio);
    bool HasMorphMesh(const std::shared_ptr<SwfMorphShapeCharacter>& morph, uint16_t ratio) const;
    std::shared_ptr<ShapeMesh> GetScaledShapeMesh(const std::shared_ptr<SwfShapeData>& shape, uint16_t characterId,
                                                  int32_t xBucket, int32_t yBucket, int32_t shearBucket);
    std::shared_ptr<ShapeMesh> BuildScaledShapeMesh(const std::shared_ptr<SwfShapeData>& shape, int64_t key,
                                                    int32_t xBucket, int32_t yBucket, int32_t shearBucket);
    // The mesh of a script-drawn shape, kept per object and rebuilt when its graphics
    // revision, a bucket or the mask flag changes; null without shape data. A mask is
    // built with the non-zero rule.
    std::shared_ptr<ShapeMesh> GetDynamicShapeMesh(ShapeObject& shape, int32_t xBucket, int32_t yBucket,
                                                   int32_t shearBucket, bool mask);

    // ---- quality and life ----
    void SetQuality(int32_t qualityCode);
    void Dispose() override;
    // The lookup-or-build step of every entry; null without a current quality cache.
    std::shared_ptr<ShapeMesh> GetOrBuild(int64_t key, const MeshBuilder& builder);
    // The shape background work prepared for a character, handed over once; null when none.
    std::shared_ptr<PreparedShape> TakePreparedShape(uint16_t characterId);
    Render::BitmapProvider BitmapProvider();
    Render::GradientRampProvider GradientRampProvider();
    void ClearQualityCaches();
    // Clears the meshes of dropped script-drawn entries; main thread.
    static void DrainRetiredMeshes();

    // ---- background preparation ----
    // False without a current quality cache, or when the shape is cached or failed at this
    // quality, prefetched, or has an asynchronous job.
    bool NeedsShape(uint16_t characterId) const;
    // Starts an asynchronous job for a large shape (64 edge records or more, no triangle
    // batches) when VORBELIN_ASYNC_SHAPES is exactly "1", worker threads are allowed, the
    // shape is needed and shape-ahead will not deliver it. At most MaxAsyncJobs are kept.
    void RequestAsyncShape(const std::shared_ptr<SwfShapeCharacter>& character);

    // ---- shape-ahead ----
    // Plans every shape of AheadMinEdges or more in definition order and prepares the plan
    // on a worker thread when worker threads are allowed; otherwise the plan waits for the
    // between-frames preparation. Once per cache; nothing when VORBELIN_SHAPE_AHEAD is
    // exactly "0" (read once).
    void StartShapeAhead();
    // Whether a build of the shape will get a prepared shape from shape-ahead. An entry
    // still waiting is given up (built from nothing), and so is one prepared at another
    // tolerance.
    bool AheadWillDeliver(uint16_t characterId);
    static bool ShapeAheadSwitchedOn();
    // Bytes held by prepared shapes of all living ahead entries (the memory log's "MB shapes").
    static std::atomic<int64_t>& PreparedShapeBytes();

    // ---- shape-ahead hand-over ----
    std::shared_ptr<PreparedShape> TakeAheadResult(uint16_t characterId);
    void StopShapeAhead();

    // ---- between frames (main thread; deadlines in MonotonicNanoseconds) ----
    // All between-frames work of the cache, once per frame: a due save of the learned
    // order, shape preparation (without a worker) and mesh building, within the deadline.
    void BetweenFrames(int64_t deadline, bool allowOverrun);
    // Prepares planned shapes in plan order while the deadline allows: small ones whole,
    // medium ones as stepped jobs, huge ones deferred to a second pass and then left to
    // their first draw. Never starts a piece it expects to miss the deadline.
    void PrepareAheadBetweenFrames(int64_t deadline, bool allowOverrun);
    // Steps the current job; true when the job slot was freed (finished or suspended).
    // `first`: nothing ran yet in this call, so one step may overrun when allowed.
    bool StepPreparationJob(int64_t deadline, bool allowOverrun, bool first);
    // Makes a stepped job of a claimed entry (state 1) at the cache's tolerance.
    std::unique_ptr<PreparationJob> MakePreparationJob(const std::shared_ptr<AheadEntry>& entry, int64_t now);
    void FinishPreparationJob(PreparationJob& job);
    // Runs the entry's current or suspended job to its end at once.
    void CompletePreparationJobFor(const std::shared_ptr<AheadEntry>& entry);
    // Builds and uploads the meshes of prepared shapes in plan order while the deadline
    // and the held-bytes cap allow.
    void BuildMeshesBetweenFrames(int64_t deadline);
    // The clock of all between-frames work: MonotonicNanoseconds, unless a test replaced
    // it for its own thread (an empty function restores it).
    static int64_t Now();
    static void SetThreadClock(std::function<int64_t()> clock);
    // Process-wide cost estimates learned as the work goes, main thread only: preparation
    // nanoseconds per edge (2500 until positive) and build nanoseconds per KiB (4000).
    static int64_t& PrepareNsPerEdge();
    static int64_t& BuildNsPerKilobyte();
    // Rises fast, falls slowly: the sample clamped to its bounds, then averaged in.
    static int64_t UpdatedEstimate(int64_t old, int64_t sample, int64_t low, int64_t high) noexcept;

    // ---- learned shape order ----
    // "<folder>/<content hash as 16 hex digits>.txt"; the folder is VORBELIN_SHAPE_ORDER_DIR
    // when set and not empty, else the temporary folder + "/vorbelin-shapes". Empty when the
    // movie has no bytes or there is no folder.
    std::string ShapeOrderPath() const;
    // Reads the learned order of an earlier run. A missing, unreadable or malformed file
    // leaves the order empty; bad lines and ids above 65535 are skipped.
    void LoadShapeOrder();
    // The ids of an order file's text, first occurrence of each, at most MaxLearnedIds;
    // nothing when the text does not begin with the header.
    static std::optional<std::vector<uint16_t>> ParseShapeOrder(std::string_view text);
    // The file's text for these ids: the header, then one id a line.
    static std::string FormatShapeOrder(const std::vector<uint16_t>& ids);
    // Writes the order when it holds ids the file lacks, replacing the file atomically.
    void SaveShapeOrder();
    // The host's temporary folder, stored by the application at start-up (empty: none).
    static void SetTempFolder(std::string folder);
    static std::string TempFolder();

    int32_t CurrentQualityCode() const noexcept { return currentQualityCode; }
    float Tolerance() const noexcept { return tolerance; }
    bool IsInitialised() const noexcept { return initialised; }
    const std::shared_ptr<QualityCache>& CurrentQualityCache() const noexcept { return currentQualityCache; }

    // ==== members ====
    std::shared_ptr<SwfMovie> movie;
    SwfTextureCache* textureCache = nullptr;  // not owned
    std::shared_ptr<SwfDiagnostics> diagnostics;
    Dictionary<int32_t, std::shared_ptr<QualityCache>> qualityCaches;
    std::shared_ptr<QualityCache> currentQualityCache;
    int32_t currentQualityCode = 0;
    bool initialised = false;
    uint64_t useCounter = 0;
    float tolerance = 2.0f;

    // Prefetch.
    std::unordered_map<uint16_t, std::shared_ptr<PreparedShape>> prefetchedShapes;
    std::vector<std::shared_ptr<SwfShapeCharacter>> prefetchRequests;
    std::unordered_map<int64_t, std::shared_ptr<PreparedShape>> prefetchedScaledShapes;
    std::vector<ScaledPrefetchRequest> scaledPrefetchRequests;

    // Script-drawn shapes by shape object. Nothing fills it until script-drawn meshes are
    // built here; that step keys it weakly so that an entry dies with its shape object.
    std::unordered_map<const void*, std::shared_ptr<DynamicEntry>> dynamicEntries;
    // Entries whose graphics are gone are dropped when the map reaches this size.
    size_t dynamicPruneAt = 64;

    // Asynchronous jobs and the order they were made in.
    std::unordered_map<uint16_t, std::shared_ptr<AsyncShapeJob>> asyncJobs;
    std::deque<uint16_t> asyncJobOrder;

    // Shape-ahead.
    std::unordered_map<uint16_t, std::shared_ptr<AheadEntry>> aheadEntries;
    std::shared_ptr<AheadShared> aheadShared;
    std::vector<std::shared_ptr<AheadEntry>> preparationList;
    uint64_t preparationCursor = 0;
    int64_t preparationBytes = 0;
    int64_t preparationByteCap = 0;
    std::vector<std::shared_ptr<AheadEntry>> deferredList;
    bool secondPass = false;
    int64_t aheadStartTime = 0;
    int64_t aheadEdgesLeft = 0;
    int32_t aheadPreparedCount = 0;
    int32_t aheadLeftCount = 0;
    std::unique_ptr<PreparationJob> currentJob;
    std::unordered_map<uint16_t, std::unique_ptr<PreparationJob>> suspendedJobs;

    // Between-frames mesh building.
    std::vector<std::shared_ptr<AheadEntry>> meshList;
    uint64_t meshCursor = 0;
    int64_t heldBytes = 0;
    int64_t byteCap = 12582912;
    int64_t pendingBytes = 0;
    bool workerStarted = false;
    bool building = false;
    int32_t builtCount = 0;

    // Learned shape order.
    std::string orderFilePath;
    std::vector<uint16_t> orderList;
    std::unordered_set<uint16_t> seenIds;
    int64_t savedCount = 0;
    int64_t lastSaveTime = 0;

    // Shape-ahead plans shapes of at least this many edges; memory held by prepared shapes
    // before their first draw stays under the cap (12 MiB).
    static constexpr int32_t AheadMinEdges = 16;
    static constexpr int64_t AheadByteCap = 12582912;
    // Bytes counted per edge record of a planned shape.
    static constexpr int64_t AheadBytesPerEdge = 48;
    // Asynchronous jobs only pay for shapes this large; older jobs are dropped past the limit.
    static constexpr int32_t AsyncMinEdges = 64;
    static constexpr size_t MaxAsyncJobs = 16;

    static constexpr size_t MaxLearnedIds = 4096;
    static constexpr int32_t LearnedOrderMinEdges = 16;
    static constexpr const char* ShapeOrderHeader = "vorbelin shape order 1";
    static constexpr size_t ShapeOrderHeaderLength = 22;
    // A full order file is some 30 KiB; reading stops here, whatever the file holds.
    static constexpr size_t MaxShapeOrderFileBytes = 1 << 20;
    static constexpr int64_t ShapeOrderSaveIntervalNs = 4000000000;
    static constexpr int64_t ShapeOrderSaveLeastLeftNs = 3000000;

    // Between-frames limits (nanoseconds).
    static constexpr int64_t LeastTimeLeftNs = 100000;
    static constexpr int64_t SmallPreparationNs = 10000000;
    static constexpr int64_t HugePreparationNs = 160000000;
    static constexpr int64_t MostOverrunStepNs = 40000000;
    static constexpr int64_t OverrunLeastLeftNs = 5000000;
    static constexpr int64_t SuspendJobAfterNs = 2000000000;
    static constexpr int64_t MostBuildNs = 13333333;
    static constexpr int64_t DefaultPrepareNsPerEdge = 2500;
    static constexpr int64_t DefaultBuildNsPerKilobyte = 4000;
};

}  // namespace Rendering
