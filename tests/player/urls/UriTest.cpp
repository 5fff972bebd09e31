#include <gtest/gtest.h>

#include <string>

#include "base/text/Utf.h"
#include "player/network/Uri.h"

namespace {

std::string NarrowUri(const std::u16string& text) { return Utf16ToUtf8(text); }

TEST(Uri, ParsesAbsoluteAddressesIntoCanonicalText) {
    struct Case {
        const char16_t* text;
        const char* expected;  // nullptr: not an absolute address
    };
    const Case cases[] = {
        {u"HTTP://Example.COM:80/a/./b/../c.swf?x=1#top", "http://example.com/a/c.swf?x=1#top"},
        {u"https://h.com:443", "https://h.com/"},
        {u"https://h.com:8443/x", "https://h.com:8443/x"},
        {u"http://user:pw@h.com/x", "http://user:pw@h.com/x"},
        {u"http://h.com/a b/\u00e9.swf", "http://h.com/a%20b/%C3%A9.swf"},
        {u"http://h.com/50%/x%41", "http://h.com/50%25/x%41"},
        {u"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {u"file:///games/x.swf", "file:///games/x.swf"},
        {u"file:/games/x.swf", "file:///games/x.swf"},
        {u"file://server/share/x.swf", "file://server/share/x.swf"},
        {u"C:\\games\\x.swf", "file:///C:/games/x.swf"},
        {u"c:/games/../x.swf", "file:///c:/x.swf"},
        {u"mailto:someone@h.com", "mailto:someone@h.com"},
        {u"http://h.com/../../x", "http://h.com/x"},
        {u"http:///x", nullptr},
        {u"http://h.com:99999/x", nullptr},
        {u"http://h.com:8a/x", nullptr},
        {u"http://h<o>st/x", nullptr},
        {u"http://[::1/x", nullptr},
        {u"file:games/x.swf", nullptr},
        {u"/games/x.swf", nullptr},
        {u"games/x.swf", nullptr},
        {u"1http://h/x", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        Uri uri;
        const bool parsed = Uri::TryCreate(c.text, uri);
        if (!c.expected) {
            EXPECT_FALSE(parsed) << NarrowUri(c.text);
            continue;
        }
        ASSERT_TRUE(parsed) << NarrowUri(c.text);
        EXPECT_EQ(NarrowUri(uri.GetAbsoluteUri()), c.expected) << NarrowUri(c.text);
    }
}

TEST(Uri, ResolvesReferencesAgainstABase) {
    Uri base;
    ASSERT_TRUE(Uri::TryCreate(u"http://a.com/b/c/d.swf?q=1#f", base));
    struct Case {
        const char16_t* reference;
        const char* expected;
    };
    const Case cases[] = {
        {u"g.xml", "http://a.com/b/c/g.xml"},
        {u"./g/", "http://a.com/b/c/g/"},
        {u"/g", "http://a.com/g"},
        {u"//other.com/g", "http://other.com/g"},
        {u"?y", "http://a.com/b/c/d.swf?y"},
        {u"#s", "http://a.com/b/c/d.swf?q=1#s"},
        {u"", "http://a.com/b/c/d.swf?q=1"},
        {u"../g", "http://a.com/b/g"},
        {u"../../../../g", "http://a.com/g"},
        {u"g\\h.xml", "http://a.com/b/c/g/h.xml"},
        {u"https://x.com/y", "https://x.com/y"},
        {u"C:/x.swf", "file:///C:/x.swf"},
    };
    for (const Case& c : cases) {
        Uri resolved;
        ASSERT_TRUE(Uri::TryCreate(base, c.reference, resolved)) << NarrowUri(c.reference);
        EXPECT_EQ(NarrowUri(resolved.GetAbsoluteUri()), c.expected) << NarrowUri(c.reference);
    }
}

TEST(Uri, GivesTheUnescapedLocalPathOfFileAddresses) {
    struct Case {
        const char16_t* text;
        const char* localPath;
        bool unc;
    };
    const Case cases[] = {
        {u"file:///games/a%20b.swf", "/games/a b.swf", false},
        {u"file://localhost/games/x.swf", "/games/x.swf", false},
        {u"file:///C:/games/x.swf", "C:/games/x.swf", false},
        {u"file://server/share/x.swf", "//server/share/x.swf", true},
        {u"file:///a%2f..%2fb", "/a/../b", false},
        {u"http://h.com/x.swf", "", false},
    };
    for (const Case& c : cases) {
        Uri uri;
        ASSERT_TRUE(Uri::TryCreate(c.text, uri)) << NarrowUri(c.text);
        EXPECT_EQ(NarrowUri(uri.GetLocalPath()), c.localPath) << NarrowUri(c.text);
        EXPECT_EQ(uri.IsUnc(), c.unc) << NarrowUri(c.text);
    }
}

TEST(Uri, UnescapesOnlyWholeUtf8Sequences) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"a%20b", u"a b"},
        {u"%E2%82%ac", u"\u20ac"},
        {u"%F0%9F%98%80", u"\U0001F600"},
        {u"%C3", u"%C3"},
        {u"%C3%28", u"%C3("},
        {u"%ED%A0%80", u"%ED%A0%80"},  // an encoded surrogate
        {u"%C0%AF", u"%C0%AF"},        // an overlong "/"
        {u"%zz%2", u"%zz%2"},
        {u"%", u"%"},
        {u"%252e", u"%2e"},
    };
    for (const Case& c : cases) EXPECT_EQ(Uri::UnescapeDataString(c.text), c.expected) << NarrowUri(c.text);
}

}  // namespace
