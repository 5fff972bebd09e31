#include "host/linux/CommandLine.h"

#include <cstdlib>

namespace CommandLine {

bool IsHandOverLink(std::string_view text) { return text.size() > GameLinkScheme.size() && IsGameLink(text); }

bool ParseFrameLimit(std::string_view text, int32_t& limit) {
    if (text.empty()) return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > MaxFrameLimit) return false;  // stops before the sum can overflow
    }
    if (value < 1 || value > MaxFrameLimit) return false;
    limit = value;
    return true;
}

TestShots ParseTestShots(const char* value) {
    TestShots shots;
    if (value == nullptr || *value == '\0') return shots;
    std::string_view text(value);
    size_t bar = text.rfind('|');
    if (bar == std::string_view::npos) return shots;
    shots.enabled = true;
    shots.prefix = std::string(text.substr(0, bar));
    std::string_view list = text.substr(bar + 1);
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        std::string piece(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        shots.times.push_back(std::strtod(piece.c_str(), nullptr));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return shots;
}

std::string TestShotPath(const std::string& prefix, size_t index) {
    return prefix + "-" + std::to_string(index) + ".png";
}

}  // namespace CommandLine
