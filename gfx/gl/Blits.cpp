// Blits through a material, copies between textures, and the two blit entry
// points on GL. The copy material, blit quad and copy framebuffers are made
// on first use and kept for the process.

#include "gfx/gl/Blits.h"

#include <algorithm>
#include <vector>

#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "host/log/Log.h"

namespace Gfx::OpenGl {

namespace {

int32_t MainTexId()
{
    static const int32_t id = Shader::PropertyToID("_MainTex");
    return id;
}

int32_t MainTexScaleOffsetId()
{
    static const int32_t id = Shader::PropertyToID("_MainTex_ST");
    return id;
}

bool IsCube(const Texture& texture) { return texture.GetDimension() == TextureDimension::Cube; }

GLenum AttachTarget(const Texture& texture, int32_t face)
{
    if (!IsCube(texture)) return GL_TEXTURE_2D;
    return GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::clamp(face, 0, 5));
}

int32_t LevelSize(int32_t size, int32_t mip) { return std::max(1, size >> mip); }

// A level the texture has, and a rectangle wholly inside it. GL would read
// undefined texels outside the source and fail on a missing level, so such a
// copy is refused instead of half done.
bool RegionInsideLevel(const Texture& texture, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (mip < 0 || mip >= std::max(1, texture.GetMipmapCount()) || mip > 30) return false;
    if (x < 0 || y < 0) return false;
    const int64_t right = static_cast<int64_t>(x) + width;
    const int64_t top = static_cast<int64_t>(y) + height;
    return right <= LevelSize(texture.GetWidth(), mip) && top <= LevelSize(texture.GetHeight(), mip);
}

struct CopyFramebuffers {
    GLuint read = 0;
    GLuint draw = 0;
};

CopyFramebuffers& GetCopyFramebuffers()
{
    static CopyFramebuffers framebuffers;
    if (framebuffers.read == 0) {
        GLuint names[2] = {0, 0};
        glGenFramebuffers(2, names);
        framebuffers.read = names[0];
        framebuffers.draw = names[1];
    }
    return framebuffers;
}

void CopyByDrawing(Texture& source, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
                   int32_t height, RenderTexture& destination, int32_t destinationX, int32_t destinationY)
{
    if (GetBlitCopyMaterial() == nullptr || IsCube(source)) return;

    const FilterMode filter = source.GetFilterMode();
    source.SetFilterMode(FilterMode::Point);

    const RenderTargetSet& current = RenderTargetSet::Get();
    const std::vector<RenderTargetEntry> savedColors = current.colors;
    const RenderTargetEntry savedDepth = current.depth;
    const bool savedHasDepth = current.hasDepth;
    const bool savedScreen = current.screen;
    GlStateCache& cache = GlStateCache::Get();
    const GlRect savedViewport = cache.GetViewport();

    Graphics::SetRenderTarget(&destination, 0, -1);
    EnsureRenderTargetBound();
    StepTargetStateEpoch();
    cache.SetViewport(GlRect{static_cast<float>(destinationX), static_cast<float>(destinationY),
                             static_cast<float>(width), static_cast<float>(height)});

    const float sw = static_cast<float>(LevelSize(source.GetWidth(), sourceMip));
    const float sh = static_cast<float>(LevelSize(source.GetHeight(), sourceMip));
    Graphics::BlitTexture(&source, nullptr, -1, Vector2{static_cast<float>(width) / sw, static_cast<float>(height) / sh},
                          Vector2{static_cast<float>(sourceX) / sw, static_cast<float>(sourceY) / sh});

    source.SetFilterMode(filter);
    Graphics::SetRenderTargets(savedColors.data(), static_cast<int32_t>(savedColors.size()),
                               savedHasDepth ? &savedDepth : nullptr, savedScreen);
    EnsureRenderTargetBound();
    StepTargetStateEpoch();
    cache.SetViewport(savedViewport);
}

void CopyByFramebufferBlit(Texture& source, int32_t sourceFace, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                           int32_t width, int32_t height, Texture& destination, GLuint destinationName,
                           int32_t destinationFace, int32_t destinationMip, int32_t destinationX,
                           int32_t destinationY)
{
    const CopyFramebuffers& framebuffers = GetCopyFramebuffers();

    auto* sourceTarget = dynamic_cast<RenderTexture*>(&source);
    if (sourceTarget != nullptr && sourceMip == 0 && !IsCube(source)) {
        // 0 would read the screen: a render texture that cannot be created copies nothing.
        const GLuint resolved = sourceTarget->GetResolvedFramebuffer();
        if (resolved == 0) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
    } else {
        const GLuint sourceName = source.GetNativeTexturePtr();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers.read);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, AttachTarget(source, sourceFace), sourceName,
                               sourceMip);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers.draw);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, AttachTarget(destination, destinationFace),
                           destinationName, destinationMip);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);

    // A texture whose format cannot be a colour attachment leaves a framebuffer
    // incomplete, and blitting it would only raise a GL error: skip the copy.
    const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                          glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glDisable(GL_SCISSOR_TEST);
        CountBlit();
        glBlitFramebuffer(sourceX, sourceY, sourceX + width, sourceY + height, destinationX, destinationY,
                          destinationX + width, destinationY + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers.read);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, RenderTargetSet::Get().framebuffer);
    GlStateCache::Get().ApplyScissorState();

    if (!complete) return;
    auto* destinationTarget = dynamic_cast<RenderTexture*>(&destination);
    if (destinationTarget != nullptr && destinationTarget->GetAutoGenerateMips() && destinationMip == 0)
        destinationTarget->GenerateMips();
}

}  // namespace

std::shared_ptr<Material> GetBlitCopyMaterial()
{
    // Never destroyed: at exit it could otherwise release its last source
    // texture after the GL context is gone.
    static auto* material = new std::shared_ptr<Material>;
    if (*material == nullptr) {
        std::shared_ptr<Shader> shader = Shader::Find(kBlitCopyShaderName);
        if (shader != nullptr) *material = MakeMaterial(std::move(shader));
    }
    return *material;
}

Mesh& GetBlitQuadMesh()
{
    // Never destroyed, like the copy material: its GL objects outlive the context at exit.
    static Mesh* mesh = [] {
        auto* quad = new Mesh;
        quad->name = "Vorbelin blit quad";
        quad->SetVertices(std::vector<Vector3>{{0, 0, 0.1f}, {0, 1, 0.1f}, {1, 1, 0.1f}, {1, 0, 0.1f}});
        quad->SetUVs(0, std::vector<Vector2>{{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        quad->SetTriangles(std::vector<int32_t>{0, 1, 2, 0, 2, 3}, 0, true, 0);
        return quad;
    }();
    return *mesh;
}

Matrix4x4 GetBlitProjectionMatrix() noexcept { return Matrix4x4::Ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f); }

namespace Graphics {

void BlitTexture(Texture* source, Material* material, int32_t pass, Vector2 scale, Vector2 offset)
{
    MaterialPropertyBlock block;
    const MaterialPropertyBlock* perDraw = nullptr;
    std::shared_ptr<Material> copyMaterial;
    if (material == nullptr) {
        copyMaterial = GetBlitCopyMaterial();
        if (copyMaterial == nullptr) {
            LogError("Hidden/BlitCopy is missing; Blit skipped.");
            return;
        }
        material = copyMaterial.get();
        block.SetVector(MainTexScaleOffsetId(), Vector4{scale.x, scale.y, offset.x, offset.y});
        perDraw = &block;
    }
    material->SetTexture(MainTexId(), source);

    GL::PushMatrix();
    GL::LoadViewMatrix(Matrix4x4::Identity());
    GL::LoadProjectionMatrix(GetBlitProjectionMatrix());
    const int32_t first = pass < 0 ? 0 : pass;
    const int32_t end = pass < 0 ? material->GetPassCount() : pass + 1;
    const Matrix4x4 identity;
    for (int32_t i = first; i < end; ++i) {
        if (material->SetPass(i, perDraw, identity)) GetBlitQuadMesh().DrawSubmesh(0, 1);
    }
    GL::PopMatrix();
}

void CopyTexture(Texture* source, int32_t sourceFace, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                 int32_t width, int32_t height, Texture* destination, int32_t destinationFace,
                 int32_t destinationMip, int32_t destinationX, int32_t destinationY)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0) return;
    if (!RegionInsideLevel(*source, sourceMip, sourceX, sourceY, width, height) ||
        !RegionInsideLevel(*destination, destinationMip, destinationX, destinationY, width, height))
        return;
    auto* sourceTarget = dynamic_cast<RenderTexture*>(source);
    if (sourceTarget == nullptr && source->GetNativeTexturePtr() == 0) return;
    const GLuint destinationName = destination->GetNativeTexturePtr();
    if (destinationName == 0) return;

    auto* destinationTarget = dynamic_cast<RenderTexture*>(destination);
    if (destinationTarget != nullptr && destinationTarget->GetAntiAliasing() > 1 && destinationMip == 0) {
        CopyByDrawing(*source, sourceMip, sourceX, sourceY, width, height, *destinationTarget, destinationX,
                      destinationY);
        return;
    }
    CopyByFramebufferBlit(*source, sourceFace, sourceMip, sourceX, sourceY, width, height, *destination,
                          destinationName, destinationFace, destinationMip, destinationX, destinationY);
}

namespace {

void BlitInto(Texture* source, RenderTexture* destination, Material* material, int32_t pass)
{
    if (destination == nullptr) destination = dynamic_cast<RenderTexture*>(GetCameraTargetTexture());
    std::shared_ptr<RenderTexture> copy;
    if (source != nullptr && source == destination) {
        RenderTextureDescriptor descriptor = RenderTextureDescriptor::Of(*destination);
        descriptor.msaaSamples = 1;
        descriptor.depthStencilFormat = GraphicsFormat::None;
        copy = RenderTexture::GetTemporary(descriptor, false);
        CopyTexture(destination, 0, 0, 0, 0, destination->GetWidth(), destination->GetHeight(), copy.get(), 0, 0, 0,
                    0);
        source = copy.get();
    }
    SetRenderTarget(destination, 0, -1);
    BlitTexture(source, material, pass, Vector2{1.0f, 1.0f}, Vector2{0.0f, 0.0f});
    if (copy != nullptr) RenderTexture::ReleaseTemporary(copy);
}

}  // namespace

void Blit(Texture* source, RenderTexture* destination) { BlitInto(source, destination, nullptr, -1); }

void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int32_t pass)
{
    BlitInto(source, destination, &material, pass);
}

}  // namespace Graphics

}  // namespace Gfx::OpenGl
