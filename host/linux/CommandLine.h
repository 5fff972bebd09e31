#pragma once
// The command line as the program reads it: a list of UTF-8 arguments (program name
// excluded) that is never turned into a map, so the first occurrence of an option
// counts and an option's value is the next element. Comparisons are exact and
// byte-wise except for the game-link scheme.
// Two readers share these helpers: the entry (start-up mode, hand-over, headless run)
// and the application object (direct game, crash tests, game links, link handler).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/links/GameLinks.h"

namespace CommandLine {

using Arguments = std::vector<std::string>;

using ::GameLinkScheme;
inline constexpr int32_t DefaultFrameLimit = 120;
inline constexpr int32_t MaxFrameLimit = 3600;

// A copy of the argument after the first one equal to `key`; empty when no argument
// equals it or when it is the last argument.
std::string GetArgumentValue(const Arguments& args, std::string_view key);
bool HasArgument(const Arguments& args, std::string_view key);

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

// What the application object reads of its arguments, in the order it acts on them.
struct ApplicationOptions {
    // One entry per "-vorbelin-crash-test..." argument: the kind after "=", else "fault".
    std::vector<std::string> crashTests;
    bool directGame = false;
    // Texts for the game library's open request, in order: the value of
    // "-vorbelin-open-game" (when not empty), then every game link. Empty with a
    // direct game.
    std::vector<std::string> openRequests;
    // None of "-vorbelin-direct-game", "-swf", "-vorbelin-bench" is present and
    // VORBELIN_NO_LINK_HANDLER is absent.
    bool registerLinkHandler = false;
};
// `noLinkHandlerVariable`: whether VORBELIN_NO_LINK_HANDLER is present (even empty).
ApplicationOptions ReadApplicationOptions(const Arguments& args, bool noLinkHandlerVariable);

// The game library's two pending open requests: a later request of one kind replaces
// the earlier one. Main thread.
struct PendingOpenRequests {
    std::string gameLink;
    std::string gamePath;
    // Nothing for an empty text; a game link to `gameLink`, any other text to `gamePath`.
    void Request(const std::string& text);
};

}  // namespace CommandLine
