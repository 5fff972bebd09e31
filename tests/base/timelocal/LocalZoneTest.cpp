#include <gtest/gtest.h>

#include "base/core/Exception.h"
#include "base/culture/DateTimeFormatter.h"
#include "base/text/Utf.h"
#include "base/time/TimeZoneInfo.h"
#include "base/time/TzifZone.h"
#include "tests/support/fixtures/ProcessSwitch.h"

using DotNet::TimeZoneInfo;
using namespace TimeConstants;

namespace {

DateTime BerlinClock(int y, int mo, int d, int h, int mi) {
    return DateTime::FromParts(y, mo, d, h, mi, 0, DateTimeKind::Unspecified);
}

}  // namespace

TEST(LocalTimeZone, ComesFromTheZoneThatTzNames) {
    if (!TestSwitch::Is("TZ", "Europe/Berlin")) GTEST_SKIP() << TestSwitch::Needs("TZ", "Europe/Berlin");
    const auto local = TimeZoneInfo::Local();
    EXPECT_EQ(local->Id(), "Europe/Berlin");
    ASSERT_NE(local->System(), nullptr);
    EXPECT_NE(local->System()->Zone(), nullptr);
    EXPECT_EQ(local->BaseUtcOffset.ticks, TicksPerHour);
    EXPECT_EQ(TimeZoneInfo::LocalBaseUtcOffset().ticks, TicksPerHour);
    EXPECT_EQ(TimeZoneInfo::LocalUtcOffsetOfLocalTime(BerlinClock(2024, 7, 1, 12, 0)).ticks, 2 * TicksPerHour);
    EXPECT_EQ(TimeZoneInfo::LocalUtcOffsetAt(DateTimeOffset::FromUnixTimeMilliseconds(1704067200000)).ticks,
              TicksPerHour);
}

TEST(LocalTimeZone, LocalDatesAndOffsets) {
    if (!TestSwitch::Is("TZ", "Europe/Berlin")) GTEST_SKIP() << TestSwitch::Needs("TZ", "Europe/Berlin");
    const DateTime summer(BerlinClock(2024, 7, 1, 12, 0).ticks, DateTimeKind::Local);
    // A local date must come with the local offset.
    EXPECT_NO_THROW(DateTimeOffset(summer, TimeSpan(2 * TicksPerHour)));
    try {
        DateTimeOffset(summer, TimeSpan(TicksPerHour));
        ADD_FAILURE() << "a wrong offset was accepted";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(),
                     "The UTC Offset of the local dateTime parameter does not match the offset argument. (Parameter "
                     "'offset')");
    }
    const DateTimeOffset utcNoon = DateTimeOffset::FromUnixTimeMilliseconds(1719835200000);  // 2024-07-01 12:00 UTC
    EXPECT_EQ(utcNoon.LocalDateTime(), DateTime(BerlinClock(2024, 7, 1, 14, 0).ticks, DateTimeKind::Local));
    // The clamp at the end of the range.
    EXPECT_EQ(DateTimeOffset::FromUtcTicks(MaxTicks).LocalDateTime().ticks, MaxTicks);
    EXPECT_EQ(DateTime(MaxTicks, DateTimeKind::Utc).ToLocalTime().ticks, MaxTicks);
    // The first instants of the range, one hour east of UTC, cannot be written with the offset.
    EXPECT_THROW(DateTimeOffset(DateTime(0, DateTimeKind::Local)), ArgumentOutOfRangeException);
}

TEST(LocalTimeZone, OffsetsInFormattedDates) {
    if (!TestSwitch::Is("TZ", "Europe/Berlin")) GTEST_SKIP() << TestSwitch::Needs("TZ", "Europe/Berlin");
    const auto& us = *DotNet::CultureInfo::GetCultureInfo(std::string_view("en-US"));
    const auto text = [&](const char16_t* format, DateTime date) {
        return Utf16ToUtf8(DotNet::DateTimeFormatter::Format(format, date, us));
    };
    const DateTime summer = BerlinClock(2024, 7, 1, 14, 0);
    EXPECT_EQ(text(u"yyyy z zz zzz", summer), "2024 +2 +02 +02:00");
    EXPECT_EQ(text(u"yyyy zzz", BerlinClock(2024, 1, 1, 14, 0)), "2024 +01:00");
    EXPECT_EQ(text(u"yyyy zzz", DateTime(summer.ticks, DateTimeKind::Utc)), "2024 +00:00");
    EXPECT_EQ(text(u"%K", DateTime(summer.ticks, DateTimeKind::Local)), "+02:00");
    EXPECT_EQ(text(u"o", DateTime(summer.ticks, DateTimeKind::Local)), "2024-07-01T14:00:00.0000000+02:00");
    // A time of day alone takes the offset in force now.
    const int64_t now = DateTimeOffset::Now().offsetMinutes;
    EXPECT_EQ(text(u"HH zzz", DateTime(TicksPerHour, DateTimeKind::Unspecified)),
              std::string("01 +0") + (now == 120 ? "2" : "1") + ":00");
    // "U" alone converts: to UTC, then the full pattern.
    EXPECT_EQ(text(u"U", summer), "Monday, July 1, 2024 12:00:00 PM");
    EXPECT_EQ(text(u"F", summer), "Monday, July 1, 2024 2:00:00 PM");
}
