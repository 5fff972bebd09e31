#include <gtest/gtest.h>

#include "base/core/Exception.h"
#include "base/time/TimeZoneInfo.h"
#include "tests/support/fixtures/ProcessSwitch.h"

using DotNet::TimeZoneInfo;
using namespace TimeConstants;

namespace {

constexpr const char* kRule = "CET-1CEST,M3.5.0,M10.5.0/3";

bool HasFallbackZone() { return TestSwitch::Is("TZ", kRule); }

DateTime FallbackClock(int y, int mo, int d, int h, int mi) {
    return DateTime::FromParts(y, mo, d, h, mi, 0, DateTimeKind::Unspecified);
}

int64_t FallbackMinutes(TimeSpan span) { return span.ticks / TicksPerMinute; }

int64_t SecondsOf(int y, int mo, int d) {
    return DateTimeOffset::ToUnixTimeSeconds(DateTime::FromDate(y, mo, d, DateTimeKind::Utc).ticks);
}

}  // namespace

TEST(TimeZoneFallback, LocalZoneWorksFromTheLibraryAsLocal) {
    if (!HasFallbackZone()) GTEST_SKIP() << TestSwitch::Needs("TZ", kRule);
    const auto local = TimeZoneInfo::Local();
    ASSERT_NE(local->System(), nullptr);
    EXPECT_EQ(local->System()->Zone(), nullptr);
    EXPECT_EQ(local->Id(), "Local");
    EXPECT_EQ(local->StandardName(), "Local");
    EXPECT_TRUE(local->SupportsDaylightSavingTime());
    // Whatever the season now, the standard offset is found by stepping out of daylight time.
    EXPECT_EQ(FallbackMinutes(local->BaseUtcOffset), 60);
    EXPECT_EQ(TimeZoneInfo::Local(), local);
}

TEST(TimeZoneFallback, OffsetsAndDaylightComeFromTheLibrary) {
    if (!HasFallbackZone()) GTEST_SKIP() << TestSwitch::Needs("TZ", kRule);
    const TimeZoneInfo::SystemZone& system = *TimeZoneInfo::Local()->System();
    EXPECT_EQ(system.OffsetAt(SecondsOf(2024, 7, 1)).minutes, 120);
    EXPECT_TRUE(system.OffsetAt(SecondsOf(2024, 7, 1)).daylight);
    EXPECT_EQ(system.OffsetAt(SecondsOf(2024, 1, 1)).minutes, 60);
    EXPECT_FALSE(system.OffsetAt(SecondsOf(2024, 1, 1)).daylight);
    // From a summer instant the search steps back whole months to winter.
    EXPECT_EQ(system.StandardOffset(SecondsOf(2024, 8, 15)), 60);
    EXPECT_EQ(system.StandardOffset(SecondsOf(2024, 2, 15)), 60);
}

TEST(TimeZoneFallback, SkippedAndRepeatedHoursAsWithTheDatabase) {
    if (!HasFallbackZone()) GTEST_SKIP() << TestSwitch::Needs("TZ", kRule);
    const auto local = TimeZoneInfo::Local();
    EXPECT_TRUE(local->IsInvalidTime(FallbackClock(2024, 3, 31, 2, 30)));
    EXPECT_EQ(FallbackMinutes(local->GetUtcOffset(FallbackClock(2024, 3, 31, 2, 30))), 60);
    EXPECT_TRUE(local->IsAmbiguousTime(FallbackClock(2024, 10, 27, 2, 30)));
    EXPECT_EQ(FallbackMinutes(local->GetUtcOffset(FallbackClock(2024, 10, 27, 2, 30))), 60);
    EXPECT_FALSE(local->IsAmbiguousTime(FallbackClock(2024, 10, 27, 3, 30)));
    EXPECT_EQ(FallbackMinutes(local->GetUtcOffset(FallbackClock(2024, 7, 1, 12, 0))), 120);
}

TEST(TimeZoneFallback, DatesConvertThroughTheLocalZone) {
    if (!HasFallbackZone()) GTEST_SKIP() << TestSwitch::Needs("TZ", kRule);
    const DateTimeOffset summer(FallbackClock(2024, 7, 1, 12, 0));
    EXPECT_EQ(summer.offsetMinutes, 120);
    EXPECT_EQ(summer.utcTicks, DateTime::FromParts(2024, 7, 1, 10, 0, 0, DateTimeKind::Utc).ticks);
    // An unspecified date is read as UTC by ToLocalTime.
    const DateTime local = FallbackClock(2024, 1, 1, 12, 0).ToLocalTime();
    EXPECT_EQ(local.kind, DateTimeKind::Local);
    EXPECT_EQ(local.ticks, FallbackClock(2024, 1, 1, 13, 0).ticks);
    EXPECT_THROW(DateTimeOffset(DateTime(local.ticks, DateTimeKind::Local), TimeSpan(0)), ArgumentException);
    const DateTimeOffset now = DateTimeOffset::Now();
    EXPECT_EQ(now.Offset(), TimeZoneInfo::Local()->GetUtcOffset(DateTimeOffset::FromUtcTicks(now.utcTicks)));
}
