#include "base/prefs/Capabilities.h"

#include <atomic>
#include <mutex>

#include "base/prefs/ProcessServices.h"

namespace {

std::atomic<bool> standalonePlayer{false};

struct OsVersionSlot {
    std::mutex lock;
    std::string text;
};

OsVersionSlot& OsVersion() {
    static OsVersionSlot* slot = new OsVersionSlot;  // never destroyed: read until exit
    return *slot;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithIgnoringAsciiCase(std::u16string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char16_t c = text[i];
        if (c > 0x7F || AsciiLower(static_cast<char>(c)) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string Capabilities::LanguageOf(std::string_view localeName) {
    std::string language;
    for (const char c : localeName) {
        if (c == '-' || c == '_') break;
        language += AsciiLower(c);
    }
    // "iv" is the invariant culture's name, which names no language.
    if (language.empty() || language == "iv") return "en";
    return language;
}

std::string Capabilities::ManufacturerOf(int platform) {
    switch (platform) {
    case 0:
    case 1: return "Adobe Macintosh";
    case 8: return "Adobe iOS";
    case 11: return "Android Linux";
    case 13:
    case 16: return "Adobe Linux";
    default: return "Adobe Windows";
    }
}

std::string Capabilities::OsVersionNumber(std::string_view text, std::string_view fallback) {
    size_t at = 0;
    while (at < text.size() && !(text[at] >= '0' && text[at] <= '9')) ++at;
    if (at == text.size()) return std::string(fallback);
    size_t end = at;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
    while (end > at && text[end - 1] == '.') --end;
    return std::string(text.substr(at, end - at));
}

std::string Capabilities::OsOf(int platform, std::string_view osVersionText) {
    switch (platform) {
    case 0:
    case 1: return "Mac OS " + OsVersionNumber(osVersionText, DefaultMacVersion);
    case 8: return "iPhone OS " + OsVersionNumber(osVersionText, DefaultIPhoneVersion);
    case 11:
    case 13:
    case 16: return "Linux";
    default: return "Windows 10";
    }
}

std::string Capabilities::VersionStringOf(int platform) {
    switch (platform) {
    case 0:
    case 1: return "MAC";
    case 2:
    case 7: return "WIN";
    case 8: return "IOS";
    case 11: return "AND";
    case 13:
    case 16: return "LNX";
    default: {
        std::string name = Application::PlatformName(platform);
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return name;
    }
    }
}

std::string Capabilities::Language() { return LanguageOf(ProcessLocaleName); }

std::string Capabilities::Manufacturer() { return ManufacturerOf(BuildPlatform); }

std::string Capabilities::Os() { return OsOf(BuildPlatform, OsVersionText()); }

std::string Capabilities::VersionString() { return VersionStringOf(BuildPlatform); }

const char* Capabilities::PlayerType(std::u16string_view movieUrl) {
    if (IsStandalonePlayer()) return "StandAlone";
    if (StartsWithIgnoringAsciiCase(movieUrl, "http://") || StartsWithIgnoringAsciiCase(movieUrl, "https://"))
        return "PlugIn";
    return "StandAlone";
}

void Capabilities::SetStandalonePlayer(bool standalone) noexcept { standalonePlayer.store(standalone); }

bool Capabilities::IsStandalonePlayer() noexcept { return standalonePlayer.load(); }

void Capabilities::RecordOsVersionText(std::string_view text) {
    OsVersionSlot& slot = OsVersion();
    std::lock_guard lock(slot.lock);
    if (slot.text.empty()) slot.text = text;
}

std::string Capabilities::OsVersionText() {
    OsVersionSlot& slot = OsVersion();
    std::lock_guard lock(slot.lock);
    return slot.text;
}
