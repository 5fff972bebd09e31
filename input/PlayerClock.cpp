#include "input/PlayerClock.h"

#include "base/time/TimeZoneInfo.h"
#include "input/SwfRecordSession.h"

DateTimeOffset PlayerClock::UtcNow() {
    const DateTimeOffset now = DateTimeOffset::UtcNow();
    if (SwfRecordSession::GetMode() == 0) return now;
    int64_t ticks = SwfRecordSession::RecordDateTicks(now.utcTicks);
    // A damaged record must not make a date outside the range.
    if (ticks < 0 || ticks > TimeConstants::MaxTicks) ticks = now.utcTicks;
    return DateTimeOffset::FromUtcTicks(ticks, 0);
}

double PlayerClock::NowMilliseconds() {
    return static_cast<double>(UtcNow().utcTicks - TimeConstants::UnixEpochTicks) /
           static_cast<double>(TimeConstants::TicksPerMillisecond);
}

TimeSpan PlayerClock::LocalBaseUtcOffset() { return DotNet::TimeZoneInfo::Local()->BaseUtcOffset; }

TimeSpan PlayerClock::UtcOffsetOf(DateTime date) { return DotNet::TimeZoneInfo::Local()->GetUtcOffset(date); }

TimeSpan PlayerClock::UtcOffsetAt(DateTimeOffset instant) {
    return DotNet::TimeZoneInfo::Local()->GetUtcOffset(instant);
}

bool PlayerClock::IsAmbiguousLocalTime(DateTime date) { return DotNet::TimeZoneInfo::Local()->IsAmbiguousTime(date); }

bool PlayerClock::IsInvalidLocalTime(DateTime date) { return DotNet::TimeZoneInfo::Local()->IsInvalidTime(date); }
