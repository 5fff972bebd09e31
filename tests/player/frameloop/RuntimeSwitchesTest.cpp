#include <gtest/gtest.h>

#include <string>

#include "player/runtime/RuntimeSwitches.h"

namespace {

TEST(RuntimeSwitchRule, OnlyExactlyOneSwitchesOn) {
    EXPECT_TRUE(Core::RuntimeSwitchOn("1"));
    for (const std::string value : {"", "1 ", " 1", "11", "true", "0", "yes"})
        EXPECT_FALSE(Core::RuntimeSwitchOn(value)) << '"' << value << '"';
}

}  // namespace
