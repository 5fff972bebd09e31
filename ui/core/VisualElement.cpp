#include "ui/core/VisualElement.h"

#include <algorithm>
#include <cmath>

#include "host/log/Log.h"
#include "ui/core/Panel.h"

namespace UI {

// ---------------------------------------------------------------- Affine2D

Affine2D Affine2D::Multiply(const Affine2D& A, const Affine2D& B) {
    Affine2D out;
    out.a = A.a * B.a + A.c * B.b;
    out.b = A.b * B.a + A.d * B.b;
    out.c = A.a * B.c + A.c * B.d;
    out.d = A.b * B.c + A.d * B.d;
    out.e = A.a * B.e + A.c * B.f + A.e;
    out.f = A.b * B.e + A.d * B.f + A.f;
    return out;
}

bool Affine2D::Invert(Affine2D& out) const {
    double det = double(a) * d - double(b) * c;
    if (std::fabs(det) < 1e-12) return false;
    double inv = 1.0 / det;
    Affine2D r;
    r.a = float(d * inv);
    r.b = float(-b * inv);
    r.c = float(-c * inv);
    r.d = float(a * inv);
    r.e = float((double(c) * f - double(d) * e) * inv);
    r.f = float((double(b) * e - double(a) * f) * inv);
    out = r;
    return true;
}

// ---------------------------------------------------------------- creation

std::shared_ptr<VisualElement> MakeVisualElement() { return std::make_shared<VisualElement>(); }

VisualElement::VisualElement() = default;

VisualElement::~VisualElement() {
    for (auto& child : children)
        if (child->parent == this) child->parent = nullptr;
    for (auto& item : scheduledItems) item->owner = nullptr;
}

// ---------------------------------------------------------------- tree

void VisualElement::Add(const Ptr& child) {
    VisualElement* container = ContentContainer();
    if (!container) return;
    if (container == this)
        InsertCore(static_cast<int32_t>(children.size()), child);
    else
        container->Add(child);
}

void VisualElement::Insert(int32_t index, const Ptr& child) {
    VisualElement* container = ContentContainer();
    if (!container) return;
    if (container == this)
        InsertCore(index, child);
    else
        container->Insert(index, child);
}

void VisualElement::HierarchyAdd(const Ptr& child) { InsertCore(static_cast<int32_t>(children.size()), child); }
void VisualElement::HierarchyInsert(int32_t index, const Ptr& child) { InsertCore(index, child); }
void VisualElement::HierarchyRemove(const Ptr& child) {
    if (child) RemoveCore(child.get());
}

void VisualElement::Remove(const Ptr& child) {
    VisualElement* container = ContentContainer();
    if (!child || !container || child->parent != container) {
        Log(1, "VisualElement.Remove: the element is not a child of this element");
        return;
    }
    container->RemoveCore(child.get());
}

void VisualElement::RemoveAt(int32_t index) {
    VisualElement* container = ContentContainer();
    if (!container || index < 0 || index >= static_cast<int32_t>(container->children.size())) return;
    container->RemoveCore(container->children[static_cast<size_t>(index)].get());
}

void VisualElement::RemoveFromHierarchy() {
    if (parent) parent->RemoveCore(this);
}

void VisualElement::Clear() {
    VisualElement* container = ContentContainer();
    if (!container) return;
    while (!container->children.empty()) container->RemoveCore(container->children.back().get());
}

void VisualElement::BringToFront() {
    if (!parent) return;
    auto& siblings = parent->children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const Ptr& c) { return c.get() == this; });
    if (it == siblings.end()) return;
    Ptr self = *it;
    parent->InsertCore(static_cast<int32_t>(parent->children.size()), self);
}

VisualElement* VisualElement::ChildAt(int32_t index) {
    VisualElement* container = ContentContainer();
    if (!container || index < 0 || index >= static_cast<int32_t>(container->children.size())) return nullptr;
    return container->children[static_cast<size_t>(index)].get();
}

int32_t VisualElement::IndexOf(const VisualElement* child) {
    VisualElement* container = ContentContainer();
    if (!container) return -1;
    for (size_t i = 0; i < container->children.size(); ++i)
        if (container->children[i].get() == child) return static_cast<int32_t>(i);
    return -1;
}

int32_t VisualElement::ChildCount() {
    VisualElement* container = ContentContainer();
    return container ? static_cast<int32_t>(container->children.size()) : 0;
}

bool VisualElement::IsSelfOrAncestorOf(const VisualElement* other) const {
    for (const VisualElement* e = other; e; e = e->parent)
        if (e == this) return true;
    return false;
}

VisualElement* VisualElement::FindCommonAncestor(VisualElement* a, VisualElement* b) {
    for (VisualElement* e = a; e; e = e->parent)
        if (e->IsSelfOrAncestorOf(b)) return e;
    return nullptr;
}

void VisualElement::InsertCore(int32_t index, const Ptr& childPtr) {
    VisualElement* child = childPtr.get();
    if (!child || child == this) return;
    Ptr keep = childPtr;  // the caller's pointer may be the parent's own slot
    if (child->parent) {
        if (child->parent == this) {
            int32_t j = IndexOf(child);
            if (j >= 0 && j < index) --index;
        }
        child->parent->RemoveCore(child);
    }
    index = std::clamp(index, 0, static_cast<int32_t>(children.size()));
    child->parent = this;
    children.insert(children.begin() + index, keep);
    child->MarkStyleDirty(true);
    layoutClean = false;
    if (panel) panel->layoutDirty = true;
    if (panel && child->panel != panel) {
        if (child->panel) child->panel->OnElementDetached(child);
        child->panel = panel;
        for (auto& item : child->scheduledItems) panel->RegisterScheduledItem(item);
        child->styleDirty = true;
        panel->stylesDirty = panel->layoutDirty = true;
        for (size_t i = 0; i < child->children.size(); ++i) child->children[i]->SetPanel(panel);
        panel->OnElementAttached(child);
    }
    RefreshDisabledState(child);
}

VisualElement::Ptr VisualElement::RemoveCore(VisualElement* child) {
    auto it = std::find_if(children.begin(), children.end(), [&](const Ptr& c) { return c.get() == child; });
    if (it == children.end()) return nullptr;
    Ptr removed = std::move(*it);
    children.erase(it);
    if (Panel* old = removed->panel) {
        old->OnElementDetached(removed.get());
        removed->panel = nullptr;
        for (size_t i = 0; i < removed->children.size(); ++i) removed->children[i]->SetPanel(nullptr);
    }
    removed->parent = nullptr;
    layoutClean = false;
    if (panel) panel->layoutDirty = panel->repaintDirty = true;
    return removed;
}

void VisualElement::SetPanel(Panel* newPanel) {
    if (newPanel == panel) return;
    if (panel) panel->OnElementDetached(this);
    panel = newPanel;
    if (panel) {
        for (auto& item : scheduledItems) panel->RegisterScheduledItem(item);
        styleDirty = true;
        panel->stylesDirty = panel->layoutDirty = true;
    }
    for (size_t i = 0; i < children.size(); ++i) children[i]->SetPanel(newPanel);
    if (panel) panel->OnElementAttached(this);
}

// ---------------------------------------------------------------- names, classes, states

void VisualElement::SetName(std::string_view newName) {
    if (name == newName) return;
    name = std::string(newName);
    MarkStyleDirty(true);
}

void VisualElement::AddClass(std::string_view cls) {
    if (cls.empty() || HasClass(cls)) return;
    classList.emplace_back(cls);
    MarkStyleDirty(true);
}

void VisualElement::RemoveClass(std::string_view cls) {
    auto it = std::find(classList.begin(), classList.end(), cls);
    if (it == classList.end()) return;
    classList.erase(it);
    MarkStyleDirty(true);
}

void VisualElement::EnableClass(std::string_view cls, bool enable) {
    if (enable)
        AddClass(cls);
    else
        RemoveClass(cls);
}

bool VisualElement::HasClass(std::string_view cls) const {
    return std::find(classList.begin(), classList.end(), cls) != classList.end();
}

void VisualElement::SetPseudoStates(uint32_t bits) {
    if (bits == pseudoStates) return;
    pseudoStates = bits;
    MarkStyleDirty(true);
}

void VisualElement::SetEnabled(bool enabled) {
    if (enabled == enabledSelf) return;
    enabledSelf = enabled;
    EnableClass("dodad-disabled", !enabled);
    RefreshDisabledState(this);
}

void VisualElement::RefreshDisabledState(VisualElement* element) {
    uint32_t bits = element->pseudoStates;
    if (!element->IsEnabledInHierarchy()) {
        bits |= PseudoStates::Disabled;
        if (element->panel && element->panel->GetFocusController()->FocusedElement() == element)
            element->panel->GetFocusController()->SetFocus(nullptr);
    } else {
        bits &= ~uint32_t(PseudoStates::Disabled);
    }
    element->SetPseudoStates(bits);
    for (size_t i = 0; i < element->children.size(); ++i) RefreshDisabledState(element->children[i].get());
}

bool VisualElement::IsEnabledInHierarchy() const {
    for (const VisualElement* e = this; e; e = e->parent)
        if (!e->enabledSelf) return false;
    return true;
}

// ---------------------------------------------------------------- queries

void VisualElement::QueryEach(std::string_view wantedName, std::string_view cls,
                              const std::function<bool(VisualElement&)>& predicate) {
    std::vector<VisualElement*> stack{this};
    while (!stack.empty()) {
        VisualElement* e = stack.back();
        stack.pop_back();
        if ((wantedName.empty() || e->name == wantedName) && (cls.empty() || e->HasClass(cls)) && predicate(*e))
            return;
        for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) stack.push_back(it->get());
    }
}

// ---------------------------------------------------------------- callbacks

uint64_t VisualElement::RegisterCallbackCore(EventTypeId type, TrickleDown trickle, Handler handler) {
    ++lastCallbackId;
    callbacks.push_back(CallbackEntry{type, trickle, lastCallbackId, std::move(handler), false});
    return lastCallbackId;
}

void VisualElement::UnregisterCallbackCore(EventTypeId type, uint64_t id, TrickleDown trickle) {
    for (auto it = callbacks.begin(); it != callbacks.end(); ++it) {
        if (it->type != type || it->id != id || it->trickle != trickle) continue;
        if (dispatchDepth > 0)
            it->removed = true;
        else
            callbacks.erase(it);
        return;
    }
}

void VisualElement::InvokeMatchingCallbacks(EventBase& event, TrickleDown trickle) {
    const size_t count = callbacks.size();
    const EventTypeId type = event.GetTypeId();
    for (size_t i = 0; i < count && i < callbacks.size(); ++i) {
        const CallbackEntry& entry = callbacks[i];
        if (entry.removed || entry.type != type || entry.trickle != trickle) continue;
        Handler handler = entry.handler;  // the list may change while it runs
        handler(event);
        if (event.immediatePropagationStopped) return;
    }
}

void VisualElement::InvokeCallbacks(EventBase& event) {
    if (callbacks.empty()) return;
    Ptr keepAlive = weak_from_this().lock();
    ++dispatchDepth;
    switch (event.propagationPhase) {
        case PropagationPhase::TrickleDown:
            InvokeMatchingCallbacks(event, TrickleDown::TrickleDown);
            break;
        case PropagationPhase::BubbleUp:
            InvokeMatchingCallbacks(event, TrickleDown::NoTrickleDown);
            break;
        case PropagationPhase::AtTarget:
            InvokeMatchingCallbacks(event, TrickleDown::TrickleDown);
            if (!event.immediatePropagationStopped) InvokeMatchingCallbacks(event, TrickleDown::NoTrickleDown);
            break;
        default:
            break;
    }
    if (--dispatchDepth == 0)
        std::erase_if(callbacks, [](const CallbackEntry& e) { return e.removed; });
}

void VisualElement::SendEvent(EventBase& event) {
    if (panel) {
        panel->DispatchEvent(event, this);
        return;
    }
    event.target = event.currentTarget = this;
    event.propagationPhase = PropagationPhase::AtTarget;
    InvokeCallbacks(event);
    if (!event.defaultPrevented) {
        HandleEventAtTarget(event);
        HandleEventDefault(event);
    }
}

// ---------------------------------------------------------------- focus and pointers

bool VisualElement::CanFocus() const {
    if (!focusable || !panel || !IsEnabledInHierarchy()) return false;
    for (const VisualElement* e = this; e; e = e->parent)
        if (e->resolved.display == DisplayStyle::None) return false;
    return resolved.visibility == VisibilityStyle::Visible;
}

VisualElement* VisualElement::GetFocusDelegate() {
    if (!delegatesFocus) return this;
    std::vector<VisualElement*> stack;
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        VisualElement* e = stack.back();
        stack.pop_back();
        if (e->CanFocus() && e->tabIndex >= 0) return e->GetFocusDelegate();
        for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) stack.push_back(it->get());
    }
    return this;
}

void VisualElement::Focus() {
    if (!panel) return;
    panel->UpdateStyles();
    if (!CanFocus()) return;
    VisualElement* target = GetFocusDelegate();
    panel->GetFocusController()->SetFocus(target ? target : this, false);
}

void VisualElement::BlurIfFocusWithin() {
    if (!panel) return;
    VisualElement* focused = panel->GetFocusController()->FocusedElement();
    if (focused && IsSelfOrAncestorOf(focused)) panel->GetFocusController()->SetFocus(nullptr);
}

FocusController* VisualElement::GetFocusController() const { return panel ? panel->GetFocusController() : nullptr; }

void VisualElement::CapturePointer(int32_t pointerId) {
    if (panel) panel->CapturePointer(pointerId, this);
}

void VisualElement::ReleasePointer(int32_t pointerId) {
    if (panel) panel->ReleasePointer(pointerId, this);
}

bool VisualElement::HasPointerCapture(int32_t pointerId) const {
    return panel && panel->GetCapturingElement(pointerId) == this;
}

// ---------------------------------------------------------------- style and geometry

UI::InlineStyle& VisualElement::InlineStyle() {
    if (!inlineStyle) inlineStyle = std::make_unique<UI::InlineStyle>(this);
    return *inlineStyle;
}

void VisualElement::SetVisible(bool visible) {
    InlineStyle().Enum(StylePropertyId::Visibility).Set(visible ? VisibilityStyle::Visible : VisibilityStyle::Hidden);
}

void VisualElement::ResolveInlineStyle() {
    ResolvedStyle r;
    if (inlineStyle) {
        auto valued = [&](StylePropertyId id) -> const StyleProperty* {
            const StyleProperty& p = inlineStyle->Property(id);
            return inlineStyle->IsSet(id) && p.hasValue ? &p : nullptr;
        };
        if (auto* p = valued(StylePropertyId::Display)) r.display = p->enumValue;
        if (auto* p = valued(StylePropertyId::Visibility)) r.visibility = p->enumValue;
        if (auto* p = valued(StylePropertyId::Overflow)) r.overflow = p->enumValue;
        if (auto* p = valued(StylePropertyId::Opacity)) r.opacity = p->floatValue;
        if (auto* p = valued(StylePropertyId::FlexGrow)) r.flexGrow = p->floatValue;
        if (auto* p = valued(StylePropertyId::Left)) r.left = p->lengthValue;
        if (auto* p = valued(StylePropertyId::Top)) r.top = p->lengthValue;
        if (auto* p = valued(StylePropertyId::Width)) r.width = p->lengthValue;
        if (auto* p = valued(StylePropertyId::Height)) r.height = p->lengthValue;
    }
    resolved = r;
}

void VisualElement::SetLayoutRect(float x, float y, float width, float height) { layout = Rect{x, y, width, height}; }

bool VisualElement::ContainsPoint(Vector2 local) const {
    return local.x >= 0 && local.x < layout.width && local.y >= 0 && local.y < layout.height;
}

void VisualElement::SetTransformPosition(float x, float y, float z) {
    transformPosition = Vector3{x, y, z};
    MarkDirtyRepaint();
}

// The style transforms (translate, rotate, scale, origin) are not resolved in this
// build, so the local transform is the layout position plus the element's own
// position and scroll offset.
Affine2D VisualElement::LocalTransform() const {
    Affine2D m;
    m.e = layout.x + transformPosition.x + scrollOffset.x;
    m.f = layout.y + transformPosition.y + scrollOffset.y;
    return m;
}

Affine2D VisualElement::WorldTransform() const {
    Affine2D m = LocalTransform();
    for (const VisualElement* p = parent; p; p = p->parent) m = Affine2D::Multiply(p->LocalTransform(), m);
    return m;
}

Vector2 VisualElement::LocalToWorld(Vector2 p) const { return WorldTransform().Apply(p); }

Vector2 VisualElement::WorldToLocal(Vector2 p) const {
    Affine2D inverse;
    if (!WorldTransform().Invert(inverse)) return p;
    return inverse.Apply(p);
}

Rect VisualElement::WorldBound() const {
    Affine2D m = WorldTransform();
    Vector2 corners[4] = {m.Apply({0, 0}), m.Apply({layout.width, 0}), m.Apply({0, layout.height}),
                          m.Apply({layout.width, layout.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (auto& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

void VisualElement::MarkStyleDirty(bool includeDescendants) {
    styleDirty = true;
    if (includeDescendants) {
        std::vector<VisualElement*> stack;
        for (auto& c : children) stack.push_back(c.get());
        while (!stack.empty()) {
            VisualElement* e = stack.back();
            stack.pop_back();
            e->styleDirty = true;
            for (auto& c : e->children) stack.push_back(c.get());
        }
    }
    if (panel) panel->stylesDirty = true;
}

void VisualElement::MarkDirtyLayout() {
    for (VisualElement* e = this; e; e = e->parent) e->layoutClean = false;
    if (panel) panel->layoutDirty = panel->repaintDirty = true;
}

void VisualElement::MarkDirtyLayoutSelf() {
    layoutClean = false;
    if (panel) panel->layoutDirty = true;
}

void VisualElement::MarkDirtyRepaint() {
    if (panel) panel->repaintDirty = true;
}

void VisualElement::RemoveScheduledItem(IVisualElementScheduledItem* item) {
    std::erase_if(scheduledItems, [&](const auto& s) { return s.get() == item; });
}

}  // namespace UI
