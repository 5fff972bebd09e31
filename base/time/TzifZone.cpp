#include "base/time/TzifZone.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/io/File.h"

namespace DotNet {

namespace {

constexpr size_t kHeaderBytes = 44;
constexpr size_t kMaxFooterBytes = 1024;
// RFC 8536 bounds a local time type's offset to -25 h + 1 s … 26 h - 1 s.
constexpr int32_t kMinTypeOffset = -89999;
constexpr int32_t kMaxTypeOffset = 93599;
// Instants are clamped to about ±31,000 years, far beyond any date the program forms,
// so that the calendar arithmetic below can never overflow.
constexpr int64_t kInstantLimit = 1000000000000;

// ---- Calendar arithmetic on days since 1970-01-01 (proleptic Gregorian) ----

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool IsLeap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day) {
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t YearOfDays(int64_t days) {
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    return yoe + era * 400 + (month <= 2);
}

int32_t DaysInMonth(int64_t year, int32_t month) {
    static constexpr int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kLengths[month - 1];
}

// Seconds since the epoch of the rule date's local midnight plus its time, as if local
// time were UTC; the caller subtracts the offset in force before the change.
int64_t RuleLocalSeconds(const PosixZoneRule::Date& date, int64_t year) {
    int64_t day = 0;
    if (date.form == 'J') {
        day = DaysFromCivil(year, 1, 1) + date.day - 1;
        if (IsLeap(year) && date.day >= 60) ++day;
    } else if (date.form == 'N') {
        day = DaysFromCivil(year, 1, 1) + date.day;
    } else {
        const int64_t first = DaysFromCivil(year, date.month, 1);
        const int64_t firstWeekday = ((first % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday
        int64_t dayOfMonth = 1 + (date.weekday - firstWeekday + 7) % 7 + (date.week - 1) * 7;
        const int32_t length = DaysInMonth(year, date.month);
        while (dayOfMonth > length) dayOfMonth -= 7;
        day = first + dayOfMonth - 1;
    }
    return day * 86400 + date.time;
}

// ---- POSIX TZ text ----

class RuleText {
public:
    explicit RuleText(std::string_view text) : s(text) {}
    bool AtEnd() const { return i >= s.size(); }
    char Peek() const { return i < s.size() ? s[i] : '\0'; }
    bool Accept(char c) {
        if (Peek() != c || AtEnd()) return false;
        ++i;
        return true;
    }

    // An abbreviation: three or more letters, or <...> of letters, digits, '+' and '-'.
    bool Name() {
        size_t count = 0;
        if (Accept('<')) {
            while (!AtEnd() && Peek() != '>') {
                const char c = Peek();
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-') return false;
                ++i;
                ++count;
            }
            return Accept('>') && count >= 3;
        }
        while (!AtEnd() && std::isalpha(static_cast<unsigned char>(Peek()))) {
            ++i;
            ++count;
        }
        return count >= 3;
    }

    // Up to maxDigits decimal digits, at least one.
    bool Number(int32_t& value, int maxDigits) {
        value = 0;
        int digits = 0;
        while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) {
            if (++digits > maxDigits) return false;
            value = value * 10 + (Peek() - '0');
            ++i;
        }
        return digits > 0;
    }

    // [+-]hh[:mm[:ss]] in seconds, hours up to maxHours.
    bool Time(int32_t& seconds, int32_t maxHours) {
        int32_t sign = 1;
        if (Accept('-')) sign = -1;
        else Accept('+');
        int32_t hours = 0, minutes = 0, secs = 0;
        if (!Number(hours, 3) || hours > maxHours) return false;
        if (Accept(':')) {
            if (!Number(minutes, 2) || minutes > 59) return false;
            if (Accept(':') && (!Number(secs, 2) || secs > 59)) return false;
        }
        seconds = sign * (hours * 3600 + minutes * 60 + secs);
        return true;
    }

    bool Date(PosixZoneRule::Date& date) {
        if (Accept('J')) {
            date.form = 'J';
            if (!Number(date.day, 3) || date.day < 1 || date.day > 365) return false;
        } else if (Accept('M')) {
            date.form = 'M';
            if (!Number(date.month, 2) || date.month < 1 || date.month > 12) return false;
            if (!Accept('.') || !Number(date.week, 1) || date.week < 1 || date.week > 5) return false;
            if (!Accept('.') || !Number(date.weekday, 1) || date.weekday > 6) return false;
        } else {
            date.form = 'N';
            if (!Number(date.day, 3) || date.day > 365) return false;
        }
        date.time = 7200;
        if (Accept('/') && !Time(date.time, 167)) return false;
        return true;
    }

private:
    std::string_view s;
    size_t i = 0;
};

// ---- Bounded reading of the file ----

class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) : p(data), left(size) {}
    size_t Left() const { return left; }
    const uint8_t* Take(size_t n) {
        if (n > left) return nullptr;
        const uint8_t* at = p;
        p += n;
        left -= n;
        return at;
    }

private:
    const uint8_t* p;
    size_t left;
};

uint32_t ReadU32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int64_t ReadTime(const uint8_t* p, size_t bytes) {
    if (bytes == 4) return static_cast<int32_t>(ReadU32(p));
    const uint64_t high = ReadU32(p), low = ReadU32(p + 4);
    return static_cast<int64_t>((high << 32) | low);
}

struct Counts {
    uint32_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

bool ReadHeader(ByteCursor& in, char& version, Counts& counts, std::string* error) {
    const uint8_t* header = in.Take(kHeaderBytes);
    if (!header) {
        if (error) *error = "the TZif header is cut short";
        return false;
    }
    if (std::memcmp(header, "TZif", 4) != 0) {
        if (error) *error = "not a TZif file";
        return false;
    }
    version = static_cast<char>(header[4]);
    counts.isut = ReadU32(header + 20);
    counts.isstd = ReadU32(header + 24);
    counts.leap = ReadU32(header + 28);
    counts.time = ReadU32(header + 32);
    counts.type = ReadU32(header + 36);
    counts.chars = ReadU32(header + 40);
    const char* problem = nullptr;
    if (counts.type == 0) problem = "the TZif file has no local time types";
    else if (counts.type > 256) problem = "the TZif file has more local time types than indexes can name";
    else if (counts.time > TzifZone::kMaxTransitions) problem = "the TZif file has too many transitions";
    else if (counts.leap > TzifZone::kMaxLeapRecords) problem = "the TZif file has too many leap-second records";
    else if (counts.chars == 0 || counts.chars > TzifZone::kMaxAbbreviationBytes)
        problem = "the TZif file's abbreviation block has a bad size";
    else if ((counts.isut != 0 && counts.isut != counts.type) || (counts.isstd != 0 && counts.isstd != counts.type))
        problem = "the TZif file's indicator counts do not match its type count";
    if (problem) {
        if (error) *error = problem;
        return false;
    }
    return true;
}

size_t BlockBytes(const Counts& c, size_t timeBytes) {
    return size_t{c.time} * timeBytes + c.time + size_t{c.type} * 6 + c.chars + size_t{c.leap} * (timeBytes + 4) +
           c.isstd + c.isut;
}

}  // namespace

// ---- PosixZoneRule ----

bool PosixZoneRule::Parse(std::string_view text, PosixZoneRule& out) {
    PosixZoneRule rule;
    RuleText in(text);
    int32_t westOfUtc = 0;
    if (!in.Name() || !in.Time(westOfUtc, 24)) return false;
    rule.standardOffset = -westOfUtc;
    if (in.AtEnd()) {
        out = rule;
        return true;
    }
    if (!in.Name()) return false;
    rule.hasDaylight = true;
    rule.daylightOffset = rule.standardOffset + 3600;
    if (!in.AtEnd() && in.Peek() != ',') {
        if (!in.Time(westOfUtc, 24)) return false;
        rule.daylightOffset = -westOfUtc;
    }
    if (in.AtEnd()) {
        // No dates: the rules that POSIX systems assume, those of the United States.
        rule.start = Date{'M', 0, 3, 2, 0, 7200};
        rule.end = Date{'M', 0, 11, 1, 0, 7200};
    } else {
        if (!in.Accept(',') || !in.Date(rule.start) || !in.Accept(',') || !in.Date(rule.end) || !in.AtEnd())
            return false;
    }
    out = rule;
    return true;
}

void PosixZoneRule::OffsetAt(int64_t utcSeconds, int32_t& totalSeconds, int32_t& daylightSeconds) const {
    totalSeconds = standardOffset;
    daylightSeconds = 0;
    if (!hasDaylight) return;
    const int64_t t = std::clamp(utcSeconds, -kInstantLimit, kInstantLimit);
    const int64_t year = YearOfDays(FloorDiv(t + standardOffset, 86400));
    const int64_t begins = RuleLocalSeconds(start, year) - standardOffset;
    const int64_t ends = RuleLocalSeconds(end, year) - daylightOffset;
    const bool inDaylight = begins < ends ? (t >= begins && t < ends) : !(t >= ends && t < begins);
    if (inDaylight) {
        totalSeconds = daylightOffset;
        daylightSeconds = daylightOffset - standardOffset;
    }
}

// ---- TzifZone ----

std::shared_ptr<const TzifZone> TzifZone::Parse(const uint8_t* data, size_t size, std::string* error) {
    if (!data) size = 0;
    ByteCursor in(data, size);
    char version = 0;
    Counts counts;
    if (!ReadHeader(in, version, counts, error)) return nullptr;
    size_t timeBytes = 4;
    if (version >= '2') {
        // The 32-bit block only serves old readers: skip it and read the 64-bit one.
        if (!in.Take(BlockBytes(counts, 4))) {
            if (error) *error = "the TZif file's first data block is cut short";
            return nullptr;
        }
        char second = 0;
        if (!ReadHeader(in, second, counts, error)) return nullptr;
        timeBytes = 8;
    }
    if (in.Left() < BlockBytes(counts, timeBytes)) {
        if (error) *error = "the TZif file's data block is cut short";
        return nullptr;
    }

    auto zone = std::make_shared<TzifZone>();
    zone->transitions.resize(counts.time);
    const uint8_t* times = in.Take(size_t{counts.time} * timeBytes);
    for (uint32_t k = 0; k < counts.time; ++k) {
        zone->transitions[k] = ReadTime(times + size_t{k} * timeBytes, timeBytes);
        if (k > 0 && zone->transitions[k] <= zone->transitions[k - 1]) {
            if (error) *error = "the TZif file's transition times are not in ascending order";
            return nullptr;
        }
    }
    const uint8_t* indexes = in.Take(counts.time);
    zone->transitionTypes.assign(indexes, indexes + counts.time);
    for (uint8_t index : zone->transitionTypes) {
        if (index >= counts.type) {
            if (error) *error = "a TZif transition names a local time type that does not exist";
            return nullptr;
        }
    }
    const uint8_t* typeRecords = in.Take(size_t{counts.type} * 6);
    zone->types.resize(counts.type);
    for (uint32_t k = 0; k < counts.type; ++k) {
        const uint8_t* record = typeRecords + size_t{k} * 6;
        const int32_t offset = static_cast<int32_t>(ReadU32(record));
        if (offset < kMinTypeOffset || offset > kMaxTypeOffset || record[4] > 1 || record[5] >= counts.chars) {
            if (error) *error = "a TZif local time type is not valid";
            return nullptr;
        }
        zone->types[k].offset = offset;
        zone->types[k].daylight = record[4] == 1;
    }
    // Abbreviations, leap seconds and the standard/UT indicators are not needed: the
    // program counts POSIX seconds and names no abbreviations.
    in.Take(counts.chars + size_t{counts.leap} * (timeBytes + 4) + counts.isstd + counts.isut);

    if (timeBytes == 8) {
        const uint8_t* newline = in.Take(1);
        if (!newline || *newline != '\n') {
            if (error) *error = "the TZif footer is missing";
            return nullptr;
        }
        const size_t limit = std::min(in.Left(), kMaxFooterBytes);
        const uint8_t* text = in.Take(0);
        const void* end = std::memchr(text, '\n', limit);
        if (!end) {
            if (error) *error = "the TZif footer is not closed";
            return nullptr;
        }
        const size_t length = static_cast<const uint8_t*>(end) - text;
        const std::string_view ruleText(reinterpret_cast<const char*>(text), length);
        if (length > 0) {
            if (!PosixZoneRule::Parse(ruleText, zone->rule)) {
                if (error) *error = "the TZif footer's TZ rule is not valid";
                return nullptr;
            }
            zone->hasRule = true;
        }
    }
    zone->Resolve();
    return zone;
}

void TzifZone::Resolve() {
    const size_t count = transitions.size();
    standardOffsets.assign(count, 0);
    // A daylight type's standard offset is the one in force before it; at the start of
    // the history, the first one after it.
    int32_t firstStandard = INT32_MIN;
    for (uint8_t index : transitionTypes)
        if (!types[index].daylight) {
            firstStandard = types[index].offset;
            break;
        }
    if (!types[0].daylight) initialStandard = types[0].offset;
    else initialStandard = firstStandard != INT32_MIN ? firstStandard : types[0].offset - 3600;
    int32_t current = initialStandard;
    bool seenStandard = !types[0].daylight;
    for (size_t k = 0; k < count; ++k) {
        const LocalType& type = types[transitionTypes[k]];
        if (!type.daylight) {
            current = type.offset;
            seenStandard = true;
        } else if (!seenStandard) {
            // No standard time yet: the next one that comes.
            current = type.offset - 3600;
            for (size_t j = k + 1; j < count; ++j)
                if (!types[transitionTypes[j]].daylight) {
                    current = types[transitionTypes[j]].offset;
                    break;
                }
        }
        standardOffsets[k] = current;
    }
}

void TzifZone::OffsetAt(int64_t utcSeconds, int32_t& totalSeconds, int32_t& daylightMinutes) const {
    const auto fromType = [&](const LocalType& type, int32_t standard) {
        totalSeconds = type.offset;
        daylightMinutes = type.daylight ? (type.offset - standard) / 60 : 0;
    };
    if (transitions.empty() || utcSeconds < transitions.front()) {
        if (transitions.empty() && hasRule) {
            int32_t daylightSeconds = 0;
            rule.OffsetAt(utcSeconds, totalSeconds, daylightSeconds);
            daylightMinutes = daylightSeconds / 60;
            return;
        }
        fromType(types[0], initialStandard);
        return;
    }
    if (utcSeconds >= transitions.back() && hasRule) {
        int32_t daylightSeconds = 0;
        rule.OffsetAt(utcSeconds, totalSeconds, daylightSeconds);
        daylightMinutes = daylightSeconds / 60;
        return;
    }
    const size_t k = static_cast<size_t>(std::upper_bound(transitions.begin(), transitions.end(), utcSeconds) -
                                         transitions.begin()) - 1;
    fromType(types[transitionTypes[k]], standardOffsets[k]);
}

bool TzifZone::IsSafeName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part[0] == '.' || part[0] == '-') return false;
        for (char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '+') return false;
        start = end + 1;
    }
    return true;
}

namespace {

std::string DatabaseFolder() {
    const char* folder = std::getenv("TZDIR");
    return folder && *folder ? std::string(folder) : std::string("/usr/share/zoneinfo");
}

std::shared_ptr<const TzifZone> ReadZoneFile(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!File::ReadAllBytes(path, bytes, TzifZone::kMaxFileBytes)) {
        if (error) *error = "the zone file " + path + " cannot be read";
        return nullptr;
    }
    return TzifZone::Parse(bytes.data(), bytes.size(), error);
}

}  // namespace

std::shared_ptr<const TzifZone> TzifZone::Load(const std::string& name, std::string* error) {
    if (!IsSafeName(name)) {
        if (error) *error = "\"" + name + "\" is not a zone name";
        return nullptr;
    }
    return ReadZoneFile(DatabaseFolder() + "/" + name, error);
}

std::shared_ptr<const TzifZone> TzifZone::LoadCurrent(std::string& name, std::string* error) {
    name.clear();
    if (const char* tz = std::getenv("TZ")) {
        std::string value = tz;
        if (!value.empty() && value[0] == ':') value.erase(0, 1);
        if (value.empty()) value = "UTC";
        name = value;
        return Load(value, error);
    }
    // /etc/localtime usually links into the database, and the link names the zone.
    char target[512];
    const ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
    if (length > 0) {
        const std::string link(target, static_cast<size_t>(length));
        const size_t at = link.find("zoneinfo/");
        if (at != std::string::npos && IsSafeName(link.substr(at + 9))) name = link.substr(at + 9);
    }
    return ReadZoneFile("/etc/localtime", error);
}

}  // namespace DotNet
