#pragma once
// The texts the player reports about itself and its platform to movies: the capability
// values of both script machines and the platform prefix of the version string. They
// follow from the build's platform number, the process locale name, and for the player
// type from the movie's address and the standalone-player flag.
//
// Threads: any thread may read; the standalone-player flag is set by the player at each
// movie load, the OS version text once at start-up.

#include <string>
#include <string_view>

class Capabilities {
public:
    // A constant of the build, with the numbers of Application::PlatformName. Every
    // platform's forms are kept so that each build reports consistently.
#if defined(_WIN32)
    static constexpr int BuildPlatform = 2;  // "WindowsPlayer"
#elif defined(__APPLE__)
    static constexpr int BuildPlatform = 1;  // "OSXPlayer"
#else
    static constexpr int BuildPlatform = 13;  // "LinuxPlayer"
#endif
    // The locale the player runs its scripts in, whatever the machine's.
    static constexpr std::string_view ProcessLocaleName = "en-US";
    // OS versions reported when the machine's text holds none.
    static constexpr std::string_view DefaultMacVersion = "10.15.7";
    static constexpr std::string_view DefaultIPhoneVersion = "14.0";

    // Of this build and process.
    static std::string Language();
    static std::string Manufacturer();
    static std::string Os();
    // "StandAlone" or "PlugIn" for a movie at this address.
    static const char* PlayerType(std::u16string_view movieUrl);
    // The three-letter prefix of the version string ("WIN", "LNX"); callers add a space
    // and the version numbers.
    static std::string VersionString();

    // The same for a given locale name or platform number.
    static std::string LanguageOf(std::string_view localeName);
    static std::string ManufacturerOf(int platform);
    static std::string OsOf(int platform, std::string_view osVersionText);
    static std::string VersionStringOf(int platform);
    // The first run of digits and dots in the text, trailing dots removed; the fallback
    // when the text holds no digit.
    static std::string OsVersionNumber(std::string_view osVersionText, std::string_view fallback);

    // Set by the player at every movie load: whether the load named a home site for the
    // game, which makes the movie a standalone one whatever its address.
    static void SetStandalonePlayer(bool standalone) noexcept;
    static bool IsStandalonePlayer() noexcept;

    // The machine's OS version text, recorded once: later calls change nothing.
    static void RecordOsVersionText(std::string_view text);
    static std::string OsVersionText();
};
