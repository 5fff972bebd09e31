// DefineFunction and DefineFunction2, and the script call: the frame a function runs in
// (target, version, scope chain, `this`), the binding of parameters, `arguments` and
// `super`, the DefineFunction2 register preloads, the recursion limit, and the pools of
// frames, activation objects and argument vectors that keep calls from allocating.

#include <algorithm>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/interpreter/Avm1Profiler.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1SuperObject.h"
#include "base/core/PerfZone.h"
#include "base/gc/GcHeap.h"
#include "base/text/Utf.h"
#include "base/threading/LargeStackRunner.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace {

// Calls below this depth never ask how much native stack is left.
constexpr int32_t ShallowCallDepth = 15;
constexpr size_t MaxFreeActivations = 64;
constexpr size_t MaxPooledVectors = 64;
constexpr int32_t MaxPooledArguments = 8;

MovieClip* NearestMovieClip(DisplayObject* object) {
    for (DisplayObject* at = object; at; at = at->GetParent())
        if (MovieClip* clip = at->AsMovieClip()) return clip;
    return nullptr;
}

// A removed clip whose queued actions are done no longer serves as a base.
bool IsGone(DisplayObject* object) {
    MovieClip* clip = object ? object->AsMovieClip() : nullptr;
    return clip && clip->removed && clip->avm1HoldCount <= 0;
}

// Storing a function as a member names it and records its holder; bookkeeping members
// written by the machine must do neither.
class FunctionIdentityGuard {
public:
    explicit FunctionIdentityGuard(Avm1Function* function)
        : function_(function), name_(function->name), holder_(function->holder) {}
    ~FunctionIdentityGuard() {
        function_->name = name_;
        function_->holder = holder_;
    }

private:
    Avm1Function* function_;
    std::u16string name_;
    GcObject* holder_;
};

}  // namespace

// ---- function definitions ----

void Avm1Interpreter::ReportMalformedFunction(const std::string& detail) {
    Warn("DefineFunction payload is malformed: " + detail + ".");
}

void Avm1Interpreter::DefineFunctionAction(Avm1Frame* frame, const SwfByteBlock& code, int32_t payloadOffset,
                                           int32_t payloadLength, int32_t function2) {
    if (!frame || !code) return;
    const std::vector<uint8_t>& bytes = *code;
    const int64_t end64 = std::min<int64_t>(static_cast<int64_t>(payloadOffset) + payloadLength,
                                            static_cast<int64_t>(bytes.size()));
    const int32_t end = static_cast<int32_t>(end64);
    const int32_t nameEnd = FindPayloadEnd(bytes, payloadOffset, end - payloadOffset);
    if (nameEnd >= end) return ReportMalformedFunction("name is not null-terminated");
    const std::u16string name = DecodePayloadString(bytes, payloadOffset, nameEnd - payloadOffset);
    int32_t at = nameEnd + 1;
    if (end - at < 2) return ReportMalformedFunction("parameter count is truncated");
    const int32_t parameterCount = ReadPayloadU16(bytes, at);
    at += 2;
    uint32_t registerCount = 0;
    uint32_t flags = 0;
    if (function2) {
        if (end - at < 3) return ReportMalformedFunction("register count or flags are truncated");
        registerCount = bytes[static_cast<size_t>(at)];
        flags = bytes[static_cast<size_t>(at) + 1] | ((bytes[static_cast<size_t>(at) + 2] & 1u) << 8);
        at += 3;
    }
    const int32_t leastEntry = function2 ? 2 : 1;
    if ((end - at) / leastEntry < parameterCount)
        return ReportMalformedFunction("parameter table exceeds the action payload");
    std::vector<Avm1Function::Parameter> parameters(static_cast<size_t>(parameterCount));
    for (int32_t i = 0; i < parameterCount; ++i) {
        Avm1Function::Parameter& parameter = parameters[static_cast<size_t>(i)];
        if (function2 && at < end) parameter.registerNumber = bytes[static_cast<size_t>(at++)];
        const int32_t stop = FindPayloadEnd(bytes, at, end - at);
        if (stop >= end) return ReportMalformedFunction("parameter " + std::to_string(i) + " is not null-terminated");
        parameter.name = DecodePayloadString(bytes, at, stop - at);
        at = stop + 1;
    }
    if (end - at < 2) return ReportMalformedFunction("code size is truncated");
    int32_t bodyLength = ReadPayloadU16(bytes, at);
    const int32_t bodyStart = frame->pc;
    const int32_t remaining = std::min(frame->end, frame->CodeSize()) - bodyStart;
    if (bodyLength > remaining) {
        Warn("Function '" + Utf16ToUtf8(name) + "' declares " + std::to_string(bodyLength) + " code bytes but only " +
             std::to_string(remaining) + " remain; its body was clipped.");
        bodyLength = remaining < 0 ? 0 : remaining;
    }

    auto* function = GcNew<Avm1Function>(code, static_cast<uint32_t>(bodyStart), static_cast<uint32_t>(bodyLength));
    function->name = name;
    function->parameters = std::move(parameters);
    function->registerCount = registerCount;
    function->flags = flags;
    function->isFunction2 = function2 != 0;
    function->constantPool = frame->constantPool;
    function->swfVersion = frame->swfVersion > 0 ? frame->swfVersion : context_->GetSwfVersion();
    function->scopeChain.assign(frame->scopeChain.begin(), frame->scopeChain.end());
    // Code inside a tellTarget block captures its own timeline, not the target.
    if (frame->targetClip && frame->sourceClip && frame->targetClip != frame->sourceClip &&
        function->scopeChain.size() >= 2 && function->scopeChain[1] == context_->WrapDisplayObject(frame->targetClip))
        function->scopeChain[1] = context_->WrapDisplayObject(frame->sourceClip);
    function->definingClip = frame->sourceClip;
    function->rootGeneration = context_->levelZeroGeneration;
    frame->activationCaptured = 1;

    context_->LinkFunctionObject(function);
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(context_->GetObjectPrototype());
    {
        FunctionIdentityGuard guard(function);
        prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(function), context_);
    }
    prototype->SetMemberAttributes(u"constructor", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context_);
    function->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context_);
    function->SetMemberAttributes(u"prototype", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context_);

    if (!name.empty())
        DefineLocal(frame, name, Avm1Value::FromObject(function));
    else
        PushValue(Avm1Value::FromObject(function));
    frame->pc = bodyStart + bodyLength;
}

// ---- calls ----

Avm1Value Avm1Interpreter::CallScriptFunction(Avm1Function* function, const Avm1Value& thisValue,
                                              const std::vector<Avm1Value>& arguments, int32_t superDepth) {
    if (scriptCallHook) {
        nextCallConstructs = oldCaller = 0;
        return scriptCallHook(function, thisValue, arguments);
    }
    if (callDepth_ != 0 || nestingDepth_ != 0) return CallFunction(function, thisValue, arguments, superDepth);
    PerfZone zone(PerfZoneKind::Avm1Script);
    return CallFunction(function, thisValue, arguments, superDepth);
}

Avm1Value Avm1Interpreter::CallFunction(Avm1Function* function, const Avm1Value& thisValue,
                                        const std::vector<Avm1Value>& arguments, int32_t superDepth) {
    const uint8_t constructs = nextCallConstructs;
    const uint8_t caller = oldCaller;
    nextCallConstructs = 0;
    oldCaller = 0;
    if (halted_ || !function || !function->code) return Avm1Value::Undefined();
    const int32_t depth = callDepth_ + 1;
    const int32_t limit = GetRecursionLimit();
    if (depth >= limit) {
        HaltWithMessage(std::to_string(limit) + " levels of function recursion were exceeded in '" +
                        Utf16ToUtf8(function->name) + "'; this is probably an infinite loop.");
        return Avm1Value::Undefined();
    }
    if (depth > ShallowCallDepth && !LargeStackRunner::HasStackRoom()) {
        if (LargeStackRunner::CanGoDeeper())
            return InvokeFunctionOnLargeStack(function, thisValue, arguments, superDepth, constructs, caller);
        HaltWithMessage("Function recursion in '" + Utf16ToUtf8(function->name) +
                        "' exhausted the native stack at depth " + std::to_string(depth) + ", before the movie's limit of " +
                        std::to_string(limit) + ".");
        return Avm1Value::Undefined();
    }
    const bool own = !state_->inUse;
    Avm1ExecutionState* previous = own ? AcquireExecutionState() : nullptr;
    callDepth_ = depth;
    Avm1ActivationObject* activation = AcquireActivation();
    Avm1Frame* frame = nullptr;
    if (!freeFrames_.empty()) {
        frame = freeFrames_.back();
        freeFrames_.pop_back();
    } else {
        frame = Avm1Frame::Create();
    }
    Avm1Value result;
    try {
        InitFrame(frame, activation, function, thisValue, superDepth, constructs, caller);
        BindArguments(frame, function, thisValue, arguments);
        Run(frame);
        result = frame->returnValue;
    } catch (const Avm1ThrownException& thrown) {
        ReleaseFrame(frame, activation, own, previous);
        if (!own) throw;
        ReportUncaughtException(thrown.value);
        return Avm1Value::Undefined();
    } catch (...) {
        ReleaseFrame(frame, activation, own, previous);
        throw;
    }
    ReleaseFrame(frame, activation, own, previous);
    return result;
}

Avm1Value Avm1Interpreter::InvokeFunctionOnLargeStack(Avm1Function* function, const Avm1Value& thisValue,
                                                      const std::vector<Avm1Value>& arguments, int32_t superDepth,
                                                      uint8_t constructs, uint8_t caller) {
    const std::vector<Avm1Value> copy = arguments;
    Avm1Value result;
    std::exception_ptr failure;
    std::function<void()> job = [&] {
        try {
            nextCallConstructs = constructs;
            oldCaller = caller;
            result = CallScriptFunction(function, thisValue, copy, superDepth);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    LargeStackRunner::Run(job);
    if (failure) std::rethrow_exception(failure);
    return result;
}

bool Avm1Interpreter::CanCallInline(Avm1Frame* caller, Avm1Function* function) const {
    if (!function || function->IsNative() || !function->code) return false;
    if (!caller || caller->swfVersion < 6) return false;
    // Timed calls go through the measured call entry.
    if (halted_ || nextCallConstructs || oldCaller || Avm1Profiler::enabled) return false;
    if (context_->interpreter != this || !state_->inUse) return false;
    if (callDepth_ == 0 && nestingDepth_ == 0) return false;
    const int32_t depth = callDepth_ + 1;
    return depth < 16 && depth < GetRecursionLimit();
}

Avm1Value Avm1Interpreter::CallInline(Avm1Function* function, const Avm1Value& thisValue,
                                      const std::vector<Avm1Value>& arguments, int32_t superDepth) {
    function->CountCall();
    ++callDepth_;
    Avm1ActivationObject* activation = AcquireActivation();
    Avm1Frame* frame = nullptr;
    if (!freeFrames_.empty()) {
        frame = freeFrames_.back();
        freeFrames_.pop_back();
    } else {
        frame = Avm1Frame::Create();
    }
    Avm1Value result;
    try {
        InitFrame(frame, activation, function, thisValue, superDepth, 0, 0);
        BindArguments(frame, function, thisValue, arguments);
        Run(frame);
        result = frame->returnValue;
    } catch (...) {
        ReleaseFrame(frame, activation, false, nullptr);
        throw;
    }
    ReleaseFrame(frame, activation, false, nullptr);
    return result;
}

void Avm1Interpreter::InitFrame(Avm1Frame* frame, Avm1ActivationObject* activation, Avm1Function* function,
                                const Avm1Value& thisValue, int32_t superDepth, uint8_t constructing, uint8_t caller) {
    Avm1Frame* callerFrame = frameStack_.empty() ? nullptr : frameStack_.back();
    MovieClip* root = context_->rootClip;
    DisplayObject* base = callerFrame && callerFrame->sourceClip ? callerFrame->sourceClip : root;
    bool old = caller != 0;
    if (!callerFrame && callbackSwfVersion >= 1 && callbackSwfVersion <= 5) old = true;
    int32_t version = function->swfVersion > 0 ? function->swfVersion : context_->GetSwfVersion();
    const bool lexical = version >= 6 && !old;

    DisplayObject* defining = dynamic_cast<DisplayObject*>(function->definingClip);
    if (defining && IsGone(defining)) {
        auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(context_->WrapDisplayObject(defining));
        MovieClip* rebound = clipObject ? clipObject->ResolveClip() : nullptr;
        defining = rebound && !rebound->removed ? rebound : nullptr;
    }
    if (IsGone(base)) base = root;
    auto* thisClip = dynamic_cast<Avm1MovieClipObject*>(thisValue.AsObject());
    DisplayObject* thisTarget = thisClip ? thisClip->ResolveClip() : nullptr;

    DisplayObject* target = nullptr;
    if (lexical) {
        target = defining ? defining : thisTarget ? thisTarget : base ? base : root;
        if (function->rootGeneration != context_->levelZeroGeneration && defining == root)
            version = context_->GetRootSwfVersion();
    } else {
        target = thisTarget ? thisTarget : (!old && defining) ? defining : base ? base : root;
        const int32_t targetVersion =
            target == root ? context_->GetRootSwfVersion() : context_->GetSwfVersionOf(NearestMovieClip(target));
        version = std::max(5, targetVersion);
    }

    frame->scopeChain.clear();
    if (lexical && !function->scopeChain.empty()) {
        for (GcObject* entry : function->scopeChain) frame->scopeChain.push_back(static_cast<Avm1Object*>(entry));
    } else {
        Avm1BuiltinSet* set = context_->GetBuiltinSetFor(version);
        if (set && set->global) frame->scopeChain.push_back(set->global);
        if (Avm1Object* targetObject = target ? context_->WrapDisplayObject(target) : nullptr)
            frame->scopeChain.push_back(targetObject);
    }
    frame->scopeChain.push_back(activation);
    frame->withDepth = 0;

    frame->registers.clear();
    if (function->isFunction2 && function->registerCount > 0) frame->registers.resize(function->registerCount);
    frame->code = function->code;
    frame->entryOffset = frame->pc = static_cast<int32_t>(function->bodyStart);
    frame->end = static_cast<int32_t>(function->bodyStart + function->bodyLength);
    frame->windowStart = Avm1Frame::WholeBlock;
    frame->swfVersion = version;
    frame->stackBase = state_->top;
    frame->constantPool = static_cast<Avm1ConstantPool*>(function->constantPool);
    if (!frame->constantPool) frame->constantPool = constantPool_;

    if (function->isFunction2 && (function->flags & (Avm1Function::PreloadThis | Avm1Function::SuppressThis))) {
        if (callerFrame) {
            frame->thisValue = callerFrame->thisValue;
        } else {
            Avm1Object* rootObject = root ? context_->WrapDisplayObject(root) : nullptr;
            frame->thisValue = rootObject ? Avm1Value::FromObject(rootObject) : Avm1Value::Null();
        }
    } else {
        frame->thisValue = thisValue;
    }
    frame->function = function;
    frame->sourceClip = frame->targetClip = target;
    frame->haltOnTargetRemoval = IsTargetRemoved(target) ? 0 : 1;
    frame->activation = activation;
    frame->superDepth = superDepth;
    frame->constructing = constructing;
    frame->returnValue = Avm1Value::Undefined();
    frame->halted = 0;
    frame->exitRequested = 0;
}

void Avm1Interpreter::BindArguments(Avm1Frame* frame, Avm1Function* function, const Avm1Value& thisValue,
                                    const std::vector<Avm1Value>& arguments) {
    Avm1ActivationObject* activation = frame->activation;
    auto argument = [&arguments](size_t i) { return i < arguments.size() ? arguments[i] : Avm1Value::Undefined(); };
    if (!function->isFunction2) {
        for (size_t i = 0; i < function->parameters.size(); ++i)
            activation->SetOwnMember(function->parameters[i].name, argument(i), context_);
        activation->SetOwnMember(u"arguments", Avm1Value::FromObject(CreateArgumentsObject(arguments, function)), context_);
        if (thisValue.IsObject() && frame->swfVersion > 5 && frame->superDepth >= 0)
            activation->SetOwnMember(u"super", Avm1Value::FromObject(Avm1SuperObject::Create(thisValue, frame->superDepth)),
                                     context_);
        return;
    }
    const uint32_t flags = function->flags;
    const int32_t count = static_cast<int32_t>(frame->registers.size());
    int32_t next = 1;
    auto store = [&](const Avm1Value& value) {
        if (next < count) frame->registers[static_cast<size_t>(next)] = value;
        ++next;
    };
    if (flags & Avm1Function::PreloadThis) {
        if (count > 1) frame->registers[1] = (flags & Avm1Function::SuppressThis) ? Avm1Value::Undefined() : thisValue;
        next = 2;
    }
    if (flags & Avm1Function::PreloadArguments) {
        const bool empty = (flags & Avm1Function::SuppressArguments) && context_->playerVersion <= 10;
        store(Avm1Value::FromObject(CreateArgumentsObject(empty ? std::vector<Avm1Value>{} : arguments, function)));
    } else if (!(flags & Avm1Function::SuppressArguments)) {
        activation->SetOwnMember(u"arguments", Avm1Value::FromObject(CreateArgumentsObject(arguments, function)), context_);
    }
    const bool makeSuper = !(flags & Avm1Function::SuppressSuper) && thisValue.IsObject() && frame->superDepth >= 0;
    Avm1Value super = Avm1Value::Undefined();
    if (makeSuper) super = Avm1Value::FromObject(Avm1SuperObject::Create(thisValue, frame->superDepth));
    if (flags & Avm1Function::PreloadSuper)
        store(super);
    else if (makeSuper)
        activation->SetOwnMember(u"super", super, context_);
    if (flags & Avm1Function::PreloadRoot) {
        MovieClip* root = context_->FindRoot(frame->sourceClip ? frame->sourceClip : context_->rootClip);
        Avm1Object* rootObject = root ? context_->WrapDisplayObject(root) : nullptr;
        store(rootObject ? Avm1Value::FromObject(rootObject) : Avm1Value::Null());
    }
    if (flags & Avm1Function::PreloadParent) {
        DisplayObject* parent = frame->sourceClip ? frame->sourceClip->GetParent() : nullptr;
        if (parent && !dynamic_cast<Stage*>(parent)) {
            Avm1Object* parentObject = context_->WrapDisplayObject(parent);
            store(parentObject ? Avm1Value::FromObject(parentObject) : Avm1Value::Null());
        }
    }
    if (flags & Avm1Function::PreloadGlobal) {
        Avm1BuiltinSet* set = context_->GetBuiltinSetFor(frame->swfVersion);
        if (next < count && set && set->global) frame->registers[static_cast<size_t>(next)] = Avm1Value::FromObject(set->global);
    }
    for (size_t i = 0; i < function->parameters.size(); ++i) {
        const Avm1Function::Parameter& parameter = function->parameters[i];
        if (parameter.registerNumber == 0)
            activation->SetOwnMember(parameter.name, argument(i), context_);
        else if (parameter.registerNumber < count)
            frame->registers[static_cast<size_t>(parameter.registerNumber)] = argument(i);
    }
}

Avm1Array* Avm1Interpreter::CreateArgumentsObject(const std::vector<Avm1Value>& arguments, Avm1Function* callee) {
    const bool older = context_->playerVersion < 24;
    Avm1Array* object = nullptr;
    if (older) {
        object = Avm1Array::Create(0);
        object->SetPrototype(context_->GetArrayPrototype());
    } else {
        object = context_->CreateArray(0);
    }
    for (const Avm1Value& value : arguments) object->Push(value);
    constexpr uint32_t Hidden = Avm1Object::DontEnum | Avm1Object::DontDelete;
    if (older) {
        Avm1Object* arrayPrototype = context_->GetArrayPrototype();
        const Avm1Value constructor =
            arrayPrototype ? arrayPrototype->GetOwnMemberValue(u"constructor", context_) : Avm1Value::Undefined();
        if (constructor.IsObject()) {
            object->SetOwnMember(u"constructor", constructor, context_);
            object->SetMemberAttributes(u"constructor", Hidden, 0, context_);
        }
    }
    object->SetOwnMember(u"callee", callee ? Avm1Value::FromObject(callee) : Avm1Value::Null(), context_);
    object->SetMemberAttributes(u"callee", Hidden, 0, context_);
    Avm1Function* caller = nullptr;
    if (runningNative_ && runningNativeDepth_ == static_cast<int32_t>(frameStack_.size()))
        caller = runningNative_;
    else if (!frameStack_.empty())
        caller = frameStack_.back()->function;
    object->SetOwnMember(u"caller", caller ? Avm1Value::FromObject(caller) : Avm1Value::Null(), context_);
    object->SetMemberAttributes(u"caller", Hidden, 0, context_);
    return object;
}

Avm1ActivationObject* Avm1Interpreter::AcquireActivation() {
    if (freeActivations_.empty()) return Avm1ActivationObject::Create();
    Avm1ActivationObject* activation = freeActivations_.back();
    freeActivations_.pop_back();
    return activation;
}

void Avm1Interpreter::ReleaseFrame(Avm1Frame* frame, Avm1ActivationObject* activation, bool restore,
                                   Avm1ExecutionState* previous) {
    if (activation && (!frame || !frame->activationCaptured) && freeActivations_.size() < MaxFreeActivations) {
        activation->ResetMembers();
        freeActivations_.push_back(activation);
    }
    if (frame) {
        frame->Clear();
        freeFrames_.push_back(frame);
    }
    --callDepth_;
    if (restore) ReleaseExecutionState(previous);
}

int32_t Avm1Interpreter::FindMemberHolderDepth(Avm1Object* object, const std::u16string& name, Avm1Context* context) {
    int32_t depth = 0;
    for (Avm1Object* at = object; at && depth < Avm1Object::MaxPrototypeDepth; at = at->GetPrototype(), ++depth)
        if (at->HasOwnMember(name, context)) return depth;
    return 0;
}

bool Avm1Interpreter::InvokeAccessor(Avm1Function* function, int32_t id, const Avm1Value& thisValue,
                                     const std::vector<Avm1Value>& arguments, Avm1Value& result) {
    const auto found = accessorReentry_.find(id);
    const int32_t running = found == accessorReentry_.end() ? 0 : found->second;
    int32_t version = currentFrame_ ? currentFrame_->swfVersion : 0;
    if (version <= 0) {
        DisplayObject* clip = currentFrame_ ? currentFrame_->targetClip : nullptr;
        version = context_->GetSwfVersionOf(NearestMovieClip(clip ? clip : context_->rootClip));
    }
    if (running >= (version < 7 ? 1 : 65)) {
        result = Avm1Value::Undefined();
        return false;
    }
    accessorReentry_[id] = running + 1;
    struct Restore {
        std::unordered_map<int32_t, int32_t>& counts;
        int32_t id;
        int32_t running;
        ~Restore() {
            if (running == 0)
                counts.erase(id);
            else
                counts[id] = running;
        }
    } restoreCount{accessorReentry_, id, running};
    result = function->InvokeAsScriptFrame(context_, thisValue, arguments, 1);
    return true;
}

void Avm1Interpreter::CallMethodByName(Avm1Object* object, const std::u16string& name) {
    if (!object) return;
    try {
        auto* function = dynamic_cast<Avm1Function*>(object->GetMember(name, context_).AsObject());
        if (function) function->InvokeAsScriptFrame(context_, Avm1Value::FromObject(object), {}, 1);
    } catch (const Avm1ThrownException& thrown) {
        ReportUncaughtException(thrown.value);
    }
}

void Avm1Interpreter::CallNativeAsCaller(
    Avm1Value& result, Avm1Function* function,
    const std::function<Avm1Value(Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&)>& native,
    const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments) {
    struct Restore {
        Avm1Interpreter& interpreter;
        Avm1Function* native;
        int32_t depth;
        ~Restore() {
            interpreter.runningNative_ = native;
            interpreter.runningNativeDepth_ = depth;
        }
    } restore{*this, runningNative_, runningNativeDepth_};
    runningNative_ = function;
    runningNativeDepth_ = static_cast<int32_t>(frameStack_.size());
    result = native(context_, thisValue, arguments);
}

// ---- argument vectors ----

std::vector<Avm1Value> Avm1Interpreter::TakeArgumentVector(int32_t count) {
    if (count <= 0) return {};
    if (count <= MaxPooledArguments) {
        std::vector<std::vector<Avm1Value>>& pool = argumentPools_[count];
        if (!pool.empty()) {
            std::vector<Avm1Value> vector = std::move(pool.back());
            pool.pop_back();
            return vector;
        }
    }
    return std::vector<Avm1Value>(static_cast<size_t>(count));
}

void Avm1Interpreter::ReturnArgumentVector(std::vector<Avm1Value>& arguments, bool reusable) {
    if (!reusable) return;
    const size_t count = arguments.size();
    if (count >= 1 && count <= MaxPooledArguments && argumentPools_[count].size() < MaxPooledVectors) {
        // Pooled vectors hold no references: the collector does not see the pools.
        std::fill(arguments.begin(), arguments.end(), Avm1Value::Undefined());
        argumentPools_[count].push_back(std::move(arguments));
    }
    arguments.clear();
}

std::vector<Avm1Value> Avm1Interpreter::CopyArguments(const Avm1Value* values, int32_t count) {
    if (count <= 0) return {};
    std::vector<Avm1Value> vector = TakeArgumentVector(count);
    std::copy(values, values + count, vector.begin());
    return vector;
}
