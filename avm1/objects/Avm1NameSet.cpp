#include "avm1/objects/Avm1NameSet.h"

#include <array>

#include "avm1/context/Avm1Context.h"
#include "base/text/SwfCaseMapping.h"

namespace {

// The fifteen interned sets, rows 1 to 15.
const std::array<std::vector<std::u16string>, Avm1NameSet::InternedCount + 1> InternedNames = {{
    {},
    {u"length"},
    {u"length", u"__proto__"},
    {u"length", u"__proto__", u"constructor"},
    {u"length", u"__proto__", u"constructor", u"callee"},
    {u"length", u"__proto__", u"constructor", u"callee", u"caller"},
    {u"length", u"__proto__", u"callee"},
    {u"length", u"__proto__", u"callee", u"caller"},
    {u"constructor"},
    {u"constructor", u"prototype"},
    {u"__proto__", u"constructor"},
    {u"__proto__", u"constructor", u"prototype"},
    {u"__proto__", u"__constructor__"},
    {u"__proto__", u"__constructor__", u"constructor"},
    {u"__proto__"},
    {u"prototype"},
}};

// (current row, added name) -> next row; row 0 is the null set.
struct Successor {
    int32_t from;
    const char16_t* name;
    int32_t to;
};
constexpr Successor Successors[] = {
    {0, u"__proto__", 14},        {1, u"__proto__", 2},    {8, u"__proto__", 10},  {9, u"__proto__", 11},
    {14, u"__constructor__", 12}, {12, u"constructor", 13}, {2, u"constructor", 3}, {0, u"constructor", 8},
    {14, u"constructor", 10},     {15, u"constructor", 9},  {0, u"prototype", 15},  {8, u"prototype", 9},
    {10, u"prototype", 11},       {3, u"callee", 4},        {2, u"callee", 6},      {4, u"caller", 5},
    {6, u"caller", 7},
};

const std::array<std::shared_ptr<Avm1NameSet::Set>, Avm1NameSet::InternedCount + 1>& InternedSets() {
    static const auto sets = [] {
        std::array<std::shared_ptr<Avm1NameSet::Set>, Avm1NameSet::InternedCount + 1> built{};
        for (int32_t row = 1; row <= Avm1NameSet::InternedCount; ++row) {
            built[row] = std::make_shared<Avm1NameSet::Set>();
            for (const std::u16string& name : InternedNames[row]) built[row]->Add(name);
        }
        return built;
    }();
    return sets;
}

}  // namespace

Avm1NameSet Avm1NameSet::Interned(int32_t row) {
    Avm1NameSet set;
    if (row < 1 || row > InternedCount) return set;
    set.set_ = InternedSets()[row];
    set.internedRow_ = row;
    return set;
}

bool Avm1NameSet::IgnoresCase(Avm1Context* context) { return context && context->GetSwfVersion() < 7; }

void Avm1NameSet::MakePrivate() {
    if (internedRow_ == 0 && set_) return;
    auto copy = std::make_shared<Set>();
    if (set_)
        for (const std::u16string& name : *set_) copy->Add(name);
    set_ = std::move(copy);
    internedRow_ = 0;
}

bool Avm1NameSet::ContainsExact(const std::u16string& name) const { return set_ && set_->Contains(name); }

bool Avm1NameSet::ContainsName(const std::u16string& name, Avm1Context* context) const {
    if (!set_) return false;
    if (!IgnoresCase(context)) return set_->Contains(name);
    for (const std::u16string& entry : *set_)
        if (entry.size() == name.size() && SwfCaseMapping::IgnoreCaseEqual::Equal(entry, name)) return true;
    return false;
}

bool Avm1NameSet::Add(const std::u16string& name, Avm1Context* context) {
    if (name.empty() || ContainsName(name, context)) return false;
    if (internedRow_ != 0 || !set_) {
        for (const Successor& successor : Successors) {
            if (successor.from == internedRow_ && name == successor.name) {
                *this = Interned(successor.to);
                return true;
            }
        }
    }
    MakePrivate();
    set_->Add(name);
    return true;
}

bool Avm1NameSet::Remove(const std::u16string& name, Avm1Context* context) {
    if (!set_) return false;
    if (!ContainsName(name, context)) return false;
    MakePrivate();
    if (IgnoresCase(context)) {
        for (const std::u16string& entry : *set_) {
            if (entry.size() == name.size() && SwfCaseMapping::IgnoreCaseEqual::Equal(entry, name)) {
                const std::u16string key = entry;
                return set_->Remove(key);
            }
        }
        return false;
    }
    return set_->Remove(name);
}

std::vector<std::u16string> Avm1NameSet::Names() const {
    std::vector<std::u16string> names;
    if (set_)
        for (const std::u16string& name : *set_) names.push_back(name);
    return names;
}
