#include "app/AppShell.h"

#include "app/VorbelinApp.h"
#include "base/core/ProcessCounters.h"
#include "display/stage/Stage.h"
#include "gfx/Camera.h"
#include "host/Host.h"
#include "player/controller/SWFPlayer.h"

bool AppShell::GetWindowSize(int32_t& width, int32_t& height) {
    if (host_ == nullptr) return false;
    width = host_->GetWindowWidth();
    height = host_->GetWindowHeight();
    return width > 0 && height > 0;
}

void AppShell::UpdateRenderResolution() {
    if (player_ == nullptr || !player_->camera) return;
    Gfx::Camera& camera = *player_->camera;
    const int32_t width = camera.GetPixelWidth();
    const int32_t height = camera.GetPixelHeight();
    if (width < 1 || height < 1) return;
    bool changed = false;
    // Compared with the stage's own viewport, so a new movie's stage is laid out even
    // when it happens to reuse the old one's address.
    Stage* stage = player_->GetStage();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (stage != nullptr && (!stage->hasViewport || stage->viewportWidth != w || stage->viewportHeight != h)) {
        stage->SetViewportSize(w, h);
        changed = true;
    }
    SwfPresentation* presentation = player_->presentation.get();
    if (presentation != nullptr && (!presentation->hasProjection || width != laidOutWidth_ || height != laidOutHeight_)) {
        presentation->SetViewportSize(width, height);
        laidOutWidth_ = width;
        laidOutHeight_ = height;
        changed = true;
    }
    if (changed) player_->InvalidatePresentation();
}

void AppShell::AddPerformanceUpdate(double, int32_t frames) {
    if (frames > 0) MovieFramesRun.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
}

int64_t AppShell::PrivateBytes() {
    const int64_t bytes = ProcessMemoryProbe();
    return bytes > 0 ? bytes : -1;
}
