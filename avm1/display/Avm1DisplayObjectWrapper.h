#pragma once
// The script objects of display objects: Avm1MovieClipObject for movie clips,
// Avm1ButtonObject for buttons and Avm1DisplayObjectWrapper for every other display object
// (text fields, video, shapes ...). The context makes them (Avm1Context::WrapDisplayObject)
// and keeps one per display object.
//
// This is the least form: a clip's named children read as members of its script object (an
// own member wins over a child, a child over the prototype chain). The display properties
// (_x, _alpha ...) and the re-binding of a script object to a reloaded clip come with the
// display-object wrappers' own rules.

#include <cstdint>
#include <string>

#include "avm1/objects/Avm1Object.h"

class Avm1Context;
class DisplayObject;

class Avm1DisplayObjectWrapper : public Avm1Object {
public:
    Avm1DisplayObjectWrapper(DisplayObject* object, Avm1Context* context);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override;
    bool IsBuiltinInstance() const noexcept override { return true; }
    bool IsNonClipDisplayObject() const noexcept override { return true; }
    // A display object's script object is its own value.
    Avm1Value ValueOf(Avm1Context* context) override { return Avm1Value::FromObject(this); }
    bool HasVirtualMembers() const noexcept override { return true; }

    DisplayObject* GetDisplayObject() const noexcept { return displayObject; }
    // The display object of a script object that wraps one, else null.
    static DisplayObject* DisplayObjectOf(const Avm1Object* object) noexcept;

    // Traced: a script object that a script still holds keeps its display object.
    DisplayObject* displayObject = nullptr;
};

class Avm1ButtonObject : public Avm1DisplayObjectWrapper {
public:
    using Avm1DisplayObjectWrapper::Avm1DisplayObjectWrapper;
    std::u16string GetClassName() const override { return u"Button"; }
};

class Avm1MovieClipObject : public Avm1DisplayObjectWrapper {
public:
    Avm1MovieClipObject(DisplayObject* object, Avm1Context* context);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"MovieClip"; }
    bool IsPathReference() const noexcept override { return true; }
    bool IsNonClipDisplayObject() const noexcept override { return false; }
    bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    bool HasMember(const std::u16string& name, Avm1Context* context) override;

    // The clip's timeline placed a named child. Children are looked up when read, so this
    // only raises the version that cached lookups of children compare.
    void OnChildInstanceCreated(DisplayObject* child);
    uint32_t ChildInstanceVersion() const noexcept { return childInstanceVersion_; }

    Avm1Context* GetContext() const noexcept { return context_; }
    // Set while the object is entered in its context's wrapper table.
    uint8_t enteredInWrappers = 0;

private:
    // The child with this instance name (the first in child-list order), or null.
    DisplayObject* FindNamedChild(const std::u16string& name, Avm1Context* context) const;

    Avm1Context* context_ = nullptr;
    uint32_t childInstanceVersion_ = 0;
};
