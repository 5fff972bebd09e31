#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text/Utf.h"
#include "base/xml/LegacyXml.h"

namespace {

using namespace Core::LegacyXml;

// Writes every builder call as one line, so a whole parse compares as a list of strings.
class RecordingBuilder : public IBuilder {
public:
    void OnText(const std::u16string& text, bool isCData) override {
        events.push_back((isCData ? "cdata(" : "text(") + Utf16ToUtf8(text) + ")");
    }
    void OnStartElement(const std::u16string& name, const std::vector<Attribute>& attributes,
                        bool selfClosing) override {
        std::string line = "start(" + Utf16ToUtf8(name);
        for (const Attribute& attribute : attributes) {
            line += " " + Utf16ToUtf8(attribute.first) + "=" + Utf16ToUtf8(attribute.second);
        }
        events.push_back(line + (selfClosing ? "/)" : ")"));
    }
    void OnEndElement() override { events.push_back("end"); }
    void OnXmlDeclaration(const std::u16string& text) override { events.push_back("decl(" + Utf16ToUtf8(text) + ")"); }
    void OnDocType(const std::u16string& text) override { events.push_back("doctype(" + Utf16ToUtf8(text) + ")"); }

    std::vector<std::string> events;
};

struct ParseResult {
    int32_t status;
    std::vector<std::string> events;
};

ParseResult ParseText(std::u16string_view text) {
    RecordingBuilder builder;
    const int32_t status = Parse(text, builder);
    return {status, builder.events};
}

using Events = std::vector<std::string>;

TEST(LegacyXmlParse, ReportsADocumentInOrder) {
    struct Case {
        const char16_t* text;
        Events events;
    };
    const Case cases[] = {
        {u"<a><b/></a>", {"start(a)", "start(b/)", "end"}},
        {u" <a> x </a> ", {"text( )", "start(a)", "text( x )", "end", "text( )"}},
        {u"<a>&lt;&#65;&#x42;&#X43;&bogus;&amp</a>", {"start(a)", "text(<AB&#X43;&bogus;&amp)", "end"}},
        {u"<a\tb = \"1\"c='2'/>", {"start(a b=1 c=2/)"}},
        {u"<a><![CDATA[<&amp;>]]></a>", {"start(a)", "cdata(<&amp;>)", "end"}},
        {u"<!-- x --><a/>", {"start(a/)"}},
        {u"<?xml version='1.0'?><a/>", {"decl(<?xml version='1.0'?>)", "start(a/)"}},
        {u"<?XML?><?xml-stylesheet href='a'?><?php x ?>", {"decl(<?XML?>)"}},
        {u"<!DOCTYPE x [ <!ENTITY y '>'> ]><a/>", {"doctype(<!DOCTYPE x [ <!ENTITY y '>'> ]>)", "start(a/)"}},
        {u"<!doctype html>", {"doctype(<!doctype html>)"}},
        {u"<!ELEMENT x>", {}},
        {u"<a></a >", {"start(a)", "end"}},
        {u"<a:b x:y='1'></a:b>", {"start(a:b x:y=1)", "end"}},
        {u"plain &quot;text&quot;", {"text(plain \"text\")"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        const ParseResult result = ParseText(c.text);
        EXPECT_EQ(result.status, StatusOk) << Utf16ToUtf8(c.text);
        EXPECT_EQ(result.events, c.events) << Utf16ToUtf8(c.text);
    }
}

TEST(LegacyXmlParse, KeepsTheFirstOfRepeatedAttributes) {
    const ParseResult result = ParseText(u"<a href='x&amp;y' href='z' b=\"&#x31;\"/>");
    EXPECT_EQ(result.status, StatusOk);
    EXPECT_EQ(result.events, Events{"start(a href=x&y b=1/)"});
}

TEST(LegacyXmlParse, StopsAtTheFirstErrorWithItsStatus) {
    struct Case {
        const char16_t* text;
        int32_t status;
        Events events;  // what the builder received before the error
    };
    const Case cases[] = {
        {u"<a b>", -6, {}},
        {u"<a b=c>", -6, {}},
        {u"<a b='c>", -8, {}},
        {u"<a b=", -8, {}},
        {u"<a =''>", -6, {}},
        {u"<a/ >", -6, {}},
        {u"<>", -6, {}},
        {u"x<", -6, {"text(x)"}},
        {u"<a", -6, {}},
        {u"<a ", -6, {}},
        {u"<a><b></a>", -9, {"start(a)", "start(b)"}},
        {u"</a>", -10, {}},
        {u"<a></b>", -10, {"start(a)"}},
        {u"<a>", -9, {"start(a)"}},
        {u"<a>text", -9, {"start(a)", "text(text)"}},
        {u"</ >", -6, {}},
        {u"</a", -6, {}},
        {u"<!-- x", -5, {}},
        {u"<!-- x --", -5, {}},
        {u"<![CDATA[x", -2, {}},
        {u"<?xml", -3, {}},
        {u"<?>", -3, {}},
        {u"<!DOCTYPE x [ >", -4, {}},
        {u"<!DOCTYPE x '>", -4, {}},
        {u"<a/><b>x</c>", -10, {"start(a/)", "start(b)", "text(x)"}},
    };
    for (const Case& c : cases) {
        const ParseResult result = ParseText(c.text);
        EXPECT_EQ(result.status, c.status) << Utf16ToUtf8(c.text);
        EXPECT_EQ(result.events, c.events) << Utf16ToUtf8(c.text);
    }
}

TEST(LegacyXmlText, DecodesEntities) {
    struct Case {
        const char16_t* name;
        std::optional<std::u16string> expected;
    };
    const Case cases[] = {
        {u"lt", u"<"},
        {u"gt", u">"},
        {u"amp", u"&"},
        {u"quot", u"\""},
        {u"apos", u"'"},
        {u"nbsp", u"\u00A0"},
        {u"LT", std::nullopt},
        {u"#", std::nullopt},
        {u"#65", u"A"},
        {u"#65x", u"A"},
        {u"#x41", u"A"},
        {u"#x6a", u"j"},
        {u"#X41", std::nullopt},
        {u"#x", std::nullopt},
        {u"#0", std::nullopt},
        {u"#xD800", std::nullopt},
        {u"#x10FFFF", u"\U0010FFFF"},
        {u"#x110000", std::nullopt},
        {u"#99999999999", std::nullopt},
        {u"#x1F600", u"\U0001F600"},
        {u"x", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeEntity(c.name), c.expected) << Utf16ToUtf8(c.name);

    EXPECT_EQ(DecodeText(u"a &amp b &lt; c &bad; &"), u"a &amp b < c &bad; &");
    EXPECT_EQ(DecodeText(u"&&lt;&"), u"&<&");
    EXPECT_EQ(DecodeText(u"none"), u"none");
}

TEST(LegacyXmlText, EscapesAndSplitsNames) {
    std::u16string out = u">";
    AppendEscaped(out, std::u16string_view(u"\"&'<>x"));
    AppendEscaped(out, std::nullopt);
    EXPECT_EQ(out, u">&quot;&amp;&apos;&lt;&gt;x");

    EXPECT_TRUE(IsWhiteSpace(u""));
    EXPECT_TRUE(IsWhiteSpace(u" \t\r\n"));
    EXPECT_FALSE(IsWhiteSpace(u" \u00A0"));

    EXPECT_EQ(LocalName(u"ns:item"), u"item");
    EXPECT_EQ(LocalName(u"item"), u"item");
    EXPECT_EQ(LocalName(u"ns:"), u"ns:");
    EXPECT_EQ(LocalName(u":x"), u"x");
    EXPECT_EQ(LocalName(std::nullopt), std::nullopt);
    EXPECT_EQ(Prefix(u"ns:item"), u"ns");
    EXPECT_EQ(Prefix(u"a:b:c"), u"a");
    EXPECT_EQ(Prefix(u"item"), u"");
    EXPECT_EQ(Prefix(u"ns:"), u"");
    EXPECT_EQ(Prefix(std::nullopt), std::nullopt);
}

}  // namespace
