#pragma once
// The one opt-in switch for spreading work over several cores. Everything that may use
// helper threads (parallel loops, read-ahead) asks here, so the rule lives in one place.

namespace Threading {

// True unless VORBELIN_ALL_CORES is exactly "1"; read once per process.
bool LimitHelperCores();

// The switch rule itself: only the exact text "1" turns helper cores on ("1 ", "11" do not).
bool AllCoresValueEnables(const char* value) noexcept;

}  // namespace Threading
