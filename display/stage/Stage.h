#pragma once
// The root of a movie's display list: the frame rectangle and its placement in
// the window (scale mode, alignment, device scale, zoom and pan), the keyboard
// focus with its listeners, and the drag that script starts.
//
// Threads: main thread only (the device scale is the one process-wide value).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/MulticastEvent.h"
#include "display/object/DisplayObjectContainer.h"

struct TextSelectionOverlay;
class TextFieldObject;

struct StageColor {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;
    bool operator==(const StageColor&) const = default;
};

// A window size in pixels.
struct StageSize {
    float width = 0;
    float height = 0;
};

// The drag that script started. `bounds` are twips in the target parent's space;
// the offsets (twips) keep the grab point under the pointer and are 0 with lockCenter.
class SwfDragState : public GcObject {
public:
    void Trace(GcTracer& tracer) override;

    DisplayObject* target = nullptr;
    uint8_t lockCenter = 0;
    uint8_t hasBounds = 0;
    DisplayRect bounds;
    float offsetX = 0;
    float offsetY = 0;
};

class Stage : public DisplayObjectContainer {
public:
    // Script scale modes.
    static constexpr int32_t ScaleShowAll = 0;
    static constexpr int32_t ScaleNoBorder = 1;
    static constexpr int32_t ScaleExactFit = 2;
    static constexpr int32_t ScaleNoScale = 3;

    // Alignment bits of `alignFlags` and `alignLetterFlags`.
    static constexpr uint8_t AlignLeft = 1;
    static constexpr uint8_t AlignTop = 2;
    static constexpr uint8_t AlignRight = 4;
    static constexpr uint8_t AlignBottom = 8;

    static constexpr float MinZoom = 1.0f;
    static constexpr float MaxZoom = 64.0f;

    Stage();
    ~Stage() override;

    // ---- overrides ----
    void Trace(GcTracer& tracer) override;
    const char* TypeName() const override { return "Stage"; }
    DisplayRect GetBounds() override { return GetVisibleBounds(); }
    void OnRemoved() override;

    // ---- device scale (published by the player) ----
    // An unset, non-positive or non-finite value reads as 1.
    static void PublishDeviceScale(double value, bool valid) noexcept;
    static double DeviceScale() noexcept;

    // ---- size and layout ----
    StageSize GetSize() const;
    float GetWidth() const;
    float GetHeight() const;
    void SetViewportSize(float width, float height);
    void UpdateLayout();
    void ZoomAt(float factor, const DisplayPoint& stagePoint, const DisplayPoint& windowPoint);
    // The mode that script text names: "noborder", "exactfit", "noscale" in any
    // case; anything else is show all.
    static int32_t ScaleModeFromString(std::u16string_view text);
    void SetScaleModeFromString(std::u16string_view text);
    void SetAlignFromString(std::u16string_view text);
    void SetAlign(int32_t value);
    std::u16string GetAlignString() const;
    bool FitsBitmapLimits(DisplayObject* object, double width, double height) const;
    bool TakeRenderRequest() noexcept;

    // ---- coordinate conversion: stage twips <-> window pixels ----
    DisplayPoint StageToWindow(const DisplayPoint& stagePoint) const;
    DisplayPoint WindowToStage(const DisplayPoint& windowPoint) const;
    DisplayRect GetVisibleBounds() const;

    // ---- focus ----
    DisplayObject* GetFocus() const noexcept { return focus; }
    bool SetFocus(DisplayObject* object, bool forced);
    void SetFocusFromKeyboard(bool fromKeyboard);
    bool ClearFocusWithin(DisplayObject* object);

    // ---- dragging (pointers in stage twips) ----
    void StartDrag(DisplayObject* target, bool lockCenter, bool hasBounds, const DisplayRect& bounds,
                   const DisplayPoint& pointer);
    void UpdateDrag(const DisplayPoint& pointer);
    void StopDrag();
    DisplayObject* FindDropTarget();
    // Top-down search below `container` for a visible leaf hit at `point`,
    // skipping `skipped` and everything inside it.
    static DisplayObject* FindObjectUnder(DisplayObjectContainer* container, const DisplayPoint& point,
                                          const DisplayObject* skipped);

    // ---- what classes above the stage supply ----
    // Commits the pending layout of `object` when it is a text field; other objects are left alone.
    static inline std::function<void(DisplayObject& object)> commitTextFieldLayout;
    // Stores a movie clip's drop target.
    static inline std::function<void(DisplayObject& clip, DisplayObject* dropTarget)> setClipDropTarget;

    // Fields, in the order of the shared layout. The runtime, the player and the
    // renderers read and write them directly; the operations above carry the rules.
    DisplayRect frameRect{0, 0, 0, 0};
    StageColor color;
    uint8_t hasMovieColor = 0;
    StageColor movieColor;
    StageColor scriptColor;
    uint8_t colorSetByScript = 0;
    int32_t scaleMode = ScaleShowAll;
    uint8_t alignOnlyWhenNoScale = 0;
    int32_t overrideScaleMode = 0;
    uint8_t overrideActive = 0;
    StageColor borderColor{0, 0, 0, 255};
    // Set when the bars around a scaled movie are not to be drawn.
    uint8_t letterboxOff = 0;
    float frameRate = 12.0f;
    MulticastEvent<> resizeListeners;
    uint8_t stageFocusRect = 1;
    // Answers 1 when the focus rectangle is to be drawn.
    std::function<int32_t()> focusRectCallback;
    std::function<int32_t(DisplayObject& object)> objectVersionQuery;
    uint8_t showDefaultContextMenu = 0;
    // Stage.showMenu of the AVM1 Stage: the player's own context-menu items.
    uint8_t showMenu = 1;
    // A display state that a script asked for and the host has not reported yet.
    std::optional<std::u16string> pendingDisplayState;
    uint8_t pendingFullScreen = 0;
    uint8_t pendingRequested = 0;
    std::function<bool(DisplayObject& clip)> buttonFilter;
    std::function<DisplayObject*(DisplayObject& clip)> buttonRemap;
    MulticastEvent<DisplayObject*, DisplayObject*> focusChangedListeners;
    MulticastEvent<DisplayObject*, DisplayObject*> focusChangedListeners2;
    MulticastEvent<DisplayObject*> focusLeavingListeners;
    uint8_t alignFlags = 0;
    int32_t alignValue = 0;
    uint8_t alignLetterFlags = 0;
    float viewportWidth = 0;
    float viewportHeight = 0;
    uint8_t hasViewport = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float offsetX = 0;
    float offsetY = 0;
    uint8_t renderRequested = 0;
    uint8_t sizeKnown = 0;
    float lastWidth = 0;
    float lastHeight = 0;
    DisplayObject* focus = nullptr;
    uint8_t focusFromKeyboard = 0;
    uint8_t focusRectShown = 0;
    float zoom = 1.0f;
    float zoomPointX = 0;
    float zoomPointY = 0;
    float panX = 0;
    float panY = 0;
    SwfDragState* dragState = nullptr;

    // Managed objects the runtime parks on the stage; traced with it.
    std::vector<GcObject*> keptAlive;
    // AVM2: objects the stage keeps apart from its children; drawn beneath them and
    // traced with the stage.
    std::vector<DisplayObject*> extraTopLevelObjects;
    // Installed by the runtime; released when the stage is removed.
    std::array<std::function<void()>, 4> runtimeCallbacks;
    // Set by the runtime: the selection and caret a text field shows, or null when it
    // shows none. Empty when nothing is selected anywhere.
    std::function<std::shared_ptr<const TextSelectionOverlay>(TextFieldObject& field)> textSelectionProvider;

private:
    bool FocusRectWanted() const;
    static void InstallHooks();
};
