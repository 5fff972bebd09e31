#pragma once
// Event records of the interface toolkit. An event is built on the stack by its
// sender, handed to VisualElement::SendEvent and travels root -> target -> root;
// handlers must not keep it. Classes are told apart by a per-class type identity
// (the address of a static), not by RTTI.

#include <cstdint>
#include <string>

namespace UI {

class VisualElement;
class IPanel;

using EventTypeId = const void*;

// Values of EventBase::propagationPhase.
namespace PropagationPhase {
enum : int32_t { None = 0, TrickleDown = 1, AtTarget = 2, BubbleUp = 3, DefaultAction = 4, DefaultActionAtTarget = 5 };
}

// Values of the direction of a NavigationMoveEvent.
namespace NavigationDirection {
enum : int32_t { None = 0, Left = 1, Up = 2, Right = 3, Down = 4, Next = 5, Previous = 6 };
}

// Values of the deviceType of navigation events.
namespace NavigationDeviceType {
enum : int32_t { Unknown = 0, Keyboard = 1, Other = 2 };
}

// Bits of the toolkit's modifiers (every key, wheel, pointer and navigation event).
namespace EventModifiers {
enum : int32_t { Shift = 1, Control = 2, Alt = 4, Command = 8, CapsLock = 32 };
}

struct Vector2 {
    float x = 0, y = 0;
};
struct Vector3 {
    float x = 0, y = 0, z = 0;
};
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

class EventBase {
public:
    virtual ~EventBase() = default;
    virtual EventTypeId GetTypeId() const = 0;

    // The stop operations that handlers use.
    void StopPropagation() { propagationStopped = true; }
    void StopImmediatePropagation() { propagationStopped = immediatePropagationStopped = true; }
    void PreventDefault() { defaultPrevented = true; }

    int64_t timestamp = 0;  // milliseconds of the panel clock; 0 until dispatch fills it
    bool navigationHandled = false;  // a handler moved the focus itself: the panel does not
    bool bubbles = false;
    bool tricklesDown = false;
    VisualElement* target = nullptr;
    VisualElement* currentTarget = nullptr;
    int32_t propagationPhase = PropagationPhase::None;
    // The propagation flags: propagationStopped visits no further elements,
    // immediatePropagationStopped runs no further handler, not even on this element.
    bool propagationStopped = false;
    bool immediatePropagationStopped = false;
    bool defaultPrevented = false;
    bool dispatching = false;
};

// One type identity per event class T.
template <typename T>
class EventBaseT : public EventBase {
public:
    static EventTypeId TypeId() {
        static const char identity = 0;
        return &identity;
    }
    EventTypeId GetTypeId() const override { return TypeId(); }

protected:
    EventBaseT(bool bubbles_, bool tricklesDown_) {
        bubbles = bubbles_;
        tricklesDown = tricklesDown_;
    }
};

// Pointer ids: 0 the mouse, 1..20 touch contacts, 21 and 22 pens.
constexpr int32_t kPointerCount = 23;
constexpr int32_t kMousePointerId = 0;

struct PointerData {
    int32_t pointerId = 0;
    std::string pointerType = "mouse";  // "mouse", "touch" or "pen"
    bool isPrimary = true;
    int32_t button = -1;  // -1 when no button changed
    int32_t pressedButtons = 0;  // bit 0 left, bit 1 right, bit 2 middle
    Vector3 position;  // panel units, z 0
    Vector3 deltaPosition;
    int32_t clickCount = 0;
    float pressure = 0;
    int32_t modifiers = 0;
};

template <typename T>
class PointerEventBase : public EventBaseT<T>, public PointerData {
protected:
    PointerEventBase(const PointerData& data, bool bubbles, bool tricklesDown)
        : EventBaseT<T>(bubbles, tricklesDown), PointerData(data) {}
};

#define VORBELIN_UI_POINTER_EVENT(Name, B, T)                                                  \
    class Name : public PointerEventBase<Name> {                                               \
    public:                                                                                    \
        explicit Name(const PointerData& data = PointerData()) : PointerEventBase(data, B, T) {} \
    };
VORBELIN_UI_POINTER_EVENT(PointerDownEvent, true, true)
VORBELIN_UI_POINTER_EVENT(PointerMoveEvent, true, true)
VORBELIN_UI_POINTER_EVENT(PointerUpEvent, true, true)
VORBELIN_UI_POINTER_EVENT(PointerCancelEvent, true, true)
VORBELIN_UI_POINTER_EVENT(PointerOverEvent, true, true)
VORBELIN_UI_POINTER_EVENT(PointerOutEvent, true, true)
VORBELIN_UI_POINTER_EVENT(PointerEnterEvent, false, true)
VORBELIN_UI_POINTER_EVENT(PointerLeaveEvent, false, true)
VORBELIN_UI_POINTER_EVENT(ClickEvent, true, true)
#undef VORBELIN_UI_POINTER_EVENT

class PointerCaptureEvent : public EventBaseT<PointerCaptureEvent> {
public:
    PointerCaptureEvent() : EventBaseT(true, true) {}
    VisualElement* relatedTarget = nullptr;  // the element that held the capture before
    int32_t pointerId = 0;
};

class PointerCaptureOutEvent : public EventBaseT<PointerCaptureOutEvent> {
public:
    PointerCaptureOutEvent() : EventBaseT(true, true) {}
    VisualElement* relatedTarget = nullptr;  // the element that takes the capture, or null
    int32_t pointerId = 0;
};

class WheelEvent : public EventBaseT<WheelEvent> {
public:
    WheelEvent() : EventBaseT(true, true) {}
    Vector3 delta;
    Vector2 mousePosition;
    int32_t modifiers = 0;
};

template <typename T>
class KeyboardEventBase : public EventBaseT<T> {
public:
    int32_t keyCode = 0;
    char16_t character = 0;
    int32_t modifiers = 0;

protected:
    KeyboardEventBase() : EventBaseT<T>(true, true) {}
};

class KeyDownEvent : public KeyboardEventBase<KeyDownEvent> {};
class KeyUpEvent : public KeyboardEventBase<KeyUpEvent> {};

class NavigationMoveEvent : public EventBaseT<NavigationMoveEvent> {
public:
    NavigationMoveEvent() : EventBaseT(true, true) {}
    int32_t direction = NavigationDirection::None;
    Vector2 move;
    int32_t modifiers = 0;
    int32_t deviceType = NavigationDeviceType::Unknown;
};

class NavigationSubmitEvent : public EventBaseT<NavigationSubmitEvent> {
public:
    NavigationSubmitEvent() : EventBaseT(true, true) {}
    int32_t modifiers = 0;
    int32_t deviceType = NavigationDeviceType::Unknown;
};

class NavigationCancelEvent : public EventBaseT<NavigationCancelEvent> {
public:
    NavigationCancelEvent() : EventBaseT(true, true) {}
    int32_t modifiers = 0;
    int32_t deviceType = NavigationDeviceType::Unknown;
};

template <typename T>
class FocusEventBase : public EventBaseT<T> {
public:
    VisualElement* relatedTarget = nullptr;

protected:
    FocusEventBase(bool bubbles) : EventBaseT<T>(bubbles, true) {}
};

class FocusOutEvent : public FocusEventBase<FocusOutEvent> {
public:
    FocusOutEvent() : FocusEventBase(true) {}
};
class FocusInEvent : public FocusEventBase<FocusInEvent> {
public:
    FocusInEvent() : FocusEventBase(true) {}
};
class BlurEvent : public FocusEventBase<BlurEvent> {
public:
    BlurEvent() : FocusEventBase(false) {}
};
class FocusEvent : public FocusEventBase<FocusEvent> {
public:
    FocusEvent() : FocusEventBase(false) {}
};

class GeometryChangedEvent : public EventBaseT<GeometryChangedEvent> {
public:
    GeometryChangedEvent() : EventBaseT(false, false) {}
    Rect oldRect, newRect;
};

class AttachToPanelEvent : public EventBaseT<AttachToPanelEvent> {
public:
    AttachToPanelEvent() : EventBaseT(false, false) {}
    IPanel* previousPanel = nullptr;
    IPanel* newPanel = nullptr;
};

class DetachFromPanelEvent : public EventBaseT<DetachFromPanelEvent> {
public:
    DetachFromPanelEvent() : EventBaseT(false, false) {}
    IPanel* previousPanel = nullptr;
    IPanel* newPanel = nullptr;
};

}  // namespace UI
