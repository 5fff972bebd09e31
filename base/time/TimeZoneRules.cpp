// Adjustment-rule evaluation of zones that have no system zone: which rule covers a
// date, when daylight time begins and ends in a year, and what that makes of a local or
// a UTC time. Times are handled as tick counts clamped to the date range, so that no
// boundary arithmetic here can throw.

#include <algorithm>

#include "base/core/Exception.h"
#include "base/time/TimeZoneInfo.h"

namespace DotNet {

using namespace TimeConstants;

namespace {

int64_t Clamp(int64_t ticks) { return ticks < 0 ? 0 : ticks > MaxTicks ? MaxTicks : ticks; }

int32_t YearOf(int64_t ticks) { return DateTime(Clamp(ticks), DateTimeKind::Unspecified).Year(); }

// 1 January of the year, 00:00; past 9999 the last tick of the range.
int64_t NewYear(int32_t year) {
    if (year > 9999) return MaxTicks;
    if (year < 1) return 0;
    return DateTime::DateToTicks(year, 1, 1);
}

// The same clock time moved into another year, as AddYears moves it; unchanged when the
// move would leave the range.
int64_t MoveToYear(int64_t ticks, int32_t year) {
    const DateTime value(Clamp(ticks), DateTimeKind::Unspecified);
    const int32_t years = year - value.Year();
    if (years == 0) return ticks;
    try {
        return value.AddYears(years).ticks;
    } catch (const ArgumentOutOfRangeException&) {
        return ticks;
    }
}

int64_t TransitionTicks(int32_t year, const TransitionTime& t) {
    const int64_t timeOfDay = t.timeOfDay.ticks % TicksPerDay;
    const int32_t month = t.month < 1 || t.month > 12 ? 1 : t.month;
    if (t.isFixedDate) {
        int32_t day = t.day < 1 ? 1 : t.day;
        if (day > 28) day = std::min(day, DateTime::DaysInMonth(year, month));
        return DateTime::DateToTicks(year, month, day) + timeOfDay;
    }
    if (t.week <= 4) {
        const int64_t first = DateTime::DateToTicks(year, month, 1);
        const int32_t weekday = DateTime(first, DateTimeKind::Unspecified).DayOfWeek();
        int32_t delta = t.dayOfWeek - weekday;
        if (delta < 0) delta += 7;
        delta += 7 * ((t.week < 1 ? 1 : t.week) - 1);
        return first + timeOfDay + delta * TicksPerDay;
    }
    const int64_t last = DateTime::DateToTicks(year, month, DateTime::DaysInMonth(year, month));
    int32_t delta = DateTime(last, DateTimeKind::Unspecified).DayOfWeek() - t.dayOfWeek;
    if (delta < 0) delta += 7;
    return last + timeOfDay - delta * TicksPerDay;
}

// Whether time lies in the daylight period [start, end); a period whose start comes
// after its end wraps over the new year. Unless told otherwise, the end and the time
// are first moved into the start's year.
bool CheckIsDst(int64_t start, int64_t time, int64_t end, bool ignoreYearAdjustment, const AdjustmentRule& rule) {
    if (!ignoreYearAdjustment && !rule.noDaylightTransitions) {
        const int32_t startYear = YearOf(start);
        if (YearOf(end) != startYear) end = MoveToYear(end, startYear);
        if (YearOf(time) != startYear) time = MoveToYear(time, startYear);
    }
    if (start > end) return time < end || time >= start;
    if (rule.noDaylightTransitions) return time >= start && time <= end;
    return time >= start && time < end;
}

}  // namespace

const AdjustmentRule* TimeZoneInfo::RuleFor(DateTime date, bool isUtc, size_t& index) const {
    if (rules.empty()) return nullptr;
    // Rule bounds are whole days, so a local time is compared by its date; bounds of kind
    // Utc compare the instant itself.
    const int64_t shifted = isUtc ? Clamp(date.ticks + BaseUtcOffset.ticks) : date.ticks;
    const int64_t dateOnly = shifted - shifted % TicksPerDay;
    size_t low = 0, high = rules.size();
    while (low < high) {
        const size_t median = low + (high - low) / 2;
        const AdjustmentRule& rule = *rules[median];
        const AdjustmentRule& previous = median > 0 ? *rules[median - 1] : rule;
        bool afterStart;
        if (rule.DateStart.kind == DateTimeKind::Utc) {
            const int64_t instant = isUtc ? date.ticks
                                          : Clamp(date.ticks - (BaseUtcOffset.ticks + previous.DaylightDelta.ticks +
                                                                previous.baseUtcOffsetDelta.ticks));
            afterStart = instant >= rule.DateStart.ticks;
        } else {
            afterStart = dateOnly >= rule.DateStart.ticks;
        }
        if (!afterStart) {
            high = median;
            continue;
        }
        bool beforeEnd;
        if (rule.DateEnd.kind == DateTimeKind::Utc) {
            const int64_t instant =
                isUtc ? date.ticks
                      : Clamp(date.ticks - (BaseUtcOffset.ticks + rule.DaylightDelta.ticks + rule.baseUtcOffsetDelta.ticks));
            beforeEnd = instant <= rule.DateEnd.ticks;
        } else {
            beforeEnd = dateOnly <= rule.DateEnd.ticks;
        }
        if (beforeEnd) {
            index = median;
            return &rule;
        }
        low = median + 1;
    }
    return nullptr;
}

const AdjustmentRule& TimeZoneInfo::PreviousRule(size_t index) const {
    return index > 0 && index < rules.size() ? *rules[index - 1] : *rules[index];
}

TimeZoneInfo::DaylightPeriod TimeZoneInfo::DaylightTime(int32_t year, const AdjustmentRule& rule, size_t index) const {
    DaylightPeriod period;
    period.delta = rule.DaylightDelta;
    if (rule.noDaylightTransitions) {
        const AdjustmentRule& previous = PreviousRule(index);
        const int64_t startOffset =
            BaseUtcOffset.ticks + previous.DaylightDelta.ticks + previous.baseUtcOffsetDelta.ticks;
        const int64_t endOffset = BaseUtcOffset.ticks + rule.DaylightDelta.ticks + rule.baseUtcOffsetDelta.ticks;
        period.start = DateTime(Clamp(rule.DateStart.ticks + startOffset), DateTimeKind::Unspecified);
        period.end = DateTime(Clamp(rule.DateEnd.ticks + endOffset), DateTimeKind::Unspecified);
    } else {
        period.start = DateTime(TransitionTicks(year, rule.daylightTransitionStart), DateTimeKind::Unspecified);
        period.end = DateTime(Clamp(TransitionTicks(year, rule.daylightTransitionEnd)), DateTimeKind::Unspecified);
    }
    return period;
}

namespace {

// The local times that occur twice (daylight time ending, for a positive delta) or not
// at all (daylight time starting).
bool InAmbiguousRange(int64_t time, const AdjustmentRule& rule, int64_t start, int64_t end) {
    const int64_t delta = rule.DaylightDelta.ticks;
    if (delta == 0) return false;
    if (delta > 0) return !rule.EndsWithYear() && time >= end - delta && time < end;
    return !rule.StartsWithYear() && time >= start + delta && time < start;
}

bool InInvalidRange(int64_t time, const AdjustmentRule& rule, int64_t start, int64_t end) {
    const int64_t delta = rule.DaylightDelta.ticks;
    if (delta == 0) return false;
    if (delta < 0) return !rule.EndsWithYear() && time >= end && time < end - delta;
    return !rule.StartsWithYear() && time >= start && time < start + delta;
}

}  // namespace

bool TimeZoneInfo::InDaylightLocal(DateTime date, const AdjustmentRule& rule, size_t index) const {
    const DaylightPeriod period = DaylightTime(date.Year(), rule, index);
    const int64_t delta = rule.DaylightDelta.ticks;
    int64_t start, end;
    if (date.kind == DateTimeKind::Local) {
        // Includes the times that occur twice; those count as standard time below.
        start = rule.StartsWithYear() ? NewYear(period.start.Year()) : Clamp(period.start.ticks + delta);
        end = rule.EndsWithYear() ? NewYear(period.end.Year() + 1) - 1 : period.end.ticks;
    } else {
        const int64_t d = delta > 0 ? delta : 0;
        start = rule.StartsWithYear() ? NewYear(period.start.Year()) : Clamp(period.start.ticks + d);
        end = rule.EndsWithYear() ? NewYear(period.end.Year() + 1) - 1 : Clamp(period.end.ticks - d);
    }
    bool daylight = CheckIsDst(start, date.ticks, end, false, rule);
    if (daylight && date.kind == DateTimeKind::Local &&
        InAmbiguousRange(date.ticks, rule, period.start.ticks, period.end.ticks))
        daylight = false;
    return daylight;
}

bool TimeZoneInfo::InDaylightUtc(DateTime date, int32_t year, const AdjustmentRule& rule, size_t index) const {
    const DaylightPeriod period = DaylightTime(year, rule, index);
    const AdjustmentRule& previous = PreviousRule(index);
    const int64_t standard = BaseUtcOffset.ticks + rule.baseUtcOffsetDelta.ticks;
    const int64_t startOffset = rule.noDaylightTransitions
                                    ? BaseUtcOffset.ticks + previous.baseUtcOffsetDelta.ticks + previous.DaylightDelta.ticks
                                    : standard;
    const int64_t endOffset = standard + rule.DaylightDelta.ticks;
    bool ignoreYearAdjustment = false;
    int64_t start;
    const int32_t startYear = period.start.Year();
    if (rule.StartsWithYear() && startYear > 1) {
        // When last year's daylight time runs over the new year, it began last year.
        size_t lastIndex = 0;
        const AdjustmentRule* last =
            RuleFor(DateTime(DateTime::DateToTicks(startYear - 1, 12, 31), DateTimeKind::Unspecified), false, lastIndex);
        if (last && last->EndsWithYear()) {
            const DaylightPeriod lastPeriod = DaylightTime(startYear - 1, *last, lastIndex);
            start = Clamp(lastPeriod.start.ticks - BaseUtcOffset.ticks - last->baseUtcOffsetDelta.ticks);
            ignoreYearAdjustment = true;
        } else {
            start = Clamp(NewYear(startYear) - startOffset);
        }
    } else {
        start = Clamp(period.start.ticks - startOffset);
    }
    int64_t end;
    const int32_t endYear = period.end.Year();
    if (rule.EndsWithYear() && endYear < 9999) {
        // When next year's daylight time carries on from the new year, it ends next year.
        size_t nextIndex = 0;
        const AdjustmentRule* next =
            RuleFor(DateTime(NewYear(endYear + 1), DateTimeKind::Unspecified), false, nextIndex);
        if (next && next->StartsWithYear()) {
            const int64_t nextOffset = BaseUtcOffset.ticks + next->baseUtcOffsetDelta.ticks + next->DaylightDelta.ticks;
            if (next->EndsWithYear()) {
                end = Clamp(DateTime::DateToTicks(endYear + 1, 12, 31) - nextOffset);
            } else {
                end = Clamp(DaylightTime(endYear + 1, *next, nextIndex).end.ticks - nextOffset);
            }
            ignoreYearAdjustment = true;
        } else {
            end = Clamp(NewYear(endYear + 1) - 1 - endOffset);
        }
    } else {
        end = Clamp(period.end.ticks - endOffset);
    }
    return CheckIsDst(start, date.ticks, end, ignoreYearAdjustment, rule);
}

TimeSpan TimeZoneInfo::RuleOffsetOfLocal(DateTime date) const {
    TimeSpan offset = BaseUtcOffset;
    size_t index = 0;
    const AdjustmentRule* rule = RuleFor(date, false, index);
    if (!rule) return offset;
    offset.ticks += rule->baseUtcOffsetDelta.ticks;
    if (rule->HasDaylightSaving() && InDaylightLocal(date, *rule, index)) offset.ticks += rule->DaylightDelta.ticks;
    return offset;
}

TimeSpan TimeZoneInfo::RuleOffsetOfUtc(DateTime date) const {
    TimeSpan offset = BaseUtcOffset;
    size_t index = 0;
    const AdjustmentRule* rule = nullptr;
    int32_t year = 0;
    const int64_t lastDate = MaxTicks - MaxTicks % TicksPerDay;  // 9999-12-31 00:00
    if (date.ticks > lastDate) {
        rule = RuleFor(DateTime(MaxTicks, DateTimeKind::Unspecified), false, index);
        year = 9999;
    } else if (date.ticks < TicksPerDay) {
        rule = RuleFor(DateTime(0, DateTimeKind::Unspecified), false, index);
        year = 1;
    } else {
        rule = RuleFor(date, true, index);
        year = YearOf(date.ticks + BaseUtcOffset.ticks);
    }
    if (!rule) return offset;
    offset.ticks += rule->baseUtcOffsetDelta.ticks;
    if (rule->HasDaylightSaving() && InDaylightUtc(date, year, *rule, index)) offset.ticks += rule->DaylightDelta.ticks;
    return offset;
}

bool TimeZoneInfo::RuleAmbiguous(DateTime date) const {
    size_t index = 0;
    const AdjustmentRule* rule = RuleFor(date, false, index);
    if (!rule || !rule->HasDaylightSaving()) return false;
    const DaylightPeriod period = DaylightTime(date.Year(), *rule, index);
    return InAmbiguousRange(date.ticks, *rule, period.start.ticks, period.end.ticks);
}

bool TimeZoneInfo::RuleInvalid(DateTime date) const {
    size_t index = 0;
    const AdjustmentRule* rule = RuleFor(date, false, index);
    if (!rule || !rule->HasDaylightSaving()) return false;
    const DaylightPeriod period = DaylightTime(date.Year(), *rule, index);
    return InInvalidRange(date.ticks, *rule, period.start.ticks, period.end.ticks);
}

}  // namespace DotNet
