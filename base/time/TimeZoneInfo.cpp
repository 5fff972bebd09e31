#include "base/time/TimeZoneInfo.h"

#include <ctime>
#include <mutex>

#include "base/core/Exception.h"
#include "base/time/TzifZone.h"

namespace DotNet {

using namespace TimeConstants;

namespace {

constexpr int64_t kMeanMonthSeconds = 2629746;
constexpr int64_t kFourteenHours = 14 * TicksPerHour;

int64_t FloorSeconds(int64_t ticks) { return DateTimeOffset::ToUnixTimeSeconds(ticks); }

int64_t ClampTicks(int64_t ticks) { return ticks < 0 ? 0 : ticks > MaxTicks ? MaxTicks : ticks; }

// The C library keeps its zone in globals that tzset fills; it must run once before the
// reentrant conversion and before `timezone` is read.
void PrepareLibraryZone() {
    static std::once_flag once;
    std::call_once(once, [] { tzset(); });
}

int64_t LibraryStandardMinutes() {
    PrepareLibraryZone();
    return -static_cast<int64_t>(timezone) / 60;
}

// The C library's view of an instant: false when it cannot convert it.
bool LibraryOffsetAt(int64_t utcSeconds, int64_t& seconds, bool& daylight) {
    PrepareLibraryZone();
    const time_t t = static_cast<time_t>(utcSeconds);
    tm broken{};
    if (!localtime_r(&t, &broken)) return false;
    // timegm normalises the record and clears its daylight flag: read the flag first.
    daylight = broken.tm_isdst > 0;
    seconds = static_cast<int64_t>(timegm(&broken)) - utcSeconds;
    return true;
}

}  // namespace

// ---- Transition times and rules ----

TransitionTime TransitionTime::Fixed(int64_t timeOfDayTicks, int32_t month, int32_t day) {
    TransitionTime t;
    t.timeOfDay = DateTime(timeOfDayTicks, DateTimeKind::Unspecified);
    t.month = static_cast<uint8_t>(month);
    t.day = static_cast<uint8_t>(day);
    t.week = 1;
    t.isFixedDate = true;
    return t;
}

TransitionTime TransitionTime::Floating(int64_t timeOfDayTicks, int32_t month, int32_t week, int32_t dayOfWeek) {
    TransitionTime t;
    t.timeOfDay = DateTime(timeOfDayTicks, DateTimeKind::Unspecified);
    t.month = static_cast<uint8_t>(month);
    t.week = static_cast<uint8_t>(week);
    t.day = 1;
    t.dayOfWeek = dayOfWeek;
    return t;
}

namespace {

bool AllZero(const TransitionTime& t) {
    return t.timeOfDay.ticks == 0 && t.month == 0 && t.week == 0 && t.day == 0 && t.dayOfWeek == 0 && !t.isFixedDate;
}

}  // namespace

bool AdjustmentRule::HasDaylightSaving() const noexcept {
    return DaylightDelta.ticks != 0 || daylightTransitionStart.timeOfDay.ticks != 0 ||
           (!AllZero(daylightTransitionEnd) && daylightTransitionEnd.timeOfDay.ticks != TicksPerMillisecond);
}

bool AdjustmentRule::StartsWithYear() const noexcept {
    const TransitionTime& t = daylightTransitionStart;
    return !noDaylightTransitions && t.month == 1 && t.day == 1 && t.timeOfDay.ticks % TicksPerDay < TicksPerSecond;
}

bool AdjustmentRule::EndsWithYear() const noexcept {
    const TransitionTime& t = daylightTransitionEnd;
    return !noDaylightTransitions && t.month == 1 && t.day == 1 && t.timeOfDay.ticks % TicksPerDay < TicksPerSecond;
}

// ---- System zone ----

TimeZoneInfo::SystemZone::SystemZone(std::shared_ptr<const TzifZone> z, std::string n)
    : zone(std::move(z)), name(n.empty() ? std::string("Local") : std::move(n)) {}

std::shared_ptr<TimeZoneInfo::SystemZone> TimeZoneInfo::SystemZone::Current() {
    std::shared_ptr<const TzifZone> zone;
    std::string name;
    try {
        zone = TzifZone::LoadCurrent(name, nullptr);
    } catch (...) {
        zone = nullptr;
    }
    // Without the database the id says that the data is the C library's, not a zone's.
    if (!zone) name.clear();
    return std::make_shared<SystemZone>(std::move(zone), std::move(name));
}

std::shared_ptr<TimeZoneInfo::SystemZone> TimeZoneInfo::SystemZone::Named(const std::string& zoneName) {
    std::shared_ptr<const TzifZone> zone;
    try {
        zone = TzifZone::Load(zoneName, nullptr);
    } catch (...) {
        zone = nullptr;
    }
    return std::make_shared<SystemZone>(zone, zone ? zoneName : std::string());
}

TimeZoneInfo::SystemZone::Offset TimeZoneInfo::SystemZone::OffsetAt(int64_t utcSeconds) const {
    Offset result;
    if (zone) {
        int32_t seconds = 0, daylightMinutes = 0;
        zone->OffsetAt(utcSeconds, seconds, daylightMinutes);
        result.daylight = daylightMinutes != 0;
        result.minutes = seconds / 60;
        return result;
    }
    int64_t seconds = 0;
    bool daylight = false;
    if (!LibraryOffsetAt(utcSeconds, seconds, daylight)) {
        result.minutes = LibraryStandardMinutes();
        return result;
    }
    result.minutes = seconds / 60;
    result.daylight = daylight;
    return result;
}

int64_t TimeZoneInfo::SystemZone::StandardOffset(int64_t utcSeconds) const {
    if (zone) {
        int32_t seconds = 0, daylightMinutes = 0;
        zone->OffsetAt(utcSeconds, seconds, daylightMinutes);
        return (int64_t{seconds} - int64_t{daylightMinutes} * 60) / 60;
    }
    // The C library names no daylight amount: step whole mean months away from daylight
    // time, back first, then forward.
    int64_t seconds = 0;
    bool daylight = false;
    if (!LibraryOffsetAt(utcSeconds, seconds, daylight)) return LibraryStandardMinutes();
    for (int64_t i = 1; i <= 13 && daylight; ++i)
        if (!LibraryOffsetAt(utcSeconds - i * kMeanMonthSeconds, seconds, daylight)) return LibraryStandardMinutes();
    for (int64_t i = 1; i <= 13 && daylight; ++i)
        if (!LibraryOffsetAt(utcSeconds + i * kMeanMonthSeconds, seconds, daylight)) return LibraryStandardMinutes();
    return seconds / 60;
}

TimeZoneInfo::SystemZone::Analysis TimeZoneInfo::SystemZone::AnalyseLocal(int64_t localTicks) const {
    Analysis result;
    const int64_t a = FloorSeconds(localTicks);
    const Offset before = OffsetAt(a - 86400);
    const Offset after = OffsetAt(a + 86400);
    result.offsetBefore = before.minutes;
    result.offsetAfter = after.minutes;
    result.daylightBefore = before.daylight;
    result.daylightAfter = after.daylight;
    if (before.minutes == after.minutes) {
        result.offset = before.minutes;
        return result;
    }
    const bool c1 = OffsetAt(a - before.minutes * 60).minutes == before.minutes;
    const bool c2 = OffsetAt(a - after.minutes * 60).minutes == after.minutes;
    if (c1 && c2) result.ambiguous = true;
    else if (c1) result.offset = before.minutes;
    else if (c2) result.offset = after.minutes;
    else result.invalid = true;
    return result;
}

// ---- The zone ----

bool TimeZoneInfo::Validate(const std::string& id, TimeSpan baseUtcOffset,
                            const std::vector<std::shared_ptr<AdjustmentRule>>& rules) {
    if (id.empty()) throw ArgumentException("The value cannot be an empty string. (Parameter 'id')");
    if (baseUtcOffset.ticks < -kFourteenHours || baseUtcOffset.ticks > kFourteenHours)
        throw ArgumentOutOfRangeException(
            "The TimeSpan parameter must be within plus or minus 14.0 hours. (Parameter 'baseUtcOffset')");
    if (baseUtcOffset.ticks % TicksPerMinute != 0)
        throw ArgumentException(
            "The TimeSpan parameter cannot be specified more precisely than whole minutes. (Parameter "
            "'baseUtcOffset')");
    if (rules.empty()) return false;
    const AdjustmentRule* previous = nullptr;
    for (const auto& rule : rules) {
        if (!rule) throw InvalidTimeZoneException("The AdjustmentRule array cannot contain null elements.");
        TimeSpan sum = baseUtcOffset;
        sum.Add(rule->baseUtcOffsetDelta.ticks);
        if (rule->HasDaylightSaving()) sum.Add(rule->DaylightDelta.ticks);
        if (sum.ticks < -kFourteenHours || sum.ticks > kFourteenHours)
            throw InvalidTimeZoneException(
                "The sum of the BaseUtcOffset and DaylightDelta properties must within plus or minus 14.0 hours.");
        if (previous && previous->DateEnd.ticks >= rule->DateStart.ticks)
            throw InvalidTimeZoneException(
                "The elements of the AdjustmentRule array must be in chronological order and must not overlap.");
        previous = rule.get();
    }
    return true;
}

TimeZoneInfo::TimeZoneInfo(std::string zoneId, TimeSpan baseUtcOffset, std::string display, std::string standard,
                           std::string daylight, std::vector<std::shared_ptr<AdjustmentRule>> adjustmentRules,
                           bool disableDaylightSavingTime) {
    const bool rulesSupportDaylight = Validate(zoneId, baseUtcOffset, adjustmentRules);
    id = std::move(zoneId);
    BaseUtcOffset = baseUtcOffset;
    displayName = std::move(display);
    standardName = std::move(standard);
    daylightName = disableDaylightSavingTime ? std::string() : std::move(daylight);
    supportsDaylightSaving = !disableDaylightSavingTime && rulesSupportDaylight;
    // Copies, so that a caller changing its rules afterwards changes nothing here.
    for (const auto& rule : adjustmentRules) rules.push_back(std::make_shared<AdjustmentRule>(*rule));
}

std::shared_ptr<const TimeZoneInfo> TimeZoneInfo::FromSystemZone(std::shared_ptr<SystemZone> system) {
    const int64_t now = FloorSeconds(DateTimeOffset::UtcNow().utcTicks);
    const TimeSpan standard = TimeSpan::FromMinutes(system->StandardOffset(now));
    const std::string& name = system->Name();
    auto zone = std::make_shared<TimeZoneInfo>(name, standard, name, name, name,
                                               std::vector<std::shared_ptr<AdjustmentRule>>{}, false);
    zone->supportsDaylightSaving = true;
    zone->systemZone = std::move(system);
    return zone;
}

std::shared_ptr<const TimeZoneInfo> TimeZoneInfo::Local() {
    static std::mutex lock;
    static std::shared_ptr<const TimeZoneInfo> local;
    std::lock_guard<std::mutex> hold(lock);
    if (!local) local = FromSystemZone(SystemZone::Current());
    return local;
}

TimeSpan TimeZoneInfo::GetUtcOffset(DateTime date) const {
    if (!systemZone) return date.kind == DateTimeKind::Utc ? RuleOffsetOfUtc(date) : RuleOffsetOfLocal(date);
    if (date.kind == DateTimeKind::Utc)
        return TimeSpan::FromMinutes(systemZone->OffsetAt(FloorSeconds(date.ticks)).minutes);
    const SystemZone::Analysis analysis = systemZone->AnalyseLocal(date.ticks);
    int64_t minutes = analysis.offset;
    if (analysis.ambiguous || analysis.invalid)
        minutes = analysis.daylightBefore && !analysis.daylightAfter ? analysis.offsetAfter : analysis.offsetBefore;
    return TimeSpan::FromMinutes(minutes);
}

TimeSpan TimeZoneInfo::GetUtcOffset(DateTimeOffset instant) const {
    if (!systemZone) return RuleOffsetOfUtc(DateTime(instant.utcTicks, DateTimeKind::Utc));
    return TimeSpan::FromMinutes(systemZone->OffsetAt(FloorSeconds(instant.utcTicks)).minutes);
}

bool TimeZoneInfo::IsAmbiguousTime(DateTime date) const {
    if (!supportsDaylightSaving) return false;
    if (date.kind == DateTimeKind::Utc)
        date = DateTime(ClampTicks(date.ticks + GetUtcOffset(date).ticks), DateTimeKind::Unspecified);
    if (!systemZone) return RuleAmbiguous(date);
    const SystemZone::Analysis analysis = systemZone->AnalyseLocal(date.ticks);
    return analysis.ambiguous && analysis.daylightBefore != analysis.daylightAfter;
}

bool TimeZoneInfo::IsInvalidTime(DateTime date) const {
    if (date.kind == DateTimeKind::Utc) return false;
    if (!systemZone) return RuleInvalid(date);
    const SystemZone::Analysis analysis = systemZone->AnalyseLocal(date.ticks);
    return analysis.invalid && analysis.daylightBefore != analysis.daylightAfter;
}

}  // namespace DotNet
