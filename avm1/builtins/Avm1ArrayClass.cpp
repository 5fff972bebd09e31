// The Array class: the Array function, the methods of Array.prototype (sorting is in
// Avm1ArraySort.cpp), the sort flag constants, and the array-like element access that lets
// every method work on any object with a "length".

#include <algorithm>
#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/core/Exception.h"

namespace Avm1Builtins {

namespace {

const std::u16string LengthName = u"length";

Avm1Value Argument(const Avm1Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

// A String, Number or Boolean wrapper.
bool IsPrimitiveWrapper(const Avm1Object* object) {
    Avm1Value primitive;
    return object->TryGetPrimitiveValue(primitive);
}

// Arrays and array-like objects keep their "length" in step; other objects keep theirs.
bool KeepsLength(Avm1Object* object) { return dynamic_cast<Avm1Array*>(object) || object->_arrayLike; }

// The receivers being joined by JoinArrayLike on this thread (arrays keep their own set).
thread_local std::vector<const Avm1Object*> JoiningObjects;

// Sums of a length and a count wrap in 32 bits, as the player computes them.
int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// A start or end argument against a length: negative counts back from the end.
int32_t ClampFromEnd(int32_t value, int32_t length) {
    if (value < 0) return static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(length) + value, 0));
    return std::min(value, length);
}

Avm1Value Push(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    Avm1Object* object = self.AsObject();
    if (!object) return Avm1Value::Undefined();
    const int32_t length = GetArrayLikeLength(object, context);
    const int32_t count = static_cast<int32_t>(arguments.size());
    for (int32_t i = 0; i < count; ++i) SetArrayLikeElement(object, Add32(length, i), arguments[static_cast<size_t>(i)], context);
    SetArrayLikeLength(object, Add32(length, count), context);
    return Avm1Value::FromNumber(static_cast<double>(Add32(length, count)));
}

Avm1Value Pop(Avm1Context* context, const Avm1Value& self, const Avm1Arguments&) {
    Avm1Object* object = self.AsObject();
    if (!object) return Avm1Value::Undefined();
    const int32_t length = GetArrayLikeLength(object, context);
    if (length == 0) return Avm1Value::Undefined();
    const Avm1Value last = GetArrayLikeElement(object, length - 1, context);
    DeleteArrayLikeElement(object, length - 1, context);
    if (KeepsLength(object)) SetArrayLikeLength(object, length - 1, context);
    return last;
}

Avm1Value Shift(Avm1Context* context, const Avm1Value& self, const Avm1Arguments&) {
    Avm1Object* object = self.AsObject();
    if (!object) return Avm1Value::Undefined();
    const int32_t length = GetArrayLikeLength(object, context);
    if (length == 0) return Avm1Value::Undefined();
    RequireWalkable(length);
    const Avm1Value first = GetArrayLikeElement(object, 0, context);
    for (int32_t i = 1; i < length; ++i) {
        const Avm1Value value = GetArrayLikeElement(object, i, context);
        DeleteArrayLikeElement(object, i - 1, context);
        SetArrayLikeElement(object, i - 1, value, context);
    }
    if (KeepsLength(object)) SetArrayLikeLength(object, length - 1, context);
    return first;
}

Avm1Value Unshift(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    Avm1Object* object = self.AsObject();
    if (!object) return Avm1Value::Undefined();
    const int32_t length = GetArrayLikeLength(object, context);
    const int32_t count = static_cast<int32_t>(arguments.size());
    const int32_t total = Add32(length, count);
    RequireWalkable(length);
    for (int32_t i = 0; i < length; ++i) {
        const int32_t from = length - 1 - i, to = total - 1 - i;
        const Avm1Value value = GetArrayLikeElement(object, from, context);
        DeleteArrayLikeElement(object, to, context);
        SetArrayLikeElement(object, to, value, context);
    }
    for (int32_t i = 0; i < count; ++i) {
        DeleteArrayLikeElement(object, i, context);
        SetArrayLikeElement(object, i, arguments[static_cast<size_t>(i)], context);
    }
    if (KeepsLength(object)) SetArrayLikeLength(object, total, context);
    return Avm1Value::FromNumber(static_cast<double>(total));
}

Avm1Value JoinValue(Avm1Context* context, const Avm1Value& self, const std::u16string& separator) {
    Avm1Object* object = self.AsObject();
    if (!object) return Avm1Value::EmptyString();
    return Avm1Value::FromString(JoinArrayLike(object, separator, context));
}

Avm1Value Join(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    const std::u16string separator = arguments.empty() ? std::u16string(u",") : Avm1Value::ToString(arguments[0], context);
    return JoinValue(context, self, separator);
}

Avm1Value ToStringMethod(Avm1Context* context, const Avm1Value& self, const Avm1Arguments&) {
    return JoinValue(context, self, u",");
}

Avm1Value Reverse(Avm1Context* context, const Avm1Value& self, const Avm1Arguments&) {
    Avm1Object* object = self.AsObject();
    const int32_t length = object ? GetArrayLikeLength(object, context) : 0;
    RequireWalkable(length / 2);
    for (int32_t i = 0; i < length / 2; ++i) {
        const int32_t j = length - 1 - i;
        const Avm1Value a = GetArrayLikeElement(object, i, context);
        const Avm1Value b = GetArrayLikeElement(object, j, context);
        DeleteArrayLikeElement(object, i, context);
        DeleteArrayLikeElement(object, j, context);
        SetArrayLikeElement(object, i, b, context);
        SetArrayLikeElement(object, j, a, context);
    }
    return self;
}

Avm1Value Concat(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    Avm1Array* result = context->CreateArray(0);
    if (Avm1Object* object = self.AsObject()) {
        // Only arrays and plain objects spread; a clip, a wrapper or a function is one element.
        if (dynamic_cast<Avm1Array*>(object) || typeid(*object) == typeid(Avm1Object)) {
            const int32_t length = GetArrayLikeLength(object, context);
            RequireWalkable(length);
            for (int32_t i = 0; i < length; ++i) result->Push(GetArrayLikeElement(object, i, context));
        } else {
            result->Push(self);
        }
    }
    for (const Avm1Value& argument : arguments) {
        if (auto* array = dynamic_cast<Avm1Array*>(argument.AsObject())) {
            const int32_t length = array->GetLength(context);
            RequireWalkable(static_cast<int64_t>(result->GetLength()) + length);
            for (int32_t i = 0; i < length; ++i) result->Push(array->GetAt(i));
        } else {
            result->Push(argument);
        }
    }
    return Avm1Value::FromObject(result);
}

Avm1Value Slice(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    Avm1Array* result = context->CreateArray(0);
    Avm1Object* object = self.AsObject();
    if (!object) return Avm1Value::FromObject(result);
    const int32_t length = GetArrayLikeLength(object, context);
    const int32_t start = ClampFromEnd(Avm1Value::ToInt32(Argument(arguments, 0), context), length);
    int32_t end = length;
    if (arguments.size() >= 2 && !arguments[1].IsUndefined()) end = ClampFromEnd(Avm1Value::ToInt32(arguments[1], context), length);
    RequireWalkable(static_cast<int64_t>(end) - start);
    for (int32_t i = start; i < end; ++i) result->Push(GetArrayLikeElement(object, i, context));
    return Avm1Value::FromObject(result);
}

Avm1Value Splice(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    Avm1Object* object = self.AsObject();
    if (!object || arguments.empty() || arguments[0].IsUndefined()) return Avm1Value::Undefined();
    const int32_t startArgument = Avm1Value::ToInt32(arguments[0], context);
    const int32_t length = GetArrayLikeLength(object, context);
    const int32_t start = ClampFromEnd(startArgument, length);
    int32_t count = length - start;
    if (arguments.size() >= 2) {
        if (arguments[1].IsUndefined()) return Avm1Value::Undefined();
        count = std::min(count, Avm1Value::ToInt32(arguments[1], context));
    }
    if (count < 0) return Avm1Value::Undefined();
    RequireWalkable(count);
    Avm1Array* removed = context->CreateArray(0);
    for (int32_t j = 0; j < count; ++j) removed->Push(GetArrayLikeElement(object, start + j, context));
    const int32_t inserted = arguments.size() >= 3 ? static_cast<int32_t>(arguments.size()) - 2 : 0;
    const int64_t total = static_cast<int64_t>(length) + inserted - count;
    if (total > std::numeric_limits<int32_t>::max() || total < std::numeric_limits<int32_t>::min())
        throw OverflowException("Arithmetic operation resulted in an overflow.");
    RequireWalkable(total);
    std::vector<Avm1Value> values;
    values.reserve(static_cast<size_t>(std::max<int64_t>(total, 0)));
    for (int32_t i = 0; i < start; ++i) values.push_back(GetArrayLikeElement(object, i, context));
    for (int32_t i = 0; i < inserted; ++i) values.push_back(arguments[static_cast<size_t>(i) + 2]);
    for (int32_t i = start + count; i < length; ++i) values.push_back(GetArrayLikeElement(object, i, context));
    for (size_t i = 0; i < values.size(); ++i) SetArrayLikeElement(object, static_cast<int32_t>(i), values[i], context);
    SetArrayLikeLength(object, static_cast<int32_t>(total), context);
    return Avm1Value::FromObject(removed);
}

Avm1Value ArrayCall(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    auto* array = dynamic_cast<Avm1Array*>(self.AsObject());
    // Only the instance `new` made is filled: a plain call never changes its receiver.
    if (!array || !array->TakeAwaitingConstructor()) {
        array = context->CreateArray(0);
        array->Reserve(static_cast<int32_t>(arguments.size()));
    }
    if (arguments.size() == 1 && arguments[0].IsNumber()) {
        const double number = arguments[0].GetNumber();
        const int32_t length = number >= -2147483648.0 && number <= 2147483647.0 ? static_cast<int32_t>(number)
                                                                               : std::numeric_limits<int32_t>::min();
        array->SetLength(std::max(length, 0), context);
    } else {
        for (const Avm1Value& element : arguments) array->Push(element);
    }
    return Avm1Value::FromObject(array);
}

// super(...) from a script class that extends Array.
Avm1Value ArraySuper(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    Avm1Object* object = self.AsObject();
    if (!object) return Avm1Value::Undefined();
    object->MakeArrayLike(context);
    if (arguments.size() == 1 && arguments[0].IsNumber()) {
        object->SetMember(LengthName, arguments[0], context);
    } else {
        for (size_t i = 0; i < arguments.size(); ++i)
            object->SetMember(Avm1Value::IndexToName(static_cast<int32_t>(i)), arguments[i], context);
    }
    return self;
}

}  // namespace

// ---- array-like element access ----

int32_t GetArrayLikeLength(Avm1Object* object, Avm1Context* context) {
    if (!object) return 0;
    if (auto* array = dynamic_cast<Avm1Array*>(object)) return array->GetLength(context);
    Avm1Value length;
    if (object->TryGetOwnValue(LengthName, context, length)) return Avm1Value::ToInt32(length, context);
    if (!object->_arrayLike && IsPrimitiveWrapper(object)) return Avm1Value::ToInt32(object->GetMember(LengthName, context), context);
    return 0;
}

Avm1Value GetArrayLikeElement(Avm1Object* object, int32_t index, Avm1Context* context) {
    if (!object) return Avm1Value::Undefined();
    if (auto* array = dynamic_cast<Avm1Array*>(object)) return array->GetAt(index);
    Avm1Value value;
    if (object->TryGetOwnValue(Avm1Value::IndexToName(index), context, value)) return value;
    return Avm1Value::Undefined();
}

void DeleteArrayLikeElement(Avm1Object* object, int32_t index, Avm1Context* context) {
    if (!object) return;
    if (auto* array = dynamic_cast<Avm1Array*>(object)) {
        array->DeleteElement(index, context);
        return;
    }
    object->DeleteMember(Avm1Value::IndexToName(index), context);
}

void SetArrayLikeElement(Avm1Object* object, int32_t index, const Avm1Value& value, Avm1Context* context) {
    if (!object) return;
    if (auto* array = dynamic_cast<Avm1Array*>(object)) {
        array->SetAt(index, value, context);
        return;
    }
    object->WriteOwnValue(Avm1Value::IndexToName(index), value, context);
}

void SetArrayLikeLength(Avm1Object* object, int32_t length, Avm1Context* context) {
    if (!object) return;
    if (auto* array = dynamic_cast<Avm1Array*>(object)) {
        array->SetLength(length, context);
        return;
    }
    const Avm1Value value = Avm1Value::FromNumber(static_cast<double>(length));
    if (object->_arrayLike)
        object->SetMember(LengthName, value, context);
    else
        object->WriteOwnValue(LengthName, value, context);
}

std::u16string JoinArrayLike(Avm1Object* object, const std::u16string& separator, Avm1Context* context) {
    if (!object) return {};
    RequireWalkable(GetArrayLikeLength(object, context));
    if (auto* array = dynamic_cast<Avm1Array*>(object)) return array->Join(separator, context);
    if (std::find(JoiningObjects.begin(), JoiningObjects.end(), object) != JoiningObjects.end()) return {};
    JoiningObjects.push_back(object);
    struct Leave {
        const Avm1Object* object;
        ~Leave() {
            const auto found = std::find(JoiningObjects.begin(), JoiningObjects.end(), object);
            if (found != JoiningObjects.end()) JoiningObjects.erase(found);
        }
    } leave{object};
    const int32_t length = GetArrayLikeLength(object, context);
    std::u16string text;
    for (int32_t i = 0; i < length; ++i) {
        if (i > 0) text += separator;
        const Avm1Value element = GetArrayLikeElement(object, i, context);
        text += element.IsString() ? element.AsString() : Avm1Value::ConvertToString(element, context);
    }
    return text;
}

void RequireWalkable(int64_t count) {
    if (count > MaxWalkedElements) throw OutOfMemoryException("Insufficient memory to continue the execution of the program.");
}

int32_t ReadLength(Avm1Object* object, Avm1Context* context) {
    if (!object) return 0;
    const Avm1Value value = object->GetMember(LengthName, context);
    const double number = value.IsNumber() || value.IsBoolean() ? value.GetNumber() : Avm1Value::ToNumber(value, context);
    if (std::isnan(number) || number <= 0) return 0;
    return static_cast<int32_t>(std::min(number, 2147483647.0));
}

Avm1Function* AddMethod(Avm1Object* target, const std::u16string& name, Avm1CoreNative body, Avm1Context* context,
                        int32_t minimumVersion) {
    Avm1Function* function = CreateNativeFunction(context, name, std::move(body));
    target->SetOwnMember(name, Avm1Value::FromObject(function), context);
    if (minimumVersion > 5) target->SetMemberMinVersion(name, minimumVersion, context);
    target->MarkDontEnum(name, context);
    return function;
}

// ---- installer ----

void InstallArray(Avm1Context* context) {
    Avm1Object* prototype = context->GetArrayPrototype();
    if (!prototype) {
        prototype = Avm1Object::Create();
        if (Avm1Object* objectPrototype = context->GetObjectPrototype()) prototype->SetPrototype(objectPrototype);
        context->SetArrayPrototype(prototype);
    }
    AddMethod(prototype, u"push", Push, context, 0);
    AddMethod(prototype, u"pop", Pop, context, 0);
    AddMethod(prototype, u"shift", Shift, context, 0);
    AddMethod(prototype, u"unshift", Unshift, context, 0);
    AddMethod(prototype, u"join", Join, context, 0);
    AddMethod(prototype, u"toString", ToStringMethod, context, 0);
    AddMethod(prototype, u"reverse", Reverse, context, 0);
    AddMethod(prototype, u"concat", Concat, context, 0);
    AddMethod(prototype, u"slice", Slice, context, 0);
    AddMethod(prototype, u"splice", Splice, context, 0);
    AddMethod(
        prototype, u"sort",
        [](Avm1Context* ctx, const Avm1Value& self, const Avm1Arguments& arguments) {
            Avm1Object* object = self.AsObject();
            return object ? SortArrayLike(object, arguments, ctx) : self;
        },
        context, 0);
    AddMethod(
        prototype, u"sortOn",
        [](Avm1Context* ctx, const Avm1Value& self, const Avm1Arguments& arguments) {
            Avm1Object* object = self.AsObject();
            return object ? SortOn(object, arguments, ctx) : self;
        },
        context, 0);

    Avm1Function* arrayClass = CreateNativeFunction(context, u"Array", ArrayCall);
    arrayClass->nativeConstructorBody = ArraySuper;
    arrayClass->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    context->RegisterNativeFactory(prototype, [] {
        Avm1Array* array = Avm1Array::Create(0);
        array->SetAwaitingConstructor();
        return static_cast<Avm1Object*>(array);
    });
    const std::pair<const char16_t*, int32_t> constants[] = {{u"CASEINSENSITIVE", SortFlags::CaseInsensitive},
                                                             {u"DESCENDING", SortFlags::Descending},
                                                             {u"UNIQUESORT", SortFlags::UniqueSort},
                                                             {u"RETURNINDEXEDARRAY", SortFlags::ReturnIndexedArray},
                                                             {u"NUMERIC", SortFlags::Numeric}};
    for (const auto& [name, value] : constants) {
        arrayClass->SetOwnMember(name, Avm1Value::FromNumber(value), context);
        arrayClass->SetMemberAttributes(name, Avm1Object::DontEnum | Avm1Object::DontDelete | Avm1Object::ReadOnly, 0, context);
    }
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(arrayClass), context);
    prototype->MarkDontEnum(u"constructor", context);
    context->GetGlobalObject()->SetOwnMember(u"Array", Avm1Value::FromObject(arrayClass), context);
}

}  // namespace Avm1Builtins
