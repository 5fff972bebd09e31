#include "avm1/builtins/Avm1IntervalBuiltins.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"

namespace Avm1IntervalBuiltins {

namespace {

constexpr int32_t kCallsPerAdvance = 10;

Avm1Value Argument(const std::vector<Avm1Value>& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

// A timer on a clip that left the display list is dropped at its due time.
bool TargetGone(Avm1Context* context, Avm1Object* target) {
    auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(target);
    if (!clipObject) return false;
    MovieClip* clip = clipObject->ResolveClip();
    return !clip || (!clip->GetParent() && clip != context->rootClip);
}

}  // namespace

void Interval::Trace(GcTracer& tracer) {
    tracer.Mark(function);
    tracer.Mark(target);
    for (const Avm1Value& value : arguments)
        if (value.IsObject()) tracer.Mark(value.GetReference());
}

void Registry::Trace(GcTracer& tracer) {
    for (Interval* interval : intervals) tracer.Mark(interval);
}

bool Registry::Contains(const Interval* interval) const {
    return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
}

void Registry::Remove(const Interval* interval) {
    const auto at = std::find(intervals.begin(), intervals.end(), interval);
    if (at != intervals.end()) intervals.erase(at);
}

Registry* FindRegistry(Avm1Context* context) {
    return context ? static_cast<Registry*>(context->intervalRegistry) : nullptr;
}

Avm1Value CreateInterval(Avm1Context* context, Registry* registry, const std::vector<Avm1Value>& arguments, bool repeats) {
    Avm1Object* first = Argument(arguments, 0).AsObject();
    if (!first || !registry) return Avm1Value::Undefined();
    auto* function = dynamic_cast<Avm1Function*>(first);
    const size_t delayAt = function ? 1 : 2;
    const Avm1Value delay = Argument(arguments, delayAt);
    if (delay.IsUndefined()) return Avm1Value::Undefined();
    auto* interval = GcNew<Interval>();
    if (function) {
        interval->function = function;
    } else {
        interval->target = first;
        const Avm1Value name = Argument(arguments, 1);
        interval->methodName = Avm1Value::ConvertToString(name, context);
    }
    interval->period = std::max(Avm1Value::ToInt32(delay, context), 10);
    interval->remaining = interval->period;
    if (arguments.size() > delayAt + 1) interval->arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(delayAt) + 1, arguments.end());
    interval->id = registry->nextId++;
    interval->repeats = repeats;
    registry->intervals.push_back(interval);
    return Avm1Value::FromNumber(interval->id);
}

void Install(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    Registry* registry = FindRegistry(context);
    if (!registry) {
        // The context holds the registry: it lives exactly as long as the context does.
        registry = GcNew<Registry>();
        context->intervalRegistry = registry;
        context->AddShutdownHandler(
            [context] {
                if (Registry* found = FindRegistry(context)) found->intervals.clear();
                context->intervalRegistry = nullptr;
            },
            nullptr);
    }
    const auto make = [&](const char16_t* name, Avm1Native body) {
        Avm1Function* function = Avm1Builtins::CreateNativeFunction(context, name, std::move(body));
        function->retained.push_back(registry);
        global->SetOwnMember(name, Avm1Value::FromObject(function), context);
        return function;
    };
    make(u"setInterval", [registry](Avm1Context* ctx, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
        return CreateInterval(ctx, registry, arguments, true);
    });
    make(u"setTimeout", [registry](Avm1Context* ctx, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
        return CreateInterval(ctx, registry, arguments, false);
    });
    Avm1Function* clear = make(u"clearInterval", [registry](Avm1Context* ctx, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
        const int32_t id = Avm1Value::ToInt32(Argument(arguments, 0), ctx);
        for (Interval* interval : registry->intervals)
            if (interval->id == id) {
                registry->Remove(interval);
                break;
            }
        return Avm1Value::Undefined();
    });
    global->SetOwnMember(u"clearTimeout", Avm1Value::FromObject(clear), context);
}

void Advance(Avm1Context* context, double elapsed, const std::function<void()>& afterPass) {
    Registry* registry = context ? FindRegistry(context) : nullptr;
    if (!registry || registry->intervals.empty() || !std::isfinite(elapsed) || elapsed <= 0) return;
    for (Interval* interval : registry->intervals) interval->remaining -= elapsed;

    int32_t calls = 0;
    while (calls < kCallsPerAdvance) {
        std::vector<Interval*> due;
        for (Interval* interval : registry->intervals)
            if (interval->remaining <= 0) due.push_back(interval);
        if (due.empty()) break;
        std::stable_sort(due.begin(), due.end(), [](const Interval* a, const Interval* b) { return a->remaining < b->remaining; });
        // The due list holds the intervals alive while their calls may clear them.
        GcRoot<Registry> keep(GcNew<Registry>());
        keep->intervals = due;
        bool ran = false;
        for (Interval* interval : due) {
            if (calls >= kCallsPerAdvance) break;
            if (!registry->Contains(interval)) continue;
            ++calls;
            const bool dropped = TargetGone(context, interval->target);
            if (!dropped) {
                ran = true;
                if (interval->function) {
                    interval->function->InvokeAsScriptFrame(context, Avm1Value::Undefined(), interval->arguments);
                } else if (auto* method = dynamic_cast<Avm1Function*>(interval->target->GetMember(interval->methodName, context).AsObject())) {
                    method->InvokeAsScriptFrame(context, Avm1Value::FromObject(interval->target), interval->arguments);
                }
            }
            if (!registry->Contains(interval)) continue;
            if (dropped || !interval->repeats)
                registry->Remove(interval);
            else
                interval->remaining += interval->period;
        }
        if (ran && afterPass) afterPass();
    }
    if (calls < kCallsPerAdvance) return;
    // The backlog beyond the limit is dropped, not carried on: the most overdue timer comes
    // due just after now, and every other keeps its distance to it.
    Interval* most = nullptr;
    for (Interval* interval : registry->intervals)
        if (interval->remaining <= 0 && (!most || interval->remaining < most->remaining)) most = interval;
    if (!most) return;
    const double shift = 0.1 - most->remaining;
    for (Interval* interval : registry->intervals) interval->remaining += shift;
}

}  // namespace Avm1IntervalBuiltins
