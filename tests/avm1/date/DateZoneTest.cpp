// The text and offset of dates in St. John's, whose standard time is UTC-3:30.

#include <gtest/gtest.h>

#include "tests/avm1/date/DateScript.h"

namespace Avm1DateTest {

TEST(Avm1DateZone, HalfHourOffsetsShowInTheTextAndTheOffset) {
    auto machine = MakeMachine(8, 32);
    EXPECT_EQ(machine->Run(Trace(Call(NewDate({"0"}), "toString")) + Trace(Call(NewDate({"0"}), "getTimezoneOffset")) +
                           Trace(Call(NewDate({"0"}), "getHours")) + Trace(Call(NewDate({"0"}), "getMinutes"))),
              (std::vector<std::string>{"Wed Dec 31 20:30:00 GMT-0330 1969", "210", "20", "30"}));
}

}  // namespace Avm1DateTest
