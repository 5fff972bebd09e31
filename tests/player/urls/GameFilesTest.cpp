#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcHeap.h"
#include "base/text/Utf.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/network/GameFiles.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/player/urls/TempTree.h"

namespace {

using Core::SwfRuntime;
using UrlTest::TempTree;

TEST(SitePath, IsTheHostAndTheDecodedSegments) {
    struct Case {
        const char* address;
        const char* sitePath;
    };
    const Case cases[] = {
        {"http://www.Host.com:8080/a/b.swf?x=1#y", "www.host.com/a/b.swf"},
        {"HTTPS://u:p@h.com/a/./c/../d.swf", "h.com/a/d.swf"},
        {"http://h.com/a%20b/%C3%A9.swf", "h.com/a b/\xC3\xA9.swf"},
        {"http://h.com//a//b.swf", "h.com/a/b.swf"},
        {"ftp://h.com/x.swf", ""},
        {"file:///h.com/x.swf", ""},
        {"http://h.com/dir/", ""},
        {"http://h.com", ""},
        {"h.com/x.swf", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Core::Storage::UrlToSitePath(c.address), c.sitePath) << c.address;
}

// Addresses that try to leave their folder; none of them may name a path.
const char* const HostileAddresses[] = {
    "http://www.game.com/a/..%2f..%2f..%2fsecret.txt",
    "http://www.game.com/a/..%2F..%2F..%2Fsecret.txt",
    "http://www.game.com/a%5c..%5c..%5c..%5csecret.txt",
    "http://www.game.com/%252e%252e/%252e%252e/secret.txt",
    "http://www.game.com/..%252f..%252fsecret.txt",
    "http://www.game.com/secret.txt%00.png",
    "http://www.game.com/%2fetc%2fpasswd",
    "http://../secret.txt",
    "http://%2e%2e/secret.txt",
};

TEST(SitePath, RefusesEverySegmentThatCouldLeaveTheFolder) {
    for (const char* address : HostileAddresses) EXPECT_EQ(Core::Storage::UrlToSitePath(address), "") << address;
    // Escaped dots are dot segments of the address itself: they climb no higher than the host.
    EXPECT_EQ(Core::Storage::UrlToSitePath("http://www.game.com/%2e%2e/%2E%2E/secret.txt"), "www.game.com/secret.txt");
}

TEST(SiteFolder, FindsFilesExactlyOrWithoutCaseButNeverOutsideTheFolder) {
    TempTree tree;
    const std::string site = tree.Folder("site");
    const std::string level = tree.Write("site/www.game.com/Data/Level.xml", "<level/>");
    tree.Write("secret.txt", "secret");
    tree.Link("site/www.game.com/escape", tree.root);
    tree.Link("site/www.game.com/passwd.txt", tree.root + "/secret.txt");

    EXPECT_EQ(Core::Storage::MapUrlIntoSiteFolder(site, "http://www.game.com/Data/Level.xml"), level);
    EXPECT_EQ(Core::Storage::MapUrlIntoSiteFolder(site + "/", "http://WWW.GAME.COM/data/level.XML?v=2"), level);
    EXPECT_EQ(Core::Storage::MapUrlIntoSiteFolder(site, "http://www.game.com/Data/"), std::nullopt);
    EXPECT_EQ(Core::Storage::MapUrlIntoSiteFolder(site, "http://www.game.com/Data/missing.xml"), std::nullopt);
    EXPECT_EQ(Core::Storage::MapUrlIntoSiteFolder("", "http://www.game.com/Data/Level.xml"), std::nullopt);
    // Links that lead out of the site folder.
    EXPECT_EQ(Core::Storage::MapUrlIntoSiteFolder(site, "http://www.game.com/escape/secret.txt"), std::nullopt);
    EXPECT_EQ(Core::Storage::MapUrlIntoSiteFolder(site, "http://www.game.com/passwd.txt"), std::nullopt);
    for (const char* address : HostileAddresses) {
        EXPECT_EQ(Core::Storage::MapUrlIntoSiteFolder(site, address), std::nullopt) << address;
    }
}

TEST(SiteRelativePath, AnswersThePartBelowTheFolder) {
    struct Case {
        const char* folder;
        const char* path;
        const char* relative;
    };
    const Case cases[] = {
        {"/site", "/site/www.a.com/x.swf", "www.a.com/x.swf"},
        {"/site/", "/site/x.swf", "x.swf"},
        {"/site", "/SITE/x.swf", "x.swf"},
        {"\\site", "\\site\\a\\x.swf", "a/x.swf"},
        {"/site", "/site", ""},
        {"/site", "/site/", ""},
        {"/site", "/sitex/y.swf", ""},
        {"/site", "/other/x.swf", ""},
        {"/site", "/site/a/../../x.swf", ""},
        {"/site", "/site/..", ""},
        {"", "/x.swf", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Core::SiteRelativePath(c.folder, c.path), c.relative) << c.folder << " " << c.path;
}

TEST(ArchivePath, PlacesAMissingLocalFileOnTheHomeSite) {
    TempTree tree;
    const std::string site = tree.Folder("site");
    const std::string existing = tree.Write("game/x.swf", "FWS");
    const std::u16string home = u" http://Www.Home.com/play/index.html ";
    EXPECT_EQ(Core::ArchivePathForLocalFile(site, home, "/dev/game/x.swf"), "www.home.com/dev/game/x.swf");
    EXPECT_EQ(Core::ArchivePathForLocalFile(site, home, "C:\\dev\\game\\x.swf"), "www.home.com/dev/game/x.swf");
    EXPECT_EQ(Core::ArchivePathForLocalFile(site, home, site + "/www.a.com/gone.swf"), "www.a.com/gone.swf");
    EXPECT_EQ(Core::ArchivePathForLocalFile(site, home, existing), "");
    EXPECT_EQ(Core::ArchivePathForLocalFile(site, home, "/dev/../x.swf"), "");
    EXPECT_EQ(Core::ArchivePathForLocalFile(site, u"", "/dev/game/x.swf"), "");
    EXPECT_EQ(Core::ArchivePathForLocalFile(site, u"http://www.home.com/", "/dev/game/x.swf"), "");
    EXPECT_EQ(Core::ArchivePathForLocalFile("", home, "/dev/game/x.swf"), "");
}

TEST(ServerScriptFile, NeedsAServerPageNameAndScriptCode) {
    TempTree tree;
    struct Case {
        const char* name;
        const char* text;
        bool script;
    };
    const Case cases[] = {
        {"a.php", "<html><?php echo 1; ?></html>", true},
        {"b.PHP5", "x <?PhP y", true},
        {"c.phtml", "<?= $score ?>", true},
        {"d.php", "&score=10&", false},
        {"e.txt", "<?php echo 1; ?>", false},
        {"f.php", "<?", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Core::IsServerScriptFile(tree.Write(c.name, c.text)), c.script) << c.name;
    }
    EXPECT_FALSE(Core::IsServerScriptFile(tree.root + "/missing.php"));
}

class GameFiles : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = GcNew<SwfRuntime>(std::make_shared<SwfDiagnostics>(), std::make_shared<Avm2ExecutionOptions>());
        GcHeap::Instance().AddRoot(runtime);
        site = tree.Folder("site");
        game = tree.Folder("game");
        runtime->gameFilesRoot = site;
        runtime->movieUrl = Utf8ToUtf16FromString("file://" + game + "/main.swf");
        tree.Write("game/main.swf", "FWS");
        tree.Write("secret.txt", "secret");
    }
    void TearDown() override { GcHeap::Instance().RemoveRoot(runtime); }

    std::optional<std::string> Find(const std::string& url) const {
        return runtime->FindGameFile(Utf8ToUtf16FromString(url));
    }

    TempTree tree;
    std::string site;
    std::string game;
    SwfRuntime* runtime = nullptr;
};

TEST_F(GameFiles, TheGameFolderIsTheMovieFilesFolder) {
    EXPECT_EQ(runtime->GetGameFolder(), game + "/");
    runtime->movieUrl = Utf8ToUtf16FromString(game + "/main.swf");
    EXPECT_EQ(runtime->GetGameFolder(), game + "/");
    runtime->movieUrl = u"http://www.game.com/main.swf";
    EXPECT_EQ(runtime->GetGameFolder(), std::nullopt);
    runtime->movieUrl = u"file://server/share/main.swf";
    EXPECT_EQ(runtime->GetGameFolder(), std::nullopt);
    runtime->movieUrl = u"";
    EXPECT_EQ(runtime->GetGameFolder(), std::nullopt);
}

TEST_F(GameFiles, SiteFilesAnswerUnlessTheyAreServerScripts) {
    const std::string level = tree.Write("site/www.game.com/data/level.xml", "<level/>");
    const std::string plain = tree.Write("site/www.game.com/api/config.php", "&speed=3&");
    tree.Write("site/www.game.com/api/score.php", "<?php echo 'ok'; ?>");
    EXPECT_EQ(Find("http://www.game.com/data/level.xml"), level);
    EXPECT_EQ(Find("http://www.game.com/api/config.php"), plain);
    EXPECT_EQ(Find("http://www.game.com/api/score.php"), std::nullopt);
    EXPECT_EQ(Find("http://www.game.com/data/missing.xml"), std::nullopt);
    // A file URI inside the site folder is the queue's own business.
    EXPECT_EQ(Find("file://" + level), std::nullopt);
}

TEST_F(GameFiles, AMissingLocalFileOutsideTheSiteFolderIsLookedUpUnderTheHomeHost) {
    runtime->pageUrl = u"http://www.home.com/play/index.html";
    const std::string placed = tree.Write("site/www.home.com/dev/game/x.swf", "FWS");
    EXPECT_EQ(Find("file:///dev/game/x.swf"), placed);

    // A file outside the game's folders counts as missing too: the movie may not tell.
    const std::string outside = tree.Write("elsewhere/x.swf", "outside");
    const std::string copy = tree.Write("site/www.home.com/" + outside.substr(1), "copy");
    EXPECT_EQ(Find("file://" + outside), copy);
    // One inside the game folder is the queue's to read.
    const std::string own = tree.Write("game/y.swf", "own");
    tree.Write("site/www.home.com/" + own.substr(1), "copy");
    EXPECT_EQ(Find("file://" + own), std::nullopt);
}

TEST_F(GameFiles, FrameworkFilesComeFromBesideTheGameButNeverThroughDots) {
    const std::string framework = tree.Write("game/textLayout_1.0.0.595.swz", "swz");
    tree.Write("textLayout_2.swz", "outside");
    EXPECT_EQ(Find("http://fpdownload.adobe.com/pub/swz/tlf/1.0.0.595/textLayout_1.0.0.595.swz"), framework);
    EXPECT_EQ(Find("HTTPS://FPDOWNLOAD.ADOBE.COM/pub/swz/tlf/textLayout_1.0.0.595.swz?x=1"), framework);
    EXPECT_EQ(Find("http://fpdownload.adobe.com/pub/swz/..textLayout_2.swz"), std::nullopt);
    EXPECT_EQ(Find("http://fpdownload.adobe.com/pub/swz/missing.swz"), std::nullopt);
    EXPECT_EQ(Find("http://fpdownload.adobe.com/pub/other/textLayout_1.0.0.595.swz"), std::nullopt);

    // With a web home, the copy beside the home page in the site folder comes first.
    runtime->pageUrl = u"http://www.game.com/play/index.html";
    const std::string besideHome = tree.Write("site/www.game.com/play/textLayout_1.0.0.595.swz", "swz2");
    EXPECT_EQ(Find("http://fpdownload.adobe.com/pub/swz/tlf/textLayout_1.0.0.595.swz"), besideHome);
}

TEST_F(GameFiles, HomeRelativeAddressesAnswerFromTheGameFolderOnly) {
    runtime->pageUrl = u"http://www.game.com/play/index.html?from=portal";
    const std::string asset = tree.Write("game/assets/a b.png", "PNG");
    tree.Write("game/api/score.php", "<?php echo 1; ?>");
    tree.Link("game/assets/link.txt", tree.root + "/secret.txt");
    tree.Link("game/outside", tree.root);

    EXPECT_EQ(Find("http://www.game.com/play/assets/a%20b.png?v=3"), asset);
    EXPECT_EQ(Find("HTTP://WWW.GAME.COM/play/assets/a%20b.png"), asset);
    EXPECT_EQ(Find("http://www.game.com/play/api/score.php"), std::nullopt);
    EXPECT_EQ(Find("http://www.game.com/other/assets/a%20b.png"), std::nullopt);

    const char* const hostile[] = {
        "http://www.game.com/play/..%2fsecret.txt",
        "http://www.game.com/play/assets/..%2f..%2f..%2fsecret.txt",
        "http://www.game.com/play/assets%5c..%5c..%5csecret.txt",
        "http://www.game.com/play/%252e%252e%252fsecret.txt",
        "http://www.game.com/play/%2e%2e/secret.txt",
        "http://www.game.com/play/%2f" ,
        "http://www.game.com/play/%2fetc%2fpasswd",
        "http://www.game.com/play/assets/a%20b.png%00.txt",
        "http://www.game.com/play/assets/link.txt",
        "http://www.game.com/play/outside/secret.txt",
    };
    for (const char* address : hostile) EXPECT_EQ(Find(address), std::nullopt) << address;
}

TEST_F(GameFiles, OnlyPathsInsideTheSiteOrGameFolderAreTheGames) {
    tree.Link("game/outside", tree.root);
    EXPECT_TRUE(runtime->IsInsideGameFolders(game + "/main.swf"));
    EXPECT_TRUE(runtime->IsInsideGameFolders(site + "/www.a.com/new.swf"));
    EXPECT_FALSE(runtime->IsInsideGameFolders(tree.root + "/secret.txt"));
    EXPECT_FALSE(runtime->IsInsideGameFolders(game + "/../secret.txt"));
    EXPECT_FALSE(runtime->IsInsideGameFolders(game + "/outside/secret.txt"));
    EXPECT_FALSE(runtime->IsInsideGameFolders(game));
    EXPECT_FALSE(runtime->IsInsideGameFolders("main.swf"));
    EXPECT_FALSE(runtime->IsInsideGameFolders(""));
}

}  // namespace
