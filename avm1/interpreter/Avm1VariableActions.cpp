// Variables, members and display properties by index: the handlers pop their operands,
// turn names into text and apply the version rules of the action itself; the lookups are
// the variable and path functions (which see the frame through Avm1ScriptFrame), the
// member operations of the objects and the display-property table. Also here: deletion,
// enumeration and the conversion of values to objects that member access needs.

#include <algorithm>
#include <cmath>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/display/Avm1DisplayProperties.h"
#include "avm1/display/Avm1Variables.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/number/NumberText.h"
#include "base/text/SwfCaseMapping.h"
#include "display/object/DisplayObject.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace {

constexpr uint8_t PushCode = 0x96;
constexpr int32_t RotationIndex = 10;
constexpr int32_t NameIndex = 13;
// The interned enumeration names are dropped and started again past this count.
constexpr size_t MaxInternedNames = 4095;
// _xscale and _yscale below this are kept as 16.16 fixed-point factors by SWF 4 players.
constexpr double FixedScaleLimit = 3276800.0;

bool IsClipReference(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    return object && (object->_isClipObject || dynamic_cast<Avm1DisplayObjectWrapper*>(object) != nullptr);
}

// A SWF 4 scale factor: NaN and infinities (false) set nothing.
bool ToFixedScale(const Avm1Value& value, double& scale) {
    double number = std::nan("");
    if (value.IsString()) {
        if (!NumberText::TryParseDouble(value.AsString(), number)) number = std::nan("");
    } else if (value.IsBoolean() || value.IsNumber()) {
        number = value.GetNumber();
    }
    if (!std::isfinite(number)) return false;
    number = std::fabs(number);
    if (number < FixedScaleLimit) number = std::trunc(number / 100.0 * 65536.0) / 65536.0 * 100.0;
    scale = number;
    return true;
}

}  // namespace

// ---- the frame seen by the variable and path functions ----

Avm1ScriptFrame Avm1Interpreter::ScriptFrameOf(Avm1Frame* frame) const {
    Avm1ScriptFrame view;
    if (!frame) return view;
    view.sourceClip = frame->sourceClip;
    view.targetClip = frame->targetClip;
    view.swfVersion = frame->swfVersion > 0 ? frame->swfVersion : context_->GetSwfVersion();
    view.thisValue = frame->thisValue;
    view.scopeChain = frame->scopeChain;
    view.withDepth = frame->withDepth;
    view.activation = frame->activation;
    view.thisIsParameter = frame->function && frame->function->DeclaresThisParameter();
    return view;
}

void Avm1Interpreter::StoreScriptFrame(Avm1Frame* frame, const Avm1ScriptFrame& view) {
    if (!frame) return;
    frame->thisValue = view.thisValue;
    frame->targetClip = view.targetClip;
}

Avm1Value Avm1Interpreter::GetVariable(Avm1Frame* frame, const std::u16string& name) {
    Avm1ScriptFrame view = ScriptFrameOf(frame);
    return Avm1Variables::GetVariable(context_, view, name);
}

void Avm1Interpreter::SetVariable(Avm1Frame* frame, const std::u16string& name, const Avm1Value& value) {
    Avm1ScriptFrame view = ScriptFrameOf(frame);
    Avm1Variables::SetVariable(context_, view, name, value);
    StoreScriptFrame(frame, view);
}

void Avm1Interpreter::DefineLocal(Avm1Frame* frame, const std::u16string& name, const Avm1Value& value) {
    Avm1ScriptFrame view = ScriptFrameOf(frame);
    Avm1Variables::DefineLocal(context_, view, name, value);
    StoreScriptFrame(frame, view);
}

void Avm1Interpreter::DeclareLocal(Avm1Frame* frame, const std::u16string& name) {
    Avm1ScriptFrame view = ScriptFrameOf(frame);
    Avm1Variables::DeclareLocal(context_, view, name);
    StoreScriptFrame(frame, view);
}

bool Avm1Interpreter::DeleteVariable(Avm1Frame* frame, const std::u16string& name) {
    Avm1ScriptFrame view = ScriptFrameOf(frame);
    return Avm1Variables::DeleteVariable(context_, view, name);
}

DisplayObject* Avm1Interpreter::ResolvePath(DisplayObject* base, const std::u16string& path, bool emptyMeansSelf) {
    return Avm1TargetPaths::ResolvePath(context_, base, path, emptyMeansSelf);
}

DisplayObject* Avm1Interpreter::ResolveTargetFrom(DisplayObject* base, const Avm1Value& target, bool emptyMeansSelf) {
    return Avm1TargetPaths::ResolveTargetFrom(context_, base, target, emptyMeansSelf);
}

DisplayObject* Avm1Interpreter::GetPropertyBaseClip(Avm1Frame* frame) {
    const Avm1ScriptFrame view = ScriptFrameOf(frame);
    return Avm1TargetPaths::GetPropertyBaseClip(context_, view);
}

Avm1Object* Avm1Interpreter::RedirectStaleClipObject(Avm1Object* object) {
    Avm1Frame* running = frameStack_.empty() ? currentFrame_ : frameStack_.back();
    if (!running) return Avm1TargetPaths::RedirectStaleClipObject(context_, nullptr, object);
    const Avm1ScriptFrame view = ScriptFrameOf(running);
    return Avm1TargetPaths::RedirectStaleClipObject(context_, &view, object);
}

// ---- the handlers ----

void Avm1Interpreter::VariableAction(Avm1Frame* frame, uint8_t code, int32_t payloadOffset) {
    Avm1ExecutionState& stack = *state_;
    switch (code) {
        case 0x1C: {  // GetVariable
            const SwfByteBlock hold = frame->code;
            const std::u16string name = Avm1Value::ToString(stack.Pop(), context_);
            const Avm1Value value = GetVariable(frame, name);
            stack.Push(FinishGetVariable(frame, name, value, hold, payloadOffset));
            return;
        }
        case 0x1D: {  // SetVariable
            const Avm1Value value = stack.Pop();
            const std::u16string name = Avm1Value::ToString(stack.Pop(), context_);
            SetVariable(frame, name, value);
            return;
        }
        case 0x22: {  // GetProperty
            const double index = ToNumberOf(stack.Pop());
            const Avm1Value target = stack.Pop();
            stack.Push(GetPropertyAction(frame, target, index));
            return;
        }
        case 0x23: {  // SetProperty
            const Avm1Value value = stack.Pop();
            const double index = ToNumberOf(stack.Pop());
            const Avm1Value target = stack.Pop();
            SetPropertyAction(frame, target, index, value);
            return;
        }
        case 0x3A: {  // Delete
            const Avm1Value name = stack.Pop();
            const Avm1Value object = stack.Pop();
            stack.Push(ExecuteBinaryAction(frame, code, object, name));
            return;
        }
        case 0x3B:  // Delete2
            stack.Push(Avm1Value::FromBoolean(DeleteVariable(frame, Avm1Value::ToString(stack.Pop(), context_))));
            return;
        case 0x3C: {  // DefineLocal
            const Avm1Value value = stack.Pop();
            const Avm1Value name = stack.Pop();
            DefineLocalValue(frame, name, value);
            return;
        }
        case 0x41:  // DefineLocal2
            DeclareLocal(frame, Avm1Value::ToString(stack.Pop(), context_));
            return;
        case 0x46:  // Enumerate: the variable as it is, without GetVariable's SWF 4 rule
            PushEnumeration(GetVariable(frame, Avm1Value::ToString(stack.Pop(), context_)));
            return;
        case 0x55:  // Enumerate2
            EnumerateValue(stack.Pop());
            return;
        case 0x4E: {  // GetMember
            const SwfByteBlock hold = frame->code;
            const Avm1Value name = stack.Pop();
            const Avm1Value object = stack.Pop();
            stack.Push(GetMemberOf(frame, object, name, payloadOffset));
            return;
        }
        case 0x4F: {  // SetMember
            const Avm1Value value = stack.Pop();
            const Avm1Value name = stack.Pop();
            const Avm1Value object = stack.Pop();
            SetMemberOf(object, name, value);
            return;
        }
        default: return;
    }
}

Avm1Value Avm1Interpreter::FinishGetVariable(Avm1Frame* frame, const std::u16string& name, const Avm1Value& value,
                                             const SwfByteBlock& code, int32_t payloadOffset) {
    if (FrameVersion(frame) <= 4 && IsClipReference(value)) return Avm1Value::Undefined();
    if (value.IsNull()) {
        lastNullName_ = name;
        lastNullCode_ = code;
        lastNullOffset_ = payloadOffset;
    }
    return value;
}

void Avm1Interpreter::DefineLocalValue(Avm1Frame* frame, const Avm1Value& name, const Avm1Value& value) {
    DefineLocal(frame, Avm1Value::ToString(name, context_), value);
}

bool Avm1Interpreter::DeleteMemberOf(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name) {
    const std::u16string text = Avm1Value::ToString(name, context_);
    if (object.IsObject()) return object.AsObject()->DeleteMember(text, context_);
    // Before SWF 7, `delete x` on an undefined holder names a variable.
    if (object.IsUndefined() && FrameVersion(frame) <= 6) return DeleteVariable(frame, text);
    return false;
}

Avm1Value Avm1Interpreter::GetMemberOf(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name,
                                       int32_t payloadOffset) {
    if (name.IsNumber()) {
        if (auto* array = dynamic_cast<Avm1Array*>(object.AsObject())) {
            int32_t index = -1;
            if (Avm1Value::ToArrayIndex(name.GetNumber(), index) && array->HasElement(index))
                return array->GetAt(index);
        }
    }
    const std::u16string text = Avm1Value::ToString(name, context_);
    if (object.IsObject()) {
        Avm1Value value;
        if (object.AsObject()->TryGetCachePath(text, context_, value)) return value;
    }
    if (object.IsNull() && lastNullCode_ && frame && lastNullCode_.get() == frame->code.get() && lastNullOffset_ >= 0) {
        // GetVariable x (null), Push 'y', GetMember: the player names both in a warning.
        const std::vector<uint8_t>& bytes = *lastNullCode_;
        const int64_t p = lastNullOffset_;
        const int64_t start = static_cast<int64_t>(payloadOffset) - 1;
        const int64_t size = static_cast<int64_t>(bytes.size());
        if (p + 2 < size && start >= 0 && start < size && bytes[static_cast<size_t>(p)] == PushCode &&
            p + 3 + ReadPayloadU16(bytes, static_cast<int32_t>(p) + 1) == start) {
            ReportPlayerWarning(u"Warning: '" + lastNullName_ + u"' has no property '" + text + u"'");
            lastNullCode_.reset();
        }
    }
    return GetValueMember(object, text);
}

void Avm1Interpreter::SetMemberOf(const Avm1Value& object, const Avm1Value& name, const Avm1Value& value) {
    const std::u16string text = Avm1Value::ToString(name, context_);
    if (object.IsObject() && object.AsObject()->TrySetFast(text, value, context_)) return;
    // Undefined, null and primitives take the write on a throw-away object.
    ToObjectOrBlank(object)->SetMember(text, value, context_);
}

Avm1Value Avm1Interpreter::GetMemberCached(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name,
                                           int32_t payloadOffset, Avm1Object::MemberCache* cache) {
    if (!cache || cache->disabled || !name.IsString() || name.IsRope() || !object.IsObject())
        return GetMemberOf(frame, object, name, payloadOffset);
    Avm1Object* receiver = object.AsObject();
    const std::u16string& text = name.AsString();
    Avm1Value value;
    bool own = false;
    if (cache->TryGet(receiver, text, context_, value, own)) return value;
    value = GetMemberOf(frame, object, name, payloadOffset);
    cache->FillGet(receiver, text, context_, 2);
    return value;
}

void Avm1Interpreter::SetMemberCached(const Avm1Value& object, const Avm1Value& name, const Avm1Value& value,
                                      Avm1Object::MemberCache* cache) {
    if (!cache || cache->disabled || !name.IsString() || name.IsRope() || !object.IsObject()) {
        SetMemberOf(object, name, value);
        return;
    }
    Avm1Object* receiver = object.AsObject();
    const std::u16string& text = name.AsString();
    if (cache->TrySet(receiver, text, value, context_)) return;
    SetMemberOf(object, name, value);
    cache->FillSet(receiver, text, context_);
}

// ---- display properties by index ----

int32_t Avm1Interpreter::ToPropertyIndex(double number) noexcept {
    if (!std::isfinite(number) || number <= -1.0 || number > 2147483647.0) return -1;
    return static_cast<int32_t>(std::trunc(number));
}

Avm1Value Avm1Interpreter::GetPropertyAction(Avm1Frame* frame, const Avm1Value& target, double number) {
    const int32_t index = ToPropertyIndex(number);
    Avm1Value value = GetPropertyByIndex(frame, target, index);
    if (FrameVersion(frame) <= 4 && index == RotationIndex && value.IsNumber()) {
        // SWF 4 players report a clip squashed to zero width as turned a quarter.
        DisplayObject* object =
            ResolveTargetFrom(GetPropertyBaseClip(frame), target, frame && frame->targetClip != nullptr);
        if (object && object->GetMatrix().a == 0.0f && object->GetMatrix().b == 0.0f) value = Avm1Value::FromNumber(90);
    }
    return value;
}

Avm1Value Avm1Interpreter::GetPropertyValue(Avm1Frame* frame, const Avm1Value& target, const Avm1Value& index) {
    return GetPropertyAction(frame, target, ToNumberOf(index));
}

void Avm1Interpreter::SetPropertyAction(Avm1Frame* frame, const Avm1Value& target, double number,
                                        const Avm1Value& valueArgument) {
    const int32_t index = ToPropertyIndex(number);
    Avm1Value value = valueArgument;
    if (FrameVersion(frame) <= 4) {
        if (value.IsObject()) {
            value = Avm1Value::Undefined();
            ReportPlayerWarning(u"Warning: Object is not a function");
        }
        if (index == NameIndex && value.IsBoolean()) value = Avm1Value::FromString(value.GetBoolean() ? u"true" : u"false");
        if (index == 2 || index == 3) {
            double scale = 0;
            if (!ToFixedScale(value, scale)) return;
            value = Avm1Value::FromNumber(scale);
        }
    }
    SetPropertyByIndex(frame, target, index, value);
}

void Avm1Interpreter::SetPropertyValue(Avm1Frame* frame, const Avm1Value& target, const Avm1Value& index,
                                       const Avm1Value& value) {
    SetPropertyAction(frame, target, ToNumberOf(index), value);
}

Avm1Value Avm1Interpreter::GetPropertyByIndex(Avm1Frame* frame, const Avm1Value& target, int32_t index) {
    DisplayObject* object = ResolveTargetFrom(GetPropertyBaseClip(frame), target, frame && frame->targetClip != nullptr);
    if (!object || !Avm1DisplayProperties::AcceptsProperties(object)) return Avm1Value::Undefined();
    if (index >= 0 && index < Avm1DisplayProperties::Count) return Avm1DisplayProperties::Get(object, index, context_);
    Warn("Display property " + std::to_string(index) + " is not readable in this build.");
    return Avm1Value::Undefined();
}

void Avm1Interpreter::SetPropertyByIndex(Avm1Frame* frame, const Avm1Value& target, int32_t index,
                                         const Avm1Value& value) {
    DisplayObject* object = ResolveTargetFrom(GetPropertyBaseClip(frame), target, frame && frame->targetClip != nullptr);
    const bool known = index >= 0 && index < Avm1DisplayProperties::Count;
    // A write that lands nowhere still converts its value, as the write would have.
    if (known && (!object || Avm1DisplayProperties::IsReadOnly(index)))
        Avm1DisplayProperties::CoerceIgnoredValue(index, value, context_);
    if (!object || !Avm1DisplayProperties::AcceptsProperties(object)) return;
    if (known) {
        Avm1DisplayProperties::Set(object, index, value, context_);
        return;
    }
    Warn("Display property " + std::to_string(index) + " is not writable in this build.");
}

// ---- enumeration and objects ----

std::vector<std::u16string> Avm1Interpreter::CollectEnumerableNames(Avm1Object* object) {
    std::vector<std::u16string> names;
    if (!object) return names;
    std::vector<Avm1Object*> chain;
    for (Avm1Object* at = object; at && std::find(chain.begin(), chain.end(), at) == chain.end();
         at = at->GetLookupPrototype(context_))
        chain.push_back(at);
    const bool ignoreCase = GetCurrentSwfVersion() < 7;
    const auto same = [ignoreCase](const std::u16string& a, const std::u16string& b) {
        return ignoreCase ? a.size() == b.size() && SwfCaseMapping::IgnoreCaseEqual::Equal(a, b) : a == b;
    };
    std::vector<std::u16string> own;
    for (size_t i = chain.size(); i-- > 0;) {
        own.clear();
        chain[i]->AppendEnumerableNames(own, context_);
        // A name the nearer object defines again is listed once, where the nearer object has it.
        if (i > 0) {
            std::erase_if(names, [&](const std::u16string& name) {
                return std::any_of(own.begin(), own.end(), [&](const std::u16string& mine) { return same(name, mine); });
            });
        } else {
            std::erase_if(names, [&](const std::u16string& name) { return object->HasOwnMember(name, context_); });
        }
        names.insert(names.end(), own.begin(), own.end());
    }
    return names;
}

void Avm1Interpreter::PushEnumeration(const Avm1Value& value) {
    state_->Push(Avm1Value::Undefined());
    if (!value.IsObject()) return;
    const std::vector<std::u16string> names = CollectEnumerableNames(value.AsObject());
    state_->Reserve(static_cast<int32_t>(std::min<size_t>(names.size(), 1u << 29)));
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it->empty()) {
            state_->Push(Avm1Value::EmptyString());
            continue;
        }
        auto found = enumerationNames_.find(*it);
        if (found == enumerationNames_.end()) {
            if (enumerationNames_.size() > MaxInternedNames) enumerationNames_.clear();
            found = enumerationNames_.emplace(*it, Avm1Value::FromString(*it)).first;
        }
        state_->Push(found->second);
    }
}

Avm1Object* Avm1Interpreter::ToObject(const Avm1Value& value) {
    if (value.IsObject()) return value.AsObject();
    const char16_t* className = nullptr;
    switch (value.Kind()) {
        case Avm1ValueKind::Boolean: className = u"Boolean"; break;
        case Avm1ValueKind::Number: className = u"Number"; break;
        case Avm1ValueKind::String: className = u"String"; break;
        default: return nullptr;
    }
    Avm1Object* global = context_->GetGlobalObject();
    Avm1Value constructor;
    if (!global || !global->TryGetMember(className, context_, constructor)) return nullptr;
    auto* function = dynamic_cast<Avm1Function*>(constructor.AsObject());
    if (!function) return nullptr;
    return function->Construct(context_, {value}).AsObject();
}

Avm1Object* Avm1Interpreter::ToObjectOrBlank(const Avm1Value& value) {
    if (Avm1Object* object = ToObject(value)) return object;
    return Avm1Object::Create();
}

Avm1Value Avm1Interpreter::GetValueMember(const Avm1Value& value, const std::u16string& name) {
    if (value.IsObject()) return value.AsObject()->GetMember(name, context_);
    if (value.IsString() && name.size() == 6 && SwfCaseMapping::IgnoreCaseEqual::Equal(name, u"length")) {
        // The shortcut holds only while String is the builtin class.
        Avm1Object* stringFunction = context_->GetStringFunction();
        Avm1Object* global = context_->GetGlobalObject();
        Avm1Value current;
        if (stringFunction && global && global->TryGetOwnValue(u"String", context_, current) &&
            current.AsObject() == stringFunction)
            return Avm1Value::FromNumber(Avm1Value::StringLength(value));
    }
    Avm1Object* object = ToObject(value);
    return object ? object->GetMember(name, context_) : Avm1Value::Undefined();
}
