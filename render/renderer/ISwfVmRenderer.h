#pragma once
// What the player asks of the display renderer of a movie: one renderer per running
// movie, made by SWFPlayer::EnsureRenderer, driven once per frame (the whole stage) and
// on demand (one object into a bitmap, bounds). The renderer only records commands; the
// caller executes them.

#include <cstdint>

#include "display/bitmap/IDisposable.h"
#include "display/object/DisplayTypes.h"
#include "gfx/Matrix4x4.h"
#include "render/renderer/FilterResources.h"

class DisplayObject;
class Stage;
class SwfBitmapSurface;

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

namespace Rendering {

class ISwfVmRenderer : public IDisposable {
public:
    // Calls Dispose (in the implementations' destructors).
    ~ISwfVmRenderer() override = default;
    // Releases caches and graphics resources; afterwards nothing is drawn.
    void Dispose() override = 0;
    // Draws and objects of the last render operation.
    virtual int32_t GetDrawCount() const = 0;
    virtual int32_t GetObjectCount() const = 0;
    virtual int32_t GetMsaaSamples() const = 0;
    // Stores and answers the request limited to 1, 2, 4 or 8 and the device.
    virtual int32_t SetMsaaSamples(int32_t requested) = 0;
    virtual bool GetAdvancedText() const = 0;
    virtual void SetAdvancedText(bool value) = 0;
    // Stores and answers max(1, scale).
    virtual float SetSupersampleScale(float scale) = 0;
    // The whole stage for one frame into a target of width x height pixels.
    virtual void RenderStage(Gfx::CommandBuffer* commands, Stage* stage, const Gfx::RenderTargetIdentifier& target,
                             int32_t width, int32_t height) = 0;
    // One object and its subtree into a target, without the object's own matrix, colour
    // transform and blend mode (as BitmapData.draw asks); matrix maps the object's space
    // to the target's pixels.
    virtual void RenderToTarget(Gfx::CommandBuffer* commands, DisplayObject* object, const Matrix4x4& matrix,
                                const ColorTransform& transform, const Gfx::RenderTargetIdentifier& target,
                                int32_t width, int32_t height) = 0;
    // Whether the subtree shows the surface (then a draw into it must copy it first).
    virtual bool ReferencesSurface(DisplayObject* object, SwfBitmapSurface* surface) = 0;
    // Rendered bounds of the object under matrix in target pixels; false when it has none.
    virtual bool QueryBounds(DisplayObject* object, const Matrix4x4& matrix, FilterRect& out) = 0;
};

}  // namespace Rendering
