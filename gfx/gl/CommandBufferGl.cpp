// The GL side of the recorded commands (gfx/CommandBuffer.h): while the GL
// device is started each command runs through the layer's immediate
// operations (render targets, clears, blits, copies, pass binding, draws).
// The temporary and global-property commands are the same on both devices
// and live in gfx/CommandBuffer.cpp.

#include <algorithm>
#include <vector>

#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/gl/Blits.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "host/log/Log.h"

namespace Gfx {

namespace {

using OpenGl::RenderTargetEntry;

// Passes first..last of a draw: only `pass` when it is 0 or more, else every
// pass of the material's shader.
template <class Draw>
void ForEachPass(const Material& material, int32_t pass, Draw&& draw)
{
    const int32_t first = pass < 0 ? 0 : pass;
    const int32_t last = pass < 0 ? material.GetPassCount() - 1 : pass;
    for (int32_t p = first; p <= last; ++p) draw(p);
}

}  // namespace

void BlitCommand::ExecuteGl(std::vector<int32_t>&) const
{
    std::shared_ptr<Texture> sourceOwner;
    Texture* from = source.Resolve(&sourceOwner);
    const bool screen = destination.IsScreen();
    RenderTargetEntry target;
    if (!screen) {
        target.texture = destination.Resolve(&target.owner);
        target.mipLevel = destination.mipLevel;
        target.cubeFace = destination.cubeFace;
        if (target.texture == nullptr) {
            LogError("CommandBuffer.Blit: the destination does not exist.");
            return;
        }
    }
    // Reading and writing one texture in a draw is undefined: blit from a copy.
    std::shared_ptr<RenderTexture> copy;
    if (from != nullptr && from == target.texture) {
        if (auto* self = dynamic_cast<RenderTexture*>(from)) {
            RenderTextureDescriptor descriptor = RenderTextureDescriptor::Of(*self);
            descriptor.msaaSamples = 1;
            descriptor.depthStencilFormat = GraphicsFormat::None;
            copy = RenderTexture::GetTemporary(descriptor, false);
            OpenGl::Graphics::CopyTexture(self, 0, 0, 0, 0, self->GetWidth(), self->GetHeight(), copy.get(), 0, 0, 0,
                                          0);
            copy->SetFilterMode(self->GetFilterMode());
            copy->SetWrapMode(self->GetWrapModeU());
            from = copy.get();
        }
    }
    if (screen) OpenGl::Graphics::SetRenderTargets(nullptr, 0, nullptr, true);
    else OpenGl::Graphics::SetRenderTargets(&target, 1, nullptr, false);
    OpenGl::Graphics::BlitTexture(from, material.get(), pass, {scaleX, scaleY}, {offsetX, offsetY});
    if (copy) RenderTexture::ReleaseTemporary(copy);
}

void ClearCommand::ExecuteGl(std::vector<int32_t>&) const { OpenGl::GL::Clear(flags, color, depth, stencil); }

void CopyTextureCommand::ExecuteGl(std::vector<int32_t>&) const
{
    Texture* from = source.Resolve();
    Texture* to = destination.Resolve();
    if (from == nullptr || to == nullptr) {
        LogError("CommandBuffer.CopyTexture: source or destination does not exist.");
        return;
    }
    OpenGl::Graphics::CopyTexture(from, sourceElement, sourceMip, sourceX, sourceY, width, height, to,
                                  destinationElement, destinationMip, destinationX, destinationY);
}

void DrawMeshCommand::ExecuteGl(std::vector<int32_t>&) const
{
    if (!mesh || !material) return;
    const MaterialPropertyBlock* block = hasProperties ? &properties : nullptr;
    ForEachPass(*material, pass, [&](int32_t p) {
        if (material->SetPass(p, block, matrix)) mesh->DrawSubmesh(submesh, 1);
    });
}

void DrawProceduralCommand::ExecuteGl(std::vector<int32_t>&) const
{
    if (!material) return;
    const MaterialPropertyBlock* block = hasProperties ? &properties : nullptr;
    ForEachPass(*material, pass, [&](int32_t p) {
        if (material->SetPass(p, block, matrix)) OpenGl::Graphics::DrawProceduralNow(topology, vertexCount, instanceCount);
    });
}

void MatricesCommand::ExecuteGl(std::vector<int32_t>&) const
{
    if (hasView) OpenGl::GL::LoadViewMatrix(view);
    if (hasProjection) OpenGl::GL::LoadProjectionMatrix(projection);
}

void SetRenderTargetCommand::ExecuteGl(std::vector<int32_t>&) const
{
    const bool screen = colors.size() == 1 && colors[0].IsScreen();
    std::vector<RenderTargetEntry> entries;
    if (!screen) {
        entries.reserve(colors.size());
        for (const auto& color : colors) {
            RenderTargetEntry entry;
            entry.texture = color.Resolve(&entry.owner);
            entry.mipLevel = overrideMipFace ? mipLevel : color.mipLevel;
            entry.cubeFace = overrideMipFace ? cubeFace : color.cubeFace;
            entries.push_back(std::move(entry));
        }
    }
    RenderTargetEntry depthEntry;
    bool hasDepthEntry = false;
    if (hasDepth && !depth.IsScreen()) {
        depthEntry.texture = depth.Resolve(&depthEntry.owner);
        hasDepthEntry = depthEntry.texture != nullptr;
    }
    if (!screen && !entries.empty() && entries[0].texture == nullptr && colors[0].kind != 0) {
        LogError("CommandBuffer.SetRenderTarget: the target does not exist.");
        return;
    }
    // The count is bounded by what a recording could hold in memory.
    const auto count = static_cast<int32_t>(std::min<size_t>(entries.size(), 0x7fffffff));
    OpenGl::Graphics::SetRenderTargets(entries.empty() ? nullptr : entries.data(), count,
                                       hasDepthEntry ? &depthEntry : nullptr, screen);
}

void ViewportCommand::ExecuteGl(std::vector<int32_t>&) const
{
    OpenGl::Graphics::SetViewport(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace Gfx
