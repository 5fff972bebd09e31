// Camera queries: pixel rectangle and matrices (no GL), and the 4 x 4
// orthographic projection they share with the blits.

#include "gfx/Camera.h"

#include <algorithm>
#include <cmath>

#include "gfx/Texture.h"
#include "gfx/gl/RenderTargets.h"

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float nearPlane,
                           float farPlane) noexcept
{
    Matrix4x4 r;
    r.m.fill(0.0f);
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -2.0f / (farPlane - nearPlane);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    r.m[15] = 1.0f;
    return r;
}

namespace Gfx {

Camera* Camera::current_ = nullptr;

Camera* Camera::Current() noexcept { return current_; }

namespace {

float Clamp01(float value) noexcept
{
    // NaN reads as 0 so a broken rectangle can never give a NaN viewport.
    if (!(value > 0.0f)) return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

}  // namespace

Rect Camera::GetPixelRect() const
{
    float w;
    float h;
    if (targetTexture != nullptr) {
        w = static_cast<float>(targetTexture->GetWidth());
        h = static_cast<float>(targetTexture->GetHeight());
    } else {
        w = static_cast<float>(std::max(1, OpenGl::Graphics::GetScreenWidth()));
        h = static_cast<float>(std::max(1, OpenGl::Graphics::GetScreenHeight()));
    }
    const float x0 = w * Clamp01(rect.x);
    const float y0 = h * Clamp01(rect.y);
    const float x1 = w * Clamp01(rect.x + rect.width);
    const float y1 = h * Clamp01(rect.y + rect.height);
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

int32_t Camera::GetPixelWidth() const { return static_cast<int32_t>(std::lround(GetPixelRect().width)); }

int32_t Camera::GetPixelHeight() const { return static_cast<int32_t>(std::lround(GetPixelRect().height)); }

Matrix4x4 Camera::GetProjectionMatrix() const
{
    if (projectionOverrideSet) return projectionOverride;
    float a = aspect;
    if (!aspectSet) {
        const int32_t h = GetPixelHeight();
        a = h < 1 ? 1.0f : static_cast<float>(GetPixelWidth()) / static_cast<float>(h);
    }
    const float nearPlane = nearClipPlane;
    const float farPlane = farClipPlane;
    if (orthographic) {
        const float s = orthographicSize;
        return Matrix4x4::Ortho(-s * a, s * a, -s, s, nearPlane, farPlane);
    }
    const float f = 1.0f / std::tan(fieldOfView * 0.017453292f * 0.5f);
    Matrix4x4 r;
    r.m.fill(0.0f);
    r.m[0] = f / a;
    r.m[5] = f;
    r.m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    r.m[14] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
    r.m[11] = -1.0f;
    return r;
}

Matrix4x4 Camera::GetWorldToCameraMatrix() const
{
    if (worldToCameraOverrideSet) return worldToCameraOverride;
    const float x = rotation.x;
    const float y = rotation.y;
    const float z = rotation.z;
    const float w = rotation.w;
    Matrix4x4 rot;  // element (r, c) at index 4c + r
    rot.m[0] = 1.0f - 2.0f * (y * y + z * z);
    rot.m[4] = 2.0f * (x * y - z * w);
    rot.m[8] = 2.0f * (x * z + y * w);
    rot.m[1] = 2.0f * (x * y + z * w);
    rot.m[5] = 1.0f - 2.0f * (x * x + z * z);
    rot.m[9] = 2.0f * (y * z - x * w);
    rot.m[2] = 2.0f * (x * z - y * w);
    rot.m[6] = 2.0f * (y * z + x * w);
    rot.m[10] = 1.0f - 2.0f * (x * x + y * y);
    const Matrix4x4 cameraToWorld =
        Matrix4x4::Multiply(Matrix4x4::Translation(position.x, position.y, position.z), rot);
    return Matrix4x4::Multiply(Matrix4x4::Scale(1.0f, 1.0f, -1.0f), Matrix4x4::Inverse(cameraToWorld));
}

}  // namespace Gfx
