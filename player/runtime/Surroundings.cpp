// Whether the game's own art fills the bars beside a scaled stage. Some games draw their
// background well beyond the stage edge; when that art steadily covers the bars, the bars
// are not painted over it. Measured twice a second by sampling the bar regions against
// the opaque shapes and bitmaps that reach into them; decisions are damped so that art
// that comes and goes does not make the bars flicker.
//
// Stage fields: the player's scale mode is `overrideActive` / `overrideScaleMode`, and the
// decision is `letterboxOff` (set: the art paints the bars, the renderer leaves them out).

#include <algorithm>
#include <climits>
#include <cmath>

#include "display/bitmap/BitmapObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "host/log/Log.h"
#include "player/runtime/RuntimeSwitches.h"
#include "player/runtime/SwfRuntime.h"

namespace Core {

namespace {

constexpr float MeasureIntervalSeconds = 0.5f;
// The visible area must reach this far beyond the stage edge before a bar counts.
constexpr int32_t EdgeSlackTwips = 20;
constexpr int32_t MaxArtDepth = 64;
constexpr size_t MaxArtObjects = 4096;
constexpr float LeastArtAlpha = 0.05f;
constexpr float OpaqueAlpha = 0.95f;
constexpr double CoveredShareNeeded = 0.97;
constexpr float SmoothedShareNeeded = 0.9f;
constexpr int32_t MaxDamping = 3;
constexpr float DampingReliefSeconds = 30.0f;
// Samples of one bar lie this many twips apart at a window scale of 1, 2..24 a side.
constexpr double SampleSpacingTwips = 480.0;
constexpr double LeastSamplesPerSide = 2.0;
constexpr double MostSamplesPerSide = 24.0;

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

int32_t SamplesAlong(double length, double spacing) {
    const double count = std::ceil(length / spacing);
    if (!(count > 1.0)) return static_cast<int32_t>(LeastSamplesPerSide);
    return static_cast<int32_t>(std::clamp(count, LeastSamplesPerSide, MostSamplesPerSide));
}

}  // namespace

void SwfRuntime::UpdateSurroundings(float elapsedSeconds) {
    Stage* target = stage;
    if (!target || !target->overrideActive) return;
    if (target->overrideScaleMode != Stage::ScaleShowAll && target->overrideScaleMode != Stage::ScaleNoScale) return;
    SurroundingsState& state = surroundingsState;
    // A broken elapsed time would stop the measuring for good.
    const float seconds = std::isfinite(elapsedSeconds) ? elapsedSeconds : 0.0f;
    state.clock += seconds;
    state.threshold += seconds;
    if (state.threshold < MeasureIntervalSeconds) return;
    const float sinceLast = state.threshold;
    state.threshold = 0.0f;
    const auto [covered, measured] = MeasureSurroundings(target);
    const bool painted = target->letterboxOff != 0;
    if (SurroundingsTraceEnabled())
        LogInfo("[surroundings] %.1f s covered %s (%.0f %%, game art %.0f %%) paints %s streak %d damping %d share %.2f",
                state.clock, measured ? TrueFalse(covered) : "-", static_cast<double>(state.coveredShare) * 100.0,
                static_cast<double>(state.artShare) * 100.0, TrueFalse(painted), state.streak, state.damping,
                static_cast<double>(state.fillDecision));
    if (!measured) return;

    const float step = std::min(sinceLast, 1.0f);
    if (state.fillDecision >= 0.0f)
        state.fillDecision += ((covered ? 1.0f : 0.0f) - state.fillDecision) * std::min(1.0f, step / 20.0f);
    else if (covered)
        state.fillDecision = 1.0f;

    if (covered == painted) {
        state.streak = 0;
        state.stableTime += step;
        if (state.damping > 0 && state.stableTime >= DampingReliefSeconds) {
            --state.damping;
            state.stableTime = 0.0f;
        }
        return;
    }
    ++state.streak;
    int32_t needed = 2;
    if (state.decided) {
        const double wanted = std::ceil(std::ldexp(1.0, state.damping) / static_cast<double>(step));
        needed = static_cast<int32_t>(std::clamp(wanted, 2.0, 1e6));
    }
    if (state.streak < needed) return;
    if (covered && state.fillDecision < SmoothedShareNeeded) return;

    target->letterboxOff = covered ? 1 : 0;
    if (state.decided) state.damping = std::min(state.damping + 1, MaxDamping);
    state.decided = true;
    state.streak = 0;
    state.stableTime = 0.0f;
    if (SurroundingsTraceEnabled()) LogInfo("[surroundings] %.1f s bars %s", state.clock, covered ? "off" : "on");
}

std::pair<bool, bool> SwfRuntime::MeasureSurroundings(Stage* target) {
    SurroundingsState& state = surroundingsState;
    const DisplayRect& frame = target->frameRect;
    const DisplayRect view = target->GetVisibleBounds();
    // 64-bit: the edges of a damaged header or an extreme zoom may lie far apart.
    const int64_t width = int64_t(frame.xMax) - frame.xMin;
    const int64_t height = int64_t(frame.yMax) - frame.yMin;
    const auto bar = [](int64_t x, int64_t y, int64_t w, int64_t h) {
        return SurroundingsState::Bar{float(x), float(y), float(w), float(h)};
    };
    state.bars.clear();
    if (int64_t(frame.xMin) - view.xMin > EdgeSlackTwips) {
        const int64_t x = std::min<int64_t>(view.xMin, frame.xMin - width);
        state.bars.push_back(bar(x, view.yMin, frame.xMin - x, int64_t(view.yMax) - view.yMin));
    }
    if (int64_t(view.xMax) - frame.xMax > EdgeSlackTwips) {
        const int64_t right = std::max<int64_t>(view.xMax, frame.xMax + width);
        state.bars.push_back(bar(frame.xMax, view.yMin, right - frame.xMax, int64_t(view.yMax) - view.yMin));
    }
    if (int64_t(frame.yMin) - view.yMin > EdgeSlackTwips) {
        const int64_t y = std::min<int64_t>(view.yMin, frame.yMin - height);
        state.bars.push_back(bar(frame.xMin, y, width, frame.yMin - y));
    }
    if (int64_t(view.yMax) - frame.yMax > EdgeSlackTwips) {
        const int64_t bottom = std::max<int64_t>(view.yMax, frame.yMax + height);
        state.bars.push_back(bar(frame.xMin, frame.yMax, width, bottom - frame.yMax));
    }
    if (state.bars.empty()) return {false, false};

    state.objects.clear();
    state.artBounds.clear();
    state.artAlpha.clear();
    CollectSurroundingArt(target, 1.0f, 0);
    state.coveredShare = 0.0f;
    state.artShare = 0.0f;
    if (state.objects.empty()) return {false, true};

    const double scale = std::max(0.001, static_cast<double>(std::min(target->scaleX, target->scaleY)));
    const double spacing = std::max(1.0, SampleSpacingTwips / (std::isfinite(scale) ? scale : 1.0));
    int64_t samples = 0;
    int64_t coveredSamples = 0;
    int64_t artSamples = 0;
    for (const SurroundingsState::Bar& region : state.bars) {
        const int32_t columns = SamplesAlong(region.width, spacing);
        const int32_t rows = SamplesAlong(region.height, spacing);
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t column = 0; column < columns; ++column) {
                ++samples;
                const double x = region.x + (column + 0.5) * region.width / columns;
                const double y = region.y + (row + 0.5) * region.height / rows;
                for (size_t k = state.objects.size(); k-- > 0;) {
                    const DisplayRect& b = state.artBounds[k];
                    if (x < b.xMin || x > b.xMax || y < b.yMin || y > b.yMax) continue;
                    if (!state.objects[k]->HitTestShape(DisplayPoint{x, y}, true)) continue;
                    const bool spans = b.xMin <= region.x + EdgeSlackTwips &&
                                       b.xMax >= region.x + region.width - EdgeSlackTwips &&
                                       b.yMin <= region.y + EdgeSlackTwips &&
                                       b.yMax >= region.y + region.height - EdgeSlackTwips;
                    if (!spans) {
                        ++artSamples;
                        break;
                    }
                    if (state.artAlpha[k] >= OpaqueAlpha) {
                        ++coveredSamples;
                        break;
                    }
                    // Translucent art lets the art below decide.
                }
            }
        }
    }
    if (samples > 0) {
        state.coveredShare = static_cast<float>(double(coveredSamples) / double(samples));
        state.artShare = static_cast<float>(double(artSamples) / double(samples));
    }
    if (SurroundingsTraceEnabled()) {
        DisplayRect reach;
        for (const DisplayRect& b : state.artBounds) {
            reach.xMin = std::min(reach.xMin, b.xMin);
            reach.xMax = std::max(reach.xMax, b.xMax);
            reach.yMin = std::min(reach.yMin, b.yMin);
            reach.yMax = std::max(reach.yMax, b.yMax);
        }
        const auto px = [](int32_t twips) { return std::nearbyint(twips / 20.0); };
        LogInfo("[surroundings] art %zu reaches x %.0f..%.0f y %.0f..%.0f stage %.0f..%.0f x %.0f..%.0f view %.0f..%.0f",
                state.objects.size(), px(reach.xMin), px(reach.xMax), px(reach.yMin), px(reach.yMax), px(frame.xMin),
                px(frame.xMax), px(frame.yMin), px(frame.yMax), px(view.xMin), px(view.xMax));
    }
    return {double(coveredSamples) >= CoveredShareNeeded * double(samples), true};
}

void SwfRuntime::CollectSurroundingArt(DisplayObject* object, float alpha, int32_t depth) {
    SurroundingsState& state = surroundingsState;
    if (!object || !object->IsVisible() || depth > MaxArtDepth || state.objects.size() > MaxArtObjects) return;
    // Clipping layers, masked, masking and scrolled objects show less than their bounds.
    if (object->clipDepth > 0 || object->GetMask() || object->IsUsedAsMask() || object->hasScrollRect) return;
    alpha *= object->GetColorTransform().alphaMultiplier;
    if (!(alpha >= LeastArtAlpha)) return;

    if (DisplayObjectContainer* container = object->AsContainer()) {
        // Content under a clipping layer shows only inside the clip: left out.
        int32_t clipTop = INT32_MIN;
        for (DisplayObject* child : container->Children()) {
            if (!child) continue;
            if (child->clipDepth > 0) {
                clipTop = std::max(clipTop, child->clipDepth);
                continue;
            }
            if (child->depth > clipTop) CollectSurroundingArt(child, alpha, depth + 1);
        }
        return;
    }
    if (!dynamic_cast<ShapeObject*>(object) && !dynamic_cast<BitmapObject*>(object)) return;
    const DisplayRect bounds = object->GetStageBounds();
    if (bounds.IsEmpty()) return;
    for (const SurroundingsState::Bar& region : state.bars) {
        if (bounds.xMin < region.x + region.width && bounds.xMax > region.x && bounds.yMin < region.y + region.height &&
            bounds.yMax > region.y) {
            state.objects.push_back(object);
            state.artBounds.push_back(bounds);
            state.artAlpha.push_back(alpha);
            return;
        }
    }
}

}  // namespace Core
