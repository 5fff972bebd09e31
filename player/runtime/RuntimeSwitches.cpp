#include "player/runtime/RuntimeSwitches.h"

#include "base/prefs/ProcessServices.h"

namespace Core {

bool RuntimeSwitchOn(const std::string& value) noexcept { return value == "1"; }

bool GotoTimingEnabled() {
    static const bool on = RuntimeSwitchOn(Environment::GetEnvironmentVariable("VORBELIN_GOTO_TIMING"));
    return on;
}

bool SurroundingsTraceEnabled() {
    static const bool on = RuntimeSwitchOn(Environment::GetEnvironmentVariable("VORBELIN_SURROUNDINGS_TRACE"));
    return on;
}

}  // namespace Core
