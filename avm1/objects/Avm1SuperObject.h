#pragma once
// The value of `super` inside a method: it keeps the method's `this` and looks members up
// from the prototype level above the method's own level. The level is recomputed before
// every use, so a super object follows a prototype chain that changed after it was made.

#include <cstdint>
#include <string>

#include "avm1/objects/Avm1Object.h"

class Avm1Function;

class Avm1SuperObject : public Avm1Object {
public:
    static Avm1SuperObject* Create(const Avm1Value& thisValue, int32_t depth);

    Avm1SuperObject(const Avm1Value& thisValue, int32_t depth);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"super"; }
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool HasVirtualMembers() const noexcept override { return true; }

    // Walks `depth` prototypes up from `this` (a clip object ends the walk with nothing)
    // and links the level above the one reached as this object's prototype.
    void Retarget();
    // The "__constructor__" of the level reached, when it is a function.
    Avm1Function* GetSuperConstructor(Avm1Context* context);

    const Avm1Value& ThisValue() const noexcept { return thisValue_; }
    int32_t Depth() const noexcept { return depth_; }
    Avm1Object* Current() const noexcept { return current_; }

private:
    Avm1Value thisValue_{};
    int32_t depth_ = 0;
    Avm1Object* current_ = nullptr;
};
