#pragma once
// Copy-on-write sets of member names (the DontEnum, ReadOnly and DontDelete sets of an
// object). Most objects only ever hide "__proto__", "constructor", "prototype" or "length":
// those sets are fifteen interned, process-wide sets that are never changed in place; a set
// moves between them while the names it gains follow the successor table, and becomes a
// private copy as soon as a change leaves the table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/core/HashSet.h"

class Avm1Context;

class Avm1NameSet {
public:
    using Set = HashSet<std::u16string>;
    static constexpr int32_t InternedCount = 15;

    Avm1NameSet() = default;

    // The interned set of that row: 1 {"length"}, 2 {"length", "__proto__"}, 3 adds
    // "constructor", 4 and 5 "callee" and "caller", 6 and 7 the same without "constructor",
    // 8 {"constructor"}, 9 adds "prototype", 10 {"__proto__", "constructor"}, 11 adds
    // "prototype", 12 {"__proto__", "__constructor__"}, 13 adds "constructor",
    // 14 {"__proto__"}, 15 {"prototype"}.
    static Avm1NameSet Interned(int32_t row);

    // True when the set changed. Nothing for an empty name or a name already contained.
    bool Add(const std::u16string& name, Avm1Context* context);
    // True when a name was removed; before SWF 7 the first entry equal ignoring case goes.
    bool Remove(const std::u16string& name, Avm1Context* context);
    // Before SWF 7 (a context running older code) names compare ignoring case.
    bool ContainsName(const std::u16string& name, Avm1Context* context) const;
    bool ContainsExact(const std::u16string& name) const;
    void Release() noexcept {
        set_.reset();
        internedRow_ = 0;
    }

    bool IsEmpty() const noexcept { return !set_ || set_->IsEmpty(); }
    // 0 for a private or null set, else the interned row.
    int32_t InternedRow() const noexcept { return internedRow_; }
    std::vector<std::u16string> Names() const;

private:
    // Whether the running code compares names ignoring case.
    static bool IgnoresCase(Avm1Context* context);
    void MakePrivate();

    std::shared_ptr<Set> set_;
    int32_t internedRow_ = 0;
};
