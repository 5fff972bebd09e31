#include "display/stage/Stage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"
#include "display/object/DisplayListHooks.h"

namespace {

std::atomic<double> deviceScaleValue{1.0};
std::atomic<bool> deviceScaleValid{false};

// Frame size in pixels; an empty or inverted rectangle counts as 0.
double FrameWidthPixels(const DisplayRect& r) noexcept {
    if (r.IsEmpty()) return 0;
    return (double(r.xMax) - double(r.xMin)) * 0.05;
}

double FrameHeightPixels(const DisplayRect& r) noexcept {
    if (r.IsEmpty()) return 0;
    return (double(r.yMax) - double(r.yMin)) * 0.05;
}

int32_t ToEdge(double v) noexcept {
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// The parent-space point of a stage point; a parent that cannot be inverted maps
// every point to its origin.
DisplayPoint ToParentSpace(DisplayObjectContainer* parent, const DisplayPoint& pointer) {
    DisplayPoint local;
    if (!parent->StageToLocalChecked(pointer, local)) return DisplayPoint{};
    return local;
}

double FiniteOrZero(double v) noexcept { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// ---------------------------------------------------------------- drag state

void SwfDragState::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(target);
}

// ---------------------------------------------------------------- construction

Stage::Stage() {
    isStage = 1;
    InstallHooks();
}

Stage::~Stage() = default;

void Stage::InstallHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        DisplayListHooks& hooks = DisplayListHooks::Instance();
        // Other stage-like roots (none in the product) are left alone.
        hooks.clearFocusWithin = [](DisplayObjectContainer& stage, DisplayObject* object) {
            if (auto* s = dynamic_cast<Stage*>(&stage)) s->ClearFocusWithin(object);
        };
        hooks.getFocus = [](DisplayObjectContainer& stage) -> DisplayObject* {
            auto* s = dynamic_cast<Stage*>(&stage);
            return s ? s->focus : nullptr;
        };
        hooks.setFocus = [](DisplayObjectContainer& stage, DisplayObject* object, bool force) {
            if (auto* s = dynamic_cast<Stage*>(&stage)) s->SetFocus(object, force);
        };
    });
}

void Stage::Trace(GcTracer& tracer) {
    DisplayObjectContainer::Trace(tracer);
    tracer.Mark(focus);
    tracer.Mark(keptAlive);
    tracer.Mark(extraTopLevelObjects);
    tracer.Mark(dragState);
}

void Stage::OnRemoved() {
    SetFocus(nullptr, false);
    DisplayObjectContainer::OnRemoved();
    focusChangedListeners = {};
    focusLeavingListeners = {};
    for (auto& callback : runtimeCallbacks) callback = nullptr;
}

// ---------------------------------------------------------------- device scale

void Stage::PublishDeviceScale(double value, bool valid) noexcept {
    deviceScaleValue.store(value, std::memory_order_relaxed);
    deviceScaleValid.store(valid, std::memory_order_relaxed);
}

double Stage::DeviceScale() noexcept {
    if (!deviceScaleValid.load(std::memory_order_relaxed)) return 1.0;
    const double value = deviceScaleValue.load(std::memory_order_relaxed);
    return value > 0 && std::isfinite(value) ? value : 1.0;
}

// ---------------------------------------------------------------- size and layout

StageSize Stage::GetSize() const {
    if (hasViewport) return {viewportWidth, viewportHeight};
    return {float(std::max(1.0, FrameWidthPixels(frameRect))), float(std::max(1.0, FrameHeightPixels(frameRect)))};
}

float Stage::GetWidth() const {
    if (scaleMode == ScaleNoScale && !overrideActive) {
        const double ds = DeviceScale();
        const float w = GetSize().width;
        return ds == 1.0 ? w : float(std::nearbyint(w / ds));
    }
    return float(FrameWidthPixels(frameRect));
}

float Stage::GetHeight() const {
    if (scaleMode == ScaleNoScale && !overrideActive) {
        const double ds = DeviceScale();
        const float h = GetSize().height;
        return ds == 1.0 ? h : float(std::nearbyint(h / ds));
    }
    return float(FrameHeightPixels(frameRect));
}

void Stage::SetViewportSize(float width, float height) {
    // Infinite sizes are refused like non-positive ones: they would make every scale infinite.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return;
    viewportWidth = width;
    viewportHeight = height;
    hasViewport = 1;
    UpdateLayout();
}

void Stage::UpdateLayout() {
    const double ds = DeviceScale();
    const double fw = std::max(1.0, FrameWidthPixels(frameRect));
    const double fh = std::max(1.0, FrameHeightPixels(frameRect));
    const StageSize size = GetSize();
    const double vw = size.width / ds, vh = size.height / ds;
    double sx = vw / fw, sy = vh / fh;

    const int32_t mode = overrideActive ? overrideScaleMode : scaleMode;
    if (mode == ScaleNoBorder && !overrideActive) {
        sx = sy = std::max(sx, sy);
    } else if (mode == ScaleExactFit) {
        // independent
    } else if (mode == ScaleNoScale) {
        sx = sy = 1.0;
    } else {
        sx = sy = std::min(sx, sy);
    }
    scaleX = float(ds * sx);
    scaleY = float(ds * sy);

    const double rx = vw - fw * sx, ry = vh - fh * sy;
    uint8_t bits = 0;
    if (!overrideActive) bits = alignOnlyWhenNoScale && scaleMode == ScaleNoScale ? alignLetterFlags : alignFlags;
    const double ox = (bits & AlignLeft) ? 0.0 : (bits & AlignRight) ? rx : rx * 0.5;
    const double oy = (bits & AlignTop) ? 0.0 : (bits & AlignBottom) ? ry : ry * 0.5;
    offsetX = float(ox * ds);
    offsetY = float(oy * ds);

    if (zoom > 1.0f) {
        const double zx = double(scaleX) * zoom, zy = double(scaleY) * zoom;
        const double cw = zx * fw, ch = zy * fh;
        const double ww = size.width, wh = size.height;
        // Zoomed in, the content covers the window wherever it is larger: no gap at an edge.
        const double zox = cw > ww ? std::clamp(panX - zx * zoomPointX, ww - cw, 0.0) : (ww - cw) * 0.5;
        const double zoy = ch > wh ? std::clamp(panY - zy * zoomPointY, wh - ch, 0.0) : (wh - ch) * 0.5;
        scaleX = float(zx);
        scaleY = float(zy);
        offsetX = float(zox);
        offsetY = float(zoy);
    }

    const float w = GetWidth(), h = GetHeight();
    const double dw = double(w) - lastWidth, dh = double(h) - lastHeight;
    if (sizeKnown && dw * dw + dh * dh < 1e-10) return;
    lastWidth = w;
    lastHeight = h;
    const bool fire = sizeKnown && scaleMode == ScaleNoScale && !overrideActive;
    sizeKnown = 1;
    if (fire) resizeListeners.Invoke();
}

void Stage::ZoomAt(float factor, const DisplayPoint& stagePoint, const DisplayPoint& windowPoint) {
    // Non-finite points would spread NaN into every offset; they count as 0.
    panX = float(FiniteOrZero(windowPoint.x));
    panY = float(FiniteOrZero(windowPoint.y));
    zoom = !(factor > MinZoom) ? MinZoom : factor > MaxZoom ? MaxZoom : factor;
    zoomPointX = float(FiniteOrZero((stagePoint.x - frameRect.xMin) * 0.05));
    zoomPointY = float(FiniteOrZero((stagePoint.y - frameRect.yMin) * 0.05));
    UpdateLayout();
}

int32_t Stage::ScaleModeFromString(std::u16string_view text) {
    const std::u16string lowered = SwfCaseMapping::ConvertCase(text, false);
    if (lowered == u"noborder") return ScaleNoBorder;
    if (lowered == u"exactfit") return ScaleExactFit;
    if (lowered == u"noscale") return ScaleNoScale;
    return ScaleShowAll;
}

void Stage::SetScaleModeFromString(std::u16string_view text) {
    scaleMode = ScaleModeFromString(text);
    UpdateLayout();
}

void Stage::SetAlignFromString(std::u16string_view text) {
    uint8_t bits = 0;
    for (char16_t c : text) {
        switch (c) {
        case u'L': case u'l': bits |= AlignLeft; break;
        case u'T': case u't': bits |= AlignTop; break;
        case u'R': case u'r': bits |= AlignRight; break;
        case u'B': case u'b': bits |= AlignBottom; break;
        default: break;
        }
    }
    alignLetterFlags = bits;
    const bool l = bits & AlignLeft, t = bits & AlignTop, r = bits & AlignRight, b = bits & AlignBottom;
    alignValue = (l && t) ? 5 : (t && r) ? 6 : (l && b) ? 7 : (r && b) ? 8 : l ? 3 : r ? 4 : t ? 1 : b ? 2 : 0;
    alignFlags = alignOnlyWhenNoScale ? 0 : bits;
}

void Stage::SetAlign(int32_t value) {
    static constexpr uint8_t Bits[9] = {0, AlignTop, AlignBottom, AlignLeft, AlignRight,
                                        AlignLeft | AlignTop, AlignTop | AlignRight,
                                        AlignLeft | AlignBottom, AlignRight | AlignBottom};
    alignValue = value;
    const uint8_t bits = value >= 0 && value <= 8 ? Bits[value] : 0;
    alignLetterFlags = bits;
    alignFlags = alignOnlyWhenNoScale ? 0 : bits;
}

std::u16string Stage::GetAlignString() const {
    std::u16string text;
    if (alignLetterFlags & AlignLeft) text += u'L';
    if (alignLetterFlags & AlignTop) text += u'T';
    if (alignLetterFlags & AlignRight) text += u'R';
    if (alignLetterFlags & AlignBottom) text += u'B';
    return text;
}

bool Stage::FitsBitmapLimits(DisplayObject* object, double width, double height) const {
    const double w = std::ceil(std::nearbyint(width * 20.0) / 20.0);
    const double h = std::ceil(std::nearbyint(height * 20.0) / 20.0);
    if (object && objectVersionQuery && objectVersionQuery(*object) <= 9) return w < 2880 && h < 2880;
    return w < 8191 && h < 8191 && w * h < 16777215;
}

bool Stage::TakeRenderRequest() noexcept {
    const bool requested = renderRequested != 0;
    renderRequested = 0;
    return requested;
}

// ---------------------------------------------------------------- coordinate conversion

DisplayPoint Stage::StageToWindow(const DisplayPoint& p) const {
    return {(p.x - frameRect.xMin) * 0.05 * scaleX + offsetX, (p.y - frameRect.yMin) * 0.05 * scaleY + offsetY};
}

DisplayPoint Stage::WindowToStage(const DisplayPoint& p) const {
    return {(p.x - offsetX) / std::max(1e-6, double(scaleX)) * 20.0 + frameRect.xMin,
            (p.y - offsetY) / std::max(1e-6, double(scaleY)) * 20.0 + frameRect.yMin};
}

DisplayRect Stage::GetVisibleBounds() const {
    const StageSize size = GetSize();
    const DisplayPoint a = WindowToStage({0, 0});
    const DisplayPoint b = WindowToStage({size.width, size.height});
    DisplayRect r;
    r.xMin = ToEdge(std::floor(a.x));
    r.yMin = ToEdge(std::floor(a.y));
    r.xMax = ToEdge(std::ceil(b.x));
    r.yMax = ToEdge(std::ceil(b.y));
    return r;
}

// ---------------------------------------------------------------- focus

bool Stage::FocusRectWanted() const { return focusRectCallback && focusRectCallback() == 1; }

bool Stage::SetFocus(DisplayObject* object, bool forced) {
    if (object && !forced && object->GetStage() != this) return false;
    if (commitTextFieldLayout) {
        if (object) commitTextFieldLayout(*object);
        if (focus) commitTextFieldLayout(*focus);
    }
    if (object == focus) return false;
    if (focus) {
        focusLeavingListeners.Invoke(focus);
        if (focus == object) return false;
    }
    // The object actually replaced, which a leaving listener may have changed.
    DisplayObject* old = focus;
    focus = object;
    focusRectShown = FocusRectWanted() ? 1 : 0;
    focusChangedListeners.Invoke(old, object);
    focusChangedListeners2.Invoke(old, object);
    return true;
}

void Stage::SetFocusFromKeyboard(bool fromKeyboard) {
    focusFromKeyboard = fromKeyboard ? 1 : 0;
    if (fromKeyboard) focusRectShown = FocusRectWanted() ? 1 : 0;
}

bool Stage::ClearFocusWithin(DisplayObject* object) {
    if (!object) return false;
    for (DisplayObject* node = focus; node; node = node->parent) {
        if (node == object) return SetFocus(nullptr, false);
    }
    return false;
}

// ---------------------------------------------------------------- dragging

void Stage::StartDrag(DisplayObject* target, bool lockCenter, bool hasBounds, const DisplayRect& bounds,
                      const DisplayPoint& pointer) {
    if (!target) return;
    SwfDragState* state = GcNew<SwfDragState>();
    state->target = target;
    state->lockCenter = lockCenter ? 1 : 0;
    state->hasBounds = hasBounds ? 1 : 0;
    state->bounds = bounds;
    if (!lockCenter) {
        const DisplayPoint local = target->parent ? ToParentSpace(target->parent, pointer) : pointer;
        state->offsetX = float(target->matrix.tx - local.x);
        state->offsetY = float(target->matrix.ty - local.y);
    }
    dragState = state;
}

void Stage::UpdateDrag(const DisplayPoint& pointer) {
    if (!dragState || !dragState->target) return;
    DisplayObject* target = dragState->target;
    DisplayPoint local = pointer;
    if (target->parent) {
        local = ToParentSpace(target->parent, pointer);
    } else if (target != this) {
        dragState = nullptr;  // taken off the display list
        return;
    }
    double x = local.x + dragState->offsetX;
    double y = local.y + dragState->offsetY;
    const DisplayRect& b = dragState->bounds;
    if (dragState->hasBounds && b.xMax >= b.xMin && b.yMax >= b.yMin) {
        x = std::clamp(x, double(b.xMin), double(b.xMax));
        y = std::clamp(y, double(b.yMin), double(b.yMax));
    }
    target->SetX(x * 0.05);
    target->SetY(y * 0.05);
    target->creationTick = CurrentDisplayTick();
}

DisplayObject* Stage::FindObjectUnder(DisplayObjectContainer* container, const DisplayPoint& point,
                                      const DisplayObject* skipped) {
    if (!container) return nullptr;
    // An explicit stack: script can nest containers deeper than the call stack allows.
    struct Frame {
        DisplayObjectContainer* container;
        size_t remaining;  // children not yet visited, counted from the top
    };
    std::vector<Frame> stack{{container, container->Children().size()}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::vector<DisplayObject*>& children = frame.container->Children();
        // A hit test may change the list; never read past its end.
        frame.remaining = std::min(frame.remaining, children.size());
        if (frame.remaining == 0) {
            stack.pop_back();
            continue;
        }
        DisplayObject* child = children[--frame.remaining];
        if (!child || child == skipped || !child->IsVisible()) continue;
        if (DisplayObjectContainer* inner = child->AsContainer()) {
            stack.push_back({inner, inner->Children().size()});
            continue;
        }
        if (child->HitTestPoint(point, true)) return child;
    }
    return nullptr;
}

DisplayObject* Stage::FindDropTarget() {
    if (!dragState || !dragState->target) return nullptr;
    DisplayObject* target = dragState->target;
    const Matrix2D& m = target->GetContentMatrix();
    DisplayObject* found = FindObjectUnder(this, DisplayPoint{m.tx, m.ty}, target);
    for (DisplayObject* node = found; node; node = node->parent) {
        if (node->AsMovieClip()) return node;
    }
    return nullptr;
}

void Stage::StopDrag() {
    if (dragState && dragState->target && dragState->target->AsMovieClip() && setClipDropTarget)
        setClipDropTarget(*dragState->target, FindDropTarget());
    dragState = nullptr;
}
