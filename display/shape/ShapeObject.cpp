#include "display/shape/ShapeObject.h"

#include <algorithm>
#include <cmath>

#include "base/gc/GcTracer.h"
#include "display/SwfShapeHitIndex.h"
#include "display/shape/MorphInterpolation.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfShapeData.h"

namespace {

DisplayRect ToDisplayRect(const SwfRect& r) { return {r.xMin, r.xMax, r.yMin, r.yMax}; }

// Float blend of integer bounds, rounded ties to even and held inside int32.
int32_t MixBound(int32_t a, int32_t b, float t) {
    const float v = std::nearbyint(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t);
    if (!(v > -2147483648.0f)) return -2147483647 - 1;
    if (v >= 2147483648.0f) return 2147483647;
    return static_cast<int32_t>(v);
}

}  // namespace

ShapeObject::ShapeObject(std::shared_ptr<SwfMorphShapeCharacter> morph)
    : shapeData(morph ? morph->startShape : nullptr), morphCharacter(std::move(morph)) {}

void ShapeObject::Trace(GcTracer& tracer) {
    DisplayObject::Trace(tracer);
    tracer.Mark(graphicsOwner);
}

uint16_t ShapeObject::InterpolateRatio(uint16_t from, uint16_t to) const {
    const int32_t a = from, b = to;
    if (std::abs(b - a) > 32768) return to;
    ++ShapeMotionSmoothing::interpolationCount;
    const float quarters = std::round(std::min(ShapeMotionSmoothing::interpolationFactor, 1.0f) * 4.0f);
    const float f = quarters * 0.25f;
    const float v = std::round(f * static_cast<float>(b - a) + static_cast<float>(a));
    return static_cast<uint16_t>(std::clamp(v, 0.0f, 65535.0f));
}

uint16_t ShapeObject::GetRatio() const {
    const RatioHistory* h = ratioHistory.get();
    const int64_t displayTick = CurrentDisplayTick();
    if (ShapeMotionSmoothing::interpolationFactor < 0.0f || !h || !morphCharacter ||
        h->morphCharacter != morphCharacter.get() || creationTick == displayTick)
        return ratio;
    const uint64_t tick = static_cast<uint64_t>(displayTick);
    const uint64_t lastFrame = static_cast<uint64_t>(LastFrameTick());
    const bool createdAtLastFrame = creationTick == LastFrameTick();
    if (h->recordTick == tick) {
        if (h->previousRecordTick != lastFrame || createdAtLastFrame) return h->recordedRatio;
        return InterpolateRatio(h->previousRecordedRatio, h->recordedRatio);
    }
    if (h->recordTick != lastFrame || createdAtLastFrame) return ratio;
    return InterpolateRatio(h->recordedRatio, ratio);
}

void ShapeObject::NoteDrawn() {
    if (!ShapeMotionSmoothing::smoothingEnabled || !morphCharacter) return;
    if (!ratioHistory) ratioHistory = std::make_unique<RatioHistory>();
    RatioHistory& h = *ratioHistory;
    if (h.morphCharacter != morphCharacter.get()) {
        h = RatioHistory{};
        h.morphCharacter = morphCharacter.get();
    }
    const uint64_t tick = static_cast<uint64_t>(CurrentDisplayTick());
    if (h.recordTick == tick) return;
    h.previousRecordTick = h.recordTick;
    h.previousRecordedRatio = h.recordedRatio;
    h.recordedRatio = ratio;
    h.recordTick = tick;
    ShapeMotionSmoothing::changedThisTick = 1;
}

DisplayRect ShapeObject::GetBounds() {
    if (morphCharacter) return ToDisplayRect(morphCharacter->startBounds);
    if (!shapeData) return {};
    shapeData->EnsureDecoded();
    return ToDisplayRect(shapeData->bounds);
}

DisplayRect ShapeObject::GetRect() {
    if (morphCharacter) return ToDisplayRect(morphCharacter->startEdgeBounds);
    if (!shapeData) return {};
    shapeData->EnsureDecoded();
    const SwfRect& r = shapeData->edgeBounds;
    if (r.xMax < r.xMin || r.yMax < r.yMin) return ToDisplayRect(shapeData->ComputeEdgeBounds());
    return ToDisplayRect(r);
}

DisplayRect ShapeObject::GetHitBounds() {
    if (!morphCharacter) return GetBounds();
    const float t = std::clamp(static_cast<float>(GetRatio()) / 65535.0f, 0.0f, 1.0f);
    const SwfRect& s = morphCharacter->startBounds;
    const SwfRect& e = morphCharacter->endBounds;
    return {MixBound(s.xMin, e.xMin, t), MixBound(s.xMax, e.xMax, t), MixBound(s.yMin, e.yMin, t),
            MixBound(s.yMax, e.yMax, t)};
}

bool ShapeObject::HitTestShape(const DisplayPoint& point, bool flag) {
    if (!shapeData) return false;
    DisplayPoint local;
    if (!StageToLocalChecked(point, local)) return false;
    const DisplayRect hit = GetHitBounds();
    if (hit.IsEmpty()) return false;
    const float lx = static_cast<float>(local.x), ly = static_cast<float>(local.y);
    if (!(lx >= static_cast<float>(hit.xMin) && lx <= static_cast<float>(hit.xMax) && ly >= static_cast<float>(hit.yMin) &&
          ly <= static_cast<float>(hit.yMax)))
        return false;
    if (!flag) return true;

    // One stage pixel in local twips.
    const DisplayPoint px = GlobalToLocal({point.x + 20.0, point.y});
    const DisplayPoint py = GlobalToLocal({point.x, point.y + 20.0});
    const double d1 = std::hypot(px.x - local.x, px.y - local.y);
    const double d2 = std::hypot(py.x - local.x, py.y - local.y);
    float tolerance = static_cast<float>((d1 + d2) / 2.0);
    if (!std::isfinite(tolerance) || tolerance <= 0.0f) tolerance = 20.0f;

    std::shared_ptr<SwfShapeData> geometry = shapeData;
    if (morphCharacter && morphCharacter->startShape && morphCharacter->endShape) {
        // The exact test follows the placement ratio; only the bounds follow the drawn one.
        if (cachedHitRatio != static_cast<int32_t>(ratio) || !cachedHitShape) {
            cachedHitShape = InterpolateMorphShape(*morphCharacter, static_cast<float>(ratio) / 65535.0f);
            cachedHitRatio = ratio;
        }
        if (cachedHitShape) geometry = cachedHitShape;
    }
    return HitTestShapeGeometry(*geometry, {lx, ly}, tolerance);
}
