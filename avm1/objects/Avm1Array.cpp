#include "avm1/objects/Avm1Array.h"

#include <string>

#include "avm1/context/Avm1Context.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"

namespace {
std::u16string IndexName(int32_t index) {
    const std::string text = std::to_string(index);
    return std::u16string(text.begin(), text.end());
}
}  // namespace

Avm1Array* Avm1Array::Create(int32_t initialLength) { return GcNew<Avm1Array>(initialLength); }

Avm1Array::Avm1Array(int32_t initialLength) {
    _isArrayObject = true;
    _hasSpecialMembers = true;
    _isBuiltinInstance = true;
    _dontEnum = Avm1NameSet::Interned(1);
    _dontDelete = Avm1NameSet::Interned(1);
    ++_memberVersion;
    if (initialLength <= 0) return;
    length_ = initialLength;
    for (int32_t i = 0; i < std::min(initialLength, MaxInitialElements); ++i) elements_.emplace(i, Avm1Value::Undefined());
}

void Avm1Array::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    for (const auto& [index, element] : elements_) element.Trace(tracer);
    tracer.Mark(constructorLink);
}

bool Avm1Array::TryParseIndex(const std::u16string& name, int32_t& index) {
    index = 0;
    if (name.empty() || name.size() > 10) return false;
    if (name.size() > 1 && name[0] == u'0') return false;
    int64_t value = 0;
    for (char16_t unit : name) {
        if (unit < u'0' || unit > u'9') return false;
        value = value * 10 + (unit - u'0');
    }
    if (value > 2147483646) return false;
    index = static_cast<int32_t>(value);
    return true;
}

Avm1Value Avm1Array::GetAt(int32_t index) const {
    const auto found = elements_.find(index);
    return found == elements_.end() ? Avm1Value::Undefined() : found->second;
}

void Avm1Array::SetAt(int32_t index, const Avm1Value& value, Avm1Context*) {
    if (index < 0 || index == 2147483647) return;
    elements_[index] = value;
    if (index >= length_) length_ = index + 1;
}

void Avm1Array::SetLength(int32_t length, Avm1Context*) {
    if (length < 0) length = 0;
    if (length < length_) elements_.erase(elements_.lower_bound(length), elements_.end());
    length_ = length;
}

void Avm1Array::Push(const Avm1Value& value) { SetAt(length_, value); }

bool Avm1Array::TryGetSpecialMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    int32_t index = 0;
    if (TryParseIndex(name, index)) {
        const auto found = elements_.find(index);
        if (found == elements_.end()) return false;
        value = found->second;
        return true;
    }
    if (name == u"length") {
        value = Avm1Value::FromNumber(GetLength());
        return true;
    }
    if (name == u"constructor" && constructorLink && !Avm1Object::HasOwnMember(name, context)) {
        value = Avm1Value::FromObject(static_cast<Avm1Object*>(constructorLink));
        return true;
    }
    return false;
}

void Avm1Array::SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    int32_t index = 0;
    if (TryParseIndex(name, index)) {
        SetAt(index, value, context);
        return;
    }
    if (name == u"length") {
        SetLength(Avm1Value::ToInt32(value, context), context);
        return;
    }
    Avm1Object::SetMember(name, value, context);
}

bool Avm1Array::HasOwnMember(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    if (TryParseIndex(name, index)) return HasElement(index);
    if (name == u"length") return true;
    return Avm1Object::HasOwnMember(name, context);
}

bool Avm1Array::DeleteMember(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    if (TryParseIndex(name, index)) return elements_.erase(index) != 0;
    if (name == u"length") return false;
    return Avm1Object::DeleteMember(name, context);
}

void Avm1Array::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    Avm1Object::AppendEnumerableNames(names, context);
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) names.push_back(IndexName(it->first));
}

std::vector<std::u16string> Avm1Array::GetOwnMemberNames(Avm1Context* context) {
    std::vector<std::u16string> names;
    for (const auto& [index, element] : elements_) names.push_back(IndexName(index));
    for (std::u16string& name : Avm1Object::GetOwnMemberNames(context)) names.push_back(std::move(name));
    return names;
}
