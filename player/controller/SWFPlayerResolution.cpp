// The player's render-resolution upkeep: the stage viewport, the camera and the
// presentation follow the output size and the resolution setting, and the stage layout
// report follows the stage.

#include <algorithm>
#include <cmath>
#include <string>

#include "display/stage/Stage.h"
#include "gfx/Camera.h"
#include "player/controller/FormatDecimal.h"
#include "player/controller/SWFPlayer.h"
#include "player/controller/SwfRecordCallScope.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"

namespace {

// Relative tolerance for sizes that went through float arithmetic, with a floor of a
// few denormals so that two zeros compare equal.
bool ApproximatelyEqual(float a, float b) {
    const float tolerance = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8.0f * 1.4012985e-45f);
    return std::fabs(a - b) < tolerance;
}

// Points closer than about 1e-5 pixels are the same point.
bool SamePoint(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return dx * dx + dy * dy < 9.9999994e-11f;
}

// Movie frame size in pixels; 0 for an empty (or inverted) frame rectangle.
float MovieWidthPixels(const DisplayRect& frame) {
    return frame.IsEmpty() ? 0.0f : 0.05f * static_cast<float>(double(frame.xMax) - frame.xMin);
}

float MovieHeightPixels(const DisplayRect& frame) {
    return frame.IsEmpty() ? 0.0f : 0.05f * static_cast<float>(double(frame.yMax) - frame.yMin);
}

const char* ScaleModeName(int32_t mode) {
    static const char* const Names[] = {"ShowAll", "NoBorder", "ExactFit", "NoScale"};
    return mode >= 0 && mode < 4 ? Names[mode] : "";
}

const char* AlignName(int32_t align) {
    static const char* const Names[] = {"Center", "Top", "Bottom", "Left", "Right",
                                        "TopLeft", "TopRight", "BottomLeft", "BottomRight"};
    return align >= 0 && align < 9 ? Names[align] : "";
}

}  // namespace

float SWFPlayer::ComputeRenderScale() const {
    if (resolutionAuto) return static_cast<float>(autoResolutionPercent) / 100.0f;
    float scale = 1.0f;
    if (const Stage* stage = GetStage()) {
        const float fit = std::min(stage->scaleX, stage->scaleY) / std::max(1.0f, stage->zoom);
        if (fit > 0.0f && std::isfinite(fit)) scale = static_cast<float>(resolutionPercent) / 100.0f / fit;
    }
    return scale;
}

void SWFPlayer::UpdateRenderResolution() {
    // 1.
    Stage* stage = GetStage();
    if (stage == nullptr || !camera || !presentation) return;
    // 2.
    const bool replaying = shell->IsReplayRunning();
    if (replaying) {
        shell->FitReplayToWindow();
        int32_t replayWidth = 0, replayHeight = 0;
        if (!shell->GetReplayOutputSize(replayWidth, replayHeight) || replayWidth <= 0 || replayHeight <= 0) return;
    }
    // 3. (GetOutputSize answers whole pixels already.)
    const OutputSize output = GetOutputSize();
    const int32_t w = output.width, h = output.height;
    // 4. and 5.
    const bool viewportChanged = stage != resolutionStage || w != resolutionWidth || h != resolutionHeight;
    const float movieWidth = MovieWidthPixels(stage->frameRect);
    const float movieHeight = MovieHeightPixels(stage->frameRect);
    const bool snapshotOfStage = layoutValid && layoutStage == stage;
    const bool stageChanged = snapshotOfStage && (!ApproximatelyEqual(movieWidth, layoutStageWidth) ||
                                                  !ApproximatelyEqual(movieHeight, layoutStageHeight) ||
                                                  stage->scaleMode != layoutScaleMode || stage->alignValue != layoutAlign);
    if (viewportChanged) {
        // 6.
        if (!replaying && stage != resolutionStage) recordedWidth = -1;
        if (shell->IsSessionRecording() && (w != recordedWidth || h != recordedHeight)) {
            shell->RecordViewportSize(std::max(0, w), std::max(0, h));
            recordedWidth = w;
            recordedHeight = h;
        }
        {
            SwfRecordReentrancyGuard guard;
            stage->SetViewportSize(static_cast<float>(w), static_cast<float>(h));
        }
        camera->position = Gfx::Vector3{0.0f, 0.0f, -10.0f};
        camera->rotation = Gfx::Vector4{0.0f, 0.0f, 0.0f, 1.0f};
        presentation->SetViewportSize(w, h);
        resolutionStage = stage;
        resolutionWidth = w;
        resolutionHeight = h;
    } else if (stageChanged) {
        // 7.
        stage->UpdateLayout();
    }
    // 8. and 9.
    const float scale = ComputeRenderScale();
    if (!(scale == renderScale)) {
        presentation->SetRenderScale(scale);
        renderScale = scale;
        if (diagnostics) {
            std::string notice;
            if (resolutionAuto && autoResolutionPercent == 100) {
                notice = "Resolution auto: drawn at the screen's size";
            } else if (resolutionAuto) {
                notice = "Resolution auto: drawn at " + std::to_string(autoResolutionPercent) + "% of the screen's size";
            } else {
                notice = "Resolution " + std::to_string(resolutionPercent) + "% of the game: drawn at " +
                         FormatDecimal(scale, 3) + " of the screen's size";
            }
            diagnostics->ReportInfo(SwfDiagnostics::Category::Rendering, notice);
        }
    }
    // 10.
    const StageSize size = stage->GetSize();
    const bool layoutCurrent =
        snapshotOfStage && ApproximatelyEqual(movieWidth, layoutStageWidth) &&
        ApproximatelyEqual(movieHeight, layoutStageHeight) &&
        SamePoint(size.width, size.height, layoutViewportWidth, layoutViewportHeight) &&
        stage->scaleMode == layoutScaleMode && stage->alignValue == layoutAlign &&
        SamePoint(stage->scaleX, stage->scaleY, layoutScaleX, layoutScaleY) &&
        SamePoint(stage->offsetX, stage->offsetY, layoutOffsetX, layoutOffsetY);
    if (!layoutCurrent) {
        ReportStageLayout(stage);
        InvalidatePresentation();
    }
}

void SWFPlayer::ReportStageLayout(Stage* stage) {
    if (stage == nullptr) return;
    // 1.
    layoutStage = stage;
    layoutStageWidth = MovieWidthPixels(stage->frameRect);
    layoutStageHeight = MovieHeightPixels(stage->frameRect);
    const StageSize size = stage->GetSize();
    layoutViewportWidth = size.width;
    layoutViewportHeight = size.height;
    layoutScaleMode = stage->scaleMode;
    layoutAlign = stage->alignValue;
    layoutScaleX = stage->scaleX;
    layoutScaleY = stage->scaleY;
    layoutOffsetX = stage->offsetX;
    layoutOffsetY = stage->offsetY;
    layoutValid = true;
    // 2.
    const std::string line = "Stage " + FormatDecimal(layoutStageWidth, 1) + "x" + FormatDecimal(layoutStageHeight, 1) +
                             " in viewport " + FormatDecimal(layoutViewportWidth, 0) + "x" +
                             FormatDecimal(layoutViewportHeight, 0) + " [" + ScaleModeName(layoutScaleMode) + "/" +
                             AlignName(layoutAlign) + "] -> scale (" + FormatDecimal(layoutScaleX, 3) + "," +
                             FormatDecimal(layoutScaleY, 3) + ") offset (" + FormatDecimal(layoutOffsetX, 1) + "," +
                             FormatDecimal(layoutOffsetY, 1) + ")";
    // 3.
    if (line == lastLayoutLine) return;
    lastLayoutLine = line;
    if (diagnostics) diagnostics->ReportInfo(SwfDiagnostics::Category::Rendering, line);
}
