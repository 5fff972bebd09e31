#pragma once
// The node of the interface tree. Elements are always owned by shared pointers and
// keep a weak pointer to themselves; a parent owns its children, a child knows its
// parent and its panel by plain pointers. Tree changes only set dirty flags; the
// panel's update does the work once per frame. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/Events.h"
#include "ui/core/InlineStyle.h"
#include "ui/core/Scheduler.h"

namespace UI {

class Panel;
class FocusController;

// Whether a handler runs in the trickle-down phase (and first at the target).
enum class TrickleDown : uint8_t { NoTrickleDown = 0, TrickleDown = 1 };

namespace PickingMode {
enum : int32_t { Position = 0, Ignore = 1 };
}

// Pseudo-state bits.
namespace PseudoStates {
enum : uint32_t { Active = 1, Hover = 2, Checked = 8, Disabled = 0x20, Focus = 0x40, Root = 0x80 };
}

// Six-float 2D affine transform: x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // A x B: B applied first.
    static Affine2D Multiply(const Affine2D& A, const Affine2D& B);
    // False, leaving out untouched, when the determinant is below 1e-12 in magnitude.
    bool Invert(Affine2D& out) const;
    Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
};

// The style values that picking, focus and layout read. The style sheets are not
// resolved in this build: the style pass fills this from the inline style alone.
struct ResolvedStyle {
    int32_t display = DisplayStyle::Flex;
    int32_t visibility = VisibilityStyle::Visible;
    int32_t overflow = OverflowStyle::Visible;
    float opacity = 1;
    float flexGrow = 0;
    StyleLength left{0, LengthUnit::Pixel, LengthKeyword::Auto};
    StyleLength top{0, LengthUnit::Pixel, LengthKeyword::Auto};
    StyleLength width{0, LengthUnit::Pixel, LengthKeyword::Auto};
    StyleLength height{0, LengthUnit::Pixel, LengthKeyword::Auto};
};

class VisualElement : public std::enable_shared_from_this<VisualElement> {
public:
    using Ptr = std::shared_ptr<VisualElement>;
    using Handler = std::function<void(EventBase&)>;

    VisualElement();
    virtual ~VisualElement();
    VisualElement(const VisualElement&) = delete;
    VisualElement& operator=(const VisualElement&) = delete;

    // --- virtual operations
    virtual std::string_view TypeName() const { return "VisualElement"; }
    virtual VisualElement* ContentContainer() { return this; }
    virtual VisualElement* GetFocusDelegate();
    virtual bool ContainsPoint(Vector2 local) const;
    virtual void HandleEventAtTarget(EventBase&) {}
    virtual void HandleEventDefault(EventBase&) {}
    virtual void OnStylesResolved() {}
    virtual void OnLayoutDone() {}

    // --- tree
    void Add(const Ptr& child);
    void Insert(int32_t index, const Ptr& child);
    void HierarchyAdd(const Ptr& child);
    void HierarchyInsert(int32_t index, const Ptr& child);
    void HierarchyRemove(const Ptr& child);
    void Remove(const Ptr& child);
    void RemoveAt(int32_t index);
    void RemoveFromHierarchy();
    void Clear();
    void BringToFront();
    VisualElement* ChildAt(int32_t index);
    int32_t IndexOf(const VisualElement* child);
    int32_t ChildCount();
    bool IsSelfOrAncestorOf(const VisualElement* other) const;
    static VisualElement* FindCommonAncestor(VisualElement* a, VisualElement* b);

    VisualElement* Parent() const { return parent; }
    Panel* GetPanel() const { return panel; }
    const std::vector<Ptr>& HierarchyChildren() const { return children; }

    // --- names, classes, states
    const std::string& Name() const { return name; }
    void SetName(std::string_view newName);
    void AddClass(std::string_view cls);
    void RemoveClass(std::string_view cls);
    void EnableClass(std::string_view cls, bool enable);
    bool HasClass(std::string_view cls) const;
    const std::vector<std::string>& ClassList() const { return classList; }
    uint32_t PseudoStateBits() const { return pseudoStates; }
    void SetPseudoStates(uint32_t bits);
    void SetEnabled(bool enabled);
    bool EnabledSelf() const { return enabledSelf; }
    bool IsEnabledInHierarchy() const;
    int32_t pickingMode = PickingMode::Position;
    int32_t tabIndex = 0;
    bool delegatesFocus = false;
    bool clipSuppression = false;

    // --- queries: pre-order walk in document order, starting with this element;
    // empty name or class match anything; the predicate returns true to stop.
    void QueryEach(std::string_view name, std::string_view cls, const std::function<bool(VisualElement&)>& predicate);
    template <typename T = VisualElement>
    std::shared_ptr<T> Q(std::string_view name = {}, std::string_view cls = {}) {
        std::shared_ptr<T> found;
        QueryEach(name, cls, [&](VisualElement& e) {
            if (auto* typed = dynamic_cast<T*>(&e)) {
                found = std::shared_ptr<T>(e.shared_from_this(), typed);
                return true;
            }
            return false;
        });
        return found;
    }
    template <typename T = VisualElement>
    std::vector<std::shared_ptr<T>> QueryAll(std::string_view name = {}, std::string_view cls = {}) {
        std::vector<std::shared_ptr<T>> all;
        QueryEach(name, cls, [&](VisualElement& e) {
            if (auto* typed = dynamic_cast<T*>(&e)) all.push_back(std::shared_ptr<T>(e.shared_from_this(), typed));
            return false;
        });
        return all;
    }

    // --- callbacks and events
    template <typename T>
    uint64_t RegisterCallback(std::function<void(T&)> handler, TrickleDown trickle = TrickleDown::NoTrickleDown) {
        return RegisterCallbackCore(
            T::TypeId(), trickle, [h = std::move(handler)](EventBase& e) { h(static_cast<T&>(e)); });
    }
    template <typename T>
    void UnregisterCallback(uint64_t id, TrickleDown trickle = TrickleDown::NoTrickleDown) {
        UnregisterCallbackCore(T::TypeId(), id, trickle);
    }
    uint64_t RegisterCallbackCore(EventTypeId type, TrickleDown trickle, Handler handler);
    void UnregisterCallbackCore(EventTypeId type, uint64_t id, TrickleDown trickle);
    void SendEvent(EventBase& event);
    void InvokeCallbacks(EventBase& event);

    // --- focus and pointers
    bool focusable = false;
    bool CanFocus() const;
    void Focus();
    void BlurIfFocusWithin();
    FocusController* GetFocusController() const;
    void CapturePointer(int32_t pointerId);
    void ReleasePointer(int32_t pointerId);
    bool HasPointerCapture(int32_t pointerId) const;

    // --- style and geometry
    // The inline style record, created on first use.
    UI::InlineStyle& InlineStyle();
    bool HasInlineStyle() const { return inlineStyle != nullptr; }
    const ResolvedStyle& Resolved() const { return resolved; }
    // The least style pass: inline values over the defaults.
    void ResolveInlineStyle();
    void SetVisible(bool visible);
    const Rect& LayoutRect() const { return layout; }
    float LayoutWidth() const { return layout.width; }
    float LayoutHeight() const { return layout.height; }
    void SetLayoutRect(float x, float y, float width, float height);
    const Rect& LastReportedRect() const { return lastReportedRect; }
    void SetLastReportedRect(const Rect& r) { lastReportedRect = r; }
    void SetTransformPosition(float x, float y, float z);
    Vector2 scrollOffset;
    Affine2D LocalTransform() const;
    Affine2D WorldTransform() const;
    Vector2 LocalToWorld(Vector2 p) const;
    Vector2 WorldToLocal(Vector2 p) const;
    Rect WorldBound() const;

    bool IsStyleDirty() const { return styleDirty; }
    void ClearStyleDirty() { styleDirty = false; }
    void MarkStyleDirty(bool includeDescendants);
    void MarkDirtyLayout();
    void MarkDirtyLayoutSelf();
    void MarkDirtyRepaint();
    bool IsLayoutClean() const { return layoutClean; }
    void SetLayoutClean(bool clean) { layoutClean = clean; }

    // --- scheduling
    IVisualElementScheduler& Schedule() { return scheduler; }
    const std::vector<std::shared_ptr<IVisualElementScheduledItem>>& ScheduledItems() const { return scheduledItems; }

    // Panel attachment of this element and its subtree (attach events reach
    // children first; detach events reach the parent first).
    void SetPanel(Panel* newPanel);

private:
    friend class IVisualElementScheduler;
    friend class IVisualElementScheduledItem;
    friend class Panel;

    struct CallbackEntry {
        EventTypeId type;
        TrickleDown trickle;
        uint64_t id;
        Handler handler;
        bool removed;
    };

    void InsertCore(int32_t index, const Ptr& child);
    Ptr RemoveCore(VisualElement* child);
    static void RefreshDisabledState(VisualElement* element);
    void InvokeMatchingCallbacks(EventBase& event, TrickleDown trickle);
    void RemoveScheduledItem(IVisualElementScheduledItem* item);

    std::string name;
    std::vector<std::string> classList;
    VisualElement* parent = nullptr;
    std::vector<Ptr> children;
    Panel* panel = nullptr;
    std::unique_ptr<UI::InlineStyle> inlineStyle;
    ResolvedStyle resolved;
    bool styleDirty = true;
    bool enabledSelf = true;
    uint32_t pseudoStates = 0;
    Rect layout;
    Rect lastReportedRect;
    bool layoutClean = false;
    IVisualElementScheduler scheduler{this};
    Vector3 transformPosition;
    std::vector<std::shared_ptr<IVisualElementScheduledItem>> scheduledItems;
    std::vector<CallbackEntry> callbacks;
    int32_t dispatchDepth = 0;
    uint64_t lastCallbackId = 0;
};

// A new empty element.
std::shared_ptr<VisualElement> MakeVisualElement();

// The container that documents and instantiated markup use.
class TemplateContainer : public VisualElement {
public:
    std::string_view TypeName() const override { return "TemplateContainer"; }
    static std::shared_ptr<TemplateContainer> Create() { return std::make_shared<TemplateContainer>(); }
};

}  // namespace UI
