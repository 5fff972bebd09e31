// The runtime's notice that the application went into the background: the machines get
// the chance to save what they hold before the process may be ended without warning.

#include <exception>
#include <string>

#include "base/core/DescribeException.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"

namespace Core {

namespace {

// The notice is best effort: a failure is reported and never reaches the window's handler.
void RunDeactivateHook(const std::function<void()>& hook, SwfDiagnostics* diagnostics,
                       SwfDiagnostics::Category category) {
    try {
        hook();
    } catch (const std::exception& failure) {
        if (diagnostics) {
            diagnostics->ReportError(category,
                                     "Deactivation failed: " + DescribeException(failure) + ": " + failure.what());
        }
    } catch (...) {
        if (diagnostics) diagnostics->ReportError(category, "Deactivation failed: Exception");
    }
}

}  // namespace

void SwfRuntime::NotifyDeactivated() {
    if (avm1 && avm1DeactivateHook)
        RunDeactivateHook(avm1DeactivateHook, diagnostics.get(), SwfDiagnostics::Category::Avm1);
    if (avm2 && avm2DeactivateHook)
        RunDeactivateHook(avm2DeactivateHook, diagnostics.get(), SwfDiagnostics::Category::Avm2);
}

}  // namespace Core
