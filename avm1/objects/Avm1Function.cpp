#include "avm1/objects/Avm1Function.h"

#include <bit>
#include <cmath>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"

namespace {

bool IsPrototypeName(const std::u16string& name) {
    static const std::u16string prototype = u"PROTOTYPE";
    if (name.size() != prototype.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (SwfCaseMapping::FoldUpper(name[i]) != prototype[i]) return false;
    return true;
}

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
    tracer.Mark(holder);
}

void Avm1Function::OnMemberAssigned(const std::u16string& memberName, Avm1Context* context) {
    if (IsPrototypeName(memberName)) SetMemberAttributes(memberName, DontEnum | DontDelete, 0, context);
}

std::u16string Avm1Function::GetDefaultString() {
    return (IsNative() ? u"[native function " : u"[function ") + name + u"]";
}

Avm1Value Avm1Function::InvokeAsScriptFrame(Avm1Context* context, const Avm1Value& thisValue,
                                            const std::vector<Avm1Value>& arguments, int32_t superDepth) {
    if (nativeBody) {
        Avm1Value result = nativeBody(context, thisValue, arguments);
        // A signalling NaN leaves a native as the quiet NaN of the same payload.
        if (result.IsNumber() && std::isnan(result._number))
            result._number = std::bit_cast<double>(std::bit_cast<uint64_t>(result._number) | 0x0008000000000000ull);
        return result;
    }
    if (!context || !context->interpreter) return Avm1Value::Undefined();
    return context->interpreter->CallScriptFunction(this, thisValue, arguments, superDepth);
}

Avm1Object* Avm1Function::GetPrototypeObject(Avm1Context* context) const {
    Avm1Value value;
    return TryGetOwnMember(u"prototype", value, context) ? value.AsObject() : nullptr;
}

void Avm1Function::InitializeInstance(Avm1Object* object, Avm1Context* context) {
    if (!object) return;
    object->SetConstructorObject(this);
    object->SetOwnMember(u"__constructor__", Avm1Value::FromObject(this), context);
    object->SetMemberAttributes(u"__constructor__", DontEnum, 0, context);
    // Movies before SWF 6 read the constructor from the instance itself.
    if (context && context->GetSwfVersion() < 6) {
        object->SetOwnMember(u"constructor", Avm1Value::FromObject(this), context);
        object->SetMemberAttributes(u"constructor", DontEnum, 0, context);
    }
}

Avm1Value Avm1Function::Construct(Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    if (newVeto && newVeto(context, arguments)) return Avm1Value::Undefined();
    Avm1Value prototypeValue;
    TryGetMember(u"prototype", context, prototypeValue);
    Avm1Object* prototype = prototypeValue.AsObject();
    if (nativeNewBody) {
        const Avm1Value made = nativeNewBody(context, Avm1Value::Undefined(), arguments);
        if (Avm1Object* instance = made.AsObject()) {
            // A script that replaced "prototype" re-links the native instance.
            if (prototype && prototype != nativePrototype) instance->SetPrototype(prototype);
            InitializeInstance(instance, context);
        }
        return made;
    }
    Avm1Object* instance = context && prototype ? context->CreateNativeInstance(prototype) : nullptr;
    if (!instance) instance = Avm1Object::Create();
    if (prototype)
        instance->SetPrototype(prototype);
    else if (!prototypeValue.IsUndefined())
        instance->SetPrototypeValue(prototypeValue);
    InitializeInstance(instance, context);
    const Avm1Value result = InvokeAsScriptFrame(context, Avm1Value::FromObject(instance), arguments, 1);
    if (result.IsObject() && result.AsObject() != instance) return result;
    return Avm1Value::FromObject(instance);
}

void Avm1Function::ConstructExisting(Avm1Context* context, Avm1Object* object, const std::vector<Avm1Value>& arguments) {
    if (!object) return;
    InitializeInstance(object, context);
    if (nativeNewBody) {
        nativeNewBody(context, Avm1Value::FromObject(object), arguments);
        return;
    }
    InvokeAsScriptFrame(context, Avm1Value::FromObject(object), arguments, 1);
}
