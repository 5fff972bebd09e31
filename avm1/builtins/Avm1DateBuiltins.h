#pragma once
// The Date builtins' native state as other code reads it: the time value of a Date object.
// Least form: the table of time values by object (an entry goes with its object); the
// Date class and its methods come with the runtime and device builtins.

#include "base/gc/GcWeakTable.h"

class Avm1Object;

namespace Avm1DateBuiltins {
struct DateState {
    double time = 0.0;
};
}  // namespace Avm1DateBuiltins

template<>
struct GcHoldsNoManagedObjects<Avm1DateBuiltins::DateState> : std::true_type {};

namespace Avm1DateBuiltins {

GcWeakTable<Avm1Object, std::shared_ptr<DateState>>& DateTable();
// Makes the object a Date with that time (milliseconds since 1970, UTC).
void SetTime(Avm1Object* object, double time);
// True and the time when the object is a Date object; NaN otherwise.
bool TryGetTime(Avm1Object* object, double& time);

}  // namespace Avm1DateBuiltins
