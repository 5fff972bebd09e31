#pragma once
// The container behind one state of a button (up, over, down or hit). Built from the
// button's records it holds their characters; made for an object that script assigned
// as a state it wraps that object. Script may give one object to several states, so a
// wrapped object may sit in another state's container at a given moment; the button
// moves it back in when its state becomes current.

#include "display/object/DisplayObjectContainer.h"

class ButtonStateContainer : public DisplayObjectContainer {
public:
    ButtonStateContainer() = default;
    explicit ButtonStateContainer(DisplayObject* wrapped) : wrappedObject(wrapped) {}

    void Trace(GcTracer& tracer) override;
    const char* TypeName() const override { return "ButtonStateContainer"; }

    // The container the wrapped object currently sits in when that is not this one;
    // null when nothing is wrapped, the object is detached or it sits here.
    DisplayObjectContainer* WrappedObjectElsewhere() const noexcept;

    // Null for states built from button records.
    DisplayObject* wrappedObject = nullptr;
};
