#include "library/localization/Localization.h"

#include <atomic>

#include "base/prefs/PlayerPrefs.h"

namespace Localization {

namespace {

// Read from any thread by views; written on the main thread.
std::atomic<int32_t> currentIndex{0};

int32_t IndexOfCode(std::string_view code) {
    const auto& languages = InterfaceLanguages();
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i].code == code) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

const std::array<InterfaceLanguage, InterfaceLanguageCount>& InterfaceLanguages() {
    static constexpr std::array<InterfaceLanguage, InterfaceLanguageCount> languages{{
        {"en", "English"},
        {"bs", "Bosanski / Hrvatski / Srpski"},
        {"de", "Deutsch"},
        {"es", "Espa\xC3\xB1ol"},
        {"fr", "Fran\xC3\xA7" "ais"},
        {"it", "Italiano"},
        {"pt", "Portugu\xC3\xAAs"},
        {"pl", "Polski"},
        {"tr", "T\xC3\xBCrk\xC3\xA7" "e"},
        {"ru", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"},
    }};
    return languages;
}

std::string LanguageCodeOfLocale(std::string_view localeName) {
    const size_t cut = localeName.find_first_of("-_");
    std::string code(localeName.substr(0, cut));
    for (char& c : code)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // One interface language serves the languages of the former Serbo-Croatian area.
    if (code == "hr" || code == "sr" || code == "sh" || code == "cnr") code = "bs";
    return code;
}

void ApplyLanguageSetting(const std::function<std::string()>& hostLocaleName) {
    std::string code = PlayerPrefs::GetString(LanguageSettingKey, "");
    if (code.empty()) code = LanguageCodeOfLocale(hostLocaleName ? hostLocaleName() : std::string());
    const int32_t index = IndexOfCode(code);
    currentIndex.store(index < 0 ? 0 : index, std::memory_order_relaxed);
}

int32_t CurrentLanguageIndex() { return currentIndex.load(std::memory_order_relaxed); }

std::string_view CurrentLanguageCode() {
    return InterfaceLanguages()[static_cast<size_t>(CurrentLanguageIndex())].code;
}

}  // namespace Localization
