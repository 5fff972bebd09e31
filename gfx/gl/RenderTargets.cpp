#include "gfx/gl/RenderTargets.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gfx/CommandBuffer.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Texture.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/PassBinding.h"
#include "host/log/Log.h"

namespace Gfx::OpenGl {

namespace {

RenderTargetSet g_set;
int32_t g_screenWidth = 1;
int32_t g_screenHeight = 1;
uint64_t g_epoch = 0;
GLuint g_sharedFramebuffer = 0;

Texture* g_cameraTarget = nullptr;
std::weak_ptr<Texture> g_cameraTargetOwner;
bool g_cameraTargetShared = false;

// FNV-1a over the id's four bytes.
struct IdHash {
    size_t operator()(int32_t id) const noexcept
    {
        uint32_t hash = 2166136261u;
        uint8_t bytes[4];
        std::memcpy(bytes, &id, 4);
        for (uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
        return hash;
    }
};

std::unordered_map<int32_t, std::shared_ptr<RenderTexture>, IdHash>& TemporaryTable()
{
    static auto* table = new std::unordered_map<int32_t, std::shared_ptr<RenderTexture>, IdHash>;
    return *table;
}

RenderTexture* AsRenderTexture(Texture* texture) noexcept { return dynamic_cast<RenderTexture*>(texture); }

RenderTexture* FirstColorTexture() noexcept
{
    return g_set.colors.empty() ? nullptr : AsRenderTexture(g_set.colors.front().texture);
}

int32_t Shifted(int32_t size, int32_t mip) noexcept
{
    const int32_t shift = std::clamp(mip, 0, 30);
    return std::max(1, size >> shift);
}

// Shares a texture when something owns it shared; a plain pointer gets no owner.
std::shared_ptr<Texture> ShareOf(Texture* texture)
{
    return texture != nullptr ? texture->weak_from_this().lock() : std::shared_ptr<Texture>();
}

bool GlReady() noexcept { return GraphicsDeviceInfo::Get().IsStarted(); }

void SetFramebufferSrgb(bool on)
{
    if (!GlReady()) return;
    if (on) glEnable(GL_FRAMEBUFFER_SRGB);
    else glDisable(GL_FRAMEBUFFER_SRGB);
}

void BindScreen()
{
    RenderTexture::SetActive(nullptr);
    SetFramebufferSrgb(false);
    g_set.framebuffer = 0;
    g_set.multiple = false;
    g_set.width = g_screenWidth;
    g_set.height = g_screenHeight;
}

void BindSingle(RenderTexture& texture, const RenderTargetEntry& entry)
{
    // SetActive binds the texture's own framebuffer; a level or face has its own.
    RenderTexture::SetActive(&texture);
    const uint32_t framebuffer = texture.GetFramebuffer(entry.mipLevel, entry.cubeFace);
    if (GlReady() && framebuffer != texture.GetFramebuffer(0, -1)) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    SetFramebufferSrgb(texture.IsSRGB());
    g_set.framebuffer = framebuffer;
    g_set.multiple = false;
    g_set.width = Shifted(texture.GetWidth(), entry.mipLevel);
    g_set.height = Shifted(texture.GetHeight(), entry.mipLevel);
}

void BindMultiple()
{
    RenderTexture* depth = g_set.hasDepth ? AsRenderTexture(g_set.depth.texture) : nullptr;
    std::vector<GLuint> names(g_set.colors.size(), 0);
    for (size_t i = 0; i < g_set.colors.size(); ++i) {
        RenderTexture* texture = AsRenderTexture(g_set.colors[i].texture);
        if (texture == nullptr) continue;
        if (texture->GetAntiAliasing() > 1)
            LogWarning("A multisampled render texture in a multiple-target set renders single-sampled.");
        names[i] = texture->GetNativeTexturePtr();
    }
    if (depth != nullptr) depth->Create();
    RenderTexture* first = FirstColorTexture();
    RenderTexture::SetActive(first != nullptr ? first : depth);
    if (!GlReady()) {
        g_set.framebuffer = 0;
        g_set.multiple = true;
        g_set.width = first != nullptr ? first->GetWidth() : depth != nullptr ? depth->GetWidth() : 1;
        g_set.height = first != nullptr ? first->GetHeight() : depth != nullptr ? depth->GetHeight() : 1;
        return;
    }

    if (g_sharedFramebuffer == 0) glGenFramebuffers(1, &g_sharedFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, g_sharedFramebuffer);

    std::vector<GLenum> drawBuffers;
    int32_t width = INT32_MAX, height = INT32_MAX;
    const int32_t count = static_cast<int32_t>(g_set.colors.size());
    for (int32_t i = 0; i < count; ++i) {
        const RenderTargetEntry& entry = g_set.colors[static_cast<size_t>(i)];
        RenderTexture* texture = AsRenderTexture(entry.texture);
        const GLuint name = names[static_cast<size_t>(i)];
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        if (name != 0 && texture != nullptr) {
            const GLenum target = texture->GetDimension() == TextureDimension::Cube
                                      ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::clamp(entry.cubeFace, 0, 5))
                                      : GL_TEXTURE_2D;
            const int32_t mip = std::clamp(entry.mipLevel, 0, texture->GetMipmapCount() - 1);
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, name, mip);
            drawBuffers.push_back(attachment);
            width = std::min(width, Shifted(texture->GetWidth(), mip));
            height = std::min(height, Shifted(texture->GetHeight(), mip));
        } else {
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
            drawBuffers.push_back(GL_NONE);
        }
    }
    for (int32_t i = count; i < g_set.attachedCount; ++i)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_TEXTURE_2D, 0, 0);
    g_set.attachedCount = count;

    // Whatever depth the previous set left (renderbuffer or texture) goes.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);

    RenderTexture* depthSource = depth != nullptr ? depth : first;
    const bool firstAtLevelZero = !g_set.colors.empty() && g_set.colors.front().mipLevel == 0;
    if (depthSource != nullptr && depthSource->GetDepthStencilFormat() != 0 && (firstAtLevelZero || first == nullptr))
        depthSource->AttachDepthToBoundFramebuffer();
    if (first == nullptr && depthSource != nullptr) {
        width = std::min(width, depthSource->GetWidth());
        height = std::min(height, depthSource->GetHeight());
    }

    if (drawBuffers.empty()) {
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
    } else {
        glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        LogError("Render target set (%d colour) is incomplete (0x%04X).", count, static_cast<unsigned>(status));
    SetFramebufferSrgb(first != nullptr && first->IsSRGB());

    g_set.framebuffer = g_sharedFramebuffer;
    g_set.multiple = true;
    g_set.width = width == INT32_MAX ? 1 : width;
    g_set.height = height == INT32_MAX ? 1 : height;
}

void RefreshAfterInvalidate()
{
    BindRenderTargetSet();
}

// Registered with the state cache on first use of the target code.
void EnsureRefreshRegistered()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    GL::SetRenderTargetRefresh(&RefreshAfterInvalidate);
}

}  // namespace

const RenderTargetSet& RenderTargetSet::Get() noexcept { return g_set; }

void BindRenderTargetSet()
{
    EnsureRefreshRegistered();
    RenderTexture* first = FirstColorTexture();
    RenderTexture* depth = g_set.hasDepth ? AsRenderTexture(g_set.depth.texture) : nullptr;
    if (g_set.screen) {
        BindScreen();
    } else if (g_set.colors.size() == 1 && first != nullptr && (depth == nullptr || depth == first)) {
        BindSingle(*first, g_set.colors.front());
    } else {
        BindMultiple();
    }
    g_set.stamp = RenderTexture::GetActivationCount();
    GlStateCache::Get().SetTargetStamp(g_set.stamp);
}

void EnsureRenderTargetBound()
{
    EnsureRefreshRegistered();
    // The texture the bind made active: the first colour entry's, else the depth
    // target's (also when the first entry is an empty gap before other targets).
    RenderTexture* expected = nullptr;
    if (!g_set.screen) {
        expected = FirstColorTexture();
        if (expected == nullptr && g_set.hasDepth) expected = AsRenderTexture(g_set.depth.texture);
    }
    RenderTexture* actual = RenderTexture::GetActive();
    if (actual != expected) {
        Graphics::SetRenderTarget(actual, 0, -1);
        return;
    }
    // The cache's stamp drops to 0 when GL state was invalidated.
    const uint64_t count = RenderTexture::GetActivationCount();
    if (count != g_set.stamp || GlStateCache::Get().GetTargetStamp() != g_set.stamp) BindRenderTargetSet();
}

void MarkRenderTargetsDrawn()
{
    g_set.drawn = true;
    for (const RenderTargetEntry& entry : g_set.colors) {
        RenderTexture* texture = AsRenderTexture(entry.texture);
        if (texture == nullptr) continue;
        texture->MarkDrawn();
        // Only a draw through the multisample framebuffer leaves samples to
        // resolve; a set that draws into the texture itself (several targets,
        // a level or a face) must not have it overwritten by a later resolve.
        if (texture->IsResolveSuppressed())
            texture->SetNeedsResolve(false);
        else if (texture->RendersMultisampled() && !g_set.multiple && g_set.framebuffer == texture->GetFramebuffer(0, -1))
            texture->SetNeedsResolve(true);
    }
}

void ForgetRenderTarget(const Texture* texture) noexcept
{
    if (texture == nullptr) return;
    for (RenderTargetEntry& entry : g_set.colors)
        if (entry.texture == texture) entry = RenderTargetEntry{};
    if (g_set.hasDepth && g_set.depth.texture == texture) {
        g_set.hasDepth = false;
        g_set.depth = RenderTargetEntry{};
    }
    while (!g_set.colors.empty() && g_set.colors.back().texture == nullptr) g_set.colors.pop_back();
    // Nothing left to draw into: the next draw binds the screen.
    if (g_set.colors.empty() && !g_set.hasDepth) g_set.screen = true;
    if (g_cameraTarget == texture) {
        g_cameraTarget = nullptr;
        g_cameraTargetOwner.reset();
        g_cameraTargetShared = false;
    }
}

int32_t GetRenderTargetWidth() noexcept { return g_set.width; }
int32_t GetRenderTargetHeight() noexcept { return g_set.height; }
uint64_t GetTargetStateEpoch() noexcept { return g_epoch; }
void StepTargetStateEpoch() noexcept { ++g_epoch; }

void SetCameraTargetTexture(Texture* texture)
{
    g_cameraTarget = texture;
    g_cameraTargetOwner = texture != nullptr ? texture->weak_from_this() : std::weak_ptr<Texture>();
    g_cameraTargetShared = !g_cameraTargetOwner.expired();
}

Texture* GetCameraTargetTexture(std::shared_ptr<Texture>* owner)
{
    if (g_cameraTarget == nullptr) return nullptr;
    std::shared_ptr<Texture> shared = g_cameraTargetOwner.lock();
    if (g_cameraTargetShared && !shared) {
        // Died since it was set: the camera draws to the screen.
        g_cameraTarget = nullptr;
        g_cameraTargetShared = false;
        return nullptr;
    }
    if (owner != nullptr) *owner = std::move(shared);
    return g_cameraTarget;
}

void RegisterTemporaryRenderTarget(int32_t id, std::shared_ptr<RenderTexture> texture)
{
    TemporaryTable()[id] = std::move(texture);
}

std::shared_ptr<RenderTexture> TakeTemporaryRenderTarget(int32_t id)
{
    auto& table = TemporaryTable();
    const auto it = table.find(id);
    if (it == table.end()) return nullptr;
    std::shared_ptr<RenderTexture> texture = std::move(it->second);
    table.erase(it);
    return texture;
}

std::shared_ptr<RenderTexture> FindTemporaryRenderTarget(int32_t id)
{
    auto& table = TemporaryTable();
    const auto it = table.find(id);
    return it == table.end() ? nullptr : it->second;
}

size_t TemporaryRenderTargetCount() noexcept { return TemporaryTable().size(); }

namespace Graphics {

void SetRenderTarget(Texture* texture, int32_t mipLevel, int32_t cubeFace)
{
    if (texture == nullptr) {
        SetRenderTargets(nullptr, 0, nullptr, true);
        return;
    }
    RenderTargetEntry entry;
    entry.texture = texture;
    entry.owner = ShareOf(texture);
    entry.mipLevel = mipLevel;
    entry.cubeFace = cubeFace;
    SetRenderTargets(&entry, 1, nullptr, false);
}

void SetRenderTargets(const RenderTargetEntry* colors, int32_t count, const RenderTargetEntry* depth, bool screen)
{
    if (colors == nullptr || count < 0) count = 0;
    // A set the device cannot attach whole is refused before anything changes; trailing
    // entries without a render texture take no attachment.
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i)
        if (AsRenderTexture(colors[i].texture) != nullptr) used = i + 1;
    const int32_t limit = GraphicsDeviceInfo::Get().GetMaxColorTargets();
    if (!screen && used > limit) {
        LogError("Render target set (%d colour) is more than the device's %d colour attachments; the set is refused.",
                 used, limit);
        return;
    }
    ++g_epoch;

    if (g_set.drawn) {
        for (const RenderTargetEntry& entry : g_set.colors) {
            RenderTexture* texture = AsRenderTexture(entry.texture);
            if (texture == nullptr || !texture->GetAutoGenerateMips() || entry.mipLevel != 0) continue;
            texture->GetNativeTexturePtr();
            texture->GenerateMips();
        }
        g_set.drawn = false;
    }

    // Copies first: an entry may come from the set being replaced.
    std::vector<RenderTargetEntry> list(colors, colors + count);
    for (RenderTargetEntry& entry : list) {
        if (entry.texture != nullptr && AsRenderTexture(entry.texture) == nullptr) {
            LogError("A render target must be a RenderTexture; the texture is ignored.");
            entry = RenderTargetEntry{};
        }
    }
    while (!list.empty() && list.back().texture == nullptr) list.pop_back();

    RenderTargetEntry newDepth;
    bool hasDepth = false;
    if (depth != nullptr && AsRenderTexture(depth->texture) != nullptr) {
        newDepth = *depth;
        if (!newDepth.owner) newDepth.owner = ShareOf(newDepth.texture);
        hasDepth = true;
    }
    for (RenderTargetEntry& entry : list)
        if (entry.texture != nullptr && !entry.owner) entry.owner = ShareOf(entry.texture);

    g_set.colors = std::move(list);
    g_set.hasDepth = hasDepth;
    g_set.depth = hasDepth ? std::move(newDepth) : RenderTargetEntry{};
    g_set.screen = screen || (g_set.colors.empty() && !hasDepth);
    if (g_set.screen) {
        // The screen keeps no texture alive.
        g_set.colors.clear();
        g_set.hasDepth = false;
        g_set.depth = RenderTargetEntry{};
    }

    BindRenderTargetSet();
    if (!GlReady()) return;
    GlStateCache& cache = GlStateCache::Get();
    cache.SetViewport(GlRect{0, 0, static_cast<float>(g_set.width), static_cast<float>(g_set.height)});
    cache.SetScissor(false, cache.GetScissorRect());
}

void SetViewport(float x, float y, float width, float height)
{
    EnsureRenderTargetBound();
    ++g_epoch;
    if (GlReady()) GlStateCache::Get().SetViewport(GlRect{x, y, width, height});
    else GlStateCache::Get().RecordViewport(GlRect{x, y, width, height});
}

void SetScreenSize(int32_t width, int32_t height) noexcept
{
    g_screenWidth = std::max(width, 1);
    g_screenHeight = std::max(height, 1);
    if (g_set.screen) {
        g_set.width = g_screenWidth;
        g_set.height = g_screenHeight;
    }
}

int32_t GetScreenWidth() noexcept { return g_screenWidth; }
int32_t GetScreenHeight() noexcept { return g_screenHeight; }

}  // namespace Graphics

}  // namespace Gfx::OpenGl

namespace Gfx {

Texture* RenderTargetIdentifier::Resolve(std::shared_ptr<Texture>* out) const
{
    if (out != nullptr) out->reset();
    switch (kind) {
        case 1: {
            if (out != nullptr) *out = owner ? owner : OpenGl::ShareOf(texture);
            return texture;
        }
        case 2: {
            if (std::shared_ptr<RenderTexture> temporary = OpenGl::FindTemporaryRenderTarget(id)) {
                Texture* found = temporary.get();
                if (out != nullptr) *out = std::move(temporary);
                return found;
            }
            const MaterialPropertyValue* value = GetGlobalProperties().Find(id);
            Texture* found = OpenGl::GetPropertyTexture(value);
            if (found != nullptr && out != nullptr) {
                *out = OpenGl::ShareOf(found);
                if (!*out && value != nullptr && value->texture == found) *out = value->textureOwner;
            }
            return found;
        }
        case 0: {
            Texture* found = nullptr;
            if (type == 1) found = RenderTexture::GetActive();
            else if (type == 2) found = OpenGl::GetCameraTargetTexture(nullptr);
            if (found != nullptr && out != nullptr) *out = OpenGl::ShareOf(found);
            return found;
        }
        default: return nullptr;
    }
}

bool RenderTargetIdentifier::IsScreen() const
{
    if (kind != 0) return false;
    if (type == 2) return OpenGl::GetCameraTargetTexture(nullptr) == nullptr;
    if (type == 1) return RenderTexture::GetActive() == nullptr;
    return false;
}

}  // namespace Gfx
