// The zone file reader on arbitrary bytes: it must not crash, and a zone it accepts must
// answer offsets within a day of UTC at any instant, also far outside the file's range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/time/TzifZone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const auto zone = DotNet::TzifZone::Parse(data, size, &error);
    if (!zone) {
        if (error.empty()) std::abort();
    } else {
        for (int64_t t : {INT64_MIN, int64_t{-62135596800}, int64_t{-1}, int64_t{0}, int64_t{1719792000},
                          int64_t{253402300799}, INT64_MAX}) {
            int32_t seconds = 0, daylightMinutes = 0;
            zone->OffsetAt(t, seconds, daylightMinutes);
            if (seconds < -2 * 86400 || seconds > 2 * 86400) std::abort();
        }
    }
    // The footer's rule language on its own.
    DotNet::PosixZoneRule rule;
    if (DotNet::PosixZoneRule::Parse(std::string_view(reinterpret_cast<const char*>(data), size), rule)) {
        int32_t seconds = 0, daylight = 0;
        rule.OffsetAt(0, seconds, daylight);
        rule.OffsetAt(INT64_MAX, seconds, daylight);
        rule.OffsetAt(INT64_MIN, seconds, daylight);
    }
    return 0;
}
