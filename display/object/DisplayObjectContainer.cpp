#include "display/object/DisplayObjectContainer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "display/object/DisplayListHooks.h"

namespace {

std::atomic<uint64_t> globalNameVersion{0};

const char* const IndexMessage = "Specified argument was out of the range of valid values. (Parameter 'index')";
const char* const AncestorMessage = "A display object cannot contain itself or an ancestor.";

// Snapshots of child lists that a frame advance or a removal sweep walks while
// scripts may change the lists. The heap traces it, so an object removed during
// the walk stays valid until the walk has passed it.
struct SnapshotStack {
    std::vector<DisplayObject*> entries;
    int32_t rootCallback = 0;

    ~SnapshotStack() {
        if (rootCallback) GcHeap::Instance().RemoveRootCallback(rootCallback);
    }
};

SnapshotStack& ThreadSnapshots() {
    thread_local SnapshotStack stack;
    if (!stack.rootCallback) {
        SnapshotStack* self = &stack;
        stack.rootCallback = GcHeap::Instance().AddRootCallback([self](GcTracer& tracer) {
            for (DisplayObject* object : self->entries) tracer.Mark(object);
        });
    }
    return stack;
}

thread_local uint8_t keepSubtreeFlag = 0;

using SnapshotScope = DisplayObjectContainer::SnapshotScope;

void ClearFocusWithin(DisplayObjectContainer* stage, DisplayObject* object) {
    const DisplayListHooks& hooks = DisplayListHooks::Instance();
    if (stage && hooks.clearFocusWithin) hooks.clearFocusWithin(*stage, object);
}

bool EraseOne(std::vector<DisplayObject*>& list, DisplayObject* object) {
    auto at = std::find(list.begin(), list.end(), object);
    if (at == list.end()) return false;
    list.erase(at);
    return true;
}

}  // namespace

DisplayObjectContainer::~DisplayObjectContainer() = default;

void DisplayObjectContainer::Trace(GcTracer& tracer) {
    DisplayObject::Trace(tracer);
    tracer.Mark(childList);
    for (const auto& [key, value] : depthIndex) tracer.Mark(value);
    tracer.NotTraced(advanceList);  // a subset of childList
}

// ---------------------------------------------------------------- queries

bool DisplayObjectContainer::IsDrawingShape(const DisplayObject* object) noexcept {
    return object && object->depth == DrawingShapeDepth && std::strcmp(object->TypeName(), "ShapeObject") == 0;
}

bool DisplayObjectContainer::HasDrawingShape() const {
    DisplayObject* const* found = depthIndex.FindValue(DrawingShapeDepth);
    return found && *found && std::strcmp((*found)->TypeName(), "ShapeObject") == 0;
}

uint32_t DisplayObjectContainer::GetNumChildren() const {
    if (!HasDrawingShape()) return static_cast<uint32_t>(childList.size());
    uint32_t count = 0;
    for (DisplayObject* child : childList)
        if (!IsDrawingShape(child)) ++count;
    return count;
}

DisplayObject* DisplayObjectContainer::GetChildAt(int32_t index) const {
    if (index < 0) return nullptr;
    if (!HasDrawingShape()) return static_cast<size_t>(index) < childList.size() ? childList[size_t(index)] : nullptr;
    const int32_t raw = RawIndexOfChildAt(index);
    return static_cast<size_t>(raw) < childList.size() ? childList[size_t(raw)] : nullptr;
}

int32_t DisplayObjectContainer::GetChildIndex(const DisplayObject* child) const {
    if (!child || IsDrawingShape(child)) return -1;
    const bool skipShape = HasDrawingShape();
    int32_t index = 0;
    for (DisplayObject* entry : childList) {
        if (entry == child) return index;
        if (!(skipShape && IsDrawingShape(entry))) ++index;
    }
    return -1;
}

int32_t DisplayObjectContainer::RawIndexOfChildAt(int32_t index) const {
    int32_t seen = 0;
    for (size_t i = 0; i < childList.size(); ++i) {
        if (IsDrawingShape(childList[i])) continue;
        if (seen == index) return static_cast<int32_t>(i);
        ++seen;
    }
    return static_cast<int32_t>(childList.size());
}

int32_t DisplayObjectContainer::RawPositionOf(const DisplayObject* child) const noexcept {
    for (size_t i = 0; i < childList.size(); ++i)
        if (childList[i] == child) return static_cast<int32_t>(i);
    return -1;
}

DisplayObject* DisplayObjectContainer::GetChildAtDepth(int32_t atDepth) const {
    DisplayObject* const* found = depthIndex.FindValue(atDepth);
    return found ? *found : nullptr;
}

void DisplayObjectContainer::EnsureExactIndex() {
    if (exactNameIndex && exactIndexVersion == static_cast<int64_t>(nameVersion)) return;
    if (!exactNameIndex) exactNameIndex = std::make_unique<ExactNameIndex>();
    else exactNameIndex->Clear();
    for (DisplayObject* child : childList) {
        if (!child || IsDrawingShape(child) || !child->HasNonEmptyName()) continue;
        exactNameIndex->TryInsert(*child->name, child, InsertionBehavior::KeepExisting);
    }
    exactIndexVersion = static_cast<int64_t>(nameVersion);
}

void DisplayObjectContainer::EnsureFoldedIndex() {
    if (foldedNameIndex && foldedIndexVersion == static_cast<int64_t>(nameVersion)) return;
    if (!foldedNameIndex) foldedNameIndex = std::make_unique<FoldedNameIndex>();
    else foldedNameIndex->Clear();
    for (DisplayObject* child : childList) {
        if (!child || IsDrawingShape(child) || !child->HasNonEmptyName()) continue;
        foldedNameIndex->TryInsert(*child->name, child, InsertionBehavior::KeepExisting);
    }
    foldedIndexVersion = static_cast<int64_t>(nameVersion);
}

DisplayObject* DisplayObjectContainer::GetChildByName(const std::u16string& childName, int32_t mode) {
    if (childName.empty()) return nullptr;
    if (mode == NameExact) {
        EnsureExactIndex();
        DisplayObject** found = exactNameIndex->FindValue(childName);
        return found ? *found : nullptr;
    }
    if (mode == NameIgnoreCase) {
        EnsureFoldedIndex();
        DisplayObject** found = foldedNameIndex->FindValue(childName);
        return found ? *found : nullptr;
    }
    for (DisplayObject* child : childList) {
        if (!child || IsDrawingShape(child) || !child->name) continue;
        if (*child->name == childName) return child;
    }
    return nullptr;
}

DisplayObject* DisplayObjectContainer::GetChildByNameHashed(const std::u16string& childName, uint64_t hash) {
    if (childName.empty()) return nullptr;
    EnsureExactIndex();
    const int32_t entry = exactNameIndex->FindEntryWithHash(childName, hash);
    return entry < 0 ? nullptr : exactNameIndex->EntryAt(entry).value;
}

void DisplayObjectContainer::PrefetchAdvanceList() const {
    for (DisplayObject* object : advanceList) {
        __builtin_prefetch(object);
        __builtin_prefetch(&object->parent);
        if (DisplayObjectContainer* container = object->AsContainer()) {
            __builtin_prefetch(container->childList.data());
        }
    }
}

bool DisplayObjectContainer::HasSomethingToClipWith() const {
    for (DisplayObject* child : childList) {
        if (!child) continue;
        DisplayObjectContainer* container = child->AsContainer();
        if (!container || container->HasSomethingToClipWith()) return true;
    }
    return false;
}

// ---------------------------------------------------------------- list plumbing

bool DisplayObjectContainer::BelongsInAdvanceList(DisplayObject* child) {
    return child->AsContainer() != nullptr || child->IsTimelineClip();
}

bool DisplayObjectContainer::IsSelfOrAncestor(const DisplayObject* object) const noexcept {
    for (const DisplayObject* node = this; node; node = node->parent)
        if (node == object) return true;
    return false;
}

void DisplayObjectContainer::RemoveFromAdvanceList(DisplayObject* child) {
    if (BelongsInAdvanceList(child)) EraseOne(advanceList, child);
}

void DisplayObjectContainer::TakeOutOfLists(DisplayObject* child) {
    EraseOne(childList, child);
    RemoveFromAdvanceList(child);
}

void DisplayObjectContainer::ForgetDepthEntry(DisplayObject* child) {
    DisplayObject** found = depthIndex.FindValue(child->depth);
    if (found && *found == child) depthIndex.Remove(child->depth);
}

void DisplayObjectContainer::ForgetChildDepth(DisplayObject* child) {
    if (child) ForgetDepthEntry(child);
}

void DisplayObjectContainer::InsertChildAt(DisplayObject* child, int32_t position) {
    if (position < 0 || static_cast<size_t>(position) > childList.size()) throw ArgumentOutOfRangeException(IndexMessage);
    childList.insert(childList.begin() + position, child);
    InsertIntoAdvanceList(child, position);
}

void DisplayObjectContainer::InsertIntoAdvanceList(DisplayObject* child, int32_t position) {
    if (!BelongsInAdvanceList(child)) return;
    // Appending at the end of the child list is the timeline's usual case: every member stands before.
    if (position >= 0 && static_cast<size_t>(position) + 1 == childList.size() && childList.back() == child) {
        advanceList.push_back(child);
        return;
    }
    const size_t end = std::min(childList.size(), static_cast<size_t>(std::max(position, 0)));
    size_t before = 0;
    for (size_t i = 0; i < end; ++i)
        if (childList[i] != child && BelongsInAdvanceList(childList[i])) ++before;
    before = std::min(before, advanceList.size());
    advanceList.insert(advanceList.begin() + static_cast<ptrdiff_t>(before), child);
}

void DisplayObjectContainer::InsertChildByDepth(DisplayObject* child) {
    if (!childOrderSetByScript) {
        // From the end: children placed in rising depth order cost one comparison.
        size_t position = childList.size();
        while (position > 0 && childList[position - 1]->depth > child->depth) --position;
        InsertChildAt(child, static_cast<int32_t>(position));
        return;
    }
    DisplayObject* next = nullptr;
    for (const auto& [key, value] : depthIndex) {
        if (key > child->depth && value != child && (!next || key < next->depth)) next = value;
    }
    const int32_t position = next ? RawPositionOf(next) : -1;
    InsertChildAt(child, position >= 0 ? position : static_cast<int32_t>(childList.size()));
}

void DisplayObjectContainer::NamesChanged() {
    ++nameVersion;
    globalNameVersion.fetch_add(1, std::memory_order_relaxed);
    if (IsAvm2MachineRunning()) MarkTreeChanged(this);
    if (exactNameIndex) exactNameIndex->Clear();
    if (foldedNameIndex) foldedNameIndex->Clear();
}

namespace {

template <class Index>
void KeepIndexCurrent(Index* index, int64_t& version, bool wasCurrent, DisplayObject* child, uint64_t nameVersion,
                      const std::vector<DisplayObject*>& childList) {
    if (!index) return;
    if (!wasCurrent || !child) {
        index->Clear();
        return;
    }
    if (DisplayObjectContainer::IsDrawingShape(child) || !child->HasNonEmptyName()) {
        version = static_cast<int64_t>(nameVersion);
        return;
    }
    DisplayObject** entry = index->FindValue(*child->name);
    if (!entry) {
        index->Add(*child->name, child);
        version = static_cast<int64_t>(nameVersion);
        return;
    }
    // The first child in drawing order wins among children of the same name.
    for (DisplayObject* candidate : childList) {
        if (candidate == child) {
            *entry = child;
            version = static_cast<int64_t>(nameVersion);
            return;
        }
        if (candidate == *entry) {
            version = static_cast<int64_t>(nameVersion);
            return;
        }
    }
    index->Clear();
}

}  // namespace

void DisplayObjectContainer::OnChildAdded(DisplayObject* child) {
    const bool exactCurrent = exactNameIndex && exactIndexVersion == static_cast<int64_t>(nameVersion);
    const bool foldedCurrent = foldedNameIndex && foldedIndexVersion == static_cast<int64_t>(nameVersion);
    ++nameVersion;
    globalNameVersion.fetch_add(1, std::memory_order_relaxed);
    if (IsAvm2MachineRunning()) MarkTreeChanged(this);
    KeepIndexCurrent(exactNameIndex.get(), exactIndexVersion, exactCurrent, child, nameVersion, childList);
    KeepIndexCurrent(foldedNameIndex.get(), foldedIndexVersion, foldedCurrent, child, nameVersion, childList);
}

// ---------------------------------------------------------------- changes

void DisplayObjectContainer::AddChild(DisplayObject* child) {
    if (!child) return;
    if (IsSelfOrAncestor(child)) throw ArgumentException(AncestorMessage);
    int32_t chosen = 1;
    if (!depthIndex.IsEmpty()) {
        bool any = false;
        int32_t highest = 0;
        for (const auto& [key, value] : depthIndex) {
            if (key == DrawingShapeDepth) continue;
            if (!any || key > highest) highest = key;
            any = true;
        }
        if (any) chosen = highest == 2147483647 ? highest : highest + 1;
    }
    while (chosen < 2147483647 && depthIndex.ContainsKey(chosen)) ++chosen;
    if (depthIndex.ContainsKey(chosen)) throw InvalidOperationException("No free display-list depth is available.");
    PlaceChildAtDepth(child, chosen);
}

void DisplayObjectContainer::PlaceChildAtDepth(DisplayObject* child, int32_t atDepth) {
    if (!child) return;
    if (IsSelfOrAncestor(child)) throw ArgumentException(AncestorMessage);
    DisplayObject* occupant = GetChildAtDepth(atDepth);
    if (occupant && occupant != child) {
        occupant->OnRemoved();
        RemoveChild(occupant);
    }
    if (child->parent) child->parent->RemoveChild(child);
    child->parent = this;
    child->creationTick = CurrentDisplayTick();
    child->depth = atDepth;
    child->Invalidate();
    depthIndex.Set(atDepth, child);
    InsertChildByDepth(child);
    OnChildAdded(child);
}

void DisplayObjectContainer::PlaceChildBelowAtDepth(DisplayObject* child, int32_t atDepth) {
    if (!child) return;
    if (IsSelfOrAncestor(child)) throw ArgumentException(AncestorMessage);
    if (child->parent) child->parent->RemoveChild(child);
    child->parent = this;
    child->creationTick = CurrentDisplayTick();
    child->depth = atDepth;
    child->Invalidate();
    size_t position = 0;
    while (position < childList.size() && childList[position]->depth < atDepth) ++position;
    InsertChildAt(child, static_cast<int32_t>(position));
    OnChildAdded(child);
}

bool DisplayObjectContainer::RemoveChild(DisplayObject* child) {
    if (!child || child->parent != this) return false;
    ClearFocusWithin(GetStage(), child);
    TakeOutOfLists(child);
    ForgetDepthEntry(child);
    child->parent = nullptr;
    child->creationTick = CurrentDisplayTick();
    if (IsAvm2MachineRunning()) MarkTreeChanged(child);
    NamesChanged();
    return true;
}

void DisplayObjectContainer::AddChildAt(DisplayObject* child, int32_t index) {
    if (!child) return;
    if (IsSelfOrAncestor(child)) throw ArgumentException(AncestorMessage);
    int32_t position;
    if (IsDrawingShape(child)) {
        if (index < 0 || static_cast<size_t>(index) > childList.size()) throw ArgumentOutOfRangeException(IndexMessage);
        if (child->parent == this) {
            TakeOutOfLists(child);
            index = std::min(index, static_cast<int32_t>(childList.size()));
        } else {
            if (child->parent) child->parent->RemoveChild(child);
            child->parent = this;
            child->creationTick = CurrentDisplayTick();
            child->Invalidate();
        }
        position = index;
    } else {
        if (index < 0 || static_cast<uint32_t>(index) > GetNumChildren()) throw ArgumentOutOfRangeException(IndexMessage);
        if (child->parent == this) {
            TakeOutOfLists(child);
            index = std::min(index, static_cast<int32_t>(GetNumChildren()));
        } else {
            if (child->parent) child->parent->RemoveChild(child);
            child->parent = this;
            child->creationTick = CurrentDisplayTick();
            child->Invalidate();
        }
        position = RawIndexOfChildAt(index);
    }
    childOrderSetByScript = 1;
    InsertChildAt(child, position);
    NamesChanged();
}

void DisplayObjectContainer::SetChildIndex(DisplayObject* child, int32_t index) {
    if (!child || child->parent != this) return;
    if (IsDrawingShape(child)) {
        if (index < 0 || static_cast<size_t>(index) >= childList.size()) throw ArgumentOutOfRangeException(IndexMessage);
        if (RawPositionOf(child) == index) return;
    } else {
        if (index < 0 || static_cast<uint32_t>(index) >= GetNumChildren()) throw ArgumentOutOfRangeException(IndexMessage);
        if (GetChildIndex(child) == index) return;
    }
    AddChildAt(child, index);
}

void DisplayObjectContainer::SwapChildrenAt(int32_t index1, int32_t index2) {
    if (index1 == index2) return;
    const uint32_t count = GetNumChildren();
    if (index1 < 0 || index2 < 0 || static_cast<uint32_t>(index1) >= count || static_cast<uint32_t>(index2) >= count)
        throw ArgumentOutOfRangeException("Specified argument was out of the range of valid values.");
    int32_t raw1 = RawIndexOfChildAt(index1), raw2 = RawIndexOfChildAt(index2);
    if (raw1 == raw2) return;
    if (raw1 > raw2) std::swap(raw1, raw2);
    DisplayObject* lower = childList[size_t(raw1)];
    DisplayObject* upper = childList[size_t(raw2)];
    childList[size_t(raw1)] = upper;
    childList[size_t(raw2)] = lower;
    RemoveFromAdvanceList(lower);
    RemoveFromAdvanceList(upper);
    InsertIntoAdvanceList(upper, raw1);
    InsertIntoAdvanceList(lower, raw2);
    childOrderSetByScript = 1;
    NamesChanged();
}

void DisplayObjectContainer::MoveChildToDepth(DisplayObject* child, int32_t atDepth) {
    if (!child || child->parent != this || child->depth == atDepth) return;
    const int32_t oldDepth = child->depth;
    ForgetDepthEntry(child);
    TakeOutOfLists(child);
    DisplayObject* other = GetChildAtDepth(atDepth);
    if (other) {
        depthIndex.Remove(atDepth);
        TakeOutOfLists(other);
        child->clipDepth = 0;
        other->clipDepth = 0;
        other->depth = oldDepth;
        other->scriptMoved = 1;
        depthIndex.Set(oldDepth, other);
        InsertChildByDepth(other);
    }
    child->depth = atDepth;
    child->scriptMoved = 1;
    depthIndex.Set(atDepth, child);
    InsertChildByDepth(child);
    NamesChanged();
}

// ---------------------------------------------------------------- bounds and hit tests

DisplayRect DisplayObjectContainer::GetBounds() {
    DisplayRect result;
    for (DisplayObject* child : childList) {
        const DisplayRect bounds = ComputeBounds(child, child->matrix, false);
        if (bounds.IsEmpty()) continue;
        if (result.IsEmpty()) result = bounds;
        result = {std::min(result.xMin, bounds.xMin), std::max(result.xMax, bounds.xMax),
                  std::min(result.yMin, bounds.yMin), std::max(result.yMax, bounds.yMax)};
    }
    return result;
}

DisplayRect DisplayObjectContainer::GetRect() {
    DisplayRect result;
    for (DisplayObject* child : childList) {
        const DisplayRect bounds = ComputeBounds(child, child->matrix, true);
        if (bounds.IsEmpty()) continue;
        if (result.IsEmpty()) result = bounds;
        result = {std::min(result.xMin, bounds.xMin), std::max(result.xMax, bounds.xMax),
                  std::min(result.yMin, bounds.yMin), std::max(result.yMax, bounds.yMax)};
    }
    return result;
}

bool DisplayObjectContainer::IsClippedOut(size_t position, const DisplayPoint& point) {
    DisplayObject* child = childList[position];
    for (size_t i = 0; i < position; ++i) {
        DisplayObject* layer = childList[i];
        if (!layer || layer->depth >= child->depth || layer->clipDepth < child->depth) continue;
        if (layer->IsClipLayer() && !layer->HitTestAsMask(point, true)) return true;
    }
    return false;
}

bool DisplayObjectContainer::HitTestShape(const DisplayPoint& point, bool flag) {
    for (size_t i = childList.size(); i-- > 0;) {
        DisplayObject* child = childList[i];
        if (!child || !child->IsHittable(point)) continue;
        if (child->clipDepth > 0 && child->depth < child->clipDepth) continue;
        if (child->IsUsedAsMask() || IsClippedOut(i, point)) continue;
        if (child->HitTestShape(point, flag)) return true;
    }
    return false;
}

bool DisplayObjectContainer::HitTestPointer(const DisplayPoint& point, bool flag) {
    bool anyClipLayer = false;
    for (DisplayObject* child : childList)
        if (child && child->clipDepth > 0) anyClipLayer = true;
    for (size_t i = childList.size(); i-- > 0;) {
        DisplayObject* child = childList[i];
        if (!child) continue;
        if (child->clipDepth > 0 && child->depth < child->clipDepth) continue;
        if (child->IsUsedAsMask() || !child->IsInsideScrollRect(point)) continue;
        if (child->mask && child->mask != child && !child->mask->HitTestAsMask(point, true)) continue;
        if (anyClipLayer && IsClippedOut(i, point)) continue;
        if (child->HitTestPointerGuarded(point, flag)) return true;
    }
    return false;
}

bool DisplayObjectContainer::HitTestAsMask(const DisplayPoint& point, bool flag) {
    for (size_t i = childList.size(); i-- > 0;)
        if (childList[i] && childList[i]->HitTestAsMask(point, flag)) return true;
    return false;
}

// ---------------------------------------------------------------- frame advance and removal

size_t DisplayObjectContainer::PushAdvanceSnapshot(const std::vector<DisplayObject*>& objects) {
    SnapshotStack& stack = ThreadSnapshots();
    const size_t mark = stack.entries.size();
    stack.entries.insert(stack.entries.end(), objects.begin(), objects.end());
    return mark;
}

void DisplayObjectContainer::PopAdvanceSnapshot(size_t mark) noexcept {
    SnapshotStack& stack = ThreadSnapshots();
    if (mark < stack.entries.size()) stack.entries.resize(mark);
}

DisplayObject* DisplayObjectContainer::SnapshotAt(size_t position) noexcept {
    SnapshotStack& stack = ThreadSnapshots();
    return position < stack.entries.size() ? stack.entries[position] : nullptr;
}

void DisplayObjectContainer::AdvanceFrame() {
    if (advanceList.empty()) return;
    SnapshotScope snapshot(advanceList);
    for (size_t i = snapshot.Begin(); i < snapshot.End(); ++i) {
        // Read through the stack each time: a nested push may move its storage.
        DisplayObject* object = SnapshotAt(i);
        if (object && object->parent == this) object->AdvanceFrame();
    }
}

void DisplayObjectContainer::OnRemoved() {
    DisplayObjectContainer* stage = GetStage();
    ClearFocusWithin(stage, this);
    if (keepSubtreeFlag) {
        SnapshotScope snapshot(childList);
        for (size_t i = snapshot.Begin(); i < snapshot.End(); ++i) {
            DisplayObject* child = SnapshotAt(i);
            if (child && child->parent == this) child->OnRemoved();
        }
        return;
    }
    while (!childList.empty()) {
        SnapshotScope snapshot(childList);
        for (size_t i = snapshot.Begin(); i < snapshot.End(); ++i) {
            DisplayObject* child = SnapshotAt(i);
            if (!child || child->parent != this) continue;
            child->OnRemoved();
            if (child->parent != this) continue;
            ClearFocusWithin(GetStage(), child);
            ForgetDepthEntry(child);
            child->parent = nullptr;
            child->creationTick = CurrentDisplayTick();
            if (IsAvm2MachineRunning()) MarkTreeChanged(child);
            // Taken out at once rather than compacted at the end: a later sibling's
            // OnRemoved may add this object back, and it must then stand in the
            // list once, at its new place.
            EraseOne(childList, child);
            RemoveFromAdvanceList(child);
            NamesChanged();
        }
        std::erase_if(childList, [this](DisplayObject* c) { return !c || c->parent != this; });
    }
    advanceList.clear();
    depthIndex.Clear();
    NamesChanged();
}

uint64_t DisplayObjectContainer::GlobalNameVersion() noexcept { return globalNameVersion.load(std::memory_order_relaxed); }

uint8_t& DisplayObjectContainer::KeepSubtreeFlag() noexcept { return keepSubtreeFlag; }
