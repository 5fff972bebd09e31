#pragma once
// The Error class of ActionScript 2: a constructor on _global and its prototype with
// "message", "name" and "toString". Scripts derive their own error classes from it; the
// player has no builtin subclasses.

#include <string>

#include "avm1/objects/Avm1Object.h"

class Avm1Context;

namespace Avm1ErrorBuiltins {

// What `new Error(...)` makes: a plain object that names its class "Error".
class ErrorObject : public Avm1Object {
public:
    std::u16string GetClassName() const override { return u"Error"; }
};

// Defines Error and Error.prototype in the context's active builtin set.
void Install(Avm1Context* context);

}  // namespace Avm1ErrorBuiltins
