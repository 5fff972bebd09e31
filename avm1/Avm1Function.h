#pragma once
// AVM1 function objects. Until the interpreter compiles action blocks into functions, a
// function carries a native body; calling it with a `this` object is all the runtime's
// clip-event code needs (methods such as onLoad, and registered classes used as
// constructors).

#include <functional>
#include <vector>

#include "avm1/Avm1Object.h"

class Avm1Function : public Avm1Object {
public:
    using Body = std::function<Avm1Value(Avm1Context* context, Avm1Object* thisObject,
                                         const std::vector<Avm1Value>& arguments)>;

    // `prototypeObject` becomes the function's "prototype" member when given. What the
    // body captures is not traced: the caller keeps those objects reachable.
    explicit Avm1Function(Body body, Avm1Object* prototypeObject = nullptr);

    bool IsFunction() const noexcept override { return true; }

    // Calls the function with `thisObject`; exceptions of the body travel out unchanged.
    Avm1Value InvokeAsScriptFrame(Avm1Context* context, Avm1Object* thisObject,
                                  const std::vector<Avm1Value>& arguments);

    // The "prototype" member when it is an object, else null.
    Avm1Object* GetPrototypeObject();

private:
    Body body_;
};
