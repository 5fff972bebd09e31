#include "input/PlayerClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "input/SwfRecordSession.h"
#include "tests/support/fixtures/ProcessSwitch.h"

using namespace TimeConstants;

namespace {

// Ends the session whatever a test left behind.
struct SessionGuard {
    ~SessionGuard() { SwfRecordSession::Stop(); }
};

}  // namespace

TEST(PlayerClockTime, WithoutARecordTheClockKeepsItsFraction) {
    ASSERT_EQ(SwfRecordSession::GetMode(), 0);
    // Two readings a few microseconds apart: both near the system clock, not rounded.
    bool sawFraction = false;
    double previous = PlayerClock::NowMilliseconds();
    for (int i = 0; i < 50 && !sawFraction; ++i) {
        const double now = PlayerClock::NowMilliseconds();
        EXPECT_GE(now, previous);
        EXPECT_LT(now - previous, 1000.0);
        sawFraction = now != std::floor(now);
        previous = now;
    }
    EXPECT_TRUE(sawFraction);
    EXPECT_NEAR(PlayerClock::NowMilliseconds() / 1000.0, static_cast<double>(std::time(nullptr)), 2.0);
    EXPECT_EQ(PlayerClock::UtcNow().offsetMinutes, 0);
}

TEST(PlayerClockTime, ARecordedSequenceOfDatesReplaysExactly) {
    SessionGuard guard;
    SwfRecordSession::StartRecording();
    std::vector<double> seen;
    for (int i = 0; i < 5; ++i) {
        seen.push_back(PlayerClock::NowMilliseconds());
        EXPECT_EQ(seen.back(), std::floor(seen.back())) << "recorded dates are whole milliseconds";
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    SwfRecord record = SwfRecordSession::Stop();
    ASSERT_FALSE(record.dates.empty());

    SwfRecordSession::StartReplay(record);
    // The replay sees the recorded dates, not today's, whatever time it runs at.
    for (double expected : seen) EXPECT_EQ(PlayerClock::NowMilliseconds(), expected);
    EXPECT_FALSE(SwfRecordSession::HasLeftRecording());
    // One more reading than recorded: the last date again, and the replay has diverged.
    EXPECT_EQ(PlayerClock::NowMilliseconds(), seen.back());
    EXPECT_TRUE(SwfRecordSession::HasLeftRecording());
    EXPECT_EQ(SwfRecordSession::LeftRecordingReason(), "the date was read more often than when recorded");
}

TEST(PlayerClockTime, ReplayWithoutDatesGivesTheLiveDate) {
    SessionGuard guard;
    SwfRecordSession::StartReplay(SwfRecord{});
    const double live = static_cast<double>(std::time(nullptr)) * 1000.0;
    EXPECT_NEAR(PlayerClock::NowMilliseconds(), live, 2000.0);
    EXPECT_EQ(SwfRecordSession::LeftRecordingReason(), "the date was read more often than when recorded");
}

TEST(PlayerClockTime, DamagedDatesStayInsideTheDateRange) {
    SessionGuard guard;
    SwfRecord record;
    // A difference far beyond the year 9999, as a damaged record could hold.
    record.dates = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    SwfRecordSession::StartReplay(record);
    const DateTimeOffset now = PlayerClock::UtcNow();
    EXPECT_GE(now.utcTicks, 0);
    EXPECT_LE(now.utcTicks, MaxTicks);
}

TEST(PlayerClockTime, OtherThreadsPassThroughAnActiveRecording) {
    SessionGuard guard;
    SwfRecordSession::StartRecording();
    double other = 0;
    std::thread([&] { other = PlayerClock::NowMilliseconds(); }).join();
    EXPECT_TRUE(SwfRecordSession::Stop().dates.empty());
    EXPECT_GT(other, 0.0);
}

TEST(PlayerClockZone, BaseOffsetStaysStandardAllYear) {
    if (!TestSwitch::Is("TZ", "Europe/Berlin")) GTEST_SKIP() << TestSwitch::Needs("TZ", "Europe/Berlin");
    EXPECT_EQ(PlayerClock::LocalBaseUtcOffset().ticks, TicksPerHour);
    const DateTime summer = DateTime::FromParts(2024, 7, 1, 12, 0, 0, DateTimeKind::Unspecified);
    const DateTime winter = DateTime::FromParts(2024, 1, 1, 12, 0, 0, DateTimeKind::Unspecified);
    EXPECT_EQ(PlayerClock::UtcOffsetOf(summer).ticks, 2 * TicksPerHour);
    EXPECT_EQ(PlayerClock::UtcOffsetOf(winter).ticks, TicksPerHour);
    EXPECT_EQ(PlayerClock::UtcOffsetAt(DateTimeOffset::FromUnixTimeMilliseconds(1719835200000)).ticks,
              2 * TicksPerHour);
    EXPECT_TRUE(PlayerClock::IsInvalidLocalTime(DateTime::FromParts(2024, 3, 31, 2, 30, 0, DateTimeKind::Unspecified)));
    EXPECT_TRUE(
        PlayerClock::IsAmbiguousLocalTime(DateTime::FromParts(2024, 10, 27, 2, 30, 0, DateTimeKind::Unspecified)));
    EXPECT_FALSE(PlayerClock::IsInvalidLocalTime(summer));
}

TEST(PlayerClockTime, RecordedDatesMayGoBackwards) {
    SessionGuard guard;
    SwfRecordSession::StartRecording();
    const int64_t readings[] = {17096476291234567, 17096476291230000, 5, 17096476291239999};
    std::vector<int64_t> given;
    for (int64_t ticks : readings) given.push_back(SwfRecordSession::RecordDateTicks(ticks));
    // Whole milliseconds, rounded down.
    EXPECT_EQ(given, (std::vector<int64_t>{17096476291230000, 17096476291230000, 0, 17096476291230000}));
    SwfRecordSession::StartReplay(SwfRecordSession::Stop());
    for (int64_t expected : given) EXPECT_EQ(SwfRecordSession::RecordDateTicks(123), expected);
    EXPECT_EQ(SwfRecordSession::GetMode(), 2);
}
