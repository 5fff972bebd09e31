// When a field lays out and what a finished layout leaves behind: measurements, auto-size,
// scroll limits and positions, and the process-wide queue of fields whose auto-size must
// follow their text.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "display/object/DisplayObjectContainer.h"
#include "display/text/TextFieldObject.h"
#include "swf/font/SwfFontCharacter.h"

namespace {

using Handle = std::shared_ptr<GcWeak<TextFieldObject>>;

struct LayoutQueue {
    std::mutex lock;
    std::vector<Handle> fields;
};

LayoutQueue& Queue()
{
    static LayoutQueue queue;
    return queue;
}

int32_t FloorToInt32(double value)
{
    const double f = std::floor(value);
    if (!(f >= -2147483648.0 && f <= 2147483647.0)) return -2147483647 - 1;
    return int32_t(f);
}

int32_t RintTwips(double pixels)
{
    const double t = std::nearbyint(pixels * 20.0);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return -2147483647 - 1;
    return int32_t(t);
}

// On a stage, and shown: the field and every ancestor up to the stage are visible.
bool IsShownOnStage(TextFieldObject& field)
{
    DisplayObjectContainer* stage = field.GetStage();
    if (stage == nullptr) return false;
    for (DisplayObject* object = &field; object != nullptr && object != stage; object = object->GetParent())
        if (!object->IsVisible()) return false;
    return true;
}

}  // namespace

// ---- when a layout runs ----

float TextFieldObject::GetDeviceTextAspect()
{
    if (useEmbeddedFonts != 0) return 1.0f;
    const Matrix2D& m = GetContentMatrix();
    const float a = std::fabs(m.a), d = std::fabs(m.d);
    if (std::isnan(a) || std::isnan(d) || a < 1e-6f || d < 1e-6f) return 1.0f;
    const float ratio = d / a;
    if (std::isinf(ratio) || std::fabs(ratio - 1.0f) <= 1e-6f) return 1.0f;
    return ratio;
}

bool TextFieldObject::IsDeviceTextAspectCurrent()
{
    return useEmbeddedFonts != 0 || GetDeviceTextAspect() == aspectAtLayout_;
}

bool TextFieldObject::NeedsLayout() { return !layoutValid_ || !IsDeviceTextAspectCurrent(); }

void TextFieldObject::Layout()
{
    if (!NeedsLayout()) return;
    if (deviceFontProvider != nullptr && useEmbeddedFonts == 0) {
        deviceFontProvider->LayoutTextField(*this);
        if (layoutValid_ && IsDeviceTextAspectCurrent()) return;
    }
    if (useEmbeddedFonts != 0 && !IsLayoutFont(embeddedFont.get())) {
        lineTops.clear();
        lineBottoms.clear();
        FinishLayout(0, float(std::max(1, leading + fontSize)) * 0.05f, 1, 0);
        return;
    }
    LayoutOwnLines();
}

void TextFieldObject::CommitLayout()
{
    Layout();
    ApplyPendingAutoSize();
}

void TextFieldObject::ApplyPendingAutoSize()
{
    if (!autoSizePending_) return;
    autoSizePending_ = false;
    rect = pendingRect_;
    UpdateScrollLimits();
    redrawNeeded = 1;
}

void TextFieldObject::FinishLayoutFromProvider(float width, float lineHeightPixels, int32_t lines)
{
    lineTops.clear();
    lineBottoms.clear();
    FinishLayout(width, lineHeightPixels, lines, -1);
}

void TextFieldObject::FinishLayout(float width, float lineHeightPixels, int32_t lines, float textHeightPixels)
{
    autoSizePending_ = false;
    layoutKept_ = false;
    textWidth = std::max(0.0f, width);
    lineHeight = std::max(0.05f, lineHeightPixels);
    lineCount = lines <= 0 ? 1 : lines;

    if (textHeightPixels < 0 && input == 0 && text_.empty()) textHeight = 0;
    else if (!(textHeightPixels >= 0)) textHeight = float(lineCount) * lineHeight;
    else textHeight = textHeightPixels;
    textHeightTwips = RintTwips(textHeight);

    if (autoSize_ != u"none") {
        DisplayRect next = rect;
        if (wordWrap == 0) {
            const double gutter = input == 0 ? 0.0 : (GetMovieVersion(9) > 8 ? 2.5 : 3.0);
            const double pixels = (double(leftMargin) + double(rightMargin)) * 0.05 + double(textWidth) + 4.0 + gutter;
            const int32_t w = std::max(0, RintTwips(pixels));
            if (autoSize_ == u"center") next.xMin = int32_t((int64_t(next.xMin) + next.xMax - w) / 2);
            else if (autoSize_ == u"right") next.xMin = int32_t(int64_t(next.xMax) - w);
            next.xMax = int32_t(int64_t(next.xMin) + w);
        }
        const int32_t h = RintTwips(double(textHeight) + 4.0);
        next.yMax = h < 0 ? next.yMin : int32_t(int64_t(next.yMin) + h);
        if (!(next == rect)) {
            pendingRect_ = next;
            autoSizePending_ = true;
            QueueForLayout();
        }
    }
    UpdateScrollLimits();
}

void TextFieldObject::UpdateScrollLimits()
{
    const bool empty = rect.xMax < rect.xMin || rect.yMax < rect.yMin;
    const double width = empty ? 0.0 : double(int64_t(rect.xMax) - rect.xMin);
    const double height = empty ? 0.0 : double(int64_t(rect.yMax) - rect.yMin);

    if (wordWrap != 0) {
        maxScrollH = 0;
    } else {
        const double v = std::max(0.0, width * 0.05 - 4.0);
        const double d = (double(leftMargin) + double(rightMargin)) * 0.05 + double(textWidth);
        maxScrollH = std::max(0, FloorToInt32(input == 0 ? d - v : d + 0.25 * v - v));
    }

    const double limit = double(textHeight) - (height * 0.05 - 4.0);
    int32_t found = lineCount;
    for (int32_t i = 0; i < lineCount; ++i) {
        double top = 0;
        if (i > 0) {
            if (!lineTops.empty()) top = lineTops[std::min(size_t(i), lineTops.size() - 1)];
            else top = double(i) * double(lineHeight);
        }
        if (top >= limit) {
            found = i + 1;
            break;
        }
    }
    maxScrollV = std::max(1, found);

    layoutValid_ = true;
    aspectAtLayout_ = GetDeviceTextAspect();

    const int32_t oldV = scrollV, oldH = scrollH;
    scrollV = scrollV >= 1 ? std::min(std::max(1, maxScrollV), scrollV) : 1;
    scrollH = scrollH >= 0 ? std::min(std::max(0, maxScrollH), scrollH) : 0;
    if (scrollV != oldV || scrollH != oldH) redrawNeeded = 1;
}

// ---- queries ----

void TextFieldObject::StoreScroll()
{
    Layout();
    scrollV = std::clamp(scrollV, 1, std::max(1, maxScrollV));
    scrollH = std::clamp(scrollH, 0, std::max(0, maxScrollH));
}

float TextFieldObject::GetTextWidth()
{
    Layout();
    return textWidth;
}

float TextFieldObject::GetTextHeight()
{
    Layout();
    return textHeight;
}

int32_t TextFieldObject::GetLineCount()
{
    Layout();
    return lineCount;
}

float TextFieldObject::GetLineHeight()
{
    Layout();
    return lineHeight;
}

int32_t TextFieldObject::GetScrollV()
{
    StoreScroll();
    return scrollV;
}

int32_t TextFieldObject::GetScrollH()
{
    StoreScroll();
    return scrollH;
}

void TextFieldObject::SetScrollV(int32_t value)
{
    Layout();
    const int32_t next = std::min(std::max(1, maxScrollV), std::max(1, value));
    if (next != scrollV) redrawNeeded = 1;
    scrollV = next;
}

void TextFieldObject::SetScrollH(int32_t value)
{
    Layout();
    const int32_t next = value < 0 ? 0 : std::min(value, std::max(0, maxScrollH));
    if (next != scrollH) redrawNeeded = 1;
    scrollH = next;
}

int32_t TextFieldObject::GetMaxScrollV()
{
    Layout();
    return maxScrollV;
}

int32_t TextFieldObject::GetMaxScrollH()
{
    Layout();
    return maxScrollH;
}

float TextFieldObject::GetScrollOffsetY()
{
    StoreScroll();
    if (scrollV < 2) return 0;
    if (!lineTops.empty()) return lineTops[std::min(size_t(scrollV) - 1, lineTops.size() - 1)];
    return float(scrollV - 1) * lineHeight;
}

int32_t TextFieldObject::GetBottomScrollV()
{
    StoreScroll();
    float top = 0;
    if (scrollV >= 2) {
        if (!lineTops.empty()) top = lineTops[std::min(size_t(scrollV) - 1, lineTops.size() - 1)];
        else top = float(scrollV - 1) * lineHeight;
    }
    const bool empty = rect.xMax < rect.xMin || rect.yMax < rect.yMin;
    const float height = empty ? 0.0f : float(int64_t(rect.yMax) - rect.yMin) * 0.05f;
    const float leadingPixels = std::max(0.0f, float(leading) * 0.05f);
    const float reach = height + top - 4.0f + 0.01f;
    // Lines below the first shown one are the only candidates; their bottoms only grow.
    for (int32_t i = std::max(0, scrollV - 1); i < lineCount; ++i) {
        const float bottom = size_t(i) < lineBottoms.size() ? lineBottoms[size_t(i)]
                                                            : float(i + 1) * lineHeight - leadingPixels;
        if (reach < bottom) return std::max(i, scrollV);
    }
    return lineCount;
}

// ---- the layout queue ----

void TextFieldObject::QueueForLayout()
{
    LayoutQueue& queue = Queue();
    std::lock_guard<std::mutex> hold(queue.lock);
    if (queued_) return;
    queued_ = true;
    if (!selfHandle_) selfHandle_ = std::make_shared<GcWeak<TextFieldObject>>(this);
    queue.fields.push_back(selfHandle_);
}

void TextFieldObject::FlushLayoutQueue()
{
    // Flushes do not overlap (runtimes take turns), so the working lists need no lock.
    static std::vector<Handle> working;
    static std::vector<Handle> again;
    again.clear();
    LayoutQueue& queue = Queue();
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        working.swap(queue.fields);
        queue.fields.clear();
        for (const Handle& handle : working)
            if (TextFieldObject* field = handle->Get()) field->queued_ = false;
    }
    for (const Handle& handle : working) {
        TextFieldObject* field = handle->Get();
        if (field == nullptr) continue;
        if (!(field->autoSizePending_ || (!field->layoutValid_ && field->autoSize_ != u"none"))) continue;
        if (IsShownOnStage(*field)) {
            field->Layout();
            field->ApplyPendingAutoSize();
        } else {
            again.push_back(handle);
        }
    }
    working.clear();
    if (again.empty()) return;
    std::lock_guard<std::mutex> hold(queue.lock);
    for (const Handle& handle : again) {
        TextFieldObject* field = handle->Get();
        if (field == nullptr || field->queued_) continue;
        field->queued_ = true;
        queue.fields.push_back(handle);
    }
    again.clear();
}
