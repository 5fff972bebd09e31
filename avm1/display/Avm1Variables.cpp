#include "avm1/display/Avm1Variables.h"

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/display/Avm1DisplayProperties.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/SwfCaseMapping.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace {

const char16_t* const CoercionTrace = u"Parameters of primitive types are no longer coerced into the required type - Object.";

int32_t VersionOf(Avm1Context* context, const Avm1ScriptFrame& frame) {
    return frame.swfVersion > 0 ? frame.swfVersion : context->GetSwfVersion();
}

bool HasNoMembers(Avm1Object* object) { return object->GetOwnMemberNames(nullptr).empty(); }

Avm1Object* TargetScriptObject(Avm1Context* context, const Avm1ScriptFrame& frame) {
    DisplayObject* target = frame.targetClip;
    if (!target) target = context->FindRoot(nullptr);
    return target ? context->WrapDisplayObject(target) : nullptr;
}

Avm1Object* EffectiveTargetObject(Avm1Context* context, const Avm1ScriptFrame& frame) {
    DisplayObject* target = Avm1TargetPaths::GetEffectiveTarget(context, frame);
    return target ? context->WrapDisplayObject(target) : nullptr;
}

}  // namespace

namespace Avm1Variables {

bool IsThisName(const Avm1ScriptFrame& frame, const std::u16string& name) {
    const int32_t version = frame.swfVersion;
    if (version < 5 || name.size() != 4) return false;
    if (version >= 7 || (version == 5 && frame.activation)) return name == u"this";
    return SwfCaseMapping::IgnoreCaseEqual::Equal(name, u"this");
}

bool SplitVariablePath(const std::u16string& name, std::u16string& target, std::u16string& variable) {
    const size_t at = name.find_last_of(u":.");
    if (at == std::u16string::npos) return false;
    target = name.substr(0, at);
    variable = name.substr(at + 1);
    return true;
}

LookupResult LookupVariable(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name) {
    LookupResult result;
    if (name.empty() || !context) return result;
    const int32_t version = VersionOf(context, frame);
    const size_t separator = version >= 5 ? name.find_last_of(u":.") : name.find_last_of(u':');
    if (separator != std::u16string::npos) {
        const std::u16string target = name.substr(0, separator);
        const std::u16string variable = name.substr(separator + 1);
        if (target.empty()) return result;
        for (auto it = frame.scopeChain.rbegin(); it != frame.scopeChain.rend(); ++it) {
            Avm1Object* holder = Avm1TargetPaths::ResolveScopePath(context, frame, *it, target, true, true);
            if (!holder) continue;
            Avm1Value value;
            const bool found = version < 5 && Avm1DisplayProperties::LookupIndex(variable) >= 0
                                   ? holder->TryGetOwnMember(variable, value, context)
                                   : holder->TryGetMember(variable, context, value);
            if (!found) continue;
            result.value = value;
            result.owner = Avm1Value::FromObject(holder);
            result.hasOwner = result.resolved = true;
            return result;
        }
        return result;
    }
    if (version >= 5 && name.find(u'/') != std::u16string::npos) {
        for (auto it = frame.scopeChain.rbegin(); it != frame.scopeChain.rend(); ++it) {
            Avm1Object* found = Avm1TargetPaths::ResolveScopePath(context, frame, *it, name, false, false);
            if (found && Avm1DisplayObjectWrapper::DisplayObjectOf(found)) {
                result.value = Avm1Value::FromObject(found);
                return result;
            }
        }
    }
    if (IsThisName(frame, name)) {
        result.value = frame.thisValue;
        Avm1Value parameter;
        if (frame.thisIsParameter && frame.activation && frame.activation->TryGetOwnVisibleValue(name, parameter, context))
            result.value = parameter;
        result.resolved = true;
        return result;
    }
    Avm1Object* global = context->GetGlobalObject();
    for (size_t i = frame.scopeChain.size(); i-- > 0;) {
        Avm1Object* entry = Avm1TargetPaths::RedirectStaleClipObject(context, &frame, frame.scopeChain[i]);
        if (!entry) continue;
        if (i == 0 && version < 6 && entry == global && SwfCaseMapping::IgnoreCaseEqual::Equal(name, u"_global")) continue;
        Avm1Value value;
        bool found = false;
        if (entry == frame.activation) {
            if (HasNoMembers(entry)) continue;
            found = entry->TryGetVariable(name, context, value);
        } else {
            found = entry->TryGetCachePath(name, context, value) || entry->TryGetMember(name, context, value);
        }
        if (found) {
            result.value = value;
            result.owner = Avm1Value::FromObject(entry);
            result.hasOwner = result.resolved = true;
            return result;
        }
        if (i == 1 && LookupTargetSpecialName(context, frame, name, version, value)) {
            result.value = value;
            result.owner = Avm1Value::FromObject(entry);
            result.hasOwner = result.resolved = result.pseudo = true;
            return result;
        }
    }
    return result;
}

bool LookupTargetSpecialName(Avm1Context* context, const Avm1ScriptFrame& frame, const std::u16string& name,
                             int32_t version, Avm1Value& value) {
    value = Avm1Value::Undefined();
    if (!context || version != context->GetSwfVersion()) return false;
    DisplayObject* target = Avm1TargetPaths::GetEffectiveTarget(context, frame);
    MovieClip* clip = target ? target->AsMovieClip() : nullptr;
    if (clip && clip->removed) {
        auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(context->WrapDisplayObject(clip));
        if (clipObject && clipObject->IsDetached()) target = context->FindRoot(nullptr);
    }
    return Avm1DisplayProperties::TryGetPseudoMember(target, name, context, value);
}

Avm1Value GetVariable(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name) {
    return LookupVariable(context, frame, name).value;
}

void SetVariable(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name, const Avm1Value& value) {
    if (name.empty() || !context) return;
    if (IsThisName(frame, name)) {
        frame.thisValue = value;
        return;
    }
    std::u16string target;
    std::u16string variable;
    if (SplitVariablePath(name, target, variable)) {
        for (auto it = frame.scopeChain.rbegin(); it != frame.scopeChain.rend(); ++it)
            if (Avm1Object* holder = Avm1TargetPaths::ResolveScopePath(context, frame, *it, target, true, true)) {
                holder->SetMember(variable, value, context);
                return;
            }
        return;
    }
    for (size_t i = frame.scopeChain.size(); i-- > 0;) {
        Avm1Object* entry = Avm1TargetPaths::RedirectStaleClipObject(context, &frame, frame.scopeChain[i]);
        if (!entry) continue;
        if (entry->TrySetFast(name, value, context)) return;
        const bool emptyActivation = entry == frame.activation && HasNoMembers(entry);
        if (!emptyActivation && entry->HasMember(name, context)) {
            if (entry->HasOwnMember(name, context) || entry->HasInheritedAccessor(name, context)) {
                entry->SetMember(name, value, context);
                return;
            }
            bool inheritedPlain = false;
            for (Avm1Object* at = entry->GetPrototype(); at && !inheritedPlain; at = at->GetPrototype())
                inheritedPlain = at->HasOwnMember(name, context);
            // Pseudo-members and children of a display object's wrapper do not take it;
            // its display properties (virtual members) do.
            const bool passOver = Avm1DisplayObjectWrapper::DisplayObjectOf(entry) != nullptr &&
                                  Avm1DisplayProperties::LookupIndex(name) < 0;
            if (!inheritedPlain && !passOver) {
                entry->SetMember(name, value, context);
                return;
            }
        }
        if (i == 1) {
            entry->SetMember(name, value, context);
            return;
        }
    }
    if (frame.scopeChain.size() < 2) {
        Avm1Object* holder = TargetScriptObject(context, frame);
        if (!holder) holder = context->GetGlobalObject();
        if (holder) holder->SetMember(name, value, context);
    }
}

Avm1Object* FindWithScopeOwner(Avm1ScriptFrame& frame, const std::u16string& name, Avm1Context* context) {
    int32_t remaining = frame.withDepth;
    for (auto it = frame.scopeChain.rbegin(); it != frame.scopeChain.rend() && remaining > 0; ++it, --remaining)
        if (*it && *it != frame.activation && (*it)->HasOwnMember(name, context)) return *it;
    return nullptr;
}

void DefineLocal(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name, const Avm1Value& value) {
    if (name.empty() || !context) return;
    std::u16string target;
    std::u16string variable;
    if (!frame.activation && SplitVariablePath(name, target, variable)) {
        SetVariable(context, frame, name, value);
        return;
    }
    Avm1Object* innermost = frame.scopeChain.empty() ? nullptr : frame.scopeChain.back();
    if (innermost && innermost != frame.activation && innermost->HasOwnMember(name, context)) {
        innermost->SetMember(name, value, context);
        return;
    }
    if (!frame.activation) {
        if (Avm1Object* owner = FindWithScopeOwner(frame, name, context)) {
            owner->SetMember(name, value, context);
            return;
        }
    } else {
        if (frame.activation->HasMember(name, context))
            frame.activation->SetMember(name, value, context);
        else
            frame.activation->SetOwnMember(name, value, context);
        return;
    }
    Avm1Object* holder = EffectiveTargetObject(context, frame);
    if (!holder) holder = context->GetGlobalObject();
    if (holder) holder->SetMember(name, value, context);
}

void DeclareLocal(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name) {
    if (name.empty() || !context) return;
    std::u16string target;
    std::u16string variable;
    if (!frame.activation && SplitVariablePath(name, target, variable)) {
        if (!LookupVariable(context, frame, name).resolved) SetVariable(context, frame, name, Avm1Value::Undefined());
        return;
    }
    Avm1Object* innermost = frame.scopeChain.empty() ? nullptr : frame.scopeChain.back();
    if (innermost && innermost != frame.activation && innermost->HasMember(name, context)) return;
    if (!frame.activation && FindWithScopeOwner(frame, name, context)) return;
    Avm1Object* holder = frame.activation;
    if (!holder) holder = EffectiveTargetObject(context, frame);
    if (!holder) holder = context->GetGlobalObject();
    if (holder && !holder->HasMember(name, context)) holder->SetOwnMember(name, Avm1Value::Undefined(), context);
}

bool DeleteVariable(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name) {
    if (name.empty() || !context) return false;
    std::u16string target;
    std::u16string variable;
    if (SplitVariablePath(name, target, variable)) {
        const Avm1Value holder = LookupVariable(context, frame, target).value;
        if (holder.IsObject()) return holder.AsObject()->DeleteMember(variable, context);
        if ((holder.IsBoolean() || holder.IsNumber() || holder.IsString()) && context->playerVersion >= 10 &&
            context->diagnostics)
            context->diagnostics->WriteTrace(CoercionTrace);
        return false;
    }
    for (auto it = frame.scopeChain.rbegin(); it != frame.scopeChain.rend(); ++it) {
        Avm1Object* entry = *it;
        if (!entry || !entry->HasOwnMember(name, context)) continue;
        if (entry == frame.activation && context->playerVersion > 9) return false;
        return entry->DeleteMember(name, context);
    }
    return false;
}

}  // namespace Avm1Variables
