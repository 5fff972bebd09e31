#pragma once
// A context of one SWF version with the builtins installed, and short ways to call a
// builtin's natives from C++ and to read their results.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcRoot.h"
#include "base/text/Utf.h"

namespace Avm1CoreBuiltinsTest {

using Arguments = std::vector<Avm1Value>;

inline GcRoot<Avm1Context> MakeContext(int32_t swfVersion) {
    GcRoot<Avm1Context> context(GcNew<Avm1Context>(swfVersion, nullptr, nullptr));
    Avm1Builtins::InstallAll(context.Get());
    return context;
}

inline Avm1Value N(double number) { return Avm1Value::FromNumber(number); }
inline Avm1Value S(const char16_t* text) { return Avm1Value::FromString(text); }
inline Avm1Value O(Avm1Object* object) { return Avm1Value::FromObject(object); }
inline Avm1Value U() { return Avm1Value::Undefined(); }
inline Avm1Value B(bool flag) { return Avm1Value::FromBoolean(flag); }

// The object at a "."-separated path from _global ("Array.prototype").
inline Avm1Object* Lookup(Avm1Context* context, const std::u16string& path) {
    Avm1Object* at = context->GetGlobalObject();
    size_t from = 0;
    while (at && from <= path.size()) {
        const size_t dot = std::min(path.find(u'.', from), path.size());
        at = at->GetMember(path.substr(from, dot - from), context).AsObject();
        from = dot + 1;
    }
    return at;
}

// Calls the native `method` found on the object at `path` with the receiver and arguments.
inline Avm1Value Call(Avm1Context* context, const std::u16string& path, const std::u16string& method,
                      const Avm1Value& self, const Arguments& arguments = {}) {
    Avm1Object* holder = Lookup(context, path);
    EXPECT_NE(holder, nullptr) << Utf16ToUtf8(path);
    if (!holder) return Avm1Value::Undefined();
    auto* function = dynamic_cast<Avm1Function*>(holder->GetMember(method, context).AsObject());
    EXPECT_NE(function, nullptr) << Utf16ToUtf8(path) << "." << Utf16ToUtf8(method);
    if (!function) return Avm1Value::Undefined();
    return function->InvokeAsScriptFrame(context, self, arguments);
}

inline Avm1Value ArrayMethod(Avm1Context* context, const std::u16string& method, const Avm1Value& self,
                             const Arguments& arguments = {}) {
    return Call(context, u"Array.prototype", method, self, arguments);
}

inline Avm1Array* MakeArray(Avm1Context* context, std::initializer_list<Avm1Value> values) {
    Avm1Array* array = context->CreateArray(0);
    for (const Avm1Value& value : values) array->Push(value);
    return array;
}

// A plain object with the given index members and "length".
inline Avm1Object* MakeArrayLike(Avm1Context* context, std::initializer_list<Avm1Value> values) {
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(context->GetObjectPrototype());
    int32_t index = 0;
    for (const Avm1Value& value : values) object->SetOwnMember(Avm1Value::IndexToName(index++), value, context);
    object->SetOwnMember(u"length", N(index), context);
    return object;
}

// A readable form of a value: text as itself, numbers in their decimal form, undefined as
// "undefined", arrays as [a,b].
inline std::string Show(const Avm1Value& value, Avm1Context* context = nullptr) {
    switch (value.Kind()) {
        case Avm1ValueKind::Undefined: return "undefined";
        case Avm1ValueKind::Null: return "null";
        case Avm1ValueKind::Boolean: return value.GetBoolean() ? "true" : "false";
        case Avm1ValueKind::Number: return Utf16ToUtf8(Avm1Value::NumberToString(value.GetNumber()));
        case Avm1ValueKind::String: return Utf16ToUtf8(value.AsString());
        default: break;
    }
    if (auto* array = dynamic_cast<Avm1Array*>(value.AsObject())) {
        std::string text = "[";
        for (int32_t i = 0; i < array->GetLength(context); ++i) {
            if (i > 0) text += ",";
            text += array->HasElement(i) ? Show(array->GetAt(i), context) : "_";
        }
        return text + "]";
    }
    return "object";
}

// The elements 0 .. length-1 of an array-like object, holes as "_".
inline std::string ShowElements(Avm1Object* object, Avm1Context* context) {
    std::string text = "[";
    const int32_t length = Avm1Builtins::GetArrayLikeLength(object, context);
    for (int32_t i = 0; i < length; ++i) {
        if (i > 0) text += ",";
        const std::u16string name = Avm1Value::IndexToName(i);
        text += object->HasOwnMember(name, context) ? Show(Avm1Builtins::GetArrayLikeElement(object, i, context), context) : "_";
    }
    return text + "]";
}

inline Avm1Function* NativeFunction(Avm1Function::NativeBody body) { return GcNew<Avm1Function>(std::move(body)); }

}  // namespace Avm1CoreBuiltinsTest
