// Save roots and game save folders, safe names, and web addresses mapped onto a local
// copy of a game's site.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/io/File.h"
#include "base/text/Utf.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "storage/StoragePaths.h"

namespace {

namespace fs = std::filesystem;

class PathScratch : public testing::Test {
protected:
    void SetUp() override {
        root_ = (fs::temp_directory_path() / ("vorbelin-paths-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        fs::remove_all(root_);
        fs::create_directories(root_);
        StoragePaths::SetFolders(root_ + "/storage", root_ + "/temp", "");
        diagnostics_.verbosity = 0;
    }
    void TearDown() override {
        StoragePaths::SetFolders("", "", "");
        fs::remove_all(root_);
    }
    void Touch(const std::string& relative) {
        fs::create_directories(fs::path(root_ + "/" + relative).parent_path());
        std::ofstream(root_ + "/" + relative) << "x";
    }
    int32_t Warned(const std::string& message) const {
        return diagnostics_.IssueCount(SwfDiagnostics::Category::Network, message);
    }

    std::string root_;
    SwfDiagnostics diagnostics_;
};

TEST(StoragePathsNames, MakeSafeNameCleansToOneHarmlessName) {
    struct Case {
        std::optional<std::string> text;
        const char* fallback;
        const char* name;
    } cases[] = {
        {"  My   Game: Part 2?  ", "Game", "My Game Part 2"},
        {"a\tb", "Game", "ab"},
        {"Level...", "Game", "Level"},
        {"x .", "Game", "x "},
        {"con", "Game", "_con"},
        {"COM0", "Game", "_COM0"},
        {"lpt9", "Game", "_lpt9"},
        {"CON.txt", "Game", "CON.txt"},
        {"???", "Game", "Game"},
        {"  ", "??", "??"},
        {std::nullopt, "Game", "Game"},
        {"..", "Game", "Game"},
        {"../../etc/passwd", "Game", "....etcpasswd"},
        {"a\\b/c", "Game", "abc"},
        {"<|\"*>", "nul", "_nul"},
        {"\xC3\xA9t\xC3\xA9\xE3\x80\x80\xE3\x80\x80x", "Game", "\xC3\xA9t\xC3\xA9 x"},
    };
    for (const Case& c : cases) EXPECT_EQ(StoragePaths::MakeSafeName(c.text, c.fallback), c.name) << c.text.value_or("(none)");
}

TEST(StoragePathsNames, OverLongNamesAreCutToWholeCharactersAndKeptApartByAHash) {
    const size_t limit = StoragePaths::MaxSafeNameBytes;
    EXPECT_EQ(StoragePaths::MakeSafeName(std::string(limit, 'a'), "Game"), std::string(limit, 'a'))
        << "a name that fits is kept whole";

    const std::string first = StoragePaths::MakeSafeName(std::string(300, 'a') + "1", "Game");
    const std::string second = StoragePaths::MakeSafeName(std::string(300, 'a') + "2", "Game");
    EXPECT_EQ(first.size(), limit);
    EXPECT_EQ(first.substr(0, limit - 17), std::string(limit - 17, 'a'));
    EXPECT_EQ(first[limit - 17], '-');
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef", limit - 16), std::string::npos);
    EXPECT_NE(first, second) << "names that differ only past the cut stay apart";
    EXPECT_EQ(StoragePaths::MakeSafeName(std::string(300, 'a') + "1", "Game"), first) << "the same in every run";

    // Two-byte characters: the cut falls between characters, never inside one.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
    const std::string cut = StoragePaths::MakeSafeName(accents, "Game");
    EXPECT_LE(cut.size(), limit);
    const size_t dash = cut.rfind('-');
    ASSERT_NE(dash, std::string::npos);
    EXPECT_EQ(dash % 2, 0u);
    EXPECT_EQ(cut.substr(0, dash), accents.substr(0, dash));
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16FromString(cut)), cut) << "still valid UTF-8";
}

TEST(StoragePathsNames, UrlSegmentsAndDeviceNames) {
    EXPECT_EQ(StoragePaths::SanitizeUrlSegment("con.swf"), "_con.swf");
    EXPECT_EQ(StoragePaths::SanitizeUrlSegment("a:b"), "a_b");
    EXPECT_EQ(StoragePaths::SanitizeUrlSegment("name."), "name_");
    EXPECT_EQ(StoragePaths::SanitizeUrlSegment("com0"), "com0");
    EXPECT_EQ(StoragePaths::SanitizeUrlSegment(".."), "_");
    EXPECT_TRUE(StoragePaths::IsReservedDeviceName("LPT1.txt"));
    EXPECT_FALSE(StoragePaths::IsReservedDeviceName("lpt0"));
    EXPECT_EQ(StoragePaths::PercentDecode("a%20b%2fc%zz%4"), "a b/c%zz%4");
}

TEST(StoragePathsNames, WebAddressesBecomeHostAndSegments) {
    struct Case {
        const char* address;
        const char* relative;
    } cases[] = {
        {"HTTP://user:pw@WWW.Site.com:8080/Games/My%20Game.swf?x=1#top", "www.site.com/Games/My Game.swf"},
        {"https://site.com/a/../b", "site.com/b"},
        {"https://site.com/a/%2e%2e/%2e%2e/%2e%2e/x.swf", "site.com/x.swf"},
        {"http://site.com/a%2Fb.swf", "site.com/a_b.swf"},
        {"http://site.com/a\\..\\..\\b.swf", "site.com/b.swf"},
        {"http://[::1]:80/x", "[__1]_80/x"},
        {"ftp://site.com/x.swf", ""},
        {"http://site.com", ""},
        {"http://site.com/dir/", ""},
        {"http:///x", ""},
        {"http://site.com/..", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StoragePaths::UrlToRelativePath(c.address), c.relative) << c.address;
}

TEST(StoragePathsNames, GameNamesComeFromTheFileOrAddress) {
    EXPECT_EQ(StoragePaths::GameNameFromSource("C:\\games\\Super Game.swf", "Game"), "Super Game");
    EXPECT_EQ(StoragePaths::GameNameFromSource("file:///home/u/games/My%20Game.swf", "Game"), "My Game");
    EXPECT_EQ(StoragePaths::GameNameFromSource("https://site.com/play/run.v2.swf/", "Game"), "run.v2");
    EXPECT_EQ(StoragePaths::GameNameFromSource("/x/.hidden", "Fallback"), "Fallback");
    EXPECT_EQ(StoragePaths::GameNameFromSource(" ", "??"), "Game");
}

TEST_F(PathScratch, ConfiguredPathsStayInsideTheirBase) {
    const std::string storage = Path::GetFullPath(root_ + "/storage");
    const std::string documents = StoragePaths::DocumentsFolder();
    const std::string sep(1, Path::Separator);
    struct Case {
        const char* configured;
        std::string expected;  // "" when refused
    } cases[] = {
        {"Documents/Saves", Path::GetFullPath(Path::Combine(documents, "Saves"))},
        {"Persistent/Saves", storage + sep + "Saves"},
        {"Saves", storage + sep + "Saves"},
        {"Saves/./x//y", storage + sep + "Saves" + sep + "x" + sep + "y"},
        {"Saves/??", storage + sep + "Saves" + sep + "Folder"},
        {" persistentdata \\ A : B ", storage + sep + "A B"},
        {"Saves/../x", ""},
        {"/abs/./p/../q", sep + "abs" + sep + "q"},
        {" ./ ", ""},
    };
    for (const Case& c : cases) {
        std::string output = "stale";
        EXPECT_EQ(StoragePaths::ResolveConfiguredPath(c.configured, output, &diagnostics_), !c.expected.empty())
            << c.configured;
        EXPECT_EQ(output, c.expected) << c.configured;
    }
    EXPECT_EQ(Warned("Configured Vorbelin path 'Saves/../x' contains a parent traversal and was rejected."), 1);
}

TEST_F(PathScratch, SaveRootsAndGameFoldersAreMadeAndProvenWritable) {
    const std::string storage = Path::GetFullPath(root_ + "/storage");
    const std::string sep(1, Path::Separator);
    EXPECT_EQ(StoragePaths::ResolveSaveRoot("Saves", false, &diagnostics_), storage + sep + "Saves");
    EXPECT_FALSE(Directory::Exists(storage + sep + "Saves"));
    // A refused path falls back to the "Vorbelin" folder below the storage folder.
    EXPECT_EQ(StoragePaths::ResolveSaveRoot("a/../b", true, &diagnostics_),
              Path::Combine(root_ + "/storage", "Vorbelin"));

    const std::string game = StoragePaths::GameSaveDirectory(std::string("Saves"), std::string("Space: The Game?"),
                                                             &diagnostics_);
    EXPECT_EQ(game, storage + sep + "Saves" + sep + "Space The Game");
    EXPECT_TRUE(Directory::Exists(game));
    EXPECT_FALSE(File::Exists(Path::Combine(game, ".vorbelin-write-test")));
    EXPECT_TRUE(StoragePaths::IsDefaultSavePath(std::string(" document/vorbelin/saves ")));
    EXPECT_TRUE(StoragePaths::IsDefaultSavePath(std::nullopt));
    EXPECT_FALSE(StoragePaths::IsDefaultSavePath(std::string("Saves")));

    std::string error;
    EXPECT_FALSE(StoragePaths::EnsureWritableDirectory(" ", error));
    EXPECT_EQ(error, "path is empty");
    std::ofstream(root_ + "/plainfile") << "x";
    EXPECT_FALSE(StoragePaths::EnsureWritableDirectory(root_ + "/plainfile/sub", error));
    EXPECT_EQ(error.rfind("IOException: ", 0), 0u) << error;
}

TEST_F(PathScratch, AConformanceRunKeepsDefaultSavesInTheValidationRoot) {
    StoragePaths::SetConformanceRun(true);
    ::setenv("VORBELIN_SAVE_ROOT", (root_ + "/validation").c_str(), 1);
    EXPECT_EQ(StoragePaths::GameSaveDirectory(std::nullopt, std::string("G"), &diagnostics_),
              Path::Combine(root_ + "/validation", "G"));
    ::setenv("VORBELIN_SAVE_ROOT", " ", 1);
    EXPECT_EQ(StoragePaths::GameSaveDirectory(std::string("document/vorbelin/SAVES"), std::string("G"), &diagnostics_),
              Path::Combine(Path::Combine(root_ + "/temp", "Vorbelin-Validation-Saves"), "G"));
    EXPECT_TRUE(Directory::Exists(Path::Combine(Path::Combine(root_ + "/temp", "Vorbelin-Validation-Saves"), "G")));
    // A configured path of its own is kept even in a conformance run.
    EXPECT_EQ(StoragePaths::GameSaveDirectory(std::string("Mine"), std::string("G"), &diagnostics_),
              Path::Combine(Path::GetFullPath(root_ + "/storage/Mine"), "G"));
    ::unsetenv("VORBELIN_SAVE_ROOT");
    StoragePaths::SetConformanceRun(false);
}

TEST_F(PathScratch, LocalSiteFilesAreFoundWhateverTheCaseOfTheAddress) {
    Touch("site/www.games.com/Flash/Game.swf");
    Touch("site/www.games.com/play/index.html");
    Touch("site/www.games.com/play/index.htm");
    Touch("site/www.games.com/old/index.htm");
    const std::string site = root_ + "/site/";
    EXPECT_EQ(StoragePaths::FindLocalGameFile(site, "http://WWW.games.com/Flash/Game.swf"),
              root_ + "/site/www.games.com/Flash/Game.swf");
    EXPECT_EQ(StoragePaths::FindLocalGameFile(site, "http://www.games.com/flash/GAME.swf?v=2"),
              root_ + "/site/www.games.com/Flash/Game.swf");
    EXPECT_EQ(StoragePaths::FindLocalGameFile(site, "http://www.games.com/play/?a=b"),
              root_ + "/site/www.games.com/play/index.html");
    EXPECT_EQ(StoragePaths::FindLocalGameFile(site, "http://www.games.com/old/"),
              root_ + "/site/www.games.com/old/index.htm");
    EXPECT_FALSE(StoragePaths::FindLocalGameFile(site, "http://www.games.com/none.swf").has_value());
    EXPECT_FALSE(StoragePaths::FindLocalGameFile(site, "http://www.games.com/../../plainfile").has_value());
    EXPECT_FALSE(StoragePaths::FindLocalGameFile("", "http://www.games.com/Flash/Game.swf").has_value());
}

}  // namespace
