#include "player/controller/FormatDecimal.h"

#include <cmath>
#include <cstdio>

std::string FormatDecimal(float value, int decimals) {
    // Beyond this many places a float has no digits left to show, and the scale factor
    // would overflow to infinity.
    constexpr int MaxDecimals = 30;
    if (decimals < 0) decimals = 0;
    if (decimals > MaxDecimals) decimals = MaxDecimals;
    double number = value;
    if (std::isfinite(number)) {
        const double scale = std::pow(10.0, decimals);
        const double scaled = number * scale;
        // A value too large to round at this scale is already whole at it.
        if (std::isfinite(scaled)) number = std::round(scaled) / scale;
    }
    // snprintf is locale-bound; the program never changes LC_NUMERIC from "C", which the
    // host guarantees at start, so the point is always '.'.
    char buffer[400];
    const int written = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, number);
    if (written < 0) return std::string();
    std::string text(buffer, static_cast<size_t>(written) < sizeof buffer ? static_cast<size_t>(written) : sizeof buffer - 1);
    if (decimals > 0 && text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    if (text == "-0") return "0";
    return text;
}
