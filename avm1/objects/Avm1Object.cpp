#include "avm1/objects/Avm1Object.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <typeinfo>

#include "avm1/builtins/Avm1DateBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"

namespace {

const std::u16string ProtoName = u"__proto__";
const std::u16string ResolveName = u"__resolve";
const std::u16string ValueOfName = u"valueOf";
const std::u16string ToStringName = u"toString";
const std::u16string LengthName = u"length";
const std::u16string ConstructorName = u"constructor";
const std::u16string HiddenConstructorName = u"__constructor__";

// Names compare ignoring case while code older than SWF 7 runs.
bool IgnoresCase(Avm1Context* context) { return context && context->GetSwfVersion() < 7; }

bool NamesEqual(const std::u16string& a, const std::u16string& b, Avm1Context* context) {
    if (a.size() != b.size()) return false;
    return IgnoresCase(context) ? SwfCaseMapping::IgnoreCaseEqual::Equal(a, b) : a == b;
}

bool IsProtoName(const std::u16string& name, Avm1Context* context) {
    return name.size() == 9 && name[0] == u'_' && NamesEqual(name, ProtoName, context);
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

bool IsDisplayObject(const Avm1Object* object) {
    return object && (object->_isClipObject || object->IsNonClipDisplayObject());
}

void ReportPrototypeLoop(Avm1Context* context) {
    if (context && Avm1Object::prototypeLoopHandler) Avm1Object::prototypeLoopHandler(context);
}

bool IsSpace(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\f' || unit == u'\r';
}

}  // namespace

bool Avm1Object::ParseIndexName(const std::u16string& name, bool allowTrailing, int32_t& index) {
    size_t at = 0;
    while (at < name.size() && IsSpace(name[at])) ++at;
    if (at == name.size()) return false;
    int32_t sign = 1;
    if ((name[at] == u'-' || name[at] == u'+') && at + 1 < name.size()) {
        if (name[at] == u'-') sign = -1;
        ++at;
    }
    uint32_t value = 0;
    bool digits = false;
    for (; at < name.size(); ++at) {
        const char16_t unit = name[at];
        if (unit < u'0' || unit > u'9') {
            if (!allowTrailing || !digits) return false;
            break;
        }
        value = value * 10u + static_cast<uint32_t>(sign * (unit - u'0'));
        digits = true;
    }
    if (!digits) return false;
    index = static_cast<int32_t>(value);
    return true;
}

namespace {

// The de-duplication sets of for-in, reused while enumerations do not nest.
struct ScratchNameSets {
    HashSet<std::u16string, SwfCaseMapping::IgnoreCaseHash, SwfCaseMapping::IgnoreCaseEqual> ignoringCase;
    HashSet<std::u16string> exact;
    bool inUse = false;
};
thread_local ScratchNameSets Scratch;

class NameDeduplicator {
public:
    explicit NameDeduplicator(bool ignoreCase) : ignoreCase_(ignoreCase) {}
    ~NameDeduplicator() {
        if (!acquired_) return;
        if (owned_) {
            Scratch.inUse = false;
            if (ignoreCase_ ? Scratch.ignoringCase.Count() > 256 : Scratch.exact.Count() > 256) {
                if (ignoreCase_) Scratch.ignoringCase = {};
                else Scratch.exact = {};
            } else if (ignoreCase_) {
                Scratch.ignoringCase.Clear();
            } else {
                Scratch.exact.Clear();
            }
        }
    }
    NameDeduplicator(const NameDeduplicator&) = delete;
    NameDeduplicator& operator=(const NameDeduplicator&) = delete;

    // True when the name was not seen yet.
    bool Add(const std::u16string& name) {
        Acquire();
        return ignoreCase_ ? ignoring_->Add(name) : exact_->Add(name);
    }
    bool Contains(const std::u16string& name) {
        Acquire();
        return ignoreCase_ ? ignoring_->Contains(name) : exact_->Contains(name);
    }

private:
    void Acquire() {
        if (acquired_) return;
        acquired_ = true;
        if (!Scratch.inUse) {
            Scratch.inUse = true;
            owned_ = true;
            ignoring_ = &Scratch.ignoringCase;
            exact_ = &Scratch.exact;
        } else {
            ignoring_ = &freshIgnoring_;
            exact_ = &freshExact_;
        }
    }

    bool ignoreCase_;
    bool acquired_ = false;
    bool owned_ = false;
    HashSet<std::u16string, SwfCaseMapping::IgnoreCaseHash, SwfCaseMapping::IgnoreCaseEqual>* ignoring_ = nullptr;
    HashSet<std::u16string>* exact_ = nullptr;
    HashSet<std::u16string, SwfCaseMapping::IgnoreCaseHash, SwfCaseMapping::IgnoreCaseEqual> freshIgnoring_;
    HashSet<std::u16string> freshExact_;
};

const std::vector<Avm1Object*>& NoInterfaces() {
    static const std::vector<Avm1Object*> none;
    return none;
}

}  // namespace

Avm1Object::PrototypeLoopHandler Avm1Object::prototypeLoopHandler = nullptr;

Avm1Object* Avm1Object::Create() { return GcNew<Avm1Object>(); }

std::vector<std::u16string> Avm1Object::ForInNames(Avm1Object* object, Avm1Context* context) {
    std::vector<Avm1Object*> chain;
    for (Avm1Object* at = object; at && std::find(chain.begin(), chain.end(), at) == chain.end(); at = at->GetPrototype())
        chain.push_back(at);
    std::vector<std::u16string> names;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Avm1Object* owner = *it;
        std::erase_if(names, [owner, context](const std::u16string& name) { return owner->HasOwnMember(name, context); });
        for (std::u16string& name : owner->GetEnumerableNames(context)) names.push_back(std::move(name));
    }
    std::reverse(names.begin(), names.end());
    return names;
}

// Owned parts go in the reverse order of their use: the primitive record first, the slot
// table last. Referenced managed objects belong to the heap.
Avm1Object::~Avm1Object() {
    _primitive.reset();
    _forInHidden.clear();
    _retained.reset();
    _interfaces.reset();
    _versionFlags.reset();
    _dontDelete.Release();
    _readOnly.Release();
    _dontEnum.Release();
    _memberOrder.reset();
    _slotNames.reset();
    _resolving.Release();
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
    if (_interfaces) tracer.Mark(*_interfaces);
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

const std::u16string* Avm1Object::FindPlainKey(const std::u16string& name, Avm1Context* context) const {
    if (!_slotTable) return nullptr;
    if (!IgnoresCase(context)) return _slotTable->Contains(name) ? &name : nullptr;
    auto matches = [&name](const std::u16string& candidate) {
        return candidate.size() == name.size() && SwfCaseMapping::IgnoreCaseEqual::Equal(candidate, name);
    };
    if (_slotNames)
        for (const std::u16string& candidate : *_slotNames)
            if (matches(candidate) && _slotTable->Contains(candidate)) return &candidate;
    if (_slotTable->shape->slotCount == 0) return nullptr;
    for (const auto& [candidate, slot] : _slotTable->shape->GetSlotIndex())
        if (matches(candidate)) return &candidate;
    return nullptr;
}

const Avm1Accessor* Avm1Object::FindOwnAccessor(const std::u16string& name, Avm1Context* context,
                                                const std::u16string** key) const {
    if (!_accessors) return nullptr;
    if (!IgnoresCase(context)) {
        const Avm1Accessor* found = _accessors->FindValue(name);
        if (found && key) *key = &name;
        return found;
    }
    auto matches = [&name](const std::u16string& candidate) {
        return candidate.size() == name.size() && SwfCaseMapping::IgnoreCaseEqual::Equal(candidate, name);
    };
    // Before SWF 7 the definition order decides which of several spellings answers.
    if (_accessorNames)
        for (const std::u16string& candidate : *_accessorNames)
            if (matches(candidate))
                if (const Avm1Accessor* found = _accessors->FindValue(candidate)) {
                    if (key) *key = &candidate;
                    return found;
                }
    for (const auto& [candidate, accessor] : *_accessors)
        if (matches(candidate)) {
            if (key) *key = &candidate;
            return &accessor;
        }
    return nullptr;
}

Avm1Accessor* Avm1Object::FindOwnAccessorMutable(const std::u16string& name, Avm1Context* context) {
    return const_cast<Avm1Accessor*>(FindOwnAccessor(name, context));
}

const Avm1Object::Watcher* Avm1Object::FindWatcher(const std::u16string& name, Avm1Context* context,
                                                   const std::u16string** key) const {
    if (!_watchers) return nullptr;
    if (!IgnoresCase(context)) {
        const Watcher* found = _watchers->FindValue(name);
        if (found && key) *key = &name;
        return found;
    }
    if (_watchNames)
        for (const std::u16string& candidate : *_watchNames)
            if (NamesEqual(candidate, name, context))
                if (const Watcher* found = _watchers->FindValue(candidate)) {
                    if (key) *key = &candidate;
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
    const std::u16string* key = FindPlainKey(name, context);
    if (!key) FindOwnAccessor(name, context, &key);
    if (key) {
        canonical = *key;
        return true;
    }
    canonical.clear();
    return false;
}

bool Avm1Object::ContainsMember(const Avm1NameSet& set, const std::u16string& name, Avm1Context* context) const {
    if (set.IsEmpty()) return false;
    if (!IgnoresCase(context)) return set.ContainsExact(name);
    std::u16string canonical;
    if (FindCanonicalMemberName(name, context, canonical)) return set.ContainsExact(canonical);
    return set.ContainsName(name, context);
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

void Avm1Object::DefineVersionedMember(const std::u16string& name, const Avm1Value& value, int32_t version,
                                       Avm1Context* context) {
    SetOwnMember(name, value, context);
    SetMemberMinVersion(name, version, context);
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
        key = name;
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

void Avm1Object::MoveMembersLast(const std::vector<std::u16string>& names) {
    if (!_memberOrder) return;
    std::vector<std::u16string> rebuilt;
    rebuilt.reserve(_memberOrder->size());
    for (const std::u16string& name : *_memberOrder)
        if (std::find(names.begin(), names.end(), name) == names.end()) rebuilt.push_back(name);
    for (const std::u16string& name : names)
        if (std::find(_memberOrder->begin(), _memberOrder->end(), name) != _memberOrder->end() &&
            std::find(rebuilt.begin(), rebuilt.end(), name) == rebuilt.end())
            rebuilt.push_back(name);
    *_memberOrder = std::move(rebuilt);
}

// ---- prototype ----

Avm1Object* Avm1Object::GetLookupPrototype(Avm1Context* context) const {
    if (!_proto) return nullptr;
    if (_protoRestricted && !IsVisibleToVersion(ProtoName, context)) return nullptr;
    return _proto;
}

void Avm1Object::RelinkProto(const Avm1Value& value) {
    _protoValue = value;
    Avm1Object* target = value.AsObject();
    _protoCyclic = false;
    // A chain that leads back here would make every lookup endless.
    for (Avm1Object* at = target; at; at = at->_proto)
        if (at == this) {
            _protoCyclic = true;
            target = nullptr;
            break;
        }
    _proto = target;
    _protoExplicit = true;
    ++_memberVersion;
}

void Avm1Object::SetPrototype(Avm1Object* prototype) {
    RelinkProto(prototype ? Avm1Value::FromObject(prototype) : Avm1Value::Undefined());
    MarkDontEnum(ProtoName, nullptr);
    _dontDelete.Add(ProtoName, nullptr);
}

void Avm1Object::SetProtoValue(const Avm1Value& value, bool hide, Avm1Context* context) {
    RelinkProto(value);
    if (!hide) return;
    MarkDontEnum(ProtoName, context);
    _dontDelete.Add(ProtoName, nullptr);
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

void Avm1Object::MarkFunctionProto() {
    ++_memberVersion;
    _protoRestricted = true;
    _protoHiddenBeforeSwf6 = true;
}

// ---- own members ----

bool Avm1Object::TryGetOwnMember(const std::u16string& name, Avm1Value& value, Avm1Context* context) const {
    if (IsProtoName(name, context) && _protoExplicit) {
        value = _protoValue;
        return true;
    }
    if (const std::u16string* key = FindPlainKey(name, context); key && IsVisibleToVersion(*key, context))
        return _slotTable->TryGetValue(*key, value);
    value = Avm1Value::Undefined();
    return false;
}

Avm1Value Avm1Object::GetOwnMemberValue(const std::u16string& name, Avm1Context* context) const {
    Avm1Value value;
    TryGetOwnMember(name, value, context);
    return value;
}

bool Avm1Object::TryGetOwnValue(const std::u16string& name, Avm1Context* context, Avm1Value& value) const {
    if (const Avm1Accessor* accessor = FindOwnAccessor(name, context)) {
        value = accessor->value;
        return true;
    }
    return TryGetPlainValue(name, value, context);
}

bool Avm1Object::TryGetOwnVisibleValue(const std::u16string& name, Avm1Value& value, Avm1Context* context) const {
    if (const Avm1Accessor* accessor = FindOwnAccessor(name, context)) {
        value = accessor->value;
        return true;
    }
    if (_slotTable && _slotTable->Contains(name)) {
        if (!IsVisibleToVersion(name, context)) {
            value = Avm1Value::Undefined();
            return false;
        }
        return _slotTable->TryGetValue(name, value);
    }
    return TryGetOwnMember(name, value, context);
}

bool Avm1Object::TryGetPlainValue(const std::u16string& name, Avm1Value& value, Avm1Context* context) const {
    if (const std::u16string* key = FindPlainKey(name, context)) return _slotTable->TryGetValue(*key, value);
    value = Avm1Value::Undefined();
    return false;
}

bool Avm1Object::TryGetPlainMember(const std::u16string& name, Avm1Context* context, bool& exists,
                                   Avm1Value& value) const {
    exists = false;
    value = Avm1Value::Undefined();
    const std::u16string* key = FindPlainKey(name, context);
    if (!key) return false;
    exists = true;
    if (!IsVisibleToVersion(*key, context)) return false;
    return _slotTable->TryGetValue(*key, value);
}

std::vector<std::pair<std::u16string, Avm1Value>> Avm1Object::ListPlainMembers() const {
    if (!_slotTable) return {};
    return _slotTable->ListMembers();
}

bool Avm1Object::HasOwnAccessor(const std::u16string& name, Avm1Context* context) const {
    return FindOwnAccessor(name, context) != nullptr;
}

bool Avm1Object::HasInheritedAccessor(const std::u16string& name, Avm1Context* context) const {
    for (const Avm1Object* at = GetLookupPrototype(context); at; at = at->GetLookupPrototype(context)) {
        const std::u16string* key = nullptr;
        if (at->FindOwnAccessor(name, context, &key) && at->IsVisibleToVersion(*key, context)) return true;
    }
    return false;
}

Avm1Accessor* Avm1Object::FindAccessorInChain(const std::u16string& name) {
    for (Avm1Object* at = this; at; at = at->_proto)
        if (at->_accessors)
            if (Avm1Accessor* found = at->_accessors->FindValue(name)) return found;
    return nullptr;
}

bool Avm1Object::IsFreeName(const std::u16string& name) const {
    if (_hasSpecialMembers) return false;
    if (_slotTable && _slotTable->Contains(name)) return false;
    if (_accessors && _accessors->ContainsKey(name)) return false;
    return !(_protoExplicit && name == ProtoName);
}

// ---- lookup ----

bool Avm1Object::TryGetSpecialMember(const std::u16string&, Avm1Context*, Avm1Value& value) {
    value = Avm1Value::Undefined();
    return false;
}

namespace {

std::atomic<int32_t> guardCounter{0};

// A getter, setter or watcher call through the interpreter's re-entry guard; false when
// the guard refused it.
bool GuardedCall(Avm1Function* function, int32_t guardId, Avm1Object* self, const std::vector<Avm1Value>& arguments,
                 Avm1Context* context, Avm1Value& result) {
    const Avm1Value thisValue = self ? Avm1Value::FromObject(self) : Avm1Value::Null();
    if (context && context->interpreter)
        return context->interpreter->InvokeAccessor(function, guardId, thisValue, arguments, result);
    result = function->InvokeAsScriptFrame(context, thisValue, arguments);
    return true;
}

}  // namespace

int32_t Avm1Object::NewGuardId() { return ++guardCounter; }

Avm1Value Avm1Object::CallGetter(const Avm1Accessor& accessor, Avm1Object* origin, Avm1Context* context) {
    auto* getter = dynamic_cast<Avm1Function*>(accessor.getter);
    if (!getter) return Avm1Value::Undefined();
    // Copied: the getter may redefine the accessor while it runs.
    const Avm1Value stored = accessor.value;
    Avm1Value result;
    if (!GuardedCall(getter, accessor.guardId, origin, {}, context, result)) return stored;
    return result;
}

void Avm1Object::CallSetter(const Avm1Accessor& accessor, const Avm1Value& value, Avm1Context* context) {
    auto* setter = dynamic_cast<Avm1Function*>(accessor.setter);
    if (!setter) return;
    Avm1Value ignored;
    GuardedCall(setter, accessor.guardId, this, {value}, context, ignored);
}

int32_t Avm1Object::GetGuardId(const std::u16string& name, Avm1Context* context) {
    if (const Avm1Accessor* accessor = FindOwnAccessor(name, context)) return accessor->guardId;
    const std::u16string* plain = FindPlainKey(name, context);
    if (!plain) return 0;
    if (!_memberIds) _memberIds = std::make_unique<Dictionary<std::u16string, int32_t>>();
    if (const int32_t* id = _memberIds->FindValue(*plain)) return *id;
    const int32_t id = NewGuardId();
    _memberIds->Set(*plain, id);
    return id;
}

Avm1Value Avm1Object::GetMember(const std::u16string& name, Avm1Context* context) {
    Avm1Object* holder = this;
    Avm1Object* last = this;
    const bool protoName = IsProtoName(name, context);
    for (int32_t count = 1;; ++count) {
        if (!holder || (holder != this && IsDisplayObject(holder))) break;
        if (count > MaxPrototypeDepth + 1) {
            ReportPrototypeLoop(context);
            return Avm1Value::Undefined();
        }
        if (protoName && holder->_protoExplicit) {
            if (!holder->_protoRestricted || holder->IsVisibleToVersion(ProtoName, context)) return holder->_protoValue;
            return Avm1Value::Undefined();
        }
        const std::u16string* key = nullptr;
        if (const Avm1Accessor* accessor = holder->FindOwnAccessor(name, context, &key);
            accessor && holder->IsVisibleToVersion(*key, context))
            return CallGetter(*accessor, this, context);
        Avm1Value value;
        if (holder->_hasSpecialMembers && holder->TryGetSpecialMember(name, context, value)) return value;
        if (const std::u16string* plain = holder->FindPlainKey(name, context);
            plain && holder->IsVisibleToVersion(*plain, context))
            return holder->_slotTable->GetValue(*plain);
        last = holder;
        holder = holder->GetLookupPrototype(context);
    }
    if (!context) return Avm1Value::Undefined();
    if (last->_protoCyclic) {
        ReportPrototypeLoop(context);
        return Avm1Value::Undefined();
    }
    Avm1Value value;
    TryResolve(name, context, value);
    return value;
}

bool Avm1Object::TryResolve(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    value = Avm1Value::Undefined();
    if (!context || NamesEqual(name, ResolveName, context)) return false;
    Avm1Value handler;
    bool found = false;
    int32_t depth = 0;
    for (Avm1Object* at = this; at && depth <= MaxPrototypeDepth; at = at->GetLookupPrototype(context), ++depth) {
        const std::u16string* key = at->FindPlainKey(ResolveName, context);
        if (!key || !at->IsVisibleToVersion(*key, context)) continue;
        handler = at->_slotTable->GetValue(*key);
        if (handler.IsObject() && !IsDisplayObject(handler.AsObject())) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    // A handler asking for the same name again gets undefined instead of itself.
    if (!_resolving.Add(name, context)) return true;
    auto* function = dynamic_cast<Avm1Function*>(handler.AsObject());
    try {
        if (function) value = function->InvokeAsScriptFrame(context, Avm1Value::FromObject(this), {Avm1Value::FromString(name)});
    } catch (...) {
        _resolving.Remove(name, context);
        throw;
    }
    _resolving.Remove(name, context);
    return true;
}

bool Avm1Object::TryGetOwnMemberAt(const std::u16string& name, Avm1Object* origin, Avm1Context* context,
                                   Avm1Value& value, bool& exists) {
    exists = false;
    if (IsProtoName(name, context) && _protoExplicit) {
        exists = true;
        if (_protoRestricted && !IsVisibleToVersion(ProtoName, context)) return false;
        value = _protoValue;
        return true;
    }
    const std::u16string* key = nullptr;
    if (const Avm1Accessor* accessor = FindOwnAccessor(name, context, &key)) {
        if (IsVisibleToVersion(*key, context)) {
            value = CallGetter(*accessor, origin, context);
            return true;
        }
        exists = true;
    }
    if (_hasSpecialMembers && TryGetSpecialMember(name, context, value)) return true;
    if (const std::u16string* plain = FindPlainKey(name, context)) {
        if (IsVisibleToVersion(*plain, context)) {
            value = _slotTable->GetValue(*plain);
            return true;
        }
        exists = true;
    }
    return false;
}

bool Avm1Object::TryGetMemberFrom(Avm1Object* origin, Avm1Object* start, const std::u16string& name,
                                  Avm1Context* context, Avm1Value& value) {
    bool result = false;
    Avm1Object* holder = start;
    Avm1Object* last = start;
    while (holder) {
        bool exists = false;
        if (holder->TryGetOwnMemberAt(name, origin, context, value, exists)) return true;
        result = result || exists;
        last = holder;
        holder = holder->GetLookupPrototype(context);
    }
    if (!result && context && last && last->_protoCyclic) ReportPrototypeLoop(context);
    value = Avm1Value::Undefined();
    return result;
}

bool Avm1Object::TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    return TryGetMemberFrom(this, this, name, context, value);
}

bool Avm1Object::TryGetInheritedMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    Avm1Object* start = GetLookupPrototype(context);
    if (!start) {
        value = Avm1Value::Undefined();
        return false;
    }
    return TryGetMemberFrom(this, start, name, context, value);
}

bool Avm1Object::TryGetVariable(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    if (IsProtoName(name, context) && _protoExplicit) {
        value = _protoValue;
        return true;
    }
    bool exists = false;
    if (const std::u16string* plain = FindPlainKey(name, context)) {
        if (IsVisibleToVersion(*plain, context)) {
            value = _slotTable->GetValue(*plain);
            return true;
        }
        exists = true;
    }
    const std::u16string* key = nullptr;
    if (const Avm1Accessor* accessor = FindOwnAccessor(name, context, &key)) {
        if (IsVisibleToVersion(*key, context)) {
            value = CallGetter(*accessor, this, context);
            return true;
        }
        exists = true;
    }
    if (Avm1Object* prototype = GetLookupPrototype(context)) {
        if (TryGetMemberFrom(this, prototype, name, context, value)) return true;
    }
    value = Avm1Value::Undefined();
    return exists;
}

Avm1Value Avm1Object::PeekMember(const std::u16string& name, Avm1Context* context) {
    const bool protoName = IsProtoName(name, context);
    for (Avm1Object* at = this; at; at = at->_proto) {
        if (protoName && at->_protoExplicit) return at->_protoValue;
        const std::u16string* key = nullptr;
        if (const Avm1Accessor* accessor = at->FindOwnAccessor(name, context, &key);
            accessor && at->IsVisibleToVersion(*key, context))
            return accessor->value;
        Avm1Value value;
        if (at->_hasSpecialMembers && at->TryGetSpecialMember(name, context, value)) return value;
        if (const std::u16string* plain = at->FindPlainKey(name, context); plain && at->IsVisibleToVersion(*plain, context))
            return at->_slotTable->GetValue(*plain);
    }
    return Avm1Value::Undefined();
}

bool Avm1Object::HasOwnMember(const std::u16string& name, Avm1Context* context) {
    if (IsProtoName(name, context) && _protoExplicit) return true;
    return FindPlainKey(name, context) || FindOwnAccessor(name, context);
}

bool Avm1Object::HasMember(const std::u16string& name, Avm1Context* context) {
    const bool protoName = IsProtoName(name, context);
    for (Avm1Object* at = this; at; at = at->_proto) {
        if (protoName && at->_protoExplicit) return true;
        if (at->FindOwnAccessor(name, context)) return true;
        Avm1Value special;
        if (at->_hasSpecialMembers && at->TryGetSpecialMember(name, context, special)) return true;
        if (at->FindPlainKey(name, context)) return true;
    }
    return false;
}

bool Avm1Object::TryGetCachePath(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    value = Avm1Value::Undefined();
    if (!IsCacheable() || typeid(*this) != typeid(Avm1Object)) return false;
    if (!_slotTable || _accessors || (context && context->GetSwfVersion() < 7)) return false;
    if (IsProtoName(name, context)) return false;
    const int32_t slot = _slotTable->FindSlot(name);
    if (slot < 0 || (_versionFlags && !IsVisibleToVersion(name, context))) return false;
    value = _slotTable->ValueAt(slot);
    return true;
}

// ---- watchers and accessors ----

bool Avm1Object::HasWatcher(const std::u16string& name, Avm1Context* context) const {
    return FindWatcher(name, context) != nullptr;
}

Avm1Value Avm1Object::CallWatcher(const std::u16string& name, const Avm1Value& newValue, Avm1Context* context,
                                  bool useGivenOld, const Avm1Value& givenOld) {
    if (!context) return newValue;
    const std::u16string* key = nullptr;
    const Watcher* watcher = FindWatcher(name, context, &key);
    if (!watcher) return newValue;
    const Watcher copy = *watcher;
    const std::u16string keyCopy = *key;
    auto* callback = dynamic_cast<Avm1Function*>(copy.callback);
    if (!callback) return newValue;
    const Avm1Value oldValue = useGivenOld ? givenOld : PeekMember(name, context);
    int32_t guardId = GetGuardId(name, context);
    if (guardId == 0) {
        Watcher* own = _watchers ? _watchers->FindValue(keyCopy) : nullptr;
        if (own && own->guardId == 0) own->guardId = NewGuardId();
        guardId = own ? own->guardId : copy.guardId;
    }
    Avm1Value result;
    if (!GuardedCall(callback, guardId, this, {Avm1Value::FromString(keyCopy), oldValue, newValue, copy.userData},
                     context, result))
        return newValue;
    return result;
}

void Avm1Object::DefineScriptAccessor(const std::u16string& name, Avm1Object* getter, Avm1Object* setter,
                                      Avm1Context* context) {
    const bool existed = HasOwnMember(name, context);
    DefineAccessor(name, getter, setter, context);
    if (name.empty() || existed || !HasWatcher(name, context)) return;
    const Avm1Value stored = CallWatcher(name, Avm1Value::Undefined(), context, true, Avm1Value::Undefined());
    if (Avm1Accessor* accessor = FindOwnAccessorMutable(name, context)) accessor->value = stored;
}

void Avm1Object::DefineAccessor(const std::u16string& name, Avm1Object* getter, Avm1Object* setter,
                                Avm1Context* context) {
    if (name.empty()) return;
    OnMemberAdded(name, true, context);
    if (!_accessors) _accessors = std::make_unique<Dictionary<std::u16string, Avm1Accessor>>();
    const std::u16string* existing = nullptr;
    if (Avm1Accessor* accessor = const_cast<Avm1Accessor*>(FindOwnAccessor(name, context, &existing))) {
        accessor->getter = getter;
        accessor->setter = setter;
    } else {
        Avm1Accessor created{getter, setter, Avm1Value::Undefined(), 0};
        std::u16string key = name;
        if (!_accessorNames) _accessorNames = std::make_unique<std::vector<std::u16string>>();
        _accessorNames->push_back(key);
        // The plain member stays beneath; the accessor starts from its value and guard.
        if (const std::u16string* plain = FindPlainKey(name, context)) {
            created.value = _slotTable->GetValue(*plain);
            if (const int32_t* id = _memberIds ? _memberIds->FindValue(*plain) : nullptr) created.guardId = *id;
        } else {
            if (!_memberOrder) _memberOrder = std::make_unique<std::vector<std::u16string>>();
            _memberOrder->push_back(key);
        }
        if (created.guardId == 0) created.guardId = NewGuardId();
        _accessors->Set(key, created);
    }
    ++_memberVersion;
}

bool Avm1Object::Watch(const std::u16string& name, Avm1Object* callback, const Avm1Value& userData,
                       Avm1Context* context) {
    if (name.empty() || !dynamic_cast<Avm1Function*>(callback)) return false;
    OnMemberAdded(name, false, context);
    if (!_watchers) _watchers = std::make_unique<Dictionary<std::u16string, Watcher>>();
    if (!_watchNames) _watchNames = std::make_unique<std::vector<std::u16string>>();
    const std::u16string* existing = nullptr;
    std::u16string key = FindWatcher(name, context, &existing) ? *existing : name;
    if (!existing) _watchNames->push_back(key);
    _watchers->Set(key, Watcher{callback, userData});
    return true;
}

bool Avm1Object::Unwatch(const std::u16string& name, Avm1Context* context) {
    if (name.empty()) return false;
    const std::u16string* existing = nullptr;
    if (!FindWatcher(name, context, &existing)) return false;
    if (HasOwnAccessor(name, context)) return false;
    const std::u16string key = *existing;
    RemoveName(_watchNames.get(), key);
    return _watchers->Remove(key);
}

// ---- assignment and deletion ----

void Avm1Object::RemoveName(std::vector<std::u16string>* list, const std::u16string& name) {
    if (!list) return;
    const auto found = std::find(list->begin(), list->end(), name);
    if (found != list->end()) list->erase(found);
}

int32_t Avm1Object::GetArrayLikeLength(Avm1Context* context) const {
    Avm1Value length;
    if (!TryGetOwnValue(LengthName, context, length)) return 0;
    return Avm1Value::ToInt32(length, context);
}

void Avm1Object::OnMemberWritten(const std::u16string& name, Avm1Context* context) {
    if (!_arrayLike) return;
    int32_t index = 0;
    const bool allowTrailing = context && context->GetSwfVersion() <= 6;
    if (!ParseIndexName(name, allowTrailing, index) || index < 0) return;
    if (index >= GetArrayLikeLength(context))
        WriteOwnValue(LengthName, Avm1Value::FromNumber(static_cast<double>(index) + 1), context);
}

void Avm1Object::TruncateArrayLike(const Avm1Value& value, Avm1Context* context) {
    const int32_t length = Avm1Value::ToInt32(value, context);
    if (length >= GetArrayLikeLength(context)) return;
    const int32_t from = std::max(length, 0);
    for (const std::u16string& name : GetOwnMemberNames(context)) {
        int32_t index = 0;
        if (!ParseIndexName(name, false, index) || index < from) continue;
        const std::string text = std::to_string(index);
        if (name != std::u16string(text.begin(), text.end())) continue;
        DeleteMember(name, context);
    }
}

void Avm1Object::SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    const bool watched = context && FindWatcher(name, context);
    if (watched && !HasMember(name, context)) AssignMember(name, Avm1Value::Undefined(), context);
    Avm1Value stored = value;
    std::optional<Avm1ThrownException> held;
    if (watched) {
        try {
            stored = CallWatcher(name, value, context);
        } catch (const Avm1ThrownException& thrown) {
            stored = Avm1Value::Undefined();
            held.emplace(thrown);
        }
    }
    // A watcher that deleted the member drops the write.
    if (!(watched && !HasMember(name, context))) AssignMember(name, stored, context);
    if (held) throw *held;
}

void Avm1Object::AssignMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (context && _boundToText && context->onDisplayMemberSet) context->onDisplayMemberSet(this, name, value);
    OnMemberWritten(name, context);
    if (ContainsMember(_readOnly, name, context)) return;
    if (_arrayLike && NamesEqual(name, LengthName, context)) TruncateArrayLike(value, context);
    const bool protoName = IsProtoName(name, context);
    if (protoName && _protoExplicit) {
        if (!_protoLocked) RelinkProto(value);
        return;
    }
    if (Avm1Accessor* accessor = FindOwnAccessorMutable(name, context)) {
        const Avm1Accessor copy = *accessor;
        CallSetter(copy, value, context);
        if (Avm1Accessor* after = FindOwnAccessorMutable(name, context)) after->value = value;
        SetMemberMinVersion(name, 0, context);
        return;
    }
    if (const std::u16string* plain = FindPlainKey(name, context)) {
        // The stored key stays valid: overwriting a member never touches the names.
        const std::u16string& canonical = *plain;
        if (protoName) {
            RelinkProto(value);
            MarkDontEnum(ProtoName, context);
            _dontDelete.Add(ProtoName, nullptr);
            return;
        }
        const uint16_t* bits = _versionFlags ? _versionFlags->FindValue(canonical) : nullptr;
        if (context && context->GetSwfVersion() == 6 && bits) {
            const bool keep = (*bits & 0x400) != 0;
            WritePlainMember(name, canonical, value);
            if (keep) {
                _versionFlags->Set(canonical, uint16_t(0x400));
                ++_memberVersion;
            }
            return;
        }
        WritePlainMember(name, canonical, value);
        return;
    }
    // A setter along the chain takes the write; without one the member becomes own.
    const bool swf6 = context && context->GetSwfVersion() == 6;
    for (Avm1Object* holder = GetLookupPrototype(context); holder; holder = holder->GetLookupPrototype(context)) {
        const std::u16string* key = nullptr;
        const Avm1Accessor* accessor = holder->FindOwnAccessor(name, context, &key);
        if (!accessor) continue;
        if (swf6 && holder->_versionFlags) {
            const uint16_t* bits = holder->_versionFlags->FindValue(*key);
            if (bits && (*bits & 0x7000)) continue;
        } else if (!holder->IsVisibleToVersion(*key, context)) {
            continue;
        }
        const Avm1Accessor copy = *accessor;
        CallSetter(copy, value, context);
        return;
    }
    SetOwnMember(name, value, context);
}

void Avm1Object::SetOwnMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    OnMemberAdded(name, true, context);
    if (IsProtoName(name, context)) {
        RelinkProto(value);
        MarkDontEnum(ProtoName, context);
        _dontDelete.Add(ProtoName, nullptr);
        return;
    }
    if (const std::u16string* plain = FindPlainKey(name, context)) {
        // The stored key stays valid: overwriting a member never touches the names.
        const std::u16string& canonical = *plain;
        WritePlainMember(name, canonical, value);
        return;
    }
    if (!_slotNames) _slotNames = std::make_unique<std::vector<std::u16string>>();
    _slotNames->push_back(name);
    if (!(_accessors && FindOwnAccessor(name, context))) {
        if (!_memberOrder) _memberOrder = std::make_unique<std::vector<std::u16string>>();
        _memberOrder->push_back(name);
    }
    ++_memberVersion;
    WritePlainMember(name, name, value);
    OnMemberAssigned(name, context);
}

void Avm1Object::WritePlainMember(const std::u16string& name, const std::u16string& canonical, const Avm1Value& value) {
    // An anonymous function takes the name of the first member it is stored under.
    if (value.IsObject())
        if (auto* function = dynamic_cast<Avm1Function*>(value.AsObject())) {
            if (function->name.empty()) function->name = name;
            function->holder = this;
        }
    EnsureSlots().Set(canonical, value);
    // A member that has been written is visible to every version.
    if (_versionFlags && _versionFlags->Remove(canonical)) ++_memberVersion;
}

void Avm1Object::WriteOwnValue(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (Avm1Accessor* accessor = FindOwnAccessorMutable(name, context)) {
        if (!ContainsMember(_readOnly, name, context)) accessor->value = value;
        return;
    }
    if (const std::u16string* plain = FindPlainKey(name, context)) {
        if (ContainsMember(_readOnly, name, context)) return;
        // The stored key stays valid: overwriting a member never touches the names.
        const std::u16string& canonical = *plain;
        _slotTable->Set(canonical, value);
        if (_versionFlags && _versionFlags->Remove(canonical)) ++_memberVersion;
        return;
    }
    SetOwnMember(name, value, context);
}

bool Avm1Object::TryWriteFast(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (!_slotTable || _accessors || _watchers || _versionFlags || _arrayLike) return false;
    if (context && context->GetSwfVersion() < 7) return false;
    if (IsProtoName(name, context) || _readOnly.ContainsExact(name)) return false;
    const int32_t slot = _slotTable->FindSlot(name);
    if (slot < 0) return false;
    if (context && _boundToText && context->onDisplayMemberSet) context->onDisplayMemberSet(this, name, value);
    WritePlainMember(name, name, value);
    return true;
}

bool Avm1Object::TrySetFast(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (typeid(*this) != typeid(Avm1Object)) return false;
    return TryWriteFast(name, value, context);
}

bool Avm1Object::DeleteMember(const std::u16string& name, Avm1Context* context) {
    if (ContainsMember(_dontDelete, name, context)) return false;
    if (IsProtoName(name, context) && _protoExplicit) {
        ++_memberVersion;
        _proto = nullptr;
        _protoExplicit = false;
        _protoCyclic = false;
        _protoValue = Avm1Value::Undefined();
        _dontEnum.Remove(name, context);
        _readOnly.Remove(name, context);
        _dontDelete.Remove(name, context);
        return true;
    }
    bool removed = false;
    if (const std::u16string* plain = FindPlainKey(name, context)) {
        const std::u16string key = *plain;
        _slotTable->Remove(key);
        RemoveName(_slotNames.get(), key);
        if (!FindOwnAccessor(key, nullptr)) RemoveName(_memberOrder.get(), key);
        if (_memberIds) _memberIds->Remove(key);
        if (_versionFlags) _versionFlags->Remove(key);
        _dontEnum.Remove(key, nullptr);
        _readOnly.Remove(key, nullptr);
        _dontDelete.Remove(key, nullptr);
        removed = true;
    }
    const std::u16string* accessorKey = nullptr;
    if (FindOwnAccessor(name, context, &accessorKey)) {
        const std::u16string key = *accessorKey;
        _accessors->Remove(key);
        RemoveName(_accessorNames.get(), key);
        RemoveName(_memberOrder.get(), key);
        if (_versionFlags) _versionFlags->Remove(key);
        _dontEnum.Remove(key, nullptr);
        _readOnly.Remove(key, nullptr);
        _dontDelete.Remove(key, nullptr);
        removed = true;
    }
    if (removed) ++_memberVersion;
    return removed;
}

// ---- enumeration and conversion ----

std::vector<std::u16string> Avm1Object::GetOwnMemberNames(Avm1Context* context) {
    std::vector<std::u16string> names;
    NameDeduplicator seen(IgnoresCase(context));
    if (_protoExplicit && seen.Add(ProtoName)) names.push_back(ProtoName);
    if (_slotNames)
        for (const std::u16string& name : *_slotNames)
            if (seen.Add(name)) names.push_back(name);
    if (_accessors)
        for (const auto& [name, accessor] : *_accessors)
            if (seen.Add(name)) names.push_back(name);
    return names;
}

std::vector<std::u16string> Avm1Object::GetEnumerableNames(Avm1Context* context) {
    std::vector<std::u16string> names;
    AppendEnumerableNames(names, context);
    return names;
}

void Avm1Object::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    CollectEnumerableNames(names, context);
}

void Avm1Object::CollectEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    const bool skipConstructor = IsBuiltinInstance() && !dynamic_cast<Avm1Function*>(this) &&
                                 !IsNonClipDisplayObject() && !_isClipObject &&
                                 (!context || context->playerVersion >= 10);
    const bool exact = !context || context->GetSwfVersion() >= 7;
    const int32_t key = static_cast<int32_t>(static_cast<uint32_t>(_memberVersion) * 4u + (exact ? 2u : 0u) +
                                             (skipConstructor ? 1u : 0u) + 1u);
    if (_enumKey == key) return;
    bool protoPending = _protoExplicit && !skipConstructor && !ContainsMember(_dontEnum, ProtoName, context);
    const size_t before = names.size();
    NameDeduplicator seen(!exact && context && context->GetSwfVersion() <= 6);
    auto hidden = [&](const std::u16string& name) {
        if (std::find(_forInHidden.begin(), _forInHidden.end(), name) != _forInHidden.end()) return true;
        if (exact ? _dontEnum.ContainsExact(name) : ContainsMember(_dontEnum, name, context)) return true;
        return seen.Contains(name);
    };
    auto visit = [&](const std::vector<std::u16string>* list, bool constructorRules) {
        if (!list) return;
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            const std::u16string& name = *it;
            if (constructorRules && skipConstructor && name == HiddenConstructorName) continue;
            if (hidden(name)) continue;
            if (constructorRules && protoPending && name == ConstructorName) {
                if (seen.Add(ProtoName)) names.push_back(ProtoName);
                protoPending = false;
            }
            seen.Add(name);
            names.push_back(name);
        }
    };
    visit(_memberOrder.get(), true);
    visit(_slotNames.get(), true);
    visit(_accessorNames.get(), false);
    if (protoPending && seen.Add(ProtoName)) names.push_back(ProtoName);
    if (names.size() == before) _enumKey = key;
}

std::u16string Avm1Object::GetDefaultString() { return u"[object " + GetClassName() + u"]"; }

std::u16string Avm1Object::ToString(Avm1Context* context) {
    if (!context) return GetDefaultString();
    const Avm1Value result = CallMethod(this, ToStringName, context);
    if (result.IsString()) return result.AsString();
    return dynamic_cast<Avm1Function*>(this) ? u"[type Function]" : u"[type Object]";
}

Avm1Value Avm1Object::ValueOf(Avm1Context* context) { return CallMethod(this, ValueOfName, context); }

Avm1Value Avm1Object::ToPrimitive(Avm1Context* context) {
    double time = 0;
    if (context && typeid(*this) == typeid(Avm1Object) && context->GetSwfVersion() >= 6 &&
        Avm1DateBuiltins::TryGetTime(this, time)) {
        const Avm1Value text = CallMethod(this, ToStringName, context);
        return text.IsObject() ? Avm1Value::FromObject(this) : text;
    }
    const Avm1Value value = CallMethod(this, ValueOfName, context);
    if (!value.IsObject() || IsDisplayObject(value.AsObject())) return value;
    return Avm1Value::FromObject(this);
}

Avm1Value Avm1Object::CallMethod(Avm1Object* object, const std::u16string& name, Avm1Context* context) {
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

double* Avm1Object::GetNativeNumbers() {
    if (!_nativeNumbers) _nativeNumbers = std::make_unique<std::array<double, 8>>();
    return _nativeNumbers->data();
}

void Avm1Object::ResetNativeKind() {
    switch (_builtinKind) {
        case 1: _arrayLike = false; break;
        case 2: Avm1DateBuiltins::RemoveState(this); break;
        case 3: _primitive.reset(); break;
        default: break;
    }
    _builtinKind = 0;
    if (!_isClipObject) _isBuiltinInstance = false;
}

void Avm1Object::MakeArrayLike(Avm1Context* context) {
    if (_arrayLike) return;
    _arrayLike = true;
    WriteOwnValue(LengthName, Avm1Value::FromNumber(0), context);
    SetMemberAttributes(LengthName, DontEnum | DontDelete, 0, context);
}

void Avm1Object::SetInterfaces(const std::vector<Avm1Object*>& interfaces) {
    if (_interfaces) return;
    _interfaces = std::make_unique<std::vector<Avm1Object*>>();
    for (Avm1Object* entry : interfaces)
        if (entry) _interfaces->push_back(entry);
}

const std::vector<Avm1Object*>& Avm1Object::GetInterfaces() const { return _interfaces ? *_interfaces : NoInterfaces(); }

void Avm1Object::DropMembers() {
    ++_memberVersion;
    _slotTable.reset();
    _slotNames.reset();
    _memberOrder.reset();
    _accessors.reset();
    _accessorNames.reset();
    _watchers.reset();
    _watchNames.reset();
    _memberIds.reset();
}

void Avm1Object::ResetMembers() {
    ++_memberVersion;
    if (_slotTable) _slotTable->Reset();
    if (_slotNames) _slotNames->clear();
    _accessors.reset();
    _accessorNames.reset();
    _watchers.reset();
    _watchNames.reset();
    _memberIds.reset();
    _memberOrder.reset();
    _versionFlags.reset();
    _interfaces.reset();
    _dontEnum.Release();
    _readOnly.Release();
    _dontDelete.Release();
    _resolving.Release();
    _proto = nullptr;
    _protoValue = Avm1Value::Undefined();
    _protoExplicit = false;
    _protoCyclic = false;
    _constructor = nullptr;
}
