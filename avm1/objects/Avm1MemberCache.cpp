// The inline member caches of decoded actions. A hit must give exactly what the general
// read or write would: every fill records only state the check on use compares again
// (class, exact name, shapes, prototype links, member versions), and anything a shape does
// not describe (accessors, watchers, version bits, special members) either keeps the cache
// out or is covered by the member version.

#include <cstdlib>
#include <cstring>

#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcTracer.h"

namespace {

constexpr int32_t GiveUpMisses = 16;
constexpr int32_t HitsPerMiss = 4;
const std::u16string ProtoMemberName = u"__proto__";

// Exact names and the shape contract hold from SWF 7 on; older code takes the general path.
bool CachesAllowed(Avm1Context* context) { return !context || context->GetSwfVersion() >= 7; }

int32_t VersionOf(Avm1Context* context) { return context ? context->GetSwfVersion() : -1; }

// Receivers whose reads and writes are the base object's: plain objects and activations.
bool IsPlainReceiver(const Avm1Object* object) {
    return object->IsCacheable() && !object->HasVirtualMembers() && !object->_isClipObject;
}

bool IsDisplayObjectLike(const Avm1Object* object) {
    return object->_isClipObject || object->IsNonClipDisplayObject() || object->IsPathReference();
}

}  // namespace

Avm1Object::MemberCache::MemberCache() noexcept : disabled(Enabled() ? 0 : 1) {}

bool Avm1Object::MemberCache::Enabled() noexcept {
    static const bool enabled = [] {
        const char* value = std::getenv("VORBELIN_AVM1_IC");
        return !(value && std::strcmp(value, "0") == 0);
    }();
    return enabled;
}

bool Avm1Object::MemberCache::NoteMiss() {
    ++misses;
    if (misses >= GiveUpMisses && hits < HitsPerMiss * misses) {
        disabled = 1;
        holder = middle = nullptr;
        writeShape = nullptr;
        kind = -1;
        return false;
    }
    return true;
}

void Avm1Object::MemberCache::FillGet(Avm1Object* receiver, const std::u16string& memberName, Avm1Context* context,
                                      int32_t depth) {
    if (disabled || !receiver || !CachesAllowed(context) || memberName == ProtoMemberName || !NoteMiss()) return;
    if (!IsPlainReceiver(receiver)) return;
    Avm1Object* r = receiver;
    if (!r->_accessors && !r->_versionFlags && !r->_hasSpecialMembers && r->_slotTable) {
        const int32_t own = r->_slotTable->FindSlot(memberName);
        if (own >= 0) {
            name = memberName;
            receiverClass = &typeid(*r);
            receiverShape = r->_slotTable->shape;
            holderShape = r->_slotTable->shape;
            middle = holder = nullptr;
            middleShape = nullptr;
            slot = own;
            kind = 0;
            return;
        }
    }
    if (depth == 0 || r->_accessors || r->_hasSpecialMembers || r->_protoRestricted) return;
    // A plain member the checks above refused (hidden by version bits, under an accessor).
    if (r->_slotTable && r->_slotTable->FindSlot(memberName) >= 0) return;
    Avm1Object* link = r->_proto;
    Avm1Object* between = nullptr;
    Avm1Object* found = nullptr;
    int32_t links = 1;
    for (; links <= depth; ++links) {
        if (!link || IsDisplayObjectLike(link) || link->_hasSpecialMembers) return;
        if (link->_slotTable && link->_slotTable->FindSlot(memberName) >= 0) {
            found = link;
            break;
        }
        if (link->_accessors || link->_protoRestricted || links == depth) return;
        between = link;
        link = link->_proto;
    }
    if (!found || found->HasOwnAccessor(memberName, context)) return;
    if (found->_versionFlags && !found->IsVisibleToVersion(memberName, context)) return;
    name = memberName;
    receiverClass = &typeid(*r);
    receiverShape = r->GetShape();
    middle = between;
    middleShape = between ? between->GetShape() : nullptr;
    holder = found;
    holderShape = found->_slotTable->shape;
    holderHasExtras = (found->_accessors || found->_versionFlags) ? 1 : 0;
    holderMemberVersion = found->_memberVersion;
    swfVersion = VersionOf(context);
    slot = found->_slotTable->FindSlot(memberName);
    kind = links;
}

bool Avm1Object::MemberCache::TryGet(Avm1Object* receiver, const std::u16string& memberName, Avm1Context* context,
                                     Avm1Value& value, bool& own) {
    if (kind < 0 || !receiver || &typeid(*receiver) != receiverClass || memberName != name || !CachesAllowed(context))
        return false;
    Avm1Object* r = receiver;
    if (kind == 0) {
        if (!r->_slotTable || r->_slotTable->shape != holderShape || r->_accessors || r->_versionFlags ||
            r->_hasSpecialMembers)
            return false;
        value = r->_slotTable->ValueAt(slot);
        own = true;
        ++hits;
        return true;
    }
    if (r->GetShape() != receiverShape || r->_accessors || r->_hasSpecialMembers || r->_protoRestricted) return false;
    Avm1Object* link = r->_proto;
    if (kind == 2) {
        if (!link || link != middle || link->GetShape() != middleShape || link->_accessors ||
            link->_hasSpecialMembers || link->_protoRestricted)
            return false;
        link = link->_proto;
    }
    if (!link || link != holder || !link->_slotTable || link->_slotTable->shape != holderShape ||
        link->_hasSpecialMembers)
        return false;
    if (link->_accessors || link->_versionFlags) {
        if (!holderHasExtras || link->_memberVersion != holderMemberVersion) return false;
        if (link->_versionFlags && VersionOf(context) != swfVersion) return false;
    }
    value = link->_slotTable->ValueAt(slot);
    own = false;
    ++hits;
    return true;
}

void Avm1Object::MemberCache::FillSet(Avm1Object* receiver, const std::u16string& memberName, Avm1Context* context) {
    if (disabled || !receiver || !NoteMiss() || !IsPlainReceiver(receiver) || !CachesAllowed(context)) return;
    Avm1Object* r = receiver;
    if (memberName == ProtoMemberName || r->_accessors || r->_watchers || r->_versionFlags || r->_arrayLike ||
        !r->_slotTable || r->_readOnly.ContainsExact(memberName))
        return;
    const int32_t found = r->_slotTable->FindSlot(memberName);
    if (found < 0) return;
    name = memberName;
    writeClass = &typeid(*r);
    writeShape = r->_slotTable->shape;
    writeSlot = found;
}

bool Avm1Object::MemberCache::TrySet(Avm1Object* receiver, const std::u16string& memberName, const Avm1Value& value,
                                     Avm1Context* context) {
    if (!writeShape || !receiver || &typeid(*receiver) != writeClass || memberName != name) return false;
    Avm1Object* r = receiver;
    if (!r->_slotTable || r->_slotTable->shape != writeShape || r->_accessors || r->_watchers || r->_versionFlags ||
        r->_arrayLike || !CachesAllowed(context) || r->_readOnly.ContainsExact(memberName) || !r->IsCacheable())
        return false;
    bool observed = false;
    if (context && r->_boundToText && context->onDisplayMemberSet) {
        context->onDisplayMemberSet(r, memberName, value);
        observed = true;
    }
    // The hook may have changed the object; the write then goes by name.
    if (observed || (value.IsObject() && dynamic_cast<Avm1Function*>(value.AsObject())))
        r->WritePlainMember(memberName, memberName, value);
    else
        r->_slotTable->ValueAt(writeSlot) = value;
    ++hits;
    return true;
}

void Avm1Object::MemberCache::Trace(GcTracer& tracer) const {
    tracer.Mark(receiverShape);
    tracer.Mark(middle);
    tracer.Mark(middleShape);
    tracer.Mark(holder);
    tracer.Mark(holderShape);
    tracer.Mark(writeShape);
    tracer.Mark(activationShape);
}
