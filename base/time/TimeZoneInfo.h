#pragma once
// The local time zone: the offset from UTC at a date or an instant, and whether a local
// clock time occurs twice (clocks set back) or not at all (clocks set forward).
//
// The program uses one zone, the machine's, made on first use and kept for the life of
// the process (`TimeZoneInfo::Local`). Its data comes from the IANA database through our
// own TZif reader (`TzifZone`); when the database or the zone cannot be read, it falls
// back to the C library's local-time conversion with the id "Local". Zones built from
// adjustment rules (the class library's other kind) evaluate their rules instead.
//
// Tests and tools that need another zone than the process's build one with
// `TimeZoneInfo::FromSystemZone`, from a zone read by name, without touching $TZ.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/time/DateTime.h"

namespace DotNet {

class TzifZone;

struct TransitionTime {
    DateTime timeOfDay;  // only its ticks modulo a day count
    // All zero in a rule without transitions.
    uint8_t month = 0;
    uint8_t week = 0;  // 1-4 for the first to fourth such weekday, 5 for the last
    uint8_t day = 0;   // for fixed-date rules
    int32_t dayOfWeek = 0;
    bool isFixedDate = false;

    static TransitionTime Fixed(int64_t timeOfDayTicks, int32_t month, int32_t day);
    static TransitionTime Floating(int64_t timeOfDayTicks, int32_t month, int32_t week, int32_t dayOfWeek);
};

struct AdjustmentRule {
    DateTime DateStart;
    DateTime DateEnd;
    TimeSpan DaylightDelta;
    TransitionTime daylightTransitionStart;
    TransitionTime daylightTransitionEnd;
    TimeSpan baseUtcOffsetDelta;
    bool noDaylightTransitions = false;

    bool HasDaylightSaving() const noexcept;
    // A start on 1 January before 00:00:01 opens the year in daylight time; an end there
    // lasts to the year's last tick.
    bool StartsWithYear() const noexcept;
    bool EndsWithYear() const noexcept;
};

class TimeZoneInfo {
public:
    // The machine's zone as the database knows it, or the C library's conversion.
    class SystemZone {
    public:
        struct Offset {
            int64_t minutes = 0;
            bool daylight = false;
        };
        struct Analysis {
            int64_t offsetBefore = 0;
            int64_t offsetAfter = 0;
            bool daylightBefore = false;
            bool daylightAfter = false;
            bool ambiguous = false;
            bool invalid = false;
            int64_t offset = 0;
        };

        // A null zone works from the local-time fallback; an empty name becomes "Local".
        SystemZone(std::shared_ptr<const TzifZone> zone, std::string name);
        // The machine's current zone. Failures to find or read it leave the zone null.
        static std::shared_ptr<SystemZone> Current();
        // A zone of the database by its IANA name; the fallback when it cannot be read.
        static std::shared_ptr<SystemZone> Named(const std::string& name);

        // utcSeconds: seconds since the Unix epoch.
        Offset OffsetAt(int64_t utcSeconds) const;
        Analysis AnalyseLocal(int64_t localTicks) const;
        int64_t StandardOffset(int64_t utcSeconds) const;

        const TzifZone* Zone() const noexcept { return zone.get(); }
        const std::string& Name() const noexcept { return name; }

    private:
        std::shared_ptr<const TzifZone> zone;
        std::string name;
    };

    TimeZoneInfo(std::string id, TimeSpan baseUtcOffset, std::string displayName, std::string standardName,
                 std::string daylightName, std::vector<std::shared_ptr<AdjustmentRule>> rules,
                 bool disableDaylightSavingTime);

    // The process's local zone, made once on first use.
    static std::shared_ptr<const TimeZoneInfo> Local();
    // A zone made the way the local one is, around the given system zone.
    static std::shared_ptr<const TimeZoneInfo> FromSystemZone(std::shared_ptr<SystemZone> system);

    // Throws for a bad id, base offset or rule; answers whether the rules support
    // daylight saving (false when there are none).
    static bool Validate(const std::string& id, TimeSpan baseUtcOffset,
                         const std::vector<std::shared_ptr<AdjustmentRule>>& rules);

    TimeSpan GetUtcOffset(DateTime date) const;
    TimeSpan GetUtcOffset(DateTimeOffset instant) const;
    bool IsAmbiguousTime(DateTime date) const;
    bool IsInvalidTime(DateTime date) const;

    // The shortcuts the script machines' Date classes use, on the local zone.
    static TimeSpan LocalBaseUtcOffset() { return Local()->BaseUtcOffset; }
    static TimeSpan LocalUtcOffsetAt(DateTimeOffset instant) { return Local()->GetUtcOffset(instant); }
    static TimeSpan LocalUtcOffsetOfLocalTime(DateTime date) { return Local()->GetUtcOffset(date); }

    const std::string& Id() const noexcept { return id; }
    const std::string& DisplayName() const noexcept { return displayName; }
    const std::string& StandardName() const noexcept { return standardName; }
    const std::string& DaylightName() const noexcept { return daylightName; }
    bool SupportsDaylightSavingTime() const noexcept { return supportsDaylightSaving; }
    const std::vector<std::shared_ptr<AdjustmentRule>>& GetAdjustmentRules() const noexcept { return rules; }
    const SystemZone* System() const noexcept { return systemZone.get(); }

    std::string id;
    std::string displayName;
    std::string standardName;
    std::string daylightName;
    TimeSpan BaseUtcOffset;

private:
    bool supportsDaylightSaving = false;
    std::vector<std::shared_ptr<AdjustmentRule>> rules;
    std::shared_ptr<SystemZone> systemZone;

    // Rule evaluation, for zones without a system zone (TimeZoneRules.cpp).
    struct DaylightPeriod {
        DateTime start;
        DateTime end;
        TimeSpan delta;
    };
    const AdjustmentRule* RuleFor(DateTime date, bool isUtc, size_t& index) const;
    const AdjustmentRule& PreviousRule(size_t index) const;
    DaylightPeriod DaylightTime(int32_t year, const AdjustmentRule& rule, size_t index) const;
    bool InDaylightLocal(DateTime date, const AdjustmentRule& rule, size_t index) const;
    bool InDaylightUtc(DateTime date, int32_t year, const AdjustmentRule& rule, size_t index) const;
    TimeSpan RuleOffsetOfLocal(DateTime date) const;
    TimeSpan RuleOffsetOfUtc(DateTime date) const;
    bool RuleAmbiguous(DateTime date) const;
    bool RuleInvalid(DateTime date) const;
};

}  // namespace DotNet
