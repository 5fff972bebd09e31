// CallFunction, CallMethod, NewObject, NewMethod, Return and Extends, and the call routines
// they share: calling any value (super objects run the superclass constructor), the super
// level a method gets, the argument count rule and the checks made after a call.

#include <algorithm>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/display/Avm1Variables.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1SuperObject.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace {

// Calls with at most this many arguments may take the inline path.
constexpr size_t InlineArgumentLimit = 8;

bool IsClipObject(Avm1Object* object) {
    return object && (object->_isClipObject || dynamic_cast<Avm1DisplayObjectWrapper*>(object) != nullptr);
}

}  // namespace

void Avm1Interpreter::CallAction(Avm1Frame* frame, uint8_t code) {
    switch (code) {
        case 0x3D:  // CallFunction
            CallFunctionAction(frame, PopValue());
            return;
        case 0x3E:  // Return
            frame->returnValue = PopValue();
            frame->halted = 1;
            return;
        case 0x40:  // NewObject
            NewObjectAction(frame, PopValue());
            return;
        case 0x52: {  // CallMethod
            const Avm1Value name = PopValue();
            const Avm1Value object = PopValue();
            CallMethodAction(frame, object, name);
            return;
        }
        case 0x53: {  // NewMethod
            const Avm1Value name = PopValue();
            const Avm1Value object = PopValue();
            NewMethodAction(frame, object, name);
            return;
        }
        default: return;
    }
}

// ---- shared call routines ----

std::vector<Avm1Value> Avm1Interpreter::PopArguments() {
    const int32_t requested = Avm1Value::ToInt32(PopValue(), context_);
    // Compared unsigned: a negative count takes the whole stack.
    const uint32_t count = std::min(static_cast<uint32_t>(requested), static_cast<uint32_t>(state_->top));
    std::vector<Avm1Value> arguments = TakeArgumentVector(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) arguments[i] = PopValue();
    return arguments;
}

bool Avm1Interpreter::CanReuseArguments(const Avm1Value& callee) {
    Avm1Object* object = callee.AsObject();
    if (!object) return true;
    if (dynamic_cast<Avm1SuperObject*>(object)) return false;
    auto* function = dynamic_cast<Avm1Function*>(object);
    return !function || !function->IsNative() || function->argumentSafe;
}

void Avm1Interpreter::HaltIfTargetRemoved(Avm1Frame* frame) {
    if (!frame || !frame->haltOnTargetRemoval || !IsTargetRemoved(frame->targetClip)) return;
    frame->halted = 1;
    frame->returnValue = Avm1Value::Undefined();
}

Avm1Value Avm1Interpreter::CallValue(Avm1Frame* frame, const Avm1Value& callee, const Avm1Value& thisValue,
                                     const std::vector<Avm1Value>& arguments, int32_t superDepth) {
    Avm1Object* object = callee.AsObject();
    if (auto* super = dynamic_cast<Avm1SuperObject*>(object)) {
        Avm1Function* constructor = super->GetSuperConstructor(context_);
        if (!constructor) return Avm1Value::Undefined();
        Avm1Object* self = super->ThisValue().AsObject();
        if (constructor->IsNative() && self) {
            Avm1Value result;
            if (CallBuiltinSuperConstructor(self, constructor, arguments, result)) return result;
        }
        if (constructor->nativeConstructorBody && self && !self->IsBuiltinInstance())
            return constructor->nativeConstructorBody(context_, super->ThisValue(), arguments);
        return constructor->InvokeAsScriptFrame(context_, super->ThisValue(), arguments, super->Depth() + 1);
    }
    if (auto* function = dynamic_cast<Avm1Function*>(object)) {
        if (!function->IsNative() && frame && frame->swfVersion > 0 && frame->swfVersion <= 5) oldCaller = 1;
        return function->InvokeAsScriptFrame(context_, thisValue, arguments, superDepth);
    }
    if (callee.IsBoolean() || callee.IsNumber() || callee.IsString()) ToObject(callee);
    return Avm1Value::Undefined();
}

bool Avm1Interpreter::CallBuiltinSuperConstructor(Avm1Object* object, Avm1Function* constructor,
                                                  const std::vector<Avm1Value>& arguments, Avm1Value& result) {
    result = Avm1Value::Undefined();
    const bool clip = IsClipObject(object);
    if (!clip && typeid(*object) != typeid(Avm1Object)) return false;
    const std::u16string& name = constructor->name;
    uint8_t kind = 0;
    if (name == u"Array") kind = 1;
    else if (name == u"Date") kind = 2;
    else if (name == u"Boolean" || name == u"Number" || name == u"String") kind = 3;
    else if (name == u"TextField") kind = 4;
    if (kind == 0) return false;
    if (kind <= 3 && !constructor->nativeConstructorBody) return false;
    const int32_t player = context_->playerVersion;
    if (player <= 12 || player == 14) {
        if (kind == 4 && clip) return false;
        if (!clip && object->IsBuiltinInstance() && object->_builtinKind == 0) return false;
        object->ResetNativeKind();
        if (kind == 4)
            constructor->InvokeAsScriptFrame(context_, Avm1Value::FromObject(object), arguments, 1);
        else
            constructor->nativeConstructorBody(context_, Avm1Value::FromObject(object), arguments);
    } else if (!clip) {
        if (!(player == 16 && kind == 4)) return false;
        return true;
    } else {
        if (kind == 4) return false;
        if ((player >= 22 && kind != 3) || object->_builtinKind != 0) return true;
        if (constructor->nativeConstructorBody)
            constructor->nativeConstructorBody(context_, Avm1Value::FromObject(object), arguments);
    }
    object->_builtinKind = kind;
    return true;
}

// ---- the call actions ----

void Avm1Interpreter::CallFunctionAction(Avm1Frame* frame, const Avm1Value& name) {
    CallFunctionCached(frame, name, nullptr);
}

void Avm1Interpreter::CallFunctionCached(Avm1Frame* frame, const Avm1Value& name, VariableSite* site) {
    const std::u16string text = Avm1Value::ToString(name, context_);
    std::vector<Avm1Value> arguments = PopArguments();
    Avm1Variables::LookupResult found;
    if (site) {
        found = LookupVariableCached(frame, text, site);
    } else {
        Avm1ScriptFrame view = ScriptFrameOf(frame);
        found = Avm1Variables::LookupVariable(context_, view, text);
    }
    Avm1Value thisValue = Avm1Value::Undefined();
    if (found.hasOwner) {
        thisValue = found.owner;
    } else {
        DisplayObject* target = frame->targetClip;
        if (!target) target = context_->FindRoot(frame->sourceClip ? frame->sourceClip : context_->rootClip);
        if (Avm1Object* object = target ? context_->WrapDisplayObject(target) : nullptr)
            thisValue = Avm1Value::FromObject(object);
    }
    if (frame->activation && thisValue.AsObject() == frame->activation) frame->activationCaptured = 1;
    Avm1Value result;
    if (auto* function = dynamic_cast<Avm1Function*>(found.value.AsObject())) {
        if (arguments.size() <= InlineArgumentLimit && CanCallInline(frame, function)) {
            result = CallInline(function, thisValue, arguments, -1);
        } else {
            if (!function->IsNative() && frame->swfVersion > 0 && frame->swfVersion <= 5) oldCaller = 1;
            result = function->InvokeAsScriptFrame(context_, thisValue, arguments, -1);
        }
    } else {
        result = CallValue(frame, found.value, thisValue, arguments, -1);
    }
    ReturnArgumentVector(arguments, CanReuseArguments(found.value));
    PushValue(result);
    HaltIfTargetRemoved(frame);
}

void Avm1Interpreter::CallMethodAction(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name) {
    CallMethodCached(frame, object, name, nullptr);
}

void Avm1Interpreter::CallMethodCached(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name,
                                       Avm1Object::MemberCache* cache) {
    std::vector<Avm1Value> arguments = PopArguments();
    const std::u16string text = name.IsUndefined() ? std::u16string() : Avm1Value::ToString(name, context_);
    if (object.IsUndefined() || object.IsNull()) {
        PushValue(Avm1Value::Undefined());
        return;
    }
    Avm1Value callee;
    Avm1Value thisValue;
    int32_t level = 0;
    const int32_t version = frame->swfVersion > 0 ? frame->swfVersion : context_->GetSwfVersion();
    if (text.empty()) {
        callee = object;
    } else if (auto* super = dynamic_cast<Avm1SuperObject*>(object.AsObject())) {
        super->Retarget();
        callee = super->GetMember(text, context_);
        thisValue = super->ThisValue();
        auto* function = dynamic_cast<Avm1Function*>(callee.AsObject());
        if (function && function->NeedsSuperObject()) {
            const int32_t own = super->Depth();
            const int32_t extra = FindMemberHolderDepth(super->GetPrototype(), text, context_);
            if (version <= 6)
                level = own + 1;
            else
                level = extra <= 1 ? own + extra + 1 : own + extra;
        }
    } else if (Avm1Object* receiver = ToObject(object)) {
        // The cache serves object operands only, not the wrappers of primitives.
        const bool cached = cache && !cache->disabled && object.IsObject() && name.IsString() && !name.IsRope();
        bool ownSlot = false;
        if (!cached || !cache->TryGet(receiver, text, context_, callee, ownSlot)) {
            ownSlot = receiver->TryGetCachePath(text, context_, callee);
            if (!ownSlot) callee = receiver->GetMember(text, context_);
            if (cached) cache->FillGet(receiver, text, context_, 2);
        }
        thisValue = Avm1Value::FromObject(receiver);
        auto* function = dynamic_cast<Avm1Function*>(callee.AsObject());
        if (function && function->NeedsSuperObject()) {
            level = 1;
            if (version >= 7 && !ownSlot) level = std::max(1, FindMemberHolderDepth(receiver, text, context_));
        }
    }
    Avm1Value result;
    if (auto* function = dynamic_cast<Avm1Function*>(callee.AsObject())) {
        if (arguments.size() <= InlineArgumentLimit && CanCallInline(frame, function)) {
            result = CallInline(function, thisValue, arguments, level);
        } else {
            if (!function->IsNative() && frame->swfVersion > 0 && frame->swfVersion <= 5) oldCaller = 1;
            result = function->InvokeAsScriptFrame(context_, thisValue, arguments, level);
        }
    } else {
        result = CallValue(frame, callee, thisValue, arguments, level);
    }
    ReturnArgumentVector(arguments, CanReuseArguments(callee));
    PushValue(result);
    HaltIfTargetRemoved(frame);
}

void Avm1Interpreter::NewObjectAction(Avm1Frame* frame, const Avm1Value& name) {
    const std::u16string text = Avm1Value::ToString(name, context_);
    std::vector<Avm1Value> arguments = PopArguments();
    const Avm1Value value = GetVariable(frame, text);
    if (auto* function = dynamic_cast<Avm1Function*>(value.AsObject())) {
        PushValue(function->Construct(context_, arguments));
        ReturnArgumentVector(arguments, CanReuseArguments(value) && !function->nativeNewBody);
    } else {
        if (value.IsBoolean() || value.IsNumber() || value.IsString()) ToObject(value);
        if (diagnostics)
            diagnostics->ReportWarning(SwfDiagnostics::Category::MissingClass,
                                       "new " + Utf16ToUtf8(text) + "() failed: '" + Utf16ToUtf8(text) +
                                           "' is not a constructor.");
        PushValue(Avm1Value::Undefined());
    }
    HaltIfTargetRemoved(frame);
}

void Avm1Interpreter::NewMethodAction(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name) {
    std::vector<Avm1Value> arguments = PopArguments();
    const std::u16string text = name.IsUndefined() ? std::u16string() : Avm1Value::ToString(name, context_);
    if (object.IsUndefined() || object.IsNull()) {
        PushValue(Avm1Value::Undefined());
        return;
    }
    const Avm1Value constructor = text.empty() ? object : GetValueMember(object, text);
    if (dynamic_cast<Avm1SuperObject*>(constructor.AsObject())) {
        PushValue(Avm1Value::Undefined());
    } else if (auto* function = dynamic_cast<Avm1Function*>(constructor.AsObject())) {
        PushValue(function->Construct(context_, arguments));
        ReturnArgumentVector(arguments, CanReuseArguments(constructor) && !function->nativeNewBody);
    } else {
        if (constructor.IsBoolean() || constructor.IsNumber() || constructor.IsString()) ToObject(constructor);
        if (diagnostics)
            diagnostics->ReportWarning(SwfDiagnostics::Category::MissingClass,
                                       "new " + Utf16ToUtf8(text) + "() failed: the member is not a constructor.");
        PushValue(Avm1Value::Undefined());
    }
    HaltIfTargetRemoved(frame);
}
