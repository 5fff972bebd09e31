#pragma once
// Where and how one frame is drawn: the target (a render texture, or the
// screen), the part of it used, the clear, and the view and projection. A
// camera draws nothing itself: Render sets up target, viewport, clear and
// matrices and calls the callbacks its owner installed, which draw.
//
// Fields are plain data; the matrix and pixel-rectangle queries read them at
// the time of the call. Render runs on the main thread with the GL context
// (defined in gfx/gl/CameraRender.cpp); everything else here is GL-free.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gfx/GfxTypes.h"

namespace Gfx {

class Texture;

class Camera {
public:
    // A new camera holds the values below.
    Camera() = default;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    std::string name;
    bool enabled = true;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height
    float fieldOfView = 60.0f;      // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Color backgroundColor{0.19215687f, 0.3019608f, 0.4745098f, 0.0f};
    // 1 and 2 clear colour, depth and stencil; 3 depth and stencil; any other value nothing.
    int32_t clearMode = 1;
    // Fractions of the target: x, y, width, height.
    Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
    // Empty: the screen.
    std::shared_ptr<Texture> targetTexture;
    Vector3 position;
    // Quaternion (x, y, z, w), used as stored (not normalised).
    Vector4 rotation{0.0f, 0.0f, 0.0f, 1.0f};

    // Called in Render in this order: both pre-render callbacks before the
    // target is chosen, both render callbacks after target, viewport, clear
    // and matrices are in place. Unset ones are skipped.
    std::function<void()> firstPreRender;
    std::function<void()> secondPreRender;
    std::function<void(Camera&)> firstRender;
    std::function<void()> secondRender;

    float aspect = 1.0f;
    bool aspectSet = false;
    Matrix4x4 projectionOverride;
    bool projectionOverrideSet = false;
    Matrix4x4 worldToCameraOverride;
    bool worldToCameraOverrideSet = false;

    // Setting the aspect or an override switches it on; Reset switches it off.
    void SetAspect(float value) noexcept
    {
        aspect = value;
        aspectSet = true;
    }
    void ResetAspect() noexcept { aspectSet = false; }
    void SetProjectionOverride(const Matrix4x4& matrix) noexcept
    {
        projectionOverride = matrix;
        projectionOverrideSet = true;
    }
    void ResetProjectionOverride() noexcept { projectionOverrideSet = false; }
    void SetWorldToCameraOverride(const Matrix4x4& matrix) noexcept
    {
        worldToCameraOverride = matrix;
        worldToCameraOverrideSet = true;
    }
    void ResetWorldToCameraOverride() noexcept { worldToCameraOverrideSet = false; }

    // Renders one frame: records this camera as Current and its target as the
    // camera target texture (both put back afterwards, so nested renders
    // restore the outer camera's), runs the pre-render callbacks, pushes the
    // matrices, makes the target current (mip 0, no face), sets the viewport
    // to GetPixelRect, clears per clearMode (background colour, depth 1,
    // stencil 0), loads GetWorldToCameraMatrix and GetProjectionMatrix, runs
    // the render callbacks and pops the matrices. The render target is left
    // as the camera's. Main thread with the GL context.
    void Render();

    // Pixels of the target (the target texture's size, else the screen size
    // the application records each frame): the normalised rectangle, cut to
    // [0, 1] on each edge. Width and height are never negative.
    Rect GetPixelRect() const;
    // The pixel rectangle's size rounded to the nearest integer (halves away from zero).
    int32_t GetPixelWidth() const;
    int32_t GetPixelHeight() const;

    // The override when set; otherwise perspective from fieldOfView or
    // orthographic from orthographicSize, with the aspect set, else pixel
    // width / pixel height (1 when the height is below 1).
    Matrix4x4 GetProjectionMatrix() const;
    // The override when set; otherwise diag(1, 1, -1, 1) x inverse(T x R) of
    // position and rotation (the camera looks down -z in view space).
    Matrix4x4 GetWorldToCameraMatrix() const;

    // The camera inside Render, null otherwise (main thread).
    static Camera* Current() noexcept;

private:
    static Camera* current_;
};

}  // namespace Gfx
