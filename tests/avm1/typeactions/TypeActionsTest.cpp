// typeof, instanceof, cast, implements and extends, object and array literals, target
// paths, and the for-in order over objects, prototypes and clips.

#include <gtest/gtest.h>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/objects/Avm1Array.h"
#include "display/movieclip/MovieClip.h"
#include "tests/avm1/typeactions/TypeActionsFixture.h"

namespace Avm1TypeActionsTest {

namespace {

// A native class on _global with a fresh prototype that inherits Object.prototype.
Avm1Function* DefineClass(ActionMachine& machine, const std::u16string& name) {
    Avm1Context* context = machine.context.Get();
    Avm1Function* function = Avm1Builtins::CreateNativeFunction(
        context, name, [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value::Undefined(); });
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(context->GetObjectPrototype());
    function->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    PutGlobal(machine, name, function);
    return function;
}

// A plain object on _global whose prototype is the class's.
Avm1Object* DefineInstance(ActionMachine& machine, const std::u16string& name, Avm1Function* of) {
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(of->GetPrototypeObject(machine.context.Get()));
    return PutGlobal(machine, name, object);
}

MovieClip* PlaceClip(MovieClip* parent, const std::u16string& name, int32_t depth) {
    MovieClip* clip = GcNew<MovieClip>(nullptr, nullptr);
    clip->SetName(name);
    parent->PlaceChildAtDepth(clip, depth);
    return clip;
}

Avm1Value GlobalValue(ActionMachine& machine, const std::u16string& name) {
    return machine.context->GetGlobalObject()->GetMember(name, machine.context.Get());
}

}  // namespace

TEST(Avm1TypeOfAction, EveryKindHasItsName) {
    ActionMachine machine(7);
    PlaceClip(machine.root, u"a", 1);
    PutGlobal(machine, u"wrapped", Construct(machine, u"Number", Avm1Value::FromNumber(1)));
    EXPECT_EQ(machine.Run("Push undefined\nTypeOf\nTrace\n"
                          "Push null\nTypeOf\nTrace\n"
                          "Push true\nTypeOf\nTrace\n"
                          "Push 1.5\nTypeOf\nTrace\n"
                          "Push \"\"\nTypeOf\nTrace\n"
                          "Push \"Object\"\nGetVariable\nTypeOf\nTrace\n"
                          "Push \"a\"\nGetVariable\nTypeOf\nTrace\n"
                          "Push \"this\"\nGetVariable\nTypeOf\nTrace\n"
                          "Push 0\nInitObject\nTypeOf\nTrace\n"
                          "Push 0\nInitArray\nTypeOf\nTrace\n"
                          "Push \"wrapped\"\nGetVariable\nTypeOf\nTrace\n"
                          "Push \"Math\"\nGetVariable\nTypeOf\nTrace"),
              (Lines{"undefined", "null", "boolean", "number", "string", "function", "movieclip", "movieclip", "object",
                     "object", "object", "object"}));
    // One shared string per name.
    const Avm1Value first = machine.interpreter->TypeOfValue(Avm1Value::FromNumber(1));
    const Avm1Value second = machine.interpreter->TypeOfValue(Avm1Value::FromNumber(2));
    EXPECT_EQ(first.AsObject(), second.AsObject());
    EXPECT_EQ(first.AsString(), u"number");
}

TEST(Avm1InstanceOfAction, FollowsPrototypeChainsAndInterfaces) {
    ActionMachine machine(7);
    Avm1Function* base = DefineClass(machine, u"A");
    DefineClass(machine, u"B");
    DefineClass(machine, u"I");
    DefineClass(machine, u"J");
    DefineClass(machine, u"Other");
    DefineClass(machine, u"NoProto")->SetOwnMember(u"prototype", Avm1Value::Null(), machine.context.Get());
    PutGlobal(machine, u"wrapped", Construct(machine, u"Number", Avm1Value::FromNumber(1)));
    // B extends A; A implements I; I implements J.
    EXPECT_EQ(machine.Run("Push \"B\"\nGetVariable\nPush \"A\"\nGetVariable\nExtends\n"
                          "Push \"I\"\nGetVariable\nPush 1, \"A\"\nGetVariable\nImplementsOp\n"
                          "Push \"J\"\nGetVariable\nPush 1, \"I\"\nGetVariable\nImplementsOp"),
              Lines{});
    DefineInstance(machine, u"b", GlobalFunction(machine, u"B"));
    DefineInstance(machine, u"a", base);
    struct Row {
        const char* object;
        const char* constructor;
        const char* expected;
    };
    const Row rows[] = {
        {"b", "B", "true"},       {"b", "A", "true"},      {"b", "Object", "true"}, {"b", "I", "true"},
        {"b", "J", "true"},       {"a", "B", "false"},     {"b", "Other", "false"}, {"b", "Array", "false"},
        {"b", "NoProto", "false"}, {"wrapped", "Number", "true"}, {"b", "nothing", "false"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.object) + " instanceof " + row.constructor);
        EXPECT_EQ(machine.Run(std::string("Push \"") + row.object + "\"\nGetVariable\nPush \"" + row.constructor +
                              "\"\nGetVariable\nInstanceOf\nTrace"),
                  Lines{row.expected});
    }
    // Primitives are never instances, not even of their own classes.
    EXPECT_EQ(machine.Run("Push 5, \"Number\"\nGetVariable\nInstanceOf\nTrace\n"
                          "Push \"s\", \"String\"\nGetVariable\nInstanceOf\nTrace"),
              (Lines{"false", "false"}));
}

TEST(Avm1InstanceOfAction, ACyclicInterfaceChainHaltsTheScript) {
    ActionMachine machine(7);
    Avm1Function* classC = DefineClass(machine, u"C");
    DefineClass(machine, u"I");
    DefineClass(machine, u"J");
    DefineClass(machine, u"Other");
    DefineInstance(machine, u"c", classC);
    Avm1Context* context = machine.context.Get();
    Avm1Object* i = GlobalFunction(machine, u"I")->GetPrototypeObject(context);
    Avm1Object* j = GlobalFunction(machine, u"J")->GetPrototypeObject(context);
    i->SetInterfaces({j});
    j->SetInterfaces({i});
    classC->GetPrototypeObject(context)->SetInterfaces({i});
    // The target is found before the cycle turns: no halt.
    EXPECT_EQ(machine.Run("Push \"c\"\nGetVariable\nPush \"J\"\nGetVariable\nInstanceOf\nTrace"), Lines{"true"});
    EXPECT_FALSE(machine.interpreter->IsHalted());
    EXPECT_EQ(machine.Run("Push \"c\"\nGetVariable\nPush \"Other\"\nGetVariable\nInstanceOf\nTrace\nPush \"after\"\nTrace"),
              Lines{});
    EXPECT_TRUE(machine.Reported("instanceof on a cyclic prototype chain"));
    EXPECT_TRUE(machine.interpreter->IsHalted());
}

TEST(Avm1CastOpAction, PassesInstancesAndNullsTheRest) {
    ActionMachine machine(7);
    Avm1Function* classC = DefineClass(machine, u"C");
    DefineClass(machine, u"I");
    DefineClass(machine, u"Other");
    DefineInstance(machine, u"c", classC)->SetOwnMember(u"name", Avm1Value::FromString(u"the c"));
    EXPECT_EQ(machine.Run("Push \"I\"\nGetVariable\nPush 1, \"C\"\nGetVariable\nImplementsOp"), Lines{});
    // CastOp pops the object, then the constructor.
    EXPECT_EQ(machine.Run("Push \"I\"\nGetVariable\nPush \"c\"\nGetVariable\nCastOp\nPush \"name\"\nGetMember\nTrace\n"
                          "Push \"Other\"\nGetVariable\nPush \"c\"\nGetVariable\nCastOp\nTrace\n"
                          "Push \"String\"\nGetVariable\nPush \"x\"\nCastOp\nTrace\n"
                          "Push \"Object\"\nGetVariable\nPush undefined\nCastOp\nTrace"),
              (Lines{"the c", "null", "null", "null"}));
    // A primitive is still wrapped first, through whatever String is now.
    int32_t wrapped = 0;
    Avm1Function* spy = Avm1Builtins::CreateNativeFunction(
        machine.context.Get(), u"String",
        [&wrapped](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
            ++wrapped;
            return Avm1Value::Undefined();
        });
    PutGlobal(machine, u"String", spy);
    EXPECT_EQ(machine.Run("Push \"Object\"\nGetVariable\nPush \"x\"\nCastOp\nTrace"), Lines{"null"});
    EXPECT_EQ(wrapped, 1);
}

TEST(Avm1ImplementsOpAction, RecordsTheFirstListOnly) {
    ActionMachine machine(7);
    Avm1Context* context = machine.context.Get();
    Avm1Function* classC = DefineClass(machine, u"C");
    DefineClass(machine, u"I");
    DefineClass(machine, u"J");
    // A class whose prototype is a clip, and a primitive, are no interfaces; a negative
    // count takes the whole stack.
    DefineClass(machine, u"K")->SetOwnMember(u"prototype", Avm1Value::FromObject(context->WrapDisplayObject(machine.root)),
                                            context);
    EXPECT_EQ(machine.Run("Push \"I\"\nGetVariable\nPush \"K\"\nGetVariable\nPush 5\n"
                          "Push \"J\"\nGetVariable\nPush -1, \"C\"\nGetVariable\nImplementsOp\n"
                          "Push \"left\"\nTrace"),
              Lines{"left"});
    const std::vector<Avm1Object*>& recorded = classC->GetPrototypeObject(context)->GetInterfaces();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0], GlobalFunction(machine, u"J")->GetPrototypeObject(context));
    EXPECT_EQ(recorded[1], GlobalFunction(machine, u"I")->GetPrototypeObject(context));
    EXPECT_EQ(machine.Run("Push \"I\"\nGetVariable\nPush 1, \"C\"\nGetVariable\nImplementsOp"), Lines{});
    EXPECT_EQ(classC->GetPrototypeObject(context)->GetInterfaces().size(), 2u);
    // More interfaces than the stack holds: only what is there is popped.
    EXPECT_EQ(machine.Run("Push \"J\"\nGetVariable\nPush 9, \"I\"\nGetVariable\nImplementsOp\nPush \"end\"\nTrace"),
              Lines{"end"});
    ASSERT_EQ(GlobalFunction(machine, u"I")->GetPrototypeObject(context)->GetInterfaces().size(), 1u);
}

TEST(Avm1ExtendsAction, ChainsPrototypesAndHidesTheConstructor) {
    for (int32_t version : {5, 6}) {
        SCOPED_TRACE("SWF " + std::to_string(version));
        ActionMachine machine(version);
        Avm1Context* context = machine.context.Get();
        Avm1Function* classA = DefineClass(machine, u"A");
        Avm1Function* classB = DefineClass(machine, u"B");
        Avm1Object* oldPrototype = classB->GetPrototypeObject(context);
        EXPECT_EQ(machine.Run(std::string("Push \"B\"\nGetVariable\nPush \"A\"\nGetVariable\nExtends\n"
                                          "Push \"B\"\nGetVariable\nPush \"prototype\"\nGetMember\n"
                                          "Push \"__constructor__\"\nGetMember\nTypeOf\nTrace\n"
                                          "Push \"B\"\nGetVariable\nPush \"prototype\"\nGetMember\nEnumerate2\n") +
                              TraceForInNames),
                  Lines{version == 5 ? "undefined" : "function"});
        Avm1Object* prototype = classB->GetPrototypeObject(context);
        ASSERT_NE(prototype, oldPrototype);
        EXPECT_EQ(prototype->GetPrototype(), classA->GetPrototypeObject(context));
    }
    // Primitive operands become objects: nothing breaks and nothing is pushed.
    ActionMachine machine(7);
    EXPECT_EQ(machine.Run("Push \"bottom\", 1, \"two\"\nExtends\nTrace"), Lines{"bottom"});
}

TEST(Avm1InitObjectAction, BuildsObjectLiterals) {
    ActionMachine machine(7);
    EXPECT_EQ(machine.Run(std::string("Push \"o\", \"a\", 1, \"b\", 2, \"a\", 3, 3\nInitObject\nSetVariable\n"
                                      "Push \"o.a\"\nGetVariable\nTrace\n"
                                      "Push \"o\"\nGetVariable\nPush \"__proto__\"\nGetMember\n"
                                      "Push \"Object\"\nGetVariable\nPush \"prototype\"\nGetMember\nStrictEquals\nTrace\n"
                                      "Push \"o\"\nEnumerate\n") +
                          TraceForInNames),
              (Lines{"1", "true", "b", "a"}));
    // Rejected counts push undefined and leave the stack as it was after the count.
    EXPECT_EQ(machine.Run("Push \"keep\", \"a\", 1, -1\nInitObject\nTrace\nTrace\nTrace\nTrace"),
              (Lines{"undefined", "1", "a", "keep"}));
    EXPECT_EQ(machine.Run("Push \"keep\", Infinity\nInitObject\nTrace\nTrace"), (Lines{"undefined", "keep"}));
    // NaN counts 0 and fractions are cut.
    EXPECT_EQ(machine.Run("Push \"keep\", NaN\nInitObject\nPop\nTrace\n"
                          "Push \"keep\", \"x\", 1, 1.9\nInitObject\nPush \"x\"\nGetMember\nTrace\nTrace"),
              (Lines{"keep", "1", "keep"}));
    // A count past the stack pops what is there and sets the empty pair once, at once.
    EXPECT_EQ(machine.Run("Push \"x\", 1, 2147483647\nInitObject\nPush \"x\"\nGetMember\nTrace\nTrace"),
              (Lines{"1", "undefined"}));
}

TEST(Avm1InitObjectAction, OldPlayersGiveLiteralsAConstructor) {
    for (int32_t player : {9, 10}) {
        SCOPED_TRACE("player " + std::to_string(player));
        ActionMachine machine(7);
        machine.context->playerVersion = player;
        EXPECT_EQ(machine.Run("Push \"_global\"\nGetVariable\nPush \"o\", 0\nInitObject\nSetMember\n"
                              "Push \"_global\"\nGetVariable\nPush \"arr\", 0\nInitArray\nSetMember"),
                  Lines{});
        Avm1Context* context = machine.context.Get();
        for (const char16_t* name : {u"o", u"arr"}) {
            Avm1Object* literal = GlobalValue(machine, name).AsObject();
            ASSERT_NE(literal, nullptr);
            EXPECT_EQ(literal->HasOwnMember(u"constructor", context), player == 9);
            if (player == 9)
                EXPECT_EQ(literal->GetMemberAttributes(u"constructor", context),
                          Avm1Object::DontEnum | Avm1Object::DontDelete);
        }
    }
}

TEST(Avm1InitArrayAction, BuildsArrayLiterals) {
    ActionMachine machine(7);
    EXPECT_EQ(machine.Run("Push \"c\", \"b\", \"a\", 3\nInitArray\nTrace\n"
                          "Push \"keep\", \"x\", -1\nInitArray\nTrace\nTrace\nTrace\n"
                          "Push \"x\", 2.5\nInitArray\nPush \"length\"\nGetMember\nTrace"),
              (Lines{"a,b,c", "undefined", "x", "keep", "2"}));
    // Counts past the stack: undefined elements, and a length only past a limit.
    EXPECT_EQ(machine.Run("Push \"x\", 4\nInitArray\nStoreRegister 1\nPop\n"
                          "Push \"_global\"\nGetVariable\nPush \"short\", r1\nSetMember\n"
                          "Push 2147483647\nInitArray\nStoreRegister 1\nPop\n"
                          "Push \"_global\"\nGetVariable\nPush \"huge\", r1\nSetMember"),
              Lines{});
    auto* shortArray = dynamic_cast<Avm1Array*>(GlobalValue(machine, u"short").AsObject());
    ASSERT_NE(shortArray, nullptr);
    EXPECT_EQ(shortArray->GetLength(), 4);
    EXPECT_TRUE(shortArray->HasElement(3));
    auto* hugeArray = dynamic_cast<Avm1Array*>(GlobalValue(machine, u"huge").AsObject());
    ASSERT_NE(hugeArray, nullptr);
    EXPECT_EQ(hugeArray->GetLength(), 2147483647);
    EXPECT_EQ(hugeArray->GetPrototype(), machine.context->GetArrayPrototype());
}

TEST(Avm1TargetPathAction, ClipsHavePathsAndTheRestNone) {
    ActionMachine machine(7);
    PlaceClip(PlaceClip(machine.root, u"a", 1), u"b", 1);
    EXPECT_EQ(machine.Run("Push \"a.b\"\nGetVariable\nTargetPath\nTrace\n"
                          "Push \"this\"\nGetVariable\nTargetPath\nTrace\n"
                          "Push \"_level0.a\"\nTargetPath\nTrace\n"
                          "Push 5\nTargetPath\nTrace\n"
                          "Push 0\nInitObject\nTargetPath\nTrace"),
              (Lines{"_level0.a.b", "_level0", "undefined", "undefined", "undefined"}));
}

TEST(Avm1EnumerateAction, ListsNewestFirstAndSkipsWhatIsGone) {
    ActionMachine machine(7);
    const std::string forInObject = std::string("Push \"o\"\nEnumerate\n") + TraceForInNames;
    EXPECT_EQ(machine.Run("Push \"o\", 0\nInitObject\nSetVariable\n"
                          "Push \"o\"\nGetVariable\nPush \"a\", 1\nSetMember\n"
                          "Push \"o\"\nGetVariable\nPush \"b\", 2\nSetMember\n"
                          "Push \"o\"\nGetVariable\nPush \"c\", 3\nSetMember\n"
                          "Push \"o\"\nGetVariable\nPush \"b\"\nDelete\nPop\n" +
                          forInObject),
              (Lines{"c", "a"}));
    EXPECT_EQ(machine.Run("Push \"o\"\nGetVariable\nPush \"b\", 4\nSetMember\n" + forInObject), (Lines{"b", "c", "a"}));
    // A name the object hides (DontEnum) while its prototype lists it is not listed at all;
    // the prototype's other names come first.
    Avm1Context* context = machine.context.Get();
    Avm1Object* object = machine.context->GetGlobalObject()->GetMember(u"o", context).AsObject();
    if (!object) object = machine.context->WrapDisplayObject(machine.root)->GetMember(u"o", context).AsObject();
    ASSERT_NE(object, nullptr);
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetOwnMember(u"a", Avm1Value::FromNumber(0));
    prototype->SetOwnMember(u"inherited", Avm1Value::FromNumber(0));
    object->SetPrototype(prototype);
    object->SetMemberAttributes(u"a", Avm1Object::DontEnum, 0, context);
    EXPECT_EQ(machine.Run(forInObject), (Lines{"inherited", "b", "c"}));
}

TEST(Avm1EnumerateAction, ClipsListVariablesThenChildren) {
    ActionMachine machine(7);
    PlaceClip(machine.root, u"one", 1);
    PlaceClip(machine.root, u"two", 2);
    EXPECT_EQ(machine.Run(std::string("Push \"v\", 1\nSetVariable\nPush \"_root\"\nEnumerate\n") + TraceForInNames),
              (Lines{"v", "$version", "two", "one"}));
}

}  // namespace Avm1TypeActionsTest
