#pragma once
// The entry's side of the command line (start-up mode, hand-over, headless run); the
// argument helpers and the application's options are shared with the application
// (library/links/ApplicationOptions.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/links/ApplicationOptions.h"

namespace CommandLine {

using ::GameLinkScheme;
inline constexpr int32_t DefaultFrameLimit = 120;
inline constexpr int32_t MaxFrameLimit = 3600;

// The game library's test: at least 9 bytes whose first 9 equal "vorbelin:" ignoring
// ASCII case.
using ::IsGameLink;
// What a second start offers to a running library: a game link with something after
// the scheme (longer than 9 bytes).
bool IsHandOverLink(std::string_view text);

// The whole text must be a base-10 number from 1 to 3600: no sign, no spaces, no
// trailing characters.
bool ParseFrameLimit(std::string_view text, int32_t& limit);

// VORBELIN_TEST_SHOTS: "prefix|t0,t1,...": screenshots of the window at those times
// (seconds since the loop started). The last "|" separates; without one nothing is
// taken. Each time reads like strtod: its leading number, 0 when there is none.
struct TestShots {
    bool enabled = false;
    std::string prefix;
    std::vector<double> times;
};
TestShots ParseTestShots(const char* value);
// "<prefix>-<index>.png"
std::string TestShotPath(const std::string& prefix, size_t index);

}  // namespace CommandLine
