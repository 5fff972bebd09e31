#pragma once
// The player's presentation of the stage picture. Each time the player's camera renders,
// the presentation chooses the resolution the stage is drawn at, draws the stage into a
// retained off-screen target only when something changed (and the movie lets it), may
// resample that picture into a window-sized screen picture, and copies the result onto
// the camera's target. Because the picture is retained it can be shown again without
// drawing the display list, and copied elsewhere (CopyToTexture).
//
// Every pass of one presentation is recorded into commandBuffer and executed once at the
// end of Render. Main thread only (the thread that owns the GL context).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gfx/CommandBuffer.h"
#include "gfx/Matrix4x4.h"

namespace Gfx {
class Camera;
class Material;
class RenderTexture;
}  // namespace Gfx

// The resolution decision of one presentation (steps 2 to 10 of Render), kept apart from
// the GL work so that the device limits can be given.
struct SwfStagePlan {
    double scale = 1.0;
    int32_t stageWidth = 1;
    int32_t stageHeight = 1;
    bool integer = false;
    bool scaled = false;
    bool screenPicture = false;
    float effectiveScale = 1.0f;
};

class SwfPresentation {
public:
    // The stage is never drawn at more pixels than this (8K), whatever the scale asks.
    static constexpr double kPixelBudget = 7680.0 * 4320.0;
    static constexpr float kMinRenderScale = 0.03125f;
    static constexpr float kMaxRenderScale = 16.0f;

    explicit SwfPresentation(Gfx::Camera* camera);
    ~SwfPresentation();
    SwfPresentation(const SwfPresentation&) = delete;
    SwfPresentation& operator=(const SwfPresentation&) = delete;

    // One presentation; runs inside the camera's render (target bound, matrices loaded).
    void Render();
    void SetRenderScale(float scale);
    // Pixel (0, 0) at the top-left, (width, height) at the bottom-right of clip space.
    void SetViewportSize(int32_t width, int32_t height);
    // The target DrawStage draws into; the camera target while the stage target is missing.
    Gfx::RenderTargetIdentifier GetStageTarget() const;
    // Copies the presented picture into target; false when nothing was copied.
    bool CopyToTexture(const std::shared_ptr<Gfx::RenderTexture>& target, bool smooth, bool stageOnly);
    void ReleaseTargets();

    // Records one copy pass (a full-viewport triangle) from source into destination.
    // encodeLinear: -1 absent, 0 false, 1 true.
    void DrawCopy(Gfx::CommandBuffer& buffer, const std::shared_ptr<Gfx::RenderTexture>& source,
                  const Gfx::RenderTargetIdentifier& destination, const Gfx::Rect& viewport, bool flipY,
                  int32_t encodeLinear, bool integer, bool smooth);
    bool EnsureCopyMaterial();

    // Steps 2 to 10 of Render for a camera of w x h pixels, integer factor k and the
    // device's texture and renderbuffer limits (below 1 reads as 2048).
    static SwfStagePlan PlanStage(int32_t w, int32_t h, int32_t k, float renderScale, int32_t maxTextureSize,
                                  int32_t maxRenderbufferSize);
    // The recording's integer picture factor for a video of videoWidth x videoHeight shown
    // from a camera of cameraWidth x cameraHeight pixels: 1, 2, 3 or 4.
    static int32_t RecordingPictureFactor(int32_t videoWidth, int32_t videoHeight, int32_t cameraWidth,
                                          int32_t cameraHeight);
    // The process-wide integer picture factor (1, 2, 4 or 8; 1 at start). Other values
    // take the largest of those not above them (below 2 gives 1).
    static int32_t IntegerPictureFactor() noexcept;
    static void SetIntegerPictureFactor(int32_t factor) noexcept;
    // Process-wide count of stage redraws (read by the performance log).
    static uint64_t StageRedrawCount() noexcept;

    // ==== fields, in declaration order ====
    std::function<void(Gfx::CommandBuffer&)> drawStage;
    std::function<bool()> mayRedraw;
    std::function<int32_t()> sampleRequest;
    std::function<int32_t()> integerScaleRequest;
    Gfx::Camera* camera = nullptr;
    std::unique_ptr<Gfx::CommandBuffer> commandBuffer;
    std::shared_ptr<Gfx::Material> copyMaterial;
    std::shared_ptr<Gfx::RenderTexture> scaledTarget;
    std::shared_ptr<Gfx::RenderTexture> retainedTarget;
    std::shared_ptr<Gfx::RenderTexture> screenPicture;
    bool screenPictureDirty = true;
    float renderScale = 1.0f;
    float effectiveScale = 1.0f;
    bool integerMode = false;
    bool useScaledTarget = false;
    bool useScreenPicture = false;
    int32_t sampleCount = 1;
    bool stageDirty = true;
    bool shaderMissingLogged = false;
    Matrix4x4 projection;
    bool hasProjection = false;
    bool hasRetainedPicture = false;
    // The names the copy program is looked up by (alias first). Fixed in the program;
    // tests point them at absent names to see the missing-program path.
    std::string copyShaderAlias = "VorbelinPresentationCopy";
    std::string copyShaderName = "Hidden/Vorbelin/PresentationCopy";

private:
    // Destroys a target when present; the command buffer is cleared first so that no
    // recorded command still names it.
    void DestroyTarget(std::shared_ptr<Gfx::RenderTexture>& target);
    // Keeps target when it matches and is created; otherwise builds it anew. True when
    // it was (re)built.
    bool EnsureTarget(std::shared_ptr<Gfx::RenderTexture>& target, int32_t width, int32_t height, int32_t depthBits,
                      int32_t samples, const char* name);
};
