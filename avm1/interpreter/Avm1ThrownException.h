#pragma once
// A script `throw` crossing native code: the thrown value travels in the exception.
// Natives that call script code let it pass; code that must not fail on script errors
// (the AMF0 writer's member reads, batches of callbacks) catches it.

#include <string>

#include "avm1/values/Avm1Value.h"
#include "base/core/Exception.h"

class Avm1ThrownException : public Exception {
public:
    explicit Avm1ThrownException(const Avm1Value& thrown, const std::string& text = "ActionScript exception")
        : Exception(text), value(thrown) {}
    const char* TypeName() const noexcept override { return "Avm1ThrownException"; }

    // Kept alive by whoever holds the exception while it is in flight (the interpreter's
    // frame, or the native that caught it).
    Avm1Value value;
};
