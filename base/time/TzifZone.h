#pragma once
// One zone of the IANA time-zone database, read from its compiled TZif file (RFC 8536:
// versions 1 to 4, the 64-bit data block when there is one, and the POSIX TZ rule of
// the footer for instants after the last transition). It answers the one question the
// local zone asks of the database: the total offset and the daylight-saving amount in
// force at a UTC instant.
//
// The files come from outside the program, so the reader bounds every count and read
// and reports a failure as text; nothing in a file can make it read out of bounds,
// allocate without limit or loop. Zone names are checked before they become paths.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DotNet {

// A POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3" (offsets east of UTC here).
struct PosixZoneRule {
    struct Date {
        char form = 'M';     // 'J' (1-365, no leap day), 'N' (0-365) or 'M' (month, week, weekday)
        int32_t day = 0;     // for 'J' and 'N'
        int32_t month = 0;   // for 'M'
        int32_t week = 0;
        int32_t weekday = 0;
        int32_t time = 7200;  // seconds after local midnight, -167 h to 167 h
    };
    int32_t standardOffset = 0;  // seconds east of UTC
    bool hasDaylight = false;
    int32_t daylightOffset = 0;
    Date start;
    Date end;

    // False for text that is not a rule of this form.
    static bool Parse(std::string_view text, PosixZoneRule& out);
    void OffsetAt(int64_t utcSeconds, int32_t& totalSeconds, int32_t& daylightSeconds) const;
};

class TzifZone {
public:
    // Limits well above every zone of the database (the largest has a few hundred
    // transitions), so a hostile file cannot make the reader allocate much.
    static constexpr size_t kMaxFileBytes = 1 << 20;
    static constexpr uint32_t kMaxTransitions = 1 << 16;
    static constexpr uint32_t kMaxLeapRecords = 1 << 12;
    static constexpr uint32_t kMaxAbbreviationBytes = 1 << 12;

    // Null with the reason in error when the bytes are not a valid TZif file.
    static std::shared_ptr<const TzifZone> Parse(const uint8_t* data, size_t size, std::string* error);
    // Reads the named zone from the database folder ($TZDIR, else /usr/share/zoneinfo).
    static std::shared_ptr<const TzifZone> Load(const std::string& name, std::string* error);
    // A name is usable as a path under the database folder: components of letters,
    // digits, '_', '-' and '+', separated by single '/', none starting with '.'.
    static bool IsSafeName(std::string_view name);
    // The machine's current zone: its name (empty when it has none) and its data (null
    // when it cannot be read). $TZ names it when set (a leading ':' dropped; an empty
    // value means UTC); otherwise /etc/localtime does, by its link target or its bytes.
    static std::shared_ptr<const TzifZone> LoadCurrent(std::string& name, std::string* error);

    // Total offset in seconds east of UTC and the daylight-saving amount in minutes at
    // the instant (seconds since the Unix epoch).
    void OffsetAt(int64_t utcSeconds, int32_t& totalSeconds, int32_t& daylightMinutes) const;

    size_t TransitionCount() const noexcept { return transitions.size(); }
    bool HasFooterRule() const noexcept { return hasRule; }

private:
    struct LocalType {
        int32_t offset = 0;  // seconds east of UTC
        bool daylight = false;
    };
    std::vector<int64_t> transitions;
    std::vector<uint8_t> transitionTypes;
    // Per transition: the standard offset in force, so that a daylight type's amount is
    // its offset minus the neighbouring standard one.
    std::vector<int32_t> standardOffsets;
    std::vector<LocalType> types;
    int32_t initialStandard = 0;
    bool hasRule = false;
    PosixZoneRule rule;

    void Resolve();
};

}  // namespace DotNet
