#include "avm1/objects/Avm1Object.h"

#include <algorithm>
#include <atomic>
#include <typeinfo>

#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"

namespace {

const std::u16string ProtoName = u"__proto__";
const std::u16string ResolveName = u"__resolve";
const std::u16string ValueOfName = u"valueOf";
const std::u16string ToStringName = u"toString";

std::atomic<int32_t> NextMemberId{0};

// Names compare ignoring case while code older than SWF 7 runs.
bool IgnoresCase(Avm1Context* context) { return context && context->GetSwfVersion() < 7; }

bool NamesEqual(const std::u16string& a, const std::u16string& b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    return ignoreCase ? SwfCaseMapping::IgnoreCaseEqual::Equal(a, b) : a == b;
}

// The version bits that hide a member from the running SWF version.
uint32_t HiddenMaskFor(int32_t version) {
    if (version <= 4) return 0x7FF8;
    switch (version) {
        case 5: return 0x7480;
        case 6: return 0x7500;
        case 7: return 0x7000;
        case 8: return 0x6000;
        case 9: return 0x4000;
        default: return 0;
    }
}

}  // namespace

Avm1Object* Avm1Object::Create() { return GcNew<Avm1Object>(); }

// Owned parts go in the reverse order of their use: the primitive record first, the slot
// table last. Referenced managed objects belong to the heap.
Avm1Object::~Avm1Object() {
    _primitive.reset();
    _forInHidden.clear();
    _retained.reset();
    _versionFlags.reset();
    _dontDelete.Release();
    _readOnly.Release();
    _dontEnum.Release();
    _memberOrder.reset();
    _slotNames.reset();
    _resolving.reset();
    _memberIds.reset();
    _watchNames.reset();
    _watchers.reset();
    _accessorNames.reset();
    _accessors.reset();
    _slotTable.reset();
}

void Avm1Object::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    if (_slotTable) _slotTable->Trace(tracer);
    if (_accessors)
        for (const auto& [name, accessor] : *_accessors) {
            tracer.Mark(accessor.getter);
            tracer.Mark(accessor.setter);
            accessor.value.Trace(tracer);
        }
    if (_watchers)
        for (const auto& [name, watcher] : *_watchers) {
            tracer.Mark(watcher.callback);
            watcher.userData.Trace(tracer);
        }
    tracer.Mark(_proto);
    _protoValue.Trace(tracer);
    if (_retained) tracer.MarkAll(*_retained);
    tracer.Mark(_constructor);
    if (_primitive) {
        tracer.Mark(_primitive->reference);
        _primitive->value.Trace(tracer);
    }
    tracer.Mark(_nativePayload);
}

std::u16string Avm1Object::GetClassName() const { return u"Object"; }

bool Avm1Object::TryGetPrimitiveValue(Avm1Value& value) const {
    if (_isBuiltinInstance && _primitive) {
        value = _primitive->value;
        return true;
    }
    value = Avm1Value::Undefined();
    return false;
}

bool Avm1Object::IsCacheable() const noexcept { return typeid(*this) == typeid(Avm1Object); }

// ---- canonical names ----

bool Avm1Object::IsProtoName(const std::u16string& name, Avm1Context* context) const {
    return NamesEqual(name, ProtoName, IgnoresCase(context));
}

bool Avm1Object::FindOwnPlain(const std::u16string& name, Avm1Context* context, std::u16string& canonical) const {
    return Avm1SlotStorage::FindCanonicalName(_slotTable.get(), _slotNames.get(), name, context, canonical);
}

const Avm1Accessor* Avm1Object::FindOwnAccessor(const std::u16string& name, Avm1Context* context,
                                                std::u16string* canonical) const {
    if (!_accessors) return nullptr;
    if (!IgnoresCase(context)) {
        const Avm1Accessor* found = _accessors->FindValue(name);
        if (found && canonical) *canonical = name;
        return found;
    }
    // Before SWF 7 the definition-order list is searched first.
    if (_accessorNames)
        for (const std::u16string& candidate : *_accessorNames)
            if (NamesEqual(candidate, name, true))
                if (const Avm1Accessor* found = _accessors->FindValue(candidate)) {
                    if (canonical) *canonical = candidate;
                    return found;
                }
    return nullptr;
}

bool Avm1Object::FindCanonicalMemberName(const std::u16string& name, Avm1Context* context,
                                         std::u16string& canonical) const {
    if (_protoExplicit && IsProtoName(name, context)) {
        canonical = ProtoName;
        return true;
    }
    if (FindOwnPlain(name, context, canonical)) return true;
    if (FindOwnAccessor(name, context, &canonical)) return true;
    canonical.clear();
    return false;
}

bool Avm1Object::IsAccessorMember(const std::u16string& name, Avm1Context* context) const {
    return FindOwnAccessor(name, context) != nullptr;
}

Avm1SlotStorage& Avm1Object::EnsureSlots() {
    if (!_slotTable) _slotTable = std::make_unique<Avm1SlotStorage>();
    return *_slotTable;
}

void Avm1Object::ReserveMembers(int32_t count) {
    if (count <= 0 || _slotTable) return;
    _slotTable = std::make_unique<Avm1SlotStorage>(count);
    if (!_slotNames) _slotNames = std::make_unique<std::vector<std::u16string>>();
    if (!_memberOrder) _memberOrder = std::make_unique<std::vector<std::u16string>>();
    _slotNames->reserve(static_cast<size_t>(count));
    _memberOrder->reserve(static_cast<size_t>(count));
}

int32_t Avm1Object::GetMemberId(const std::u16string& name) {
    if (!_memberIds) _memberIds = std::make_unique<Dictionary<std::u16string, int32_t>>();
    if (const int32_t* id = _memberIds->FindValue(name)) return *id;
    const int32_t id = NextMemberId.fetch_add(1, std::memory_order_relaxed) + 1;
    _memberIds->Set(name, id);
    return id;
}

// ---- version visibility ----

void Avm1Object::ChangeVersionBits(const std::u16string& name, uint32_t setBits, uint32_t clearBits) {
    ++_memberVersion;
    uint32_t current = 0;
    const uint16_t* entry = _versionFlags ? _versionFlags->FindValue(name) : nullptr;
    if (entry) current = *entry;
    if (name == ProtoName) {
        _protoRestricted = true;
        if (!entry && _protoHiddenBeforeSwf6) current = 0x80;
        _protoHiddenBeforeSwf6 = false;
    }
    const uint32_t bits = (setBits | (current & ~clearBits)) & VersionBitsMask;
    if (bits != 0) {
        if (!_versionFlags) _versionFlags = std::make_unique<Dictionary<std::u16string, uint16_t>>();
        _versionFlags->Set(name, static_cast<uint16_t>(bits));
    } else if (_versionFlags) {
        _versionFlags->Remove(name);
    }
}

void Avm1Object::SetMemberMinVersion(const std::u16string& name, int32_t version, Avm1Context* context) {
    std::u16string key;
    if (!FindCanonicalMemberName(name, context, key)) return;
    ++_memberVersion;
    if (version >= 5) {
        if (key == ProtoName) {
            _protoRestricted = true;
            _protoHiddenBeforeSwf6 = false;
        }
        uint16_t bits = 0x4000;
        switch (version) {
            case 5: bits = 0x8; break;
            case 6: bits = 0x80; break;
            case 7: bits = 0x500; break;
            case 8: bits = 0x1000; break;
            case 9: bits = 0x2000; break;
            default: break;
        }
        if (!_versionFlags) _versionFlags = std::make_unique<Dictionary<std::u16string, uint16_t>>();
        _versionFlags->Set(key, bits);
    } else {
        if (_versionFlags) _versionFlags->Remove(key);
        if (key == ProtoName) _protoHiddenBeforeSwf6 = false;
    }
}

bool Avm1Object::IsVisibleToVersion(const std::u16string& name, Avm1Context* context) const {
    if (!context) return true;
    uint32_t bits = 0;
    const uint16_t* entry = _versionFlags ? _versionFlags->FindValue(name) : nullptr;
    if (entry) {
        bits = *entry;
    } else if (_protoHiddenBeforeSwf6 && name == ProtoName) {
        bits = 0x80;
    } else {
        return true;
    }
    return (bits & HiddenMaskFor(context->GetSwfVersion())) == 0;
}

// ---- prototype ----

Avm1Object* Avm1Object::NextInChain(Avm1Context* context) const {
    if (!_proto) return nullptr;
    if (_protoRestricted && !IsVisibleToVersion(ProtoName, context)) return nullptr;
    return _proto;
}

void Avm1Object::SetPrototype(Avm1Object* prototype) {
    ++_memberVersion;
    _protoValue = Avm1Value::FromObject(prototype);
    _protoCyclic = false;
    _proto = prototype;
    // A chain that leads back here would make every lookup endless.
    for (Avm1Object* at = prototype; at; at = at->_proto) {
        if (at == this) {
            _proto = nullptr;
            _protoCyclic = true;
            break;
        }
    }
    _dontEnum.Add(ProtoName, nullptr);
}

void Avm1Object::SetPrototypeValue(const Avm1Value& value) {
    if (value.IsObject()) {
        SetPrototype(value.AsObject());
        return;
    }
    ++_memberVersion;
    _proto = nullptr;
    _protoCyclic = false;
    _protoValue = value;
    _dontEnum.Add(ProtoName, nullptr);
}

void Avm1Object::ClearPrototype() {
    ++_memberVersion;
    _proto = nullptr;
    _protoValue = Avm1Value::Undefined();
    _protoExplicit = false;
    _protoCyclic = false;
    _dontEnum.Remove(ProtoName, nullptr);
    _readOnly.Remove(ProtoName, nullptr);
    _dontDelete.Remove(ProtoName, nullptr);
}

// ---- own members ----

bool Avm1Object::TryGetOwnMember(const std::u16string& name, Avm1Value& value, Avm1Context* context) const {
    if (IsProtoName(name, context)) {
        value = _protoValue;
        return _protoExplicit || !_protoValue.IsUndefined();
    }
    std::u16string canonical;
    if (_slotTable && FindOwnPlain(name, context, canonical)) return _slotTable->TryGetValue(canonical, value);
    value = Avm1Value::Undefined();
    return false;
}

bool Avm1Object::TryGetOwnValue(const std::u16string& name, Avm1Context* context, Avm1Value& value) const {
    if (const Avm1Accessor* accessor = FindOwnAccessor(name, context)) {
        value = accessor->value;
        return true;
    }
    return TryGetOwnMember(name, value, context);
}

bool Avm1Object::LookupOwnMember(Avm1Object* object, const std::u16string& name, Avm1Value& value,
                                 Avm1Context* context) {
    if (!object) {
        value = Avm1Value::Undefined();
        return false;
    }
    return object->TryGetOwnMember(name, value, context);
}

std::vector<std::pair<std::u16string, Avm1Value>> Avm1Object::ListPlainMembers() const {
    if (!_slotTable) return {};
    return _slotTable->ListMembers();
}

void Avm1Object::WritePlainMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    std::u16string canonical;
    const bool exists = FindOwnPlain(name, context, canonical);
    const std::u16string& key = exists ? canonical : name;
    // An anonymous function takes the name of the first member it is stored under.
    if (auto* function = dynamic_cast<Avm1Function*>(value.AsObject())) {
        if (function->name.empty()) function->name = key;
        function->holder = this;
    }
    if (exists) {
        _slotTable->Set(key, value);
    } else {
        OnMemberAdded(key, true, context);
        EnsureSlots().Set(key, value);
        if (!_slotNames) _slotNames = std::make_unique<std::vector<std::u16string>>();
        if (!_memberOrder) _memberOrder = std::make_unique<std::vector<std::u16string>>();
        _slotNames->push_back(key);
        _memberOrder->push_back(key);
        ++_memberVersion;
        OnMemberAssigned(key, context);
    }
    // A member that a movie writes is visible to every version.
    if (_versionFlags && _versionFlags->ContainsKey(key)) ChangeVersionBits(key, 0, VersionBitsMask);
}

void Avm1Object::SetOwnMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (IsProtoName(name, context)) {
        if (value.IsObject())
            SetPrototype(value.AsObject());
        else
            SetPrototypeValue(value);
        _protoExplicit = true;
        return;
    }
    WritePlainMember(name, value, context);
}

void Avm1Object::DefineAccessor(const std::u16string& name, Avm1Object* getter, Avm1Object* setter,
                                Avm1Context* context) {
    if (name.empty()) return;
    OnMemberAdded(name, true, context);
    std::u16string canonical;
    std::u16string key = name;
    if (FindOwnPlain(name, context, canonical)) {
        // The accessor replaces the plain member and keeps its place in the order.
        key = canonical;
        _slotTable->Remove(canonical);
        if (_slotNames) std::erase(*_slotNames, canonical);
    } else if (FindOwnAccessor(name, context, &canonical)) {
        key = canonical;
    } else {
        if (!_memberOrder) _memberOrder = std::make_unique<std::vector<std::u16string>>();
        _memberOrder->push_back(key);
    }
    if (!_accessors) _accessors = std::make_unique<Dictionary<std::u16string, Avm1Accessor>>();
    if (!_accessorNames) _accessorNames = std::make_unique<std::vector<std::u16string>>();
    if (!_accessors->ContainsKey(key)) _accessorNames->push_back(key);
    Avm1Accessor& accessor = _accessors->GetOrAddDefault(key);
    accessor.getter = getter;
    accessor.setter = setter;
    ++_memberVersion;
}

bool Avm1Object::Watch(const std::u16string& name, Avm1Object* callback, const Avm1Value& userData,
                       Avm1Context* context) {
    if (name.empty() || !dynamic_cast<Avm1Function*>(callback)) return false;
    std::u16string key;
    if (!FindCanonicalMemberName(name, context, key)) key = name;
    if (!_watchers) _watchers = std::make_unique<Dictionary<std::u16string, Watcher>>();
    if (!_watchNames) _watchNames = std::make_unique<std::vector<std::u16string>>();
    if (!_watchers->ContainsKey(key)) _watchNames->push_back(key);
    _watchers->Set(key, Watcher{callback, userData});
    return true;
}

bool Avm1Object::Unwatch(const std::u16string& name, Avm1Context* context) {
    if (!_watchers) return false;
    std::u16string key;
    if (!FindCanonicalMemberName(name, context, key)) key = name;
    if (!_watchers->Remove(key)) return false;
    if (_watchNames) std::erase(*_watchNames, key);
    return true;
}

void Avm1Object::RemoveFromOrder(const std::u16string& name) {
    if (_memberOrder) std::erase(*_memberOrder, name);
    if (_slotNames) std::erase(*_slotNames, name);
    if (_accessorNames) std::erase(*_accessorNames, name);
}

// ---- attributes ----

uint32_t Avm1Object::GetMemberAttributes(const std::u16string& name, Avm1Context* context) const {
    std::u16string key;
    if (!FindCanonicalMemberName(name, context, key)) key = name;
    uint32_t bits = 0;
    if (_dontEnum.ContainsExact(key)) bits |= DontEnum;
    if (_dontDelete.ContainsExact(key)) bits |= DontDelete;
    if (_readOnly.ContainsExact(key)) bits |= ReadOnly;
    return bits;
}

void Avm1Object::MarkDontEnum(const std::u16string& name, Avm1Context* context) {
    OnMemberAdded(name, false, context);
    std::u16string canonical;
    if (!FindCanonicalMemberName(name, context, canonical))
        _dontEnum.Add(name, context);
    else if (!canonical.empty() && !_dontEnum.ContainsExact(canonical))
        _dontEnum.Add(canonical, nullptr);
    ++_memberVersion;
}

void Avm1Object::SetMemberAttributes(const std::u16string& name, uint32_t setBits, uint32_t clearBits,
                                     Avm1Context* context) {
    if (name.empty() || !HasOwnMember(name, context)) return;
    OnMemberAdded(name, false, context);
    std::u16string key;
    if (IsProtoName(name, context))
        key = ProtoName;
    else if (!FindCanonicalMemberName(name, context, key))
        key = name;
    Avm1NameSet* sets[3] = {&_dontEnum, &_dontDelete, &_readOnly};
    const uint32_t bits[3] = {DontEnum, DontDelete, ReadOnly};
    for (int i = 0; i < 3; ++i) {
        if (clearBits & bits[i]) sets[i]->Remove(key, nullptr);
        if (setBits & bits[i]) sets[i]->Add(key, nullptr);
    }
    if ((setBits | clearBits) & DontEnum) ++_memberVersion;
    if ((setBits | clearBits) & VersionBitsMask) ChangeVersionBits(key, setBits, clearBits);
}

void Avm1Object::ReorderMembers(const std::vector<std::u16string>& names) {
    if (!_memberOrder) return;
    std::vector<std::u16string> rebuilt;
    rebuilt.reserve(_memberOrder->size());
    for (const std::u16string& name : *_memberOrder)
        if (std::find(names.begin(), names.end(), name) == names.end()) rebuilt.push_back(name);
    for (const std::u16string& name : names)
        if (std::find(_memberOrder->begin(), _memberOrder->end(), name) != _memberOrder->end() &&
            std::find(rebuilt.begin() + 0, rebuilt.end(), name) == rebuilt.end())
            rebuilt.push_back(name);
    *_memberOrder = std::move(rebuilt);
    ++_memberVersion;
}

// ---- lookup ----

bool Avm1Object::TryGetSpecialMember(const std::u16string&, Avm1Context*, Avm1Value& value) {
    value = Avm1Value::Undefined();
    return false;
}

Avm1Object* Avm1Object::FindAccessorOwner(const std::u16string& name, Avm1Context* context,
                                          const Avm1Accessor*& accessor) {
    int32_t depth = 0;
    for (Avm1Object* at = this; at && depth < MaxPrototypeDepth; at = at->NextInChain(context), ++depth) {
        std::u16string canonical;
        if (const Avm1Accessor* found = at->FindOwnAccessor(name, context, &canonical)) {
            if (at->IsVisibleToVersion(canonical, context)) {
                accessor = found;
                return at;
            }
        }
        if (at->FindOwnPlain(name, context, canonical) && at->IsVisibleToVersion(canonical, context)) return nullptr;
    }
    return nullptr;
}

bool Avm1Object::TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    if (IsProtoName(name, context)) {
        value = _protoValue;
        return !_protoValue.IsUndefined() && IsVisibleToVersion(ProtoName, context);
    }
    int32_t depth = 0;
    for (Avm1Object* at = this; at && depth < MaxPrototypeDepth; at = at->NextInChain(context), ++depth) {
        if (at->TryGetSpecialMember(name, context, value)) return true;
        std::u16string canonical;
        if (const Avm1Accessor* accessor = at->FindOwnAccessor(name, context, &canonical)) {
            if (at->IsVisibleToVersion(canonical, context)) {
                auto* getter = dynamic_cast<Avm1Function*>(accessor->getter);
                value = getter ? getter->InvokeAsScriptFrame(context, Avm1Value::FromObject(this), {})
                               : Avm1Value::Undefined();
                return true;
            }
        }
        if (at->_slotTable && at->FindOwnPlain(name, context, canonical) && at->IsVisibleToVersion(canonical, context))
            return at->_slotTable->TryGetValue(canonical, value);
    }
    if (TryResolve(name, context, value)) return true;
    value = Avm1Value::Undefined();
    return false;
}

bool Avm1Object::TryResolve(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    if (!context || NamesEqual(name, ResolveName, IgnoresCase(context))) return false;
    if (_resolving && _resolving->Contains(name)) return false;
    Avm1Value handler;
    if (!TryGetMember(ResolveName, context, handler)) return false;
    auto* function = dynamic_cast<Avm1Function*>(handler.AsObject());
    if (!function) return false;
    // A nested lookup of the same name inside the handler does not call it again.
    if (!_resolving) _resolving = std::make_shared<HashSet<std::u16string>>();
    _resolving->Add(name);
    try {
        value = function->InvokeAsScriptFrame(context, Avm1Value::FromObject(this), {Avm1Value::FromString(name)});
    } catch (...) {
        _resolving->Remove(name);
        throw;
    }
    _resolving->Remove(name);
    return true;
}

Avm1Value Avm1Object::GetMember(const std::u16string& name, Avm1Context* context) {
    Avm1Value value;
    TryGetMember(name, context, value);
    return value;
}

bool Avm1Object::HasOwnMember(const std::u16string& name, Avm1Context* context) {
    if (IsProtoName(name, context)) return _protoExplicit;
    std::u16string canonical;
    return FindOwnPlain(name, context, canonical) || FindOwnAccessor(name, context) != nullptr;
}

bool Avm1Object::HasMember(const std::u16string& name, Avm1Context* context) {
    if (IsProtoName(name, context)) return !_protoValue.IsUndefined();
    int32_t depth = 0;
    for (Avm1Object* at = this; at && depth < MaxPrototypeDepth; at = at->NextInChain(context), ++depth) {
        Avm1Value special;
        if (at->TryGetSpecialMember(name, context, special)) return true;
        std::u16string canonical;
        if (at->FindOwnAccessor(name, context, &canonical) && at->IsVisibleToVersion(canonical, context)) return true;
        if (at->FindOwnPlain(name, context, canonical) && at->IsVisibleToVersion(canonical, context)) return true;
    }
    return false;
}

// ---- assignment and deletion ----

void Avm1Object::OnMemberWritten(const std::u16string& name, Avm1Context*) {
    if (!_arrayLike || name.empty() || name.size() > 10) return;
    // An index member at or past the array-like length grows it.
    uint64_t index = 0;
    for (char16_t unit : name) {
        if (unit < u'0' || unit > u'9') return;
        index = index * 10 + (unit - u'0');
    }
    if (index > 2147483646) return;
    Avm1Value length;
    const double current = TryGetOwnMember(u"length", length) ? Avm1Value::ToNumber(length, nullptr) : 0.0;
    if (static_cast<double>(index) >= current)
        WritePlainMember(u"length", Avm1Value::FromNumber(static_cast<double>(index + 1)), nullptr);
}

void Avm1Object::SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (IsProtoName(name, context)) {
        if (_protoLocked && _protoExplicit) return;
        SetOwnMember(ProtoName, value, context);
        return;
    }
    Avm1Value stored = value;
    if (_watchers && context) {
        std::u16string key;
        if (!FindCanonicalMemberName(name, context, key)) key = name;
        if (const Watcher* watcher = _watchers->FindValue(key)) {
            const Watcher copy = *watcher;
            if (auto* callback = dynamic_cast<Avm1Function*>(copy.callback)) {
                Avm1Value old;
                TryGetMember(name, context, old);
                stored = callback->InvokeAsScriptFrame(context, Avm1Value::FromObject(this),
                                                       {Avm1Value::FromString(key), old, value, copy.userData});
            }
        }
    }
    const Avm1Accessor* accessor = nullptr;
    if (FindAccessorOwner(name, context, accessor) && accessor) {
        if (auto* setter = dynamic_cast<Avm1Function*>(accessor->setter))
            setter->InvokeAsScriptFrame(context, Avm1Value::FromObject(this), {stored});
        return;
    }
    std::u16string canonical;
    if (FindOwnPlain(name, context, canonical) && _readOnly.ContainsExact(canonical)) return;
    WritePlainMember(name, stored, context);
    OnMemberWritten(canonical.empty() ? name : canonical, context);
    if (_boundToText && context && context->onDisplayMemberSet) context->onDisplayMemberSet(this, name, stored);
}

bool Avm1Object::DeleteMember(const std::u16string& name, Avm1Context* context) {
    if (IsProtoName(name, context)) {
        if (!_protoExplicit || _dontDelete.ContainsExact(ProtoName)) return false;
        ClearPrototype();
        return true;
    }
    std::u16string key;
    if (!FindCanonicalMemberName(name, context, key)) return false;
    if (_dontDelete.ContainsExact(key)) return false;
    bool removed = false;
    if (_slotTable && _slotTable->Remove(key)) removed = true;
    if (_accessors && _accessors->Remove(key)) removed = true;
    if (!removed) return false;
    RemoveFromOrder(key);
    _dontEnum.Remove(key, nullptr);
    _readOnly.Remove(key, nullptr);
    if (_versionFlags) _versionFlags->Remove(key);
    ++_memberVersion;
    return true;
}

// ---- enumeration and conversion ----

std::vector<std::u16string> Avm1Object::GetOwnMemberNames(Avm1Context*) {
    return _memberOrder ? *_memberOrder : std::vector<std::u16string>{};
}

std::vector<std::u16string> Avm1Object::GetEnumerableNames(Avm1Context* context) {
    std::vector<std::u16string> names;
    AppendEnumerableNames(names, context);
    return names;
}

void Avm1Object::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    if (!_memberOrder) return;
    for (auto it = _memberOrder->rbegin(); it != _memberOrder->rend(); ++it) {
        const std::u16string& name = *it;
        if (_dontEnum.ContainsExact(name) || !IsVisibleToVersion(name, context)) continue;
        if (std::find(_forInHidden.begin(), _forInHidden.end(), name) != _forInHidden.end()) continue;
        names.push_back(name);
    }
}

std::u16string Avm1Object::GetDefaultString() { return u"[object " + GetClassName() + u"]"; }

std::u16string Avm1Object::ToString(Avm1Context* context) {
    if (context) {
        Avm1Value method;
        if (TryGetMember(ToStringName, context, method))
            if (auto* function = dynamic_cast<Avm1Function*>(method.AsObject())) {
                const Avm1Value result = function->InvokeAsScriptFrame(context, Avm1Value::FromObject(this), {});
                if (result.IsObject()) return result.AsObject() == this ? GetDefaultString() : result.AsObject()->GetDefaultString();
                return Avm1Value::ConvertToString(result, context);
            }
    }
    return GetDefaultString();
}

Avm1Value Avm1Object::ValueOf(Avm1Context* context) { return CallMethodNoArgs(this, context, ValueOfName); }

Avm1Value Avm1Object::ToPrimitive(Avm1Context* context) {
    const Avm1Value value = ValueOf(context);
    if (!value.IsObject()) return value;
    return Avm1Value::FromString(ToString(context));
}

Avm1Value Avm1Object::CallMethodNoArgs(Avm1Object* object, Avm1Context* context, const std::u16string& name) {
    if (!object || !context) return Avm1Value::Undefined();
    Avm1Value method;
    if (!object->TryGetMember(name, context, method)) return Avm1Value::Undefined();
    auto* function = dynamic_cast<Avm1Function*>(method.AsObject());
    if (!function) return Avm1Value::Undefined();
    return function->InvokeAsScriptFrame(context, Avm1Value::FromObject(object), {});
}

// ---- native state ----

void Avm1Object::SetNativePayload(GcObject* payload) {
    _nativePayload = payload;
    _hasNativePayload = true;
    _isBuiltinInstance = true;
}

void Avm1Object::SetNativePrimitive(const Avm1Value& value) {
    if (!_primitive) _primitive = std::make_unique<PrimitiveRecord>();
    _primitive->value = value;
    _isBuiltinInstance = true;
}

void Avm1Object::RetainObject(GcObject* object) {
    if (!object) return;
    if (!_retained) _retained = std::make_unique<std::vector<GcObject*>>();
    _retained->push_back(object);
}

void Avm1Object::ResetBuiltinState() {
    switch (_builtinKind) {
        case 1: _arrayLike = false; break;
        case 3: _primitive.reset(); break;
        default: break;  // the Date state lives with the Date builtins
    }
    _builtinKind = 0;
    if (!_isClipObject) _isBuiltinInstance = false;
}

void Avm1Object::MakeArrayLike(Avm1Context* context) {
    if (_arrayLike) return;
    _arrayLike = true;
    WritePlainMember(u"length", Avm1Value::FromNumber(0), context);
    SetMemberAttributes(u"length", DontEnum | DontDelete, 0, context);
}
