// Array.prototype.sort and sortOn. Both sort a snapshot of the receiver's elements with one
// quicksort whose sequence of comparisons a script comparison function can observe, then
// write back only the positions that changed (or return indices). The receiver is written
// only at the end, so an exception or a UNIQUESORT failure leaves it as it was.

#include <algorithm>
#include <cmath>

#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/core/Exception.h"
#include "base/text/SwfCaseMapping.h"

namespace Avm1Builtins {

namespace {

// The flags the comparisons see: DESCENDING is applied by reversing afterwards.
constexpr int32_t ComparisonMask = SortFlags::CaseInsensitive | SortFlags::UniqueSort | SortFlags::ReturnIndexedArray |
                                   SortFlags::Numeric;

std::u16string SortText(const Avm1Value& value, Avm1Context* context) {
    return value.IsString() ? value.AsString() : Avm1Value::ConvertToString(value, context);
}

char16_t FoldForSort(char16_t unit) {
    if (unit < 128) return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
    return SwfCaseMapping::ToLower(unit);
}

int32_t Sign(int64_t difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

std::vector<SortEntry> TakeSnapshot(Avm1Object* receiver, Avm1Context* context, std::vector<Avm1Value>& snapshot) {
    const int32_t length = GetArrayLikeLength(receiver, context);
    if (length < 0) throw ArgumentOutOfRangeException("Non-negative number required. (Parameter 'capacity')");
    RequireWalkable(length);
    std::vector<SortEntry> entries;
    entries.reserve(static_cast<size_t>(length));
    snapshot.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        const Avm1Value value = GetArrayLikeElement(receiver, i, context);
        snapshot.push_back(value);
        entries.push_back(SortEntry{i, value});
    }
    return entries;
}

Avm1Value IndexArray(const std::vector<SortEntry>& entries, Avm1Context* context) {
    Avm1Array* result = context->CreateArray(0);
    for (size_t i = 0; i < entries.size(); ++i)
        result->SetAt(static_cast<int32_t>(i), Avm1Value::FromNumber(entries[i].index), context);
    return Avm1Value::FromObject(result);
}

void WriteBack(Avm1Object* receiver, const std::vector<SortEntry>& entries, const std::vector<Avm1Value>& snapshot,
               const std::vector<bool>& touched, Avm1Context* context) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (Avm1Value::StrictEquals(snapshot[i], entries[i].value) && !touched[i]) continue;
        const auto index = static_cast<int32_t>(i);
        DeleteArrayLikeElement(receiver, index, context);
        SetArrayLikeElement(receiver, index, entries[i].value, context);
    }
}

// A comparison function's answer as -1, 0 or 1.
int32_t ComparisonResult(const Avm1Value& result, Avm1Context* context) {
    const double number =
        result.IsNumber() || result.IsBoolean() ? result.GetNumber() : Avm1Value::ToNumber(result, context);
    if (number < 0) return -1;
    if (number > 0) return 1;
    return 0;
}

}  // namespace

int32_t CompareSortValues(const Avm1Value& a, const Avm1Value& b, int32_t flags, Avm1Context* context) {
    int32_t result = 0;
    if ((flags & SortFlags::Numeric) && a.IsNumber() && b.IsNumber()) {
        const double x = a.GetNumber(), y = b.GetNumber();
        result = x < y ? -1 : (y < x ? 1 : 0);
    } else {
        // Strings compare in place: copying them for every comparison would dominate a sort.
        std::u16string convertedA, convertedB;
        const std::u16string& x = a.IsString() ? a.AsString() : (convertedA = Avm1Value::ConvertToString(a, context));
        const std::u16string& y = b.IsString() ? b.AsString() : (convertedB = Avm1Value::ConvertToString(b, context));
        const size_t shorter = std::min(x.size(), y.size());
        const bool fold = (flags & SortFlags::CaseInsensitive) != 0;
        for (size_t i = 0; i < shorter && result == 0; ++i) {
            const char16_t p = fold ? FoldForSort(x[i]) : x[i];
            const char16_t q = fold ? FoldForSort(y[i]) : y[i];
            result = Sign(static_cast<int64_t>(p) - static_cast<int64_t>(q));
        }
        if (result == 0) result = Sign(static_cast<int64_t>(x.size()) - static_cast<int64_t>(y.size()));
    }
    return (flags & SortFlags::Descending) ? -result : result;
}

void QuickSortEntries(std::vector<SortEntry>& entries, const std::function<int32_t(const Avm1Value&, const Avm1Value&)>& comparison,
                      std::vector<bool>& touched) {
    const auto count = static_cast<int32_t>(entries.size());
    if (count < 2) return;
    auto swapEntries = [&](int32_t a, int32_t b) {
        std::swap(entries[static_cast<size_t>(a)], entries[static_cast<size_t>(b)]);
        touched[static_cast<size_t>(a)] = true;
        touched[static_cast<size_t>(b)] = true;
    };
    std::vector<std::pair<int32_t, int32_t>> stack{{0, count - 1}};
    while (!stack.empty()) {
        const auto [lo, hi] = stack.back();
        stack.pop_back();
        if (lo >= hi) continue;
        const Avm1Value pivot = entries[static_cast<size_t>(lo)].value;
        int32_t i = lo + 1, j = hi;
        int32_t swappedI = -1, swappedJ = -1;
        for (;;) {
            while (i < j && comparison(pivot, entries[static_cast<size_t>(i)].value) > 0) ++i;
            while (j > lo && comparison(pivot, entries[static_cast<size_t>(j)].value) <= 0) --j;
            if (i >= j) break;
            if (i == swappedI && j == swappedJ) {
                // The comparison contradicts its last answers about this pair: swapping it
                // back would never end, so both scans move on instead.
                ++i;
                --j;
                continue;
            }
            swapEntries(i, j);
            swappedI = i;
            swappedJ = j;
        }
        if (lo != j) swapEntries(lo, j);
        stack.emplace_back(j + 1, hi);
        if (j > 0) stack.emplace_back(lo, j - 1);
    }
}

Avm1Value SortArrayLike(Avm1Object* receiver, const Avm1Arguments& arguments, Avm1Context* context) {
    Avm1Function* function = nullptr;
    bool objectGiven = false;
    int32_t flags = 0;
    const bool numericSecond = arguments.size() >= 2 && arguments[1].IsNumber();
    if (!arguments.empty()) {
        const Avm1Value& first = arguments[0];
        if (first.IsObject()) {
            function = dynamic_cast<Avm1Function*>(first.AsObject());
            objectGiven = true;
            flags = numericSecond ? Avm1Value::ToInt32(arguments[1], context) : 0;
        } else if (first.IsNumber()) {
            flags = Avm1Value::ToInt32(numericSecond ? arguments[1] : first, context);
        } else {
            return Avm1Value::Undefined();
        }
    }
    std::vector<Avm1Value> snapshot;
    std::vector<SortEntry> entries = TakeSnapshot(receiver, context, snapshot);
    std::vector<bool> touched(entries.size(), false);
    const int32_t masked = flags & ComparisonMask;
    std::function<int32_t(const Avm1Value&, const Avm1Value&)> comparison;
    if (function) {
        comparison = [function, context](const Avm1Value& a, const Avm1Value& b) {
            return ComparisonResult(function->InvokeAsScriptFrame(context, Avm1Value::Undefined(), {a, b}), context);
        };
    } else if (objectGiven) {
        comparison = [](const Avm1Value&, const Avm1Value&) { return 0; };
    } else {
        comparison = [masked, context](const Avm1Value& a, const Avm1Value& b) { return CompareSortValues(a, b, masked, context); };
    }
    QuickSortEntries(entries, comparison, touched);
    if (flags & SortFlags::Descending) {
        std::reverse(entries.begin(), entries.end());
        std::reverse(touched.begin(), touched.end());
    }
    if ((flags & SortFlags::UniqueSort) && entries.size() >= 2)
        for (size_t i = 1; i < entries.size(); ++i)
            if (CompareSortValues(entries[i - 1].value, entries[i].value, masked, context) == 0) return Avm1Value::FromNumber(0);
    if (flags & SortFlags::ReturnIndexedArray) return IndexArray(entries, context);
    WriteBack(receiver, entries, snapshot, touched, context);
    return Avm1Value::FromObject(receiver);
}

std::vector<std::pair<std::u16string, int32_t>> ParseSortOnFields(const Avm1Arguments& arguments, Avm1Context* context) {
    std::vector<std::pair<std::u16string, int32_t>> fields;
    if (arguments.empty()) return fields;
    const Avm1Value& first = arguments[0];
    const Avm1Value second = arguments.size() >= 2 ? arguments[1] : Avm1Value::Undefined();
    if (auto* names = dynamic_cast<Avm1Array*>(first.AsObject()); names && names->GetLength(context) != 0) {
        const int32_t count = names->GetLength(context);
        auto* flagArray = dynamic_cast<Avm1Array*>(second.AsObject());
        const bool perField = flagArray && flagArray->GetLength(context) == count;
        const int32_t common = second.IsObject() ? 0 : Avm1Value::ToInt32(second, context);
        // A negative length counts no field.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t fieldFlags = perField ? Avm1Value::ToInt32(flagArray->GetAt(i), context) : common;
            fields.emplace_back(SortText(names->GetAt(i), context), fieldFlags);
        }
        return fields;
    }
    if (first.IsObject()) return fields;
    const int32_t fieldFlags = arguments.size() >= 2 && second.IsNumber() ? Avm1Value::ToInt32(second, context) : 0;
    fields.emplace_back(SortText(first, context), fieldFlags);
    return fields;
}

Avm1Value SortOn(Avm1Object* receiver, const Avm1Arguments& arguments, Avm1Context* context) {
    if (arguments.empty()) return Avm1Value::Undefined();
    const std::vector<std::pair<std::u16string, int32_t>> fields = ParseSortOnFields(arguments, context);
    if (fields.empty()) {
        if (dynamic_cast<Avm1Array*>(arguments[0].AsObject())) return Avm1Value::FromObject(receiver);
        return SortArrayLike(receiver, {}, context);
    }
    const int32_t flags = fields[0].second;
    std::vector<Avm1Value> snapshot;
    std::vector<SortEntry> entries = TakeSnapshot(receiver, context, snapshot);
    std::vector<bool> touched(entries.size(), false);
    auto byFields = [&fields, context](Avm1Object* x, Avm1Object* y) {
        for (const auto& [name, fieldFlags] : fields) {
            const int32_t result = CompareSortValues(x->GetOwnMemberValue(name, context), y->GetOwnMemberValue(name, context),
                                                     fieldFlags, context);
            if (result != 0) return result;
        }
        return 0;
    };
    auto comparison = [&byFields, flags, context](const Avm1Value& a, const Avm1Value& b) {
        if (a.IsObject() && b.IsObject()) return byFields(a.AsObject(), b.AsObject());
        return CompareSortValues(a, b, flags, context);
    };
    QuickSortEntries(entries, comparison, touched);
    if ((flags & SortFlags::UniqueSort) && entries.size() >= 2)
        for (size_t i = 1; i < entries.size(); ++i)
            if (comparison(entries[i - 1].value, entries[i].value) == 0) return Avm1Value::FromNumber(0);
    if (flags & SortFlags::ReturnIndexedArray) return IndexArray(entries, context);
    WriteBack(receiver, entries, snapshot, touched, context);
    return Avm1Value::FromObject(receiver);
}

}  // namespace Avm1Builtins
