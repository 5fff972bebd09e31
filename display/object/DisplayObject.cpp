#include "display/object/DisplayObject.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "base/core/DefaultHash.h"
#include "base/core/Dictionary.h"
#include "base/gc/GcTracer.h"
#include "display/object/DisplayListHooks.h"
#include "display/object/DisplayObjectContainer.h"

namespace {

std::atomic<uint64_t> serialCounter{0};
std::atomic<uint64_t> treeVersionCounter{0};
std::atomic<int32_t> avm2MachineCount{0};
std::atomic<int32_t> activeMaskCount{0};
std::atomic<uint8_t> blendShaderUsed{0};
std::atomic<uint64_t> transformStampCounter{0};

// The display tick groups changes; it is advanced by the runtime that owns the
// main display list.
std::atomic<int64_t> displayTick{0};
std::atomic<int64_t> lastFrameTick{0};

// 262144-bit filters. The names-in-use filter only gains bits: a set bit means
// "some object has, or once had, a name hashing here".
std::atomic<uint64_t> namesInUse[DisplayObject::NameFilterWords];
std::atomic<uint64_t> watchedNames[DisplayObject::NameFilterWords];

struct WatchedNameRegistry {
    std::recursive_mutex lock;
    // The flags are handed out to caches that may outlive any object, so they are never freed.
    Dictionary<std::u16string, std::atomic<uint8_t>*> flags;
};

WatchedNameRegistry& Registry() {
    static WatchedNameRegistry* registry = new WatchedNameRegistry();
    return *registry;
}

struct FilterSlot {
    size_t word;
    uint64_t bit;
};

FilterSlot SlotOf(std::u16string_view text) noexcept {
    const uint64_t h = HashUtf16(text);
    return {static_cast<size_t>((h >> 6) & 0xFFF), uint64_t{1} << (h & 63)};
}

double NanAsZero(double v) noexcept { return std::isnan(v) ? 0.0 : v; }

float TwipsFromPixels(double pixels) noexcept {
    const double twips = pixels * 20.0;
    if (std::isnan(twips)) return 0.0f;
    if (twips >= 2147483647.0) return 2147483648.0f;
    if (twips <= -2147483648.0) return -2147483648.0f;
    return static_cast<float>(std::trunc(twips));
}

// The 16.16 fixed-point wrap of the movie format.
float WrapFixed(double v) noexcept {
    if (!std::isfinite(v)) return 0.0f;
    if (v > -32768.0 && v < 32768.0) return static_cast<float>(v);
    double t = std::fmod(std::trunc(v * 65536.0), 4294967296.0);
    if (t < 0) t += 4294967296.0;
    if (t >= 2147483648.0) t -= 4294967296.0;
    return static_cast<float>(t / 65536.0);
}

}  // namespace

DisplayListHooks& DisplayListHooks::Instance() {
    static DisplayListHooks hooks;
    return hooks;
}

DisplayObject::DisplayObject()
    : serial(serialCounter.fetch_add(1, std::memory_order_relaxed) + 1),
      creationTick(displayTick.load(std::memory_order_relaxed)) {}

DisplayObject::~DisplayObject() {
    if (mask && mask != this) activeMaskCount.fetch_sub(1, std::memory_order_relaxed);
}

void DisplayObject::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(parent);
    tracer.Mark(mask);
    tracer.Mark(maskee);
    tracer.Mark(auxiliaryRef);
    tracer.Mark(blendShaderObject);
    tracer.Mark(scriptState);
    for (const auto& record : filters) {
        if (!record) continue;
        tracer.Mark(record->avm1Object);
        tracer.Mark(record->avm2Object);
    }
    tracer.NotTraced(transformsParent);  // identity only; `parent` is the owning link
}

// ---------------------------------------------------------------- naming

void DisplayObject::SetName(const std::u16string& newName) {
    AssignName(newName);
    nameIsGenerated = 1;
}

void DisplayObject::AssignName(const std::optional<std::u16string>& newName) {
    if (name == newName) return;
    if (newName && !newName->empty() && !IsDefaultInstanceName(*newName)) {
        const FilterSlot slot = SlotOf(*newName);
        namesInUse[slot.word].fetch_or(slot.bit, std::memory_order_seq_cst);
        if (watchedNames[slot.word].load(std::memory_order_seq_cst) & slot.bit) {
            WatchedNameRegistry& registry = Registry();
            std::lock_guard<std::recursive_mutex> hold(registry.lock);
            if (std::atomic<uint8_t>** flag = registry.flags.FindValue(*newName)) (*flag)->exchange(1);
        }
    }
    name = newName;
    nameIsGenerated = 0;
    if (parent) parent->NamesChanged();
}

bool DisplayObject::IsDefaultInstanceName(std::u16string_view text) noexcept {
    if (text.size() <= 8 || text.substr(0, 8) != u"instance") return false;
    for (char16_t unit : text.substr(8))
        if (unit < u'0' || unit > u'9') return false;
    return true;
}

std::atomic<uint8_t>* DisplayObject::WatchName(std::u16string_view text) {
    if (text.empty() || IsDefaultInstanceName(text)) return nullptr;
    const FilterSlot slot = SlotOf(text);
    if (namesInUse[slot.word].load(std::memory_order_seq_cst) & slot.bit) return nullptr;
    WatchedNameRegistry& registry = Registry();
    std::lock_guard<std::recursive_mutex> hold(registry.lock);
    const std::u16string key(text);
    if (std::atomic<uint8_t>** found = registry.flags.FindValue(key))
        return (*found)->load() == 1 ? nullptr : *found;
    auto* flag = new std::atomic<uint8_t>(0);
    registry.flags.Add(key, flag);
    watchedNames[slot.word].fetch_or(slot.bit, std::memory_order_seq_cst);
    // A name given between the first test and the filter update would otherwise go unseen.
    if (namesInUse[slot.word].load(std::memory_order_seq_cst) & slot.bit) flag->store(1);
    return flag->load() == 1 ? nullptr : flag;
}

std::u16string DisplayObject::GetTargetPath() {
    const DisplayListHooks& hooks = DisplayListHooks::Instance();
    if (AsMovieClip() && hooks.isLoadedAvm1Root && hooks.isLoadedAvm1Root(*this)) return u"_root";
    if (!parent) return name ? *name : std::u16string(u"_level0");
    if (!parent->isStage) {
        std::u16string path = parent->GetTargetPath();
        if (HasNonEmptyName()) {
            path += u'.';
            path += *name;
        }
        return path;
    }
    std::u16string level;
    if (AsMovieClip() && hooks.levelName && hooks.levelName(*this, level)) return level;
    if (name && name->size() >= 6 && name->compare(0, 6, u"_level") == 0) return *name;
    return u"_level0";
}

// ---------------------------------------------------------------- tree

DisplayObject* DisplayObject::GetRoot() noexcept {
    DisplayObject* node = this;
    while (node->parent) node = node->parent;
    return node;
}

DisplayObjectContainer* DisplayObject::GetStage() noexcept {
    DisplayObject* root = GetRoot();
    return root->isStage ? root->AsContainer() : nullptr;
}

void DisplayObject::MarkTreeChanged(DisplayObject* object) {
    if (!object) return;
    DisplayObject* root = object->GetRoot();
    if (root->isStage) return;
    root->treeVersion = treeVersionCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool DisplayObject::IsClipLayer() {
    if (clipDepth < 1 || depth >= clipDepth) return false;
    DisplayObjectContainer* container = AsContainer();
    return !container || container->HasSomethingToClipWith();
}

// ---------------------------------------------------------------- transforms

void DisplayObject::SetMatrix(const Matrix2D& m) {
    const Matrix2D old = matrix;
    matrix = m;
    decompositionValid = 0;
    matrixSetWhole = 0;
    RecordMatrixChange(old);
    Invalidate();
}

void DisplayObject::SetMatrixKeepingDecomposition(const Matrix2D& m) {
    EnsureDecomposition();
    const Matrix2D old = matrix;
    matrix = m;
    matrixSetWhole = 1;
    RecordMatrixChange(old);
    Invalidate();
}

void DisplayObject::SetColorTransform(const ColorTransform& ct) {
    // Every component compared on its own, so a NaN anywhere counts as a change.
    const ColorTransform& cur = colorTransform;
    const bool differs = cur.redMultiplier != ct.redMultiplier || cur.greenMultiplier != ct.greenMultiplier ||
                         cur.blueMultiplier != ct.blueMultiplier || cur.alphaMultiplier != ct.alphaMultiplier ||
                         cur.redOffset != ct.redOffset || cur.greenOffset != ct.greenOffset ||
                         cur.blueOffset != ct.blueOffset || cur.alphaOffset != ct.alphaOffset;
    if (differs) RecordColorTransformChange(colorTransform);
    colorTransform = ct;
    Invalidate();
}

void DisplayObject::SetAlpha(float alphaMultiplier) {
    scriptMoved = 1;
    const ColorTransform& cur = colorTransform;
    const bool anyNan = std::isnan(cur.redMultiplier) || std::isnan(cur.greenMultiplier) ||
                        std::isnan(cur.blueMultiplier) || std::isnan(cur.alphaMultiplier) ||
                        std::isnan(cur.redOffset) || std::isnan(cur.greenOffset) || std::isnan(cur.blueOffset) ||
                        std::isnan(cur.alphaOffset);
    if (cur.alphaMultiplier != alphaMultiplier || anyNan) RecordColorTransformChange(colorTransform);
    colorTransform.alphaMultiplier = alphaMultiplier;
    Invalidate();
}

void DisplayObject::SetX(double pixels) {
    scriptMoved = 1;
    const Matrix2D old = matrix;
    matrix.tx = TwipsFromPixels(pixels);
    RecordMatrixChange(old);
    Invalidate();
}

void DisplayObject::SetY(double pixels) {
    scriptMoved = 1;
    const Matrix2D old = matrix;
    matrix.ty = TwipsFromPixels(pixels);
    RecordMatrixChange(old);
    Invalidate();
}

void DisplayObject::EnsureDecomposition() {
    if (decompositionValid) return;
    const double a = matrix.a, b = matrix.b, c = matrix.c, d = matrix.d;
    rotationDegrees = std::atan2(b, a) * 57.29577951308232;
    scaleXPercent = std::sqrt(a * a + b * b) * 100.0;
    scaleYPercent = std::sqrt(c * c + d * d) * 100.0;
    skewRadians = std::atan2(-c, d) - std::atan2(b, a);
    decompositionValid = 1;
}

double DisplayObject::GetRotation() {
    EnsureDecomposition();
    return rotationDegrees;
}

double DisplayObject::GetScaleXPercent() {
    EnsureDecomposition();
    return scaleXPercent;
}

double DisplayObject::GetScaleYPercent() {
    EnsureDecomposition();
    return scaleYPercent;
}

void DisplayObject::SetRotation(double degrees) {
    const Matrix2D old = matrix;
    scriptMoved = 1;
    EnsureDecomposition();
    rotationDegrees = degrees;
    const double r = degrees * 0.017453292519943295;
    if (std::isnan(r)) return;
    const double sx = NanAsZero(scaleXPercent) / 100.0, sy = NanAsZero(scaleYPercent) / 100.0;
    matrix.a = static_cast<float>(std::cos(r) * sx);
    matrix.b = static_cast<float>(std::sin(r) * sx);
    matrix.c = static_cast<float>(-std::sin(r + skewRadians) * sy);
    matrix.d = static_cast<float>(std::cos(r + skewRadians) * sy);
    matrixSetWhole = 0;
    RecordMatrixChange(old);
    Invalidate();
}

void DisplayObject::SetScaleX(double percent) {
    const Matrix2D old = matrix;
    scriptMoved = 1;
    EnsureDecomposition();
    scaleXPercent = percent;
    const double r = NanAsZero(rotationDegrees) * 0.017453292519943295;
    const double sx = NanAsZero(scaleXPercent) / 100.0;
    matrix.a = static_cast<float>(std::cos(r) * sx);
    matrix.b = static_cast<float>(std::sin(r) * sx);
    matrixSetWhole = 0;
    RecordMatrixChange(old);
    Invalidate();
}

void DisplayObject::SetScaleY(double percent) {
    const Matrix2D old = matrix;
    scriptMoved = 1;
    EnsureDecomposition();
    scaleYPercent = percent;
    const double r = NanAsZero(rotationDegrees) * 0.017453292519943295;
    const double sy = NanAsZero(scaleYPercent) / 100.0;
    matrix.c = static_cast<float>(-std::sin(r + skewRadians) * sy);
    matrix.d = static_cast<float>(std::cos(r + skewRadians) * sy);
    matrixSetWhole = 0;
    RecordMatrixChange(old);
    Invalidate();
}

void DisplayObject::QuantizeMatrix() {
    const Matrix2D old = matrix;
    // The replacement below reads the decomposed scales; they must describe this matrix.
    EnsureDecomposition();
    double a = matrix.a, d = matrix.d;
    if (matrix.b == 0.0f && matrix.c == 0.0f) {
        if (std::fabs(a) >= 32768.0) a = std::copysign(std::fabs(scaleXPercent / 100.0), a);
        if (std::fabs(d) >= 32768.0) d = std::copysign(std::fabs(scaleYPercent / 100.0), d);
    }
    matrix.a = WrapFixed(a);
    matrix.b = WrapFixed(matrix.b);
    matrix.c = WrapFixed(matrix.c);
    matrix.d = WrapFixed(d);
    RecordMatrixChange(old);
    Invalidate();
}

void DisplayObject::SetOpaqueBackground(std::optional<uint32_t> color) {
    if (color) {
        opaqueBackground = (*color & 0xFFFFFFu) | 0xFF000000u;
        hasOpaqueBackground = 1;
    } else {
        hasOpaqueBackground = 0;
    }
}

namespace {
bool SameRect(bool had, const PixelRect& old, const std::optional<PixelRect>& next) {
    if (had != next.has_value()) return false;
    if (!had) return true;
    // NaN compares unequal, so a NaN value always counts as a change.
    return old.x == next->x && old.y == next->y && old.width == next->width && old.height == next->height;
}
}  // namespace

void DisplayObject::SetScrollRect(const std::optional<PixelRect>& rect) {
    if (SameRect(hasScrollRect != 0, scrollRect, rect)) return;
    std::optional<PixelRect> old;
    if (hasScrollRect) old = scrollRect;
    RecordScrollOffsetChange(old, rect);
    hasScrollRect = rect ? 1 : 0;
    if (rect) scrollRect = *rect;
    Invalidate();
}

void DisplayObject::SetScale9Grid(const std::optional<PixelRect>& rect) {
    if (SameRect(hasScale9Grid != 0, scale9Grid, rect)) return;
    hasScale9Grid = rect ? 1 : 0;
    if (rect) scale9Grid = *rect;
    Invalidate();
}

void DisplayObject::SetBlendShader(std::shared_ptr<void> shader) {
    if (shader) blendShaderUsed.store(1, std::memory_order_relaxed);
    blendShader = std::move(shader);
}

void DisplayObject::SetTransform3D(std::shared_ptr<void> state) {
    transform3D = std::move(state);
    Invalidate();
}

// ---------------------------------------------------------------- stage transforms

void DisplayObject::Compose(const Matrix2D& inner, const Matrix2D& outer, Matrix2D& result) noexcept {
    const double a = double(outer.a) * inner.a + double(outer.c) * inner.b;
    const double b = double(outer.b) * inner.a + double(outer.d) * inner.b;
    const double c = double(outer.a) * inner.c + double(outer.c) * inner.d;
    const double d = double(outer.b) * inner.c + double(outer.d) * inner.d;
    const double tx = double(outer.a) * inner.tx + double(outer.c) * inner.ty + outer.tx;
    const double ty = double(outer.b) * inner.tx + double(outer.d) * inner.ty + outer.ty;
    result = {float(a), float(b), float(c), float(d), float(tx), float(ty)};
}

bool DisplayObject::Invert(const Matrix2D& m, Matrix2D& result) noexcept {
    const double det = double(m.a) * m.d - double(m.b) * m.c;
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
    result = {float(a), float(b), float(c), float(d), float(-(a * m.tx + c * m.ty)), float(-(b * m.tx + d * m.ty))};
    return true;
}

bool DisplayObject::StageTransformsCurrent() const noexcept {
    for (const DisplayObject* node = this; node; node = node->parent) {
        if (node->transformsDirty || node->transformsParent != node->parent) return false;
        if (node->parent && node->transformsParentStamp != node->parent->transformsStamp) return false;
    }
    return true;
}

void DisplayObject::UpdateStageTransforms() {
    if (StageTransformsCurrent()) return;
    // Top-down over the chain, so each object reads an up-to-date parent and a
    // deep tree costs one pass rather than one walk per level.
    DisplayObject* chain[64];
    size_t count = 0;
    std::vector<DisplayObject*> deep;
    for (DisplayObject* node = this; node; node = node->parent) {
        if (count < 64) chain[count++] = node;
        else deep.push_back(node);
    }
    for (size_t i = deep.size(); i-- > 0;) deep[i]->RecomputeStageTransforms();
    for (size_t i = count; i-- > 0;) chain[i]->RecomputeStageTransforms();
}

void DisplayObject::RecomputeStageTransforms() {
    const bool current = !transformsDirty && transformsParent == parent &&
                         (!parent || transformsParentStamp == parent->transformsStamp);
    if (current) return;
    if (!parent) {
        concatenatedMatrix = matrix;
        concatenatedColorTransform = colorTransform;
        transformsParentStamp = 0;
    } else {
        const Matrix2D& outer = parent->contentMatrix;
        Compose(matrix, outer, concatenatedMatrix);
        concatenatedColorTransform = ColorTransform::Concatenate(parent->concatenatedColorTransform, colorTransform);
        transformsParentStamp = parent->transformsStamp;
    }
    contentMatrix = concatenatedMatrix;
    if (hasScrollRect) {
        const double x = -20.0 * scrollRect.x, y = -20.0 * scrollRect.y;
        const Matrix2D& m = concatenatedMatrix;
        contentMatrix.tx = static_cast<float>(m.a * x + m.c * y + m.tx);
        contentMatrix.ty = static_cast<float>(m.b * x + m.d * y + m.ty);
    }
    transformsParent = parent;
    transformsStamp = transformStampCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    transformsDirty = 0;
}

const Matrix2D& DisplayObject::GetContentMatrix() {
    UpdateStageTransforms();
    return contentMatrix;
}

const Matrix2D& DisplayObject::GetConcatenatedMatrix() {
    UpdateStageTransforms();
    return concatenatedMatrix;
}

const ColorTransform& DisplayObject::GetConcatenatedColorTransform() {
    UpdateStageTransforms();
    return concatenatedColorTransform;
}

// ---------------------------------------------------------------- visibility and masks

void DisplayObject::SetVisible(bool value) {
    const bool old = visible != 0;
    visible = value ? 1 : 0;
    if (!old && value) creationTick = CurrentDisplayTick();
    if (old && !value) {
        DisplayObjectContainer* stage = GetStage();
        const DisplayListHooks& hooks = DisplayListHooks::Instance();
        if (stage && hooks.getFocus && hooks.getFocus(*stage) == this && hooks.setFocus)
            hooks.setFocus(*stage, nullptr, false);
    }
}

void DisplayObject::SetMask(DisplayObject* newMask) {
    if (newMask == mask) return;
    if (mask && mask->maskee == this) mask->maskee = nullptr;
    if (mask && mask != this) activeMaskCount.fetch_sub(1, std::memory_order_relaxed);
    if (newMask && newMask != this) {
        DisplayObject* previous = newMask->maskee;
        if (previous && previous->mask == newMask) {
            previous->mask = nullptr;
            activeMaskCount.fetch_sub(1, std::memory_order_relaxed);
        }
        activeMaskCount.fetch_add(1, std::memory_order_relaxed);
        mask = newMask;
        newMask->maskee = this;
    } else {
        mask = newMask;
    }
}

// ---------------------------------------------------------------- display tick

int64_t DisplayObject::CurrentDisplayTick() noexcept { return displayTick.load(std::memory_order_relaxed); }
int64_t DisplayObject::LastFrameTick() noexcept { return lastFrameTick.load(std::memory_order_relaxed); }

void DisplayObject::AdvanceDisplayTick(bool frameEnded) {
    if (frameEnded) lastFrameTick.store(CurrentDisplayTick(), std::memory_order_relaxed);
    displayTick.fetch_add(1, std::memory_order_relaxed);
    if (frameEnded) {
        const DisplayListHooks& hooks = DisplayListHooks::Instance();
        if (hooks.frameUpkeep) hooks.frameUpkeep();
    }
}

// ---------------------------------------------------------------- blend modes

namespace {
const char* const BlendModeNames[DisplayObject::BlendModeCount] = {
    "normal", "normal", "layer", "multiply", "screen", "lighten", "darken", "difference",
    "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight", "shader",
};
}  // namespace

const char* DisplayObject::BlendModeName(uint8_t mode) noexcept {
    return mode < BlendModeCount ? BlendModeNames[mode] : nullptr;
}

int32_t DisplayObject::BlendModeFromName(std::string_view modeName) noexcept {
    for (int32_t i = 0; i < BlendModeCount; ++i)
        if (modeName == BlendModeNames[i]) return i;
    return -1;
}

// ---------------------------------------------------------------- process-wide state

void DisplayObject::NoteAvm2MachineStarted() noexcept { avm2MachineCount.fetch_add(1, std::memory_order_relaxed); }
void DisplayObject::NoteAvm2MachineStopped() noexcept { avm2MachineCount.fetch_sub(1, std::memory_order_relaxed); }
bool DisplayObject::IsAvm2MachineRunning() noexcept { return avm2MachineCount.load(std::memory_order_relaxed) > 0; }
int32_t DisplayObject::ActiveMaskCount() noexcept { return activeMaskCount.load(std::memory_order_relaxed); }
bool DisplayObject::BlendShaderUsed() noexcept { return blendShaderUsed.load(std::memory_order_relaxed) != 0; }
uint64_t DisplayObject::TreeVersionCounter() noexcept { return treeVersionCounter.load(std::memory_order_relaxed); }
