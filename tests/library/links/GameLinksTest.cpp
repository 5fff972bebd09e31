// Game links, the library's pending open requests and the choice of the interface
// language at start-up.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/prefs/PlayerPrefs.h"
#include "library/links/GameLinks.h"
#include "library/localization/Localization.h"

namespace {

TEST(GameLinks, AreTheNineByteSchemeInAnyAsciiCase) {
    const struct {
        const char* text;
        bool link;
    } cases[] = {
        {"vorbelin:", true},          {"vorbelin:game/1", true}, {"VORBELIN:x", true},
        {"VorBelin:", true},          {"vorbelin", false},       {"vorbelin/x", false},
        {"vorbelin;x", false},        {" vorbelin:x", false},    {"", false},
        {"vorbel\xC4\xB1n:x", false},  // a dotless i is not ASCII
        {"VORBELIN\xBA", false},        // not a colon with its high bit set
    };
    for (const auto& c : cases) EXPECT_EQ(IsGameLink(c.text), c.link) << c.text;
}

TEST(OpenRequests, SortLinksFromPathsAndKeepTheLatestOfEach) {
    GameLibrary::PendingOpenRequests::Get() = {};
    LibraryOpenRequest("");
    EXPECT_EQ(GameLibrary::PendingOpenRequests::Get().gameLink, "");
    EXPECT_EQ(GameLibrary::PendingOpenRequests::Get().gamePath, "");

    LibraryOpenRequest("/games/a.swf");
    LibraryOpenRequest("Vorbelin:first");
    LibraryOpenRequest("vorbelin:second");
    LibraryOpenRequest("vorbelin");  // no colon: a path
    LibraryOpenRequest("");  // changes nothing
    EXPECT_EQ(GameLibrary::PendingOpenRequests::Get().gameLink, "vorbelin:second");
    EXPECT_EQ(GameLibrary::PendingOpenRequests::Get().gamePath, "vorbelin");
    GameLibrary::PendingOpenRequests::Get() = {};
}

TEST(InterfaceLanguage, LocaleNamesMapToTheirLanguageCode) {
    const struct {
        const char* locale;
        const char* code;
    } cases[] = {{"de-AT", "de"}, {"PT_br", "pt"}, {"sr_Latn_RS", "bs"}, {"hr", "bs"}, {"SH-YU", "bs"},
                 {"cnr-ME", "bs"}, {"en", "en"},   {"", ""},           {"-US", ""},  {"C.UTF-8", "c.utf"}};
    for (const auto& c : cases) EXPECT_EQ(Localization::LanguageCodeOfLocale(c.locale), c.code) << c.locale;
}

class LanguageSetting : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vorbelin-lang-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        PlayerPrefs::SetFolder(folder);
    }
    void TearDown() override {
        std::remove((folder + "/PlayerPrefs.txt").c_str());
        rmdir(folder.c_str());
        PlayerPrefs::SetFolder(folder + "/gone");
    }
    std::string folder;
};

TEST_F(LanguageSetting, AStoredCodeIsUsedAsItIsAndTheLocaleOnlyWithoutOne) {
    int asked = 0;
    const auto locale = [&asked]() {
        ++asked;
        return std::string("es-MX");
    };
    Localization::ApplyLanguageSetting(locale);
    EXPECT_EQ(Localization::CurrentLanguageCode(), "es");
    EXPECT_EQ(Localization::CurrentLanguageIndex(), 3);
    EXPECT_EQ(asked, 1);

    PlayerPrefs::SetString(Localization::LanguageSettingKey, "ru");
    Localization::ApplyLanguageSetting(locale);
    EXPECT_EQ(Localization::CurrentLanguageIndex(), 9);
    EXPECT_EQ(asked, 1);

    // A stored code is not mapped or lower-cased: one not in the list is English.
    PlayerPrefs::SetString(Localization::LanguageSettingKey, "DE");
    Localization::ApplyLanguageSetting(locale);
    EXPECT_EQ(Localization::CurrentLanguageCode(), "en");
    PlayerPrefs::SetString(Localization::LanguageSettingKey, "sr");
    Localization::ApplyLanguageSetting(locale);
    EXPECT_EQ(Localization::CurrentLanguageCode(), "en");
    EXPECT_EQ(asked, 1);

    // No stored code and no host: English.
    PlayerPrefs::SetString(Localization::LanguageSettingKey, "");
    Localization::ApplyLanguageSetting({});
    EXPECT_EQ(Localization::CurrentLanguageIndex(), 0);
}

}  // namespace
