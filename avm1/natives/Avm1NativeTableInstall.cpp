// Building a builtin set's ASnative table and the global functions that reach it.

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/natives/Avm1NativeTable.h"
#include "avm1/objects/Avm1Function.h"

namespace {

using Arguments = std::vector<Avm1Value>;

std::vector<std::u16string> SplitNames(const std::u16string& text) {
    std::vector<std::u16string> names;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(u',', start);
        names.push_back(text.substr(start, at == std::u16string::npos ? std::u16string::npos : at - start));
        if (at == std::u16string::npos) return names;
        start = at + 1;
    }
}

// A name of ASSetNative's list may start with the SWF version digit from which it exists.
std::u16string StripVersionPrefix(const std::u16string& name) {
    return !name.empty() && name[0] >= u'0' && name[0] <= u'9' ? name.substr(1) : name;
}

Avm1Object* ResolveOwnPath(Avm1Context* context, const std::u16string& path) {
    Avm1Object* at = context->GetGlobalObject();
    if (path.empty()) return at;
    size_t start = 0;
    while (at && start <= path.size()) {
        const size_t dot = path.find(u'.', start);
        const std::u16string segment = path.substr(start, dot == std::u16string::npos ? std::u16string::npos : dot - start);
        Avm1Value value;
        if (!at->TryGetOwnValue(segment, context, value)) return nullptr;
        at = value.AsObject();
        if (dot == std::u16string::npos) break;
        start = dot + 1;
    }
    return at;
}

void RegisterOwn(Avm1Context* context, int32_t category, int32_t index, const std::u16string& path,
                 const std::u16string& member) {
    Avm1Object* owner = ResolveOwnPath(context, path);
    Avm1Value value;
    if (owner && owner->TryGetOwnValue(member, context, value))
        Avm1NativeTable::AddFunction(context, category, index, value.AsObject());
}

}  // namespace

void Avm1NativeTable::Install(Avm1Context* context) {
    if (!context) return;
    context->SetNativeTable(std::make_shared<Avm1NativeTableData>());
    for (const MethodList& list : MethodLists()) {
        Avm1Object* owner = ResolveOwnPath(context, list.objectPath);
        if (!owner) continue;
        for (size_t i = 0; i < list.names.size(); ++i) {
            Avm1Value value;
            if (owner->TryGetOwnValue(list.names[i], context, value))
                AddFunction(context, list.category, list.firstIndex + static_cast<int32_t>(i), value.AsObject());
        }
    }
    // The numbers Install places itself; a class a set lacks leaves its number empty.
    RegisterOwn(context, 101, 8, u"Object", u"registerClass");
    RegisterOwn(context, 101, 9, u"", u"Object");
    RegisterOwn(context, 103, 256, u"", u"Date");
    RegisterOwn(context, 103, 257, u"Date", u"UTC");
    RegisterOwn(context, 200, 18, u"", u"isNaN");
    RegisterOwn(context, 200, 19, u"", u"isFinite");
    RegisterOwn(context, 251, 0, u"", u"String");
    RegisterOwn(context, 251, 14, u"String", u"fromCharCode");
    RegisterOwn(context, 252, 0, u"", u"Array");

    Avm1Object* global = context->GetGlobalObject();
    auto native = [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.size() != 2) return Avm1Value::Undefined();
        return Create(ctx, Avm1Value::ToInt32(arguments[0], ctx), Avm1Value::ToInt32(arguments[1], ctx));
    };
    Avm1Builtins::DefineMethod(context, global, u"ASnative", native);
    Avm1Builtins::DefineMethod(context, global, u"ASconstructor", native);
    Avm1Builtins::DefineMethod(context, global, u"ASSetNative", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.size() < 3) return Avm1Value::Undefined();
        Avm1Object* target = arguments[0].AsObject();
        if (!target) return Avm1Value::Undefined();
        const int32_t category = Avm1Value::ToInt32(arguments[1], ctx);
        const int32_t first = arguments.size() > 3 ? Avm1Value::ToInt32(arguments[3], ctx) : 0;
        const std::vector<std::u16string> names = SplitNames(Avm1Value::ToString(arguments[2], ctx));
        for (size_t i = 0; i < names.size(); ++i) {
            const std::u16string name = StripVersionPrefix(names[i]);
            if (name.empty()) continue;
            target->SetOwnMember(name, Create(ctx, category, first + static_cast<int32_t>(i)), ctx);
            target->SetMemberAttributes(name, Avm1Object::DontEnum, 0, ctx);
        }
        return Avm1Value::Undefined();
    });
    Avm1Builtins::DefineMethod(context, global, u"ASSetNativeAccessor", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.size() < 3) return Avm1Value::Undefined();
        Avm1Object* target = arguments[0].AsObject();
        if (!target) return Avm1Value::Undefined();
        const int32_t category = Avm1Value::ToInt32(arguments[1], ctx);
        const int32_t first = arguments.size() > 3 ? Avm1Value::ToInt32(arguments[3], ctx) : 0;
        const std::vector<std::u16string> names = SplitNames(Avm1Value::ToString(arguments[2], ctx));
        // Each name takes two numbers: its getter, then its setter.
        for (size_t i = 0; i < names.size(); ++i) {
            const std::u16string name = StripVersionPrefix(names[i]);
            if (name.empty()) continue;
            const int32_t index = first + static_cast<int32_t>(i) * 2;
            target->DefineAccessor(name, Create(ctx, category, index).AsObject(), Create(ctx, category, index + 1).AsObject(), ctx);
        }
        return Avm1Value::Undefined();
    });
    // The debugging console of the authoring tool; the player has none.
    Avm1Builtins::DefineMethod(context, global, u"enableDebugConsole",
                               [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
}
