#pragma once
// The script object of a display-object container (movie clip): its named children are
// members of it. A member of the object's own wins over a child of the same name; a child
// wins over the prototype chain, so "clip.child" reaches the child as soon as it is placed.

#include <cstdint>

#include "avm1/Avm1Object.h"

class Avm1MovieClipObject : public Avm1Object {
public:
    using Avm1Object::Avm1Object;

    bool HasMember(const std::u16string& name, Avm1Context* context) override;
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;

    // The clip's timeline placed a named child. Children are looked up when read, so this
    // only raises the version that cached lookups of children compare.
    void OnChildInstanceCreated(DisplayObject* child);
    uint32_t ChildInstanceVersion() const noexcept { return childInstanceVersion_; }

private:
    // The child of the display object with this instance name (the first in child-list
    // order), or null.
    DisplayObject* FindNamedChild(const std::u16string& name) const;

    uint32_t childInstanceVersion_ = 0;
};
