#pragma once
// The one current render target of the GL layer: the screen, one render
// texture, or a set of colour render textures with an optional depth render
// texture. Choosing a target only records it and binds it once; draws and
// clears call EnsureRenderTargetBound first, which in the common case compares
// two values, and re-binds when other code made another render texture active
// or bound a framebuffer behind the layer (seen through the activation count,
// RenderTexture::BindingCounter). Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

namespace Gfx {
class Texture;
class RenderTexture;
}  // namespace Gfx

namespace Gfx::OpenGl {

// A texture bound as target: it must be a RenderTexture to be used. owner keeps
// a shared-owned texture alive (empty for a plain pointer).
struct RenderTargetEntry {
    Texture* texture = nullptr;
    std::shared_ptr<Texture> owner;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;  // -1 none, 0-5 the faces of a cube texture
};

// The process-wide current target (read-only for other code; it changes only
// through Graphics::SetRenderTargets and the adoption in EnsureRenderTargetBound).
struct RenderTargetSet {
    std::vector<RenderTargetEntry> colors;  // no trailing empty entries
    bool hasDepth = false;
    RenderTargetEntry depth;
    bool screen = true;
    bool drawn = false;       // drawn or cleared since bound
    uint32_t framebuffer = 0; // GL name bound for the set (0 for the screen)
    bool multiple = false;    // bound through the shared framebuffer
    int32_t width = 1, height = 1;
    uint64_t stamp = 0;       // activation count when bound
    int32_t attachedCount = 0;

    static const RenderTargetSet& Get() noexcept;
};

// Binds the current set now (the three cases: screen, one render texture with
// its own framebuffer, several targets through the shared framebuffer). An
// incomplete set logs "Render target set (%d colour) is incomplete (0x%04X)."
// and stays bound.
void BindRenderTargetSet();
// Before every draw and clear: adopts a render texture that other code made
// active, or re-binds after foreign framebuffer activity.
void EnsureRenderTargetBound();
// After every draw and clear: sets drawn, raises the update count of each
// colour render texture and flags its multisample buffer for resolving.
void MarkRenderTargetsDrawn();

// Called by a dying render texture: entries and the camera target that name
// it without owning it become empty, so nothing reads it afterwards.
void ForgetRenderTarget(const Texture* texture) noexcept;

int32_t GetRenderTargetWidth() noexcept;
int32_t GetRenderTargetHeight() noexcept;
// Counts Graphics::SetRenderTargets, Graphics::SetViewport and the target
// switches of Graphics::CopyTexture (which calls StepTargetStateEpoch).
uint64_t GetTargetStateEpoch() noexcept;
void StepTargetStateEpoch() noexcept;

// The camera's target texture (null: the screen). A shared-owned texture is
// held weakly and reads as null once it died.
void SetCameraTargetTexture(Texture* texture);
Texture* GetCameraTargetTexture(std::shared_ptr<Texture>* owner = nullptr);

// Temporary render targets of command buffers, keyed by property id.
// Register inserts or replaces; Take removes and returns (null when absent).
void RegisterTemporaryRenderTarget(int32_t id, std::shared_ptr<RenderTexture> texture);
std::shared_ptr<RenderTexture> TakeTemporaryRenderTarget(int32_t id);
std::shared_ptr<RenderTexture> FindTemporaryRenderTarget(int32_t id);
size_t TemporaryRenderTargetCount() noexcept;

namespace Graphics {

// Null selects the screen; otherwise the set becomes that single entry
// (shared when the texture is shared-owned), without depth.
void SetRenderTarget(Texture* texture, int32_t mipLevel = 0, int32_t cubeFace = -1);
// Replaces the whole set, binds it, sets the viewport to the full target and
// switches the scissor off. Entries that are not render textures log "A
// render target must be a RenderTexture; the texture is ignored." and stay as
// empty entries. The screen is chosen when screen is set or nothing usable is
// left. A set with more colour targets than the device attaches
// (GraphicsDeviceInfo::GetMaxColorTargets) logs "Render target set (%d colour)
// is more than the device's %d colour attachments; the set is refused." and
// leaves the current target unchanged.
void SetRenderTargets(const RenderTargetEntry* colors, int32_t count, const RenderTargetEntry* depth, bool screen);
// Pixels, origin bottom-left; brings the target up to date first.
void SetViewport(float x, float y, float width, float height);

// Size of the window's drawable (each at least 1); while the screen is the
// target, the set's size follows.
void SetScreenSize(int32_t width, int32_t height) noexcept;
int32_t GetScreenWidth() noexcept;
int32_t GetScreenHeight() noexcept;

}  // namespace Graphics

}  // namespace Gfx::OpenGl
