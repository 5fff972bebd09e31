#pragma once
// What the player asks of the display renderer of a movie (one per loaded movie, made by
// SWFPlayer::EnsureRenderer through the player's shell until the renderers land). Only
// the operations the player controller itself calls are here.

#include <cstdint>

class DisplayObject;

namespace Gfx {
class CommandBuffer;
struct RenderTargetIdentifier;
}  // namespace Gfx

// Motion-smoothing values shared by the player and the display renderer during one stage
// draw. The player writes the first group just before it hands the stage to the renderer
// (blendFraction is -1 outside a draw); the renderer writes the second. Main thread only.
struct SwfMotionSmoothing {
    // Written by the player.
    float blendFraction = -1.0f;
    // Squared distance in stage units beyond which an object's move is a jump, not motion.
    float jumpThreshold = 0.0f;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    bool pointerMoved = false;
    // Written by the renderer.
    bool inBetweenRedrawWanted = false;
    int64_t snapshotGeneration = 0;
    int32_t pendingCount = 0;
    int32_t interpolatedObjects = 0;

    // The process-wide values.
    static SwfMotionSmoothing& Current() {
        static SwfMotionSmoothing values;
        return values;
    }
};

// A rectangle in target pixels (floats: drawn bounds are not pixel-aligned).
struct SwfPixelBounds {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

class ISwfVmRenderer {
public:
    virtual ~ISwfVmRenderer() = default;
    // Drops the per-frame caches; called once more before the renderer is deleted.
    virtual void BeginFrame() = 0;
    virtual int32_t GetDrawCalls() const = 0;
    virtual int32_t GetDrawnObjects() const = 0;
    // Drawn bounds of the object in the pixels of a target of the given size; false when
    // the object draws nothing there.
    virtual bool QueryBounds(DisplayObject* object, int32_t targetWidth, int32_t targetHeight,
                             SwfPixelBounds& bounds) = 0;
    // Set by the renderer while motion smoothing wants in-between redraws.
    virtual bool WantsInBetweenRedraw() const { return SwfMotionSmoothing::Current().inBetweenRedrawWanted; }

    // ---- stage drawing (the player's DrawStage calls these in this order) ----
    // Anti-alias samples wanted for what the next draws produce.
    virtual void SetQuality(int32_t sampleCount) { (void)sampleCount; }
    // The scale the picture is at least drawn at; below 1 reads as 1.
    virtual void SetMinimumScale(float scale) { (void)scale; }
    virtual void SetHighQuality(bool on) { (void)on; }
    // Records the drawing of the object into target (width x height pixels, the viewport
    // and the stage projection already recorded by the caller) into buffer; nothing runs
    // until the caller executes the buffer.
    virtual void RenderToTarget(Gfx::CommandBuffer& buffer, DisplayObject* object,
                                const Gfx::RenderTargetIdentifier& target, int32_t width, int32_t height) {
        (void)buffer, (void)object, (void)target, (void)width, (void)height;
    }
};
