// Variable lookups through variable sites. A site remembers which scope entry held a name
// and, for every entry above it, the objects (with their member versions and shapes) and
// clips (with their child-name versions) whose change could let that entry answer first.
// While all of them are unchanged the lookup goes straight to the entry that held the name;
// any doubt falls back to the full lookup, which refills the site.

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "display/movieclip/MovieClip.h"

namespace {

constexpr int32_t SiteGiveUpMisses = 16;
constexpr int32_t SiteHitsPerMiss = 8;
constexpr int32_t MaxRecordedPrototypes = 8;

bool IsActivation(const Avm1Object* object, const Avm1Frame* frame) {
    return object == frame->activation || dynamic_cast<const Avm1ActivationObject*>(object) != nullptr;
}

// No own member of any kind: the full lookup passes such an activation over.
bool HasNoOwnMembers(const Avm1Object* object) {
    return (!object->_slotTable || object->_slotTable->Count() == 0) && !object->_accessors && !object->_protoExplicit;
}

// Only plain slots and no prototype: its shape alone tells which names it lacks.
bool ShapeDescribesAll(const Avm1Object* object) {
    return !object->_accessors && !object->_protoExplicit && !object->_hasSpecialMembers && !object->_versionFlags &&
           !object->_proto;
}

// An activation the cached SetVariable may pass over: no members at all, or plain slots of
// the remembered shape (which lacks the name) and nothing a shape does not describe.
bool ActivationQualifies(const Avm1Object* object, const Avm1Shape* shape) {
    if (object->_accessors || object->_proto || object->_protoExplicit || object->_hasSpecialMembers) return false;
    if (!object->_slotTable || object->_slotTable->Count() == 0) return true;
    return !object->_versionFlags && !object->_hasSpecialMembers && object->_slotTable->shape == shape;
}

}  // namespace

void Avm1Interpreter::SetVariableCached(Avm1Frame* frame, const std::u16string& name, const Avm1Value& value,
                                        Avm1Object::MemberCache* cache) {
    if (!cache || cache->disabled) {
        SetVariable(frame, name, value);
        return;
    }
    const std::vector<Avm1Object*>& chain = frame->scopeChain;
    const int32_t count = static_cast<int32_t>(chain.size());
    if (cache->scopeIndex >= 0 && cache->scopeIndex < count && count == cache->scopeCount) {
        bool usable = true;
        for (int32_t i = count - 1; i > cache->scopeIndex && usable; --i) {
            Avm1Object* entry = chain[static_cast<size_t>(i)];
            usable = entry && entry == frame->activation && ActivationQualifies(entry, cache->activationShape);
        }
        Avm1Object* holder = chain[static_cast<size_t>(cache->scopeIndex)];
        if (usable && holder) holder = RedirectStaleClipObject(holder);
        if (usable && holder && cache->TrySet(holder, name, value, context_)) return;
    }
    SetVariable(frame, name, value);
    if (name.empty() || name.find_first_of(u":./") != std::u16string::npos ||
        Avm1Variables::IsThisName(ScriptFrameOf(frame), name)) {
        cache->disabled = 1;
        cache->scopeIndex = -1;
        cache->writeShape = nullptr;
        return;
    }
    if (count < 2) return;
    int32_t index = count - 1;
    Avm1Shape* passedShape = nullptr;
    while (index > 1) {
        Avm1Object* entry = chain[static_cast<size_t>(index)];
        if (!entry || entry != frame->activation || !entry->IsFreeName(name)) break;
        Avm1Shape* shape = entry->_slotTable && entry->_slotTable->Count() > 0 ? entry->_slotTable->shape : nullptr;
        if (!ActivationQualifies(entry, shape)) break;
        if (shape) passedShape = shape;
        --index;
    }
    Avm1Object* holder = chain[static_cast<size_t>(index)];
    if (holder) holder = RedirectStaleClipObject(holder);
    if (!holder) return;
    cache->FillSet(holder, name, context_);
    if (cache->writeShape && cache->name == name && holder->_slotTable && cache->writeShape == holder->_slotTable->shape &&
        cache->writeClass == &typeid(*holder)) {
        cache->scopeIndex = index;
        cache->scopeCount = count;
        cache->activationShape = passedShape;
    } else {
        cache->scopeIndex = -1;
    }
}

Avm1Value Avm1Interpreter::GetVariableCached(Avm1Frame* frame, const std::u16string& name, VariableSite* site) {
    return LookupVariableCached(frame, name, site).value;
}

Avm1Variables::LookupResult Avm1Interpreter::LookupVariableCached(Avm1Frame* frame, const std::u16string& name,
                                                                  VariableSite* site) {
    if (site->valid && site->context == context_ && site->frameSwfVersion == FrameVersion(frame) &&
        site->governingSwfVersion == context_->GetSwfVersion() && site->name == name) {
        Avm1Value value;
        Avm1Object* owner = nullptr;
        if (LookupThroughSite(frame, name, site, value, owner)) {
            ++site->hits;
            Avm1Variables::LookupResult result;
            result.value = value;
            if (owner) {
                result.owner = Avm1Value::FromObject(owner);
                result.hasOwner = result.resolved = true;
            }
            return result;
        }
    }
    Avm1ScriptFrame view = ScriptFrameOf(frame);
    Avm1Variables::LookupResult result = Avm1Variables::LookupVariable(context_, view, name);
    if (!site->disabled) {
        ++site->misses;
        if (site->misses >= SiteGiveUpMisses && site->hits < static_cast<int64_t>(SiteHitsPerMiss) * site->misses) {
            site->Invalidate();
            site->disabled = 1;
        } else {
            FillVariableSite(frame, name, result, site);
        }
    }
    return result;
}

void Avm1Interpreter::FillVariableSite(Avm1Frame* frame, const std::u16string& name,
                                       const Avm1Variables::LookupResult& result, VariableSite* site) {
    site->Invalidate();
    const int32_t governing = context_->GetSwfVersion();
    const int32_t version = FrameVersion(frame);
    if (governing < 7 || version < 7 || name.empty() || name == u"this" ||
        name.find_first_of(u":./") != std::u16string::npos)
        return;
    // Names of display properties and pseudo-members are cached only as the target's
    // pseudo-members, where no clip may stand above the target.
    const bool underscore = name[0] == u'_';
    if (underscore && !result.pseudo) return;
    const std::vector<Avm1Object*>& chain = frame->scopeChain;
    const int32_t count = static_cast<int32_t>(chain.size());
    int32_t found = -1;
    if (result.pseudo) {
        if (count < 2 || !chain[1] || IsActivation(chain[1], frame)) return;
        found = 0;
    } else if (result.hasOwner) {
        Avm1Object* owner = result.owner.AsObject();
        for (int32_t i = count - 1; i >= 0 && found < 0; --i)
            if (chain[static_cast<size_t>(i)] && RedirectStaleClipObject(chain[static_cast<size_t>(i)]) == owner)
                found = i;
        if (found < 0) return;
    } else if (result.resolved) {
        return;
    }
    std::vector<Avm1Object*> recorded;
    std::vector<int32_t> offsets;
    std::vector<VariableSite::Record> records;
    for (int32_t i = count - 1; i > found; --i) {
        Avm1Object* entry = chain[static_cast<size_t>(i)];
        offsets.push_back(static_cast<int32_t>(records.size()));
        if (entry && IsActivation(entry, frame)) {
            recorded.push_back(nullptr);
            continue;
        }
        if (!entry || RedirectStaleClipObject(entry) != entry || entry->_hasSpecialMembers || entry->_protoCyclic)
            return;
        VariableSite::Record record{entry, entry->GetMemberVersion(), entry->GetShape()};
        if (typeid(*entry) == typeid(Avm1MovieClipObject)) {
            if (underscore) return;
            auto* clipObject = static_cast<Avm1MovieClipObject*>(entry);
            MovieClip* clip = clipObject->ResolveClip();
            if (!clip || clip->removed || clip != clipObject->GetDisplayObject()) return;
            record.clip = clip;
            record.childVersion = clip->NameVersion();
            record.instanceVersion = clipObject->ChildInstanceVersion();
        } else if (typeid(*entry) != typeid(Avm1Object)) {
            return;
        }
        recorded.push_back(entry);
        records.push_back(record);
        int32_t links = 0;
        for (Avm1Object* link = entry->GetLookupPrototype(context_); link; link = link->GetLookupPrototype(context_)) {
            if (++links > MaxRecordedPrototypes || link->_hasSpecialMembers || link->_protoCyclic) return;
            records.push_back({link, link->GetMemberVersion(), link->GetShape()});
        }
    }
    offsets.push_back(static_cast<int32_t>(records.size()));
    site->context = context_;
    site->name = name;
    site->frameSwfVersion = version;
    site->governingSwfVersion = governing;
    site->foundIndex = found;
    site->pseudo = result.pseudo ? 1 : 0;
    site->clipPseudo = 0;
    site->recordedObjects = std::move(recorded);
    site->recordOffsets = std::move(offsets);
    site->records = std::move(records);
    site->valid = 1;
}

bool Avm1Interpreter::LookupThroughSite(Avm1Frame* frame, const std::u16string& name, VariableSite* site,
                                        Avm1Value& value, Avm1Object*& owner) {
    const std::vector<Avm1Object*>& chain = frame->scopeChain;
    const int32_t count = static_cast<int32_t>(chain.size());
    const int32_t found = site->foundIndex;
    const int32_t above = static_cast<int32_t>(site->recordedObjects.size());
    if (count != found + 1 + above) return false;
    owner = nullptr;
    for (int32_t j = 0; j < above; ++j) {
        Avm1Object* entry = chain[static_cast<size_t>(count - 1 - j)];
        Avm1Object* recorded = site->recordedObjects[static_cast<size_t>(j)];
        if (recorded) {
            if (entry != recorded) return false;
            const int32_t end = site->recordOffsets[static_cast<size_t>(j) + 1];
            for (int32_t r = site->recordOffsets[static_cast<size_t>(j)]; r < end; ++r) {
                const VariableSite::Record& record = site->records[static_cast<size_t>(r)];
                if (record.object->GetMemberVersion() != record.memberVersion ||
                    record.object->GetShape() != record.shape)
                    return false;
                if (record.clip) {
                    auto* clipObject = static_cast<Avm1MovieClipObject*>(record.object);
                    if (record.clip->removed || clipObject->GetDisplayObject() != record.clip ||
                        record.clip->NameVersion() != record.childVersion ||
                        clipObject->ChildInstanceVersion() != record.instanceVersion)
                        return false;
                }
            }
            continue;
        }
        if (!entry) return false;
        if (entry == frame->activation) {
            if (HasNoOwnMembers(entry)) continue;
            if (ShapeDescribesAll(entry) && entry->GetShape() == site->emptyActivationShape) continue;
            if (entry->TryGetVariable(name, context_, value)) {
                owner = entry;
                return true;
            }
            if (ShapeDescribesAll(entry)) site->emptyActivationShape = entry->GetShape();
            continue;
        }
        if (!dynamic_cast<Avm1ActivationObject*>(entry)) return false;
        Avm1Object* scope = RedirectStaleClipObject(entry);
        if (!scope) continue;
        if (scope->TryGetCachePath(name, context_, value) || scope->TryGetMember(name, context_, value)) {
            owner = scope;
            return true;
        }
    }
    if (site->pseudo) {
        Avm1Object* scope = count > 1 ? RedirectStaleClipObject(chain[1]) : nullptr;
        if (!scope) return false;
        const Avm1ScriptFrame view = ScriptFrameOf(frame);
        if (!Avm1Variables::LookupTargetSpecialName(context_, view, name, FrameVersion(frame), value)) return false;
        owner = scope;
        return true;
    }
    if (found < 0) {
        value = Avm1Value::Undefined();
        return true;
    }
    Avm1Object* scope = chain[static_cast<size_t>(found)] ? RedirectStaleClipObject(chain[static_cast<size_t>(found)])
                                                          : nullptr;
    if (!scope) return false;
    owner = scope;
    if (scope == frame->activation) return !HasNoOwnMembers(scope) && scope->TryGetVariable(name, context_, value);
    bool own = false;
    if (site->memberCache && site->memberCache->TryGet(scope, name, context_, value, own)) return true;
    if (scope->TryGetCachePath(name, context_, value)) {
        if (!site->memberCache) site->memberCache = std::make_unique<Avm1Object::MemberCache>();
        site->memberCache->FillGet(scope, name, context_, 0);
        return true;
    }
    return scope->TryGetMember(name, context_, value);
}
