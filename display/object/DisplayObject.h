#pragma once
// Base of every object on the display list: tree links, names and target paths,
// the local transform and its decomposition, the cached stage transforms, masks,
// visibility and the per-object settings that script reads and writes.
//
// Threads: an object belongs to the thread of the runtime that owns its tree.
// Only the name filters, the watched-name registry and the process counters
// below are shared between threads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/gc/GcObject.h"
#include "display/object/DisplayTypes.h"

class DisplayObjectContainer;
class MovieClip;
class ButtonObject;
class SwfCharacter;
struct SwfPerspectiveProjection;
struct Matrix4x4;
struct Scale9Mapping;
struct PerspectiveSettings;

class DisplayObject : public GcObject {
public:
    static constexpr int32_t DrawingShapeDepth = -16384;
    static constexpr int32_t ScriptDepthOffset = 16384;
    static constexpr size_t NameFilterWords = 4096;

    DisplayObject();
    ~DisplayObject() override;

    // ---- virtual interface (one table layout for every display class) ----
    void Trace(GcTracer& tracer) override;
    void Prefetch() const override {}
    virtual const char* TypeName() const = 0;
    virtual uint16_t GetRatio() const { return ratio; }
    virtual bool AcceptsPointer() const { return false; }
    virtual DisplayObjectContainer* AsContainer() { return nullptr; }
    virtual MovieClip* AsMovieClip() { return nullptr; }
    virtual ButtonObject* AsButton() { return nullptr; }
    virtual void NoteDrawn() {}
    virtual void Invalidate() { transformsDirty = 1; }
    // Local bounds including strokes.
    virtual DisplayRect GetBounds() = 0;
    virtual DisplayRect GetRect() { return GetBounds(); }
    virtual DisplayRect GetHitBounds() { return GetBounds(); }
    virtual DisplayRect GetStageBounds();
    virtual bool HitTestPoint(const DisplayPoint& point, bool flag);
    virtual bool HitTestShape(const DisplayPoint& point, bool flag);
    virtual bool HitTestPointer(const DisplayPoint& point, bool flag) { return HitTestShape(point, flag); }
    virtual bool HitTestAsMask(const DisplayPoint& point, bool flag) { return HitTestShape(point, flag); }
    virtual void AdvanceFrame() {}
    virtual bool IsTimelineClip() const { return false; }
    // A button's current state container (only it counts for the button's bounds).
    virtual DisplayObject* GetButtonStateContainer() { return nullptr; }
    // The root clip of its movie supplies the default perspective.
    virtual bool IsMovieRootClip() const { return false; }
    // Called before an object leaves the display list or is unloaded.
    virtual void OnRemoved() {}

    // ---- naming ----
    void SetName(const std::u16string& newName);
    void AssignName(const std::optional<std::u16string>& newName);
    static bool IsDefaultInstanceName(std::u16string_view text) noexcept;
    // A flag that turns 1 once any object is given `text` as its name; null when
    // the answer "no object has this name" cannot be cached. The flag lives as
    // long as the process.
    static std::atomic<uint8_t>* WatchName(std::u16string_view text);
    std::u16string GetTargetPath();
    const std::optional<std::u16string>& GetName() const noexcept { return name; }
    bool HasNonEmptyName() const noexcept { return name && !name->empty(); }

    // ---- tree ----
    DisplayObjectContainer* GetParent() const noexcept { return parent; }
    DisplayObject* GetRoot() noexcept;
    // The stage this object stands on, or null.
    DisplayObjectContainer* GetStage() noexcept;
    static void MarkTreeChanged(DisplayObject* object);
    bool IsClipLayer();
    bool IsUsedAsMask() const noexcept { return maskee && maskee->mask == this; }

    // ---- transforms ----
    const Matrix2D& GetMatrix() const noexcept { return matrix; }
    const ColorTransform& GetColorTransform() const noexcept { return colorTransform; }
    void SetMatrix(const Matrix2D& m);
    void SetMatrixKeepingDecomposition(const Matrix2D& m);
    void SetColorTransform(const ColorTransform& ct);
    void SetAlpha(float alphaMultiplier);
    void SetX(double pixels);
    void SetY(double pixels);
    void EnsureDecomposition();
    double GetRotation();
    double GetScaleXPercent();
    double GetScaleYPercent();
    float GetScaleX() { return static_cast<float>(GetScaleXPercent() / 100.0); }
    float GetScaleY() { return static_cast<float>(GetScaleYPercent() / 100.0); }
    void SetRotation(double degrees);
    void SetScaleX(double percent);
    void SetScaleY(double percent);
    void QuantizeMatrix();
    void SetOpaqueBackground(std::optional<uint32_t> color);
    void SetScrollRect(const std::optional<PixelRect>& rect);
    void SetScale9Grid(const std::optional<PixelRect>& rect);
    void SetBlendShader(std::shared_ptr<void> shader);
    void SetTransform3D(std::shared_ptr<void> state);

    // ---- cached stage transforms ----
    void UpdateStageTransforms();
    const Matrix2D& GetContentMatrix();
    const Matrix2D& GetConcatenatedMatrix();
    const ColorTransform& GetConcatenatedColorTransform();

    // ---- visibility and masks ----
    bool IsVisible() const noexcept { return visible != 0; }
    void SetVisible(bool value);
    DisplayObject* GetMask() const noexcept { return mask; }
    DisplayObject* GetMaskee() const noexcept { return maskee; }
    void SetMask(DisplayObject* newMask);

    // ---- geometry used by the hit tests ----
    static DisplayRect TransformRect(const DisplayRect& rect, const Matrix2D& m);
    static DisplayRect ComputeBounds(DisplayObject* object, const Matrix2D& m, bool withoutStrokes);
    bool StageToLocalChecked(const DisplayPoint& stagePoint, DisplayPoint& local);
    bool IsInsideScrollRect(const DisplayPoint& stagePoint);
    bool IsHittable(const DisplayPoint& stagePoint);
    bool HitTestPointerGuarded(const DisplayPoint& point, bool flag);
    // A null target means the stage.
    DisplayRect GetBoundsIn(DisplayObject* targetSpace);
    DisplayRect GetLocalBoundsOrScrollRect();
    DisplayRect GetLocalRectOrScrollRect();
    // Pixels: x, y, width, height.
    PixelRect GetPixelBounds(const Matrix2D* matrix = nullptr);
    float GetWidthPixels();
    float GetHeightPixels();
    double GetScriptWidth();
    double GetScriptHeight();
    void SetWidth(double pixels);
    void SetHeight(double pixels);
    // Frame space (content minus the scroll offset) <-> stage; twips.
    DisplayPoint LocalToGlobalRaw(const DisplayPoint& point);
    DisplayPoint LocalToGlobal(const DisplayPoint& point);
    DisplayPoint GlobalToLocalRaw(const DisplayPoint& stagePoint);
    // Content space; answered from the per-object cache inside a hit-test pass.
    DisplayPoint GlobalToLocal(const DisplayPoint& stagePoint);
    DisplayPoint GetLocalPointerPosition(const DisplayPoint& pointer);
    static bool GetScale9Mapping(DisplayObject* object, Scale9Mapping& mapping);
    // The hit-test pass open on this thread, 0 when none.
    static uint32_t CurrentHitTestPass() noexcept;

    // ---- 3D projection (matrices column-major, pixels) ----
    static bool HasMatrix3DInChain(const DisplayObject* object);
    static Matrix4x4 GetMatrix3DFloats(const DisplayObject* object);
    static bool FindPerspectiveProjection(DisplayObject* container, PerspectiveSettings& settings);
    static Matrix4x4 GetPerspectiveMatrix(DisplayObject* object);
    static Matrix4x4 GetProjectedMatrix(DisplayObject* object, bool includeOwnScrollRect);
    static DisplayPoint Local3DToGlobal(DisplayObject* object, double x, double y, double z);
    static DisplayPoint ProjectLocalPoint(DisplayObject* object, const DisplayPoint& local);
    static DisplayPoint UnprojectStagePoint(DisplayObject* object, const DisplayPoint& stagePoint);

    // ---- motion-smoothing history and the display tick ----
    static int64_t CurrentDisplayTick() noexcept;
    static int64_t LastFrameTick() noexcept;
    static void AdvanceDisplayTick(bool frameEnded);
    void RecordMatrixChange(const Matrix2D& oldMatrix);
    void RecordColorTransformChange(const ColorTransform& oldValue);
    void RecordScrollOffsetChange(const std::optional<PixelRect>& oldRect, const std::optional<PixelRect>& newRect);

    // ---- blend modes ----
    static constexpr int32_t BlendModeCount = 16;
    // "normal", "layer", ... by SWF number; null past the table.
    static const char* BlendModeName(uint8_t mode) noexcept;
    // The first mode of that name ("normal" gives 0), or -1.
    static int32_t BlendModeFromName(std::string_view modeName) noexcept;

    // ---- process-wide state ----
    static void NoteAvm2MachineStarted() noexcept;
    static void NoteAvm2MachineStopped() noexcept;
    static bool IsAvm2MachineRunning() noexcept;
    static int32_t ActiveMaskCount() noexcept;
    static bool BlendShaderUsed() noexcept;
    static uint64_t TreeVersionCounter() noexcept;

    static void Compose(const Matrix2D& inner, const Matrix2D& outer, Matrix2D& result) noexcept;
    static bool Invert(const Matrix2D& m, Matrix2D& result) noexcept;

    // Fields, in the order of the shared layout. Script bindings and the
    // renderers read and write them directly; the setters above carry the rules.
    GcObject* scriptState = nullptr;
    DisplayObjectContainer* parent = nullptr;
    uint64_t serial = 0;
    uint8_t isStage = 0;
    uint64_t treeVersion = 0;
    uint8_t nameFromTimeline = 0;
    int32_t depth = 0;
    uint8_t createdByTimeline = 0;
    uint8_t placedByScript = 0;
    GcObject* auxiliaryRef = nullptr;
    uint8_t swappedByScript = 0;
    std::shared_ptr<SwfCharacter> characterRef;
    uint16_t characterId = 0;
    int32_t movieId = 0;
    int32_t clipDepth = 0;
    uint8_t blendMode = 0;
    GcObject* blendShaderObject = nullptr;
    DisplayFilterList filters;
    uint8_t cacheAsBitmap = 0;
    uint8_t bitmapCacheActive = 0;
    uint16_t ratio = 0;
    uint8_t mouseEnabled = 1;
    uint8_t useHandCursor = 1;
    uint8_t mouseChildren = 1;
    uint8_t doubleClickEnabled = 0;
    int32_t tabIndex = 0;
    uint8_t hasTabIndex = 0;
    uint8_t tabEnabled = 0, hasTabEnabled = 0;
    uint8_t tabChildren = 0, hasTabChildren = 0;
    uint8_t focusRect = 0, hasFocusRect = 0;
    std::shared_ptr<SwfPerspectiveProjection> perspective;
    Matrix2D matrix;
    ColorTransform colorTransform;
    uint8_t visible = 1;
    std::optional<std::u16string> name;
    uint8_t nameIsGenerated = 0;
    Matrix2D contentMatrix;
    Matrix2D concatenatedMatrix;
    ColorTransform concatenatedColorTransform;
    uint8_t transformsDirty = 1;
    uint8_t decompositionValid = 0;
    double scaleXPercent = 100.0;
    double scaleYPercent = 100.0;
    double rotationDegrees = 0.0;
    double skewRadians = 0.0;
    uint8_t scriptMoved = 0;
    uint8_t matrixSetWhole = 0;
    uint32_t opaqueBackground = 0;
    uint8_t hasOpaqueBackground = 0;
    PixelRect scrollRect;
    uint8_t hasScrollRect = 0;
    PixelRect scale9Grid;
    uint8_t hasScale9Grid = 0;
    DisplayObject* mask = nullptr;
    DisplayObject* maskee = nullptr;
    std::shared_ptr<void> blendShader;
    std::shared_ptr<void> transform3D;
    int64_t matrixChangeTick = 0, previousMatrixChangeTick = 0;
    int64_t creationTick = 0;
    Matrix2D matrixAtChange, matrixAtPreviousChange;
    uint8_t scrollLockValid = 0, scrollLockCountX = 0, scrollLockCountY = 0;
    float scrollLockRefX = 0, scrollLockRefY = 0;
    int64_t scrollLockTick = 0;
    // Owned records of motion smoothing and of the point-conversion cache; their
    // owners give them a type and a deleter.
    std::unique_ptr<void, void (*)(void*)> scrollRectHistory{nullptr, nullptr};
    std::unique_ptr<void, void (*)(void*)> colorTransformHistory{nullptr, nullptr};
    std::unique_ptr<void, void (*)(void*)> globalToLocalCache{nullptr, nullptr};

    // The cached stage transforms were computed under this parent, at this
    // stamp of the parent's own cache; a fresh stamp is taken on every
    // recomputation. An ancestor's change thereby reaches every descendant, even
    // after the ancestor's own cache was brought up to date.
    DisplayObjectContainer* transformsParent = nullptr;
    uint64_t transformsParentStamp = 0;
    uint64_t transformsStamp = 0;

private:
    bool StageTransformsCurrent() const noexcept;
    void RecomputeStageTransforms();
};
