#include <gtest/gtest.h>

#include <string>

#include "player/network/UrlPolicy.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(UrlPolicy, ExtensionComesFromThePathOnly) {
    EXPECT_EQ(UrlPolicy::ExtensionOf("http://a.b/dir/Game.SWF?v=1.2#x"), "swf");
    EXPECT_EQ(UrlPolicy::ExtensionOf("http://a.b/dir.v2/file"), "");
    EXPECT_EQ(UrlPolicy::ExtensionOf("C:\\games\\x.png"), "png");
    EXPECT_EQ(UrlPolicy::ExtensionOf("noextension"), "");
}

TEST(UrlPolicy, JudgesWebPagesByExtensionFirstBytesAndContentType) {
    struct Case {
        const char* address;
        std::string body;
        std::u16string contentType;
        bool webPage;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"http://h/g.swf", "<html>", u"", true},
        {"http://h/g.swf", bom + " \r\n\t<!DOCTYPE", u"", true},
        {"http://h/g.txt", "<html>", u"text/html", false},  // not a file kind
        {"http://h/g.swf", "FWS\x0a....", u"text/html", false},
        {"http://h/g.swf", "CWS\x0a....", u"", false},
        {"http://h/g.png", "garbage!", u"Text/HTML; charset=utf-8", true},
        {"http://h/g.png", "\x89PNG\r\n", u"text/html", false},
        {"http://h/g.mp3", "\xFF\xFB\x90\x00", u"text/html", false},
        {"http://h/g.mp4", "\0\0\0\x18" "ftypisom", u"text/html", false},
        {"http://h/g.png", "abc", u"text/html", false},  // too short for the content-type rule
        {"http://h/g.png", "", u"", false},
        {"http://h/g.ttf", std::string("\0\1\0\0", 4), u"text/html", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlPolicy::LooksLikeWebPage(c.address, Bytes(c.body), c.contentType), c.webPage)
            << c.address << " " << c.body;
    }
}

TEST(UrlPolicy, RecognisesServerScriptSources) {
    EXPECT_TRUE(UrlPolicy::IsServerScriptPath("http://h/save.php", Bytes("x <?PhP echo 1;")));
    EXPECT_TRUE(UrlPolicy::IsServerScriptPath("http://h/save.php5?a=b", Bytes("<?= $a ?>")));
    EXPECT_TRUE(UrlPolicy::IsServerScriptPath("http://h/x.PHTML", Bytes("<?php")));
    EXPECT_FALSE(UrlPolicy::IsServerScriptPath("http://h/save.php", Bytes("score=10")));
    EXPECT_FALSE(UrlPolicy::IsServerScriptPath("http://h/save.asp", Bytes("<?php")));
    EXPECT_FALSE(UrlPolicy::IsServerScriptPath("http://h/save.php", Bytes("<?ph")));
}

}  // namespace
