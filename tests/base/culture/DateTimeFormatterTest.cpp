#include "base/culture/DateTimeFormatter.h"

#include <gtest/gtest.h>

#include "base/text/Utf.h"
#include "tests/base/time/TimeTestSupport.h"

using DotNet::CultureInfo;
using DotNet::DateTimeFormatter;
using TimeTest::Throws;

namespace {

const CultureInfo& FormatCulture(const char* name) { return *CultureInfo::GetCultureInfo(std::string_view(name)); }

std::string FormatText(const char16_t* format, DateTime date, const char* culture) {
    return Utf16ToUtf8(DateTimeFormatter::Format(format, date, FormatCulture(culture)));
}

DateTime March5(DateTimeKind kind = DateTimeKind::Unspecified, int millisecond = 0) {
    return DateTime::FromParts(2024, 3, 5, 14, 7, 9, millisecond, kind);
}

struct FormatCase {
    const char* culture;
    const char16_t* format;
    const char* expected;
};

}  // namespace

TEST(DateFormatting, StandardFormatsExpandTheCulturesPatterns) {
    const FormatCase cases[] = {
        {"en-US", u"G", "3/5/2024 2:07:09 PM"},
        {"", u"G", "03/05/2024 14:07:09"},
        {"en-US", u"", "3/5/2024 2:07:09 PM"},
        {"en-US", u"d", "3/5/2024"},
        {"en-US", u"D", "Tuesday, March 5, 2024"},
        {"en-US", u"f", "Tuesday, March 5, 2024 2:07 PM"},
        {"en-US", u"F", "Tuesday, March 5, 2024 2:07:09 PM"},
        {"en-US", u"g", "3/5/2024 2:07 PM"},
        {"en-US", u"m", "March 5"},
        {"en-US", u"M", "March 5"},
        {"en-US", u"t", "2:07 PM"},
        {"en-US", u"T", "2:07:09 PM"},
        {"en-US", u"y", "March 2024"},
        {"", u"Y", "2024 March"},
        // These four use the invariant culture whatever culture is given, and never convert.
        {"de-DE", u"r", "Tue, 05 Mar 2024 14:07:09 GMT"},
        {"de-DE", u"s", "2024-03-05T14:07:09"},
        {"de-DE", u"u", "2024-03-05 14:07:09Z"},
        {"ar-SA", u"o", "2024-03-05T14:07:09.0000000"},
        {"de-DE", u"D", "Dienstag, 5. März 2024"},
        {"de-DE", u"d", "05.03.2024"},
        {"de-DE", u"T", "14:07:09"},
        {"ja-JP", u"D", "2024年3月5日火曜日"},
        {"fr-FR", u"D", "mardi 5 mars 2024"},
        {"en-GB", u"d", "05/03/2024"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.culture) + " " + Utf16ToUtf8(c.format));
        EXPECT_EQ(FormatText(c.format, March5(), c.culture), c.expected);
    }
    EXPECT_EQ(FormatText(u"o", March5(DateTimeKind::Utc), "en-US"), "2024-03-05T14:07:09.0000000Z");
    for (const char16_t* letter : {u"x", u"A", u"z", u"%"})
        EXPECT_TRUE(Throws<FormatException>([&] { FormatText(letter, March5(), "en-US"); },
                                            "Input string was not in a correct format."))
            << Utf16ToUtf8(letter);
}

TEST(DateFormatting, CustomTokens) {
    const DateTime early = DateTime::FromParts(2024, 1, 7, 0, 5, 3, 40, DateTimeKind::Unspecified);
    struct Case {
        const char16_t* format;
        DateTime date;
        const char* expected;
    };
    const Case cases[] = {
        {u"HH:mm:ss.FFF", March5(DateTimeKind::Unspecified, 500), "14:07:09.5"},
        {u"HH:mm:ss.FFF", March5(), "14:07:09"},
        {u"HH:mm:ss.fff", March5(DateTimeKind::Unspecified, 500), "14:07:09.500"},
        {u"fffffff", early, "0400000"},
        {u"FFFFFFF", early, "04"},
        {u"%d", March5(), "5"},
        {u"%M", March5(), "3"},
        {u"d dd ddd dddd", early, "7 07 Sun Sunday"},
        {u"M MM MMM MMMM", early, "1 01 Jan January"},
        {u"y yy yyy yyyy yyyyy", early, "24 24 2024 2024 02024"},
        {u"h hh H HH", early, "12 12 0 00"},
        {u"hhh HHH mmm sss", March5(), "02 14 07 09"},
        {u"m mm s ss", early, "5 05 3 03"},
        {u"t tt", early, "A AM"},
        {u"t tt", March5(), "P PM"},
        {u"g gg", March5(), "A.D. A.D."},
        {u"'quoted' \"twice\" \\d", March5(), "quoted twice d"},
        {u"'it\\'s' \\\\", March5(), "it's \\"},
        {u"yyyy/MM/dd HH:mm", March5(), "2024/03/05 14:07"},
        // One letter alone is a standard format: "%" makes it a custom one.
        {u"%K", March5(), ""},
        {u"%K", March5(DateTimeKind::Utc), "Z"},
        {u"%t", March5(), "P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.format));
        EXPECT_EQ(FormatText(c.format, c.date, "en-US"), c.expected);
    }
    // The culture's separators stand for ":" and "/".
    EXPECT_EQ(FormatText(u"dd/MM/yyyy", March5(), "de-DE"), "05.03.2024");
    EXPECT_EQ(FormatText(u"tt", early, "ja-JP"), "午前");
}

TEST(DateFormatting, PatternErrors) {
    const char* format = "Input string was not in a correct format.";
    for (const char16_t* bad : {u"%", u"d%", u"%%", u"dd\\", u"fffffffff", u"FFFFFFFF", u"'a\\"})
        EXPECT_TRUE(Throws<FormatException>([&] { FormatText(bad, March5(), "en-US"); }, format)) << Utf16ToUtf8(bad);
    EXPECT_TRUE(Throws<FormatException>([] { FormatText(u"'abc", March5(), "en-US"); },
                                        "Cannot find a matching quote character for the character '''."));
    EXPECT_TRUE(Throws<FormatException>([] { FormatText(u"dd \"abc", March5(), "en-US"); },
                                        "Cannot find a matching quote character for the character '\"'."));
}

TEST(DateFormatting, GenitiveMonthNamesNextToADayNumber) {
    const DateTime january = DateTime::FromDate(2024, 1, 15, DateTimeKind::Unspecified);
    EXPECT_EQ(FormatText(u"d MMMM", january, "ru-RU"), "15 января");
    EXPECT_EQ(FormatText(u"MMMM yyyy", january, "ru-RU"), "Январь 2024");
    EXPECT_EQ(FormatText(u"dddd MMMM d", january, "ru-RU"), "понедельник января 15");
    EXPECT_EQ(FormatText(u"dddd MMMM", january, "ru-RU"), "понедельник Январь");
    EXPECT_EQ(FormatText(u"MMM", january, "ru-RU"), Utf16ToUtf8(FormatCulture("ru-RU").DateTimeFormat.AbbreviatedMonthNames[0]));
    EXPECT_EQ(FormatText(u"D", january, "ru-RU"), "понедельник, 15 января 2024\u202Fг.");
}

TEST(DateFormatting, YearsOfOtherCalendars) {
    const DateTime date = DateTime::FromDate(2024, 1, 15, DateTimeKind::Unspecified);
    EXPECT_EQ(FormatText(u"yyyy", date, "th-TH"), "2567");
    EXPECT_EQ(FormatText(u"yy", date, "th-TH"), "67");
    EXPECT_EQ(FormatText(u"yyyy/MM/dd", DateTime::FromDate(2024, 3, 20, DateTimeKind::Unspecified), "fa-IR"),
              "1403/01/01");
    EXPECT_EQ(FormatText(u"d MMMM", DateTime::FromDate(2024, 3, 11, DateTimeKind::Unspecified), "ar-SA"),
              "1 رمضان");
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { FormatText(u"yyyy", DateTime::FromDate(1800, 1, 1, DateTimeKind::Unspecified), "ar-SA"); },
        "Specified time is not supported in this calendar. It should be between the calendar's minimum and maximum "
        "supported dates."));
    // The time of day needs no calendar.
    EXPECT_EQ(FormatText(u"HH:mm", DateTime::FromDate(1800, 1, 1, DateTimeKind::Unspecified), "ar-SA"), "00:00");
    EXPECT_EQ(Utf16ToUtf8(date.ToString(u"yyyy-MM-dd", FormatCulture(""))), "2024-01-15");
}
