// Primitives read as objects: their wrappers name their class, keep their value, show the
// members of Boolean.prototype, Number.prototype and String.prototype, and a String
// wrapper's "length" stays out of for-in.

#include <gtest/gtest.h>

#include "avm1/objects/Avm1PrimitiveObject.h"
#include "tests/avm1/typeactions/TypeActionsFixture.h"

namespace Avm1TypeActionsTest {

TEST(Avm1PrimitiveWrappers, WrappersNameTheirClassAndKeepTheirValue) {
    ActionMachine machine(7);
    struct Row {
        Avm1Value value;
        const char16_t* className;
    };
    const Row rows[] = {{Avm1Value::FromNumber(5), u"Number"},
                        {Avm1Value::FromBoolean(true), u"Boolean"},
                        {Avm1Value::FromString(u"ab"), u"String"}};
    for (const Row& row : rows) {
        Avm1Object* wrapper = machine.interpreter->ToObject(row.value);
        ASSERT_NE(dynamic_cast<Avm1PrimitiveObject*>(wrapper), nullptr);
        EXPECT_EQ(wrapper->GetClassName(), row.className);
        EXPECT_EQ(wrapper->GetDefaultString(), std::u16string(u"[object ") + row.className + u"]");
        EXPECT_TRUE(wrapper->IsBuiltinInstance());
        Avm1Value held;
        ASSERT_TRUE(wrapper->TryGetPrimitiveValue(held));
        EXPECT_TRUE(Avm1Value::StrictEquals(held, row.value));
    }
    EXPECT_EQ(Avm1PrimitiveObject::Create(Avm1Value::Null(), nullptr)->GetClassName(), u"Object");
}

TEST(Avm1PrimitiveWrappers, MembersOfPrimitivesComeFromTheirClasses) {
    for (int32_t version : {6, 7}) {
        SCOPED_TRACE("SWF " + std::to_string(version));
        ActionMachine machine(version);
        EXPECT_EQ(machine.Run("Push \"String\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"tag\", \"s\"\nSetMember\n"
                              "Push \"Number\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"tag\", \"n\"\nSetMember\n"
                              "Push \"Boolean\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"tag\", \"b\"\nSetMember\n"
                              "Push \"x\", \"tag\"\nGetMember\nTrace\n"
                              "Push 5, \"tag\"\nGetMember\nTrace\n"
                              "Push true, \"tag\"\nGetMember\nTrace\n"
                              "Push null, \"tag\"\nGetMember\nTrace\n"
                              "Push \"abc\", \"length\"\nGetMember\nTrace\n"
                              "Push \"abc\", \"LENGTH\"\nGetMember\nTrace"),
                  (Lines{"s", "n", "b", "undefined", "3", "3"}));
    }
}

TEST(Avm1PrimitiveWrappers, AStringsLengthFollowsAReplacedStringClass) {
    ActionMachine machine(7);
    // Through the wrapper a String class made by Number has no length, and nothing has none.
    EXPECT_EQ(machine.Run("Push \"_global\"\nGetVariable\nPush \"String\", \"Number\"\nGetVariable\nSetMember\n"
                          "Push \"abc\", \"length\"\nGetMember\nTrace\n"
                          "Push \"_global\"\nGetVariable\nPush \"String\", 5\nSetMember\n"
                          "Push \"abc\", \"length\"\nGetMember\nTrace"),
              (Lines{"undefined", "undefined"}));
}

TEST(Avm1PrimitiveWrappers, StringObjectsHideTheirLength) {
    ActionMachine machine(7);
    Avm1Object* text = PutGlobal(machine, u"s", Construct(machine, u"String", Avm1Value::FromString(u"abc")));
    PutGlobal(machine, u"n", Construct(machine, u"Number", Avm1Value::FromNumber(12)));
    ASSERT_NE(dynamic_cast<Avm1PrimitiveObject*>(text), nullptr);
    EXPECT_EQ(machine.Run(std::string("Push \"s\"\nGetVariable\nPush \"x\", 1\nSetMember\n"
                                      "Push \"s\"\nGetVariable\nPush \"length\"\nGetMember\nTrace\n"
                                      "Push \"s\"\nGetVariable\nPush \"length\"\nDelete\nTrace\n"
                                      "Push \"s\"\nEnumerate\n") +
                          TraceForInNames),
              (Lines{"3", "false", "x"}));
    // A "length" another object listed first stays; the wrapper drops only its own.
    std::vector<std::u16string> names{u"length"};
    text->AppendEnumerableNames(names, machine.context.Get());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"length", u"x"}));
    // With Object.prototype.toString on their classes a String object is still its text and
    // a Number object names its class.
    const char* const objectToString =
        "Push \"prototype\"\nGetMember\nPush \"toString\"\n"
        "Push \"Object\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"toString\"\nGetMember\nSetMember\n";
    EXPECT_EQ(machine.Run(std::string("Push \"String\"\nGetVariable\n") + objectToString + "Push \"Number\"\nGetVariable\n" +
                          objectToString + "Push \"s\"\nGetVariable\nTrace\nPush \"n\"\nGetVariable\nTrace"),
              (Lines{"abc", "[object Number]"}));
}

}  // namespace Avm1TypeActionsTest
