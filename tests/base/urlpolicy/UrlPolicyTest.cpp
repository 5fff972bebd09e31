#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/policy/HostName.h"
#include "base/policy/UrlPolicy.h"
#include "base/text/Utf.h"

namespace {

std::string N(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

const uint8_t* Data(const std::string& body) {
    return reinterpret_cast<const uint8_t*>(body.data());
}

// Restores the process-wide dead-links flag that a test switched.
class DeadLinksFlag {
public:
    DeadLinksFlag() : saved(UrlPolicy::DeadLinksEnabled()) {}
    ~DeadLinksFlag() { UrlPolicy::SetDeadLinksEnabled(saved); }

private:
    bool saved;
};

TEST(UrlPolicyParts, FindsTheHostAndWhereThePathStarts) {
    struct Case {
        const char16_t* url;
        const char16_t* host;
        std::optional<size_t> pathStart;
    };
    const Case cases[] = {
        {u"http://user:pw@h.com:8080/x", u"h.com", 25},
        {u"https://a@b@h.com?q", u"h.com", 17},
        {u"http://h.com#f", u"h.com", 12},
        {u"http://[::1]:80/x", u"[::1]:80", 15},
        {u"http://h.com", u"", std::nullopt},
        {u"ftp://h.com/x", u"", std::nullopt},
        {u"http:/h.com/x", u"", std::nullopt},
    };
    for (const Case& c : cases) {
        const UrlPolicy::HostAndPath parts = UrlPolicy::GetHost(c.url);
        EXPECT_EQ(N(parts.host), N(c.host)) << N(c.url);
        EXPECT_EQ(parts.pathStart, c.pathStart) << N(c.url);
    }
}

TEST(UrlPolicyParts, TakesTheExtensionFromTheLastPathSegment) {
    EXPECT_EQ(UrlPolicy::GetExtension(u"http://a.b/dir/Game.SWF?x=1"), u"swf");
    EXPECT_EQ(UrlPolicy::GetExtension(u"http://a.b/dir/g.swf#x.y"), u"swf");
    EXPECT_EQ(UrlPolicy::GetExtension(u"http://a.b/dir.v2/file"), u"");
    EXPECT_EQ(UrlPolicy::GetExtension(u"http://a.b/x.png\\name"), u"");
    EXPECT_EQ(UrlPolicy::GetExtension(u"C:\\games\\x.PNG"), u"png");
    EXPECT_EQ(UrlPolicy::GetExtension(u"http://a.b.com"), u"com");
    EXPECT_EQ(UrlPolicy::GetExtension(u"noextension"), u"");

    EXPECT_TRUE(UrlPolicy::HasArchivableExtension(u"/dir/Level.LVL"));
    EXPECT_FALSE(UrlPolicy::HasArchivableExtension(u"/dir.swf/file"));
    EXPECT_FALSE(UrlPolicy::HasArchivableExtension(u"/save.php"));
    EXPECT_FALSE(UrlPolicy::HasArchivableExtension(u"/noext"));

    EXPECT_TRUE(UrlPolicy::IsAdApiFile(u"/lib/api_as3.swf"));
    EXPECT_TRUE(UrlPolicy::IsAdApiFile(u"/x/mochiads_v3.swf"));
    EXPECT_TRUE(UrlPolicy::IsAdApiFile(u"game_preloader_api.swf"));
    EXPECT_FALSE(UrlPolicy::IsAdApiFile(u"/api_dir/game.swf"));
}

TEST(UrlPolicyAds, RecognisesDeadAdvertisingNetworks) {
    struct Case {
        const char16_t* url;
        bool dead;
    };
    const Case cases[] = {
        // The dead network's whole registrable domain.
        {u"http://xs.mochiads.com/container/x.swf", true},
        {u"HTTPS://MochiAds.com/", true},
        {u"http://mochiads.com", false},  // no path: no host either
        {u"http://notmochiads.com/x", false},
        // Two single ad servers.
        {u"http://server.cpmstar.com/view.aspx", true},
        {u"http://user@api.gamejacket.com:81/x", true},
        {u"http://cdn.cpmstar.com/x", false},
        // Ad paths of portals that still serve games.
        {u"http://www.armorgames.com/cpm/ad.swf", true},
        {u"http://armorgames.com/CPM/ad.swf", true},
        {u"http://armorgames.com/games/x.swf", false},
        {u"http://flashgamelicense.com/fgads/x", true},
        {u"http://flashgamelicense.com/cpm/x", true},
        {u"http://armorgames.com/fgads/x", false},
        {u"ftp://xs.mochiads.com/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlPolicy::IsDeadAdNetwork(c.url), c.dead) << N(c.url);
}

TEST(UrlPolicyScripts, TellsServerPagesAndTheirSourceApart) {
    EXPECT_TRUE(UrlPolicy::IsServerScriptPath(u"http://h/save.php"));
    EXPECT_TRUE(UrlPolicy::IsServerScriptPath(u"http://h/x.PHTML?a=b.swf"));
    EXPECT_TRUE(UrlPolicy::IsServerScriptPath(u"http://h/x.php3"));
    EXPECT_FALSE(UrlPolicy::IsServerScriptPath(u"http://h/save.asp"));
    EXPECT_FALSE(UrlPolicy::IsServerScriptPath(u"http://h/save.php6"));

    struct Case {
        const char16_t* url;
        std::string body;
        bool source;
    };
    const Case cases[] = {
        {u"http://h/save.php", "x <?= $a ?>", true}, {u"http://h/save.php", "x <?PHP echo 1;", true},
        {u"http://h/save.php5?a=b", "<?php", true},  {u"http://h/save.php", "<html>score=10</html>", false},
        {u"http://h/save.php", "<?ph", false},       {u"http://h/save.php", "<?=", true},
        {u"http://h/save.php", "<?", false},         {u"http://h/save.asp", "<?php", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlPolicy::IsServerScriptSource(c.url, Data(c.body), c.body.size()), c.source) << c.body;
    }
    EXPECT_FALSE(UrlPolicy::IsServerScriptSource(u"http://h/save.php", nullptr, 5));
}

TEST(UrlPolicyPages, JudgesWebPagesByExtensionFirstBytesAndContentType) {
    struct Case {
        const char16_t* url;
        std::string body;
        const char16_t* contentType;
        bool webPage;
        bool markup;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {u"http://h/g.swf", "<html>", u"", true, true},
        {u"http://h/g.png", bom + " \r\n\t<!DOCTYPE", u"", true, true},
        {u"http://h/g.swf", "\x01<html>", u"", false, false},  // a control byte ends the scan
        {u"http://h/g.txt", "<html>", u"text/html", false, false},
        {u"http://h/g.swf", "FWS\x0a....", u"text/html", false, false},
        {u"http://h/g.png", "garbage!", u"Text/HTML; charset=utf-8", true, false},
        {u"http://h/g.png", "\x89PNG\r\n\x1a\n", u"text/html", false, false},
        {u"http://h/g.jpg", "\xFF\xD8\xFF\xE0", u"text/html", false, false},
        {u"http://h/g.mp3", "\xFF\xFB\x90\x44", u"text/html", false, false},
        {u"http://h/g.mp3", "\xFF\xDF\x90\x44", u"text/html", true, false},
        {u"http://h/g.mp4",
         std::string("\0\0\0\x18"
                     "ftypisom",
                     12),
         u"text/html", false, false},
        {u"http://h/g.mp4", "xxxxftyp", u"text/html", false, false},
        {u"http://h/g.ttf", std::string("\0\1\0\0", 4), u"text/html", false, false},
        {u"http://h/g.zip", "PK\x03\x04", u"text/html", false, false},
        {u"http://h/g.swf", "true", u"text/html", false, false},
        {u"http://h/g.png", "abc", u"text/html", false, false},  // too short for the content-type rule
        {u"http://h/g.png", "", u"text/html", false, false},
        {u"http://h/g.png", "abcd", u"text/plain", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlPolicy::LooksLikeWebPage(c.url, Data(c.body), c.body.size(), c.contentType), c.webPage)
            << N(c.url) << " " << c.body;
        EXPECT_EQ(UrlPolicy::IsMarkupInsteadOfAsset(c.url, Data(c.body), c.body.size()), c.markup)
            << N(c.url) << " " << c.body;
    }
    EXPECT_FALSE(UrlPolicy::LooksLikeWebPage(u"http://h/g.png", nullptr, 0, u"text/html"));
}

TEST(UrlPolicyArchive, AsksTheArchiveOnlyForFilesOfOrdinaryDomains) {
    DeadLinksFlag restore;
    UrlPolicy::SetDeadLinksEnabled(true);
    EXPECT_EQ(UrlPolicy::ArchiveFallbackUrl(u"http://www.Games.example.com/Dir/Game.swf?v=2#top", u"GET"),
              "https://web.archive.org/web/2012id_/http://www.Games.example.com/Dir/Game.swf");
    EXPECT_EQ(UrlPolicy::ArchiveFallbackUrl(u"https://user@site.co.uk:8080/x.xml", u"get"),
              "https://web.archive.org/web/2012id_/https://user@site.co.uk:8080/x.xml");
    EXPECT_EQ(UrlPolicy::ArchiveFallbackUrl(u"http://h.example.com/\u00e9.png", u"GET"),
              "https://web.archive.org/web/2012id_/http://h.example.com/\xC3\xA9.png");

    const char16_t* refused[] = {
        u"http://localhost/x.swf",
        u"http://game.local/x.swf",
        u"http://192.168.0.1/x.swf",
        u"http://[::1]/x.swf",
        u"http://intranet/x.swf",
        u"http://h.example.com/save.php",
        u"http://h.example.com/data",
        u"http://h.example.com/lib/API_as3.swf",
        u"http://h.example.com/mochiad.swf",
        u"http://web.archive.org/x.swf",
        u"http://www.kongregate.com/x.swf",
        u"http://www.adobe.com/x.swf",
        u"http://h.example.com",
        u"file:///games/x.swf",
        u"ftp://h.example.com/x.swf",
    };
    for (const char16_t* url : refused) EXPECT_EQ(UrlPolicy::ArchiveFallbackUrl(url, u"GET"), std::nullopt) << N(url);
    EXPECT_EQ(UrlPolicy::ArchiveFallbackUrl(u"http://a.local/x.swf", u"GET"), std::nullopt) << "7 long, ends in .local";
    EXPECT_NE(UrlPolicy::ArchiveFallbackUrl(u"http://h.localx.com/x.swf", u"GET"), std::nullopt);
    EXPECT_EQ(UrlPolicy::ArchiveFallbackUrl(u"http://h.example.com/x.swf", u"POST"), std::nullopt);

    UrlPolicy::SetDeadLinksEnabled(false);
    EXPECT_EQ(UrlPolicy::ArchiveFallbackUrl(u"http://h.example.com/x.swf", u"GET"), std::nullopt);
}

TEST(HostNameDomains, ReducesHostsToTheirRegistrableDomain) {
    struct Case {
        const char16_t* host;
        std::optional<std::u16string> domain;
    };
    const Case cases[] = {
        {u"a.b.example.com", u"example.com"},
        {u"example.com", u"example.com"},
        {u"www.site.co.uk", u"site.co.uk"},
        {u"site.co.uk", u"site.co.uk"},
        {u"co.uk", u"co.uk"},
        {u"a.b.ne.jp", u"b.ne.jp"},
        {u"a.b.xy.jp", u"xy.jp"},
        {u"a.b.com.abc", u"com.abc"},
        {u"localhost", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(HostName::RegistrableDomain(c.host), c.domain) << N(c.host);

    EXPECT_TRUE(HostName::IsServiceDomain(u"adobe.com"));
    EXPECT_TRUE(HostName::IsServiceDomain(u"w3.org"));
    EXPECT_FALSE(HostName::IsServiceDomain(u"www.adobe.com")) << "a registrable domain is expected";
    EXPECT_FALSE(HostName::IsServiceDomain(u"example.com"));
}

}  // namespace
