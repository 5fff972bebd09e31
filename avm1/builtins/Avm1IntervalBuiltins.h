#pragma once
// setInterval, setTimeout, clearInterval and clearTimeout. Timers follow the movie's
// frames, not the wall clock: each frame the runtime runs advances them by the frame's
// nominal duration, so a slow movie slows its timers too.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avm1/values/Avm1Value.h"
#include "base/gc/GcObject.h"

class Avm1Context;
class Avm1Function;
class Avm1Object;

namespace Avm1IntervalBuiltins {

class Interval : public GcObject {
public:
    void Trace(GcTracer& tracer) override;

    int32_t id = 0;
    Avm1Function* function = nullptr;
    Avm1Object* target = nullptr;
    std::u16string methodName;
    std::vector<Avm1Value> arguments;
    double period = 10;
    double remaining = 10;
    bool repeats = true;
};

class Registry : public GcObject {
public:
    void Trace(GcTracer& tracer) override;
    bool Contains(const Interval* interval) const;
    void Remove(const Interval* interval);

    std::vector<Interval*> intervals;
    int32_t nextId = 1;
};

// The four global functions of the active builtin set, over the context's one registry.
void Install(Avm1Context* context);
// Fires the due timers of one movie frame; afterPass runs after each pass that called one.
void Advance(Avm1Context* context, double elapsed, const std::function<void()>& afterPass);
Avm1Value CreateInterval(Avm1Context* context, Registry* registry, const std::vector<Avm1Value>& arguments, bool repeats);
// The registry of a context, or null.
Registry* FindRegistry(Avm1Context* context);

}  // namespace Avm1IntervalBuiltins
