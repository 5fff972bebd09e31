#pragma once
// The leaf display object that shows one picture: a bitmap character of the movie, a
// script's BitmapData (a SwfBitmapSurface) or a decoded image texture. It holds how the
// picture is sampled (smoothing) and aligned to whole pixels (pixel snapping); renderers
// draw it as one textured rectangle of the picture's size.
//
// At most one source is set in practice: the script setters that attach a surface clear
// the character and the texture, and attaching nothing clears all three.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "display/object/DisplayObject.h"
#include "gfx/Matrix4x4.h"

namespace Gfx {
class Texture2D;
}
class SwfBitmapCharacter;
class SwfBitmapSurface;

// Values of BitmapObject::pixelSnapping.
struct PixelSnapping {
    enum : uint8_t { Never = 0, Always = 1, Auto = 2 };
};

class BitmapObject : public DisplayObject {
public:
    // A managed object with the creation defaults.
    static BitmapObject* Create();
    // Timeline placement of a bitmap character: smoothed, except in ActionScript 3 movies.
    static BitmapObject* CreateForCharacter(std::shared_ptr<SwfBitmapCharacter> character, bool actionScript3Movie);
    // The runtime's image loader: transparent says whether the image has transparency.
    static BitmapObject* CreateForImage(std::shared_ptr<Gfx::Texture2D> image, bool transparent);
    // The AVM2 Bitmap constructor: no source until bitmapData is set, unsmoothed.
    static BitmapObject* CreateForScript();

    const char* TypeName() const override { return "BitmapObject"; }
    bool AcceptsPointer() const override { return false; }
    // The picture rectangle; transparent pixels hit as well (the base test).
    DisplayRect GetBounds() override;
    void AdvanceFrame() override {}
    bool IsTimelineClip() const override { return false; }
    void OnRemoved() override {}

    // The picture's size in pixels: from the character, else the surface, else the texture.
    int32_t PictureWidth() const;
    int32_t PictureHeight() const;

    // The AVM2 bitmapData setter: the surface becomes the source; null clears all three.
    void SetSurface(std::shared_ptr<SwfBitmapSurface> newSurface);
    // AVM1 attachBitmap: the surface as source; smoothing false and pixel snapping auto
    // when the argument is absent; a snapping name other than "never" and "always" is auto.
    void AttachBitmap(std::shared_ptr<SwfBitmapSurface> bitmap, std::optional<std::u16string_view> snappingName,
                      std::optional<bool> smoothingValue);
    // The AVM2 pixelSnapping setter: "never", "always" or "auto". Any other text changes
    // nothing and answers false; the caller raises ArgumentError 2008.
    bool SetPixelSnappingName(std::u16string_view snappingName);
    // "never", "always", "auto".
    static const char16_t* PixelSnappingName(uint8_t mode) noexcept;

    // Called by the renderers with the matrix that places the object in the render target,
    // before they scale it by the picture's size: rounds the translation to whole units
    // when snapping applies (always, or auto for a matrix that neither scales nor skews).
    Matrix4x4 SnapMatrix(const Matrix4x4& matrix) const;
    // The surface shown in this display tick (no snapshots are kept: the attached one).
    const std::shared_ptr<SwfBitmapSurface>& GetShownSurface() const noexcept { return surface; }

    // Fields, in the order of the shared layout.
    std::shared_ptr<SwfBitmapCharacter> bitmapCharacter;
    std::shared_ptr<Gfx::Texture2D> texture;  // a loaded image
    // Whether the loaded image has transparency; decides whether a surface made later
    // from the texture is transparent.
    bool transparent = true;
    std::shared_ptr<SwfBitmapSurface> surface;  // a script's BitmapData pixels
    bool smoothing = true;
    uint8_t pixelSnapping = PixelSnapping::Auto;
};
