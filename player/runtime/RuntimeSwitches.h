#pragma once
// Diagnostic switches of the movie runtime, each read once per process from its
// environment variable and fixed afterwards. A switch is on only when its variable is
// exactly "1" ("1 ", "11" and "true" leave it off).

#include <string>

namespace Core {

// The goto timing: gotos that build a frame at once time their phases and log a line
// every 500 ("VORBELIN_GOTO_TIMING").
bool GotoTimingEnabled();
// The trace of the measurement of art beyond the stage edge ("VORBELIN_SURROUNDINGS_TRACE").
bool SurroundingsTraceEnabled();

// The rule the switches share, for a value read from the environment (empty when unset).
bool RuntimeSwitchOn(const std::string& value) noexcept;

}  // namespace Core
