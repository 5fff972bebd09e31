#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/core/Exception.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"

namespace {

std::string N(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

Uri Absolute(std::u16string_view text) {
    Uri uri;
    EXPECT_TRUE(Uri::TryCreate(text, UriKind::Absolute, uri)) << N(text);
    return uri;
}

TEST(UriParse, SplitsAnAbsoluteAddressIntoCanonicalParts) {
    const std::u16string given = u"  http://SRV:80/a/./b/../c?x y#z ";
    const Uri uri = Absolute(given);
    EXPECT_EQ(uri.GetScheme(), u"http");
    EXPECT_EQ(uri.GetHost(), u"srv");
    EXPECT_EQ(uri.GetPort(), 80);
    EXPECT_TRUE(uri.IsDefaultPort());
    EXPECT_EQ(uri.GetAbsolutePath(), u"/a/c");
    EXPECT_EQ(uri.GetQuery(), u"?x%20y");
    EXPECT_EQ(uri.GetAbsoluteUri(), u"http://srv/a/c?x%20y#z");
    EXPECT_EQ(uri.GetOriginalString(), given);
}

TEST(UriParse, PrintsEachFormOfAbsoluteText) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;  // null: not an absolute URI
    };
    const Case cases[] = {
        {u"HTTP://Example.COM:80/a/./b/../c.swf?x=1#top", u"http://example.com/a/c.swf?x=1#top"},
        {u"https://h.com:443", u"https://h.com/"},
        {u"https://h.com:8443/x", u"https://h.com:8443/x"},
        {u"http://user:pw@h.com/x", u"http://user:pw@h.com/x"},
        {u"http://h.com/a b/\u00e9.swf", u"http://h.com/a%20b/%C3%A9.swf"},
        // An escape of an unreserved character is decoded; the others keep their case.
        {u"http://h.com/50%/x%41%2f%7e", u"http://h.com/50%25/xA%2f~"},
        {u"http://h.com/%2E%2E/x", u"http://h.com/x"},
        {u"http://h.com/a\"`<>^{|}", u"http://h.com/a%22%60%3C%3E%5E%7B%7C%7D"},
        {u"http://h.com/x?a\\b#c\\d", u"http://h.com/x?a%5Cb#c%5Cd"},
        {u"http://h.com/\U0001F600\xD800", u"http://h.com/%F0%9F%98%80%EF%BF%BD"},
        {u"http:\\\\host\\a\\b", u"http://host/a/b"},
        {u"http:///x", u"http://x/"},
        {u"http://host:/", u"http://host/"},
        {u"http://host:0080/", u"http://host/"},
        {u"ftp://h/x", u"ftp://h/x"},
        {u"ftp://h:80/x", u"ftp://h:80/x"},
        {u"http://[::1]:8080/x", u"http://[::1]:8080/x"},
        {u"file:///games/x.swf", u"file:///games/x.swf"},
        {u"file:/games/x.swf", u"file:///games/x.swf"},
        {u"file://server/share/x.swf", u"file://server/share/x.swf"},
        {u"file:////server/share/x.swf", u"file://server/share/x.swf"},
        {u"file:C:/x", u"file:///C:/x"},
        {u"C:\\games\\x.swf", u"file:///C:/games/x.swf"},
        {u"c:/games/../x.swf", u"file:///c:/x.swf"},
        {u"C:\\dir\\a#1.txt", u"file:///C:/dir/a%231.txt"},
        {u"C:\\dir\\a?1.txt", u"file:///C:/dir/a%3F1.txt"},
        {u"x:", u"file:///x:"},
        {u"\\\\Server\\share\\x", u"file://server/share/x"},
        {u"\\\\Server", u"file://server/"},
        {u"mailto:someone@SRV?subject=hi", u"mailto:someone@srv?subject=hi"},
        {u"urn:isbn:123", u"urn:isbn:123"},
        {u"ab:", u"ab:"},
        {u"news:/a/../b", u"news:/b"},
        {u"foo:/a/../b", u"foo:/a/../b"},
        {u"foo://h/a/../b", u"foo://h/b"},
        {u"http:/x", nullptr},
        {u"http://", nullptr},
        {u"http://host:65536/", nullptr},
        {u"http://host:8a/", nullptr},
        {u"http://h<o>st/x", nullptr},
        {u"http://h%41/x", nullptr},
        {u"http://[::1", nullptr},
        {u"http://[::1]x/", nullptr},
        {u"http://[fe80::1%25eth0]/", nullptr},
        {u"x:y", nullptr},
        {u"//server/share", nullptr},
        {u"\\\\\\x", nullptr},
        {u"file:C:x", nullptr},
        {u"/games/x.swf", nullptr},
        {u"games/x.swf", nullptr},
        {u"1http://h/x", nullptr},
        {u"h_t://h/x", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        Uri uri;
        const bool parsed = Uri::TryCreate(c.text, UriKind::Absolute, uri);
        if (!c.expected) {
            EXPECT_FALSE(parsed) << N(c.text);
            continue;
        }
        ASSERT_TRUE(parsed) << N(c.text);
        EXPECT_EQ(N(uri.GetAbsoluteUri()), N(c.expected)) << N(c.text);
    }
}

TEST(UriParse, ReadsWindowsPathsAsFileUris) {
    const Uri drive = Absolute(u"C:\\dir\\a#1.txt");
    EXPECT_TRUE(drive.IsFile());
    EXPECT_FALSE(drive.IsUnc());
    EXPECT_EQ(drive.GetHost(), u"");
    EXPECT_EQ(drive.GetPort(), -1);
    EXPECT_EQ(drive.GetLocalPath(), u"C:\\dir\\a#1.txt");
    EXPECT_EQ(drive.GetAbsolutePath(), u"C:/dir/a%231.txt");

    const Uri share = Absolute(u"\\\\Server\\share\\x");
    EXPECT_TRUE(share.IsUnc());
    EXPECT_EQ(share.GetHost(), u"server");
    EXPECT_EQ(share.GetAbsolutePath(), u"/share/x");
    EXPECT_EQ(share.GetLocalPath(), u"\\\\server\\share\\x");
}

TEST(UriParse, GivesTheLocalPathOfEachKindOfAddress) {
    struct Case {
        const char16_t* text;
        const char16_t* localPath;
        bool unc;
    };
    const Case cases[] = {
        {u"file:///games/a%20b.swf", u"/games/a b.swf", false},
        {u"file://localhost/games/x.swf", u"\\\\localhost\\games\\x.swf", true},
        {u"file:///C:/games/x.swf", u"C:\\games\\x.swf", false},
        {u"file:///a%2f..%2fb", u"/a/../b", false},
        {u"http://h.com/x%20y.swf", u"/x y.swf", false},
    };
    for (const Case& c : cases) {
        const Uri uri = Absolute(c.text);
        EXPECT_EQ(N(uri.GetLocalPath()), N(c.localPath)) << N(c.text);
        EXPECT_EQ(uri.IsUnc(), c.unc) << N(c.text);
    }
}

TEST(UriParse, KeepsMailtoAddressesOutOfTheAuthority) {
    const Uri uri = Absolute(u"mailto:someone@SRV?subject=hi");
    EXPECT_EQ(uri.GetHost(), u"srv");
    EXPECT_EQ(uri.GetPort(), 25);
    EXPECT_TRUE(uri.IsDefaultPort());
    EXPECT_EQ(uri.GetQuery(), u"?subject=hi");
    EXPECT_EQ(uri.GetAbsolutePath(), u"");
    EXPECT_EQ(uri.GetAuthority(), u"srv");
    EXPECT_EQ(uri.GetLeftPart(UriPartial::Authority), u"mailto:");
}

TEST(UriParse, TellsSchemesWithoutAHostApart) {
    const Uri urn = Absolute(u"urn:isbn:123");
    EXPECT_EQ(urn.GetHost(), u"");
    EXPECT_EQ(urn.GetAbsolutePath(), u"isbn:123");
    EXPECT_EQ(urn.GetPort(), -1);
    EXPECT_EQ(urn.GetAuthority(), u"");
    EXPECT_EQ(Absolute(u"ab:").GetAbsolutePath(), u"");
}

TEST(UriParse, KeepsTheBracketsOfIpv6HostsOutOfTheDnsSafeHost) {
    const Uri uri = Absolute(u"http://[::1]:8080/");
    EXPECT_EQ(uri.GetHost(), u"[::1]");
    EXPECT_EQ(uri.GetPort(), 8080);
    EXPECT_FALSE(uri.IsDefaultPort());
    EXPECT_EQ(uri.GetDnsSafeHost(), u"::1");
    EXPECT_EQ(uri.GetAuthority(), u"[::1]:8080");
}

TEST(UriParse, AcceptsAnyRelativeTextOnlyWhenAsked) {
    Uri uri;
    ASSERT_TRUE(Uri::TryCreate(u" a b\\%zz ", UriKind::RelativeOrAbsolute, uri));
    EXPECT_FALSE(uri.IsAbsoluteUri());
    EXPECT_EQ(uri.GetOriginalString(), u" a b\\%zz ");

    ASSERT_TRUE(Uri::TryCreate(u"http://h/x", UriKind::Relative, uri));
    EXPECT_FALSE(uri.IsAbsoluteUri()) << "kind 2 never tries the absolute parse";

    Uri untouched;
    ASSERT_TRUE(Uri::TryCreate(u"http://keep/", UriKind::Absolute, untouched));
    EXPECT_FALSE(Uri::TryCreate(u"not absolute", UriKind::Absolute, untouched));
    EXPECT_EQ(untouched.GetAbsoluteUri(), u"http://keep/") << "a failed parse leaves its output alone";
}

TEST(UriParse, RefusesEveryAbsoluteOnlyOperationOnARelativeUri) {
    Uri relative;
    ASSERT_TRUE(Uri::TryCreate(u"a/b", UriKind::Relative, relative));
    const std::function<void()> operations[] = {
        [&] { (void)relative.GetScheme(); },
        [&] { (void)relative.GetHost(); },
        [&] { (void)relative.GetDnsSafeHost(); },
        [&] { (void)relative.GetPort(); },
        [&] { (void)relative.GetQuery(); },
        [&] { (void)relative.GetAuthority(); },
        [&] { (void)relative.GetAbsolutePath(); },
        [&] { (void)relative.GetAbsoluteUri(); },
        [&] { (void)relative.GetLeftPart(UriPartial::Path); },
        [&] { (void)relative.GetLocalPath(); },
        [&] { (void)relative.IsFile(); },
        [&] { (void)relative.IsUnc(); },
        [&] { (void)relative.IsDefaultPort(); },
        [&] { UriBuilder builder(relative); },
    };
    for (size_t i = 0; i < std::size(operations); ++i) {
        try {
            operations[i]();
            ADD_FAILURE() << "operation " << i << " did not throw";
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "This operation is not supported for a relative URI.") << "operation " << i;
        }
    }
    Uri resolved;
    EXPECT_FALSE(Uri::TryCreate(relative, u"x", resolved)) << "a relative base resolves nothing";
}

TEST(UriParse, GivesPrefixesOfTheCanonicalText) {
    const Uri uri = Absolute(u"http://u@h:81/p/q?x#f");
    EXPECT_EQ(uri.GetLeftPart(UriPartial::Scheme), u"http://");
    EXPECT_EQ(uri.GetLeftPart(UriPartial::Authority), u"http://u@h:81");
    EXPECT_EQ(uri.GetLeftPart(UriPartial::Path), u"http://u@h:81/p/q");
    EXPECT_EQ(uri.GetLeftPart(UriPartial::Query), u"http://u@h:81/p/q?x");
    EXPECT_EQ(uri.GetAuthority(), u"h:81");
    EXPECT_EQ(Absolute(u"urn:x").GetLeftPart(UriPartial::Scheme), u"urn:");
}

TEST(UriResolve, ResolvesReferencesAgainstABase) {
    struct Case {
        const char16_t* base;
        const char16_t* reference;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"http://h/a/b/c", u"../d?q", u"http://h/a/d?q"},
        {u"http://h/a?x", u"#f", u"http://h/a?x#f"},
        {u"http://h/a?x", u"?y", u"http://h/a?y"},
        {u"http://h/a?x", u"//other/p", u"http://other/p"},
        {u"http://h", u"g", u"http://h/g"},
        {u"http://a.com/b/c/d.swf?q=1#f", u"g.xml", u"http://a.com/b/c/g.xml"},
        {u"http://a.com/b/c/d.swf?q=1#f", u"./g/", u"http://a.com/b/c/g/"},
        {u"http://a.com/b/c/d.swf?q=1#f", u"/g", u"http://a.com/g"},
        {u"http://a.com/b/c/d.swf?q=1#f", u"", u"http://a.com/b/c/d.swf?q=1"},
        {u"http://a.com/b/c/d.swf?q=1#f", u"../../../../g", u"http://a.com/g"},
        {u"http://a.com/b/c/d.swf?q=1#f", u"  g\\h.xml ", u"http://a.com/b/c/g/h.xml"},
        {u"http://a.com/b/c/d.swf?q=1#f", u"https://x.com/y", u"https://x.com/y"},
        {u"http://a.com/b/c/d.swf?q=1#f", u"C:/x.swf", u"file:///C:/x.swf"},
        {u"file:///games/m.swf", u"sub\\x.swf", u"file:///games/sub/x.swf"},
        {u"urn:a/b", u"c\\d", u"urn:a/c%5Cd"},
        {u"urn:a/b", u"../c", u"urn:/c"},
    };
    for (const Case& c : cases) {
        const Uri base = Absolute(c.base);
        Uri resolved;
        ASSERT_TRUE(Uri::TryCreate(base, c.reference, resolved)) << N(c.base) << " + " << N(c.reference);
        EXPECT_EQ(N(resolved.GetAbsoluteUri()), N(c.expected)) << N(c.base) << " + " << N(c.reference);
        EXPECT_EQ(resolved.GetOriginalString(), c.reference);
    }
    Uri resolved;
    EXPECT_FALSE(Uri::TryCreate(Absolute(u"http://h/a"), u"//", resolved)) << "a network path needs a host";
}

TEST(UriEscape, EscapesDataStringsAsUtf8) {
    EXPECT_EQ(Uri::EscapeDataString(u"a b/\u00e9"), u"a%20b%2F%C3%A9");
    EXPECT_EQ(Uri::EscapeDataString(u"\xD800"), u"%EF%BF%BD");
    EXPECT_EQ(Uri::EscapeDataString(u"AZaz09-._~!*"), u"AZaz09-._~%21%2A");
    EXPECT_EQ(Uri::EscapeDataString(u"\U0001F600"), u"%F0%9F%98%80");
}

TEST(UriEscape, UnescapesOnlyWholeUtf8Sequences) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"%41%zz%", u"A%zz%"},
        {u"%C3%A9", u"\u00e9"},
        {u"%C3", u"%C3"},
        {u"%C0%80", u"%C0%80"},  // overlong
        {u"%E2%82%ac", u"\u20ac"},
        {u"%F0%9F%98%80", u"\U0001F600"},
        {u"%C3%28", u"%C3("},
        {u"%ED%A0%80", u"%ED%A0%80"},        // an encoded surrogate
        {u"%F4%90%80%80", u"%F4%90%80%80"},  // above U+10FFFF
        {u"%zz%2", u"%zz%2"},
        {u"%252e", u"%2e"},
        {u"%C3x%A9", u"%C3x%A9"},
    };
    for (const Case& c : cases) EXPECT_EQ(N(Uri::UnescapeDataString(c.text)), N(c.expected)) << N(c.text);
}

TEST(UriHostName, ClassifiesHostNames) {
    struct Case {
        const char16_t* text;
        UriHostNameType expected;
    };
    const Case cases[] = {
        {u"1.2.3.4", UriHostNameType::IPv4},
        {u"001.2.3.4", UriHostNameType::IPv4},
        {u"1.2.3", UriHostNameType::Dns},
        {u"256.1.1.1", UriHostNameType::Dns},
        {u"[::1]", UriHostNameType::IPv6},
        {u"::1", UriHostNameType::IPv6},
        {u"::", UriHostNameType::IPv6},
        {u"::ffff:1.2.3.4", UriHostNameType::IPv6},
        {u"1:2:3:4:5:6:7:8", UriHostNameType::IPv6},
        {u"1:2:3:4:5:6:7", UriHostNameType::Unknown},
        {u"1:2:3:4:5:6:7:8:9", UriHostNameType::Unknown},
        {u"1::2::3", UriHostNameType::Unknown},
        {u":1::", UriHostNameType::Unknown},
        {u"1::2:", UriHostNameType::Unknown},
        {u"fe80::1%eth0", UriHostNameType::Unknown},
        {u"12345::", UriHostNameType::Unknown},
        {u"a..b", UriHostNameType::Unknown},
        {u"a.b.", UriHostNameType::Dns},
        {u"-a.b", UriHostNameType::Unknown},
        {u"a-.b", UriHostNameType::Unknown},
        {u"a_b", UriHostNameType::Dns},
        {u"\u00e9t\u00e9.fr", UriHostNameType::Dns},
        {u"a b", UriHostNameType::Unknown},
        {u"a:b", UriHostNameType::Unknown},
        {u".", UriHostNameType::Unknown},
        {u"", UriHostNameType::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(Uri::CheckHostName(c.text), c.expected) << N(c.text);
    EXPECT_EQ(Uri::CheckHostName(std::u16string(63, u'a') + u".b"), UriHostNameType::Dns);
    EXPECT_EQ(Uri::CheckHostName(std::u16string(64, u'a') + u".b"), UriHostNameType::Unknown);
    std::u16string long255;
    while (long255.size() < 255) long255 += u"abcd.";
    long255.resize(255);
    EXPECT_EQ(Uri::CheckHostName(long255), UriHostNameType::Dns);
    EXPECT_EQ(Uri::CheckHostName(long255 + u"a"), UriHostNameType::Unknown);
}

TEST(UriBuilder, RebuildsAnAddressFromItsParts) {
    const UriBuilder defaults;
    EXPECT_EQ(defaults.ToString(), u"http://localhost/");

    UriBuilder builder(Absolute(u"https://me:pw@h.com:8443/a/b?x=1#f"));
    EXPECT_EQ(builder.userName, u"me");
    EXPECT_EQ(builder.password, u"pw");
    EXPECT_EQ(builder.port, 8443);
    EXPECT_EQ(builder.ToString(), u"https://me:pw@h.com:8443/a/b?x=1#f");
    builder.fragment.clear();
    builder.port = -1;
    builder.query = u"y=2";
    EXPECT_EQ(builder.GetUri().GetAbsoluteUri(), u"https://me:pw@h.com/a/b?y=2");

    // The default port is written by the builder and dropped again by the parse.
    EXPECT_EQ(UriBuilder(Absolute(u"http://h/x")).ToString(), u"http://h:80/x");
    EXPECT_EQ(UriBuilder(Absolute(u"C:\\x.swf")).path, u"C:/x.swf");
    EXPECT_EQ(UriBuilder(Absolute(u"C:\\x.swf")).GetUri().GetAbsoluteUri(), u"file:///C:/x.swf");
}

TEST(UriBuilder, ThrowsWhenThePartsMakeNoAddress) {
    UriBuilder builder;
    builder.host.clear();
    try {
        (void)builder.GetUri();
        FAIL() << "an http address without a host was built";
    } catch (const UriFormatException& e) {
        EXPECT_STREQ(e.what(), "Invalid URI: The format of the URI could not be determined.");
    }
    builder = UriBuilder();
    builder.scheme = u"1x";
    EXPECT_THROW((void)builder.GetUri(), UriFormatException);
}

}  // namespace
