#pragma once
// The leaf display object that shows one vector shape: a shape character, a morph shape
// character at the object's ratio, or the shape that script drawing builds. Bounds and
// hit tests answer from the exact edge geometry; renderers draw it through the mesh cache
// and read its ratio through GetRatio.

#include <cstdint>
#include <functional>
#include <memory>

#include "display/object/DisplayObject.h"

struct SwfShapeData;
class SwfMorphShapeCharacter;

// The motion-smoothing inputs a morph reads when it is drawn between two movie frames.
// Owned by the smoothing pass; a negative factor means "draw the script state".
struct ShapeMotionSmoothing {
    static inline float interpolationFactor = -1.0f;
    static inline bool smoothingEnabled = false;
    static inline uint64_t interpolationCount = 0;
    static inline uint8_t changedThisTick = 0;
};

class ShapeObject : public DisplayObject {
public:
    struct RatioHistory {
        // Display ticks start at 0, so "never recorded" needs a tick no frame can have.
        static constexpr uint64_t NeverRecorded = UINT64_MAX;
        uint64_t recordTick = NeverRecorded;
        uint64_t previousRecordTick = NeverRecorded;
        uint16_t recordedRatio = 0;
        uint16_t previousRecordedRatio = 0;
        const SwfMorphShapeCharacter* morphCharacter = nullptr;  // identity only
    };

    ShapeObject() = default;
    explicit ShapeObject(std::shared_ptr<SwfShapeData> data) : shapeData(std::move(data)) {}
    // Shows the morph; the shape data is the morph's start shape.
    explicit ShapeObject(std::shared_ptr<SwfMorphShapeCharacter> morph);

    void Trace(GcTracer& tracer) override;
    const char* TypeName() const override { return "ShapeObject"; }
    uint16_t GetRatio() const override;
    bool AcceptsPointer() const override { return false; }
    void NoteDrawn() override;
    DisplayRect GetBounds() override;
    DisplayRect GetRect() override;
    DisplayRect GetHitBounds() override;
    bool HitTestShape(const DisplayPoint& point, bool flag) override;
    void AdvanceFrame() override {}
    bool IsTimelineClip() const override { return false; }
    void OnRemoved() override {}

    // The placement ratio, not the drawn one.
    uint16_t GetCurrentRatio() const noexcept { return ratio; }

    std::shared_ptr<SwfShapeData> shapeData;
    std::shared_ptr<SwfMorphShapeCharacter> morphCharacter;
    // The drawing API adds 1 per replacement; 0 lets renderers share meshes by character id.
    int32_t revision = 0;
    // Set together by a script's shader fill; nothing here calls the callback.
    std::function<void()> paintCallback;
    GcObject* graphicsOwner = nullptr;
    std::unique_ptr<RatioHistory> ratioHistory;
    int32_t cachedHitRatio = -1;  // -1: nothing cached
    std::shared_ptr<SwfShapeData> cachedHitShape;

private:
    uint16_t InterpolateRatio(uint16_t from, uint16_t to) const;
};
