#include "audio/codecs/aac/AacTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/core/Exception.h"

namespace Audio::Aac {

namespace {

// The modified Bessel function of the first kind, order 0, by its power series; the
// terms fall fast for the arguments of the windows (at most 6 pi).
double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double quarter = x * x / 4.0;
    for (int k = 1; k < 200; ++k) {
        term *= quarter / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

}  // namespace

const std::array<float, 8192>& InverseQuantisation() {
    static const std::array<float, 8192> table = [] {
        std::array<float, 8192> t{};
        for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(std::pow(static_cast<double>(i), 4.0 / 3.0));
        return t;
    }();
    return table;
}

std::vector<float> AacKbdWindow(int32_t n, double alpha) {
    if (n < 2 || n % 2 != 0) throw ArgumentOutOfRangeException("The window length must be even and at least 2.");
    const int32_t half = n / 2;
    // Kaiser window of half + 1 points, then its running sums.
    std::vector<double> cumulative(static_cast<size_t>(half) + 1);
    double sum = 0.0;
    const double quarter = n / 4.0;
    for (int32_t j = 0; j <= half; ++j) {
        const double ratio = (j - quarter) / quarter;
        sum += BesselI0(std::numbers::pi * alpha * std::sqrt(std::max(0.0, 1.0 - ratio * ratio)));
        cumulative[static_cast<size_t>(j)] = sum;
    }
    std::vector<float> window(static_cast<size_t>(n));
    for (int32_t i = 0; i < half; ++i) {
        const float value = static_cast<float>(std::sqrt(cumulative[static_cast<size_t>(i)] / sum));
        window[static_cast<size_t>(i)] = value;
        window[static_cast<size_t>(n - 1 - i)] = value;
    }
    return window;
}

std::vector<float> AacSineWindow(int32_t n) {
    if (n < 1) throw ArgumentOutOfRangeException("The window length must be at least 1.");
    std::vector<float> window(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        window[static_cast<size_t>(i)] = static_cast<float>(std::sin((i + 0.5) * std::numbers::pi / n));
    return window;
}

const std::vector<float>& KbdWindowLong() {
    static const std::vector<float> window = AacKbdWindow(2048, 4.0);
    return window;
}

const std::vector<float>& KbdWindowShort() {
    static const std::vector<float> window = AacKbdWindow(256, 6.0);
    return window;
}

const std::vector<float>& SineWindowLong() {
    static const std::vector<float> window = AacSineWindow(2048);
    return window;
}

const std::vector<float>& SineWindowShort() {
    static const std::vector<float> window = AacSineWindow(256);
    return window;
}

const std::array<float, 1024>& PsPhaseSmoothing() {
    static const std::array<float, 1024> table = [] {
        std::array<float, 1024> t{};
        const auto phase = [](int k) { return k * std::numbers::pi / 4.0; };
        for (int p0 = 0; p0 < 8; ++p0) {
            for (int p1 = 0; p1 < 8; ++p1) {
                for (int p2 = 0; p2 < 8; ++p2) {
                    const double re = 0.25 * std::cos(phase(p0)) + 0.5 * std::cos(phase(p1)) + std::cos(phase(p2));
                    const double im = 0.25 * std::sin(phase(p0)) + 0.5 * std::sin(phase(p1)) + std::sin(phase(p2));
                    // Never zero: the unit term outweighs the other two together.
                    const double length = std::sqrt(re * re + im * im);
                    const size_t index = static_cast<size_t>(p0 * 64 + p1 * 8 + p2);
                    t[index] = static_cast<float>(re / length);
                    t[512 + index] = static_cast<float>(im / length);
                }
            }
        }
        return t;
    }();
    return table;
}

const std::array<float, 64>& FilterBankRotation() {
    static const std::array<float, 64> table = [] {
        std::array<float, 64> t{};
        for (int i = 0; i < 32; ++i) {
            const double theta = -3.0 * std::numbers::pi * (2 * i + 1) / 256.0;
            t[static_cast<size_t>(i)] = static_cast<float>(2.0 * std::cos(theta));
            t[static_cast<size_t>(32 + i)] = static_cast<float>(2.0 * std::sin(theta));
        }
        return t;
    }();
    return table;
}

}  // namespace Audio::Aac
