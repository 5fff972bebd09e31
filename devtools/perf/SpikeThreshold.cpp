#include "devtools/perf/SpikeThreshold.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace Debugging {

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

double ReadSpikeThreshold(const char* value) noexcept {
    if (value == nullptr) return DefaultSpikeThresholdMs;
    std::string_view text(value);
    if (text == "0") return 0.0;
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    if (text.find_first_of("xX") != std::string_view::npos) return DefaultSpikeThresholdMs;
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    double number = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return DefaultSpikeThresholdMs;
    if (!std::isfinite(number) || !(number > 0.0)) return DefaultSpikeThresholdMs;
    return number;
}

double SpikeThresholdMs() noexcept {
    static const double threshold = ReadSpikeThreshold(std::getenv("VORBELIN_SPIKE_LOG"));
    return threshold;
}

namespace {

// Read at program start, so a variable changed later does not count.
[[maybe_unused]] const double readAtStart = SpikeThresholdMs();

}  // namespace

}  // namespace Debugging
