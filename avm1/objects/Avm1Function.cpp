#include "avm1/objects/Avm1Function.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/interpreter/Avm1Profiler.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/Utf.h"
#include "host/log/Log.h"

namespace {

bool IsPrototypeName(const std::u16string& name) {
    static const std::u16string prototype = u"PROTOTYPE";
    if (name.size() != prototype.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (SwfCaseMapping::FoldUpper(name[i]) != prototype[i]) return false;
    return true;
}

std::u16string DecimalText(uint32_t number) {
    const std::string text = std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

// The call-count profiler: process-wide, switched by VORBELIN_AVM1_PROFILE once.
class CallProfiler {
public:
    // 0 unread, 1 off, 2 on.
    static std::atomic<uint8_t> state;

    static void Count(const std::u16string& key) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++counts_[key];
        const int64_t total = ++total_;
        if (total != 2000 && total % 20000 != 0) return;
        std::vector<std::pair<std::u16string, int32_t>> copy(counts_.begin(), counts_.end());
        lock.unlock();
        std::sort(copy.begin(), copy.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string line = "AVM1PROFILE calls=" + std::to_string(total);
        for (size_t i = 0; i < copy.size() && i < 8; ++i)
            line += " " + Utf16ToUtf8(copy[i].first) + "=" + std::to_string(copy[i].second);
        Log(1, line);
    }

    static bool Enabled() {
        uint8_t known = state.load(std::memory_order_relaxed);
        if (known == 0) {
            const char* value = std::getenv("VORBELIN_AVM1_PROFILE");
            known = value && std::string(value) == "1" ? 2 : 1;
            state.store(known, std::memory_order_relaxed);
        }
        return known == 2;
    }

private:
    static std::mutex mutex_;
    static std::unordered_map<std::u16string, int32_t> counts_;
    static int64_t total_;
};

std::atomic<uint8_t> CallProfiler::state{0};
std::mutex CallProfiler::mutex_;
std::unordered_map<std::u16string, int32_t> CallProfiler::counts_;
int64_t CallProfiler::total_ = 0;

}  // namespace

Avm1Function::Avm1Function(NativeBody native) : nativeBody(std::move(native)) {
    if (!nativeBody) throw ArgumentNullException("native");
    MarkFunctionProto();
    ++_memberVersion;
}

Avm1Function::Avm1Function(bool argumentSafeFlag, NativeBody native) : Avm1Function(std::move(native)) {
    argumentSafe = argumentSafeFlag;
}

Avm1Function::Avm1Function(Code codeBuffer, uint32_t start, uint32_t length)
    : code(std::move(codeBuffer)), bodyStart(start), bodyLength(length) {
    if (!code) throw ArgumentNullException("code");
    MarkFunctionProto();
    ++_memberVersion;
}

void Avm1Function::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    tracer.Mark(nativePrototype);
    tracer.MarkAll(retained);
    tracer.Mark(constantPool);
    tracer.MarkAll(scopeChain);
    tracer.Mark(definingClip);
    tracer.Mark(holder);
}

void Avm1Function::OnMemberAssigned(const std::u16string& memberName, Avm1Context* context) {
    if (IsPrototypeName(memberName)) SetMemberAttributes(memberName, DontEnum | DontDelete, 0, context);
}

std::u16string Avm1Function::GetDefaultString() {
    return (IsNative() ? u"[native function " : u"[function ") + name + u"]";
}

bool Avm1Function::DeclaresThisParameter() {
    if (thisParameterState == 0) {
        thisParameterState = 2;
        for (const Parameter& parameter : parameters)
            if (parameter.registerNumber == 0 && parameter.name == u"this") thisParameterState = 1;
    }
    return thisParameterState == 1;
}

bool Avm1Function::NeedsSuperObject() const noexcept {
    if (IsNative()) return false;
    return !(isFunction2 && (flags & SuppressSuper) && !(flags & PreloadSuper));
}

const std::u16string& Avm1Function::GetDisplayName() {
    if (displayName.empty()) {
        const std::u16string shown = name.empty() ? std::u16string(u"<anon>") : name;
        displayName = IsNative() ? u"native " + shown : shown + u"@" + DecimalText(bodyStart);
    }
    return displayName;
}

void Avm1Function::CountCall() {
    if (CallProfiler::state.load(std::memory_order_relaxed) == 1 || !CallProfiler::Enabled()) return;
    CallProfiler::Count((name.empty() ? std::u16string(u"<anon>") : name) + u"@" + DecimalText(bodyStart));
}

Avm1Value Avm1Function::InvokeAsScriptFrame(Avm1Context* context, const Avm1Value& thisValue,
                                            const std::vector<Avm1Value>& arguments, int32_t superDepth) {
    CountCall();
    std::optional<Avm1Profiler::CallScope> timing;
    if (Avm1Profiler::enabled) [[unlikely]]
        timing.emplace(GetDisplayName());
    Avm1Interpreter* interpreter = context ? context->interpreter : nullptr;
    if (nativeBody) {
        Avm1Value result;
        if (actsAsCaller && interpreter)
            interpreter->CallNativeAsCaller(result, this, nativeBody, thisValue, arguments);
        else
            result = nativeBody(context, thisValue, arguments);
        return Avm1Value::QuietNaNCopy(result);
    }
    if (!interpreter) return Avm1Value::Undefined();
    return interpreter->CallScriptFunction(this, thisValue, arguments, superDepth);
}

Avm1Object* Avm1Function::GetPrototypeObject(Avm1Context* context) const {
    Avm1Value value;
    return TryGetOwnMember(u"prototype", value, context) ? value.AsObject() : nullptr;
}

void Avm1Function::InitializeInstance(Avm1Object* object, Avm1Context* context) {
    if (!object) return;
    object->SetConstructorObject(this);
    // Storing the function as a member would record a new holder; the bookkeeping members
    // must not.
    struct HolderGuard {
        Avm1Function* function;
        GcObject* saved;
        ~HolderGuard() { function->holder = saved; }
    } guard{this, holder};
    object->SetOwnMember(u"__constructor__", Avm1Value::FromObject(this), context);
    object->MarkDontEnum(u"__constructor__", context);
    if (!context) return;
    const int32_t version = context->runningSwfVersion > 0 ? context->runningSwfVersion : context->GetSwfVersion();
    if (version < 6) object->SetMemberMinVersion(u"__constructor__", 6, context);
    if (version < 7) {
        object->SetOwnMember(u"constructor", Avm1Value::FromObject(this), context);
        object->MarkDontEnum(u"constructor", context);
    }
}

namespace {

// The prototype link a constructed instance takes from a "prototype" value: an object
// links, undefined and null leave none, other values stay as a hidden "__proto__".
void LinkInstance(Avm1Object* instance, const Avm1Value& prototype, Avm1Context* context) {
    if (prototype.IsObject())
        instance->SetPrototype(prototype.AsObject());
    else if (prototype.IsUndefined() || prototype.IsNull())
        instance->SetPrototype(nullptr);
    else
        instance->SetProtoValue(prototype, true, context);
}

}  // namespace

Avm1Value Avm1Function::Construct(Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    if (newVeto && newVeto(context, arguments)) return Avm1Value::Undefined();
    if (nativeNewBody) {
        const Avm1Value made = nativeNewBody(context, Avm1Value::Undefined(), arguments);
        if (Avm1Object* instance = made.AsObject()) {
            // A script that replaced "prototype" re-links the native instance.
            Avm1Value replaced;
            if (nativePrototype && instance->GetPrototype() == nativePrototype &&
                TryGetOwnMember(u"prototype", replaced, context) &&
                !(replaced.IsObject() && replaced.AsObject() == nativePrototype))
                LinkInstance(instance, replaced, context);
            InitializeInstance(instance, context);
        }
        return made;
    }
    Avm1Value prototype = GetMember(u"prototype", context);
    if (prototype.IsUndefined()) {
        Avm1Value plain;
        if (TryGetPlainValue(u"prototype", plain, context)) prototype = plain;
    }
    Avm1Object* instance = context ? context->CreateNativeInstance(prototype.AsObject()) : nullptr;
    if (!instance) instance = Avm1Object::Create();
    LinkInstance(instance, prototype, context);
    InitializeInstance(instance, context);
    Avm1Interpreter* interpreter = context ? context->interpreter : nullptr;
    if (!IsNative() && interpreter) interpreter->nextCallConstructs = 1;
    const Avm1Value result = InvokeAsScriptFrame(context, Avm1Value::FromObject(instance), arguments, 1);
    if (IsNative() && result.IsObject()) {
        Avm1Object* other = result.AsObject();
        if (other && other != instance && !other->HasOwnMember(u"__constructor__", context))
            InitializeInstance(other, context);
        return result;
    }
    return Avm1Value::FromObject(instance);
}

void Avm1Function::ConstructExisting(Avm1Context* context, Avm1Object* object, const std::vector<Avm1Value>& arguments) {
    if (!object) return;
    InitializeInstance(object, context);
    if (nativeNewBody) {
        nativeNewBody(context, Avm1Value::FromObject(object), arguments);
        return;
    }
    Avm1Interpreter* interpreter = context ? context->interpreter : nullptr;
    if (!IsNative() && interpreter) interpreter->nextCallConstructs = 1;
    InvokeAsScriptFrame(context, Avm1Value::FromObject(object), arguments, 1);
}
