#include "base/time/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/base/time/TimeTestSupport.h"

using TimeTest::Throws;
using namespace TimeConstants;

namespace {

DateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return DateTime::FromParts(y, mo, d, h, mi, s, ms, DateTimeKind::Utc);
}

}  // namespace

TEST(DateTimeValues, ConstructorChecksTicksBeforeKind) {
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { DateTime(-1, 3); }, TimeText::TicksRange));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { DateTime(MaxTicks + 1, 0); }, TimeText::TicksRange));
    EXPECT_TRUE(Throws<ArgumentException>([] { DateTime(0, 3); }, "Invalid DateTimeKind value. (Parameter 'kind')"));
    EXPECT_TRUE(Throws<ArgumentException>([] { DateTime(0, -1); }, TimeText::InvalidKind));
    EXPECT_EQ(DateTime(MaxTicks, 2).ticks, MaxTicks);
}

TEST(DateTimeValues, FromPartsChecksKindThenTimeThenDate) {
    EXPECT_TRUE(Throws<ArgumentException>(
        [] { DateTime::FromParts(2024, 1, 1, 25, 0, 0, static_cast<DateTimeKind>(5)); }, TimeText::InvalidKind));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { DateTime::FromParts(10000, 1, 1, 24, 0, 0, DateTimeKind::Utc); },
        "Hour, Minute, and Second parameters describe an un-representable DateTime."));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { DateTime::FromParts(2024, 1, 1, 0, -1, 0, DateTimeKind::Utc); }, TimeText::BadTime));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { DateTime::FromParts(10000, 1, 1, 23, 59, 59, DateTimeKind::Utc); },
        "Year, Month, and Day parameters describe an un-representable DateTime."));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { DateTime::FromParts(2024, 1, 1, 0, 0, 0, 1000, DateTimeKind::Utc); },
        "Valid values are between 0 and 999, inclusive. (Parameter 'millisecond')"));
    // The date is checked before the millisecond.
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { DateTime::FromParts(2024, 13, 1, 0, 0, 0, 1000, DateTimeKind::Utc); }, TimeText::BadDate));
    const DateTime t = Utc(2024, 3, 5, 14, 7, 9, 250);
    EXPECT_EQ(t.ticks, DateTime::DateToTicks(2024, 3, 5) + (14 * 3600 + 7 * 60 + 9) * TicksPerSecond + 2500000);
    EXPECT_EQ(t.kind, DateTimeKind::Utc);
}

TEST(DateTimeValues, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { DateTime::DateToTicks(1900, 2, 29); }, TimeText::BadDate));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { DateTime::DateToTicks(2100, 2, 29); }, TimeText::BadDate));
    EXPECT_NO_THROW(DateTime::DateToTicks(2000, 2, 29));
    EXPECT_EQ(DateTime::DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DateTime::DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DateTime::DaysInMonth(2023, 12), 31);
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { DateTime::DaysInMonth(10000, 13); },
                                                    "Month must be between one and twelve. (Parameter 'month')"));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { DateTime::DaysInMonth(0, 1); },
                                                    "Year must be between 1 and 9999. (Parameter 'year')"));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { DateTime::IsLeapYear(10000); }, TimeText::Year));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { DateTime::DateToTicks(2024, 4, 0); }, TimeText::BadDate));
}

TEST(DateTimeValues, DatePartsRoundTripOverTheWholeRange) {
    // Every first, last and leap day of a spread of years decomposes to what built it.
    for (int year = 1; year <= 9999; year += 37) {
        for (int month = 1; month <= 12; ++month) {
            const int last = DateTime::DaysInMonth(year, month);
            for (int day : {1, 15, last}) {
                const DateTime d = DateTime::FromParts(year, month, day, 23, 59, 59, 999, DateTimeKind::Unspecified);
                int32_t y, m, dd;
                d.GetDate(y, m, dd);
                ASSERT_EQ(y, year);
                ASSERT_EQ(m, month);
                ASSERT_EQ(dd, day);
            }
        }
    }
    const DateTime last(MaxTicks, 0);
    EXPECT_EQ(last.Year(), 9999);
    EXPECT_EQ(last.Month(), 12);
    EXPECT_EQ(last.Day(), 31);
}

TEST(DateTimeValues, DayOfWeekCountsFromMondayTheFirst) {
    EXPECT_EQ(DateTime(0, 0).DayOfWeek(), 1);
    EXPECT_EQ(Utc(2024, 3, 5).DayOfWeek(), 2);  // a Tuesday
    EXPECT_EQ(Utc(1970, 1, 1).DayOfWeek(), 4);
}

TEST(DateTimeValues, AddYearsKeepsTimeOfDayAndMendsTheLeapDay) {
    const DateTime leap = Utc(2024, 2, 29, 13, 14, 15);
    const DateTime next = leap.AddYears(1);
    EXPECT_EQ(next, Utc(2025, 2, 28, 13, 14, 15));
    EXPECT_EQ(leap.AddYears(4), Utc(2028, 2, 29, 13, 14, 15));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([&] { leap.AddYears(10001); },
                                                    "Years value must be between +/-10000. (Parameter 'years')"));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { Utc(9999, 6, 1).AddYears(1); },
        "The added or subtracted value results in an un-representable DateTime. (Parameter 'value')"));
}

TEST(DateTimeValues, AddMillisecondsAtTheEdgesOfTheRange) {
    const DateTime first(0, DateTimeKind::Utc);
    EXPECT_EQ(first.AddMilliseconds(315537897599999.0), Utc(9999, 12, 31, 23, 59, 59, 999));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([&] { first.AddMilliseconds(315537897600000.0); },
                                                    "Value to add was out of range. (Parameter 'value')"));
    EXPECT_EQ(first.AddMilliseconds(std::numeric_limits<double>::quiet_NaN()), first);
    // No rounding to whole milliseconds.
    EXPECT_EQ(first.AddMilliseconds(1.5).ticks, 15000);
    EXPECT_EQ(Utc(2000, 1, 1).AddMilliseconds(-0.25).ticks, Utc(2000, 1, 1).ticks - 2500);
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([&] { first.AddMilliseconds(-1); }, TimeText::AddResult));
    EXPECT_EQ(first.AddDays(1.5).ticks, TicksPerDay * 3 / 2);
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([&] { first.AddDays(3652059); }, TimeText::AddValue));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([&] { first.AddTicks(INT64_MIN); }, TimeText::AddResult));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { DateTime(MaxTicks, 0).AddTicks(INT64_MAX); },
                                                    TimeText::AddResult));
}

TEST(TimeSpanValues, OverflowIsReportedByTwoClassesWithOneText) {
    TimeSpan span(INT64_MAX - 1);
    span.Add(1);
    EXPECT_EQ(span.ticks, INT64_MAX);
    EXPECT_TRUE(Throws<OverflowException>([&] { span.Add(1); }, "TimeSpan overflowed because the duration is too long."));
    EXPECT_EQ(TimeSpan::FromMinutes(15372286728).ticks, 15372286728 * TicksPerMinute);
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { TimeSpan::FromMinutes(15372286729); },
                                                    TimeText::SpanOverflow));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { TimeSpan::FromMinutes(-15372286729); },
                                                    TimeText::SpanOverflow));
}

TEST(DateTimeOffsetValues, OffsetsWithinFourteenHoursInWholeMinutes) {
    EXPECT_EQ(DateTimeOffset::ValidateOffset(TimeSpan(840 * TicksPerMinute)), 840);
    EXPECT_EQ(DateTimeOffset::ValidateOffset(TimeSpan(-840 * TicksPerMinute)), -840);
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { DateTimeOffset::ValidateOffset(TimeSpan(841 * TicksPerMinute)); },
        "Offset must be within plus or minus 14 hours. (Parameter 'offset')"));
    EXPECT_TRUE(Throws<ArgumentException>([] { DateTimeOffset::ValidateOffset(TimeSpan(90 * TicksPerSecond)); },
                                          "Offset must be specified in whole minutes. (Parameter 'offset')"));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { DateTimeOffset(0, TimeSpan(TicksPerHour)); },
        "The UTC time represented when the offset is applied must be between year 0 and 10,000. (Parameter "
        "'offset')"));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>([] { DateTimeOffset(-5, TimeSpan(0)); }, TimeText::TicksRange));
    // The offset is checked before the ticks.
    EXPECT_TRUE(Throws<ArgumentException>([] { DateTimeOffset(-5, TimeSpan(1)); }, TimeText::OffsetMinutes));
    const DateTimeOffset east(TicksPerHour * 5, TimeSpan(TicksPerHour));
    EXPECT_EQ(east.utcTicks, TicksPerHour * 4);
    EXPECT_EQ(east.offsetMinutes, 60);
    EXPECT_EQ(east.ClockDateTime(), DateTime(TicksPerHour * 5, DateTimeKind::Unspecified));
}

TEST(DateTimeOffsetValues, UtcDatesNeedAZeroOffset) {
    EXPECT_TRUE(Throws<ArgumentException>(
        [] { DateTimeOffset(Utc(2024, 1, 1), TimeSpan(TicksPerHour)); },
        "The UTC Offset for Utc DateTime instances must be 0. (Parameter 'offset')"));
    const DateTimeOffset fromUtc(Utc(2024, 1, 1, 12));
    EXPECT_EQ(fromUtc.utcTicks, Utc(2024, 1, 1, 12).ticks);
    EXPECT_EQ(fromUtc.offsetMinutes, 0);
    // An unspecified date with an explicit offset is that clock time.
    const DateTimeOffset clock(DateTime::FromParts(2024, 1, 1, 12, 0, 0, DateTimeKind::Unspecified),
                               TimeSpan(-90 * TicksPerMinute));
    EXPECT_EQ(clock.utcTicks, Utc(2024, 1, 1, 13, 30).ticks);
}

TEST(DateTimeOffsetValues, UnixMillisecondsBothWays) {
    const DateTimeOffset last = DateTimeOffset::FromUnixTimeMilliseconds(253402300799999);
    EXPECT_EQ(last.UtcDateTime(), Utc(9999, 12, 31, 23, 59, 59, 999));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { DateTimeOffset::FromUnixTimeMilliseconds(253402300800000); },
        "Valid values are between -62135596800000 and 253402300799999, inclusive. (Parameter 'milliseconds')"));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { DateTimeOffset::FromUnixTimeMilliseconds(-62135596800001); },
        "Valid values are between -62135596800000 and 253402300799999, inclusive. (Parameter 'milliseconds')"));
    EXPECT_EQ(DateTimeOffset::FromUnixTimeMilliseconds(-62135596800000).utcTicks, 0);
    EXPECT_EQ(DateTimeOffset::FromUnixTimeMilliseconds(1709647629123).ToUnixTimeMilliseconds(), 1709647629123);
    EXPECT_EQ(DateTimeOffset::ToUnixTimeSeconds(UnixEpochTicks - 1), -1);
    EXPECT_EQ(DateTimeOffset::ToUnixTimeSeconds(UnixEpochTicks + TicksPerSecond - 1), 0);
}

TEST(DateTimeOffsetValues, UtcNowIsNearTheSystemClock) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t now = DateTimeOffset::UtcNow().ToUnixTimeSeconds();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}
