#include "base/time/DateTime.h"

#include <cmath>
#include <ctime>
#include <string>

#include "base/core/Exception.h"
#include "base/time/TimeZoneInfo.h"

using namespace TimeConstants;

namespace {

constexpr int32_t kDaysToMonthCommon[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int32_t kDaysToMonthLeap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Counts compare as unsigned so that every negative value is out of range too.
bool OutsideTicks(int64_t ticks) { return static_cast<uint64_t>(ticks) > static_cast<uint64_t>(MaxTicks); }

// Truncation towards zero with saturation; NaN becomes 0.
int64_t SaturatingInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

int64_t WrappingSubtract(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

int64_t ClampTicks(int64_t ticks) { return ticks < 0 ? 0 : ticks > MaxTicks ? MaxTicks : ticks; }

// Leap by a rule that needs no range check (the callers have checked the year).
bool LeapUnchecked(int32_t year) { return year % 4 == 0 && (year % 16 == 0 || year % 25 != 0); }

}  // namespace

// ---- TimeSpan ----

void TimeSpan::Add(int64_t value) {
    int64_t sum = 0;
    if (__builtin_add_overflow(ticks, value, &sum)) throw OverflowException(TimeText::SpanOverflow);
    ticks = sum;
}

TimeSpan TimeSpan::FromMinutes(int64_t minutes) {
    if (minutes < -15372286728 || minutes > 15372286728) throw ArgumentOutOfRangeException(TimeText::SpanOverflow);
    return TimeSpan(minutes * TicksPerMinute);
}

// ---- DateTime ----

DateTime::DateTime(int64_t t, DateTimeKind k) : DateTime(t, static_cast<int32_t>(k)) {}

DateTime::DateTime(int64_t t, int32_t k) {
    if (OutsideTicks(t)) throw ArgumentOutOfRangeException(TimeText::TicksRange);
    if (static_cast<uint32_t>(k) > 2) throw ArgumentException(TimeText::InvalidKind);
    ticks = t;
    kind = static_cast<DateTimeKind>(k);
}

DateTime DateTime::FromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second, DateTimeKind kind) {
    if (static_cast<uint32_t>(kind) > 2) throw ArgumentException(TimeText::InvalidKind);
    if (static_cast<uint32_t>(hour) >= 24 || static_cast<uint32_t>(minute) >= 60 ||
        static_cast<uint32_t>(second) >= 60)
        throw ArgumentOutOfRangeException(TimeText::BadTime);
    const int64_t t = DateToTicks(year, month, day) + (int64_t{hour} * 3600 + minute * 60 + second) * TicksPerSecond;
    return DateTime(t, kind, Unchecked{});
}

DateTime DateTime::FromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second, int32_t millisecond, DateTimeKind kind) {
    DateTime value = FromParts(year, month, day, hour, minute, second, kind);
    if (static_cast<uint32_t>(millisecond) >= 1000) throw ArgumentOutOfRangeException(TimeText::Millisecond);
    value.ticks += int64_t{millisecond} * TicksPerMillisecond;
    return value;
}

DateTime DateTime::FromDate(int32_t year, int32_t month, int32_t day, DateTimeKind kind) {
    return DateTime(DateToTicks(year, month, day), kind);
}

int64_t DateTime::DateToTicks(int32_t year, int32_t month, int32_t day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day <= 0)
        throw ArgumentOutOfRangeException(TimeText::BadDate);
    const int32_t* table = LeapUnchecked(year) ? kDaysToMonthLeap : kDaysToMonthCommon;
    if (day > table[month] - table[month - 1]) throw ArgumentOutOfRangeException(TimeText::BadDate);
    const int64_t y = year - 1;
    const int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + table[month - 1] + day - 1;
    return days * TicksPerDay;
}

bool DateTime::IsLeapYear(int32_t year) {
    if (year < 1 || year > 9999) throw ArgumentOutOfRangeException(TimeText::Year);
    return LeapUnchecked(year);
}

int32_t DateTime::DaysInMonth(int32_t year, int32_t month) {
    if (month < 1 || month > 12) throw ArgumentOutOfRangeException(TimeText::Month);
    const int32_t* table = IsLeapYear(year) ? kDaysToMonthLeap : kDaysToMonthCommon;
    return table[month] - table[month - 1];
}

DateTime DateTime::UtcNow() { return DateTime(DateTimeOffset::UtcNow().utcTicks, DateTimeKind::Utc, Unchecked{}); }

void DateTime::GetDate(int32_t& year, int32_t& month, int32_t& day) const noexcept {
    int64_t n = ticks / TicksPerDay;
    const int64_t y400 = n / 146097;
    n %= 146097;
    int64_t y100 = n / 36524;
    if (y100 == 4) y100 = 3;
    n -= y100 * 36524;
    const int64_t y4 = n / 1461;
    n %= 1461;
    int64_t y1 = n / 365;
    if (y1 == 4) y1 = 3;
    n -= y1 * 365;
    year = static_cast<int32_t>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    const bool leap = y1 == 3 && (y4 != 24 || y100 == 3);
    const int32_t* table = leap ? kDaysToMonthLeap : kDaysToMonthCommon;
    int32_t index = static_cast<int32_t>(n >> 5) + 1;
    while (n >= table[index]) ++index;
    month = index;
    day = static_cast<int32_t>(n - table[index - 1] + 1);
}

int32_t DateTime::Year() const noexcept {
    int32_t y, m, d;
    GetDate(y, m, d);
    return y;
}

int32_t DateTime::Month() const noexcept {
    int32_t y, m, d;
    GetDate(y, m, d);
    return m;
}

int32_t DateTime::Day() const noexcept {
    int32_t y, m, d;
    GetDate(y, m, d);
    return d;
}

int32_t DateTime::DayOfWeek() const noexcept { return static_cast<int32_t>((ticks / TicksPerDay + 1) % 7); }

DateTime DateTime::AddTicks(int64_t value) const {
    const int64_t sum = static_cast<int64_t>(static_cast<uint64_t>(ticks) + static_cast<uint64_t>(value));
    if (OutsideTicks(sum)) throw ArgumentOutOfRangeException(TimeText::AddResult);
    return DateTime(sum, kind, Unchecked{});
}

DateTime DateTime::Add(double value, int64_t limit, int64_t ticksPerUnit) const {
    if (std::fabs(value) > static_cast<double>(limit)) throw ArgumentOutOfRangeException(TimeText::AddValue);
    const int64_t whole = SaturatingInt64(std::trunc(value));
    const int64_t fraction = SaturatingInt64((value - static_cast<double>(whole)) * static_cast<double>(ticksPerUnit));
    return AddTicks(fraction + ticksPerUnit * whole);
}

DateTime DateTime::AddMilliseconds(double value) const { return Add(value, MaxMilliseconds, TicksPerMillisecond); }

DateTime DateTime::AddDays(double value) const { return Add(value, MaxDays, TicksPerDay); }

DateTime DateTime::AddYears(int32_t years) const {
    if (years < -10000 || years > 10000) throw ArgumentOutOfRangeException(TimeText::Years);
    int32_t year, month, day;
    GetDate(year, month, day);
    year += years;
    if (year < 1 || year > 9999) throw ArgumentOutOfRangeException(TimeText::AddResult);
    if (month == 2 && day == 29 && !LeapUnchecked(year)) day = 28;
    return DateTime(DateToTicks(year, month, day) + ticks % TicksPerDay, kind, Unchecked{});
}

DateTime DateTime::ToLocalTime() const {
    if (kind == DateTimeKind::Local) return *this;
    return DateTimeOffset::FromUtcTicks(ticks, 0).LocalDateTime();
}

// ---- DateTimeOffset ----

int16_t DateTimeOffset::ValidateOffset(TimeSpan offset) {
    if (offset.ticks % TicksPerMinute != 0) throw ArgumentException(TimeText::OffsetMinutes);
    const int64_t minutes = offset.ticks / TicksPerMinute;
    if (minutes < -840 || minutes > 840) throw ArgumentOutOfRangeException(TimeText::OffsetRange);
    return static_cast<int16_t>(minutes);
}

int64_t DateTimeOffset::ValidateDate(int64_t clockTicks, TimeSpan offset) {
    const int64_t utc = WrappingSubtract(clockTicks, offset.ticks);
    if (OutsideTicks(utc)) throw ArgumentOutOfRangeException(TimeText::OffsetDate);
    return utc;
}

DateTimeOffset::DateTimeOffset(int64_t clockTicks, TimeSpan offset) {
    const int16_t minutes = ValidateOffset(offset);
    if (OutsideTicks(clockTicks)) throw ArgumentOutOfRangeException(TimeText::TicksRange);
    utcTicks = ValidateDate(clockTicks, offset);
    offsetMinutes = minutes;
}

DateTimeOffset::DateTimeOffset(DateTime date) {
    if (date.kind == DateTimeKind::Utc) {
        utcTicks = date.ticks;
        offsetMinutes = 0;
        return;
    }
    const TimeSpan offset = DotNet::TimeZoneInfo::Local()->GetUtcOffset(date);
    const int16_t minutes = ValidateOffset(offset);
    utcTicks = ValidateDate(date.ticks, offset);
    offsetMinutes = minutes;
}

DateTimeOffset::DateTimeOffset(DateTime date, TimeSpan offset) {
    if (date.kind == DateTimeKind::Local) {
        if (!(DotNet::TimeZoneInfo::Local()->GetUtcOffset(date) == offset))
            throw ArgumentException(TimeText::LocalOffsetMismatch);
    } else if (date.kind == DateTimeKind::Utc && offset.ticks != 0) {
        throw ArgumentException(TimeText::UtcOffsetNotZero);
    }
    const int16_t minutes = ValidateOffset(offset);
    utcTicks = ValidateDate(date.ticks, offset);
    offsetMinutes = minutes;
}

DateTimeOffset DateTimeOffset::UtcNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t sinceEpoch = static_cast<int64_t>(now.tv_sec) * TicksPerSecond + now.tv_nsec / 100;
    return FromUtcTicks(ClampTicks(sinceEpoch + UnixEpochTicks), 0);
}

DateTimeOffset DateTimeOffset::Now() {
    const DateTimeOffset utc = UtcNow();
    const TimeSpan offset = DotNet::TimeZoneInfo::Local()->GetUtcOffset(utc);
    const int64_t clock = ClampTicks(utc.utcTicks + offset.ticks);
    return DateTimeOffset(clock, offset);
}

DateTimeOffset DateTimeOffset::FromUnixTimeMilliseconds(int64_t milliseconds) {
    constexpr int64_t kMin = -62135596800000;
    constexpr int64_t kMax = 253402300799999;
    if (milliseconds < kMin || milliseconds > kMax)
        throw ArgumentOutOfRangeException("Valid values are between " + std::to_string(kMin) + " and " +
                                          std::to_string(kMax) + ", inclusive. (Parameter 'milliseconds')");
    return DateTimeOffset(milliseconds * TicksPerMillisecond + UnixEpochTicks, TimeSpan(0));
}

DateTime DateTimeOffset::UtcDateTime() const { return DateTime(utcTicks, DateTimeKind::Utc); }

DateTime DateTimeOffset::ClockDateTime() const {
    const int64_t clock = utcTicks + int64_t{offsetMinutes} * TicksPerMinute;
    return DateTime(clock, DateTimeKind::Unspecified);
}

DateTime DateTimeOffset::LocalDateTime() const {
    const TimeSpan offset = DotNet::TimeZoneInfo::Local()->GetUtcOffset(DateTime(utcTicks, DateTimeKind::Utc));
    return DateTime(ClampTicks(utcTicks + offset.ticks), DateTimeKind::Local);
}

int64_t DateTimeOffset::ToUnixTimeMilliseconds() const noexcept {
    return utcTicks / TicksPerMillisecond - UnixEpochMilliseconds;
}

int64_t DateTimeOffset::ToUnixTimeSeconds(int64_t ticks) noexcept {
    const int64_t since = ticks - UnixEpochTicks;
    int64_t seconds = since / TicksPerSecond;
    if (since % TicksPerSecond < 0) --seconds;
    return seconds;
}
