#pragma once
// A display object that holds children: the child list in drawing order with
// its two companions (the depth index and the advance list), the name indexes,
// and every child operation of the timeline and both script machines.
//
// Invariants: every child in the child list has this container as parent; the
// advance list holds exactly the children that are containers or timeline clips,
// in child-list order; every value of the depth index is in the child list
// (children added by index need not have a depth entry).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"
#include "base/text/SwfCaseMapping.h"
#include "display/object/DisplayObject.h"

class DisplayObjectContainer : public DisplayObject {
public:
    using DepthIndex = Dictionary<int32_t, DisplayObject*>;
    using ExactNameIndex = Dictionary<std::u16string, DisplayObject*>;
    using FoldedNameIndex =
        Dictionary<std::u16string, DisplayObject*, SwfCaseMapping::IgnoreCaseHash, SwfCaseMapping::IgnoreCaseEqual>;

    // GetChildByName modes.
    static constexpr int32_t NameExact = 0;
    static constexpr int32_t NameIgnoreCase = 1;

    DisplayObjectContainer() = default;
    ~DisplayObjectContainer() override;

    // ---- overrides ----
    void Trace(GcTracer& tracer) override;
    const char* TypeName() const override { return "DisplayObjectContainer"; }
    bool AcceptsPointer() const override { return true; }
    DisplayObjectContainer* AsContainer() override { return this; }
    void Invalidate() override { transformsDirty = 1; }
    DisplayRect GetBounds() override;
    DisplayRect GetRect() override;
    bool HitTestShape(const DisplayPoint& point, bool flag) override;
    bool HitTestPointer(const DisplayPoint& point, bool flag) override;
    bool HitTestAsMask(const DisplayPoint& point, bool flag) override;
    void AdvanceFrame() override;
    void OnRemoved() override;

    // ---- queries ----
    // The drawing-API shape: a ShapeObject at depth -16384, hidden from the index operations.
    static bool IsDrawingShape(const DisplayObject* object) noexcept;
    bool HasDrawingShape() const;
    uint32_t GetNumChildren() const;
    DisplayObject* GetChildAt(int32_t index) const;
    int32_t GetChildIndex(const DisplayObject* child) const;
    int32_t RawIndexOfChildAt(int32_t index) const;
    DisplayObject* GetChildAtDepth(int32_t atDepth) const;
    DisplayObject* GetChildByName(const std::u16string& childName, int32_t mode);
    DisplayObject* GetChildByNameHashed(const std::u16string& childName, uint64_t hash);
    void PrefetchAdvanceList() const;
    bool HasSomethingToClipWith() const;

    const std::vector<DisplayObject*>& Children() const noexcept { return childList; }
    const std::vector<DisplayObject*>& AdvanceList() const noexcept { return advanceList; }
    const DepthIndex& GetDepthIndex() const noexcept { return depthIndex; }
    bool IsChildOrderSetByScript() const noexcept { return childOrderSetByScript != 0; }
    uint64_t NameVersion() const noexcept { return nameVersion; }

    // ---- changes ----
    void AddChild(DisplayObject* child);
    void PlaceChildAtDepth(DisplayObject* child, int32_t atDepth);
    void PlaceChildBelowAtDepth(DisplayObject* child, int32_t atDepth);
    void AddChildAt(DisplayObject* child, int32_t index);
    void SetChildIndex(DisplayObject* child, int32_t index);
    void SwapChildrenAt(int32_t index1, int32_t index2);
    void MoveChildToDepth(DisplayObject* child, int32_t atDepth);
    bool RemoveChild(DisplayObject* child);
    void ForgetChildDepth(DisplayObject* child);
    void InsertChildAt(DisplayObject* child, int32_t position);
    void InsertIntoAdvanceList(DisplayObject* child, int32_t position);
    void InsertChildByDepth(DisplayObject* child);
    void NamesChanged();
    void OnChildAdded(DisplayObject* child);

    // ---- process-wide and per-thread state ----
    static uint64_t GlobalNameVersion() noexcept;
    // Set by a movie clip around the removal of a child whose subtree must stay attached.
    static uint8_t& KeepSubtreeFlag() noexcept;
    // Copies `objects` onto this thread's scratch stack, which the heap treats as
    // a root, and answers the mark to pop back to. Pops nest like the calls.
    static size_t PushAdvanceSnapshot(const std::vector<DisplayObject*>& objects);
    static void PopAdvanceSnapshot(size_t mark) noexcept;
    // Pushes a snapshot and pops it when the walk ends, also when a child's advance or
    // removal throws.
    class SnapshotScope {
    public:
        explicit SnapshotScope(const std::vector<DisplayObject*>& objects)
            : mark_(PushAdvanceSnapshot(objects)), end_(mark_ + objects.size()) {}
        ~SnapshotScope() { PopAdvanceSnapshot(mark_); }
        SnapshotScope(const SnapshotScope&) = delete;
        SnapshotScope& operator=(const SnapshotScope&) = delete;
        size_t Begin() const noexcept { return mark_; }
        size_t End() const noexcept { return end_; }

    private:
        size_t mark_;
        size_t end_;
    };
    static DisplayObject* SnapshotAt(size_t position) noexcept;

protected:
    DepthIndex depthIndex;
    std::unique_ptr<ExactNameIndex> exactNameIndex;
    std::unique_ptr<FoldedNameIndex> foldedNameIndex;
    uint64_t nameVersion = 0;
    int64_t exactIndexVersion = -1;
    int64_t foldedIndexVersion = -1;
    std::vector<DisplayObject*> childList;
    std::vector<DisplayObject*> advanceList;
    uint8_t childOrderSetByScript = 0;

private:
    static bool BelongsInAdvanceList(DisplayObject* child);
    bool IsSelfOrAncestor(const DisplayObject* object) const noexcept;
    void TakeOutOfLists(DisplayObject* child);
    void RemoveFromAdvanceList(DisplayObject* child);
    void ForgetDepthEntry(DisplayObject* child);
    void EnsureExactIndex();
    void EnsureFoldedIndex();
    bool IsClippedOut(size_t position, const DisplayPoint& point);
    int32_t RawPositionOf(const DisplayObject* child) const noexcept;
};
