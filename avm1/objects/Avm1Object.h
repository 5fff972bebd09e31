#pragma once
// The base of every AVM1 object: plain objects, arrays, functions, the script objects of
// display objects and the native-backed builtin instances. It holds the object's storage
// (plain members, accessor members, watchers, attribute sets, version bits, the prototype
// link) and answers the 29 virtual operations every subclass answers.
//
// The member operations here are the member model's least form: plain members keep their
// definition order in one per-object table (the shared shapes come with the interpreter's
// member caches), names compare ignoring case while code older than SWF 7 runs, attribute
// sets are the copy-on-write name sets, and lookups follow the prototype chain with
// getters, "__proto__" and "__resolve".
//
// Objects are created blank (Avm1Object::Create, or GcNew of a subclass) and given their
// prototype by their creator.

#include <cstdint>
#include <memory>
#include <string>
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
    // What an own-value read answers without calling the getter.
    Avm1Value value{};
};

class Avm1Object : public GcObject {
public:
    // Attribute bits, as ASSetPropFlags numbers them.
    static constexpr uint32_t DontEnum = 1;
    static constexpr uint32_t DontDelete = 2;
    static constexpr uint32_t ReadOnly = 4;
    static constexpr uint32_t VersionBitsMask = 0x7FF8;
    // Chains longer than this are treated as cyclic and end the walk.
    static constexpr int32_t MaxPrototypeDepth = 256;

    // Object.watch: the callback runs before a write and its result is stored instead.
    struct Watcher {
        Avm1Object* callback = nullptr;
        Avm1Value userData{};
    };

    // A new plain object registered with the heap, without prototype.
    static Avm1Object* Create();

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
    virtual void OnMemberAdded(const std::u16string& name, bool isNew, Avm1Context* context) {}  // 8
    virtual void OnMemberWritten(const std::u16string& name, Avm1Context* context);          // 9
    virtual bool TryGetSpecialMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);  // 10
    // Member read along the prototype chain with getters, "__proto__" and "__resolve";
    // undefined when nothing answers. A getter's script exception passes out.
    virtual Avm1Value GetMember(const std::u16string& name, Avm1Context* context);          // 11
    virtual bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);  // 12
    // A watcher on the member runs first, then a setter found on the chain; otherwise an own
    // plain member is written (unless ReadOnly).
    virtual void SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context);  // 13
    virtual void OnMemberAssigned(const std::u16string& name, Avm1Context* context) {}       // 14
    virtual bool HasMember(const std::u16string& name, Avm1Context* context);               // 15
    // Own plain and accessor members ("__proto__" once it was assigned here).
    virtual bool HasOwnMember(const std::u16string& name, Avm1Context* context);            // 16
    // Deletes an own member unless it is DontDelete; true when it was deleted.
    virtual bool DeleteMember(const std::u16string& name, Avm1Context* context);            // 17
    // The inline-cache entry points; the least form refuses every request.
    virtual bool TryGetCachePath(const std::u16string& name, Avm1Context* context) { return false; }  // 18
    virtual bool TrySetFast(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
        return false;
    }                                                                                        // 19
    // Own member names in definition order (plain and accessor).
    virtual std::vector<std::u16string> GetOwnMemberNames(Avm1Context* context);            // 20
    // The own for-in names, newest member first, without DontEnum members, members hidden
    // from the running SWF version and the names of `_forInHidden`.
    virtual std::vector<std::u16string> GetEnumerableNames(Avm1Context* context);           // 21
    virtual void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context);  // 22
    virtual std::u16string ToString(Avm1Context* context);                                  // 23
    // Calls the object's "valueOf" with no arguments; undefined without a context or when
    // the member is missing or no function.
    virtual Avm1Value ValueOf(Avm1Context* context);                                        // 24
    virtual Avm1Value ToPrimitive(Avm1Context* context);                                    // 25
    virtual std::u16string GetDefaultString();                                              // 26
    // True only when the object's dynamic class is Avm1Object itself.
    virtual bool IsCacheable() const noexcept;                                              // 27
    virtual bool HasVirtualMembers() const noexcept { return false; }                       // 28

    // ---- own members ----
    // Own plain member ("__proto__" gives the stored link); accessors are not found.
    bool TryGetOwnMember(const std::u16string& name, Avm1Value& value, Avm1Context* context = nullptr) const;
    // Own value: accessor members first (their stored value, no getter runs), then plain.
    bool TryGetOwnValue(const std::u16string& name, Avm1Context* context, Avm1Value& value) const;
    // The stored value of an own plain member.
    bool TryGetOwnSlotValue(const std::u16string& name, Avm1Value& value, Avm1Context* context = nullptr) const {
        return TryGetOwnMember(name, value, context);
    }
    // Own-member lookup without the prototype chain.
    static bool LookupOwnMember(Avm1Object* object, const std::u16string& name, Avm1Value& value,
                                Avm1Context* context);
    // Creates or overwrites an own plain member; "__proto__" sets the link. A new name is
    // appended to the definition order; an unnamed function stored here takes the name and
    // records this object as its holder.
    void SetOwnMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context = nullptr);
    // Object.addProperty: an own accessor member (replacing a plain member of the name).
    void DefineAccessor(const std::u16string& name, Avm1Object* getter, Avm1Object* setter,
                        Avm1Context* context = nullptr);
    bool IsAccessorMember(const std::u16string& name, Avm1Context* context) const;
    // Object.watch / unwatch.
    bool Watch(const std::u16string& name, Avm1Object* callback, const Avm1Value& userData,
               Avm1Context* context = nullptr);
    bool Unwatch(const std::u16string& name, Avm1Context* context = nullptr);
    // Every plain member in definition order.
    std::vector<std::pair<std::u16string, Avm1Value>> ListPlainMembers() const;

    // ---- attributes and version visibility ----
    // ASSetPropFlags for one own member: clear bits first, then set bits (bit 1 DontEnum,
    // 2 DontDelete, 4 ReadOnly, 0x7FF8 version bits). Nothing for a member not own.
    void SetMemberAttributes(const std::u16string& name, uint32_t setBits, uint32_t clearBits,
                             Avm1Context* context);
    // The DontEnum, DontDelete and ReadOnly bits of a member (exact or canonical key).
    uint32_t GetMemberAttributes(const std::u16string& name, Avm1Context* context = nullptr) const;
    void MarkDontEnum(const std::u16string& name, Avm1Context* context);
    void ChangeVersionBits(const std::u16string& name, uint32_t setBits, uint32_t clearBits);
    // Hides the member from movies older than the version.
    void SetMemberMinVersion(const std::u16string& name, int32_t version, Avm1Context* context);
    bool IsVisibleToVersion(const std::u16string& name, Avm1Context* context) const;
    // Rebuilds the definition order as the names not listed followed by the listed names it
    // contains, in list order (exact names). Nothing without a definition order.
    void ReorderMembers(const std::vector<std::u16string>& names);
    // The name under which a member is stored (its form when defined), when it exists.
    bool FindCanonicalMemberName(const std::u16string& name, Avm1Context* context, std::u16string& canonical) const;

    // ---- prototype ----
    // Null clears the link. A prototype whose chain leads back here is not linked
    // (`_protoCyclic`); "__proto__" is hidden from for-in.
    void SetPrototype(Avm1Object* prototype);
    // A "__proto__" that is no object (kept as a value, no chain).
    void SetPrototypeValue(const Avm1Value& value);
    void ClearPrototype();
    Avm1Object* GetPrototype() const noexcept { return _proto; }
    const Avm1Value& GetPrototypeValue() const noexcept { return _protoValue; }

    // ---- native state ----
    void ReserveMembers(int32_t count);
    void SetNativePayload(GcObject* payload);
    GcObject* GetNativePayload() const noexcept { return _nativePayload; }
    void SetNativePrimitive(const Avm1Value& value);
    void RetainObject(GcObject* object);
    void ResetBuiltinState();
    void SetConstructorObject(GcObject* constructor) noexcept { _constructor = constructor; }
    GcObject* GetConstructorObject() const noexcept { return _constructor; }
    void SetForInHidden(std::vector<std::u16string> names) { _forInHidden = std::move(names); }
    void MakeArrayLike(Avm1Context* context);

    // Calls the object's method `name` with no arguments and `this` = the object; undefined
    // when the context is null or the member is missing or no function.
    static Avm1Value CallMethodNoArgs(Avm1Object* object, Avm1Context* context, const std::u16string& name);

    int32_t GetMemberVersion() const noexcept { return _memberVersion; }
    void BumpMemberVersion() noexcept { ++_memberVersion; }
    // A 32-bit identity number for a plain member name, the same for the object's life.
    int32_t GetMemberId(const std::u16string& name);

    // Fields, in declaration order; owned parts are made on first need.
    std::unique_ptr<Avm1SlotStorage> _slotTable;
    std::unique_ptr<Dictionary<std::u16string, Avm1Accessor>> _accessors;
    std::unique_ptr<std::vector<std::u16string>> _accessorNames;
    std::unique_ptr<Dictionary<std::u16string, Watcher>> _watchers;
    std::unique_ptr<std::vector<std::u16string>> _watchNames;
    std::unique_ptr<Dictionary<std::u16string, int32_t>> _memberIds;
    std::shared_ptr<HashSet<std::u16string>> _resolving;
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
    std::unique_ptr<std::vector<GcObject*>> _retained;
    GcObject* _constructor = nullptr;
    bool _isBuiltinInstance = false;
    // 0 none, 1 array behaviour, 2 Date state, 3 wrapped primitive.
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
    GcObject* _nativePayload = nullptr;
    bool _hasNativePayload = false;
    bool _protoLocked = false;
    bool _arrayLike = false;
    bool _isArrayObject = false;
    bool _isClipObject = false;
    int32_t _memberVersion = 0;
    bool _boundToText = false;
    bool _protoRestricted = false;
    bool _protoHiddenBeforeSwf6 = false;

protected:
    // Own plain-member write (the storage side of SetOwnMember and SetMember).
    void WritePlainMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context);
    // The object, then its prototypes, while "__proto__" stays visible and no cycle shows.
    Avm1Object* NextInChain(Avm1Context* context) const;
    Avm1SlotStorage& EnsureSlots();

private:
    bool IsProtoName(const std::u16string& name, Avm1Context* context) const;
    const Avm1Accessor* FindOwnAccessor(const std::u16string& name, Avm1Context* context,
                                        std::u16string* canonical = nullptr) const;
    bool FindOwnPlain(const std::u16string& name, Avm1Context* context, std::u16string& canonical) const;
    // The object on the chain (starting here) that owns a visible accessor of the name.
    Avm1Object* FindAccessorOwner(const std::u16string& name, Avm1Context* context, const Avm1Accessor*& accessor);
    bool TryResolve(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    void RemoveFromOrder(const std::u16string& name);
};
