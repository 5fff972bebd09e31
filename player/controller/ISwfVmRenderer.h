#pragma once
// What the player asks of the display renderer of a movie (one per loaded movie, made by
// SWFPlayer::EnsureRenderer through the player's shell until the renderers land). Only
// the operations the player controller itself calls are here.

#include <cstdint>

class DisplayObject;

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
    virtual bool WantsInBetweenRedraw() const { return false; }
};
