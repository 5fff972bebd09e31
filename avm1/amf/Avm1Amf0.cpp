#include "avm1/amf/Avm1Amf0.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <typeinfo>

#include "avm1/builtins/Avm1DateBuiltins.h"
#include "avm1/builtins/Avm1XmlBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/core/Exception.h"
#include "base/text/Utf.h"

namespace {

enum Marker : uint8_t {
    Number = 0x00,
    Boolean = 0x01,
    String = 0x02,
    Object = 0x03,
    Null = 0x05,
    Undefined = 0x06,
    Reference = 0x07,
    EcmaArray = 0x08,
    ObjectEnd = 0x09,
    StrictArray = 0x0A,
    Date = 0x0B,
    LongString = 0x0C,
    Unsupported = 0x0D,
    XmlDocument = 0x0F,
    TypedObject = 0x10,
};

bool IsExact(const Avm1Object* object, const std::type_info& type) { return object && typeid(*object) == type; }
bool IsArray(const Avm1Object* object) { return IsExact(object, typeid(Avm1Array)) || (object && object->_arrayLike); }

// Written as undefined wherever they appear: nothing on the other side could rebuild them.
bool IsUnwritable(const Avm1Object* object) {
    return object->IsPathReference() || dynamic_cast<const Avm1DisplayObjectWrapper*>(object) != nullptr;
}

std::u16string IndexText(int32_t index) {
    const std::string text = std::to_string(index);
    return std::u16string(text.begin(), text.end());
}

// 1 to 10 digits with a value of at most 2147483647.
bool TryIndexName(const std::u16string& name, int32_t& index) {
    if (name.empty() || name.size() > 10) return false;
    int64_t value = 0;
    for (char16_t unit : name) {
        if (unit < u'0' || unit > u'9') return false;
        value = value * 10 + (unit - u'0');
    }
    if (value > 2147483647) return false;
    index = static_cast<int32_t>(value);
    return true;
}

// A member read whose script exception gives undefined.
Avm1Value ReadOrUndefined(Avm1Object* object, const std::u16string& name, Avm1Context* context) {
    try {
        return object->GetMember(name, context);
    } catch (const Avm1ThrownException&) {
        return Avm1Value::Undefined();
    }
}

// The array's length for writing: its element count, or an array-like object's "length".
int32_t ArrayLength(Avm1Object* object, Avm1Context* context) {
    int32_t length = 0;
    if (IsExact(object, typeid(Avm1Array))) {
        length = static_cast<Avm1Array*>(object)->GetLength();
    } else {
        Avm1Value value;
        if (object->TryGetOwnValue(u"length", context, value)) length = Avm1Value::ToInt32(value, context);
    }
    return std::max(length, 0);
}

// The elements an array write lists: the length, raised to cover every index name; at most
// MaxTrailingHoles past the last index name. `allIndices` tells whether every name is one.
int32_t ElementCount(Avm1Object* object, const std::vector<std::u16string>& names, bool& allIndices,
                     Avm1Context* context) {
    int32_t count = ArrayLength(object, context);
    int64_t lastNamed = -1;
    allIndices = true;
    for (const std::u16string& name : names) {
        int32_t index = 0;
        if (!TryIndexName(name, index)) {
            allIndices = false;
            continue;
        }
        lastNamed = std::max<int64_t>(lastNamed, index);
        if (index != 2147483647) count = std::max(count, index + 1);
    }
    return static_cast<int32_t>(std::min<int64_t>(count, lastNamed + 1 + Avm1Amf0Writer::MaxTrailingHoles));
}

// The registered class name the typed-object marker carries, if any.
std::optional<std::u16string> ClassAlias(Avm1Object* object, Avm1Context* context) {
    Avm1Value constructor;
    if (object->HasOwnMember(u"constructor", context)) {
        if (object->IsAccessorMember(u"constructor", context)) return std::nullopt;
        if (!object->TryGetOwnSlotValue(u"constructor", constructor, context)) return std::nullopt;
    } else {
        std::vector<Avm1Object*> seen;
        bool found = false;
        for (Avm1Object* at = object; at && std::find(seen.begin(), seen.end(), at) == seen.end(); at = at->GetPrototype()) {
            seen.push_back(at);
            if (!at->HasOwnMember(u"__constructor__", context)) continue;
            if (at->IsAccessorMember(u"__constructor__", context)) return std::nullopt;
            at->TryGetOwnSlotValue(u"__constructor__", constructor, context);
            found = true;
            break;
        }
        if (!found) return std::nullopt;
    }
    Avm1Object* function = constructor.AsObject();
    if (!context || !IsExact(function, typeid(Avm1Function))) return std::nullopt;
    return context->FindRegisteredClassName(context->GetEffectiveSwfVersion(), function);
}

}  // namespace

// ---- reading ----

Avm1Amf0Reader::Avm1Amf0Reader(const uint8_t* bytes, int64_t count, Avm1Context* context)
    : bytes_(bytes), count_(bytes ? std::max<int64_t>(count, 0) : 0), context_(context) {}

void Avm1Amf0Reader::Require(int64_t count) const {
    if (count < 0 || count > count_ - static_cast<int64_t>(position)) throw InvalidDataException("AMF0 packet ended early.");
}

uint8_t Avm1Amf0Reader::ReadU8() {
    Require(1);
    return bytes_[position++];
}

int32_t Avm1Amf0Reader::ReadU16() {
    Require(2);
    const int32_t value = (bytes_[position] << 8) | bytes_[position + 1];
    position += 2;
    return value;
}

int32_t Avm1Amf0Reader::ReadU32() {
    Require(4);
    const uint32_t value = (uint32_t(bytes_[position]) << 24) | (uint32_t(bytes_[position + 1]) << 16) |
                           (uint32_t(bytes_[position + 2]) << 8) | uint32_t(bytes_[position + 3]);
    position += 4;
    return static_cast<int32_t>(value);
}

double Avm1Amf0Reader::ReadDouble() {
    Require(8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | bytes_[position + i];
    position += 8;
    return std::bit_cast<double>(bits);
}

std::u16string Avm1Amf0Reader::ReadUtf8(int64_t count) {
    Require(count);
    std::u16string text = Utf8ToUtf16(bytes_ + position, static_cast<size_t>(count));
    position += static_cast<int32_t>(count);
    return text;
}

std::u16string Avm1Amf0Reader::ReadString() { return ReadUtf8(ReadU16()); }

Avm1Value Avm1Amf0Reader::Construct(const char16_t* className, const Avm1Value& argument) {
    if (!context_) return Avm1Value::Undefined();
    Avm1Object* global = context_->GetGlobalObject();
    auto* constructor = global ? dynamic_cast<Avm1Function*>(global->GetMember(className, context_).AsObject()) : nullptr;
    if (!constructor) return Avm1Value::Undefined();
    return constructor->Construct(context_, {argument});
}

void Avm1Amf0Reader::ReadMembers(Avm1Object* object, int32_t depth) {
    for (;;) {
        const std::u16string name = ReadString();
        if (name.empty() && count_ - position >= 1 && bytes_[position] == ObjectEnd) {
            ++position;
            return;
        }
        const Avm1Value value = ReadValue(depth + 1);
        // Through the object's own write, so watchers and setters run.
        object->SetMember(name, value, context_);
    }
}

Avm1Value Avm1Amf0Reader::ReadValue(int32_t depth) {
    if (depth > MaxDepth) throw InvalidDataException("AMF0 value nests too deeply.");
    const uint8_t marker = ReadU8();
    switch (marker) {
        case Number: return Avm1Value::FromNumber(ReadDouble());
        case Boolean: return Avm1Value::FromBoolean(ReadU8() != 0);
        case String: return Avm1Value::FromString(ReadString());
        case TypedObject:
            ReadString();  // the class name: no registered class is looked up
            [[fallthrough]];
        case Object: {
            Avm1Object* object = Avm1Object::Create();
            if (context_)
                if (Avm1Object* prototype = context_->GetObjectPrototype()) object->SetPrototype(prototype);
            references_.push_back(object);
            ReadMembers(object, depth);
            return Avm1Value::FromObject(object);
        }
        case Null: return Avm1Value::Null();
        case Undefined:
        case Unsupported: return Avm1Value::Undefined();
        case Reference: {
            const int32_t index = ReadU16();
            if (index < static_cast<int32_t>(references_.size())) return Avm1Value::FromObject(references_[index]);
            return Avm1Value::Undefined();
        }
        case EcmaArray: {
            int32_t count = ReadU32();
            if (count < 0) count = 2147483647;
            Avm1Array* array = Avm1Array::Create(0);
            if (context_)
                if (Avm1Object* prototype = context_->GetArrayPrototype()) array->SetPrototype(prototype);
            array->SetLength(count, context_);
            references_.push_back(array);
            ReadMembers(array, depth);
            return Avm1Value::FromObject(array);
        }
        case StrictArray: {
            const uint32_t count = static_cast<uint32_t>(ReadU32());
            // Every element takes at least one byte.
            if (static_cast<int64_t>(count) > count_ - position)
                throw InvalidDataException("AMF0 strict array is longer than its packet.");
            Avm1Array* array = Avm1Array::Create(0);
            if (context_)
                if (Avm1Object* prototype = context_->GetArrayPrototype()) array->SetPrototype(prototype);
            references_.push_back(array);
            for (uint32_t i = 0; i < count; ++i) array->SetAt(static_cast<int32_t>(i), ReadValue(depth + 1), context_);
            return Avm1Value::FromObject(array);
        }
        case Date: {
            const double time = ReadDouble();
            ReadU16();  // the time zone is ignored
            return Construct(u"Date", Avm1Value::FromNumber(time));
        }
        case LongString: {
            int32_t length = ReadU32();
            if (length < 0) length = 2147483647;
            return Avm1Value::FromString(ReadUtf8(length));
        }
        case XmlDocument: {
            const int32_t length = ReadU32();
            return Construct(u"XML", Avm1Value::FromString(ReadUtf8(length < 0 ? 2147483647 : length)));
        }
        default: {
            static constexpr char Digits[] = "0123456789ABCDEF";
            const char hex[3] = {Digits[marker >> 4], Digits[marker & 0xF], 0};
            throw InvalidDataException(std::string("Unsupported AMF0 marker 0x") + hex + ".");
        }
    }
}

// ---- writing ----

void Avm1Amf0Writer::WriteU16(uint32_t value) {
    buffer.push_back(static_cast<uint8_t>(value >> 8));
    buffer.push_back(static_cast<uint8_t>(value));
}

void Avm1Amf0Writer::WriteU32(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) buffer.push_back(static_cast<uint8_t>(value >> shift));
}

void Avm1Amf0Writer::WriteDouble(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8) buffer.push_back(static_cast<uint8_t>(bits >> shift));
}

void Avm1Amf0Writer::WriteString(const std::u16string& text) {
    const std::string utf8 = Utf16ToUtf8(text);
    const size_t length = std::min<size_t>(utf8.size(), 65535);
    WriteU16(static_cast<uint32_t>(length));
    buffer.insert(buffer.end(), utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(length));
}

void Avm1Amf0Writer::WriteObjectEnd() {
    WriteU16(0);
    WriteU8(ObjectEnd);
}

void Avm1Amf0Writer::WritePrimitive(const Avm1Value& value, Avm1Context* context) {
    switch (value.Kind()) {
        case Avm1ValueKind::Undefined: WriteU8(Undefined); return;
        case Avm1ValueKind::Null: WriteU8(Null); return;
        case Avm1ValueKind::Boolean:
            WriteU8(Boolean);
            WriteU8(value.GetNumber() != 0.0 ? 1 : 0);
            return;
        case Avm1ValueKind::Number:
            WriteU8(Number);
            WriteDouble(value.GetNumber());
            return;
        default: break;
    }
    const std::string utf8 =
        Utf16ToUtf8(value.IsString() ? value.AsString() : Avm1Value::ConvertToString(value, context));
    if (utf8.size() <= 65535) {
        WriteU8(String);
        WriteU16(static_cast<uint32_t>(utf8.size()));
    } else {
        WriteU8(LongString);
        WriteU32(static_cast<uint32_t>(utf8.size()));
    }
    buffer.insert(buffer.end(), utf8.begin(), utf8.end());
}

bool Avm1Amf0Writer::TryWriteByValue(Avm1Object* object, Avm1Context* context) {
    std::u16string xml;
    if (Avm1XmlBuiltins::TryGetXmlText(object, context, xml)) {
        const std::string utf8 = Utf16ToUtf8(xml);
        WriteU8(XmlDocument);
        WriteU32(static_cast<uint32_t>(utf8.size()));
        buffer.insert(buffer.end(), utf8.begin(), utf8.end());
        return true;
    }
    double time = 0;
    if (Avm1DateBuiltins::TryGetTime(object, time)) {
        WriteU8(Date);
        WriteDouble(time);
        WriteU16(0);
        return true;
    }
    return false;
}

void Avm1Amf0Writer::WriteObjectHeader(Avm1Object* object, Avm1Context* context) {
    if (const std::optional<std::u16string> alias = ClassAlias(object, context)) {
        WriteU8(TypedObject);
        WriteString(*alias);
    } else {
        WriteU8(Object);
    }
}

void Avm1Amf0Writer::WriteValue(const Avm1Value& value, Avm1Context* context) { WriteTopLevel(value, 0, context); }

void Avm1Amf0Writer::WriteTopLevel(const Avm1Value& value, int32_t depth, Avm1Context* context) {
    Avm1Object* object = value.AsObject();
    if (!object) {
        WritePrimitive(value, context);
        return;
    }
    if (depth > MaxDepth || IsUnwritable(object)) {
        WriteU8(Undefined);
        return;
    }
    if (IsArray(object)) {
        WriteTopLevelArray(object, depth, context);
        return;
    }
    if (TryWriteByValue(object, context)) return;
    WriteObjectHeader(object, context);
    std::vector<Avm1Object*> table{object};
    WriteMembers(object, depth + 1, table, false, context);
    WriteObjectEnd();
}

void Avm1Amf0Writer::WriteTopLevelArray(Avm1Object* object, int32_t depth, Avm1Context* context) {
    const std::vector<std::u16string> names = Avm1Object::ForInNames(object, context);
    bool allIndices = true;
    const int32_t count = ElementCount(object, names, allIndices, context);
    if (allIndices) {
        WriteU8(StrictArray);
        WriteU32(static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; ++i) WriteTopLevel(ReadOrUndefined(object, IndexText(i), context), depth + 1, context);
        return;
    }
    WriteU8(EcmaArray);
    WriteU32(static_cast<uint32_t>(count));
    for (const std::u16string& name : names) {
        WriteString(name);
        WriteTopLevel(ReadOrUndefined(object, name, context), depth + 1, context);
    }
    WriteObjectEnd();
}

void Avm1Amf0Writer::WriteNested(const Avm1Value& value, int32_t depth, std::vector<Avm1Object*>& table,
                                 bool noStrictArrays, Avm1Context* context) {
    Avm1Object* object = value.AsObject();
    if (!object) {
        WritePrimitive(value, context);
        return;
    }
    if (IsExact(object, typeid(Avm1Function)) || depth > MaxDepth || IsUnwritable(object)) {
        WriteU8(Undefined);
        return;
    }
    if (TryWriteByValue(object, context)) return;
    const auto known = std::find(table.begin(), table.end(), object);
    if (known != table.end()) {
        WriteU8(Reference);
        WriteU16(static_cast<uint32_t>(known - table.begin()) & 0xFFFF);
        return;
    }
    table.push_back(object);
    if (!IsArray(object)) {
        WriteObjectHeader(object, context);
        WriteMembers(object, depth + 1, table, noStrictArrays, context);
        WriteObjectEnd();
        return;
    }
    const int32_t length = ArrayLength(object, context);
    const std::vector<std::u16string> names = Avm1Object::ForInNames(object, context);
    bool allIndices = true;
    const int32_t count = ElementCount(object, names, allIndices, context);
    if (allIndices && !noStrictArrays) {
        WriteU8(StrictArray);
        WriteU32(static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; ++i)
            WriteNested(ReadOrUndefined(object, IndexText(i), context), depth + 1, table, false, context);
        return;
    }
    WriteU8(EcmaArray);
    WriteU32(static_cast<uint32_t>(length));
    WriteMembers(object, depth + 1, table, noStrictArrays, context);
    WriteObjectEnd();
}

void Avm1Amf0Writer::WriteMembers(Avm1Object* object, int32_t depth, std::vector<Avm1Object*>& table,
                                  bool noStrictArrays, Avm1Context* context) {
    for (const std::u16string& name : Avm1Object::ForInNames(object, context)) {
        Avm1Object* owner = nullptr;
        std::vector<Avm1Object*> seen;
        for (Avm1Object* at = object; at && std::find(seen.begin(), seen.end(), at) == seen.end(); at = at->GetPrototype()) {
            seen.push_back(at);
            if (at->HasOwnMember(name, context)) {
                owner = at;
                break;
            }
        }
        Avm1Value value;
        // A getter is never called: its member is written as undefined.
        if (!owner || !owner->IsAccessorMember(name, context)) {
            try {
                value = object->GetMember(name, context);
            } catch (const Avm1ThrownException&) {
                continue;
            }
            if (IsExact(value.AsObject(), typeid(Avm1Function))) continue;
        }
        WriteString(name);
        WriteNested(value, depth, table, noStrictArrays, context);
    }
}

int32_t Avm1Amf0Writer::MeasureSharedObject(const std::u16string& name, Avm1Object* data, Avm1Context* context) {
    int64_t size = static_cast<int64_t>(Utf16ToUtf8(name).size()) + 22;
    if (!data) return static_cast<int32_t>(size);
    Avm1Amf0Writer scratch;
    for (const std::u16string& member : Avm1Object::ForInNames(data, context)) {
        const Avm1Value value = ReadOrUndefined(data, member, context);
        if (dynamic_cast<Avm1Function*>(value.AsObject())) continue;
        scratch.buffer.clear();
        std::vector<Avm1Object*> table;
        scratch.WriteNested(value, 0, table, true, context);
        size += static_cast<int64_t>(Utf16ToUtf8(member).size()) + static_cast<int64_t>(scratch.buffer.size()) + 3;
    }
    return static_cast<int32_t>(size);
}
