// Camera::Render on GL: target, viewport, clear and matrices around the
// callbacks of the camera's owner.

#include <memory>

#include "gfx/Camera.h"
#include "gfx/Texture.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"

namespace Gfx {

namespace {

uint32_t ClearFlagsOfMode(int32_t clearMode) noexcept
{
    switch (clearMode) {
    case 1:
    case 2:
        return OpenGl::ClearColor | OpenGl::ClearDepth | OpenGl::ClearStencil;
    case 3:
        return OpenGl::ClearDepth | OpenGl::ClearStencil;
    default:
        return 0;
    }
}

}  // namespace

void Camera::Render()
{
    // Puts back the outer camera and its target even when a callback throws,
    // so a nested or later render never sees a dead camera as Current.
    struct Restore {
        Camera* camera;
        Texture* target;
        std::shared_ptr<Texture> owner;  // keeps the outer target alive meanwhile
        bool pushed = false;
        ~Restore()
        {
            if (pushed) OpenGl::GL::PopMatrix();
            OpenGl::SetCameraTargetTexture(target);
            current_ = camera;
        }
    } restore{current_, nullptr, nullptr};
    restore.target = OpenGl::GetCameraTargetTexture(&restore.owner);

    current_ = this;
    OpenGl::SetCameraTargetTexture(targetTexture.get());

    if (firstPreRender) firstPreRender();
    if (secondPreRender) secondPreRender();

    OpenGl::GL::PushMatrix();
    restore.pushed = true;
    OpenGl::Graphics::SetRenderTarget(targetTexture.get(), 0, -1);
    const Rect pixels = GetPixelRect();
    OpenGl::Graphics::SetViewport(pixels.x, pixels.y, pixels.width, pixels.height);
    OpenGl::GL::Clear(ClearFlagsOfMode(clearMode), backgroundColor, 1.0f, 0);
    OpenGl::GL::LoadViewMatrix(GetWorldToCameraMatrix());
    OpenGl::GL::LoadProjectionMatrix(GetProjectionMatrix());

    if (firstRender) firstRender(*this);
    if (secondRender) secondRender();
}

}  // namespace Gfx
