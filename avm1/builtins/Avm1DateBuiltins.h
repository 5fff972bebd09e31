#pragma once
// The AVM1 Date class: the Date function with its constructor behaviours and UTC, the
// members of Date.prototype, the native time value behind every date, the calendar
// arithmetic and the local-time conversions through the system zone.
//
// Any object can carry a date state (the instances `new Date` makes, and plain objects
// that a call of Date or a super call initialised); the state lives in one process-wide
// weak table and goes with its object.

#include <cstdint>
#include <memory>
#include <string>

#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcWeakTable.h"

class Avm1Context;

namespace Avm1DateBuiltins {
struct DateState {
    double time = 0.0;
};
}  // namespace Avm1DateBuiltins

template<>
struct GcHoldsNoManagedObjects<Avm1DateBuiltins::DateState> : std::true_type {};

namespace Avm1DateBuiltins {

// The object `new Date` makes.
class Avm1DateObject final : public Avm1Object {
public:
    std::u16string GetClassName() const override { return u"Date"; }
    bool IsBuiltinInstance() const noexcept override { return true; }
    // From SWF 6 on the text of toString; before, the inherited conversion.
    Avm1Value ToPrimitive(Avm1Context* context) override;
};

// A date broken down into calendar fields.
struct DateParts {
    int32_t year = 0;
    int32_t month = 0;  // 0 for January
    int32_t date = 0;   // from 1
    int32_t day = 0;    // 0 for Sunday
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t milliseconds = 0;
};

enum class DateField : int32_t { FullYear, Year, Month, Date, Hours, Minutes, Seconds, Milliseconds };

GcWeakTable<Avm1Object, std::shared_ptr<DateState>>& DateTable();

// Installs Date and Date.prototype in the context's active builtin set.
void Install(Avm1Context* context);

// Makes the object a date with that time (milliseconds since 1970, UTC).
void SetTime(Avm1Object* object, double time);
// True and the time when the object carries a date state; false and NaN otherwise.
bool TryGetTime(Avm1Object* object, double& time);
// Takes the object's date state away (nothing for null).
void RemoveState(Avm1Object* object);

// ---- calendar arithmetic (milliseconds, days, all in doubles) ----
double DayFromYear(double year);
bool IsLeapYear(int32_t year);
double MakeDay(double year, double month, double date);
double MakeTime(double hours, double minutes, double seconds, double milliseconds);
double MakeDate(double day, double time);
double TimeWithinDay(double time);
double TimeClip(double time);
// Break-down of a time value; an infinite time gives the fixed parts the getters answer.
DateParts ToDateParts(double time);

// ---- local time through the system zone ----
// The zone's offset in milliseconds at UTC time t; NaN for a non-finite t.
double LocalOffset(double time);
// A local wall-clock time to UTC; NaN for a non-finite t.
double LocalToUtc(double time);

// "Thu Jan 1 01:00:00 GMT+0100 1970", or "Invalid Date".
std::u16string FormatDate(double time);

}  // namespace Avm1DateBuiltins
