// The String class: the String function (call, new and super bodies), String.fromCharCode
// and the methods of String.prototype. Positions, lengths and counts are UTF-16 code units;
// nothing here treats a surrogate pair as one character.

#include <algorithm>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1PrimitiveObject.h"
#include "base/text/StringUtil.h"
#include "base/text/SwfCaseMapping.h"

namespace Avm1Builtins {

namespace {

using Text = std::u16string;

Avm1Value Argument(const Avm1Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

bool Given(const Avm1Arguments& arguments, size_t index) {
    return index < arguments.size() && !arguments[index].IsUndefined();
}

// The text a method works on: a string's own text, else the receiver's conversion.
Text ReceiverText(const Avm1Value& self, Avm1Context* context) {
    return self.IsString() ? self.AsString() : Avm1Value::ConvertToString(self, context);
}

int32_t IntegerArgument(const Avm1Arguments& arguments, size_t index, Avm1Context* context) {
    return Avm1Value::ToInt32(Argument(arguments, index), context);
}

int32_t Length(const Text& text) { return static_cast<int32_t>(text.size()); }

int32_t ClampFromEnd(int64_t value, int32_t length) {
    if (value < 0) return static_cast<int32_t>(std::max<int64_t>(length + value, 0));
    return static_cast<int32_t>(std::min<int64_t>(value, length));
}

Avm1Value Substring(const Text& text, int32_t from, int32_t to) {
    return Avm1Value::FromString(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

Avm1Value CharAt(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    const Text text = ReceiverText(self, context);
    const int32_t index = IntegerArgument(arguments, 0, context);
    if (index < 0 || index >= Length(text)) return Avm1Value::EmptyString();
    return Avm1Value::FromString(Text(1, text[static_cast<size_t>(index)]));
}

Avm1Value CharCodeAt(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    const Text text = ReceiverText(self, context);
    const int32_t index = IntegerArgument(arguments, 0, context);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (index < 0) return Avm1Value::FromNumber(nan);
    if (index < Length(text)) return Avm1Value::FromNumber(text[static_cast<size_t>(index)]);
    return Avm1Value::FromNumber(context->GetSwfVersion() == 5 ? 0.0 : nan);
}

Avm1Value Concat(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    Text text = ReceiverText(self, context);
    for (const Avm1Value& argument : arguments) text += Avm1Value::ToString(argument, context);
    return Avm1Value::FromString(std::move(text));
}

Avm1Value IndexOf(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::Undefined();
    const Text text = ReceiverText(self, context);
    const Text search = Avm1Value::ToString(arguments[0], context);
    const int32_t start = Given(arguments, 1) ? std::max(IntegerArgument(arguments, 1, context), 0) : 0;
    if (start > Length(text)) return Avm1Value::FromNumber(-1);
    if (search.empty()) return Avm1Value::FromNumber(start);
    const size_t found = text.find(search, static_cast<size_t>(start));
    return Avm1Value::FromNumber(found == Text::npos ? -1.0 : static_cast<double>(found));
}

Avm1Value LastIndexOf(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::Undefined();
    const Text text = ReceiverText(self, context);
    const Text search = Avm1Value::ToString(arguments[0], context);
    int64_t limit = Length(text);
    if (Given(arguments, 1)) {
        const int32_t start = IntegerArgument(arguments, 1, context);
        if (start < 0) return Avm1Value::FromNumber(-1);
        limit = static_cast<int64_t>(search.size()) + start;
    }
    limit = std::min<int64_t>(limit, Length(text));
    if (search.empty()) return Avm1Value::FromNumber(static_cast<double>(limit));
    if (static_cast<int64_t>(search.size()) > limit) return Avm1Value::FromNumber(-1);
    const size_t found = text.rfind(search, static_cast<size_t>(limit - static_cast<int64_t>(search.size())));
    return Avm1Value::FromNumber(found == Text::npos ? -1.0 : static_cast<double>(found));
}

Avm1Value SubstringMethod(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::Undefined();
    const Text text = ReceiverText(self, context);
    const int32_t length = Length(text);
    const int32_t a = std::clamp(IntegerArgument(arguments, 0, context), 0, length);
    const int32_t b = Given(arguments, 1) ? std::clamp(IntegerArgument(arguments, 1, context), 0, length) : length;
    // Older players answer nothing for a start at the end, whatever the other bound.
    if (context->playerVersion < 10 && a == length) return Avm1Value::EmptyString();
    return Substring(text, std::min(a, b), std::max(a, b));
}

Avm1Value Substr(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::Undefined();
    const Text text = ReceiverText(self, context);
    const int32_t length = Length(text);
    const int32_t start = ClampFromEnd(IntegerArgument(arguments, 0, context), length);
    const int64_t count = Given(arguments, 1) ? IntegerArgument(arguments, 1, context) : length;
    const int32_t end = ClampFromEnd(static_cast<int64_t>(start) + count, length);
    if (start >= end) return Avm1Value::EmptyString();
    return Substring(text, start, end);
}

Avm1Value Slice(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::Undefined();
    const Text text = ReceiverText(self, context);
    const int32_t length = Length(text);
    const int32_t start = ClampFromEnd(IntegerArgument(arguments, 0, context), length);
    const int32_t end = Given(arguments, 1) ? ClampFromEnd(IntegerArgument(arguments, 1, context), length) : length;
    if (start >= end) return Avm1Value::EmptyString();
    return Substring(text, start, end);
}

Avm1Value ToUpperCase(Avm1Context* context, const Avm1Value& self, const Avm1Arguments&) {
    return Avm1Value::FromString(SwfCaseMapping::ConvertCase(ReceiverText(self, context), true));
}

Avm1Value ToLowerCase(Avm1Context* context, const Avm1Value& self, const Avm1Arguments&) {
    return Avm1Value::FromString(SwfCaseMapping::ConvertCase(ReceiverText(self, context), false));
}

Avm1Value ToStringMethod(Avm1Context* context, const Avm1Value& self, const Avm1Arguments&) {
    if (Avm1Object* object = self.AsObject()) {
        Avm1Value primitive;
        if (object->TryGetPrimitiveValue(primitive) && primitive.IsString()) return primitive;
        return Avm1Value::Undefined();
    }
    return Avm1Value::FromString(ReceiverText(self, context));
}

Avm1Value ValueOf(Avm1Context* context, const Avm1Value& self, const Avm1Arguments&) {
    if (Avm1Object* object = self.AsObject()) {
        Avm1Value primitive;
        if (object->TryGetPrimitiveValue(primitive) && primitive.IsString()) return primitive;
    }
    return Avm1Value::FromString(ReceiverText(self, context));
}

// Pieces are appended while the array is shorter than the limit.
void AppendLimited(Avm1Array* array, Text piece, int32_t limit) {
    if (array->GetLength() < limit) array->Push(Avm1Value::FromString(std::move(piece)));
}

Avm1Value Split(Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
    const Text text = ReceiverText(self, context);
    Avm1Array* result = context->CreateArray(0);
    const Avm1Value whole = Avm1Value::FromString(text);
    constexpr int32_t NoLimit = std::numeric_limits<int32_t>::max();
    if (context->GetSwfVersion() <= 5) {
        const Text separator = Given(arguments, 0) ? Avm1Value::ToString(arguments[0], context) : Text(u",");
        if (separator.empty()) {
            result->Push(whole);
            return Avm1Value::FromObject(result);
        }
        const int32_t limit = Given(arguments, 1) ? IntegerArgument(arguments, 1, context) : NoLimit;
        if (limit < 1) return Avm1Value::FromObject(result);
        // Only single-unit separators split in these versions.
        if (separator.size() > 1) {
            result->Push(whole);
            return Avm1Value::FromObject(result);
        }
        for (Text& piece : StringUtil::Split(text, separator[0])) AppendLimited(result, std::move(piece), limit);
        return Avm1Value::FromObject(result);
    }
    const int32_t limit = Given(arguments, 1) ? std::max(IntegerArgument(arguments, 1, context), 0) : NoLimit;
    if (!Given(arguments, 0)) {
        result->Push(whole);
        return Avm1Value::FromObject(result);
    }
    const Text separator = Avm1Value::ToString(arguments[0], context);
    if (text.empty()) {
        if (!separator.empty()) result->Push(Avm1Value::EmptyString());
        return Avm1Value::FromObject(result);
    }
    if (separator.empty()) {
        for (size_t i = 0; i < text.size() && result->GetLength() < limit; ++i) result->Push(Avm1Value::FromString(Text(1, text[i])));
        return Avm1Value::FromObject(result);
    }
    size_t from = 0;
    while (result->GetLength() < limit) {
        const size_t found = text.find(separator, from);
        if (found == Text::npos) {
            result->Push(Avm1Value::FromString(text.substr(from)));
            break;
        }
        result->Push(Avm1Value::FromString(text.substr(from, found - from)));
        from = found + separator.size();
    }
    return Avm1Value::FromObject(result);
}

Avm1Value FromCharCode(Avm1Context* context, const Avm1Value&, const Avm1Arguments& arguments) {
    Text text;
    for (const Avm1Value& argument : arguments) {
        const auto unit = static_cast<char16_t>(static_cast<uint32_t>(Avm1Value::ToInt32(argument, context)) & 0xFFFFu);
        // A zero unit ends the text; later arguments are not even converted.
        if (unit == 0) break;
        text += unit;
    }
    return Avm1Value::FromString(std::move(text));
}

Avm1Value StringCall(Avm1Context* context, const Avm1Value&, const Avm1Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::EmptyString();
    return Avm1Value::FromString(Avm1Value::ToString(arguments[0], context));
}

void GiveLength(Avm1Object* object, const Avm1Value& text, Avm1Context* context) {
    object->SetOwnMember(u"length", Avm1Value::FromNumber(static_cast<double>(Avm1Value::StringLength(text))), context);
    object->SetMemberAttributes(u"length", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
}

}  // namespace

// The wrapper of String, Number and Boolean values, the same object the interpreter makes
// for member reads on primitives.
Avm1Object* CreatePrimitiveWrapper(const Avm1Value& value, Avm1Object* prototype) {
    return Avm1PrimitiveObject::Create(value, prototype);
}

// Turns a conversion body into the super initializer of a primitive class: the receiver
// object keeps the converted value as its wrapped primitive.
Avm1CoreNative SuperPrimitive(Avm1CoreNative conversion) {
    return [conversion](Avm1Context* context, const Avm1Value& self, const Avm1Arguments& arguments) {
        const Avm1Value value = conversion(context, self, arguments);
        if (Avm1Object* object = self.AsObject()) {
            object->SetNativePrimitive(value);
            object->_builtinKind = 3;
            if (value.IsString()) GiveLength(object, value, context);
        }
        return value;
    };
}

void InstallString(Avm1Context* context) {
    Avm1Object* prototype = context->GetStringPrototype();
    if (!prototype) {
        prototype = Avm1Object::Create();
        if (Avm1Object* objectPrototype = context->GetObjectPrototype()) prototype->SetPrototype(objectPrototype);
        context->SetStringPrototype(prototype);
    }
    const std::pair<const char16_t*, Avm1Value (*)(Avm1Context*, const Avm1Value&, const Avm1Arguments&)> methods[] = {
        {u"charAt", CharAt},       {u"charCodeAt", CharCodeAt},   {u"concat", Concat},
        {u"indexOf", IndexOf},     {u"lastIndexOf", LastIndexOf}, {u"substring", SubstringMethod},
        {u"substr", Substr},       {u"slice", Slice},             {u"toUpperCase", ToUpperCase},
        {u"toLowerCase", ToLowerCase}, {u"toString", ToStringMethod}, {u"valueOf", ValueOf},
        {u"split", Split}};
    for (const auto& [name, body] : methods) AddMethod(prototype, name, body, context, 0);

    Avm1Function* stringClass = CreateNativeFunction(context, u"String", StringCall);
    stringClass->nativeNewBody = [](Avm1Context* ctx, const Avm1Value&, const Avm1Arguments& arguments) {
        const Avm1Value text =
            arguments.empty() ? Avm1Value::EmptyString() : Avm1Value::FromString(Avm1Value::ToString(arguments[0], ctx));
        Avm1Object* wrapper = CreatePrimitiveWrapper(text, ctx->GetStringPrototype());
        GiveLength(wrapper, text, ctx);
        return Avm1Value::FromObject(wrapper);
    };
    stringClass->nativeConstructorBody = SuperPrimitive(StringCall);
    stringClass->nativePrototype = prototype;
    stringClass->retained.push_back(prototype);
    AddMethod(stringClass, u"fromCharCode", FromCharCode, context, 0);
    stringClass->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(stringClass), context);
    prototype->MarkDontEnum(u"constructor", context);
    context->GetGlobalObject()->SetOwnMember(u"String", Avm1Value::FromObject(stringClass), context);
    context->SetStringFunction(stringClass);
}

}  // namespace Avm1Builtins
