// The Date class run from byte code in Europe/Berlin: construction from fields and single
// numbers, the player-version rules, UTC, the getters and setters with their carries,
// non-finite times, the text form, and Date called as a function or as a super class.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/avm1/date/DateScript.h"

namespace Avm1DateTest {

namespace {

// Local midnight of 2000-01-01 in Berlin (UTC+1).
constexpr const char* Y2000 = "946681200000";

struct DateCase {
    int32_t player;
    std::string text;
    std::vector<std::string> expected;
};

void RunDateCases(const std::vector<DateCase>& cases, int32_t swfVersion = 8) {
    for (const DateCase& row : cases) {
        SCOPED_TRACE("player " + std::to_string(row.player) + ":\n" + row.text);
        auto machine = MakeMachine(swfVersion, row.player);
        EXPECT_EQ(machine->Run(row.text), row.expected);
    }
}

std::string Get(const Literals& constructor, const std::string& getter) {
    return Trace(Call(NewDate(constructor), getter));
}

std::string Utc(const Literals& arguments) { return Trace(Call(Variable("Date"), "UTC", arguments)); }

// d = new Date(constructor); d.setter(arguments); trace the setter's answer, then each getter.
std::string Set(const Literals& constructor, const std::string& setter, const Literals& arguments,
                const std::vector<std::string>& getters) {
    std::string text = Store("d", NewDate(constructor)) + Trace(Call(Variable("d"), setter, arguments));
    for (const std::string& getter : getters) text += Trace(Call(Variable("d"), getter));
    return text;
}

}  // namespace

TEST(Avm1DateClass, ConstructionFromFieldsFollowsTheYearAndCarryRules) {
    RunDateCases({
        {32, Get({"2000", "0"}, "getTime"), {Y2000}},
        {32, Get({"99", "11", "31"}, "getFullYear") + Get({"99", "11", "31"}, "getMonth") +
                 Get({"99", "11", "31"}, "getDate"),
         {"1999", "11", "31"}},
        {32, Get({"-1", "0"}, "getFullYear"), {"1899"}},
        {32, Get({"2000", "14", "1"}, "getFullYear") + Get({"2000", "14", "1"}, "getMonth") +
                 Get({"2000", "14", "1"}, "getDate"),
         {"2001", "2", "1"}},
        // The arguments stop at the first undefined one.
        {32, Get({"2000", "0", "1", "undefined", "30"}, "getTime"), {Y2000}},
        // Summer time: noon of 2000-07-01 is 10:00 UTC.
        {32, Get({"2000", "6", "1", "12"}, "getUTCHours") + Get({"2000", "6", "1", "12"}, "getTimezoneOffset"),
         {"10", "-120"}},
        // A single number is kept as it is, unclipped.
        {32, Get({"1.5"}, "getTime") + Get({"1e20"}, "getTime"), {"1.5", "1e+20"}},
        {32, Get({"2000", "0", "NaN"}, "getTime"), {"NaN"}},
        // Player 9 turns a non-finite year or month into year 0, January.
        {9, Get({"NaN", "3"}, "getFullYear") + Get({"NaN", "3"}, "getMonth") + Get({"NaN", "3"}, "getDate") +
                Get({"NaN", "3"}, "getHours"),
         {"0", "0", "1", "0"}},
    });
    // Player 10 and later take year -2147483648 instead.
    auto machine = MakeMachine(8, 10);
    const std::vector<std::string> lines = machine->Run(Get({"NaN", "3"}, "getTime"));
    ASSERT_EQ(lines.size(), 1u);
    const double time = std::strtod(lines[0].c_str(), nullptr);
    EXPECT_LT(time, -6.7e19);
    EXPECT_GT(time, -6.9e19);
}

TEST(Avm1DateClass, UtcAnswersFromItsFieldsOrUndefined) {
    RunDateCases({
        {32, Utc({"2000", "0", "1", "Infinity", "-Infinity"}), {"NaN"}},
        {32, Utc({"2000", "0", "Infinity"}), {"Infinity"}},
        {32, Utc({"2000"}), {"undefined"}},
        {32, Utc({"undefined", "0"}), {"undefined"}},
        {32, Utc({"70", "0"}), {"0"}},
        {32, Utc({"2000", "0", "1", "0", "0", "0", "5"}), {"946684800005"}},
        {32, Utc({"\"2000\"", "true"}), {"949363200000"}},
    });
}

TEST(Avm1DateClass, NonFiniteTimesAnswerByThePlayerVersion) {
    const std::string infinity = Get({"Infinity"}, "toString") + Get({"Infinity"}, "getFullYear") +
                                 Get({"Infinity"}, "getMonth") + Get({"Infinity"}, "getUTCFullYear") +
                                 Get({"Infinity"}, "getMilliseconds");
    RunDateCases({
        {9, infinity, {"Sun Jan 1 00:00:00 GMT+0000 1970", "-2147481678", "0", "-2147481678", "-2147482648"}},
        {10, infinity, {"Invalid Date", "-2147481678", "0", "-2147481678", "-2147482648"}},
        {32, Get({"NaN"}, "getFullYear") + Get({"NaN"}, "toString") + Get({"NaN"}, "getTimezoneOffset"),
         {"NaN", "Invalid Date", "NaN"}},
    });
}

TEST(Avm1DateClass, TextAndOffsetOfTheLocalZone) {
    RunDateCases({
        {32, Get({"0"}, "toString") + Get({"0"}, "getTimezoneOffset"), {"Thu Jan 1 01:00:00 GMT+0100 1970", "-60"}},
        {32, Get({"2000", "6", "4", "9", "5", "7"}, "toString"), {"Tue Jul 4 09:05:07 GMT+0200 2000"}},
        {32, Get({"1850", "0"}, "toString") + Get({"1850", "0"}, "getTime"), {"Tue Jan 1 00:00:00 GMT+0053 1850", "-3786828780000"}},
    });
}

TEST(Avm1DateClass, SettersCarryAndFollowTheirVersionRules) {
    RunDateCases({
        {32, Set({"2000", "0"}, "setYear", {"5"}, {"getFullYear"}), {"-2051226000000", "1905"}},
        // Before 1893 Berlin kept local mean time, which the zone service keeps in whole
        // minutes (+0:53); before year 1 it has no dates, and the standard offset applies.
        {32, Set({"2000", "0"}, "setYear", {"100"}, {"getFullYear"}), {"-59011462380000", "100"}},
        {32, Set({"2000", "0"}, "setFullYear", {"5"}, {"getFullYear"}), {"-62009369580000", "5"}},
        {32, Set({"2000", "0"}, "setYear", {"-5"}, {"getFullYear"}), {"-62324989200000", "-5"}},
        {9, Set({"2000", "5", "15"}, "setMonth", {}, {"getTime"}), {"NaN", "NaN"}},
        {10, Set({"2000", "5", "15"}, "setMonth", {}, {"getMonth", "getDate"}), {"947890800000", "0", "15"}},
        {9, Set({"2000", "5", "15"}, "setMinutes", {"NaN"}, {"getTime"}), {"NaN", "NaN"}},
        {32, Set({"2000", "0", "1"}, "setHours", {"25"}, {"getDate", "getHours"}), {"946771200000", "2", "1"}},
        {32, Set({"2000", "0", "1"}, "setMilliseconds", {"1000"}, {"getSeconds", "getMilliseconds"}),
         {"946681201000", "1", "0"}},
        {32, Set({"2000", "2", "15"}, "setDate", {"0"}, {"getMonth", "getDate"}), {"951778800000", "1", "29"}},
        {32, Set({"2000", "0", "1"}, "setUTCHours", {"12", "30"}, {"getUTCHours", "getUTCMinutes", "getHours"}),
         {"946643400000", "12", "30", "13"}},
        // Further arguments default to the current parts.
        {32, Set({"2000", "0", "31"}, "setMonth", {"1"}, {"getMonth", "getDate"}), {"951951600000", "2", "2"}},
        // A date without a valid time stays invalid whatever the arguments.
        {32, Set({"NaN"}, "setFullYear", {"2000"}, {"getTime"}), {"NaN", "NaN"}},
        {32, Set({"0"}, "setTime", {"8.64e15"}, {"getTime"}), {"8.64e+15", "8.64e+15"}},
        {32, Set({"0"}, "setTime", {"8.640000000000001e15"}, {"getTime"}), {"NaN", "NaN"}},
        {32, Set({"0"}, "setTime", {"1.9"}, {"getTime"}), {"1", "1"}},
        {32, Set({"0"}, "setTime", {}, {"getTime"}), {"NaN", "NaN"}},
        {32, Set({"0"}, "setTime", {"undefined"}, {"getTime"}), {"NaN", "NaN"}},
    });
    // Player 10 makes a non-finite minute the smallest integer: about 4083 years earlier.
    auto machine = MakeMachine(8, 10);
    const std::vector<std::string> lines =
        machine->Run(Set({"2000", "5", "15"}, "setMinutes", {"NaN"}, {"getFullYear"}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "-2083");
}

TEST(Avm1DateClass, BreakDownOfTimesNearBoundaries) {
    RunDateCases({
        {32, Trace(Call(NewDate({"-1.7"}), "getUTCFullYear")) + Trace(Call(NewDate({"-1.7"}), "getUTCMonth")) +
                 Trace(Call(NewDate({"-1.7"}), "getUTCDate")) + Trace(Call(NewDate({"-1.7"}), "getUTCHours")) +
                 Trace(Call(NewDate({"-1.7"}), "getUTCSeconds")) +
                 Trace(Call(NewDate({"-1.7"}), "getUTCMilliseconds")),
         {"1969", "11", "31", "23", "59", "999"}},
        // The half millisecond counts for the hours only.
        {32, Get({"3599999.7"}, "getUTCHours") + Get({"3599999.7"}, "getUTCMinutes"), {"1", "59"}},
        {32, Get({"0"}, "getUTCDay") + Get({"-86400000"}, "getUTCDay"), {"4", "3"}},
        {32, Get({"2000", "1", "29"}, "getDate") + Get({"1900", "1", "29"}, "getMonth"), {"29", "2"}},
    });
}

TEST(Avm1DateClass, MethodsOnObjectsWithoutADateStateAnswerUndefined) {
    RunDateCases({
        {32,
         Store("o", "Push 0\nPush \"Object\"\nNewObject\n") +
             "Push \"o\"\nGetVariable\nPush \"f\"\n" + Variable("Date") +
             "Push \"prototype\"\nGetMember\nPush \"getTime\"\nGetMember\nSetMember\n" +
             Trace(Call(Variable("o"), "f")) +
             // The same function object serves valueOf and getTime.
             Variable("Date") + "Push \"prototype\"\nGetMember\nPush \"valueOf\"\nGetMember\n" + Variable("Date") +
             "Push \"prototype\"\nGetMember\nPush \"getTime\"\nGetMember\nStrictEquals\nTrace\n",
         {"undefined", "true"}},
    });
}

TEST(Avm1DateClass, DateObjectsBecomeTheirTextFromSwfSix) {
    const std::string text = "Push \"\"\n" + NewDate({"0"}) + "Add2\nTrace\n";
    auto swf6 = MakeMachine(6, 32);
    EXPECT_EQ(swf6->Run(text), (std::vector<std::string>{"Thu Jan 1 01:00:00 GMT+0100 1970"}));
    auto swf5 = MakeMachine(5, 32);
    EXPECT_EQ(swf5->Run(text), (std::vector<std::string>{"0"}));
}

TEST(Avm1DateClass, DateCalledAsAFunctionOrOnAnExistingObject) {
    RunDateCases({
        // Called plainly: the text of the current time.
        {32, "Push 0\nPush \"Date\"\nCallFunction\nTypeOf\nTrace\n", {"string"}},
        // On a plain object below Date.prototype: it becomes that date and is returned.
        {32,
         Store("o", "Push 0\nPush \"Object\"\nNewObject\n") + "Push \"o\"\nGetVariable\nPush \"__proto__\"\n" +
             Variable("Date") + "Push \"prototype\"\nGetMember\nSetMember\n" +
             "Push \"o\"\nGetVariable\nPush \"f\"\n" + Variable("Date") + "SetMember\n" +
             Call(Variable("o"), "f", {"2000", "0"}) + Variable("o") + "StrictEquals\nTrace\n" +
             Trace(Call(Variable("o"), "getTime")),
         {"true", Y2000}},
        // On a Date object nothing changes.
        {32,
         Store("d", NewDate({"5"})) + "Push \"d\"\nGetVariable\nPush \"f\"\n" + Variable("Date") + "SetMember\n" +
             "Push 0, 2000, 2\n" + Variable("d") + "Push \"f\"\nCallMethod\nPop\n" + Trace(Call(Variable("d"), "getTime")),
         {"5"}},
    });
    // Whole milliseconds from SWF 8 on.
    auto machine = MakeMachine(8, 32);
    const std::vector<std::string> lines = machine->Run(Get({}, "getTime") + Get({"undefined", "5"}, "getTime"));
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        const double time = std::strtod(line.c_str(), nullptr);
        EXPECT_GT(time, 1.7e12);
        EXPECT_EQ(time, std::trunc(time));
    }
}

TEST(Avm1DateClass, ASubclassConstructorMakesItsInstanceADateThroughSuper) {
    const std::string text = R"(
        DefineFunction "D" () dEnd
          Push 0, 2000, 2
          Push "super"
          GetVariable
          Push undefined
          CallMethod
          Pop
        dEnd:
        Push "D"
        GetVariable
        Push "Date"
        GetVariable
        Extends
    )" + Store("d", "Push 0\nPush \"D\"\nNewObject\n") +
                             Trace(Call(Variable("d"), "getFullYear")) + Trace(Call(Variable("d"), "getMonth"));
    for (int32_t player : {9, 32}) {
        SCOPED_TRACE(player);
        auto machine = MakeMachine(8, player);
        EXPECT_EQ(machine->Run(text), (std::vector<std::string>{"2000", "0"}));
    }
}

}  // namespace Avm1DateTest
