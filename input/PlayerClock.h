#pragma once
// The one place where movie-facing code of both script machines asks for the current
// time and for local-time facts (the Date classes, the seed of the Flash-compatible
// random generator). The current time passes through the input-record session, so that
// a recorded game replays with the dates it saw.
//
// It belongs with the base library's time types, but the record session is the input
// system's, so it lives here.

#include "base/time/DateTime.h"

class PlayerClock {
public:
    // The current UTC time, offset 0; whole milliseconds while a record is made or replayed.
    static DateTimeOffset UtcNow();
    // Milliseconds since 1970-01-01 00:00 UTC, with the fraction the clock gives.
    static double NowMilliseconds();

    // The local zone's standard offset, and its offsets and gaps at given times.
    static TimeSpan LocalBaseUtcOffset();
    static TimeSpan UtcOffsetOf(DateTime date);
    static TimeSpan UtcOffsetAt(DateTimeOffset instant);
    static bool IsAmbiguousLocalTime(DateTime date);
    static bool IsInvalidLocalTime(DateTime date);
};
