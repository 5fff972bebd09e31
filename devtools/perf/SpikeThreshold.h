#pragma once
// The performance report's hitch threshold: frames that take at least this many
// milliseconds count as spikes and get a detailed log line. Set by VORBELIN_SPIKE_LOG,
// read once at program start.

namespace Debugging {

inline constexpr double DefaultSpikeThresholdMs = 50.0;

// The variable's rule (null for an unset variable): exactly "0" turns spike logging off
// (0); otherwise the value trimmed of white space must read completely as a decimal
// number above 0 (no hexadecimal "x"), else the default.
double ReadSpikeThreshold(const char* value) noexcept;
// The process's threshold in milliseconds, 0 when spike logging is off.
double SpikeThresholdMs() noexcept;

}  // namespace Debugging
