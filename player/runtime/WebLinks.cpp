// Opening web pages for movies: the runtime's answer to AVM1 getURL navigations and the
// one operation that may ask the system browser to open an address. Only http and https
// addresses ever open; "file:", "javascript:" and every other scheme are ignored, so a
// movie never reaches a local file this way.

#include <cstdlib>
#include <exception>
#include <string>

#include "avm1/network/Avm1Requests.h"
#include "base/prefs/PlayerPrefs.h"
#include "base/text/StringUtil.h"
#include "base/text/Utf.h"
#include "host/Host.h"
#include "input/SwfRecordSession.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/network/UrlResolution.h"
#include "player/runtime/SwfRuntime.h"

namespace Core {

namespace {

// A conformance run (VORBELIN_CONFORM set and not empty) has no browser; read once.
bool IsAutomatedRun() {
    static const bool automated = [] {
        const char* value = std::getenv("VORBELIN_CONFORM");
        return value && *value;
    }();
    return automated;
}

bool IsWebAddress(std::u16string_view address) {
    return UrlText::StartsWithIgnoreCase(address, u"http://") || UrlText::StartsWithIgnoreCase(address, u"https://");
}

}  // namespace

void SwfRuntime::GetUrlHook(const Avm1NavigationRequest& request) {
    if (navigationRequested.HasSubscribers() || request.loadTarget || request.loadVariables) return;
    const std::u16string address = StringUtil::Trim(request.url);
    if (address.empty() || !IsWebAddress(address)) return;
    OpenWebLink(address, "getURL");
}

void SwfRuntime::OpenWebLink(const std::u16string& address, const char* caller) {
    const std::string prefix = std::string(caller) + "('" + Utf16ToUtf8(address);
    auto report = [this](bool warning, const std::string& message) {
        if (!diagnostics) return;
        if (warning)
            diagnostics->ReportWarning(SwfDiagnostics::Category::Network, message);
        else
            diagnostics->ReportInfo(SwfDiagnostics::Category::Network, message);
    };
    if (IsAutomatedRun()) {
        report(false, prefix + "') not opened: automated host has no browser.");
        return;
    }
    if (PlayerPrefs::GetInt("Vorbelin.Library.OpenWebLinks", 0) == 0) {
        report(false, prefix + "') not opened: web links are off (Settings > Appearance > Open web links).");
        return;
    }
    if (SwfRecordSession::IsReplaying()) return;
    Platform::Host* host = Platform::CurrentHost;
    if (!host) {
        report(true, prefix + "') failed: no platform host can open URLs.");
        return;
    }
    try {
        host->OpenUrl(Utf16ToUtf8(address));
    } catch (const std::exception& failure) {
        report(true, prefix + "') failed: " + failure.what());
    }
}

}  // namespace Core
