#pragma once
// The base library's time values: `DateTime` (a point on the proleptic Gregorian
// calendar with a kind), `TimeSpan` (a signed duration) and `DateTimeOffset` (an instant
// with the offset of the clock that observed it). All count ticks of 100 ns; they are
// plain values, and every operation that would leave the representable range throws
// one of the shared exception classes with the class library's fixed message, since
// both script machines pass those texts on to scripts.

#include <cstdint>
#include <string>
#include <string_view>

namespace DotNet {
class CultureInfo;
}

enum class DateTimeKind : int32_t { Unspecified = 0, Utc = 1, Local = 2 };

namespace TimeConstants {
inline constexpr int64_t TicksPerMillisecond = 10000;
inline constexpr int64_t TicksPerSecond = 10000000;
inline constexpr int64_t TicksPerMinute = 600000000;
inline constexpr int64_t TicksPerHour = 36000000000;
inline constexpr int64_t TicksPerDay = 864000000000;
// 9999-12-31 23:59:59.9999999
inline constexpr int64_t MaxTicks = 3155378975999999999;
inline constexpr int64_t UnixEpochTicks = 621355968000000000;
inline constexpr int64_t UnixEpochMilliseconds = 62135596800000;
inline constexpr int64_t MaxMilliseconds = 315537897599999;
inline constexpr int64_t MaxDays = 3652058;
}  // namespace TimeConstants

namespace TimeText {
inline constexpr const char* TicksRange =
    "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks. (Parameter 'ticks')";
inline constexpr const char* InvalidKind = "Invalid DateTimeKind value. (Parameter 'kind')";
inline constexpr const char* BadTime = "Hour, Minute, and Second parameters describe an un-representable DateTime.";
inline constexpr const char* BadDate = "Year, Month, and Day parameters describe an un-representable DateTime.";
inline constexpr const char* Millisecond = "Valid values are between 0 and 999, inclusive. (Parameter 'millisecond')";
inline constexpr const char* Year = "Year must be between 1 and 9999. (Parameter 'year')";
inline constexpr const char* Month = "Month must be between one and twelve. (Parameter 'month')";
inline constexpr const char* AddResult =
    "The added or subtracted value results in an un-representable DateTime. (Parameter 'value')";
inline constexpr const char* AddValue = "Value to add was out of range. (Parameter 'value')";
inline constexpr const char* Years = "Years value must be between +/-10000. (Parameter 'years')";
inline constexpr const char* SpanOverflow = "TimeSpan overflowed because the duration is too long.";
inline constexpr const char* OffsetMinutes = "Offset must be specified in whole minutes. (Parameter 'offset')";
inline constexpr const char* OffsetRange = "Offset must be within plus or minus 14 hours. (Parameter 'offset')";
inline constexpr const char* OffsetDate =
    "The UTC time represented when the offset is applied must be between year 0 and 10,000. (Parameter 'offset')";
inline constexpr const char* LocalOffsetMismatch =
    "The UTC Offset of the local dateTime parameter does not match the offset argument. (Parameter 'offset')";
inline constexpr const char* UtcOffsetNotZero =
    "The UTC Offset for Utc DateTime instances must be 0. (Parameter 'offset')";
}  // namespace TimeText

struct TimeSpan {
    int64_t ticks = 0;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(int64_t t) : ticks(t) {}

    // Adds in place; a 64-bit overflow throws OverflowException.
    void Add(int64_t value);
    // Whole minutes, within the range whose ticks fit 64 bits (ArgumentOutOfRangeException).
    static TimeSpan FromMinutes(int64_t minutes);

    constexpr int64_t Ticks() const noexcept { return ticks; }
    friend constexpr bool operator==(TimeSpan a, TimeSpan b) noexcept { return a.ticks == b.ticks; }
};

struct DateTime {
    int64_t ticks = 0;
    DateTimeKind kind = DateTimeKind::Unspecified;

    constexpr DateTime() = default;
    // Checks the tick range first, then the kind.
    DateTime(int64_t ticks, DateTimeKind kind);
    DateTime(int64_t ticks, int32_t kind);

    static DateTime FromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                              int32_t second, DateTimeKind kind);
    static DateTime FromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                              int32_t second, int32_t millisecond, DateTimeKind kind);
    static DateTime FromPartsWithMilliseconds(int32_t year, int32_t month, int32_t day, int32_t hour,
                                              int32_t minute, int32_t second, int32_t millisecond,
                                              DateTimeKind kind) {
        return FromParts(year, month, day, hour, minute, second, millisecond, kind);
    }
    static DateTime FromDate(int32_t year, int32_t month, int32_t day, DateTimeKind kind);
    static int64_t DateToTicks(int32_t year, int32_t month, int32_t day);
    static bool IsLeapYear(int32_t year);
    static int32_t DaysInMonth(int32_t year, int32_t month);
    // The current UTC time, kind Utc.
    static DateTime UtcNow();

    int32_t Year() const noexcept;
    int32_t Month() const noexcept;
    int32_t Day() const noexcept;
    void GetDate(int32_t& year, int32_t& month, int32_t& day) const noexcept;
    // 0 is Sunday.
    int32_t DayOfWeek() const noexcept;
    int64_t TimeOfDay() const noexcept { return ticks % TimeConstants::TicksPerDay; }

    DateTime AddTicks(int64_t value) const;
    // Adds value units of ticksPerUnit ticks without rounding; |value| above limit throws.
    DateTime Add(double value, int64_t limit, int64_t ticksPerUnit) const;
    DateTime AddMilliseconds(double value) const;
    DateTime AddDays(double value) const;
    DateTime AddYears(int32_t years) const;
    DateTime ToLocalTime() const;
    // The date as text by a standard or custom format (DateTimeFormatter::Format).
    std::u16string ToString(std::u16string_view format, const DotNet::CultureInfo& culture) const;

    constexpr int64_t Ticks() const noexcept { return ticks; }
    constexpr DateTimeKind Kind() const noexcept { return kind; }
    friend constexpr bool operator==(DateTime a, DateTime b) noexcept {
        return a.ticks == b.ticks && a.kind == b.kind;
    }

private:
    struct Unchecked {};
    constexpr DateTime(int64_t t, DateTimeKind k, Unchecked) : ticks(t), kind(k) {}
};

struct DateTimeOffset {
    int64_t utcTicks = 0;
    int16_t offsetMinutes = 0;

    constexpr DateTimeOffset() = default;
    // From clock ticks and an offset in ticks.
    DateTimeOffset(int64_t clockTicks, TimeSpan offset);
    // The offset is 0 for a Utc date, else the local zone's offset for it.
    explicit DateTimeOffset(DateTime date);
    DateTimeOffset(DateTime date, TimeSpan offset);

    static int16_t ValidateOffset(TimeSpan offset);
    static int64_t ValidateDate(int64_t clockTicks, TimeSpan offset);

    static DateTimeOffset UtcNow();
    static DateTimeOffset Now();
    static DateTimeOffset FromUnixTimeMilliseconds(int64_t milliseconds);
    // Built from trusted parts: utcTicks within the date range, offset within ±840.
    static constexpr DateTimeOffset FromUtcTicks(int64_t utcTicks, int16_t offsetMinutes = 0) {
        DateTimeOffset value;
        value.utcTicks = utcTicks;
        value.offsetMinutes = offsetMinutes;
        return value;
    }

    TimeSpan Offset() const noexcept { return TimeSpan(int64_t{offsetMinutes} * TimeConstants::TicksPerMinute); }
    DateTime UtcDateTime() const;
    // The observer's clock time, kind Unspecified.
    DateTime ClockDateTime() const;
    // The instant in the local zone, kind Local, clamped to the date range.
    DateTime LocalDateTime() const;
    DateTime ToLocalDateTime() const { return LocalDateTime(); }
    int64_t ToUnixTimeMilliseconds() const noexcept;
    // Floor division; takes the UTC ticks of either type.
    static int64_t ToUnixTimeSeconds(int64_t ticks) noexcept;
    int64_t ToUnixTimeSeconds() const noexcept { return ToUnixTimeSeconds(utcTicks); }

    friend constexpr bool operator==(DateTimeOffset a, DateTimeOffset b) noexcept {
        return a.utcTicks == b.utcTicks && a.offsetMinutes == b.offsetMinutes;
    }
};
