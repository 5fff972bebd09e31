#pragma once
// The player's number-to-text helper for its overlays, reports and notices.

#include <string>

// `value` rounded half away from zero to `decimals` places, written in fixed notation in
// the "C" locale; with decimals > 0 trailing zeros and a bare point are dropped, and a
// result that reads as negative zero becomes "0". Negative `decimals` count as 0.
std::string FormatDecimal(float value, int decimals);
