#include "avm1/objects/Avm1Array.h"

#include <algorithm>
#include <limits>
#include <string>

#include "avm1/context/Avm1Context.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"

namespace {

const std::u16string LengthName = u"length";
const std::u16string ConstructorName = u"constructor";
const std::u16string ProtoName = u"__proto__";

bool NamesEqual(const std::u16string& a, const std::u16string& b, Avm1Context* context) {
    if (a.size() != b.size()) return false;
    if (context && context->GetSwfVersion() < 7) return SwfCaseMapping::IgnoreCaseEqual::Equal(a, b);
    return a == b;
}

// The arrays whose join runs on this thread: an element that converts back into the same
// array's join meets itself as the empty text.
thread_local std::vector<const Avm1Array*> JoiningArrays;

int32_t SaturatedNext(int32_t index) {
    return index == std::numeric_limits<int32_t>::max() ? index : index + 1;
}

}  // namespace

Avm1Array* Avm1Array::Create(int32_t initialLength) {
    Avm1Array* array = GcNew<Avm1Array>(0);
    if (initialLength > 0) array->length_ = initialLength;
    return array;
}

Avm1Array::Avm1Array(int32_t capacity) : elements_(std::make_unique<std::vector<Avm1Value>>()) {
    _isArrayObject = true;
    _hasSpecialMembers = true;
    _isBuiltinInstance = true;
    _dontEnum = Avm1NameSet::Interned(1);
    _dontDelete = Avm1NameSet::Interned(1);
    ++_memberVersion;
    Reserve(capacity);
}

Avm1Array::~Avm1Array() = default;

void Avm1Array::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    if (elements_)
        for (const Avm1Value& element : *elements_) element.Trace(tracer);
    lengthValue_.Trace(tracer);
    tracer.Mark(constructorLink);
}

void Avm1Array::Reserve(int32_t capacity) {
    // A hint only: a script's huge count must not reserve gigabytes up front.
    if (elements_ && capacity > 0) elements_->reserve(static_cast<size_t>(std::min(capacity, DenseMargin)));
}

bool Avm1Array::ParseCanonicalIndex(const std::u16string& name, int32_t& index) {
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

// ---- length ----

int32_t Avm1Array::GetLength(Avm1Context* context) const {
    return lengthRedefined_ ? Avm1Value::ToInt32(lengthValue_, context) : length_;
}

Avm1Value Avm1Array::GetLengthValue() const {
    return lengthRedefined_ ? lengthValue_ : Avm1Value::FromNumber(length_);
}

bool Avm1Array::LengthIsReadOnly() const { return _readOnly.ContainsExact(LengthName); }

void Avm1Array::SetLength(int32_t length, Avm1Context* context) {
    DeleteElementsFrom(std::max(length, 0), GetLength(context), context);
    if (LengthIsReadOnly()) return;
    length_ = length;
    lengthRedefined_ = false;
    lengthValue_ = Avm1Value::Undefined();
}

void Avm1Array::StoreLengthValue(const Avm1Value& value) {
    if (value.IsNumber()) {
        const double number = value.GetNumber();
        if (number >= -2147483648.0 && number <= 2147483647.0 && number == static_cast<double>(static_cast<int32_t>(number))) {
            length_ = static_cast<int32_t>(number);
            lengthRedefined_ = false;
            lengthValue_ = Avm1Value::Undefined();
            return;
        }
    }
    lengthValue_ = value;
    lengthRedefined_ = true;
}

void Avm1Array::AssignLength(const Avm1Value& value, Avm1Context* context) {
    const Avm1Value stored = CallWatcher(LengthName, value, context);
    if (context && _boundToText && context->onDisplayMemberSet) context->onDisplayMemberSet(this, LengthName, stored);
    // Elements go even when "length" is ReadOnly.
    DeleteElementsFrom(std::max(Avm1Value::ToInt32(stored, context), 0), GetLength(context), context);
    if (!LengthIsReadOnly()) StoreLengthValue(stored);
}

// ---- dense storage ----

bool Avm1Array::HasDenseElement(int32_t index) const {
    return index >= 0 && index < ElementCount() && !(holes_ && holes_->Contains(index));
}

void Avm1Array::StoreDense(int32_t index, const Avm1Value& value) {
    std::vector<Avm1Value>& elements = *elements_;
    const int32_t count = ElementCount();
    if (index < count) {
        if (holes_ && holes_->Remove(index)) {
            if (holes_->IsEmpty()) holes_.reset();
            // A filled hole enumerates as the newest element.
            if (!elementOrder_) {
                elementOrder_ = std::make_unique<std::vector<int32_t>>(static_cast<size_t>(count));
                for (int32_t i = 0; i < count; ++i) (*elementOrder_)[static_cast<size_t>(i)] = i;
                nextOrder_ = count;
            }
            (*elementOrder_)[static_cast<size_t>(index)] = nextOrder_++;
        }
        elements[static_cast<size_t>(index)] = value;
        return;
    }
    if (index > count) {
        if (!holes_) holes_ = std::make_unique<HashSet<int32_t>>();
        for (int32_t i = count; i < index; ++i) {
            holes_->Add(i);
            elements.push_back(Avm1Value::Undefined());
            if (elementOrder_) elementOrder_->push_back(0);
        }
    }
    elements.push_back(value);
    if (elementOrder_) elementOrder_->push_back(nextOrder_++);
}

bool Avm1Array::DeleteDenseElement(int32_t index) {
    if (!HasDenseElement(index)) return false;
    if (index == ElementCount() - 1) {
        elements_->pop_back();
        if (elementOrder_) elementOrder_->pop_back();
        TrimTrailingHoles();
    } else {
        (*elements_)[static_cast<size_t>(index)] = Avm1Value::Undefined();
        if (!holes_) holes_ = std::make_unique<HashSet<int32_t>>();
        holes_->Add(index);
    }
    return true;
}

void Avm1Array::TrimTrailingHoles() {
    while (holes_ && !elements_->empty() && holes_->Remove(ElementCount() - 1)) {
        elements_->pop_back();
        if (elementOrder_) elementOrder_->pop_back();
        if (holes_->IsEmpty()) holes_.reset();
    }
    if (elements_->empty()) {
        elementOrder_.reset();
        nextOrder_ = 0;
    }
}

void Avm1Array::TruncateDense(int32_t count) {
    if (count >= ElementCount()) return;
    if (holes_) {
        for (int32_t i = count; i < ElementCount(); ++i) holes_->Remove(i);
        if (holes_->IsEmpty()) holes_.reset();
    }
    elements_->resize(static_cast<size_t>(count));
    if (elementOrder_) elementOrder_->resize(static_cast<size_t>(count));
    TrimTrailingHoles();
}

std::vector<int32_t> Avm1Array::GetDenseIndices() const {
    std::vector<int32_t> indices;
    if (generalMode_) return indices;
    indices.reserve(static_cast<size_t>(ElementCount()));
    for (int32_t i = 0; i < ElementCount(); ++i)
        if (!(holes_ && holes_->Contains(i))) indices.push_back(i);
    if (elementOrder_) {
        const std::vector<int32_t>& order = *elementOrder_;
        std::sort(indices.begin(), indices.end(),
                  [&order](int32_t a, int32_t b) { return order[static_cast<size_t>(a)] < order[static_cast<size_t>(b)]; });
    }
    return indices;
}

void Avm1Array::LeaveDenseMode() {
    if (generalMode_) return;
    for (int32_t index : GetDenseIndices()) {
        ++_memberVersion;
        const std::u16string name = Avm1Value::IndexToName(index);
        EnsureSlots().Set(name, (*elements_)[static_cast<size_t>(index)]);
        if (!_slotNames) _slotNames = std::make_unique<std::vector<std::u16string>>();
        if (!_memberOrder) _memberOrder = std::make_unique<std::vector<std::u16string>>();
        _slotNames->push_back(name);
        _memberOrder->push_back(name);
    }
    elements_.reset();
    holes_.reset();
    elementOrder_.reset();
    generalMode_ = true;
    ++_memberVersion;
}

void Avm1Array::DeleteElementsFrom(int32_t from, int32_t to, Avm1Context* context) {
    if (from >= to) return;
    if (!generalMode_) {
        if (from < ElementCount()) TruncateDense(from);
        return;
    }
    if (static_cast<int64_t>(to) - from > 4096) {
        for (const std::u16string& name : Avm1Object::GetOwnMemberNames(context)) {
            int32_t index = 0;
            if (ParseCanonicalIndex(name, index) && index >= from && index < to) Avm1Object::DeleteMember(name, context);
        }
        return;
    }
    for (int32_t k = from; k < to; ++k) Avm1Object::DeleteMember(Avm1Value::IndexToName(k), context);
}

// ---- element operations ----

Avm1Value Avm1Array::GetAt(int32_t index) const {
    if (!generalMode_) return HasDenseElement(index) ? (*elements_)[static_cast<size_t>(index)] : Avm1Value::Undefined();
    Avm1Value value;
    if (TryGetOwnValue(Avm1Value::IndexToName(index), nullptr, value)) return value;
    return Avm1Value::Undefined();
}

bool Avm1Array::HasElement(int32_t index) const {
    if (!generalMode_) return HasDenseElement(index);
    return const_cast<Avm1Array*>(this)->Avm1Object::HasOwnMember(Avm1Value::IndexToName(index), nullptr);
}

void Avm1Array::SetAt(int32_t index, const Avm1Value& value, Avm1Context* context) {
    if (index >= GetLength(context)) SetLength(SaturatedNext(index), context);
    if (!generalMode_ && index >= 0 && index < ElementCount() + DenseMargin) {
        StoreDense(index, value);
        return;
    }
    LeaveDenseMode();
    WriteOwnValue(Avm1Value::IndexToName(index), value, context);
}

void Avm1Array::Push(const Avm1Value& value) {
    if (!generalMode_ && !lengthRedefined_ && length_ == ElementCount() && !LengthIsReadOnly()) {
        elements_->push_back(value);
        if (elementOrder_) elementOrder_->push_back(nextOrder_++);
        ++length_;
        return;
    }
    SetAt(GetLength(), value);
}

void Avm1Array::InsertAt(int32_t index, const Avm1Value& value) {
    const int32_t length = std::max(GetLength(), 0);
    index = std::clamp(index, 0, length);
    for (int32_t k = length - 1; k >= index; --k) {
        if (HasElement(k))
            SetAt(SaturatedNext(k), GetAt(k));
        else
            DeleteElement(SaturatedNext(k));
    }
    SetAt(index, value);
}

bool Avm1Array::DeleteElement(int32_t index, Avm1Context* context) {
    if (generalMode_) return Avm1Object::DeleteMember(Avm1Value::IndexToName(index), context);
    return DeleteDenseElement(index);
}

std::u16string Avm1Array::Join(const std::u16string& separator, Avm1Context* context) {
    const int32_t length = GetLength(context);
    if (length <= 0) return {};
    if (std::find(JoiningArrays.begin(), JoiningArrays.end(), this) != JoiningArrays.end()) return {};
    JoiningArrays.push_back(this);
    struct Leave {
        const Avm1Array* array;
        ~Leave() {
            const auto found = std::find(JoiningArrays.begin(), JoiningArrays.end(), array);
            if (found != JoiningArrays.end()) JoiningArrays.erase(found);
        }
    } leave{this};
    std::u16string text;
    for (int32_t i = 0; i < length; ++i) {
        if (i > 0) text += separator;
        const Avm1Value element = GetAt(i);
        if (element.IsString())
            text += element.AsString();
        else
            text += Avm1Value::ConvertToString(element, context);
    }
    return text;
}

void Avm1Array::MaterializeConstructor(Avm1Context* context) {
    if (!constructorLink) return;
    Avm1Value existing;
    if (TryGetOwnMember(ConstructorName, existing, context)) return;
    SetOwnMember(ConstructorName, Avm1Value::FromObject(static_cast<Avm1Object*>(constructorLink)), context);
    SetMemberAttributes(ConstructorName, DontEnum | DontDelete, 0, context);
}

bool Avm1Array::TakeAwaitingConstructor() noexcept {
    const bool awaiting = awaitingConstructor_;
    awaitingConstructor_ = false;
    return awaiting;
}

void Avm1Array::NoteAccessorIndex(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    if (!ParseCanonicalIndex(name, index) || index == std::numeric_limits<int32_t>::max()) return;
    if (index >= GetLength(context)) StoreLengthValue(Avm1Value::FromNumber(static_cast<double>(index) + 1));
}

// ---- member overrides ----

void Avm1Array::OnMemberAdded(const std::u16string& name, bool isNew, Avm1Context* context) {
    if (generalMode_) return;
    int32_t index = 0;
    if (ParseIndexName(name, false, index)) {
        LeaveDenseMode();
        return;
    }
    // A named member on a non-empty array means it is used as a table.
    if (isNew && ElementCount() > 0 && !NamesEqual(name, LengthName, context) && !Avm1Object::HasOwnMember(name, context))
        LeaveDenseMode();
}

void Avm1Array::OnMemberWritten(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    const bool allowTrailing = context && context->GetSwfVersion() <= 6;
    if (!ParseIndexName(name, allowTrailing, index)) return;
    if (!HasOwnMember(name, context) && HasInheritedAccessor(name, context)) return;
    if (index >= GetLength(context)) SetLength(SaturatedNext(index), context);
}

bool Avm1Array::TryGetSpecialMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    int32_t index = 0;
    if (!generalMode_ && ParseCanonicalIndex(name, index) && HasDenseElement(index)) {
        value = (*elements_)[static_cast<size_t>(index)];
        return true;
    }
    if (constructorLink && NamesEqual(name, ConstructorName, context)) {
        Avm1Value own;
        if (!TryGetOwnMember(ConstructorName, own, context)) {
            value = Avm1Value::FromObject(static_cast<Avm1Object*>(constructorLink));
            return true;
        }
    }
    if (NamesEqual(name, LengthName, context) && !HasOwnAccessor(LengthName, context)) {
        value = GetLengthValue();
        return true;
    }
    value = Avm1Value::Undefined();
    return false;
}

Avm1Value Avm1Array::GetMember(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    if (!generalMode_ && ParseCanonicalIndex(name, index) && HasDenseElement(index))
        return (*elements_)[static_cast<size_t>(index)];
    if (NamesEqual(name, LengthName, context) && !HasOwnAccessor(LengthName, context)) return GetLengthValue();
    return Avm1Object::GetMember(name, context);
}

bool Avm1Array::TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    int32_t index = 0;
    if (!generalMode_ && ParseCanonicalIndex(name, index) && HasDenseElement(index)) {
        value = (*elements_)[static_cast<size_t>(index)];
        return true;
    }
    if (NamesEqual(name, LengthName, context) && !HasOwnAccessor(LengthName, context)) {
        value = GetLengthValue();
        return true;
    }
    return Avm1Object::TryGetMember(name, context, value);
}

void Avm1Array::SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (name.empty()) return;
    int32_t index = 0;
    if (!generalMode_ && ParseCanonicalIndex(name, index) && index < ElementCount() + DenseMargin &&
        (HasDenseElement(index) || !HasInheritedAccessor(name, context))) {
        if (index >= GetLength(context)) SetLength(index + 1, context);
        StoreDense(index, value);
        return;
    }
    if (NamesEqual(name, LengthName, context) && !HasOwnAccessor(LengthName, context)) {
        AssignLength(value, context);
        return;
    }
    if (!generalMode_ && ParseIndexName(name, false, index) && !HasInheritedAccessor(name, context)) LeaveDenseMode();
    Avm1Object::SetMember(name, value, context);
}

bool Avm1Array::HasOwnMember(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    if (!generalMode_ && ParseCanonicalIndex(name, index)) return HasDenseElement(index);
    if (NamesEqual(name, LengthName, context)) return true;
    if (constructorLink && NamesEqual(name, ConstructorName, context)) return true;
    return Avm1Object::HasOwnMember(name, context);
}

bool Avm1Array::HasMember(const std::u16string& name, Avm1Context* context) {
    return HasOwnMember(name, context) || Avm1Object::HasMember(name, context);
}

bool Avm1Array::DeleteMember(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    if (!generalMode_ && ParseCanonicalIndex(name, index)) return DeleteDenseElement(index);
    if (NamesEqual(name, LengthName, context)) return false;
    return Avm1Object::DeleteMember(name, context);
}

std::vector<std::u16string> Avm1Array::GetOwnMemberNames(Avm1Context* context) {
    std::vector<std::u16string> names = Avm1Object::GetOwnMemberNames(context);
    for (int32_t index : GetDenseIndices()) names.push_back(Avm1Value::IndexToName(index));
    names.push_back(LengthName);
    return names;
}

void Avm1Array::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    const std::vector<int32_t> indices = GetDenseIndices();
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) names.push_back(Avm1Value::IndexToName(*it));
    CollectEnumerableNames(names, context);
    if (isArguments_ && !ContainsMember(_dontEnum, ProtoName, context) &&
        std::find(names.begin(), names.end(), ProtoName) == names.end()) {
        bool exists = false;
        Avm1Value value;
        if (_protoExplicit || TryGetPlainMember(ProtoName, context, exists, value)) names.push_back(ProtoName);
    }
    if (!ContainsMember(_dontEnum, LengthName, context)) names.push_back(LengthName);
}
