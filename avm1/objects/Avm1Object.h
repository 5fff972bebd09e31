#pragma once
// The base of every AVM1 object: plain objects, arrays, functions, the script objects of
// display objects and the native-backed builtin instances. It holds the object's storage
// (plain members in shared shapes, accessor members, watchers, attribute sets, version bits,
// the prototype link) and answers the 29 virtual operations every subclass answers.
//
// Plain members live in Avm1SlotStorage; everything else a lookup can see (accessors,
// attributes, version bits, the prototype link) changes the member version, so a member
// cache holding a shape and a member version knows when its answer still holds. Names
// compare ignoring case while code older than SWF 7 runs; sets and tables are keyed by the
// form a member's name had when it was defined.
//
// Objects are created blank (Avm1Object::Create, or GcNew of a subclass) and given their
// prototype by their creator.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "avm1/objects/Avm1NameSet.h"
#include "avm1/objects/Avm1SlotStorage.h"
#include "avm1/values/Avm1Value.h"
#include "base/core/Dictionary.h"
#include "base/core/HashSet.h"
#include "base/gc/GcObject.h"

class Avm1Context;
class DisplayObject;

// A member defined with getter and setter functions (Object.addProperty).
struct Avm1Accessor {
    Avm1Object* getter = nullptr;
    Avm1Object* setter = nullptr;
    // The member's value before addProperty, then the last value written; what reads that
    // do not call the getter see.
    Avm1Value value{};
    // The re-entry key shared by the getter, the setter and the member's watcher.
    int32_t guardId = 0;
};

class Avm1Object : public GcObject {
public:
    // Attribute bits, as ASSetPropFlags numbers them.
    static constexpr uint32_t DontEnum = 1;
    static constexpr uint32_t DontDelete = 2;
    static constexpr uint32_t ReadOnly = 4;
    static constexpr uint32_t VersionBitsMask = 0x7FF8;
    // GetMember searches this many prototypes above the object; one more is a loop.
    static constexpr int32_t MaxPrototypeDepth = 256;

    // Object.watch: the callback runs before a write and its result is stored instead.
    struct Watcher {
        Avm1Object* callback = nullptr;
        Avm1Value userData{};
        // Used only while the watched name is no member; 0 until first needed.
        int32_t guardId = 0;
    };

    // The inline cache of one member-reading or member-writing action of decoded code: where
    // the last read found the member (an own slot, or a slot one or two prototypes up) and
    // which slot the last write overwrote, checked again on each use by class, name, shapes
    // and member versions. A failed check is a miss and the caller takes the general path.
    class MemberCache {
    public:
        MemberCache() noexcept;
        // False when VORBELIN_AVM1_IC is "0": every new cache starts disabled.
        static bool Enabled() noexcept;

        bool TryGet(Avm1Object* receiver, const std::u16string& name, Avm1Context* context, Avm1Value& value,
                    bool& own);
        // depth 2 lets the read follow up to two prototypes; 0 takes own members only.
        void FillGet(Avm1Object* receiver, const std::u16string& name, Avm1Context* context, int32_t depth);
        bool TrySet(Avm1Object* receiver, const std::u16string& name, const Avm1Value& value, Avm1Context* context);
        void FillSet(Avm1Object* receiver, const std::u16string& name, Avm1Context* context);
        // Counts a fill; gives up for good on a cache that misses far more than it hits.
        bool NoteMiss();
        void Trace(GcTracer& tracer) const;

        std::u16string name;
        const std::type_info* receiverClass = nullptr;
        Avm1Shape* receiverShape = nullptr;
        Avm1Object* middle = nullptr;
        Avm1Shape* middleShape = nullptr;
        Avm1Object* holder = nullptr;
        Avm1Shape* holderShape = nullptr;
        int32_t holderMemberVersion = 0;
        int32_t swfVersion = -1;
        uint8_t holderHasExtras = 0;
        int32_t slot = -1;
        // -1 empty, 0 own member, 1 or 2 the number of prototype links to the holder.
        int32_t kind = -1;
        const std::type_info* writeClass = nullptr;
        Avm1Shape* writeShape = nullptr;
        int32_t writeSlot = -1;
        // SetVariable: the scope that held the variable, the chain length and the shape of
        // the activation passed over above it.
        int32_t scopeIndex = -1;
        Avm1Shape* activationShape = nullptr;
        int32_t scopeCount = 0;
        int32_t hits = 0;
        int32_t misses = 0;
        uint8_t disabled = 0;
    };

    // A new re-entry key for accessors and watchers, unique in the process (the first is 1).
    static int32_t NewGuardId();

    // Called when a lookup finds a "__proto__" chain that leads back to itself; the
    // interpreter installs the handler that stops the running script.
    using PrototypeLoopHandler = void (*)(Avm1Context* context);
    static PrototypeLoopHandler prototypeLoopHandler;
    static constexpr const char* PrototypeLoopMessage =
        "A property lookup looped through a __proto__ chain that leads back to itself.";

    // A new plain object registered with the heap, without prototype.
    static Avm1Object* Create();
    // The index a member name stands for as array-like objects read it: leading white space,
    // one sign, digits (wrapping in 32 bits), then anything else when allowTrailing is set.
    static bool ParseIndexName(const std::u16string& name, bool allowTrailing, int32_t& index);
    // The names a for-in loop over the object visits: its own enumerable names first, then
    // those of its prototypes, each name once (the nearest owner wins); a looping chain ends.
    static std::vector<std::u16string> ForInNames(Avm1Object* object, Avm1Context* context);

    Avm1Object() noexcept = default;
    ~Avm1Object() override;

    // ---- virtual operations, in slot order (0 is the destructor) ----
    void Trace(GcTracer& tracer) override;                                                  // 1
    // 2 is GcObject::Prefetch, which does nothing here.
    virtual std::u16string GetClassName() const;                                            // 3
    virtual bool IsBuiltinInstance() const noexcept { return _isBuiltinInstance; }          // 4
    virtual bool TryGetPrimitiveValue(Avm1Value& value) const;                              // 5
    virtual bool IsPathReference() const noexcept { return false; }                         // 6
    virtual bool IsNonClipDisplayObject() const noexcept { return false; }                  // 7
    // Called before a member is defined, watched or has its attributes changed.
    virtual void OnMemberAdded(const std::u16string& name, bool isNew, Avm1Context* context) {}  // 8
    // Array-like "length" upkeep.
    virtual void OnMemberWritten(const std::u16string& name, Avm1Context* context);          // 9
    virtual bool TryGetSpecialMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);  // 10
    // The full read: visible members along the prototype chain (at most 256 prototypes, and
    // no display object above the start), getters, then "__resolve"; undefined when nothing
    // answers. A getter's or handler's script exception passes out.
    virtual Avm1Value GetMember(const std::u16string& name, Avm1Context* context);          // 11
    // The read of method calls: the whole chain, getters, no "__resolve"; true also when a
    // member of the name exists but is hidden from the running version (value undefined).
    virtual bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);  // 12
    // The full write: the watcher first, then AssignMember.
    virtual void SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context);  // 13
    virtual void OnMemberAssigned(const std::u16string& name, Avm1Context* context) {}       // 14
    // Existence on the object or its chain, visibility ignored.
    virtual bool HasMember(const std::u16string& name, Avm1Context* context);               // 15
    // Own plain and accessor members ("__proto__" once it was set here).
    virtual bool HasOwnMember(const std::u16string& name, Avm1Context* context);            // 16
    // Deletes an own member unless it is DontDelete; true when something was deleted.
    virtual bool DeleteMember(const std::u16string& name, Avm1Context* context);            // 17
    // The member caches' read and write: only plain objects, SWF 7 and later, exact names.
    virtual bool TryGetCachePath(const std::u16string& name, Avm1Context* context, Avm1Value& value);  // 18
    virtual bool TrySetFast(const std::u16string& name, const Avm1Value& value, Avm1Context* context);  // 19
    // Every own member name ("__proto__" when set here, plain, accessor), attributes ignored.
    virtual std::vector<std::u16string> GetOwnMemberNames(Avm1Context* context);            // 20
    // The own for-in names, newest member first.
    virtual std::vector<std::u16string> GetEnumerableNames(Avm1Context* context);           // 21
    virtual void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context);  // 22
    virtual std::u16string ToString(Avm1Context* context);                                  // 23
    // Calls the object's "valueOf"; undefined without a context or a method.
    virtual Avm1Value ValueOf(Avm1Context* context);                                        // 24
    virtual Avm1Value ToPrimitive(Avm1Context* context);                                    // 25
    virtual std::u16string GetDefaultString();                                              // 26
    // True only when the object's dynamic class is Avm1Object itself.
    virtual bool IsCacheable() const noexcept;                                              // 27
    virtual bool HasVirtualMembers() const noexcept { return false; }                       // 28

    // The base for-in rule, shared with the subclasses' overrides.
    void CollectEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context);

    // ---- own members and lookups ----
    // "__proto__" when set here, else a visible own plain member.
    bool TryGetOwnMember(const std::u16string& name, Avm1Value& value, Avm1Context* context = nullptr) const;
    Avm1Value GetOwnMemberValue(const std::u16string& name, Avm1Context* context) const;
    // Own value: an accessor's stored value first (no getter runs), then a plain member;
    // visibility ignored.
    bool TryGetOwnValue(const std::u16string& name, Avm1Context* context, Avm1Value& value) const;
    // An accessor's stored value; else a plain member matched exactly (false when hidden);
    // else TryGetOwnMember.
    bool TryGetOwnVisibleValue(const std::u16string& name, Avm1Value& value, Avm1Context* context) const;
    // An own plain member by canonical name, visibility ignored.
    bool TryGetPlainValue(const std::u16string& name, Avm1Value& value, Avm1Context* context) const;
    bool TryGetOwnSlotValue(const std::u16string& name, Avm1Value& value, Avm1Context* context = nullptr) const {
        return TryGetPlainValue(name, value, context);
    }
    // An own plain member; `exists` tells that it exists, the result that it is also visible.
    bool TryGetPlainMember(const std::u16string& name, Avm1Context* context, bool& exists, Avm1Value& value) const;
    // The chain's stored values without getters, the version gate, limits or "__resolve".
    Avm1Value PeekMember(const std::u16string& name, Avm1Context* context);
    // The lookup of variables on a target object.
    bool TryGetVariable(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    // TryGetMember's walk started at the lookup prototype.
    bool TryGetInheritedMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    // `proto`, or null while a gated "__proto__" is hidden from the running version.
    Avm1Object* GetLookupPrototype(Avm1Context* context) const;
    // No member of that exact name.
    bool IsFreeName(const std::u16string& name) const;
    Avm1Accessor* FindAccessorInChain(const std::u16string& name);
    bool HasOwnAccessor(const std::u16string& name, Avm1Context* context) const;
    bool HasInheritedAccessor(const std::u16string& name, Avm1Context* context) const;
    bool IsAccessorMember(const std::u16string& name, Avm1Context* context) const { return HasOwnAccessor(name, context); }

    // ---- writes ----
    // The write without watchers: the member-write hook, ReadOnly, "__proto__", own
    // accessors, own plain members, setters along the chain, else a new own member.
    void AssignMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context);
    // Creates or overwrites an own plain member, or sets "__proto__"; no watcher, setter,
    // ReadOnly test or chain.
    void SetOwnMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context = nullptr);
    // For builtins: an own accessor's stored value or an own plain member, honouring
    // ReadOnly; creates the member when absent.
    void WriteOwnValue(const std::u16string& name, const Avm1Value& value, Avm1Context* context);
    // SetMember's fast form for the member caches: false, and nothing changes, unless a
    // plain write of an existing exact member needs no other rule.
    bool TryWriteFast(const std::u16string& name, const Avm1Value& value, Avm1Context* context);
    // The effect of writing "length" on an array-like object.
    void TruncateArrayLike(const Avm1Value& value, Avm1Context* context);
    // Object.addProperty: an own accessor member (a plain member of the name stays beneath).
    void DefineAccessor(const std::u16string& name, Avm1Object* getter, Avm1Object* setter,
                        Avm1Context* context = nullptr);
    // Object.watch / unwatch.
    bool Watch(const std::u16string& name, Avm1Object* callback, const Avm1Value& userData,
               Avm1Context* context = nullptr);
    bool Unwatch(const std::u16string& name, Avm1Context* context = nullptr);
    // Object.addProperty with script functions: when the name was no member yet, a watcher
    // of it runs once (old and new value undefined) and its result is the stored value.
    void DefineScriptAccessor(const std::u16string& name, Avm1Object* getter, Avm1Object* setter,
                              Avm1Context* context);
    // The re-entry key of a member: its accessor's, else a plain member's (made on first
    // use), else 0.
    int32_t GetGuardId(const std::u16string& name, Avm1Context* context);
    // The value to store after the watcher of the name ran (the new value without one).
    Avm1Value CallWatcher(const std::u16string& name, const Avm1Value& newValue, Avm1Context* context,
                          bool useGivenOld = false, const Avm1Value& givenOld = Avm1Value::Undefined());
    bool HasWatcher(const std::u16string& name, Avm1Context* context) const;
    // Every plain member in the order of the shape's index.
    std::vector<std::pair<std::u16string, Avm1Value>> ListPlainMembers() const;

    // ---- attributes and version visibility ----
    // ASSetPropFlags for one own member: clear bits first, then set bits (bit 1 DontEnum,
    // 2 DontDelete, 4 ReadOnly, 0x7FF8 version bits). Nothing for a member not own.
    void SetMemberAttributes(const std::u16string& name, uint32_t setBits, uint32_t clearBits,
                             Avm1Context* context);
    // The DontEnum, DontDelete and ReadOnly bits of a member.
    uint32_t GetMemberAttributes(const std::u16string& name, Avm1Context* context = nullptr) const;
    // Membership of a member in an attribute set: its canonical name exactly when it
    // exists, else the set's own rule.
    bool ContainsMember(const Avm1NameSet& set, const std::u16string& name, Avm1Context* context) const;
    void MarkDontEnum(const std::u16string& name, Avm1Context* context);
    void ChangeVersionBits(const std::u16string& name, uint32_t setBits, uint32_t clearBits);
    // Hides the member from movies older than the version (4 or less: from none).
    void SetMemberMinVersion(const std::u16string& name, int32_t version, Avm1Context* context);
    void DefineVersionedMember(const std::u16string& name, const Avm1Value& value, int32_t version,
                               Avm1Context* context);
    bool IsVisibleToVersion(const std::u16string& name, Avm1Context* context) const;
    // Moves the listed names the object has to the end of the definition order, in list
    // order, so for-in lists them first.
    void MoveMembersLast(const std::vector<std::u16string>& names);
    // The name under which a member is stored (its form when defined), when it exists.
    bool FindCanonicalMemberName(const std::u16string& name, Avm1Context* context, std::u16string& canonical) const;

    // ---- prototype ----
    // Sets "__proto__" to the object (null for none) and hides it from for-in and delete. A
    // prototype whose chain leads back here is not linked (`_protoCyclic`).
    void SetPrototype(Avm1Object* prototype);
    // Any value as "__proto__"; the DontEnum and DontDelete marks only when `hide` is set.
    void SetProtoValue(const Avm1Value& value, bool hide, Avm1Context* context);
    void SetPrototypeValue(const Avm1Value& value) { SetProtoValue(value, true, nullptr); }
    void ClearPrototype();
    // Every function hides its "__proto__" from SWF 5 and earlier until flags say otherwise.
    void MarkFunctionProto();
    Avm1Object* GetPrototype() const noexcept { return _proto; }
    const Avm1Value& GetPrototypeValue() const noexcept { return _protoValue; }

    // ---- native state ----
    void ReserveMembers(int32_t count);
    Avm1SlotStorage& EnsureSlots();
    Avm1Shape* GetShape() const noexcept { return _slotTable ? _slotTable->shape : Avm1Shape::Empty(); }
    void SetNativePayload(GcObject* payload);
    GcObject* GetNativePayload() const noexcept { return _nativePayload; }
    void SetNativePrimitive(const Avm1Value& value);
    void RetainObject(GcObject* object);
    // Undoes the native state a builtin's super-constructor call gave the object.
    void ResetNativeKind();
    // Eight numbers a builtin keeps in the object (ColorTransform's channels), all zero
    // when first asked for; their presence marks the object as holding them.
    double* GetNativeNumbers();
    bool HasNativeNumbers() const noexcept { return _nativeNumbers != nullptr; }
    void MarkBuiltinInstance() noexcept { _isBuiltinInstance = true; }
    void SetConstructorObject(GcObject* constructor) noexcept { _constructor = constructor; }
    GcObject* GetConstructorObject() const noexcept { return _constructor; }
    void SetForInHidden(std::vector<std::u16string> names) { _forInHidden = std::move(names); }
    void MakeArrayLike(Avm1Context* context);
    int32_t GetArrayLikeLength(Avm1Context* context) const;
    // Kept only when no list is recorded yet.
    void SetInterfaces(const std::vector<Avm1Object*>& interfaces);
    const std::vector<Avm1Object*>& GetInterfaces() const;
    // Frees the members (attributes, version bits and the prototype stay).
    void DropMembers();
    // Clears every member, attribute and the prototype, for reuse.
    void ResetMembers();

    // Calls the object's method `name` with no arguments and `this` = the object; undefined
    // when the context is null or the member is missing or no function.
    static Avm1Value CallMethod(Avm1Object* object, const std::u16string& name, Avm1Context* context);
    static Avm1Value CallMethodNoArgs(Avm1Object* object, Avm1Context* context, const std::u16string& name) {
        return CallMethod(object, name, context);
    }

    int32_t GetMemberVersion() const noexcept { return _memberVersion; }
    void BumpMemberVersion() noexcept { ++_memberVersion; }

    // Fields, in declaration order; owned parts are made on first need.
    std::unique_ptr<Avm1SlotStorage> _slotTable;
    std::unique_ptr<Dictionary<std::u16string, Avm1Accessor>> _accessors;
    std::unique_ptr<std::vector<std::u16string>> _accessorNames;
    std::unique_ptr<Dictionary<std::u16string, Watcher>> _watchers;
    std::unique_ptr<std::vector<std::u16string>> _watchNames;
    std::unique_ptr<Dictionary<std::u16string, int32_t>> _memberIds;
    Avm1NameSet _resolving;
    std::unique_ptr<std::vector<std::u16string>> _slotNames;
    std::unique_ptr<std::vector<std::u16string>> _memberOrder;
    Avm1NameSet _dontEnum;
    Avm1NameSet _readOnly;
    Avm1NameSet _dontDelete;
    std::unique_ptr<Dictionary<std::u16string, uint16_t>> _versionFlags;
    Avm1Object* _proto = nullptr;
    Avm1Value _protoValue{};
    bool _protoExplicit = false;
    bool _protoCyclic = false;
    int32_t _enumKey = 0;
    std::unique_ptr<std::vector<Avm1Object*>> _interfaces;
    std::unique_ptr<std::vector<GcObject*>> _retained;
    GcObject* _constructor = nullptr;
    bool _isBuiltinInstance = false;
    // 0 none, 1 array behaviour, 2 Date state, 3 wrapped primitive, 4 TextField.
    uint8_t _builtinKind = 0;
    std::vector<std::u16string> _forInHidden;
    // Member-model flag; the XML installer sets it on one object, and the code that gives
    // prototypes a "constructor" member skips objects that carry it.
    bool _memberModelFlag = false;
    struct PrimitiveRecord {
        Avm1Value value{};
        GcObject* reference = nullptr;
    };
    std::unique_ptr<PrimitiveRecord> _primitive;
    std::unique_ptr<std::array<double, 8>> _nativeNumbers;
    GcObject* _nativePayload = nullptr;
    bool _hasNativePayload = false;
    // Writes to "__proto__" are ignored.
    bool _protoLocked = false;
    bool _arrayLike = false;
    bool _isArrayObject = false;
    // Lookups consult TryGetSpecialMember.
    bool _hasSpecialMembers = false;
    bool _isClipObject = false;
    int32_t _memberVersion = 0;
    // Every member write is reported to the context's member-write hook.
    bool _boundToText = false;
    // Lookups follow the prototype only while "__proto__" is visible to the running version.
    bool _protoRestricted = false;
    bool _protoHiddenBeforeSwf6 = false;

protected:
    // The plain write shared by the others: function naming, the slot, version bits off.
    void WritePlainMember(const std::u16string& name, const std::u16string& canonical, const Avm1Value& value);
    // Sets the link to the value's object unless that would close a cycle.
    void RelinkProto(const Avm1Value& value);

    // Visible own members, for the subclasses' lookups: the stored "__proto__" (when
    // `protoExplicit` and visible), then an accessor (getter called with `origin`), then a
    // special member, then a plain member. `exists` tells that a hidden one exists.
    bool TryGetOwnMemberAt(const std::u16string& name, Avm1Object* origin, Avm1Context* context, Avm1Value& value,
                           bool& exists);
    bool TryGetMemberFrom(Avm1Object* origin, Avm1Object* start, const std::u16string& name, Avm1Context* context,
                          Avm1Value& value);

private:
    // The stored key of a plain or accessor member (a pointer that stays valid until the
    // object's members change), or null. Allocation-free from SWF 7 on.
    const std::u16string* FindPlainKey(const std::u16string& name, Avm1Context* context) const;
    const Avm1Accessor* FindOwnAccessor(const std::u16string& name, Avm1Context* context,
                                        const std::u16string** key = nullptr) const;
    Avm1Accessor* FindOwnAccessorMutable(const std::u16string& name, Avm1Context* context);
    const Watcher* FindWatcher(const std::u16string& name, Avm1Context* context, const std::u16string** key = nullptr) const;
    bool TryResolve(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    Avm1Value CallGetter(const Avm1Accessor& accessor, Avm1Object* origin, Avm1Context* context);
    void CallSetter(const Avm1Accessor& accessor, const Avm1Value& value, Avm1Context* context);
    void RemoveName(std::vector<std::u16string>* list, const std::u16string& name);
};
