#include "ui/core/Panel.h"

#include <algorithm>
#include <cmath>

#include "ui/UiToolkit.h"
#include "ui/core/UIDocument.h"

namespace UI {

namespace {

bool ValidPointerId(int32_t id) { return id >= 0 && id < kPointerCount; }

float Distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Alive and attached to this panel.
VisualElement* LockOn(const std::weak_ptr<VisualElement>& ref, const Panel* panel) {
    auto e = ref.lock();
    return e && e->GetPanel() == panel ? e.get() : nullptr;
}

float ResolveLength(const StyleLength& length, float base, float fallback) {
    if (length.keyword != LengthKeyword::None) return fallback;
    return length.unit == LengthUnit::Percent ? base * length.value / 100.0f : length.value;
}

}  // namespace

// ---------------------------------------------------------------- construction

Panel::Panel(PanelSettings* settings) : settings(settings) {
    root = MakeVisualElement();
    root->SetName("PanelRoot");
    root->pickingMode = PickingMode::Ignore;
    root->SetPseudoStates(root->PseudoStateBits() | PseudoStates::Root);
    root->SetPanel(this);
    UiToolkit::RegisterPanel(this);
}

Panel::~Panel() {
    UiToolkit::UnregisterPanel(this);
    for (UIDocument* document : std::vector<UIDocument*>(documents)) {
        auto docRoot = document->RootVisualElement();
        if (docRoot) docRoot->RemoveFromHierarchy();
    }
    documents.clear();
    root->SetPanel(nullptr);
    scheduledItems.clear();
    focusController.focused.reset();
    for (auto& state : pointerStates) state = PointerState();
    root.reset();
}

bool Panel::IsActive() const { return !documents.empty() || !root->HierarchyChildren().empty(); }

float Panel::SortOrder() const { return settings ? settings->sortOrder : 0.0f; }

// ---------------------------------------------------------------- per-frame passes

void Panel::Update(double newTime, int width, int height, float dpi) {
    time = newTime;
    width = std::max(width, 1);
    height = std::max(height, 1);
    float factor = 1;
    if (settings) {
        switch (settings->scaleMode) {
            case 1: {
                float d = dpi > 0 ? dpi : settings->fallbackDpi;
                factor = settings->referenceDpi > 0 ? d / settings->referenceDpi : 1.0f;
                break;
            }
            case 2: {
                float fw = float(width) / float(std::max(settings->referenceWidth, 1));
                float fh = float(height) / float(std::max(settings->referenceHeight, 1));
                if (settings->screenMatchMode == 1) {
                    factor = std::max(fw, fh);
                } else if (settings->screenMatchMode == 2) {
                    factor = std::min(fw, fh);
                } else {
                    float b = std::clamp(settings->widthHeightBlend, 0.0f, 1.0f);
                    factor = std::exp2((std::log2(fh) - std::log2(fw)) * b + std::log2(fw));
                }
                break;
            }
            default:
                break;
        }
    }
    float newScale = (settings && settings->scale > 0 ? settings->scale : 1.0f) * factor;
    if (!settings) newScale = 1;
    if (!(newScale > 0.0001f)) newScale = 1;
    float newWidth = float(width) / newScale, newHeight = float(height) / newScale;
    if (width != pixelWidth || height != pixelHeight || newScale != scale || newWidth != logicalWidth ||
        newHeight != logicalHeight) {
        pixelWidth = width;
        pixelHeight = height;
        scale = newScale;
        logicalWidth = newWidth;
        logicalHeight = newHeight;
        layoutDirty = true;
    }
    RunScheduledItems();
    UpdateStyles();
    UpdateLayout();
}

void Panel::RunScheduledItems() {
    const auto now = static_cast<int64_t>(time * 1000.0);
    std::vector<std::shared_ptr<IVisualElementScheduledItem>> snapshot;
    std::vector<std::weak_ptr<IVisualElementScheduledItem>> kept;
    for (auto& ref : scheduledItems) {
        auto item = ref.lock();
        if (!item || !item->Owner() || item->Owner()->GetPanel() != this || !item->IsActive()) continue;
        kept.push_back(ref);
        snapshot.push_back(std::move(item));
    }
    scheduledItems = std::move(kept);
    for (auto& item : snapshot) {
        if (!item->Owner() || item->Owner()->GetPanel() != this || !item->IsActive()) continue;
        if (item->NeedsStart()) item->Start(now);
        if (item->IsDue(now)) item->Run(now);
    }
    for (auto& item : snapshot)
        if (!item->IsActive() && item->Owner()) item->Owner()->RemoveScheduledItem(item.get());
}

void Panel::RegisterScheduledItem(const std::shared_ptr<IVisualElementScheduledItem>& item) {
    for (auto& ref : scheduledItems)
        if (ref.lock() == item) return;
    scheduledItems.push_back(item);
}

// Style sheets are not read in this build: a dirty element (and everything below
// it) takes its values from its inline style.
void Panel::UpdateStyles() {
    if (!stylesDirty) return;
    stylesDirty = false;
    ++UiStylePassCount;
    bool changed = false;
    struct Visit {
        VisualElement* element;
        bool parentResolved;
    };
    std::vector<Visit> stack{{root.get(), false}};
    while (!stack.empty()) {
        Visit v = stack.back();
        stack.pop_back();
        bool resolvedHere = v.parentResolved || v.element->IsStyleDirty();
        if (resolvedHere) {
            v.element->ResolveInlineStyle();
            v.element->ClearStyleDirty();
            v.element->OnStylesResolved();
            changed = true;
        }
        const auto& kids = v.element->HierarchyChildren();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({it->get(), resolvedHere});
    }
    // The fixed layout reads sizes from the resolved style.
    if (changed) layoutDirty = true;
}

// The least layout: an element takes its inline left/top (0 when unset) and
// width/height (pixels or percent of the parent; unset fills the parent); an
// element with display none gets an empty rectangle and its subtree is skipped.
void Panel::LayoutChildren(VisualElement* element) {
    const float parentWidth = element->LayoutWidth(), parentHeight = element->LayoutHeight();
    for (auto& child : element->HierarchyChildren()) {
        const ResolvedStyle& s = child->Resolved();
        if (s.display == DisplayStyle::None) {
            child->SetLayoutRect(0, 0, 0, 0);
            continue;
        }
        float x = ResolveLength(s.left, parentWidth, 0);
        float y = ResolveLength(s.top, parentHeight, 0);
        float w = std::max(0.0f, ResolveLength(s.width, parentWidth, parentWidth - x));
        float h = std::max(0.0f, ResolveLength(s.height, parentHeight, parentHeight - y));
        child->SetLayoutRect(x, y, w, h);
        child->SetLayoutClean(true);
        LayoutChildren(child.get());
    }
}

void Panel::UpdateLayout() {
    if (layoutDirty) {
        layoutDirty = false;
        ++UiLayoutPassCount;
        root->SetLayoutRect(0, 0, logicalWidth, logicalHeight);
        root->SetLayoutClean(true);
        LayoutChildren(root.get());

        std::vector<std::shared_ptr<VisualElement>> changed;
        std::vector<VisualElement*> stack{root.get()};
        while (!stack.empty()) {
            VisualElement* e = stack.back();
            stack.pop_back();
            if (!(e->LayoutRect() == e->LastReportedRect())) changed.push_back(e->shared_from_this());
            const auto& kids = e->HierarchyChildren();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
        }
        for (auto& e : changed) {
            GeometryChangedEvent event;
            event.oldRect = e->LastReportedRect();
            event.newRect = e->LayoutRect();
            e->SetLastReportedRect(event.newRect);
            if (e->GetPanel() == this) e->SendEvent(event);
        }
        PointerState& mouse = pointerStates[kMousePointerId];
        if (!changed.empty() && mouse.hasLastPosition) {
            PointerData data;
            data.pointerId = kMousePointerId;
            data.pressedButtons = mouse.pressedButtons;
            data.position = Vector3{mouse.lastPosition.x, mouse.lastPosition.y, 0};
            UpdateHover(kMousePointerId, Pick(mouse.lastPosition), data);
        }
    }
    // Per-frame hooks of displayed elements, parents first; children re-read by index.
    std::vector<std::shared_ptr<VisualElement>> stack{root};
    while (!stack.empty()) {
        auto e = std::move(stack.back());
        stack.pop_back();
        if (e->Resolved().display == DisplayStyle::None) continue;
        e->OnLayoutDone();
        const auto& kids = e->HierarchyChildren();
        for (size_t i = kids.size(); i-- > 0;) stack.push_back(kids[i]);
    }
}

// ---------------------------------------------------------------- attaching and detaching

void Panel::OnElementAttached(VisualElement* element) {
    stylesDirty = layoutDirty = true;
    AttachToPanelEvent event;
    event.newPanel = this;
    element->SendEvent(event);
}

void Panel::OnElementDetached(VisualElement* element) {
    if (auto focused = focusController.focused.lock(); focused && element->IsSelfOrAncestorOf(focused.get())) {
        focused->SetPseudoStates(focused->PseudoStateBits() & ~uint32_t(PseudoStates::Focus));
        focusController.focused.reset();
    }
    for (auto& state : pointerStates) {
        if (auto c = state.capture.lock(); c && element->IsSelfOrAncestorOf(c.get())) state.capture.reset();
        if (auto o = state.over.lock(); o && element->IsSelfOrAncestorOf(o.get())) {
            state.over.reset();
            // The pointer is now over the nearest ancestor that stays: it heads the chain.
            // Dropping the whole chain would leave the ancestors' hover bit set for good,
            // since leave events only reach the chain's elements (and only while the
            // pointer has an over element).
            std::vector<std::weak_ptr<VisualElement>> kept;
            for (auto& ref : state.hoverChain) {
                auto h = ref.lock();
                if (!h) continue;
                if (element->IsSelfOrAncestorOf(h.get()))
                    h->SetPseudoStates(h->PseudoStateBits() & ~uint32_t(PseudoStates::Hover));
                else
                    kept.push_back(ref);
            }
            state.hoverChain = std::move(kept);
            if (!state.hoverChain.empty()) state.over = state.hoverChain.front();
        }
    }
    layoutDirty = true;
    DetachFromPanelEvent event;
    event.previousPanel = this;
    event.target = event.currentTarget = element;
    event.propagationPhase = PropagationPhase::AtTarget;
    element->InvokeCallbacks(event);
    event.currentTarget = nullptr;
    event.propagationPhase = PropagationPhase::None;
}

// ---------------------------------------------------------------- documents

void Panel::AddDocument(UIDocument* document) {
    if (!HasDocument(document)) documents.push_back(document);
}

void Panel::RemoveDocument(UIDocument* document) { std::erase(documents, document); }

bool Panel::HasDocument(const UIDocument* document) const {
    return std::find(documents.begin(), documents.end(), document) != documents.end();
}

void Panel::SortDocuments() {
    std::stable_sort(documents.begin(), documents.end(),
                     [](const UIDocument* a, const UIDocument* b) { return a->SortingOrder() < b->SortingOrder(); });
    int32_t i = 0;
    for (UIDocument* document : documents) {
        auto docRoot = document->RootVisualElement();
        if (docRoot->Parent() != root.get()) continue;
        if (root->IndexOf(docRoot.get()) != i) root->Insert(i, docRoot);
        ++i;
    }
}

// ---------------------------------------------------------------- dispatch

void Panel::DispatchEvent(EventBase& event, VisualElement* target) {
    if (!target) target = root.get();
    if (event.timestamp == 0) event.timestamp = static_cast<int64_t>(time * 1000.0);
    // Strong references: an element being destroyed cannot be referenced, which
    // fails the dispatch (std::bad_weak_ptr) before any callback runs.
    std::vector<std::shared_ptr<VisualElement>> path;
    for (VisualElement* e = target; e; e = e->Parent()) path.push_back(e->shared_from_this());

    event.target = target;
    event.dispatching = true;
    event.propagationStopped = event.immediatePropagationStopped = false;

    bool runAtTarget = true;
    if (event.tricklesDown) {
        event.propagationPhase = PropagationPhase::TrickleDown;
        for (size_t i = path.size(); i-- > 1;) {
            if (event.propagationStopped) break;
            event.currentTarget = path[i].get();
            path[i]->InvokeCallbacks(event);
        }
    }
    if (event.propagationStopped) runAtTarget = false;
    if (runAtTarget) {
        event.propagationPhase = PropagationPhase::AtTarget;
        event.currentTarget = target;
        target->InvokeCallbacks(event);
    }
    if (!event.defaultPrevented) {
        event.propagationPhase = PropagationPhase::DefaultActionAtTarget;
        event.currentTarget = target;
        target->HandleEventAtTarget(event);
    }
    if (event.bubbles) {
        event.propagationPhase = PropagationPhase::BubbleUp;
        for (size_t i = 1; i < path.size(); ++i) {
            if (event.propagationStopped) break;
            event.currentTarget = path[i].get();
            path[i]->InvokeCallbacks(event);
        }
    }
    if (!event.defaultPrevented) {
        event.propagationPhase = PropagationPhase::DefaultAction;
        event.currentTarget = target;
        target->HandleEventDefault(event);
        if (!event.defaultPrevented && !event.navigationHandled &&
            event.GetTypeId() == NavigationMoveEvent::TypeId()) {
            auto& move = static_cast<NavigationMoveEvent&>(event);
            VisualElement* focused = focusController.FocusedElement();
            VisualElement* next = focusController.Next(focused, move.direction);
            if (next && next != focused) {
                VisualElement* delegate = next->GetFocusDelegate();
                focusController.SetFocus(delegate ? delegate : next, true);
            }
        }
    }
    event.currentTarget = nullptr;
    event.propagationPhase = PropagationPhase::None;
    event.dispatching = false;
}

// ---------------------------------------------------------------- picking

VisualElement* Panel::PickElement(VisualElement* element, Vector2 point, const Affine2D& parentTransform,
                                  std::vector<VisualElement*>* all) {
    const ResolvedStyle& style = element->Resolved();
    if (style.display == DisplayStyle::None) return nullptr;
    Affine2D world = Affine2D::Multiply(parentTransform, element->LocalTransform());
    Affine2D inverse;
    bool under = world.Invert(inverse) && element->ContainsPoint(inverse.Apply(point));
    if (style.overflow == OverflowStyle::Hidden && !under && !element->clipSuppression) return nullptr;
    VisualElement* childResult = nullptr;
    const auto& kids = element->HierarchyChildren();
    for (size_t i = kids.size(); i-- > 0;) {
        VisualElement* r = PickElement(kids[i].get(), point, world, all);
        if (r && !childResult) {
            childResult = r;
            if (!all) return r;
        }
    }
    bool self = under && element->pickingMode != PickingMode::Ignore && style.visibility != VisibilityStyle::Hidden;
    if (self && all) all->push_back(element);
    if (childResult) return childResult;
    return self ? element : nullptr;
}

VisualElement* Panel::Pick(Vector2 point) { return PickElement(root.get(), point, Affine2D(), nullptr); }

std::vector<VisualElement*> Panel::PickAll(Vector2 point) {
    std::vector<VisualElement*> all;
    PickElement(root.get(), point, Affine2D(), &all);
    return all;
}

// ---------------------------------------------------------------- pointers

bool Panel::HandlePointer(int32_t kind, const PointerData& data) {
    if (!ValidPointerId(data.pointerId)) return false;
    PointerState& s = pointerStates[static_cast<size_t>(data.pointerId)];
    PointerData d = data;
    const Vector2 pos{d.position.x, d.position.y};
    if (s.hasLastPosition) d.deltaPosition = Vector3{pos.x - s.lastPosition.x, pos.y - s.lastPosition.y, 0};
    s.lastPosition = pos;
    s.hasLastPosition = true;
    s.pressedButtons = d.pressedButtons;

    std::shared_ptr<VisualElement> hit;
    if (VisualElement* h = Pick(pos)) hit = h->shared_from_this();
    std::shared_ptr<VisualElement> captured;
    if (VisualElement* c = LockOn(s.capture, this)) captured = c->shared_from_this();
    VisualElement* target = captured ? captured.get() : hit.get();

    UpdateHover(d.pointerId, hit.get(), d);
    const bool touch = d.pointerType == "touch";

    switch (kind) {
        case PointerKind::Down: {
            if (time - s.lastDownTime < 0.5 && Distance(s.downPosition, pos) < 8)
                ++s.clickCount;
            else
                s.clickCount = 1;
            s.lastDownTime = time;
            s.downPosition = pos;
            d.clickCount = s.clickCount;
            s.pressed = true;
            s.pressTarget = hit;
            s.pressPosition = pos;
            s.dragged = false;
            if (!touch) focusController.FocusFromPointer(hit.get());
            if (target) {
                PointerDownEvent e(d);
                target->SendEvent(e);
            }
            break;
        }
        case PointerKind::Move: {
            if (s.pressed && !s.dragged && Distance(s.pressPosition, pos) > 10) s.dragged = true;
            if (target) {
                PointerMoveEvent e(d);
                target->SendEvent(e);
            }
            break;
        }
        case PointerKind::Up: {
            d.clickCount = s.clickCount;
            const bool clickable = !touch || !s.dragged;
            if (touch && !s.dragged && s.pressed) focusController.FocusFromPointer(hit.get());
            if (target) {
                PointerUpEvent e(d);
                target->SendEvent(e);
            }
            auto pressed = s.pressTarget.lock();
            if (clickable && pressed && hit && pressed->GetPanel() == this) {
                VisualElement* common = VisualElement::FindCommonAncestor(pressed.get(), hit.get());
                if (common && common != root.get()) {
                    ClickEvent e(d);
                    common->SendEvent(e);
                }
            }
            s.pressed = false;
            s.pressTarget.reset();
            if (touch) PointerLeave(d.pointerId);
            break;
        }
        case PointerKind::Cancel: {
            if (target) {
                PointerCancelEvent e(d);
                target->SendEvent(e);
            }
            s.pressed = false;
            s.pressTarget.reset();
            if (captured && s.capture.lock() == captured) {
                s.capture.reset();
                PointerCaptureOutEvent e;
                e.pointerId = d.pointerId;
                captured->SendEvent(e);
            }
            PointerLeave(d.pointerId);
            break;
        }
        default:
            break;
    }
    return captured || hit;
}

void Panel::PointerLeave(int32_t pointerId) {
    if (!ValidPointerId(pointerId)) return;
    PointerState& s = pointerStates[static_cast<size_t>(pointerId)];
    PointerData data;
    data.pointerId = pointerId;
    data.position = Vector3{s.lastPosition.x, s.lastPosition.y, 0};
    UpdateHover(pointerId, nullptr, data);
    s.hasLastPosition = false;
}

void Panel::UpdateHover(int32_t pointerId, VisualElement* element, const PointerData& data) {
    if (!ValidPointerId(pointerId)) return;
    PointerState& s = pointerStates[static_cast<size_t>(pointerId)];
    auto over = s.over.lock();
    if (over.get() == element) return;

    std::vector<std::shared_ptr<VisualElement>> oldChain, newChain;
    for (auto& ref : s.hoverChain)
        if (auto e = ref.lock()) oldChain.push_back(std::move(e));
    for (VisualElement* e = element; e; e = e->Parent()) newChain.push_back(e->shared_from_this());
    auto contains = [](const std::vector<std::shared_ptr<VisualElement>>& chain, const VisualElement* e) {
        return std::any_of(chain.begin(), chain.end(), [&](const auto& c) { return c.get() == e; });
    };

    if (over && over->GetPanel() == this) {
        PointerOutEvent e(data);
        over->SendEvent(e);
    }
    for (auto& old : oldChain) {
        if (contains(newChain, old.get())) continue;
        old->SetPseudoStates(old->PseudoStateBits() & ~uint32_t(PseudoStates::Hover));
        if (old->GetPanel() == this) {
            PointerLeaveEvent e(data);
            old->SendEvent(e);
        }
    }
    s.over = newChain.empty() ? std::weak_ptr<VisualElement>() : std::weak_ptr<VisualElement>(newChain.front());
    s.hoverChain.assign(newChain.begin(), newChain.end());
    if (element) {
        PointerOverEvent e(data);
        element->SendEvent(e);
    }
    for (size_t i = newChain.size(); i-- > 0;) {
        auto& e = newChain[i];
        if (contains(oldChain, e.get())) continue;
        e->SetPseudoStates(e->PseudoStateBits() | PseudoStates::Hover);
        PointerEnterEvent enter(data);
        e->SendEvent(enter);
    }
}

void Panel::CapturePointer(int32_t pointerId, VisualElement* element) {
    if (!ValidPointerId(pointerId)) return;
    PointerState& s = pointerStates[static_cast<size_t>(pointerId)];
    auto old = s.capture.lock();
    if (old && old.get() == element) return;
    std::shared_ptr<VisualElement> next = element ? element->shared_from_this() : nullptr;
    s.capture = next;
    if (old) {
        PointerCaptureOutEvent e;
        e.relatedTarget = element;
        e.pointerId = pointerId;
        old->SendEvent(e);
    }
    if (next) {
        PointerCaptureEvent e;
        e.relatedTarget = old.get();
        e.pointerId = pointerId;
        next->SendEvent(e);
    }
}

void Panel::ReleasePointer(int32_t pointerId, VisualElement* element) {
    if (!ValidPointerId(pointerId)) return;
    PointerState& s = pointerStates[static_cast<size_t>(pointerId)];
    auto holder = s.capture.lock();
    if (!holder || (element && holder.get() != element)) return;
    s.capture.reset();
    PointerCaptureOutEvent e;
    e.pointerId = pointerId;
    holder->SendEvent(e);
}

VisualElement* Panel::GetCapturingElement(int32_t pointerId) const {
    if (!ValidPointerId(pointerId)) return nullptr;
    return LockOn(pointerStates[static_cast<size_t>(pointerId)].capture, this);
}

// ---------------------------------------------------------------- keys and navigation

VisualElement* Panel::Target(VisualElement* explicitTarget) {
    if (explicitTarget) return explicitTarget;
    VisualElement* focused = focusController.FocusedElement();
    return focused ? focused : root.get();
}

bool Panel::SendKey(bool down, int32_t keyCode, char16_t character, int32_t modifiers) {
    VisualElement* focused = focusController.FocusedElement();
    auto target = Target(nullptr)->shared_from_this();
    bool prevented;
    if (down) {
        KeyDownEvent e;
        e.keyCode = keyCode;
        e.character = character;
        e.modifiers = modifiers;
        target->SendEvent(e);
        prevented = e.defaultPrevented;
    } else {
        KeyUpEvent e;
        e.keyCode = keyCode;
        e.character = character;
        e.modifiers = modifiers;
        target->SendEvent(e);
        prevented = e.defaultPrevented;
    }
    if (down && character == 0 && !prevented) {
        const int32_t keyboard = NavigationDeviceType::Keyboard;
        switch (keyCode) {
            case 9:
                SendNavigationMove((modifiers & EventModifiers::Shift) ? NavigationDirection::Previous
                                                                       : NavigationDirection::Next,
                                   Vector2{0, 0}, keyboard, modifiers);
                break;
            case 13:
            case 271:
                SendNavigationSubmit(keyboard, modifiers);
                break;
            case 27:
                SendNavigationCancel(keyboard, modifiers);
                break;
            case 273:
                SendNavigationMove(NavigationDirection::Up, Vector2{0, 1}, keyboard, modifiers);
                break;
            case 274:
                SendNavigationMove(NavigationDirection::Down, Vector2{0, -1}, keyboard, modifiers);
                break;
            case 275:
                SendNavigationMove(NavigationDirection::Right, Vector2{1, 0}, keyboard, modifiers);
                break;
            case 276:
                SendNavigationMove(NavigationDirection::Left, Vector2{-1, 0}, keyboard, modifiers);
                break;
            default:
                break;
        }
    }
    return focused != nullptr;
}

void Panel::SendCharacter(char16_t character) {
    auto target = Target(nullptr)->shared_from_this();
    KeyDownEvent e;
    e.character = character;
    target->SendEvent(e);
}

void Panel::SendNavigationMove(int32_t direction, Vector2 move, int32_t deviceType, int32_t modifiers) {
    auto target = Target(nullptr)->shared_from_this();
    NavigationMoveEvent e;
    e.direction = direction;
    e.move = move;
    e.deviceType = deviceType;
    e.modifiers = modifiers;
    target->SendEvent(e);
}

void Panel::SendNavigationSubmit(int32_t deviceType, int32_t modifiers) {
    auto target = Target(nullptr)->shared_from_this();
    NavigationSubmitEvent e;
    e.deviceType = deviceType;
    e.modifiers = modifiers;
    target->SendEvent(e);
}

void Panel::SendNavigationCancel(int32_t deviceType, int32_t modifiers) {
    auto target = Target(nullptr)->shared_from_this();
    NavigationCancelEvent e;
    e.deviceType = deviceType;
    e.modifiers = modifiers;
    target->SendEvent(e);
}

// ---------------------------------------------------------------- focus controller

VisualElement* FocusController::FocusedElement() const {
    auto e = focused.lock();
    return e && e->GetPanel() == panel && e->CanFocus() ? e.get() : nullptr;
}

void FocusController::SetFocus(VisualElement* next, bool byNavigation) {
    if (next && (!next->CanFocus() || next->GetPanel() != panel)) return;
    VisualElement* oldRaw = FocusedElement();
    if (next == oldRaw) return;
    std::shared_ptr<VisualElement> old = oldRaw ? oldRaw->shared_from_this() : nullptr;
    std::shared_ptr<VisualElement> gain = next ? next->shared_from_this() : nullptr;
    lastByNavigation = byNavigation;
    if (old) {
        FocusOutEvent e;
        e.relatedTarget = next;
        old->SendEvent(e);
    }
    focused = gain;
    if (old) old->SetPseudoStates(old->PseudoStateBits() & ~uint32_t(PseudoStates::Focus));
    if (gain) {
        gain->SetPseudoStates(gain->PseudoStateBits() | PseudoStates::Focus);
        FocusInEvent e;
        e.relatedTarget = old.get();
        gain->SendEvent(e);
    }
    if (old) {
        BlurEvent e;
        e.relatedTarget = next;
        old->SendEvent(e);
    }
    if (gain) {
        FocusEvent e;
        e.relatedTarget = old.get();
        gain->SendEvent(e);
    }
}

void FocusController::FocusFromPointer(VisualElement* pressed) {
    for (VisualElement* e = pressed; e; e = e->Parent()) {
        if (e->CanFocus()) {
            VisualElement* delegate = e->GetFocusDelegate();
            SetFocus(delegate ? delegate : e, false);
            return;
        }
    }
    if (pressed || FocusedElement()) SetFocus(nullptr, false);
}

std::vector<VisualElement*> FocusController::FocusRing() const {
    std::vector<VisualElement*> ring;
    std::vector<VisualElement*> stack{panel->GetRoot()};
    while (!stack.empty()) {
        VisualElement* e = stack.back();
        stack.pop_back();
        if (e->Resolved().display == DisplayStyle::None) continue;
        if (e->CanFocus() && e->tabIndex >= 0 && !e->delegatesFocus) ring.push_back(e);
        const auto& kids = e->HierarchyChildren();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
    }
    // Positive tab indices first, ascending; 0 counts as larger than any of them.
    auto key = [](const VisualElement* e) { return e->tabIndex > 0 ? int64_t(e->tabIndex) : INT64_MAX; };
    std::stable_sort(ring.begin(), ring.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
    return ring;
}

VisualElement* FocusController::Next(VisualElement* current, int32_t direction) const {
    if (direction == NavigationDirection::None) return current;
    std::vector<VisualElement*> ring = FocusRing();
    if (ring.empty()) return nullptr;
    auto it = std::find(ring.begin(), ring.end(), current);
    const bool inRing = current && it != ring.end();
    const size_t n = ring.size();
    if (direction == NavigationDirection::Next || direction == NavigationDirection::Previous) {
        const bool next = direction == NavigationDirection::Next;
        if (!inRing) return next ? ring.front() : ring.back();
        size_t p = static_cast<size_t>(it - ring.begin());
        return next ? ring[(p + 1) % n] : ring[(p + n - 1) % n];
    }
    if (direction < NavigationDirection::Left || direction > NavigationDirection::Down) return nullptr;
    if (!inRing) return ring.front();
    const Rect c = current->WorldBound();
    const float cx = c.x + c.width / 2, cy = c.y + c.height / 2;
    VisualElement* best = nullptr;
    float bestScore = 0;
    for (VisualElement* k : ring) {
        if (k == current) continue;
        const Rect r = k->WorldBound();
        const float kcx = r.x + r.width / 2, kcy = r.y + r.height / 2;
        float gap = 0, offset = 0;
        switch (direction) {
            case NavigationDirection::Left:
                if (r.x + r.width > c.x + 0.5f && cx <= kcx) continue;
                gap = c.x - (r.x + r.width);
                offset = kcy - cy;
                break;
            case NavigationDirection::Up:
                if (r.y + r.height > c.y + 0.5f && cy <= kcy) continue;
                gap = c.y - (r.y + r.height);
                offset = kcx - cx;
                break;
            case NavigationDirection::Right:
                if (r.x < c.x + c.width - 0.5f && cx >= kcx) continue;
                gap = r.x - (c.x + c.width);
                offset = kcy - cy;
                break;
            default:  // down
                if (r.y < c.y + c.height - 0.5f && cy >= kcy) continue;
                gap = r.y - (c.y + c.height);
                offset = kcx - cx;
                break;
        }
        float score = std::fabs(offset) * 0.25f + std::max(gap, 0.0f);
        if (!best || score < bestScore) {
            best = k;
            bestScore = score;
        }
    }
    return best;
}

// ---------------------------------------------------------------- panel settings

PanelSettings::PanelSettings() { panel = std::make_unique<Panel>(this); }

PanelSettings::~PanelSettings() { panel.reset(); }

std::shared_ptr<PanelSettings> PanelSettings::Create() { return std::shared_ptr<PanelSettings>(new PanelSettings()); }

}  // namespace UI
