#include "avm1/builtins/Avm1DateBuiltins.h"

#include <limits>

#include "avm1/objects/Avm1Object.h"

namespace Avm1DateBuiltins {

GcWeakTable<Avm1Object, std::shared_ptr<DateState>>& DateTable() {
    static GcWeakTable<Avm1Object, std::shared_ptr<DateState>> table;
    return table;
}

void SetTime(Avm1Object* object, double time) {
    if (!object) return;
    std::shared_ptr<DateState>& state = DateTable()[object];
    if (!state) state = std::make_shared<DateState>();
    state->time = time;
}

bool TryGetTime(Avm1Object* object, double& time) {
    time = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<DateState>* state = object ? DateTable().Find(object) : nullptr;
    if (!state || !*state) return false;
    time = (*state)->time;
    return true;
}

}  // namespace Avm1DateBuiltins
