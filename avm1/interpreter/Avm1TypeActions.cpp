// Object literals and type actions (InitArray, InitObject, TypeOf, TargetPath, InstanceOf,
// CastOp, ImplementsOp, Extends) and the prototype-chain walk that instanceof and cast share.

#include <algorithm>
#include <cmath>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "display/object/DisplayObject.h"

namespace {

// Steps of an instanceof walk (prototypes and interfaces) before the chain counts as endless.
constexpr int32_t MaxInstanceOfSteps = 65535;
// Elements a literal whose count runs past the stack still gets as undefined values; past
// this the rest of its length is a hole, so a forged count cannot fill memory.
constexpr int64_t MaxMissingLiteralElements = 1 << 16;

// A literal's count, or -1 when the literal is undefined.
int64_t LiteralCount(const Avm1Value& count, Avm1Context* context) {
    const double number = count.IsNumber() || count.IsBoolean() ? count.GetNumber() : Avm1Value::ToNumber(count, context);
    if (std::isnan(number)) return 0;
    if (std::isinf(number) || number < 0 || number > 2147483647.0) return -1;
    return static_cast<int64_t>(number);
}

}  // namespace

void Avm1Interpreter::TypeAction(Avm1Frame* frame, uint8_t code) {
    Avm1ExecutionState& stack = *state_;
    switch (code) {
        case 0x42:  // InitArray
            InitArrayAction(frame, stack.Pop());
            return;
        case 0x43:  // InitObject
            InitObjectAction(frame, stack.Pop());
            return;
        case 0x44:    // TypeOf
        case 0x45:    // TargetPath
            stack.Push(ExecuteUnaryAction(frame, code, stack.Pop()));
            return;
        case 0x2B:    // CastOp: the object is on top of its constructor
        case 0x54:    // InstanceOf: the constructor is on top of the object
        case 0x69: {  // Extends: the superclass is on top of the subclass
            const Avm1Value b = stack.Pop();
            const Avm1Value a = stack.Pop();
            const Avm1Value result = ExecuteBinaryAction(frame, code, a, b);
            if (code != 0x69) stack.Push(result);
            return;
        }
        case 0x2C:  // ImplementsOp
            ImplementsAction();
            return;
        default: return;
    }
}

// ---- literals ----

void Avm1Interpreter::InitArrayAction(Avm1Frame*, const Avm1Value& countValue) {
    const int64_t count = LiteralCount(countValue, context_);
    if (count < 0) {
        PushValue(Avm1Value::Undefined());
        return;
    }
    Avm1Array* array = context_->CreateArrayWithConstructor(0);
    // Pinned by the stack while elements are popped: nothing else holds it yet.
    Avm1ExecutionState& stack = *state_;
    const int64_t present = std::min<int64_t>(count, stack.top);
    for (int64_t i = 0; i < present; ++i) array->Push(stack.Pop());
    const int64_t missing = std::min<int64_t>(count - present, MaxMissingLiteralElements);
    for (int64_t i = 0; i < missing; ++i) array->Push(Avm1Value::Undefined());
    if (array->GetLength() < count) array->SetLength(static_cast<int32_t>(count), context_);
    PushValue(Avm1Value::FromObject(array));
}

void Avm1Interpreter::InitObjectAction(Avm1Frame*, const Avm1Value& countValue) {
    const int64_t count = LiteralCount(countValue, context_);
    if (count < 0) {
        PushValue(Avm1Value::Undefined());
        return;
    }
    Avm1ExecutionState& stack = *state_;
    Avm1Object* object = Avm1Object::Create();
    // On the stack at once, so that the collector sees it while setters and watchers run.
    stack.Push(Avm1Value::FromObject(object));
    const int32_t slot = stack.top - 1;
    context_->SetPrototypeFromGlobal(object, u"Object");
    object->ReserveMembers(static_cast<int32_t>(std::min<int64_t>(slot / 2, count)));
    Avm1Object* global = context_->GetGlobalObject();
    Avm1Value objectClass;
    if (context_->playerVersion <= 9 && global && global->TryGetMember(u"Object", context_, objectClass) &&
        dynamic_cast<Avm1Function*>(objectClass.AsObject())) {
        object->SetOwnMember(u"constructor", objectClass, context_);
        object->SetMemberAttributes(u"constructor", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context_);
    }
    // The pairs lie beneath the object; the pair pushed last is set first. Once the pairs
    // run out, every further pair is the same (undefined, undefined): it is set once.
    int32_t below = slot;
    for (int64_t i = 0; i < count; ++i) {
        const bool exhausted = below == 0;
        const Avm1Value value = below > 0 ? stack.stack[static_cast<size_t>(--below)] : Avm1Value::Undefined();
        const Avm1Value name = below > 0 ? stack.stack[static_cast<size_t>(--below)] : Avm1Value::Undefined();
        object->SetMember(Avm1Value::ToString(name, context_), value, context_);
        if (exhausted) break;
    }
    // Drop the consumed pairs and leave the object in their place.
    const Avm1Value made = stack.stack[static_cast<size_t>(slot)];
    stack.Truncate(below);
    stack.Push(made);
}

// ---- type questions ----

Avm1Value Avm1Interpreter::TypeOfValue(const Avm1Value& value) {
    int32_t index = 0;
    switch (value.Kind()) {
        case Avm1ValueKind::Undefined: index = 0; break;
        case Avm1ValueKind::Null: index = 1; break;
        case Avm1ValueKind::Boolean: index = 2; break;
        case Avm1ValueKind::Number: index = 3; break;
        case Avm1ValueKind::String: index = 4; break;
        case Avm1ValueKind::Object: {
            Avm1Object* object = value.AsObject();
            index = dynamic_cast<Avm1Function*>(object) ? 5 : object && object->IsPathReference() ? 6 : 7;
            break;
        }
    }
    static constexpr const char16_t* Names[TypeNameCount] = {u"undefined", u"null",     u"boolean",   u"number",
                                                              u"string",    u"function", u"movieclip", u"object"};
    if (typeNames_[index].IsUndefined()) typeNames_[index] = Avm1Value::FromString(Names[index]);
    return typeNames_[index];
}

Avm1Value Avm1Interpreter::TargetPathOf(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    if (auto* clip = dynamic_cast<Avm1MovieClipObject*>(object)) return Avm1Value::FromString(clip->GetTargetPath());
    if (auto* wrapper = dynamic_cast<Avm1DisplayObjectWrapper*>(object))
        if (DisplayObject* display = wrapper->GetDisplayObject()) return Avm1Value::FromString(display->GetTargetPath());
    return Avm1Value::Undefined();
}

bool Avm1Interpreter::IsRemovedClipObject(Avm1Object* object) {
    auto* clip = dynamic_cast<Avm1MovieClipObject*>(object);
    return clip && clip->IsStale();
}

bool Avm1Interpreter::InstanceOf(const Avm1Value& value, const Avm1Value& constructorValue) {
    if (!value.IsObject()) return false;
    Avm1Object* constructor = ToObject(constructorValue);
    if (!constructor || IsRemovedClipObject(constructor)) return false;
    Avm1Value prototypeValue;
    constructor->TryGetOwnValue(u"prototype", context_, prototypeValue);
    // Without a prototype object the walk still runs (a cyclic chain halts) but finds nothing.
    Avm1Object* prototype = ToObject(prototypeValue);
    Avm1Object* object = value.AsObject();
    if (!object || IsRemovedClipObject(object)) return false;
    return IsInPrototypeChain(object, prototype);
}

bool Avm1Interpreter::IsInPrototypeChain(Avm1Object* object, Avm1Object* target) {
    if (!object) return false;
    int32_t steps = 0;
    std::vector<Avm1Object*> pending;
    for (Avm1Object* p = object->GetPrototype(); p; p = p->GetPrototype()) {
        if (p->IsPathReference()) return false;
        if (++steps > MaxInstanceOfSteps || p->_protoCyclic) {
            HaltNeverEnding(CurrentFrame(), "instanceof on a cyclic prototype chain");
            return false;
        }
        if (target && p == target) return true;
        // Interfaces depth first; each visit counts as a step.
        pending.assign(p->GetInterfaces().rbegin(), p->GetInterfaces().rend());
        while (!pending.empty()) {
            Avm1Object* entry = pending.back();
            pending.pop_back();
            if (++steps > MaxInstanceOfSteps) break;
            if (target && entry == target) return true;
            const std::vector<Avm1Object*>& more = entry->GetInterfaces();
            pending.insert(pending.end(), more.rbegin(), more.rend());
        }
    }
    return false;
}

Avm1Value Avm1Interpreter::CastValue(const Avm1Value& constructor, const Avm1Value& object) {
    // A primitive is wrapped (a replaced wrapper class runs) but never passes the test.
    if (object.IsBoolean() || object.IsNumber() || object.IsString()) ToObject(object);
    return InstanceOf(object, constructor) ? object : Avm1Value::Null();
}

// ---- class relations ----

void Avm1Interpreter::ImplementsAction() {
    Avm1ExecutionState& stack = *state_;
    const Avm1Value constructor = stack.Pop();
    const Avm1Value countValue = stack.Pop();
    const uint32_t count = countValue.IsObject() ? 0u : static_cast<uint32_t>(Avm1Value::ToInt32(countValue, context_));
    const uint32_t taken = std::min(count, static_cast<uint32_t>(stack.top));
    std::vector<Avm1Object*> interfaces;
    for (uint32_t i = 0; i < taken; ++i) {
        Avm1Object* candidate = stack.Pop().AsObject();
        Avm1Value prototype;
        if (candidate && candidate->TryGetOwnValue(u"prototype", context_, prototype) && prototype.AsObject() &&
            !prototype.AsObject()->IsPathReference())
            interfaces.push_back(prototype.AsObject());
    }
    Avm1Object* owner = constructor.AsObject();
    Avm1Value prototype;
    if (owner && owner->TryGetOwnValue(u"prototype", context_, prototype) && prototype.AsObject())
        prototype.AsObject()->SetInterfaces(interfaces);
}

void Avm1Interpreter::ExtendClass(Avm1Object* subclass, Avm1Object* superclass) {
    if (!subclass || !superclass) return;
    Avm1Object* prototype = Avm1Object::Create();
    const Avm1Value superPrototype = superclass->GetMember(u"prototype", context_);
    if (superPrototype.AsObject()) prototype->SetPrototype(superPrototype.AsObject());
    // The bookkeeping member must not make the prototype the superclass's holder.
    auto* function = dynamic_cast<Avm1Function*>(superclass);
    GcObject* holder = function ? function->holder : nullptr;
    const std::u16string name = function ? function->name : std::u16string();
    prototype->SetOwnMember(u"__constructor__", Avm1Value::FromObject(superclass), context_);
    if (function) {
        function->holder = holder;
        function->name = name;
    }
    prototype->SetMemberAttributes(u"__constructor__", Avm1Object::DontEnum, 0, context_);
    prototype->SetMemberMinVersion(u"__constructor__", 6, context_);
    subclass->SetMember(u"prototype", Avm1Value::FromObject(prototype), context_);
}
