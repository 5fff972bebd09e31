// The capability texts movies read: language, manufacturer, OS, version prefix and
// player type, for this build and for every platform number.

#include <gtest/gtest.h>

#include <string>

#include "base/prefs/Capabilities.h"

namespace {

TEST(CapabilitiesValues, ThisLinuxBuildReportsLinuxAndEnglish) {
    ASSERT_EQ(Capabilities::BuildPlatform, 13);
    EXPECT_EQ(Capabilities::Manufacturer(), "Adobe Linux");
    EXPECT_EQ(Capabilities::Os(), "Linux");
    EXPECT_EQ(Capabilities::VersionString(), "LNX");
    EXPECT_EQ(Capabilities::Language(), "en");
}

TEST(CapabilitiesValues, EachPlatformNumberHasItsManufacturerOsAndVersionPrefix) {
    const struct {
        int platform;
        const char* manufacturer;
        const char* os;
        const char* prefix;
    } cases[] = {
        {0, "Adobe Macintosh", "Mac OS 10.15.7", "MAC"},
        {1, "Adobe Macintosh", "Mac OS 10.15.7", "MAC"},
        {2, "Adobe Windows", "Windows 10", "WIN"},
        {7, "Adobe Windows", "Windows 10", "WIN"},
        {8, "Adobe iOS", "iPhone OS 14.0", "IOS"},
        {11, "Android Linux", "Linux", "AND"},
        {13, "Adobe Linux", "Linux", "LNX"},
        {16, "Adobe Linux", "Linux", "LNX"},
        {17, "Adobe Windows", "Windows 10", "WEBGLPLAYER"},
        {3, "Adobe Windows", "Windows 10", "UNKNOWN"},
        {-1, "Adobe Windows", "Windows 10", "UNKNOWN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        EXPECT_EQ(Capabilities::ManufacturerOf(c.platform), c.manufacturer);
        EXPECT_EQ(Capabilities::OsOf(c.platform, ""), c.os);
        EXPECT_EQ(Capabilities::VersionStringOf(c.platform), c.prefix);
    }
}

TEST(CapabilitiesValues, MacAndIPhoneTakeTheFirstVersionNumberOfTheOsText) {
    const struct {
        int platform;
        const char* text;
        const char* os;
    } cases[] = {
        {1, "Version 13.4.1 (Build 22F82)", "Mac OS 13.4.1"},
        {1, "abc", "Mac OS 10.15.7"},
        {1, "14.", "Mac OS 14"},
        {0, "v..3..x", "Mac OS 3"},
        {8, "iOS 16.5 beta 2", "iPhone OS 16.5"},
        {8, "", "iPhone OS 14.0"},
        {2, "Version 13.4.1", "Windows 10"},
        {13, "5.15.0-generic", "Linux"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Capabilities::OsOf(c.platform, c.text), c.os);
    }
}

TEST(CapabilitiesValues, LanguageIsTheLocaleNameUpToItsFirstSeparatorInLowerCase) {
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"en-US", "en"}, {"pt_BR", "pt"}, {"-x", "en"},   {"", "en"},       {"iv", "en"},
        {"IV-x", "en"},  {"DE", "de"},    {"zh-Hant-TW", "zh"}, {"fr_CA-x", "fr"},
    };
    for (const auto& c : cases) EXPECT_EQ(Capabilities::LanguageOf(c.locale), c.language) << c.locale;
}

TEST(CapabilitiesValues, PlayerTypeIsPlugInOnlyForWebAddressesOfANonStandaloneLoad) {
    Capabilities::SetStandalonePlayer(false);
    const struct {
        const char16_t* url;
        const char* type;
    } cases[] = {
        {u"HTTPS://x/y.swf", "PlugIn"}, {u"http://x", "PlugIn"},       {u"HtTp://", "PlugIn"},
        {u"file:///C:/a.swf", "StandAlone"}, {u"http:/x", "StandAlone"}, {u"ftp://x", "StandAlone"},
        {u"", "StandAlone"},            {u" http://x", "StandAlone"}, {u"h\u0131tp://x", "StandAlone"},
    };
    for (const auto& c : cases) EXPECT_STREQ(Capabilities::PlayerType(c.url), c.type);

    Capabilities::SetStandalonePlayer(true);
    for (const auto& c : cases) EXPECT_STREQ(Capabilities::PlayerType(c.url), "StandAlone");
    Capabilities::SetStandalonePlayer(false);
}

TEST(CapabilitiesValues, TheOsVersionTextIsRecordedOnce) {
    // The process may have recorded one already; either way a later text changes nothing.
    Capabilities::RecordOsVersionText("Version 13.4.1");
    const std::string first = Capabilities::OsVersionText();
    EXPECT_FALSE(first.empty());
    Capabilities::RecordOsVersionText("Version 99");
    EXPECT_EQ(Capabilities::OsVersionText(), first);
}

}  // namespace
