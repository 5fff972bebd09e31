#include "base/time/TimeZoneInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "base/time/TzifZone.h"
#include "tests/base/time/TimeTestSupport.h"

using DotNet::AdjustmentRule;
using DotNet::TimeZoneInfo;
using DotNet::TransitionTime;
using TimeTest::Throws;
using namespace TimeConstants;

namespace {

std::shared_ptr<const TimeZoneInfo> Zone(const std::string& name) {
    auto system = TimeZoneInfo::SystemZone::Named(name);
    EXPECT_NE(system->Zone(), nullptr) << name << " is not in the zone database";
    return TimeZoneInfo::FromSystemZone(system);
}

DateTime ZoneClock(int y, int mo, int d, int h, int mi) {
    return DateTime::FromParts(y, mo, d, h, mi, 0, DateTimeKind::Unspecified);
}

DateTime ZoneUtc(int y, int mo, int d, int h, int mi) { return DateTime::FromParts(y, mo, d, h, mi, 0, DateTimeKind::Utc); }

int64_t Minutes(TimeSpan span) { return span.ticks / TicksPerMinute; }

struct LocalCase {
    const char* zone;
    DateTime clock;
    int64_t offsetMinutes;
    bool ambiguous;
    bool invalid;
};

}  // namespace

// Each zone around its changes: the skipped hour is invalid, the repeated one ambiguous,
// and both resolve to the standard side.
TEST(TimeZoneDatabase, LocalTimesAcrossDaylightSavingChanges) {
    const LocalCase cases[] = {
        {"America/New_York", ZoneClock(2024, 1, 15, 12, 0), -300, false, false},
        {"America/New_York", ZoneClock(2024, 7, 15, 12, 0), -240, false, false},
        {"America/New_York", ZoneClock(2024, 3, 10, 1, 59), -300, false, false},
        {"America/New_York", ZoneClock(2024, 3, 10, 2, 30), -300, false, true},
        {"America/New_York", ZoneClock(2024, 3, 10, 3, 0), -240, false, false},
        {"America/New_York", ZoneClock(2024, 11, 3, 0, 59), -240, false, false},
        {"America/New_York", ZoneClock(2024, 11, 3, 1, 30), -300, true, false},
        {"America/New_York", ZoneClock(2024, 11, 3, 2, 0), -300, false, false},
        {"Europe/Berlin", ZoneClock(2024, 3, 31, 2, 30), 60, false, true},
        {"Europe/Berlin", ZoneClock(2024, 10, 27, 2, 30), 60, true, false},
        {"Europe/Berlin", ZoneClock(2024, 6, 1, 0, 0), 120, false, false},
        // The south: daylight time over the new year.
        {"Australia/Sydney", ZoneClock(2024, 1, 10, 12, 0), 660, false, false},
        {"Australia/Sydney", ZoneClock(2024, 7, 10, 12, 0), 600, false, false},
        {"Australia/Sydney", ZoneClock(2024, 4, 7, 2, 30), 600, true, false},
        {"Australia/Sydney", ZoneClock(2024, 10, 6, 2, 30), 600, false, true},
        // Far beyond the last listed transition the footer's rule speaks.
        {"America/New_York", ZoneClock(2300, 7, 4, 12, 0), -240, false, false},
        {"America/New_York", ZoneClock(2300, 12, 25, 12, 0), -300, false, false},
        // Moscow's move from +4 to +3 in 2014 was no daylight change: the repeated hour is
        // not ambiguous, yet takes the offset before.
        {"Europe/Moscow", ZoneClock(2014, 10, 26, 1, 30), 240, false, false},
        // Dublin keeps its summer time as standard and winter as a negative saving.
        {"Europe/Dublin", ZoneClock(2024, 1, 10, 12, 0), 0, false, false},
        {"Europe/Dublin", ZoneClock(2024, 7, 10, 12, 0), 60, false, false},
        {"Europe/Dublin", ZoneClock(2024, 10, 27, 1, 30), 60, true, false},
    };
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.clock.Year()) + "-" + std::to_string(c.clock.Month()) +
                     "-" + std::to_string(c.clock.Day()) + " " + std::to_string(c.clock.TimeOfDay() / TicksPerMinute));
        const auto zone = Zone(c.zone);
        EXPECT_EQ(Minutes(zone->GetUtcOffset(c.clock)), c.offsetMinutes);
        EXPECT_EQ(zone->IsAmbiguousTime(c.clock), c.ambiguous);
        EXPECT_EQ(zone->IsInvalidTime(c.clock), c.invalid);
        // The kind Local reads the same clock time.
        const DateTime local(c.clock.ticks, DateTimeKind::Local);
        EXPECT_EQ(Minutes(zone->GetUtcOffset(local)), c.offsetMinutes);
        EXPECT_EQ(zone->IsInvalidTime(local), c.invalid);
    }
}

TEST(TimeZoneDatabase, InstantsOnEitherSideOfAChange) {
    const auto zone = Zone("America/New_York");
    // 2024-11-03 01:30 happens at 05:30 UTC (daylight) and again at 06:30 UTC.
    EXPECT_EQ(Minutes(zone->GetUtcOffset(ZoneUtc(2024, 11, 3, 5, 30))), -240);
    EXPECT_EQ(Minutes(zone->GetUtcOffset(ZoneUtc(2024, 11, 3, 6, 30))), -300);
    EXPECT_EQ(Minutes(zone->GetUtcOffset(DateTimeOffset(ZoneUtc(2024, 3, 10, 6, 59)))), -300);
    EXPECT_EQ(Minutes(zone->GetUtcOffset(DateTimeOffset(ZoneUtc(2024, 3, 10, 7, 0)))), -240);
    // A UTC date is never invalid; it is ambiguous when its clock time is.
    EXPECT_FALSE(zone->IsInvalidTime(ZoneUtc(2024, 3, 10, 7, 30)));
    EXPECT_TRUE(zone->IsAmbiguousTime(ZoneUtc(2024, 11, 3, 5, 30)));
    EXPECT_TRUE(zone->IsAmbiguousTime(ZoneUtc(2024, 11, 3, 6, 30)));
    EXPECT_FALSE(zone->IsAmbiguousTime(ZoneUtc(2024, 11, 3, 7, 30)));
}

TEST(TimeZoneDatabase, ZoneMadeLikeTheLocalOneNamesItselfAndKeepsTheStandardOffset) {
    const auto zone = Zone("Europe/Berlin");
    EXPECT_EQ(zone->Id(), "Europe/Berlin");
    EXPECT_EQ(zone->DisplayName(), "Europe/Berlin");
    EXPECT_EQ(zone->StandardName(), "Europe/Berlin");
    EXPECT_EQ(zone->DaylightName(), "Europe/Berlin");
    EXPECT_TRUE(zone->SupportsDaylightSavingTime());
    EXPECT_TRUE(zone->GetAdjustmentRules().empty());
    EXPECT_EQ(Minutes(zone->BaseUtcOffset), 60);
    EXPECT_EQ(Minutes(Zone("Europe/Dublin")->BaseUtcOffset), 60);
    EXPECT_EQ(Minutes(Zone("Asia/Kolkata")->BaseUtcOffset), 330);
    EXPECT_EQ(Minutes(Zone("UTC")->BaseUtcOffset), 0);
}

TEST(TimeZoneDatabase, SystemZoneAnswersOffsetsAndDaylightAtInstants) {
    const auto system = TimeZoneInfo::SystemZone::Named("Europe/Berlin");
    const int64_t summer = DateTimeOffset::ToUnixTimeSeconds(ZoneUtc(2024, 7, 1, 0, 0).ticks);
    const int64_t winter = DateTimeOffset::ToUnixTimeSeconds(ZoneUtc(2024, 1, 1, 0, 0).ticks);
    EXPECT_EQ(system->OffsetAt(summer).minutes, 120);
    EXPECT_TRUE(system->OffsetAt(summer).daylight);
    EXPECT_EQ(system->OffsetAt(winter).minutes, 60);
    EXPECT_FALSE(system->OffsetAt(winter).daylight);
    EXPECT_EQ(system->StandardOffset(summer), 60);
    const auto gap = system->AnalyseLocal(ZoneClock(2024, 3, 31, 2, 30).ticks);
    EXPECT_TRUE(gap.invalid);
    EXPECT_FALSE(gap.daylightBefore);
    EXPECT_TRUE(gap.daylightAfter);
    EXPECT_EQ(gap.offsetBefore, 60);
    EXPECT_EQ(gap.offsetAfter, 120);
}

TEST(TimeZoneDatabase, AnUnknownZoneFallsBackToTheLibraryAsLocal) {
    for (const char* name : {"No/Such_Zone", "../../etc/passwd", "/etc/localtime", ""}) {
        const auto system = TimeZoneInfo::SystemZone::Named(name);
        EXPECT_EQ(system->Zone(), nullptr) << name;
        EXPECT_EQ(system->Name(), "Local") << name;
    }
}

TEST(TimeZoneRules, ValidationMessagesInOrder) {
    using Rules = std::vector<std::shared_ptr<AdjustmentRule>>;
    EXPECT_TRUE(Throws<ArgumentException>([] { TimeZoneInfo("", TimeSpan(0), "", "", "", {}, false); },
                                          "The value cannot be an empty string. (Parameter 'id')"));
    EXPECT_TRUE(Throws<ArgumentOutOfRangeException>(
        [] { TimeZoneInfo("z", TimeSpan(14 * TicksPerHour + TicksPerMinute), "", "", "", {}, false); },
        "The TimeSpan parameter must be within plus or minus 14.0 hours. (Parameter 'baseUtcOffset')"));
    EXPECT_TRUE(Throws<ArgumentException>(
        [] { TimeZoneInfo("z", TimeSpan(30 * TicksPerSecond), "", "", "", {}, false); },
        "The TimeSpan parameter cannot be specified more precisely than whole minutes. (Parameter "
        "'baseUtcOffset')"));
    EXPECT_NO_THROW(TimeZoneInfo("z", TimeSpan(14 * TicksPerHour), "", "", "", {}, false));
    EXPECT_TRUE(Throws<DotNet::InvalidTimeZoneException>(
        [] { TimeZoneInfo("z", TimeSpan(0), "", "", "", Rules{nullptr}, false); },
        "The AdjustmentRule array cannot contain null elements."));

    auto rule = [](int startYear, int endYear, int64_t deltaHours) {
        auto r = std::make_shared<AdjustmentRule>();
        r->DateStart = DateTime::FromDate(startYear, 1, 1, DateTimeKind::Unspecified);
        r->DateEnd = DateTime::FromDate(endYear, 12, 31, DateTimeKind::Unspecified);
        r->DaylightDelta = TimeSpan(deltaHours * TicksPerHour);
        r->daylightTransitionStart = TransitionTime::Floating(2 * TicksPerHour, 3, 2, 0);
        r->daylightTransitionEnd = TransitionTime::Floating(2 * TicksPerHour, 11, 1, 0);
        return r;
    };
    EXPECT_TRUE(Throws<DotNet::InvalidTimeZoneException>(
        [&] { TimeZoneInfo("z", TimeSpan(13 * TicksPerHour), "", "", "", Rules{rule(2000, 2001, 2)}, false); },
        "The sum of the BaseUtcOffset and DaylightDelta properties must within plus or minus 14.0 hours."));
    EXPECT_TRUE(Throws<DotNet::InvalidTimeZoneException>(
        [&] { TimeZoneInfo("z", TimeSpan(0), "", "", "", Rules{rule(2000, 2005, 1), rule(2005, 2009, 1)}, false); },
        "The elements of the AdjustmentRule array must be in chronological order and must not overlap."));
    const TimeZoneInfo disabled("z", TimeSpan(0), "d", "s", "dl", Rules{rule(2000, 2005, 1)}, true);
    EXPECT_EQ(disabled.DaylightName(), "");
    EXPECT_FALSE(disabled.SupportsDaylightSavingTime());
    const TimeZoneInfo enabled("z", TimeSpan(0), "d", "s", "dl", Rules{rule(2000, 2005, 1)}, false);
    EXPECT_EQ(enabled.DaylightName(), "dl");
    EXPECT_TRUE(enabled.SupportsDaylightSavingTime());
}

namespace {

std::shared_ptr<const TimeZoneInfo> RuleZone(int64_t baseHours, TransitionTime start, TransitionTime end) {
    auto r = std::make_shared<AdjustmentRule>();
    r->DateStart = DateTime::FromDate(2007, 1, 1, DateTimeKind::Unspecified);
    r->DateEnd = DateTime::FromDate(9999, 12, 31, DateTimeKind::Unspecified);
    r->DaylightDelta = TimeSpan(TicksPerHour);
    r->daylightTransitionStart = start;
    r->daylightTransitionEnd = end;
    return std::make_shared<TimeZoneInfo>("rules", TimeSpan(baseHours * TicksPerHour), "", "", "",
                                          std::vector<std::shared_ptr<AdjustmentRule>>{r}, false);
}

}  // namespace

// A zone of rules agrees with the database zone it imitates.
TEST(TimeZoneRules, RulesOfTheUnitedStatesMatchTheDatabase) {
    const auto rules = RuleZone(-5, TransitionTime::Floating(2 * TicksPerHour, 3, 2, 0),
                                TransitionTime::Floating(2 * TicksPerHour, 11, 1, 0));
    const auto database = Zone("America/New_York");
    for (int month = 1; month <= 12; ++month) {
        const DateTime clock = ZoneClock(2024, month, 15, 12, 0);
        EXPECT_EQ(rules->GetUtcOffset(clock), database->GetUtcOffset(clock)) << month;
        const DateTime utc = ZoneUtc(2024, month, 15, 12, 0);
        EXPECT_EQ(rules->GetUtcOffset(utc), database->GetUtcOffset(utc)) << month;
    }
    EXPECT_TRUE(rules->IsInvalidTime(ZoneClock(2024, 3, 10, 2, 30)));
    EXPECT_FALSE(rules->IsInvalidTime(ZoneClock(2024, 3, 10, 3, 0)));
    EXPECT_TRUE(rules->IsAmbiguousTime(ZoneClock(2024, 11, 3, 1, 30)));
    EXPECT_FALSE(rules->IsAmbiguousTime(ZoneClock(2024, 11, 3, 2, 0)));
    EXPECT_EQ(Minutes(rules->GetUtcOffset(ZoneClock(2024, 11, 3, 1, 30))), -300);
    // An ambiguous time of kind Local counts as standard time too.
    EXPECT_EQ(Minutes(rules->GetUtcOffset(DateTime(ZoneClock(2024, 11, 3, 1, 30).ticks, DateTimeKind::Local))), -300);
    EXPECT_EQ(Minutes(rules->GetUtcOffset(ZoneUtc(2024, 11, 3, 5, 30))), -240);
    EXPECT_EQ(Minutes(rules->GetUtcOffset(ZoneUtc(2024, 11, 3, 6, 30))), -300);
    // Before the rule's first day there is no daylight time.
    EXPECT_EQ(Minutes(rules->GetUtcOffset(ZoneClock(2006, 7, 1, 12, 0))), -300);
}

TEST(TimeZoneRules, SouthernRulesWrapOverTheNewYear) {
    const auto rules = RuleZone(10, TransitionTime::Floating(2 * TicksPerHour, 10, 1, 0),
                                TransitionTime::Floating(3 * TicksPerHour, 4, 1, 0));
    const auto database = Zone("Australia/Sydney");
    for (int month = 1; month <= 12; ++month) {
        const DateTime clock = ZoneClock(2024, month, 20, 12, 0);
        EXPECT_EQ(rules->GetUtcOffset(clock), database->GetUtcOffset(clock)) << month;
        const DateTime utc = ZoneUtc(2024, month, 20, 12, 0);
        EXPECT_EQ(rules->GetUtcOffset(utc), database->GetUtcOffset(utc)) << month;
    }
    EXPECT_TRUE(rules->IsInvalidTime(ZoneClock(2024, 10, 6, 2, 30)));
    EXPECT_TRUE(rules->IsAmbiguousTime(ZoneClock(2024, 4, 7, 2, 30)));
}

TEST(TimeZoneRules, FixedDatesAreCutToTheMonth) {
    // Daylight time from 31 February (the month's last day) to 30 September.
    const auto rules = RuleZone(0, TransitionTime::Fixed(0, 2, 31), TransitionTime::Fixed(0, 9, 30));
    EXPECT_EQ(Minutes(rules->GetUtcOffset(ZoneClock(2024, 2, 28, 12, 0))), 0);
    EXPECT_EQ(Minutes(rules->GetUtcOffset(ZoneClock(2024, 2, 29, 12, 0))), 60);
    EXPECT_EQ(Minutes(rules->GetUtcOffset(ZoneClock(2023, 2, 28, 12, 0))), 60);
    EXPECT_EQ(Minutes(rules->GetUtcOffset(ZoneClock(2024, 9, 30, 12, 0))), 0);
}
