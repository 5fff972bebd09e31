#pragma once
// The AVM1 side's constant tables and settings besides the shape table and the ASnative
// numbering: the vocabularies of the builtin installers, the object model's shared
// constants, the global weak tables of native state, the property-index table and the
// AVM1 JIT settings. Each is built once (at first use, thread-safe) and only read after.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avm1/values/Avm1Value.h"
#include "base/core/Dictionary.h"
#include "base/gc/GcWeakTable.h"

class Avm1Object;
class DisplayObject;
class MovieClip;

// Deferred member definitions capture the prototype they define members on (the table's
// key) and the context, which lives longer; nothing else managed.
template<>
struct GcHoldsNoManagedObjects<std::vector<std::function<void()>>> : std::true_type {};

inline void GcTraceValue(GcTracer& tracer, const std::shared_ptr<Avm1Value>& value) {
    if (value) value->Trace(tracer);
}

namespace Avm1Builtins {

// 86 dotted paths of methods that get a prototype object of their own.
const std::vector<std::u16string>& MethodsWithPrototype();
// 48 paths with the members that stay deletable; the single entry "*" means every member
// other than "__proto__" and "constructor".
const Dictionary<std::u16string, std::vector<std::u16string>>& DeletableMembers();
// The members of the `flash` package, in their final order.
const std::vector<std::u16string>& FlashPackageOrder();
// The TextField getter/setter members defined at once (the others wait for a first field).
const std::vector<std::u16string>& TextFieldRenderingProperties();
const std::vector<std::u16string>& ListenerNames();
const std::vector<std::u16string>& NetConnectionHiddenNames();
const std::vector<std::u16string>& MovieClipLoaderPrototypeNames();
const std::vector<std::u16string>& GradientMatrixMembers();
const std::vector<std::u16string>& ColorTransformMembers();
const std::vector<std::u16string>& ContextMenuBuiltInItems();
const std::vector<std::u16string>& MatrixMembers();
const std::vector<std::u16string>& PointMembers();
const std::vector<std::u16string>& RectangleMembers();
const std::vector<std::u16string>& RectangleLabels();
const std::vector<float>& IdentityColorMatrix();
const std::vector<std::u16string>& MonthNames();
const std::vector<std::u16string>& DayNames();

// Member definitions queued per prototype until its first instance (DeferMember and
// ApplyDeferredMembers); an entry goes with its prototype.
using DeferredMembers = std::shared_ptr<std::vector<std::function<void()>>>;
GcWeakTable<Avm1Object, DeferredMembers>& DeferredMemberTable();
// Native state of the MovieClip display-surface natives.
GcWeakTable<MovieClip, std::shared_ptr<Avm1Value>>& ClipSurfaceValueTable();
GcWeakTable<DisplayObject, bool>& DisplaySurfaceFlagTable();
// Registers every global weak table with the heap; the first context calls it.
void RegisterGlobalWeakTables();

}  // namespace Avm1Builtins

// The 22 display properties by number, looked up ignoring case (ASCII letters, and the
// dotless i and long s as I and S); only names beginning with "_" are looked up.
namespace Avm1PropertyIndex {
bool Lookup(const std::u16string& name, int32_t& index);
}

// The AVM1 JIT's limits and the inline-cache switch, read once from the environment.
struct Avm1JitSettings {
    int32_t threshold = 1;         // VORBELIN_AVM1_JIT_THRESHOLD (0 or less, or not a number: 1)
    int32_t records = 400;         // VORBELIN_AVM1_JIT_RECORDS
    int32_t dataRecords = 65536;   // VORBELIN_AVM1_JIT_DATA_RECORDS
    bool inlineCaches = true;      // VORBELIN_AVM1_IC: off only for exactly "0"

    static const Avm1JitSettings& Get();
    // The rules, for any environment lookup (null: the variable is not set).
    static Avm1JitSettings Read(const std::function<const char*(const char*)>& lookup);
};

// The AVM1 chunk compiler's refusal reasons with their counts: at most 64 distinct reasons
// (a further new reason is not counted), guarded by a mutex.
class Avm1JitRefusals {
public:
    static constexpr size_t MaxReasons = 64;
    static Avm1JitRefusals& Instance();
    void Count(const std::string& reason);
    // One line per reason: the count, a space, the reason.
    std::vector<std::string> Describe() const;
    void ResetForTesting();

private:
    mutable std::mutex lock_;
    std::map<std::string, int64_t> counts_;
};
