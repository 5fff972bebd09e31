// The HTML text writer: tags per paragraph, nested FONT tags, links and styles across runs,
// escaping and numbers; and HTML read then written back in its canonical form.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "display/text/HtmlTextWriter.h"
#include "tests/display/htmltext/HtmlTextFixtures.h"

namespace {

using namespace HtmlTextTest;
using Display::HtmlTextWriter;

const std::u16string FontArial12 =
    u"<FONT FACE=\"Arial\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">";

RunFormatPtr ArialRun(std::function<void(FlashRunFormat&)> change = {})
{
    auto f = std::make_shared<FlashRunFormat>();
    f->font = u"Arial";
    if (change) change(*f);
    return f;
}

std::u16string Write(std::u16string_view text, const std::vector<FlashTextRun>& runs)
{
    return TextFieldObject::WriteHtmlText(text, runs);
}

TEST(HtmlTextWriterOutput, TheDocumentedExample)
{
    const RunFormatPtr plain = ArialRun();
    const RunFormatPtr bold = ArialRun([](FlashRunFormat& f) { f.bold = true; });
    const std::u16string expected =
        u"<P ALIGN=\"LEFT\">" + FontArial12 + u"Hello<B> world</B></FONT></P>";
    EXPECT_EQ(Write(u"Hello world", {{5, plain}, {6, bold}}), expected);

    const RunFormatPtr boldMargin = ArialRun([](FlashRunFormat& f) {
        f.bold = true;
        f.leftMargin = 10;
    });
    EXPECT_EQ(Write(u"Hello world", {{5, plain}, {6, boldMargin}}), expected)
        << "a paragraph's TEXTFORMAT is decided by its first run";

    const RunFormatPtr margin = ArialRun([](FlashRunFormat& f) { f.leftMargin = 10; });
    const std::u16string paragraph = u"<TEXTFORMAT LEFTMARGIN=\"10\"><P ALIGN=\"LEFT\">" + FontArial12;
    EXPECT_EQ(Write(u"Hello\rworld", {{11, margin}}),
              paragraph + u"Hello</FONT></P></TEXTFORMAT>" + paragraph + u"world</FONT></P></TEXTFORMAT>");
}

TEST(HtmlTextWriterOutput, Paragraphs)
{
    const RunFormatPtr defaults = std::make_shared<FlashRunFormat>();
    EXPECT_EQ(Write(u"", {{1, defaults}}), u"");
    EXPECT_EQ(Write(u"\r", {{1, defaults}}),
              u"<P ALIGN=\"LEFT\"><FONT FACE=\"\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
              u"KERNING=\"0\"></FONT></P>");

    const RunFormatPtr plain = ArialRun();
    const std::u16string open = u"<P ALIGN=\"LEFT\">" + FontArial12;
    const std::u16string close = u"</FONT></P>";
    EXPECT_EQ(Write(u"a\r", {{2, plain}}), open + u"a" + close);
    EXPECT_EQ(Write(u"a\r\nb", {{4, plain}}), open + u"a" + close + open + close + open + u"b" + close)
        << "CR LF is two breaks with an empty paragraph between";
    EXPECT_EQ(Write(u"a\nb", {{1, plain}, {2, plain}}), open + u"a" + close + open + u"b" + close);

    const struct {
        const char16_t* align;
        const char16_t* written;
    } aligns[] = {{u"center", u"CENTER"}, {u"right", u"RIGHT"}, {u"justify", u"JUSTIFY"}, {u"Center", u"LEFT"}};
    for (const auto& a : aligns) {
        const RunFormatPtr aligned = ArialRun([&](FlashRunFormat& f) { f.align = a.align; });
        EXPECT_EQ(Write(u"x", {{1, aligned}}), u"<P ALIGN=\"" + std::u16string(a.written) + u"\">" + FontArial12 +
                                                   u"x</FONT></P>");
    }

    const RunFormatPtr bullet = ArialRun([](FlashRunFormat& f) { f.bullet = true; });
    EXPECT_EQ(Write(u"one\rtwo", {{4, bullet}, {3, plain}}),
              u"<LI>" + FontArial12 + u"one</FONT></LI><P ALIGN=\"LEFT\">" + FontArial12 + u"two</FONT></P>");
    EXPECT_EQ(Write(u"onetwo", {{3, plain}, {3, bullet}}), open + u"onetwo" + close)
        << "a later run in the paragraph does not change P to LI";

    const RunFormatPtr full = ArialRun([](FlashRunFormat& f) {
        f.leftMargin = 1;
        f.rightMargin = 2.5;
        f.indent = -3;
        f.leading = 4;
        f.blockIndent = std::numeric_limits<double>::quiet_NaN();
        f.tabStops = std::make_shared<const Display::TabStopList>(Display::TabStopList{10, 20.5});
    });
    EXPECT_EQ(Write(u"t", {{1, full}}),
              u"<TEXTFORMAT LEFTMARGIN=\"1\" RIGHTMARGIN=\"2.5\" INDENT=\"-3\" LEADING=\"4\" BLOCKINDENT=\"NaN\" "
              u"TABSTOPS=\"10,20.5\"><P ALIGN=\"LEFT\">" +
                  FontArial12 + u"t</FONT></P></TEXTFORMAT>");
}

TEST(HtmlTextWriterOutput, NestedFonts)
{
    const auto sized = [](double size) { return ArialRun([size](FlashRunFormat& f) { f.size = size; }); };
    const std::u16string open = u"<P ALIGN=\"LEFT\">" + FontArial12;
    EXPECT_EQ(Write(u"ab", {{1, sized(12)}, {1, sized(14)}}), open + u"a<FONT SIZE=\"14\">b</FONT></FONT></P>");
    EXPECT_EQ(Write(u"abc", {{1, sized(12)}, {1, sized(14)}, {1, sized(12)}}),
              open + u"a<FONT SIZE=\"14\">b</FONT>c</FONT></P>");
    EXPECT_EQ(Write(u"abcd", {{1, sized(12)}, {1, sized(14)}, {1, sized(16)}, {1, sized(12)}}),
              open + u"a<FONT SIZE=\"14\">b<FONT SIZE=\"16\">c</FONT></FONT>d</FONT></P>");
    EXPECT_EQ(Write(u"abcde", {{1, sized(12)}, {1, sized(14)}, {1, sized(16)}, {1, sized(18)}, {1, sized(14)}}),
              open + u"a<FONT SIZE=\"14\">b<FONT SIZE=\"16\">c<FONT SIZE=\"18\">d</FONT></FONT>e</FONT></FONT></P>")
        << "back to a middle FONT closes only those inside it";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Write(u"abc", {{1, sized(nan)}, {1, sized(-0.0)}, {1, sized(nan)}}),
              u"<P ALIGN=\"LEFT\"><FONT FACE=\"Arial\" SIZE=\"NaN\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
              u"KERNING=\"0\">a<FONT SIZE=\"0\">b</FONT>c</FONT></P>")
        << "NaN sizes are the same font";

    const RunFormatPtr other = ArialRun([](FlashRunFormat& f) {
        f.font = u"Verdana";
        f.color = 0xFF00;
        f.kerning = true;
        f.letterSpacing = std::numeric_limits<double>::quiet_NaN();
    });
    EXPECT_EQ(Write(u"ab", {{1, sized(12)}, {1, other}}),
              open + u"a<FONT FACE=\"Verdana\" COLOR=\"#00FF00\" LETTERSPACING=\"NaN\" KERNING=\"1\">b</FONT></FONT></P>");

    const RunFormatPtr boldSmall = ArialRun([](FlashRunFormat& f) { f.bold = true; });
    const RunFormatPtr boldBig = ArialRun([](FlashRunFormat& f) {
        f.bold = true;
        f.size = 14;
    });
    EXPECT_EQ(Write(u"ab", {{1, boldSmall}, {1, boldBig}}),
              open + u"<B>a</B><FONT SIZE=\"14\"><B>b</B></FONT></FONT></P>")
        << "a new FONT closes the B inside the old one and opens it again";
}

TEST(HtmlTextWriterOutput, LinksAndStyles)
{
    const auto linked = [](const char16_t* url) {
        return ArialRun([url](FlashRunFormat& f) {
            f.url = url;
            f.bold = true;
        });
    };
    const std::u16string open = u"<P ALIGN=\"LEFT\">" + FontArial12;
    EXPECT_EQ(Write(u"ab", {{1, linked(u"x")}, {1, linked(u"y")}}),
              open + u"<A HREF=\"x\" TARGET=\"\"><B>a</B></A><A HREF=\"y\" TARGET=\"\"><B>b</B></A></FONT></P>");
    EXPECT_EQ(Write(u"ab", {{1, linked(u"x")}, {1, linked(u"")}}),
              open + u"<A HREF=\"x\" TARGET=\"\"><B>a</B></A><B>b</B></FONT></P>");

    const RunFormatPtr styled = ArialRun([](FlashRunFormat& f) { f.bold = f.italic = f.underline = true; });
    const RunFormatPtr italicOnly = ArialRun([](FlashRunFormat& f) { f.italic = true; });
    EXPECT_EQ(Write(u"ab", {{1, styled}, {1, italicOnly}}), open + u"<B><I><U>a</U></I></B><I>b</I></FONT></P>");
}

TEST(HtmlTextWriterOutput, EscapingAndCounts)
{
    const RunFormatPtr quoted = ArialRun([](FlashRunFormat& f) {
        f.url = u"a\"b&c";
        f.target = u"<t>";
    });
    EXPECT_EQ(Write(u"&<>\"'", {{5, quoted}}), u"<P ALIGN=\"LEFT\">" + FontArial12 +
                                                   u"<A HREF=\"a\"b&c\" TARGET=\"<t>\">&amp;&lt;&gt;&quot;&apos;</A>"
                                                   u"</FONT></P>");

    const RunFormatPtr plain = ArialRun();
    const RunFormatPtr bold = ArialRun([](FlashRunFormat& f) { f.bold = true; });
    const std::u16string open = u"<P ALIGN=\"LEFT\">" + FontArial12;
    EXPECT_EQ(Write(u"abcdef", {{2, plain}}), open + u"ab</FONT></P>") << "text beyond the runs is not written";
    EXPECT_EQ(Write(u"ab", {{-4, bold}, {2, plain}, {3, bold}}), open + u"<B></B>ab</FONT></P>")
        << "a negative count is 0 but still begins its run; runs beyond the text are not visited";
    EXPECT_EQ(Write(u"ab", {{1, nullptr}, {1, plain}}),
              u"<P ALIGN=\"LEFT\"><FONT FACE=\"\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">"
              u"a<FONT FACE=\"Arial\">b</FONT></FONT></P>");
}

TEST(HtmlTextWriterOutput, NumbersAndColours)
{
    const struct {
        double x;
        const char16_t* text;
    } numbers[] = {
        {std::numeric_limits<double>::quiet_NaN(), u"NaN"},
        {std::numeric_limits<double>::infinity(), u"inf"},
        {-std::numeric_limits<double>::infinity(), u"-inf"},
        {-0.0, u"0"},
        {12, u"12"},
        {-7, u"-7"},
        {12.5, u"12.5"},
        {0.1, u"0.1"},
        {999999999999999, u"999999999999999"},
        {1e15, u"1000000000000000"},
        {1e20, u"100000000000000000000"},
        {0.00001, u"0.00001"},
        {0.0001, u"0.0001"},
        {1.2345678901234567e17, u"123456789012346000"},
        {1.5e-30, u"0"},
        {-2.5e-7, u"-0.00000025"},
    };
    for (const auto& n : numbers) EXPECT_EQ(HtmlTextWriter::FormatNumber(n.x), n.text) << n.x;

    const struct {
        uint32_t value;
        const char16_t* text;
    } colours[] = {{0xFF00, u"00FF00"}, {0, u"000000"}, {0xABCDEF, u"ABCDEF"}, {0x1000000, u"1000000"}};
    for (const auto& c : colours) {
        HtmlTextWriter writer;
        writer.AppendColor(c.value);
        EXPECT_EQ(writer.Output(), c.text);
    }

    const RunFormatPtr big = ArialRun([](FlashRunFormat& f) { f.size = 1e20; });
    EXPECT_EQ(Write(u"x", {{1, big}}), u"<P ALIGN=\"LEFT\"><FONT FACE=\"Arial\" SIZE=\"100000000000000000000\" "
                                       u"COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">x</FONT></P>");
}

// HTML as scripts write it, read into runs and written back: the canonical form.
TEST(HtmlTextRoundTrip, ReadingThenWritingGivesTheCanonicalForm)
{
    const std::u16string p = u"<P ALIGN=\"LEFT\">" + FontArial12;
    const std::u16string end = u"</FONT></P>";
    const struct {
        const char* what;
        std::u16string html;
        std::u16string canonical;
        bool stable;  // reading the canonical form and writing it gives it again
    } cases[] = {
        {"paragraph with bold", u"<p>Hello <b>world</b></p>", p + u"Hello <B>world</B>" + end, true},
        {"font attributes and an entity", u"<font face=\"Verdana\" size=\"14\" color=\"#FF0000\">a &amp; b</font>",
         u"<P ALIGN=\"LEFT\"><FONT FACE=\"Verdana\" SIZE=\"14\" COLOR=\"#FF0000\" LETTERSPACING=\"0\" KERNING=\"0\">"
         u"a &amp; b</FONT></P>",
         true},
        {"unknown tags", u"<foo>x</foo><bar/>y", p + u"xy" + end, true},
        {"unclosed tags", u"<b><i>bold italic", p + u"<B><I>bold italic</I></B>" + end, true},
        {"odd quoting", u"<font face='Times \"New\"' size=\"20\">q</font>",
         u"<P ALIGN=\"LEFT\"><FONT FACE=\"Times \"New\"\" SIZE=\"20\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         u"KERNING=\"0\">q</FONT></P>",
         false},
        {"unquoted attribute stops reading", u"a<FONT SIZE=20>x</FONT>", p + u"a" + end, true},
        {"link with a reference in href", u"<a href=\"http://x/?a=1&amp;b=2\" target=\"_blank\">link</a>",
         p + u"<A HREF=\"http://x/?a=1&amp;b=2\" TARGET=\"_blank\">link</A>" + end, true},
        {"text format and list item", u"<textformat leftmargin=\"10\" tabstops=\"10, 20,x\">a</textformat><li>b</li>",
         u"<TEXTFORMAT LEFTMARGIN=\"10\" TABSTOPS=\"10,20\"><P ALIGN=\"LEFT\">" + FontArial12 +
             u"a</FONT></P></TEXTFORMAT><LI>" + FontArial12 + u"b</FONT></LI>",
         true},
        {"misnested tags", u"<b>x<i>y</b>z</i>w", p + u"<B>x</B><B><I>yz</I></B><B>w</B>" + end, true},
        {"nested fonts", u"<font size=\"12\">a<font size=\"14\">b</font>c</font>",
         p + u"a<FONT SIZE=\"14\">b</FONT>c" + end, true},
        {"skipped constructs", u"<!-- c --><![CDATA[<b>x</b>]]><?php ?>word", p + u"word" + end, true},
        {"references", u"&lt;&#65;&#x42;&X;&#X41;&nbsp;.", p + u"&lt;AB&amp;X;&amp;#X41;\u00A0." + end, true},
        {"line break", u"a<br>b", p + u"a" + end + p + u"b" + end, true},
        {"alignment in capitals, never closed", u"<p align=\"CENTER\">t",
         u"<P ALIGN=\"CENTER\">" + FontArial12 + u"t" + end, true},
        {"written form reads back", u"<P ALIGN=\"RIGHT\"><FONT COLOR=\"#00ff00\">x</FONT></P>",
         u"<P ALIGN=\"RIGHT\"><FONT FACE=\"Arial\" SIZE=\"12\" COLOR=\"#00FF00\" LETTERSPACING=\"0\" KERNING=\"0\">x"
         u"</FONT></P>",
         true},
        {"styles end between runs", u"<u>under</u> <a href='x'>link</a>",
         p + u"<U>under</U> <A HREF=\"x\" TARGET=\"\">link</A>" + end, true},
        {"empty", u"", u"", true},
    };
    ReadSettings settings;
    settings.base = ArialBase();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadResult r = Read(c.html, settings);
        const std::u16string written = Write(r.text, r.runs);
        EXPECT_EQ(written, c.canonical);
        if (!c.stable) continue;
        const ReadResult again = Read(written, settings);
        EXPECT_EQ(Write(again.text, again.runs), written);
    }
}

}  // namespace
