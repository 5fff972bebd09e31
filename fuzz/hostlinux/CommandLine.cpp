// Command lines of any bytes (arguments split at NUL): the start-up plan and the
// application's options must hold their invariants whatever the arguments are.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/linux/CommandLine.h"
#include "host/linux/Entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CommandLine::Arguments args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    for (bool standalone : {false, true}) {
        Entry::ProgramFacts facts;
        facts.programPath = "/p/vorbelin";
        facts.dataFolder = "/d";
        facts.standaloneHost = standalone;
        Entry::StartupPlan plan = Entry::PlanStartup(args, facts);
        if (plan.frameLimit < 1 || plan.frameLimit > CommandLine::MaxFrameLimit) std::abort();
        if (standalone && !plan.handOverTexts.empty()) std::abort();
        if (!standalone && (plan.headless || plan.embedded)) std::abort();
        if (standalone && plan.failure.empty() &&
            (plan.appArguments.empty() || plan.appArguments.back() != "-vorbelin-direct-game"))
            std::abort();
    }
    CommandLine::ApplicationOptions options = CommandLine::ReadApplicationOptions(args, false);
    for (const std::string& text : options.openRequests)
        if (text.empty()) std::abort();
    CommandLine::TestShots shots = CommandLine::ParseTestShots(args[0].c_str());
    if (shots.enabled && shots.times.empty()) std::abort();
    return 0;
}
