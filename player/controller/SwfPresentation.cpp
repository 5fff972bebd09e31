// The stage presentation: resolution choice, retained stage targets, the optional
// window-sized screen picture and the copy passes onto the camera's target.

#include "player/controller/SwfPresentation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "gfx/Camera.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/gl/GlGraphics.h"
#include "host/log/Log.h"
#include "render/renderer/StageQuality.h"

namespace {

// Sizes the driver reports below 1 read as this (the smallest limit GL 3.3 guarantees).
constexpr int32_t kFallbackTextureLimit = 2048;
// Below this an integer factor gains too little to be worth a scaled target.
constexpr double kMinimumIntegerScale = 1.25;
// Above this ratio a smooth copy averages several taps instead of one bilinear tap.
constexpr double kDownsampleRatio = 1.05;
constexpr float kIntegerSharpen = 0.8f;
// Copies sample at most this many taps per axis.
constexpr int32_t kMaxTaps = 4;
constexpr int32_t kCameraTarget = 2;

std::atomic<int32_t> integerPictureFactor{1};
std::atomic<uint64_t> stageRedraws{0};

// Property ids of the copy program, looked up once per process.
struct CopyProperties {
    int32_t mainTex = Gfx::Shader::PropertyToID("_MainTex");
    int32_t flipY = Gfx::Shader::PropertyToID("_FlipY");
    int32_t sharpen = Gfx::Shader::PropertyToID("_Sharpen");
    int32_t taps = Gfx::Shader::PropertyToID("_Taps");
    int32_t destTexel = Gfx::Shader::PropertyToID("_DestTexel");
    int32_t encodeLinear = Gfx::Shader::PropertyToID("_EncodeLinear");

    static const CopyProperties& Get() {
        static const CopyProperties properties;
        return properties;
    }
};

int32_t RoundedSize(int32_t size, double scale) {
    // The product is taken in single precision and rounded half to even; the result is
    // kept inside int32 and at least 1.
    const float product = static_cast<float>(size) * static_cast<float>(scale);
    const float rounded = std::nearbyint(product);
    if (!(rounded >= 1.0f)) return 1;
    if (rounded >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

bool IsReady(const std::shared_ptr<Gfx::RenderTexture>& texture) {
    return texture != nullptr && texture->IsCreated();
}

}  // namespace

SwfPresentation::SwfPresentation(Gfx::Camera* cameraArgument)
    : camera(cameraArgument), commandBuffer(std::make_unique<Gfx::CommandBuffer>("Vorbelin Display List")) {
}

SwfPresentation::~SwfPresentation() {
    ReleaseTargets();
    if (commandBuffer) commandBuffer->Clear();
    commandBuffer.reset();
    copyMaterial.reset();
    drawStage = nullptr;
    mayRedraw = nullptr;
    sampleRequest = nullptr;
    integerScaleRequest = nullptr;
}

// ---- process-wide values ----

int32_t SwfPresentation::IntegerPictureFactor() noexcept { return integerPictureFactor.load(); }

void SwfPresentation::SetIntegerPictureFactor(int32_t factor) noexcept {
    int32_t allowed = 1;
    for (int32_t c = 2; c <= 8 && c <= factor; c *= 2) allowed = c;
    integerPictureFactor.store(allowed);
}

uint64_t SwfPresentation::StageRedrawCount() noexcept { return stageRedraws.load(); }

int32_t SwfPresentation::RecordingPictureFactor(int32_t videoWidth, int32_t videoHeight, int32_t cameraWidth,
                                                int32_t cameraHeight) {
    const double r = std::min(static_cast<double>(videoHeight) / std::max(1, cameraHeight),
                              static_cast<double>(videoWidth) / std::max(1, cameraWidth));
    if (!(r > kDownsampleRatio)) return 1;
    return static_cast<int32_t>(std::min(4.0, std::ceil(r)));
}

// ---- settings ----

void SwfPresentation::SetRenderScale(float scale) {
    float value = std::isfinite(scale) ? std::clamp(scale, kMinRenderScale, kMaxRenderScale) : 1.0f;
    if (std::fabs(value - 1.0f) <= 0.005f) value = 1.0f;
    if (value == renderScale) return;
    renderScale = value;
    stageDirty = true;
}

void SwfPresentation::SetViewportSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || camera == nullptr) return;
    const float n = camera->nearClipPlane;
    const float f = camera->farClipPlane;
    // A camera whose planes coincide would divide by zero; its depth range is then flat.
    const float depth = f - n != 0.0f ? f - n : 1.0f;
    Matrix4x4 m;
    m.m = {2.0f / static_cast<float>(width), 0, 0, 0,
           0, -2.0f / static_cast<float>(height), 0, 0,
           0, 0, -2.0f / depth, 0,
           -1.0f, 1.0f, -(f + n) / depth, 1.0f};
    projection = m;
    hasProjection = true;
    stageDirty = true;
    camera->SetProjectionOverride(projection);
}

// ---- targets ----

Gfx::RenderTargetIdentifier SwfPresentation::GetStageTarget() const {
    const std::shared_ptr<Gfx::RenderTexture>& target = useScaledTarget ? scaledTarget : retainedTarget;
    if (!target) return Gfx::RenderTargetIdentifier::FromBuiltin(kCameraTarget);
    return Gfx::RenderTargetIdentifier(target, 0, -1, 0);
}

void SwfPresentation::DestroyTarget(std::shared_ptr<Gfx::RenderTexture>& target) {
    if (!target) return;
    if (commandBuffer) commandBuffer->Clear();
    target->Destroy();
    target.reset();
}

void SwfPresentation::ReleaseTargets() {
    DestroyTarget(scaledTarget);
    DestroyTarget(retainedTarget);
    DestroyTarget(screenPicture);
    screenPictureDirty = true;
    stageDirty = true;
    hasRetainedPicture = false;
}

bool SwfPresentation::EnsureTarget(std::shared_ptr<Gfx::RenderTexture>& target, int32_t width, int32_t height,
                                   int32_t depthBits, int32_t samples, const char* name) {
    if (target && target->GetWidth() == width && target->GetHeight() == height &&
        target->GetAntiAliasing() == samples && target->IsCreated())
        return false;
    DestroyTarget(target);
    Gfx::RenderTextureDescriptor descriptor(width, height, Gfx::RenderTextureFormat::RGBA8, depthBits, -1);
    descriptor.msaaSamples = samples;
    descriptor.flags = 0;
    target = std::make_shared<Gfx::RenderTexture>(descriptor);
    target->SetName(name);
    target->SetFilterMode(Gfx::FilterMode::Bilinear);
    target->SetWrapMode(Gfx::WrapMode::Clamp);
    // A target that cannot be completed is reported by the graphics layer; while it is
    // not created the next render builds it again.
    target->Create();
    return true;
}

// ---- presentation ----

SwfStagePlan SwfPresentation::PlanStage(int32_t w, int32_t h, int32_t k, float requestedScale,
                                        int32_t maxTextureSize, int32_t maxRenderbufferSize) {
    SwfStagePlan plan;
    w = std::max(1, w);
    h = std::max(1, h);
    plan.integer = k > 1;
    if (maxTextureSize < 1) maxTextureSize = kFallbackTextureLimit;
    if (maxRenderbufferSize < 1) maxRenderbufferSize = kFallbackTextureLimit;
    const double limit = std::max(1, std::min(maxTextureSize, maxRenderbufferSize));
    const double c1 = std::sqrt(kPixelBudget / (static_cast<double>(w) * static_cast<double>(h)));
    const double c2 = limit / std::max(w, h);
    double s;
    if (plan.integer) {
        const double m = std::min({static_cast<double>(k), c1, c2});
        s = m >= kMinimumIntegerScale ? m : 1.0;
    } else {
        // A non-finite scale never reaches here through SetRenderScale; treat it as 1.
        s = std::isfinite(requestedScale) ? requestedScale : 1.0;
        if (s > 1.0) s = std::max(1.0, std::min({s, c1, c2}));
        if (!(s > 0.0)) s = 1.0;
    }
    plan.scale = s;
    plan.stageWidth = RoundedSize(w, s);
    plan.stageHeight = RoundedSize(h, s);
    plan.scaled = plan.integer || plan.stageWidth != w || plan.stageHeight != h;
    plan.effectiveScale = static_cast<float>(std::max(1.0, s));
    plan.screenPicture = plan.integer || (plan.scaled && s > 1.0);
    return plan;
}

void SwfPresentation::Render() {
    // 1.
    if (!commandBuffer || !drawStage || camera == nullptr) return;
    commandBuffer->Clear();
    // 2. to 4.
    const int32_t w = std::max(1, camera->GetPixelWidth());
    const int32_t h = std::max(1, camera->GetPixelHeight());
    const int32_t k = integerScaleRequest ? integerScaleRequest() : 1;
    const Gfx::OpenGl::GraphicsDeviceInfo& device = Gfx::OpenGl::GraphicsDeviceInfo::Get();
    const SwfStagePlan plan =
        PlanStage(w, h, k, renderScale, device.GetMaxTextureSize(), device.GetMaxRenderbufferSize());
    // 5. to 10.
    if (plan.integer != integerMode || plan.scaled != useScaledTarget) {
        integerMode = plan.integer;
        useScaledTarget = plan.scaled;
        ReleaseTargets();
    }
    effectiveScale = plan.effectiveScale;
    const bool screen = integerMode || (useScaledTarget && plan.scale > 1.0);
    if (screen != useScreenPicture) {
        useScreenPicture = screen;
        DestroyTarget(screenPicture);
        screenPictureDirty = true;
    }
    // 11. and 12.
    std::shared_ptr<Gfx::RenderTexture>& stageTarget = useScaledTarget ? scaledTarget : retainedTarget;
    const bool reuse = hasRetainedPicture && IsReady(stageTarget) && mayRedraw && !mayRedraw();
    // 13.
    const int32_t tw = useScaledTarget ? plan.stageWidth : w;
    const int32_t th = useScaledTarget ? plan.stageHeight : h;
    if (!reuse) {
        sampleCount = Rendering::ClampMsaaSamples(sampleRequest ? sampleRequest() : 1);
        if (EnsureTarget(stageTarget, tw, th, 24, sampleCount,
                         useScaledTarget ? "Vorbelin Scaled Presentation" : "Vorbelin Retained Presentation"))
            stageDirty = true;
    }
    // 14.
    if (!stageTarget) return;
    // 15.
    bool drawn = false;
    if (!reuse && stageDirty) {
        stageRedraws.fetch_add(1);
        commandBuffer->SetRenderTarget(Gfx::RenderTargetIdentifier(stageTarget, 0, -1, 0));
        commandBuffer->SetViewport(Gfx::Rect{0, 0, static_cast<float>(tw), static_cast<float>(th)});
        commandBuffer->ClearRenderTarget(true, true, camera->backgroundColor, 1.0f);
        commandBuffer->SetViewProjectionMatrices(camera->GetWorldToCameraMatrix(), projection);
        drawStage(*commandBuffer);
        drawn = true;
    }
    // 16. and 17.
    std::shared_ptr<Gfx::RenderTexture> source = stageTarget;
    if (useScreenPicture) {
        const bool built = EnsureTarget(screenPicture, w, h, 0, 1, "Vorbelin Screen Picture");
        if (drawn || built || screenPictureDirty) {
            DrawCopy(*commandBuffer, stageTarget, Gfx::RenderTargetIdentifier(screenPicture, 0, -1, 0),
                     Gfx::Rect{0, 0, static_cast<float>(w), static_cast<float>(h)}, false, 0, integerMode,
                     !integerMode);
            screenPictureDirty = false;
        }
        source = screenPicture;
    }
    // 18. and 19.
    DrawCopy(*commandBuffer, source, Gfx::RenderTargetIdentifier::FromBuiltin(kCameraTarget), camera->GetPixelRect(),
             false, -1, false, false);
    Gfx::Graphics::ExecuteCommandBuffer(*commandBuffer);
    // 20.
    if (drawn) {
        stageDirty = false;
        hasRetainedPicture = true;
    }
}

bool SwfPresentation::EnsureCopyMaterial() {
    if (copyMaterial) return true;
    std::shared_ptr<Gfx::Shader> shader = Gfx::Shader::FindByAlias(copyShaderAlias);
    if (!shader) shader = Gfx::Shader::Find(copyShaderName);
    if (!shader) {
        if (!shaderMissingLogged) {
            shaderMissingLogged = true;
            LogError("Vorbelin presentation shader was not found. Ensure VorbelinPresentationCopy is included in the "
                     "build.");
        }
        return false;
    }
    copyMaterial = Gfx::MakeMaterial(std::move(shader));
    copyMaterial->SetName("Vorbelin Retained Presentation Copy");
    return true;
}

void SwfPresentation::DrawCopy(Gfx::CommandBuffer& buffer, const std::shared_ptr<Gfx::RenderTexture>& source,
                               const Gfx::RenderTargetIdentifier& destination, const Gfx::Rect& viewport, bool flipY,
                               int32_t encodeLinear, bool integer, bool smooth) {
    if (!source || !EnsureCopyMaterial()) return;
    const CopyProperties& ids = CopyProperties::Get();
    const double viewWidth = std::max(1.0f, viewport.width);
    const double viewHeight = std::max(1.0f, viewport.height);
    const double ratio = static_cast<double>(source->GetWidth()) / viewWidth;
    const int32_t t =
        static_cast<int32_t>(std::min<double>(kMaxTaps, std::max(1.0, std::ceil(ratio * 0.5 - 0.01))));
    int32_t taps = 1;
    float sharpen = 0.0f;
    if (integer) {
        taps = t;
        sharpen = kIntegerSharpen;
    } else if (smooth && ratio > kDownsampleRatio) {
        taps = std::max(2, t);
    }
    Gfx::MaterialPropertyBlock block;
    block.SetTexture(ids.mainTex, std::static_pointer_cast<Gfx::Texture>(source));
    block.SetFloat(ids.flipY, flipY ? 1.0f : 0.0f);
    block.SetFloat(ids.sharpen, sharpen);
    block.SetFloat(ids.taps, static_cast<float>(taps));
    block.SetVector(ids.destTexel,
                    Gfx::Vector4{static_cast<float>(1.0 / viewWidth), static_cast<float>(1.0 / viewHeight), 0, 0});
    block.SetFloat(ids.encodeLinear, encodeLinear == 1 ? 1.0f : 0.0f);

    buffer.SetRenderTarget(destination);
    buffer.SetViewport(viewport);
    buffer.SetViewProjectionMatrices(Matrix4x4::Identity(), Matrix4x4::Identity());
    buffer.DrawProcedural(Matrix4x4::Identity(), copyMaterial, 0, Gfx::MeshTopology::Triangles, 3, 1, &block);
}

bool SwfPresentation::CopyToTexture(const std::shared_ptr<Gfx::RenderTexture>& target, bool smooth, bool stageOnly) {
    std::shared_ptr<Gfx::RenderTexture> source;
    if (!stageOnly && useScreenPicture && screenPicture && !screenPictureDirty) source = screenPicture;
    else source = useScaledTarget ? scaledTarget : retainedTarget;
    // A copy onto its own source would read the texture it writes (undefined on GL).
    if (!hasRetainedPicture || !IsReady(source) || !IsReady(target) || target == source || !EnsureCopyMaterial())
        return false;

    const Gfx::RenderTexture::ActiveTargetState saved = Gfx::RenderTexture::SaveActive();
    {
        Gfx::CommandBuffer snapshot("Vorbelin paused game snapshot");
        DrawCopy(snapshot, source, Gfx::RenderTargetIdentifier(target, 0, -1, 0),
                 Gfx::Rect{0, 0, static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight())},
                 false, 0, false, smooth);
        Gfx::Graphics::ExecuteCommandBuffer(snapshot);
        snapshot.Clear();
    }
    Gfx::RenderTexture::RestoreActive(saved);
    return true;
}
