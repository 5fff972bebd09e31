#pragma once
// Checks shared by the date, zone and format tests: the class and the exact message of
// a throw, since scripts see both.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "base/core/Exception.h"

namespace TimeTest {

// Passes when f throws exactly the class E (not a subclass) with this message.
template <class E, class F>
::testing::AssertionResult Throws(F&& f, const std::string& message) {
    try {
        f();
    } catch (const Exception& e) {
        if (typeid(e) != typeid(E))
            return ::testing::AssertionFailure() << "threw " << e.TypeName() << ": " << e.what();
        if (e.what() != message) return ::testing::AssertionFailure() << "message was \"" << e.what() << "\"";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "nothing was thrown";
}

}  // namespace TimeTest
