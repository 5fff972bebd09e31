#pragma once
// AVM1 objects: own members by name and a prototype link. A movie clip's script object is
// an Avm1Object whose display object is set (Avm1Context::WrapDisplayObject).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/Avm1Value.h"
#include "base/gc/GcObject.h"

class Avm1Context;
class DisplayObject;

class Avm1Object : public GcObject {
public:
    explicit Avm1Object(Avm1Object* prototype = nullptr) : prototype_(prototype) {}

    void Trace(GcTracer& tracer) override;

    // Own members first, then the prototype chain; "__proto__" names the prototype link.
    virtual bool HasMember(const std::u16string& name, Avm1Context* context);
    // Undefined when no object of the chain has the member.
    virtual Avm1Value GetMember(const std::u16string& name, Avm1Context* context);
    virtual void SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context);
    virtual bool IsFunction() const noexcept { return false; }

    bool TryGetOwnMember(const std::u16string& name, Avm1Value& value) const;
    // Creates or overwrites an own member; "__proto__" relinks the prototype instead (to
    // nothing when the value is no object).
    void SetOwnMember(const std::u16string& name, const Avm1Value& value);
    void ClearPrototype();
    // The own members' names in the order they were first set (for..in walks them from the
    // last to the first).
    std::vector<std::u16string> GetEnumerableNames() const { return memberOrder_; }
    Avm1Object* GetPrototype() const noexcept { return prototype_; }
    // Raised by every change of the members or the prototype link; lookups cached
    // elsewhere compare it.
    uint32_t MemberVersion() const noexcept { return memberVersion_; }

    // The display object this is the script object of, or null. Set once by the context.
    DisplayObject* displayObject = nullptr;

private:
    // Chains longer than this are treated as cyclic and end the walk.
    static constexpr int MaxPrototypeDepth = 256;

    Avm1Object* prototype_ = nullptr;
    std::unordered_map<std::u16string, Avm1Value> members_;
    // Keys of members_ in first-set order.
    std::vector<std::u16string> memberOrder_;
    uint32_t memberVersion_ = 0;
};
