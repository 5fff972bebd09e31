#pragma once
// The interface language: which of the interface languages is current. The texts of
// each language are not loaded here; this holds the choice every view reads.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Localization {

struct InterfaceLanguage {
    std::string_view code;
    std::string_view name;  // in the language itself, UTF-8
};

inline constexpr size_t InterfaceLanguageCount = 10;
const std::array<InterfaceLanguage, InterfaceLanguageCount>& InterfaceLanguages();

inline constexpr std::string_view LanguageSettingKey = "Vorbelin.Library.Language";

// Chooses the language at start-up: the code stored under "Vorbelin.Library.Language"
// in the settings store, used as it is; when that is empty, the system's locale name
// from `hostLocaleName` (not called otherwise; an empty function reads as no locale),
// cut before its first "-" or "_", lower-cased, with "hr", "sr", "sh" and "cnr" read as
// "bs". A code that is not in the list chooses English.
void ApplyLanguageSetting(const std::function<std::string()>& hostLocaleName);

// The language code a locale name such as "de-AT" or "sr_Latn_RS" stands for.
std::string LanguageCodeOfLocale(std::string_view localeName);

// Position of the current language in InterfaceLanguages; 0 (English) until chosen.
int32_t CurrentLanguageIndex();
std::string_view CurrentLanguageCode();

}  // namespace Localization
