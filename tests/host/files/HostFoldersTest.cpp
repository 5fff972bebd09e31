#include "host/files/HostFolders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/host/files/HostTestSupport.h"

namespace {

using namespace Platform;
using HostTest::EnvironmentOverride;
using HostTest::ScratchFolder;
using HostTest::WriteText;
using namespace std::string_literals;

std::string UserSuffix() { return "/Vorbelin-" + std::to_string(::getuid()); }

TEST(UserDirs, ReadsTheValueOfOneKey) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> value;
    } cases[] = {
        {"home relative", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/u/Documents"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/data/docs\"", "/data/docs"},
        {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"},
        {"trailing slash trimmed", "XDG_DOCUMENTS_DIR=\"$HOME/Docs/\"", "/home/u/Docs"},
        {"blanks around =", "  XDG_DOCUMENTS_DIR \t= \"/d\"  ", "/d"},
        {"escapes", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \\\\ \\$x\"", "/home/u/My \"Docs\" \\ $x"},
        {"crlf line end", "XDG_DOCUMENTS_DIR=\"/d\"\r\n", "/d"},
        {"utf-8", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente \xC3\xA4\"", "/home/u/Dokumente \xC3\xA4"},
        {"last line wins", "XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=\"/second\"\n", "/second"},
        {"malformed later line keeps earlier", "XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=relative\n", "/first"},
        {"other keys ignored", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/D\"\nXDG_MUSIC_DIR=\"/m\"", "/home/u/D"},
        {"comment", "# XDG_DOCUMENTS_DIR=\"/commented\"\n", std::nullopt},
        {"relative value", "XDG_DOCUMENTS_DIR=\"Documents\"", std::nullopt},
        {"other variable", "XDG_DOCUMENTS_DIR=\"$HOMEDIR/x\"", std::nullopt},
        {"unquoted", "XDG_DOCUMENTS_DIR=/d", std::nullopt},
        {"unterminated quote", "XDG_DOCUMENTS_DIR=\"/d", std::nullopt},
        {"dangling escape", "XDG_DOCUMENTS_DIR=\"/d\\", std::nullopt},
        {"trailing junk", "XDG_DOCUMENTS_DIR=\"/d\" rm", std::nullopt},
        {"longer key", "XDG_DOCUMENTS_DIRS=\"/d\"", std::nullopt},
        {"key prefix only", "XDG_DOCUMENTS", std::nullopt},
        {"embedded nul", "XDG_DOCUMENTS_DIR=\"/d\0x\""s, std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Folders::ParseUserDirs(c.text, "XDG_DOCUMENTS_DIR", "/home/u"), c.value) << c.name;
}

TEST(UserDirs, IgnoresHomeRelativeValuesWithoutAHome) {
    EXPECT_EQ(Folders::ParseUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/D\"", "XDG_DOCUMENTS_DIR", ""), std::nullopt);
    EXPECT_EQ(Folders::ParseUserDirs("XDG_DOCUMENTS_DIR=\"/abs\"", "XDG_DOCUMENTS_DIR", ""), "/abs");
    EXPECT_EQ(Folders::ParseUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/D\"", "XDG_DOCUMENTS_DIR", "/"), "/D");
}

TEST(HostFolders, DataFolderFollowsXdgDataHomeElseTheHomeFolder) {
    EnvironmentOverride home("HOME", "/home/tester");
    {
        EnvironmentOverride data("XDG_DATA_HOME", "/srv/data/");
        EXPECT_EQ(Folders::DataFolder(), "/srv/data/vorbelin");
    }
    {
        EnvironmentOverride data("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(Folders::DataFolder(), "/home/tester/.local/share/vorbelin");
    }
    EnvironmentOverride data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(Folders::DataFolder(), "/home/tester/.local/share/vorbelin");
}

TEST(HostFolders, DocumentsFolderComesFromUserDirsThenTheVariableThenDocuments) {
    ScratchFolder scratch;
    const std::string home = scratch / "home";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    EnvironmentOverride homeVariable("HOME", home);
    EnvironmentOverride config("XDG_CONFIG_HOME", scratch / "config");
    EnvironmentOverride documentsVariable("XDG_DOCUMENTS_DIR", std::nullopt);

    // No file, no variable.
    EXPECT_EQ(Folders::DocumentsFolder(), home + "/Documents");

    {
        EnvironmentOverride variable("XDG_DOCUMENTS_DIR", "/from/variable");
        EXPECT_EQ(Folders::DocumentsFolder(), "/from/variable");

        ASSERT_EQ(::mkdir((scratch / "config").c_str(), 0700), 0);
        WriteText(scratch / "config/user-dirs.dirs",
                  "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                  "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
        // The file wins over the variable.
        EXPECT_EQ(Folders::DocumentsFolder(), home + "/Papiere");
    }

    // The home folder itself means the folder is disabled: never write loose into home.
    WriteText(scratch / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
    EXPECT_EQ(Folders::DocumentsFolder(), home + "/Documents");

    // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
    EnvironmentOverride noConfig("XDG_CONFIG_HOME", std::nullopt);
    ASSERT_EQ(::mkdir((home + "/.config").c_str(), 0700), 0);
    WriteText(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/abs/docs\"\n");
    EXPECT_EQ(Folders::DocumentsFolder(), "/abs/docs");
}

TEST(HostFolders, TempFolderIsPerUserUnderTmpdirElseTmp) {
    {
        EnvironmentOverride tmp("TMPDIR", "/var/scratch/");
        EXPECT_EQ(Folders::TempFolder(), "/var/scratch" + UserSuffix());
    }
    {
        EnvironmentOverride tmp("TMPDIR", "not/absolute");
        EXPECT_EQ(Folders::TempFolder(), "/tmp" + UserSuffix());
    }
    EnvironmentOverride tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(Folders::TempFolder(), "/tmp" + UserSuffix());
}

TEST(HostFolders, HomeFallsBackToThePasswordDatabase) {
    {
        EnvironmentOverride home("HOME", "/explicit/home/");
        EXPECT_EQ(Folders::HomeFolder(), "/explicit/home");
    }
    EnvironmentOverride home("HOME", std::nullopt);
    std::string fallback = Folders::HomeFolder();
    // Whatever the account says, it is absolute or nothing; never the current folder.
    EXPECT_TRUE(fallback.empty() || fallback[0] == '/') << fallback;
}

}  // namespace
