#include "base/culture/CultureInfo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/text/Utf.h"
#include "tests/base/time/TimeTestSupport.h"

using DotNet::CalendarKind;
using DotNet::CultureInfo;
using TimeTest::Throws;
namespace Options = DotNet::CompareOptions;

namespace {

std::shared_ptr<const CultureInfo> Culture(const char* name) { return CultureInfo::GetCultureInfo(std::string_view(name)); }

}  // namespace

TEST(CultureRegistry, TableShapeFollowsTheNamesAndFlags) {
    const auto cultures = CultureInfo::GetCultures();
    ASSERT_EQ(cultures.size(), 915u);
    EXPECT_EQ(cultures[0]->Name, u"");
    EXPECT_EQ(cultures[1]->Name, u"aa");
    EXPECT_EQ(cultures.back()->Name, u"zu-ZA");
    int neutral = 0, region = 0, rightToLeft = 0, persian = 0, umAlQura = 0, thai = 0;
    for (size_t i = 1; i < cultures.size(); ++i) {
        const CultureInfo& c = *cultures[i];
        SCOPED_TRACE(Utf16ToUtf8(c.Name));
        EXPECT_NE(c.IsNeutralCulture, c.HasRegion);
        EXPECT_EQ(c.HasRegion, !c.IsoCurrencyCode.empty());
        neutral += c.IsNeutralCulture;
        region += c.HasRegion;
        rightToLeft += c.IsRightToLeft;
        persian += c.DateTimeFormat.Calendar == CalendarKind::Persian;
        umAlQura += c.DateTimeFormat.Calendar == CalendarKind::UmAlQura;
        thai += c.DateTimeFormat.Calendar == CalendarKind::ThaiBuddhist;
        EXPECT_EQ(c.DateTimeFormat.MonthNames.size(), 13u);
        EXPECT_TRUE(c.DateTimeFormat.MonthNames[12].empty());
        EXPECT_EQ(c.DateTimeFormat.DayNames.size(), 7u);
        EXPECT_FALSE(c.DateTimeFormat.ShortDatePattern.empty());
        EXPECT_FALSE(c.NumberFormat.NegativeSign.empty());
    }
    EXPECT_EQ(neutral, 309);
    EXPECT_EQ(region, 605);
    EXPECT_EQ(rightToLeft, 70);
    EXPECT_EQ(persian, 12);
    EXPECT_EQ(umAlQura, 2);
    EXPECT_EQ(thai, 2);
    EXPECT_TRUE(Culture("tr-TR")->TurkicCasing);
    EXPECT_TRUE(Culture("az-Latn-AZ")->TurkicCasing);
    EXPECT_FALSE(Culture("en-US")->TurkicCasing);
}

TEST(CultureRegistry, LookupIgnoresAsciiCaseOnly) {
    EXPECT_EQ(Culture("EN-us")->Name, u"en-US");
    EXPECT_EQ(Culture("")->Name, u"");
    EXPECT_EQ(CultureInfo::GetCultureInfo(std::u16string_view(u"zh-chs"))->Name, u"zh-CHS");
    EXPECT_EQ(Culture("en-US"), Culture("en-us"));  // one shared object
    EXPECT_TRUE(Throws<DotNet::CultureNotFoundException>(
        [] { Culture("en_US"); },
        "Culture is not supported.\r\nParameter name: name\r\nen_US is an invalid culture identifier."));
}

TEST(CultureRegistry, CurrentCultureFallsBackByLanguage) {
    EXPECT_EQ(CultureInfo::CurrentName(), "en-US");
    EXPECT_EQ(CultureInfo::CurrentCulture()->Name, u"en-US");
    EXPECT_EQ(CultureInfo::CultureForLocaleName("de_AT")->Name, u"de-AT");
    EXPECT_EQ(CultureInfo::CultureForLocaleName("xx-YY")->Name, u"");
    EXPECT_EQ(CultureInfo::CultureForLocaleName("fr-XX")->Name, u"fr");
    EXPECT_EQ(CultureInfo::CultureForLocaleName("")->Name, u"");
}

TEST(CultureRegistry, RegionCurrencyCodes) {
    EXPECT_EQ(CultureInfo::RegionCurrencyCode(u"en-US"), u"USD");
    EXPECT_EQ(CultureInfo::RegionCurrencyCode(u"DE-de"), u"EUR");
    EXPECT_EQ(CultureInfo::GetRegionCurrencyCode(*Culture("ja-JP")), u"JPY");
    for (const char16_t* name : {u"en", u""})
        EXPECT_TRUE(Throws<ArgumentException>([&] { CultureInfo::RegionCurrencyCode(name); },
                                              "There is no region associated with the Invariant Culture (Culture ID: "
                                              "0x7F)."));
    EXPECT_TRUE(Throws<ArgumentException>([] { CultureInfo::RegionCurrencyCode(u"qq"); },
                                          "Culture name 'qq' is not supported."));
}

TEST(CultureData, InvariantAndUnitedStatesRowsAreTheClassLibrarys) {
    const CultureInfo& inv = *CultureInfo::Invariant();
    EXPECT_EQ(inv.NumberFormat.NumberDecimalSeparator, u".");
    EXPECT_EQ(inv.NumberFormat.NumberGroupSeparator, u",");
    EXPECT_EQ(inv.NumberFormat.CurrencySymbol, u"\u00A4");
    EXPECT_EQ(inv.NumberFormat.NaNSymbol, u"NaN");
    EXPECT_EQ(inv.NumberFormat.PositiveInfinitySymbol, u"Infinity");
    EXPECT_EQ(inv.NumberFormat.NegativeInfinitySymbol, u"-Infinity");
    EXPECT_EQ(inv.NumberFormat.NumberGroupSizes, std::vector<int32_t>{3});
    EXPECT_EQ(inv.NumberFormat.NumberDecimalDigits, 2);
    EXPECT_EQ(inv.NumberFormat.NumberNegativePattern, 1);
    EXPECT_EQ(inv.IsoCurrencyCode, u"");
    const DotNet::DateTimeFormatInfo& d = inv.DateTimeFormat;
    EXPECT_EQ(d.LongDatePattern, u"dddd, dd MMMM yyyy");
    EXPECT_EQ(d.ShortDatePattern, u"MM/dd/yyyy");
    EXPECT_EQ(d.LongTimePattern, u"HH:mm:ss");
    EXPECT_EQ(d.ShortTimePattern, u"HH:mm");
    EXPECT_EQ(d.FullDateTimePattern, u"dddd, dd MMMM yyyy HH:mm:ss");
    EXPECT_EQ(d.MonthDayPattern, u"MMMM dd");
    EXPECT_EQ(d.YearMonthPattern, u"yyyy MMMM");
    EXPECT_EQ(d.EraName, u"A.D.");
    EXPECT_EQ(d.ShortestDayNames[0], u"Su");
    EXPECT_EQ(d.AbbreviatedMonthNames[11], u"Dec");

    const CultureInfo& us = *Culture("en-US");
    EXPECT_TRUE(us.HasRegion);
    EXPECT_EQ(us.NumberFormat.CurrencySymbol, u"$");
    EXPECT_EQ(us.NumberFormat.PositiveInfinitySymbol, u"\u221E");
    EXPECT_EQ(us.NumberFormat.NegativeInfinitySymbol, u"-\u221E");
    EXPECT_EQ(us.NumberFormat.NumberDecimalDigits, 2);
    EXPECT_EQ(us.NumberFormat.CurrencyNegativePattern, 0);
    EXPECT_EQ(us.DateTimeFormat.LongDatePattern, u"dddd, MMMM d, yyyy");
    EXPECT_EQ(us.DateTimeFormat.ShortDatePattern, u"M/d/yyyy");
    EXPECT_EQ(us.DateTimeFormat.LongTimePattern, u"h:mm:ss tt");
    EXPECT_EQ(us.DateTimeFormat.ShortTimePattern, u"h:mm tt");
    EXPECT_EQ(us.DateTimeFormat.FullDateTimePattern, u"dddd, MMMM d, yyyy h:mm:ss tt");
    EXPECT_EQ(us.DateTimeFormat.MonthDayPattern, u"MMMM d");
    EXPECT_EQ(us.DateTimeFormat.YearMonthPattern, u"MMMM yyyy");
    EXPECT_EQ(us.DateTimeFormat.EraName, u"A.D.");
    EXPECT_EQ(us.DateTimeFormat.FirstDayOfWeek, 0);
}

TEST(CultureData, OtherRowsCarryTheirLocaleData) {
    EXPECT_EQ(Culture("de-DE")->NumberFormat.NumberDecimalSeparator, u",");
    EXPECT_EQ(Culture("de-DE")->DateTimeFormat.ShortDatePattern, u"dd.MM.yyyy");
    EXPECT_EQ(Culture("de-DE")->DateTimeFormat.DateSeparator, u".");
    EXPECT_EQ(Culture("de-DE")->DateTimeFormat.FirstDayOfWeek, 1);
    EXPECT_EQ(Culture("hi-IN")->NumberFormat.NumberGroupSizes, (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(Culture("ja-JP")->NumberFormat.CurrencyDecimalDigits, 0);
    EXPECT_EQ(Culture("ru-RU")->DateTimeFormat.MonthNames[0], u"Январь");
    EXPECT_EQ(Culture("ru-RU")->DateTimeFormat.MonthGenitiveNames[0], u"января");
    EXPECT_EQ(Culture("fa-IR")->DateTimeFormat.MonthNames[0], u"فروردین");
    EXPECT_TRUE(Culture("he-IL")->IsRightToLeft);
}

TEST(CultureCasing, TurkicCulturesMapTheDottedAndDotlessI) {
    const auto& tr = *Culture("tr-TR");
    const auto& us = *Culture("en-US");
    EXPECT_EQ(CultureInfo::ToUpper(tr, u"istanbul"), u"İSTANBUL");
    EXPECT_EQ(CultureInfo::ToUpper(us, u"istanbul"), u"ISTANBUL");
    EXPECT_EQ(CultureInfo::ToLower(tr, u"Iİ"), u"ıi");
    EXPECT_EQ(CultureInfo::ToUpper(tr, u"ı"), u"I");
    EXPECT_EQ(CultureInfo::ToLower(us, u"İ"), u"i");
    // One unit to one unit: ß has no single upper-case unit and stays.
    EXPECT_EQ(CultureInfo::ToUpper(us, u"straße ÿ"), u"STRAßE Ÿ");
    EXPECT_EQ(CultureInfo::ToLower(us, u"ΑΒΓ Ж"), u"αβγ ж");
}

TEST(CultureCalendars, DatePartsInEachCalendar) {
    struct Case {
        const char* culture;
        int y, m, d;
        int32_t year, month, day;
    };
    const Case cases[] = {
        {"th-TH", 2024, 1, 15, 2567, 1, 15},
        {"en-US", 2024, 2, 29, 2024, 2, 29},
        {"ar-SA", 1900, 4, 30, 1318, 1, 1},
        {"ar-SA", 2024, 3, 11, 1445, 9, 1},  // 1 Ramadan 1445
        {"ar-SA", 2077, 11, 16, 1500, 12, 30},
        {"fa-IR", 2024, 3, 20, 1403, 1, 1},
        {"fa-IR", 2024, 3, 19, 1402, 12, 29},
        {"fa-IR", 2024, 9, 21, 1403, 6, 31},
        {"fa-IR", 2024, 9, 22, 1403, 7, 1},
        {"fa-IR", 622, 3, 22, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.culture) + " " + std::to_string(c.y) + "-" + std::to_string(c.m) + "-" +
                     std::to_string(c.d));
        int32_t year = 0, month = 0, day = 0;
        CultureInfo::GetDateParts(Culture(c.culture)->DateTimeFormat,
                                  DateTime::FromDate(c.y, c.m, c.d, DateTimeKind::Unspecified), year, month, day);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
    // The last day of the range is still in the table's last year.
    int32_t lastYear = 0, lastMonth = 0, lastDay = 0;
    CultureInfo::GetDateParts(Culture("fa")->DateTimeFormat, DateTime(TimeConstants::MaxTicks, 0), lastYear,
                              lastMonth, lastDay);
    EXPECT_EQ(lastYear, 9377);
    EXPECT_GE(lastMonth, 9);
    const char* range =
        "Specified time is not supported in this calendar. It should be between the calendar's minimum and maximum "
        "supported dates.";
    int32_t y, m, d;
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [&] {
            CultureInfo::GetDateParts(Culture("ar-SA")->DateTimeFormat,
                                      DateTime::FromDate(1900, 4, 29, DateTimeKind::Unspecified), y, m, d);
        },
        range));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [&] {
            CultureInfo::GetDateParts(Culture("ar")->DateTimeFormat,
                                      DateTime::FromDate(2077, 11, 17, DateTimeKind::Unspecified), y, m, d);
        },
        range));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [&] {
            CultureInfo::GetDateParts(Culture("fa")->DateTimeFormat,
                                      DateTime::FromDate(622, 3, 21, DateTimeKind::Unspecified), y, m, d);
        },
        range));
}

TEST(CultureComparison, LevelsDecideInOrder) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        uint32_t options;
        int32_t result;
    };
    const Case cases[] = {
        {u"résumé", u"resume", 0, 1},
        {u"résumé", u"resume", Options::IgnoreNonSpace, 0},
        {u"co-op", u"coop", 0, 1},
        {u"coop", u"co-op", 0, -1},
        {u"co-op", u"coop", Options::StringSort, -1},  // the hyphen then sorts as a symbol
        {u"a", u"1", 0, 1},
        {u"1", u"!", 0, 1},
        {u"Ａ", u"A", Options::IgnoreWidth | Options::IgnoreCase, 0},
        {u"Ａ", u"A", 0, 1},
        {u"a", u"A", 0, -1},
        {u"a", u"A", Options::IgnoreCase, 0},
        {u"abc", u"abd", 0, -1},
        {u"ab", u"abc", 0, -1},
        {u"", u"", 0, 0},
        {u"\u0661", u"1", 0, 1},                          // Arabic-Indic one: same digit, a mark apart
        {u"\u0661", u"1", Options::IgnoreNonSpace, 0},
        {u"\u0662", u"1", Options::IgnoreNonSpace, 1},
        {u"か", u"カ", 0, 1},                             // hiragana carries the kana flag
        {u"か", u"カ", Options::IgnoreKanaType, 0},
        {u"a!b", u"ab", Options::IgnoreSymbols, 0},
        {u"e\u0301", u"é", 0, 0},                          // a combining mark joins its letter
        {u"\u212B", u"Å", 0, 0},
        {u"a\u200Bb", u"ab", 0, 0},                        // format characters count for nothing
        {u"Ab", u"aB", Options::Ordinal, -1},
        {u"ab", u"ab", Options::Ordinal, 0},
        {u"abc", u"ab", Options::Ordinal, 1},
        {u"\uFFFF", u"a", Options::Ordinal, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.a) + " vs " + Utf16ToUtf8(c.b) + " options " + std::to_string(c.options));
        EXPECT_EQ(CultureInfo::Compare(c.a, c.b, c.options), c.result);
        EXPECT_EQ(CultureInfo::Compare(c.b, c.a, c.options), -c.result);
    }
}
