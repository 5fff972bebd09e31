#include "library/links/ApplicationOptions.h"

namespace CommandLine {

namespace {

constexpr std::string_view CrashTestOption = "-vorbelin-crash-test";

}  // namespace

std::string GetArgumentValue(const Arguments& args, std::string_view key) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != key) continue;
        return i + 1 < args.size() ? args[i + 1] : std::string();
    }
    return {};
}

bool HasArgument(const Arguments& args, std::string_view key) {
    for (const std::string& arg : args)
        if (arg == key) return true;
    return false;
}

ApplicationOptions ReadApplicationOptions(const Arguments& args, bool noLinkHandlerVariable) {
    ApplicationOptions options;
    for (const std::string& arg : args) {
        if (arg.compare(0, CrashTestOption.size(), CrashTestOption) != 0) continue;
        size_t at = CrashTestOption.size();
        bool hasKind = arg.size() > at + 1 && arg[at] == '=';
        options.crashTests.push_back(hasKind ? arg.substr(at + 1) : std::string("fault"));
    }
    options.directGame = HasArgument(args, "-vorbelin-direct-game");
    if (!options.directGame) {
        std::string openGame = GetArgumentValue(args, "-vorbelin-open-game");
        if (!openGame.empty()) options.openRequests.push_back(openGame);
        for (const std::string& arg : args)
            if (IsGameLink(arg)) options.openRequests.push_back(arg);
    }
    options.registerLinkHandler = !options.directGame && !HasArgument(args, "-swf") &&
                                  !HasArgument(args, "-vorbelin-bench") && !noLinkHandlerVariable;
    return options;
}

}  // namespace CommandLine
