// Building a builtin set's ASnative table and the global functions that reach it.

#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/natives/Avm1NativeTable.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcHeap.h"
#include "base/text/StringUtil.h"

namespace {

using Arguments = std::vector<Avm1Value>;

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

Avm1Object* OwnObject(Avm1Context* context, Avm1Object* owner, const std::u16string& name) {
    Avm1Value value;
    if (!owner || !owner->TryGetOwnValue(name, context, value)) return nullptr;
    return value.AsObject();
}

Avm1Object* ResolveOwnPath(Avm1Context* context, const std::u16string& path) {
    Avm1Object* at = context->GetGlobalObject();
    if (path.empty()) return at;
    for (const std::u16string& segment : StringUtil::Split(path, u'.')) {
        at = OwnObject(context, at, segment);
        if (!at) return nullptr;
    }
    return at;
}

void RegisterOwn(Avm1Context* context, int32_t category, int32_t index, Avm1Object* owner, const std::u16string& member) {
    if (Avm1Object* function = OwnObject(context, owner, member)) Avm1NativeTable::AddFunction(context, category, index, function);
}

void RegisterRun(Avm1Context* context, int32_t category, int32_t first, Avm1Object* owner,
                 const std::vector<std::u16string>& members) {
    for (size_t i = 0; i < members.size(); ++i) RegisterOwn(context, category, first + static_cast<int32_t>(i), owner, members[i]);
}

void RegisterConstructor(Avm1Context* context, int32_t category, int32_t index, Avm1Object* owner,
                         const std::u16string& member) {
    if (Avm1Object* function = OwnObject(context, owner, member))
        Avm1NativeTable::AddConstructor(context, category, index, function);
}

Avm1Value CallIfFunction(Avm1Object* function, Avm1Context* context, const Avm1Value& receiver, const Arguments& arguments) {
    auto* callable = dynamic_cast<Avm1Function*>(function);
    return callable ? callable->InvokeAsScriptFrame(context, receiver, arguments) : Avm1Value::Undefined();
}

// The receiver as text with ASCII letters only changed; other code units stay.
Avm1Value AsciiCase(Avm1Context* context, const Avm1Value& receiver, bool upper) {
    std::u16string text = receiver.IsString() ? receiver.AsString() : Avm1Value::ConvertToString(receiver, context);
    for (char16_t& unit : text) {
        if (upper && unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 32);
        if (!upper && unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
    }
    return Avm1Value::FromString(text);
}

// The Stage object's property, read and written through its ordinary members.
void AddStageProperty(Avm1NativeCategory& category, int32_t index, Avm1Object* stage, const std::u16string& name) {
    Avm1NativeTable::AddNative(category, index, [stage, name](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return stage ? stage->GetMember(name, ctx) : Avm1Value::Undefined();
    });
    Avm1NativeTable::AddNative(category, index + 1, [stage, name](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (stage && !arguments.empty()) stage->SetMember(name, arguments[0], ctx);
        return Avm1Value::Undefined();
    });
}

// ASSetNative's target: an object as given; a primitive stands for a throw-away wrapper.
Avm1Object* NativeTarget(Avm1Context* context, const Avm1Value& value) {
    if (Avm1Object* object = value.AsObject()) return object;
    Avm1Object* wrapper = Avm1Object::Create();
    if (value.IsBoolean())
        wrapper->SetPrototype(context->GetBooleanPrototype());
    else if (value.IsNumber())
        wrapper->SetPrototype(context->GetNumberPrototype());
    else if (value.IsString())
        wrapper->SetPrototype(context->GetStringPrototype());
    else
        wrapper->SetPrototype(context->GetObjectPrototype());
    return wrapper;
}

// A leading "6" to "9" or "10" is the SWF version from which the name exists.
int32_t TakeVersionPrefix(std::u16string& name) {
    if (name.size() >= 2 && name[0] == u'1' && name[1] == u'0') {
        name.erase(0, 2);
        return 10;
    }
    if (!name.empty() && name[0] >= u'6' && name[0] <= u'9') {
        const int32_t version = name[0] - u'0';
        name.erase(0, 1);
        return version;
    }
    // A leading "1" without the "0" is dropped, and means no version.
    if (!name.empty() && name[0] == u'1') name.erase(0, 1);
    return 0;
}

struct NativeListCall {
    Avm1Object* target = nullptr;
    int32_t category = 0;
    int32_t index = 0;
    std::vector<std::u16string> names;
};

bool ReadNativeListCall(Avm1Context* context, const Arguments& arguments, NativeListCall& call) {
    if (arguments.size() < 3) return false;
    call.target = NativeTarget(context, arguments[0]);
    call.category = Avm1Value::ToInt32(arguments[1], context);
    call.names = StringUtil::Split(Avm1Value::ToString(arguments[2], context), u',');
    call.index = arguments.size() >= 4 ? Avm1Value::ToInt32(arguments[3], context) : 0;
    return true;
}

Avm1Value SetNatives(Avm1Context* context, const Avm1Value&, const Arguments& arguments) {
    NativeListCall call;
    if (!ReadNativeListCall(context, arguments, call)) return Avm1Value::Undefined();
    for (std::u16string name : call.names) {
        const int32_t version = TakeVersionPrefix(name);
        const Avm1Value function = Avm1NativeTable::Create(context, call.category, call.index);
        ++call.index;
        if (name.empty()) continue;
        const bool existed = call.target->HasOwnMember(name, context);
        call.target->SetMember(name, function, context);
        if (version > 0 && !existed) call.target->SetMemberMinVersion(name, version, context);
    }
    return Avm1Value::Undefined();
}

Avm1Value SetNativeAccessors(Avm1Context* context, const Avm1Value&, const Arguments& arguments) {
    NativeListCall call;
    if (!ReadNativeListCall(context, arguments, call)) return Avm1Value::Undefined();
    for (std::u16string name : call.names) {
        const int32_t version = TakeVersionPrefix(name);
        auto* getter = dynamic_cast<Avm1Function*>(Avm1NativeTable::Create(context, call.category, call.index).AsObject());
        auto* setter = dynamic_cast<Avm1Function*>(Avm1NativeTable::Create(context, call.category, call.index + 1).AsObject());
        call.index += 2;
        if (name.empty() || !getter) continue;
        call.target->DefineAccessor(name, getter, setter, context);
        if (version > 0) call.target->SetMemberMinVersion(name, version, context);
    }
    return Avm1Value::Undefined();
}

// A global function of the table: hidden, and linked to Function.prototype only when asked.
void DefineGlobal(Avm1Context* context, Avm1Object* global, const std::u16string& name, Avm1Native body, bool linked) {
    auto* function = GcNew<Avm1Function>(true, std::move(body));
    function->name = name;
    if (linked) function->SetPrototype(context->GetFunctionPrototype());
    global->SetOwnMember(name, Avm1Value::FromObject(function), context);
    global->MarkDontEnum(name, context);
}

struct FilterClass {
    int32_t category;
    const char16_t* name;
    std::vector<std::u16string> properties;
};

const std::vector<FilterClass>& FilterClasses() {
    static const std::vector<FilterClass> classes = {
        {1101, u"DropShadowFilter",
         {u"distance", u"angle", u"color", u"alpha", u"quality", u"inner", u"knockout", u"blurX", u"blurY", u"strength",
          u"hideObject"}},
        {1102, u"BlurFilter", {u"blurX", u"blurY", u"quality"}},
        {1103, u"GlowFilter", {u"color", u"alpha", u"quality", u"inner", u"knockout", u"blurX", u"blurY", u"strength"}},
        {1107, u"BevelFilter",
         {u"distance", u"angle", u"highlightColor", u"highlightAlpha", u"shadowColor", u"shadowAlpha", u"quality",
          u"strength", u"knockout", u"blurX", u"blurY", u"type"}},
        {1108, u"GradientGlowFilter",
         {u"distance", u"angle", u"colors", u"alphas", u"ratios", u"blurX", u"blurY", u"quality", u"strength",
          u"knockout", u"type"}},
        {1109, u"ConvolutionFilter",
         {u"matrixX", u"matrixY", u"matrix", u"divisor", u"bias", u"preserveAlpha", u"clamp", u"color", u"alpha"}},
        {1110, u"ColorMatrixFilter", {u"matrix"}},
        {1111, u"DisplacementMapFilter",
         {u"mapBitmap", u"mapPoint", u"componentX", u"componentY", u"scaleX", u"scaleY", u"mode", u"color", u"alpha"}},
    };
    return classes;
}

}  // namespace

std::shared_ptr<Avm1NativeCategory> Avm1NativeTable::GetOrCreateCategory(Avm1NativeTableData& table, int32_t number) {
    std::shared_ptr<Avm1NativeCategory>& category = table.GetOrAddDefault(number);
    if (!category) category = std::make_shared<Avm1NativeCategory>();
    return category;
}

void Avm1NativeTable::AddNative(Avm1NativeCategory& category, int32_t index, Avm1Native native) {
    category.natives.Set(index, std::move(native));
}

void Avm1NativeTable::AddFilter(Avm1NativeTableData& table, int32_t category, Avm1Object* filters,
                                const std::u16string& className, const std::vector<std::u16string>& propertyNames) {
    std::shared_ptr<Avm1NativeCategory> entry = GetOrCreateCategory(table, category);
    Avm1Object* filterClass = nullptr;
    if (filters) {
        Avm1Value value;
        if (filters->TryGetOwnValue(className, nullptr, value)) filterClass = value.AsObject();
    }
    auto* constructor = dynamic_cast<Avm1Function*>(filterClass);
    if (constructor) {
        entry->keptObjects.push_back(constructor);
        AddNative(*entry, 0, [constructor](Avm1Context* ctx, const Avm1Value& receiver, const Arguments& arguments) {
            Avm1Object* object = receiver.AsObject();
            if (constructor->nativeConstructorBody && object && !object->IsBuiltinInstance())
                return constructor->nativeConstructorBody(ctx, receiver, arguments);
            return constructor->InvokeAsScriptFrame(ctx, receiver, arguments);
        });
    }
    Avm1Object* prototype = filterClass ? OwnObject(nullptr, filterClass, u"prototype") : nullptr;
    if (!prototype) return;
    for (size_t i = 0; i < propertyNames.size(); ++i) {
        const Avm1Accessor* accessor = prototype->FindAccessorInChain(propertyNames[i]);
        if (!accessor) continue;
        // The accessor's two functions as they are now: later changes of the class do not
        // reach numbers already handed out.
        Avm1Object* getter = accessor->getter;
        Avm1Object* setter = accessor->setter;
        if (getter) entry->keptObjects.push_back(getter);
        if (setter) entry->keptObjects.push_back(setter);
        const int32_t index = static_cast<int32_t>(2 * i + 1);
        AddNative(*entry, index, [getter](Avm1Context* ctx, const Avm1Value& receiver, const Arguments&) {
            if (!receiver.AsObject()) return Avm1Value::Undefined();
            return CallIfFunction(getter, ctx, receiver, {});
        });
        AddNative(*entry, index + 1, [setter](Avm1Context* ctx, const Avm1Value& receiver, const Arguments& arguments) {
            if (receiver.AsObject()) CallIfFunction(setter, ctx, receiver, {Argument(arguments, 0)});
            return Avm1Value::Undefined();
        });
    }
}

void Avm1NativeTable::AddReceiverAccessor(Avm1NativeCategory& category, int32_t index, const std::u16string& name) {
    AddNative(category, index, [name](Avm1Context* ctx, const Avm1Value& receiver, const Arguments&) {
        Avm1Object* object = receiver.AsObject();
        const Avm1Accessor* accessor = object ? object->FindAccessorInChain(name) : nullptr;
        return accessor && accessor->getter ? CallIfFunction(accessor->getter, ctx, receiver, {}) : Avm1Value::Undefined();
    });
    AddNative(category, index + 1, [name](Avm1Context* ctx, const Avm1Value& receiver, const Arguments& arguments) {
        Avm1Object* object = receiver.AsObject();
        const Avm1Accessor* accessor = object ? object->FindAccessorInChain(name) : nullptr;
        if (accessor && accessor->setter) CallIfFunction(accessor->setter, ctx, receiver, {Argument(arguments, 0)});
        return Avm1Value::Undefined();
    });
}

void Avm1NativeTable::AddSharedObjectEntries(Avm1Context* context, Avm1Object* sharedObjectClass,
                                             Avm1Object* sharedObjectPrototype, Avm1Native nativeA, Avm1Native nativeB,
                                             GcObject* rootedObject) {
    std::shared_ptr<Avm1NativeTableData> table = context ? context->GetNativeTable() : nullptr;
    if (!table) return;
    std::shared_ptr<Avm1NativeCategory> entry = GetOrCreateCategory(*table, 2106);
    if (rootedObject) entry->keptObjects.push_back(rootedObject);
    RegisterRun(context, 2106, 0, sharedObjectPrototype,
                {u"connect", u"send", u"flush", u"close", u"getSize", u"setFps", u"clear"});
    if (nativeA) AddNative(*entry, 202, std::move(nativeA));
    RegisterOwn(context, 2106, 203, sharedObjectClass, u"getRemote");
    if (nativeB) AddNative(*entry, 204, std::move(nativeB));
    RegisterOwn(context, 2106, 205, sharedObjectClass, u"deleteAll");
    RegisterOwn(context, 2106, 206, sharedObjectClass, u"getDiskUsage");
}

void Avm1NativeTable::Install(Avm1Context* context) {
    if (!context) return;
    auto table = std::make_shared<Avm1NativeTableData>();
    // The table is the set's from the start: the forwarders are added through it.
    context->SetNativeTable(table);
    Avm1Object* global = context->GetGlobalObject();

    RegisterRun(context, 100, 0, global, {u"escape", u"unescape", u"parseInt", u"parseFloat", u"trace"});
    RegisterOwn(context, 1, 0, global, u"ASSetPropFlags");
    for (const MethodList& list : MethodLists()) {
        if (list.category == 251 || list.category == 252) continue;  // after their constructors
        RegisterRun(context, list.category, list.firstIndex, ResolveOwnPath(context, list.objectPath), list.names);
    }
    Avm1Object* objectClass = OwnObject(context, global, u"Object");
    RegisterOwn(context, 101, 8, objectClass, u"registerClass");
    RegisterConstructor(context, 101, 9, global, u"Object");
    Avm1Object* dateClass = OwnObject(context, global, u"Date");
    RegisterConstructor(context, 103, 256, global, u"Date");
    RegisterOwn(context, 103, 257, dateClass, u"UTC");
    RegisterOwn(context, 200, 18, global, u"isNaN");
    RegisterOwn(context, 200, 19, global, u"isFinite");
    AddNative(*GetOrCreateCategory(*table, 200), -1, [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        // Unknown Math numbers still convert their operands, for valueOf's side effects.
        for (size_t i = 0; i < 2 && i < arguments.size(); ++i)
            if (!arguments[i].IsBoolean() && !arguments[i].IsNumber()) Avm1Value::ToNumber(arguments[i], ctx);
        return Avm1Value::FromNumber(std::numeric_limits<double>::quiet_NaN());
    });
    RegisterConstructor(context, 252, 0, global, u"Array");
    for (const MethodList& list : MethodLists())
        if (list.category == 252) RegisterRun(context, list.category, list.firstIndex, ResolveOwnPath(context, list.objectPath), list.names);
    RegisterRun(context, 106, 0, context->GetNumberPrototype(), {u"valueOf", u"toString"});
    RegisterConstructor(context, 106, 2, global, u"Number");
    RegisterRun(context, 107, 0, context->GetBooleanPrototype(), {u"valueOf", u"toString"});
    RegisterConstructor(context, 107, 2, global, u"Boolean");
    RegisterConstructor(context, 251, 0, global, u"String");
    for (const MethodList& list : MethodLists())
        if (list.category == 251) RegisterRun(context, list.category, list.firstIndex, ResolveOwnPath(context, list.objectPath), list.names);
    RegisterOwn(context, 251, 14, OwnObject(context, global, u"String"), u"fromCharCode");

    std::shared_ptr<Avm1NativeCategory> ascii = GetOrCreateCategory(*table, 102);
    AddNative(*ascii, 0, [](Avm1Context* ctx, const Avm1Value& receiver, const Arguments&) { return AsciiCase(ctx, receiver, true); });
    AddNative(*ascii, 1, [](Avm1Context* ctx, const Avm1Value& receiver, const Arguments&) { return AsciiCase(ctx, receiver, false); });

    std::shared_ptr<Avm1NativeCategory> stageCategory = GetOrCreateCategory(*table, 666);
    Avm1Object* stage = OwnObject(context, global, u"Stage");
    if (stage) stageCategory->keptObjects.push_back(stage);
    const std::u16string stageProperties[] = {u"scaleMode", u"align", u"width", u"height", u"showMenu"};
    for (int32_t i = 0; i < 5; ++i) AddStageProperty(*stageCategory, 2 * i + 1, stage, stageProperties[i]);

    AddNative(*GetOrCreateCategory(*table, 2), 0, [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        Avm1Frame* frame = ctx && ctx->interpreter ? ctx->interpreter->CurrentFrame() : nullptr;
        return Avm1Value::FromBoolean(frame && frame->constructing);
    });
    std::shared_ptr<Avm1NativeCategory> setters = GetOrCreateCategory(*table, 4);
    AddNative(*setters, 0, &SetNatives);
    AddNative(*setters, 1, &SetNativeAccessors);

    Avm1Object* filters = OwnObject(context, OwnObject(context, global, u"flash"), u"filters");
    for (const FilterClass& filter : FilterClasses()) {
        AddFilter(*table, filter.category, filters, filter.name, filter.properties);
        if (filter.category != 1108) continue;
        if (auto* bevel = dynamic_cast<Avm1Function*>(OwnObject(context, filters, u"GradientBevelFilter"))) {
            std::shared_ptr<Avm1NativeCategory> glow = GetOrCreateCategory(*table, 1108);
            glow->keptObjects.push_back(bevel);
            AddNative(*glow, 1000, [bevel](Avm1Context* ctx, const Avm1Value& receiver, const Arguments& arguments) {
                Avm1Object* object = receiver.AsObject();
                if (bevel->nativeConstructorBody && object && !object->IsBuiltinInstance())
                    return bevel->nativeConstructorBody(ctx, receiver, arguments);
                return bevel->InvokeAsScriptFrame(ctx, receiver, arguments);
            });
        }
    }

    std::shared_ptr<Avm1NativeCategory> transform = GetOrCreateCategory(*table, 1106);
    RegisterConstructor(context, 1106, 0, OwnObject(context, OwnObject(context, global, u"flash"), u"geom"), u"Transform");
    const std::u16string transformProperties[] = {u"matrix", u"concatenatedMatrix", u"colorTransform",
                                                  u"concatenatedColorTransform", u"pixelBounds"};
    for (int32_t i = 0; i < 5; ++i) AddReceiverAccessor(*transform, 101 + 2 * i, transformProperties[i]);

    DefineGlobal(context, global, u"ASnative", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.size() != 2) return Avm1Value::Undefined();
        return Create(ctx, Avm1Value::ToInt32(arguments[0], ctx), Avm1Value::ToInt32(arguments[1], ctx));
    }, false);
    // The debugging console of the authoring tool; the player has none.
    DefineGlobal(context, global, u"enableDebugConsole",
                 [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); }, false);
    DefineGlobal(context, global, u"ASconstructor", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.size() != 2) return Avm1Value::Undefined();
        const Avm1Value made = Create(ctx, Avm1Value::ToInt32(arguments[0], ctx), Avm1Value::ToInt32(arguments[1], ctx));
        Avm1Object* function = made.AsObject();
        if (!function) return made;
        Avm1Object* prototype = Avm1Object::Create();
        prototype->SetPrototype(ctx->GetObjectPrototype());
        prototype->SetOwnMember(u"constructor", made, ctx);
        prototype->SetMemberAttributes(u"constructor", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, ctx);
        function->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), ctx);
        function->MarkDontEnum(u"prototype", ctx);
        return made;
    }, false);
    DefineGlobal(context, global, u"ASSetNative", &SetNatives, true);
    DefineGlobal(context, global, u"ASSetNativeAccessor", &SetNativeAccessors, true);
}
