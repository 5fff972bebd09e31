#include <gtest/gtest.h>

#include <string>

#include "base/text/Utf.h"
#include "base/uri/WebUtility.h"

namespace {

TEST(WebUtilityHtmlDecode, DecodesCharacterReferences) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"&lt;&amp;&apos;&nbsp;", u"<&'\u00A0"},
        {u"&#65;&#x42;&# 67 ;", u"ABC"},
        {u"&#X44;&#+69;", u"DE"},
        {u"&euro;&Alpha;&alpha;&thetasym;&yuml;", u"\u20AC\u0391\u03B1\u03D1\u00FF"},
        {u"&#x1F600;", u"\U0001F600"},
        {u"&#xD800;", u"&#xD800;"},
        {u"&#-1;", u"&#-1;"},
        {u"&#x110000;", u"&#x110000;"},
        {u"&#4294967296;", u"&#4294967296;"},
        {u"&#x;&#;&#1 2;", u"&#x;&#;&#1 2;"},
        {u"&bogus;", u"&bogus;"},
        {u"&LT;&Amp;", u"&LT;&Amp;"},
        {u"a & b", u"a & b"},
        {u"&amp&lt;", u"&amp<"},
        {u"&;", u"&;"},
        {u"no references", u"no references"},
    };
    for (const Case& c : cases) EXPECT_EQ(WebUtility::HtmlDecode(c.text), c.expected) << Utf16ToUtf8(c.text);
    // A minus sign is taken only with the value 0, and 0 is a character.
    EXPECT_EQ(WebUtility::HtmlDecode(u"&#-0;&#0;"), std::u16string(2, u'\0'));
}

}  // namespace
