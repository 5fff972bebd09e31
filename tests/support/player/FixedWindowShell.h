#pragma once
// A player shell for a host window of one fixed size, everything else headless. The
// render-resolution update is the application's; this one does what it does for a
// window that never changes: the stage's view and the presentation's pixel projection.

#include <cstdint>

#include "display/stage/Stage.h"
#include "player/controller/SWFPlayer.h"
#include "player/controller/SwfPlayerShell.h"
#include "player/controller/SwfPresentation.h"

class FixedWindowShell : public SwfPlayerShell {
public:
    FixedWindowShell(int32_t width, int32_t height) : width_(width), height_(height) {}

    SWFPlayer* player = nullptr;

    bool GetWindowSize(int32_t& width, int32_t& height) override {
        width = width_;
        height = height_;
        return true;
    }
    void UpdateRenderResolution() override {
        Stage* stage = player != nullptr ? player->GetStage() : nullptr;
        if (stage == nullptr || !player->camera || !player->presentation) return;
        const auto w = static_cast<float>(width_), h = static_cast<float>(height_);
        if (stage->hasViewport == 0 || stage->viewportWidth != w || stage->viewportHeight != h)
            stage->SetViewportSize(w, h);
        player->presentation->SetViewportSize(width_, height_);
    }

private:
    int32_t width_;
    int32_t height_;
};
