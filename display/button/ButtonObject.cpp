#include "display/button/ButtonObject.h"

#include <algorithm>
#include <utility>

#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "display/button/ButtonStateContainer.h"
#include "display/movieclip/MovieClip.h"
#include "swf/SwfCharacter.h"

namespace {

const char* const AncestorMessage = "A display object cannot contain itself or an ancestor.";
const char* const StateIndexMessage = "Specified argument was out of the range of valid values. (Parameter 'index')";

bool IsSelectableState(int32_t index) noexcept {
    return index >= ButtonObject::StateUp && index <= ButtonObject::StateDown;
}

bool HasChildren(const DisplayObjectContainer* container) noexcept {
    return container && !container->Children().empty();
}

}  // namespace

// ---------------------------------------------------------------- ButtonStateContainer

void ButtonStateContainer::Trace(GcTracer& tracer) {
    DisplayObjectContainer::Trace(tracer);
    tracer.Mark(wrappedObject);
}

DisplayObjectContainer* ButtonStateContainer::WrappedObjectElsewhere() const noexcept {
    if (!wrappedObject) return nullptr;
    DisplayObjectContainer* holder = wrappedObject->parent;
    return holder && holder != this ? holder : nullptr;
}

// ---------------------------------------------------------------- ButtonObject

ButtonObject::ButtonObject(std::shared_ptr<SwfButtonCharacter> character) : buttonCharacter(std::move(character)) {
    if (buttonCharacter) {
        characterRef = buttonCharacter;
        characterId = buttonCharacter->id;
        trackAsMenu = buttonCharacter->trackAsMenu ? 1 : 0;
    }
}

ButtonObject::~ButtonObject() = default;

void ButtonObject::Trace(GcTracer& tracer) {
    DisplayObjectContainer::Trace(tracer);
    for (DisplayObjectContainer* state : states) tracer.Mark(state);
}

DisplayObjectContainer* ButtonObject::GetStateContainer(int32_t index) const noexcept {
    return index >= 0 && index < StateSlotCount ? states[index] : nullptr;
}

bool ButtonObject::IsStateContainer(const DisplayObject* object) const noexcept {
    if (!object) return false;
    for (const DisplayObjectContainer* state : states)
        if (state == object) return true;
    return false;
}

DisplayObjectContainer* ButtonObject::HitArea() const noexcept {
    if (DisplayObjectContainer* hit = states[StateHit]) {
        if (auto* wrapper = dynamic_cast<ButtonStateContainer*>(hit))
            if (DisplayObjectContainer* holder = wrapper->WrappedObjectElsewhere()) return holder;
        if (HasChildren(hit)) return hit;
    }
    DisplayObjectContainer* up = states[StateUp];
    return HasChildren(up) ? up : states[currentState];
}

DisplayRect ButtonObject::WithCurrentState(const DisplayRect& ownChildren, bool withoutStrokes) {
    DisplayObjectContainer* state = states[currentState];
    if (!state) return ownChildren;
    const DisplayRect shown = ComputeBounds(state, state->matrix, withoutStrokes);
    if (shown.IsEmpty()) return ownChildren;
    if (ownChildren.IsEmpty()) return shown;
    return {std::min(shown.xMin, ownChildren.xMin), std::max(shown.xMax, ownChildren.xMax),
            std::min(shown.yMin, ownChildren.yMin), std::max(shown.yMax, ownChildren.yMax)};
}

bool ButtonObject::HitTestShape(const DisplayPoint& point, bool flag) {
    DisplayObjectContainer* area = HitArea();
    return area && area->HitTestAsMask(point, flag);
}

bool ButtonObject::HitTestPointer(const DisplayPoint& point, bool flag) {
    DisplayObjectContainer* current = states[currentState];
    return current && current->HitTestPointer(point, flag);
}

DisplayRect ButtonObject::GetStageBounds() {
    DisplayObjectContainer* hit = states[StateHit];
    if (!hit) return DisplayRect{};
    if (auto* wrapper = dynamic_cast<ButtonStateContainer*>(hit))
        if (wrapper->WrappedObjectElsewhere()) return wrapper->wrappedObject->GetBoundsIn(nullptr);
    return hit->GetBoundsIn(nullptr);
}

void ButtonObject::AdvanceFrame() {
    DisplayObjectContainer::AdvanceFrame();
    // A container shared by several states advances once, or its clips would run faster.
    DisplayObjectContainer* advanced[3] = {nullptr, nullptr, nullptr};
    for (int32_t i = StateUp; i <= StateDown; ++i) {
        DisplayObjectContainer* state = states[i];
        if (!state || state == advanced[0] || state == advanced[1]) continue;
        advanced[i] = state;
        state->AdvanceFrame();
    }
}

void ButtonObject::OnRemoved() {
    // Up, over, down, then hit; each distinct container is told once.
    DisplayObjectContainer* told[StateSlotCount] = {nullptr, nullptr, nullptr, nullptr};
    for (int32_t i = 0; i < StateSlotCount; ++i) {
        DisplayObjectContainer* state = states[i];
        bool seen = false;
        for (int32_t j = 0; j < i; ++j) seen = seen || told[j] == state;
        if (!state || seen) continue;
        told[i] = state;
        state->OnRemoved();
    }
    DisplayObjectContainer::OnRemoved();
}

// ---------------------------------------------------------------- states

void ButtonObject::ReattachWrapped(int32_t index) {
    auto* wrapper = dynamic_cast<ButtonStateContainer*>(GetStateContainer(index));
    if (!wrapper || !wrapper->wrappedObject) return;
    DisplayObject* object = wrapper->wrappedObject;
    if (object->parent == wrapper) return;
    if (object->parent) object->parent->RemoveChild(object);
    wrapper->AddChild(object);
}

void ButtonObject::SwitchTo(int32_t index) {
    previousState = currentState;
    currentState = index;
    ReattachWrapped(index);
    if (StateChangeCallback) StateChangeCallback(this);
}

void ButtonObject::SetState(int32_t index) {
    if (!IsSelectableState(index) || index == currentState) return;
    SwitchTo(index);
}

void ButtonObject::AttachStateContent() {
    ReattachWrapped(currentState);
}

void ButtonObject::SetEnabled(bool flag) {
    enabled = flag ? 1 : 0;
    if (flag) return;
    if (currentState != StateUp) SwitchTo(StateUp);
    overFlag = 0;
    downFlag = 0;
}

bool ButtonObject::IsInactiveState(const DisplayObject* object) const noexcept {
    if (!hidesInactiveStates || !object || object == states[currentState]) return false;
    if (object == states[StateHit]) return true;
    if (!dynamic_cast<const DisplayObjectContainer*>(object)) return false;
    return object == states[StateUp] || object == states[StateOver] || object == states[StateDown];
}

void ButtonObject::ApplyPointerEvent(ButtonPointerEvent event, bool isPressedObject) {
    if (!enabled) return;
    int32_t state = StateUp;
    bool over = false, down = false;
    switch (event) {
        case ButtonPointerEvent::RollOver:
            state = StateOver;
            over = true;
            break;
        case ButtonPointerEvent::RollOut:
        case ButtonPointerEvent::Reset:
            break;
        case ButtonPointerEvent::Press:
            state = StateDown;
            over = down = true;
            break;
        case ButtonPointerEvent::DragOut:
            // Only an owner that follows the pointer shows the released-outside look.
            state = isPressedObject && StateChangeCallback && !trackAsMenu ? StateOver : StateUp;
            break;
        case ButtonPointerEvent::DragOver:
            state = isPressedObject || trackAsMenu ? StateDown : StateOver;
            over = true;
            down = state == StateDown;
            break;
    }
    SetState(state);
    overFlag = over ? 1 : 0;
    downFlag = down ? 1 : 0;
}

void ButtonObject::SetStateContainer(int32_t index, DisplayObjectContainer* container) {
    if (index < 0 || index >= StateSlotCount) throw ArgumentOutOfRangeException(StateIndexMessage);
    if (container) {
        for (const DisplayObject* node = this; node; node = node->parent)
            if (node == container) throw ArgumentException(AncestorMessage);
    }
    DisplayObjectContainer* old = states[index];
    if (old == container) return;
    if (container) {
        // A container shared with another state stays; anything else leaves its holder first,
        // so it never sits in a child list and a state at once.
        const bool shared = IsStateContainer(container) && container->parent == this;
        if (!shared && container->parent) container->parent->RemoveChild(container);
    }
    states[index] = container;
    if (container && container->parent != this) {
        container->parent = this;
        container->creationTick = CurrentDisplayTick();
        container->Invalidate();
    }
    if (old && old->parent == this && !IsStateContainer(old)) {
        old->parent = nullptr;
        old->creationTick = CurrentDisplayTick();
        if (IsAvm2MachineRunning()) MarkTreeChanged(old);
    }
}

void ButtonObject::AssignScriptState(int32_t index, DisplayObject* object) {
    if (index < 0 || index >= StateSlotCount) throw ArgumentOutOfRangeException(StateIndexMessage);
    if (!object) {
        SetStateContainer(index, nullptr);
        return;
    }
    if (DisplayObjectContainer* container = object->AsContainer()) {
        SetStateContainer(index, container);
        return;
    }
    auto* wrapper = GcNew<ButtonStateContainer>(object);
    const bool inOwnState = object->parent && IsStateContainer(object->parent);
    if (!inOwnState) {
        if (object->parent) object->parent->RemoveChild(object);
        wrapper->AddChild(object);
    }
    SetStateContainer(index, wrapper);
}

// ---------------------------------------------------------------- construction

void ButtonObject::ConstructChildrenOf(DisplayObjectContainer* container) {
    if (!container) return;
    // Construction runs scripts that may change the list; walk a snapshot.
    SnapshotScope snapshot(container->Children());
    for (size_t i = snapshot.Begin(); i < snapshot.End(); ++i) {
        DisplayObject* child = SnapshotAt(i);
        if (!child || child->parent != container) continue;
        if (MovieClip* clip = child->AsMovieClip()) {
            if (!clip->deferredConstruction || clip->constructed) clip->ConstructFrame();
        } else if (ButtonObject* button = child->AsButton()) {
            button->ConstructStateChildren();
        } else if (DisplayObjectContainer* inner = child->AsContainer()) {
            ConstructChildrenOf(inner);
        }
    }
}

void ButtonObject::ConstructStateChildren() {
    DisplayObjectContainer* order[StateSlotCount] = {nullptr, nullptr, nullptr, nullptr};
    if (StateChangeCallback) {
        order[0] = states[currentState];
        order[1] = states[StateHit];
    } else {
        for (int32_t i = 0; i < StateSlotCount; ++i) order[i] = states[i];
    }
    for (DisplayObjectContainer* state : order) ConstructChildrenOf(state);
}
