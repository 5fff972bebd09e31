#pragma once
// The command line as the program reads it: a list of UTF-8 arguments (program name
// excluded) that is never turned into a map, so the first occurrence of an option
// counts and an option's value is the next element. Comparisons are exact and
// byte-wise except for the game-link scheme. The entry (host/linux/CommandLine.h) and
// the application object both read their options through these.

#include <string>
#include <string_view>
#include <vector>

#include "library/links/GameLinks.h"

namespace CommandLine {

using Arguments = std::vector<std::string>;

// A copy of the argument after the first one equal to `key`; empty when no argument
// equals it or when it is the last argument.
std::string GetArgumentValue(const Arguments& args, std::string_view key);
bool HasArgument(const Arguments& args, std::string_view key);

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

using GameLibrary::PendingOpenRequests;

}  // namespace CommandLine
