// The steps that finish every builtin set (numbering, method prototypes, the shape table,
// the flash package, the DontDelete pass), the installation frame (native functions, clip
// methods, constructor linking) and the small services the context and the display classes
// share (deferred members, listener arrays).

#include "avm1/builtins/Avm1Builtins.h"

#include <algorithm>

#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/natives/Avm1NativeTable.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/tables/Avm1ShapeTable.h"
#include "avm1/tables/Avm1StartupTables.h"
#include "base/gc/GcHeap.h"
#include "base/text/StringUtil.h"

namespace Avm1Builtins {

namespace {

bool Contains(const std::vector<std::u16string>& names, const std::u16string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Stores a value into an own member without naming a function after the member.
void StoreKeepingFunctionName(Avm1Object* object, const std::u16string& member, const Avm1Value& value,
                              Avm1Context* context) {
    auto* function = dynamic_cast<Avm1Function*>(value.AsObject());
    const std::u16string name = function ? function->name : std::u16string();
    GcObject* holder = function ? function->holder : nullptr;
    object->SetOwnMember(member, value, context);
    if (function) {
        function->name = name;
        function->holder = holder;
    }
}

// Applies one entry of the shape table to its object.
void ShapeObject(Avm1Object* object, bool isGlobal, const std::u16string& memberList, Avm1Context* context) {
    std::vector<std::u16string> recorded;
    for (const std::u16string& specification : StringUtil::Split(memberList, u';')) {
        if (specification.empty()) continue;
        std::u16string name;
        bool hidden = false, keep = false, readOnly = false;
        for (char16_t unit : specification) {
            if (unit == u'!')
                hidden = true;
            else if (unit == u'?')
                keep = true;
            else if (unit == u'#')
                readOnly = true;
            else
                name += unit;
        }
        bool created = false;
        if (object->HasOwnMember(name, context)) {
            recorded.push_back(name);
        } else if (!isGlobal && (name == u"constructor" || name == u"__constructor__") &&
                   CopyProtoConstructor(object, name, context)) {
            recorded.push_back(name);
            created = true;
        } else {
            continue;
        }
        // The global object's row only orders its members.
        if (isGlobal) continue;
        const bool accessor = object->IsAccessorMember(name, context);
        uint32_t setBits = 0;
        uint32_t clearBits = 0;
        if (hidden || (keep && created)) setBits |= Avm1Object::DontEnum;
        if (readOnly && !accessor) setBits |= Avm1Object::ReadOnly;
        if (!hidden && !keep) clearBits |= Avm1Object::DontEnum;
        if (!readOnly && !accessor) clearBits |= Avm1Object::ReadOnly;
        object->SetMemberAttributes(name, setBits, clearBits, context);
    }
    object->MoveMembersLast(recorded);
    // A prototype that lists "__constructor__" without "constructor" loses its own constructor.
    if (!isGlobal && Contains(recorded, u"__constructor__") && !Contains(recorded, u"constructor") &&
        object->HasOwnMember(u"constructor", context)) {
        object->SetMemberAttributes(u"constructor", 0, Avm1Object::DontDelete | Avm1Object::ReadOnly, context);
        object->DeleteMember(u"constructor", context);
    }
}

}  // namespace

// ---- paths ----

Avm1Object* ResolveGlobalPath(Avm1Context* context, const std::u16string& path) {
    Avm1Object* at = context ? context->GetGlobalObject() : nullptr;
    if (!at || path.empty()) return at;
    for (const std::u16string& segment : StringUtil::Split(path, u'.')) {
        Avm1Object* next = nullptr;
        int32_t depth = 0;
        for (Avm1Object* owner = at; owner && depth < Avm1Object::MaxPrototypeDepth;
             owner = owner->GetPrototype(), ++depth) {
            Avm1Value value;
            if (owner->TryGetOwnMember(segment, value, context)) {
                next = value.AsObject();
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

bool CopyProtoConstructor(Avm1Object* object, const std::u16string& member, Avm1Context* context) {
    Avm1Object* prototype = object ? object->GetPrototype() : nullptr;
    if (!prototype) return false;
    Avm1Value constructor;
    if (!prototype->TryGetOwnMember(u"constructor", constructor, context) || !constructor.IsObject()) return false;
    StoreKeepingFunctionName(object, member, constructor, context);
    return true;
}

// ---- the steps of FinalizeGlobals ----

void AddScriptPrototypes(Avm1Context* context) {
    Avm1Object* global = context->GetGlobalObject();
    for (const std::u16string& path : MethodsWithPrototype()) {
        Avm1Object* at = global;
        for (const std::u16string& segment : StringUtil::Split(path, u'.')) {
            Avm1Value value;
            if (!at || !at->TryGetOwnValue(segment, context, value) || !value.IsObject()) {
                at = nullptr;
                break;
            }
            at = value.AsObject();
        }
        auto* function = dynamic_cast<Avm1Function*>(at);
        if (!function || function->HasOwnMember(u"prototype", context)) continue;
        Avm1Object* prototype = Avm1Object::Create();
        prototype->SetPrototype(context->GetObjectPrototype());
        StoreKeepingFunctionName(prototype, u"constructor", Avm1Value::FromObject(function), context);
        prototype->SetMemberAttributes(u"constructor", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
        function->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
        function->SetMemberAttributes(u"prototype", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
    }
}

void ApplyShapeTable(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    HashSet<Avm1Object*> shaped;
    for (const std::u16string& entry : ShapeTable()) {
        const size_t bar = entry.find(u'|');
        if (bar == std::u16string::npos) continue;
        const std::u16string path = entry.substr(0, bar);
        Avm1Object* object = path == u"*" ? global : ResolveGlobalPath(context, path);
        if (!object || !shaped.Add(object)) continue;
        ShapeObject(object, object == global, entry.substr(bar + 1), context);
    }
}

void ProtectMembers(Avm1Object* object, const std::u16string& path, Avm1Context* context, HashSet<Avm1Object*>& visited,
                    const Avm1Value& functionConstructor) {
    if (!object || dynamic_cast<Avm1Array*>(object) || !visited.Add(object)) return;
    auto* function = dynamic_cast<Avm1Function*>(object);
    auto* constructor = dynamic_cast<Avm1Function*>(functionConstructor.AsObject());
    if (function && function->IsNative() && function->GetPrototype() && constructor && constructor != function &&
        !function->HasOwnMember(u"constructor", context)) {
        StoreKeepingFunctionName(function, u"constructor", functionConstructor, context);
        function->SetMemberAttributes(u"constructor", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
    }
    const std::vector<std::u16string>* deletable = DeletableMembers().FindValue(path);
    const bool everything = deletable && deletable->size() == 1 && (*deletable)[0] == u"*";
    const std::vector<std::u16string> names = object->GetOwnMemberNames(context);
    for (const std::u16string& name : names) {
        const bool permanent = name == u"__proto__" || name == u"constructor";
        const bool stays = deletable && ((everything && !permanent) || (!everything && Contains(*deletable, name)));
        if (stays)
            object->SetMemberAttributes(name, 0, Avm1Object::DontDelete, context);
        else
            object->SetMemberAttributes(name, Avm1Object::DontDelete, 0, context);
    }
    for (const std::u16string& name : names) {
        if (name == u"__proto__" || name == u"constructor" || name == u"__constructor__") continue;
        Avm1Value value;
        if (!object->TryGetOwnValue(name, context, value) || !value.IsObject()) continue;
        ProtectMembers(value.AsObject(), path + u"." + name, context, visited, functionConstructor);
    }
}

void FinalizeGlobals(Avm1Context* context) {
    if (!context || !context->GetGlobalObject()) return;
    Avm1Object* global = context->GetGlobalObject();
    Avm1NativeTable::AddLateEntries(context);
    AddScriptPrototypes(context);
    ApplyShapeTable(context);

    Avm1Value flashValue;
    if (global->TryGetOwnMember(u"flash", flashValue, context))
        if (Avm1Object* flash = flashValue.AsObject()) {
            if (context->playerVersion < 10) flash->DeleteMember(u"automation", context);
            Avm1Value constructor;
            if (!flash->HasOwnMember(u"constructor", context) && context->GetObjectPrototype() &&
                context->GetObjectPrototype()->TryGetOwnMember(u"constructor", constructor, context)) {
                StoreKeepingFunctionName(flash, u"constructor", constructor, context);
                flash->SetMemberAttributes(u"constructor", Avm1Object::DontEnum, 0, context);
            }
            for (const std::u16string& name : FlashPackageOrder())
                if (flash->HasOwnMember(name, context)) flash->SetMemberAttributes(name, 0, Avm1Object::DontEnum, context);
            flash->MoveMembersLast(FlashPackageOrder());
        }

    HashSet<Avm1Object*> visited;
    visited.Add(global);
    Avm1Value functionConstructor;
    if (Avm1Object* functionPrototype = context->GetFunctionPrototype())
        functionPrototype->TryGetOwnMember(u"constructor", functionConstructor, context);
    for (const std::u16string& name : global->GetOwnMemberNames(context)) {
        if (name == u"__proto__" || name == u"constructor") continue;
        Avm1Value value;
        if (global->TryGetOwnValue(name, context, value) && value.IsObject())
            ProtectMembers(value.AsObject(), name, context, visited, functionConstructor);
    }
}

// ---- deferred members, listeners, broadcasting ----

void DeferMember(Avm1Object* prototype, std::function<void()> definition) {
    if (!prototype || !definition) return;
    DeferredMembers& list = DeferredMemberTable()[prototype];
    if (!list) list = std::make_shared<std::vector<std::function<void()>>>();
    list->push_back(std::move(definition));
}

void ApplyDeferredMembers(Avm1Object* prototype) {
    if (!prototype) return;
    DeferredMembers* found = DeferredMemberTable().Find(prototype);
    if (!found || !*found) return;
    // Taken out first: a definition may defer another, which waits for the next instance.
    const DeferredMembers list = *found;
    DeferredMemberTable().Remove(prototype);
    for (const std::function<void()>& definition : *list) definition();
}

// ---- function objects ----

Avm1Function* CreateNativeFunction(Avm1Context* context, const std::u16string& name, Avm1Native body) {
    auto* function = GcNew<Avm1Function>(true, std::move(body));
    function->name = name;
    if (context) function->SetPrototype(context->GetFunctionPrototype());
    return function;
}

Avm1Function* DefineMethod(Avm1Context* context, Avm1Object* object, const std::u16string& name, Avm1Native body) {
    Avm1Function* function = CreateNativeFunction(context, name, std::move(body));
    object->SetOwnMember(name, Avm1Value::FromObject(function), context);
    object->SetMemberAttributes(name, Avm1Object::DontEnum, 0, context);
    return function;
}

// ---- the installation frame ----

Avm1Function* AddClipMethod(Avm1Object* target, const std::u16string& name, Avm1ClipMethod body, Avm1Context* context,
                            int32_t minimumVersion) {
    return AddMethod(
        target, name,
        [body = std::move(body)](Avm1Context* ctx, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(self.AsObject());
            MovieClip* clip = clipObject ? clipObject->ResolveClip() : nullptr;
            return clip ? body(clip, ctx, arguments) : Avm1Value::Undefined();
        },
        context, minimumVersion);
}

void LinkConstructors(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    Avm1Object* functionPrototype = context ? context->GetFunctionPrototype() : nullptr;
    if (!global || !functionPrototype) return;
    Avm1Value functionClass;
    if (!functionPrototype->TryGetOwnMember(u"constructor", functionClass, context) ||
        !dynamic_cast<Avm1Function*>(functionClass.AsObject()))
        return;
    for (const std::u16string& name : global->GetOwnMemberNames(context)) {
        Avm1Value value;
        auto* constructor = global->TryGetOwnValue(name, context, value) ? dynamic_cast<Avm1Function*>(value.AsObject()) : nullptr;
        if (!constructor) continue;
        Avm1Value prototypeValue;
        const bool hasPrototype = constructor->TryGetOwnMember(u"prototype", prototypeValue, context);
        if (constructor->nativeNewBody && hasPrototype) constructor->nativePrototype = prototypeValue.AsObject();
        Avm1Object* prototype = prototypeValue.AsObject();
        if (prototype && prototype != functionPrototype &&
            !prototype->HasOwnMember(u"constructor", context)) {
            StoreKeepingFunctionName(prototype, u"constructor", value, context);
            prototype->SetMemberAttributes(u"constructor", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
        }
        if (hasPrototype && !constructor->HasOwnMember(u"constructor", context)) {
            StoreKeepingFunctionName(constructor, u"constructor", functionClass, context);
            constructor->MarkDontEnum(u"constructor", context);
        }
    }
}

}  // namespace Avm1Builtins
