#include "avm1/builtins/Avm1DateBuiltins.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/time/DateTime.h"
#include "input/PlayerClock.h"

namespace Avm1DateBuiltins {

namespace {

using Arguments = std::vector<Avm1Value>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double MsPerDay = 86400000.0;
constexpr int32_t MinInt = std::numeric_limits<int32_t>::min();

constexpr int32_t CumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
constexpr const char16_t* WeekdayNames[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr const char16_t* MonthNames[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

bool IsFinite(double value) { return std::isfinite(value); }

// Truncation toward zero; NaN and values outside the 32-bit range give the smallest integer.
int32_t ToInt32Truncated(double value) {
    if (!(value >= -2147483648.0 && value < 2147483648.0)) return MinInt;
    return static_cast<int32_t>(value);
}

// 32-bit addition that wraps, as the break-down's integer arithmetic does.
int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A missing argument gives the default, an undefined one NaN; booleans and numbers give
// their number directly.
double ArgumentOr(const Arguments& arguments, size_t index, double fallback, Avm1Context* context) {
    if (index >= arguments.size()) return fallback;
    const Avm1Value& value = arguments[index];
    if (value.IsUndefined()) return NaN;
    if (value.IsNumber() || value.IsBoolean()) return value.GetNumber();
    return Avm1Value::ToNumber(value, context);
}

int32_t PlayerVersion(Avm1Context* context) { return context ? context->playerVersion : 32; }

std::shared_ptr<DateState>* FindState(const Avm1Value& self) {
    Avm1Object* object = self.AsObject();
    if (!object) return nullptr;
    std::shared_ptr<DateState>* state = DateTable().Find(object);
    return state && *state ? state : nullptr;
}

DateState& GetOrCreate(Avm1Object* object) {
    std::shared_ptr<DateState>& state = DateTable()[object];
    if (!state) state = std::make_shared<DateState>();
    return *state;
}

// The current time; whole milliseconds (ties to even) when the root movie is above SWF 7.
double CurrentTime(Avm1Context* context) {
    const double now = PlayerClock::NowMilliseconds();
    if (context && context->GetRootSwfVersion() > 7) return std::nearbyint(now);
    return now;
}

double TimeFromFields(const Arguments& arguments, bool utc, Avm1Context* context) {
    const double year = ArgumentOr(arguments, 0, NaN, context);
    const double month = ArgumentOr(arguments, 1, NaN, context);
    const double rest[5] = {ArgumentOr(arguments, 2, 1, context), ArgumentOr(arguments, 3, 0, context),
                            ArgumentOr(arguments, 4, 0, context), ArgumentOr(arguments, 5, 0, context),
                            ArgumentOr(arguments, 6, 0, context)};
    // A non-finite day or time field decides the result before any calendar arithmetic.
    bool anyNaN = false, positive = false, negative = false;
    for (double value : rest) {
        if (std::isnan(value)) anyNaN = true;
        else if (value == std::numeric_limits<double>::infinity()) positive = true;
        else if (value == -std::numeric_limits<double>::infinity()) negative = true;
    }
    if ((anyNaN || positive || negative) && IsFinite(month)) {
        if (anyNaN || (positive && negative)) return NaN;
        return positive ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }
    double y = year, m = month;
    if (PlayerVersion(context) < 10) {
        if (!IsFinite(y) || !IsFinite(m)) y = m = 0;
        else if (y < 100) y += 1900;
    } else {
        if (!IsFinite(y)) y = -2147483648.0;
        else if (y < 100) y += 1900;
    }
    const double time = MakeDate(MakeDay(y, m, rest[0]), MakeTime(rest[1], rest[2], rest[3], rest[4]));
    return utc ? time : LocalToUtc(time);
}

// The constructor's arguments up to the first undefined one decide the time.
double TimeFromArguments(const Arguments& arguments, Avm1Context* context) {
    size_t count = 0;
    while (count < arguments.size() && !arguments[count].IsUndefined()) ++count;
    if (count == 0) return CurrentTime(context);
    if (count == 1) return ArgumentOr(arguments, 0, NaN, context);
    return TimeFromFields(Arguments(arguments.begin(), arguments.begin() + static_cast<ptrdiff_t>(count)), false,
                          context);
}

std::u16string Decimal(int64_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::u16string FormatTwoDigits(int32_t value) {
    const int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
    std::u16string digits = Decimal(magnitude);
    if (digits.size() == 1) digits.insert(digits.begin(), u'0');
    if (value < 0) digits.insert(digits.begin(), u'-');
    return digits;
}

// Index into a name table of n entries; in range for every finite time.
int32_t Wrapped(int32_t value, int32_t n) { return ((value % n) + n) % n; }

using PartGetter = double (*)(const DateParts&);

void DefineMember(Avm1Context* context, Avm1Object* target, const std::u16string& name, Avm1Native body) {
    Avm1Function* function = Avm1Builtins::CreateNativeFunction(context, name, std::move(body));
    target->SetOwnMember(name, Avm1Value::FromObject(function), context);
    target->SetMemberAttributes(name, Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
}

void AddGetter(Avm1Context* context, Avm1Object* prototype, const std::u16string& name, bool utc, PartGetter getter) {
    DefineMember(context, prototype, name, [utc, getter](Avm1Context*, const Avm1Value& self, const Arguments&) {
        std::shared_ptr<DateState>* state = FindState(self);
        if (!state) return Avm1Value::Undefined();
        double t = (*state)->time;
        if (std::isinf(t)) return Avm1Value::FromNumber(getter(ToDateParts(t)));
        if (std::isnan(t)) return Avm1Value::FromNumber(NaN);
        if (!utc) t += LocalOffset(t);
        if (!IsFinite(t)) return Avm1Value::FromNumber(NaN);
        return Avm1Value::FromNumber(getter(ToDateParts(t)));
    });
}

double NonFiniteToMinInt(double value) { return IsFinite(value) ? value : -2147483648.0; }

Avm1Value ApplySetter(Avm1Context* context, const Avm1Value& self, const Arguments& arguments, DateField field,
                      bool utc) {
    std::shared_ptr<DateState>* found = FindState(self);
    if (!found) return Avm1Value::Undefined();
    DateState& state = **found;
    double t = state.time;
    if (!IsFinite(t) || (!utc && !IsFinite(t + LocalOffset(t)))) {
        state.time = NaN;
        return Avm1Value::FromNumber(NaN);
    }
    if (!utc) t += LocalOffset(t);
    const DateParts parts = ToDateParts(t);
    const bool newRules = PlayerVersion(context) >= 10;
    double v = ArgumentOr(arguments, 0, NaN, context);
    double day = std::floor(t / MsPerDay);
    double within = TimeWithinDay(t);
    switch (field) {
        case DateField::Year:
            if (IsFinite(v) && v >= 0 && v <= 99) v += 1900;
            [[fallthrough]];
        case DateField::FullYear:
            day = MakeDay(v, ArgumentOr(arguments, 1, parts.month, context),
                          ArgumentOr(arguments, 2, parts.date, context));
            break;
        case DateField::Month:
            if (newRules && std::isnan(v)) v = 0;
            day = MakeDay(parts.year, v, ArgumentOr(arguments, 1, parts.date, context));
            break;
        case DateField::Date:
            day = MakeDay(parts.year, parts.month, v);
            break;
        case DateField::Hours:
            within = MakeTime(v, ArgumentOr(arguments, 1, parts.minutes, context),
                              ArgumentOr(arguments, 2, parts.seconds, context),
                              ArgumentOr(arguments, 3, parts.milliseconds, context));
            break;
        case DateField::Minutes: {
            double seconds = ArgumentOr(arguments, 1, parts.seconds, context);
            double milliseconds = ArgumentOr(arguments, 2, parts.milliseconds, context);
            if (newRules) {
                v = NonFiniteToMinInt(v);
                seconds = NonFiniteToMinInt(seconds);
                milliseconds = NonFiniteToMinInt(milliseconds);
            }
            within = MakeTime(parts.hours, v, seconds, milliseconds);
            break;
        }
        case DateField::Seconds:
            within = MakeTime(parts.hours, parts.minutes, v, ArgumentOr(arguments, 1, parts.milliseconds, context));
            break;
        case DateField::Milliseconds:
            within = MakeTime(parts.hours, parts.minutes, parts.seconds, v);
            break;
    }
    double result = MakeDate(day, within);
    if (!utc) result = LocalToUtc(result);
    state.time = TimeClip(result);
    return Avm1Value::FromNumber(state.time);
}

void AddSetter(Avm1Context* context, Avm1Object* prototype, const std::u16string& name, DateField field, bool utc) {
    DefineMember(context, prototype, name, [field, utc](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        return ApplySetter(ctx, self, arguments, field, utc);
    });
}

struct GetterRow {
    const char16_t* local;
    const char16_t* utc;
    PartGetter getter;
};

const GetterRow Getters[9] = {
    {u"getFullYear", u"getUTCFullYear", [](const DateParts& p) { return double(p.year); }},
    {u"getYear", u"getUTCYear", [](const DateParts& p) { return double(p.year) - 1900; }},
    {u"getMonth", u"getUTCMonth", [](const DateParts& p) { return double(p.month); }},
    {u"getDate", u"getUTCDate", [](const DateParts& p) { return double(p.date); }},
    {u"getDay", u"getUTCDay", [](const DateParts& p) { return double(p.day); }},
    {u"getHours", u"getUTCHours", [](const DateParts& p) { return double(p.hours); }},
    {u"getMinutes", u"getUTCMinutes", [](const DateParts& p) { return double(p.minutes); }},
    {u"getSeconds", u"getUTCSeconds", [](const DateParts& p) { return double(p.seconds); }},
    {u"getMilliseconds", u"getUTCMilliseconds", [](const DateParts& p) { return double(p.milliseconds); }},
};

struct SetterRow {
    const char16_t* name;
    DateField field;
};

const SetterRow LocalSetters[8] = {
    {u"setFullYear", DateField::FullYear}, {u"setYear", DateField::Year},       {u"setMonth", DateField::Month},
    {u"setDate", DateField::Date},         {u"setHours", DateField::Hours},     {u"setMinutes", DateField::Minutes},
    {u"setSeconds", DateField::Seconds},   {u"setMilliseconds", DateField::Milliseconds},
};
const SetterRow UtcSetters[7] = {
    {u"setUTCFullYear", DateField::FullYear}, {u"setUTCMonth", DateField::Month},
    {u"setUTCDate", DateField::Date},         {u"setUTCHours", DateField::Hours},
    {u"setUTCMinutes", DateField::Minutes},   {u"setUTCSeconds", DateField::Seconds},
    {u"setUTCMilliseconds", DateField::Milliseconds},
};

// Whether the object is `prototype` or has it on its chain.
bool InheritsFrom(Avm1Object* object, Avm1Object* prototype) {
    int32_t steps = 0;
    for (Avm1Object* link = object; link && steps < 10000; link = link->GetPrototype(), ++steps)
        if (link == prototype) return true;
    return false;
}

}  // namespace

// ---- the date object and the state table ----

Avm1Value Avm1DateObject::ToPrimitive(Avm1Context* context) {
    if (!context || context->GetSwfVersion() <= 5) return Avm1Object::ToPrimitive(context);
    const Avm1Value text = CallMethod(this, u"toString", context);
    return text.IsObject() ? Avm1Value::FromObject(this) : text;
}

GcWeakTable<Avm1Object, std::shared_ptr<DateState>>& DateTable() {
    static GcWeakTable<Avm1Object, std::shared_ptr<DateState>> table;
    return table;
}

void SetTime(Avm1Object* object, double time) {
    if (object) GetOrCreate(object).time = time;
}

bool TryGetTime(Avm1Object* object, double& time) {
    time = NaN;
    std::shared_ptr<DateState>* state = object ? DateTable().Find(object) : nullptr;
    if (!state || !*state) return false;
    time = (*state)->time;
    return true;
}

void RemoveState(Avm1Object* object) {
    if (object) DateTable().Remove(object);
}

// ---- calendar arithmetic ----

double DayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

double MakeDay(double year, double month, double date) {
    if (!IsFinite(year) || !IsFinite(month) || !IsFinite(date)) return NaN;
    year = std::trunc(year);
    month = std::trunc(month);
    date = std::trunc(date);
    const double effectiveYear = year + std::floor(month / 12);
    double effectiveMonth = std::fmod(month, 12);
    if (effectiveMonth < 0) effectiveMonth += 12;
    if (effectiveYear < -2147483648.0 || effectiveYear > 2147483647.0) return NaN;
    const int32_t row = IsLeapYear(static_cast<int32_t>(effectiveYear)) ? 1 : 0;
    return CumulativeDays[row][static_cast<int32_t>(effectiveMonth)] + DayFromYear(effectiveYear) + date - 1;
}

double MakeTime(double hours, double minutes, double seconds, double milliseconds) {
    if (!IsFinite(hours) || !IsFinite(minutes) || !IsFinite(seconds) || !IsFinite(milliseconds)) return NaN;
    return std::trunc(hours) * 3600000 + std::trunc(minutes) * 60000 + std::trunc(seconds) * 1000 +
           std::trunc(milliseconds);
}

double MakeDate(double day, double time) {
    if (!IsFinite(day) || !IsFinite(time)) return NaN;
    return day * MsPerDay + time;
}

double TimeWithinDay(double time) {
    double within = std::fmod(time, MsPerDay);
    if (within < 0) within += MsPerDay;
    return within;
}

double TimeClip(double time) {
    if (!IsFinite(time) || std::fabs(time) > 8.64e15) return NaN;
    return std::trunc(time);
}

DateParts ToDateParts(double t) {
    DateParts parts;
    const double dayNumber = std::floor(t / MsPerDay);
    const int32_t estimate = ToInt32Truncated(std::floor(dayNumber / 365.2425));
    int32_t year;
    if (estimate != MinInt) {
        year = WrapAdd(estimate, 1970);
        for (int i = 0; i < 8 && year > MinInt && DayFromYear(year) > dayNumber; ++i) --year;
        for (int i = 0; i < 8 && year < std::numeric_limits<int32_t>::max() && !(DayFromYear(double(year) + 1) > dayNumber); ++i)
            ++year;
    } else {
        year = WrapAdd(MinInt, 1970);
    }
    parts.year = year;
    const int32_t dayInYear = ToInt32Truncated(dayNumber - DayFromYear(year));
    const int32_t* row = CumulativeDays[IsLeapYear(year) ? 1 : 0];
    int32_t month = 0;
    while (month < 11 && dayInYear >= row[month + 1]) ++month;
    parts.month = month;
    parts.date = WrapAdd(WrapAdd(dayInYear, -row[month]), 1);
    auto wrapped = [](double value, int32_t span) {
        const int32_t converted = ToInt32Truncated(value);
        return converted < 0 ? WrapAdd(converted, span) : converted;
    };
    parts.day = wrapped(std::fmod(dayNumber + 4, 7), 7);
    // Half a millisecond counts for the hours only.
    parts.hours = wrapped(std::fmod(std::floor((t + 0.5) / 3600000), 24), 24);
    parts.minutes = wrapped(std::fmod(std::floor(t / 60000), 60), 60);
    parts.seconds = wrapped(std::fmod(std::floor(t / 1000), 60), 60);
    parts.milliseconds = wrapped(std::fmod(t, 1000), 1000);
    return parts;
}

// ---- local time ----

double LocalOffset(double t) {
    if (!IsFinite(t)) return NaN;
    TimeSpan offset = PlayerClock::LocalBaseUtcOffset();
    const double truncated = std::trunc(t);
    const int64_t milliseconds = truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0
                                     ? static_cast<int64_t>(truncated)
                                     : std::numeric_limits<int64_t>::min();
    try {
        offset = PlayerClock::UtcOffsetAt(DateTimeOffset::FromUnixTimeMilliseconds(milliseconds));
    } catch (const ArgumentOutOfRangeException&) {
    } catch (const OverflowException&) {
    }
    return static_cast<double>(offset.Ticks()) / 10000;
}

double LocalToUtc(double t) {
    if (!IsFinite(t)) return NaN;
    TimeSpan offset = PlayerClock::LocalBaseUtcOffset();
    const double truncated = std::trunc(t);
    int64_t ticks = 0;
    if (truncated >= -922337203685477.0 && truncated <= 922337203685477.0 &&
        !__builtin_add_overflow(TimeConstants::UnixEpochTicks, static_cast<int64_t>(truncated) * 10000, &ticks)) {
        try {
            offset = PlayerClock::UtcOffsetOf(DateTime(ticks, DateTimeKind::Unspecified));
        } catch (const ArgumentOutOfRangeException&) {
        } catch (const OverflowException&) {
        }
    }
    return t - static_cast<double>(offset.Ticks()) / 10000;
}

std::u16string FormatDate(double t) {
    if (!IsFinite(t)) return u"Invalid Date";
    const double a = LocalOffset(t) / 60000;
    const double local = a * 60000 + t;
    if (!IsFinite(local)) return u"Invalid Date";
    const DateParts parts = ToDateParts(local);
    const int32_t magnitude = static_cast<int32_t>(std::trunc(std::fabs(a)));
    std::u16string text = WeekdayNames[Wrapped(parts.day, 7)];
    text += u' ';
    text += MonthNames[Wrapped(parts.month, 12)];
    text += u' ';
    text += Decimal(parts.date);
    text += u' ';
    text += FormatTwoDigits(parts.hours) + u':' + FormatTwoDigits(parts.minutes) + u':' + FormatTwoDigits(parts.seconds);
    text += u" GMT";
    text += a < 0 ? u'-' : u'+';
    text += FormatTwoDigits(magnitude / 60) + FormatTwoDigits(magnitude % 60);
    text += u' ';
    text += Decimal(parts.year);
    return text;
}

// ---- installation ----

void Install(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    Avm1Object* objectPrototype = context->GetObjectPrototype();
    Avm1Object* prototype = Avm1Object::Create();
    if (objectPrototype) prototype->SetPrototype(objectPrototype);

    for (const GetterRow& row : Getters) AddGetter(context, prototype, row.local, false, row.getter);
    for (const GetterRow& row : Getters) AddGetter(context, prototype, row.utc, true, row.getter);
    for (const SetterRow& row : LocalSetters) AddSetter(context, prototype, row.name, row.field, false);
    for (const SetterRow& row : UtcSetters) AddSetter(context, prototype, row.name, row.field, true);

    // valueOf and getTime are one function object.
    Avm1Function* getTime = Avm1Builtins::CreateNativeFunction(
        context, u"getTime", [](Avm1Context*, const Avm1Value& self, const Arguments&) {
            std::shared_ptr<DateState>* state = FindState(self);
            return state ? Avm1Value::FromNumber((*state)->time) : Avm1Value::Undefined();
        });
    for (const char16_t* name : {u"getTime", u"valueOf"}) {
        prototype->SetOwnMember(name, Avm1Value::FromObject(getTime), context);
        prototype->SetMemberAttributes(name, Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
    }
    DefineMember(context, prototype, u"setTime", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        std::shared_ptr<DateState>* state = FindState(self);
        if (!state) return Avm1Value::Undefined();
        const bool given = !arguments.empty() && !arguments[0].IsUndefined();
        (*state)->time = given ? TimeClip(ArgumentOr(arguments, 0, NaN, ctx)) : NaN;
        return Avm1Value::FromNumber((*state)->time);
    });
    DefineMember(context, prototype, u"getTimezoneOffset", [](Avm1Context*, const Avm1Value& self, const Arguments&) {
        std::shared_ptr<DateState>* state = FindState(self);
        if (!state) return Avm1Value::Undefined();
        const double t = (*state)->time;
        if (!IsFinite(t)) return Avm1Value::FromNumber(NaN);
        return Avm1Value::FromNumber((t - (t + LocalOffset(t))) / 60000);
    });
    DefineMember(context, prototype, u"toString", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        std::shared_ptr<DateState>* state = FindState(self);
        if (!state) return Avm1Value::Undefined();
        const double t = (*state)->time;
        if (std::isinf(t) && PlayerVersion(ctx) < 10) return Avm1Value::FromString(u"Sun Jan 1 00:00:00 GMT+0000 1970");
        return Avm1Value::FromString(FormatDate(t));
    });

    auto holder = std::make_shared<Avm1Function*>(nullptr);
    Avm1Function* date = Avm1Builtins::CreateNativeFunction(
        context, u"Date", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            Avm1Object* object = self.AsObject();
            if (object && InheritsFrom(object, prototype)) {
                if (!object->IsBuiltinInstance()) GetOrCreate(object).time = TimeFromArguments(arguments, ctx);
                return Avm1Value::FromObject(object);
            }
            return Avm1Value::FromString(FormatDate(CurrentTime(ctx)));
        });
    *holder = date;
    date->retained.push_back(prototype);
    date->nativeNewBody = [holder](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        if (!object) {
            object = GcNew<Avm1DateObject>();
            const Avm1Value linked = (*holder)->GetMember(u"prototype", ctx);
            if (Avm1Object* proto = linked.AsObject()) object->SetPrototype(proto);
            else if (ctx) object->SetPrototype(ctx->GetObjectPrototype());
        }
        GetOrCreate(object).time = TimeFromArguments(arguments, ctx);
        return Avm1Value::FromObject(object);
    };
    // The super call of a subclass constructor makes its object a date.
    date->nativeConstructorBody = [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        if (!object) return Avm1Value::Undefined();
        GetOrCreate(object).time = TimeFromArguments(arguments, ctx);
        object->MarkBuiltinInstance();
        return Avm1Value::FromObject(object);
    };

    DefineMember(context, date, u"UTC", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.size() < 2 || arguments[0].IsUndefined() || arguments[1].IsUndefined())
            return Avm1Value::Undefined();
        return Avm1Value::FromNumber(TimeFromFields(arguments, true, ctx));
    });
    date->SetMemberAttributes(u"UTC", Avm1Object::ReadOnly, 0, context);
    date->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    date->SetMemberAttributes(u"prototype", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(date), context);
    prototype->SetMemberAttributes(u"constructor", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
    global->SetOwnMember(u"Date", Avm1Value::FromObject(date), context);
}

}  // namespace Avm1DateBuiltins
