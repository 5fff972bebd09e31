// The AVM1 object base: fresh objects, the base virtual operations, BitmapData objects,
// members with their attributes and version visibility, the interned name sets, the
// prototype link, and the action and Push type names of diagnostics.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1ActionNames.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1BitmapDataObject.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcRoot.h"
#include "display/bitmap/SwfBitmapSurface.h"

namespace Avm1ObjectTest {

using Arguments = std::vector<Avm1Value>;

// A context whose running code is of the given SWF version (no builtins).
GcRoot<Avm1Context> ContextOf(int32_t swfVersion) {
    GcRoot<Avm1Context> context(GcNew<Avm1Context>(swfVersion, nullptr, nullptr));
    return context;
}

Avm1Function* Native(Avm1Function::NativeBody body) { return GcNew<Avm1Function>(std::move(body)); }


TEST(Avm1ObjectBase, AFreshObjectIsBlank) {
    Avm1Object* object = Avm1Object::Create();
    EXPECT_EQ(object->GetPrototype(), nullptr);
    EXPECT_EQ(object->GetMemberVersion(), 0);
    EXPECT_TRUE(object->GetOwnMemberNames(nullptr).empty());
    EXPECT_EQ(object->GetClassName(), u"Object");
    EXPECT_FALSE(object->IsBuiltinInstance());
    Avm1Value primitive;
    EXPECT_FALSE(object->TryGetPrimitiveValue(primitive));
    EXPECT_TRUE(primitive.IsUndefined());
    EXPECT_TRUE(object->IsRegistered());
}

TEST(Avm1ObjectBase, OnlyAPlainObjectIsCacheable) {
    auto surface = std::make_shared<SwfBitmapSurface>(2, 2, true, 0);
    auto* bitmap = GcNew<Avm1BitmapDataObject>(surface, nullptr);
    EXPECT_TRUE(Avm1Object::Create()->IsCacheable());
    EXPECT_FALSE(bitmap->IsCacheable());
    EXPECT_FALSE(Avm1Array::Create(0)->IsCacheable());
    // Otherwise the BitmapData object shares every member operation with the base.
    bitmap->SetOwnMember(u"x", Avm1Value::FromNumber(3));
    EXPECT_EQ(bitmap->GetMember(u"x", nullptr).GetNumber(), 3);
}

TEST(Avm1ObjectBase, ADisposedBitmapDataKeepsItsClassAndItsEmptySurface) {
    auto surface = std::make_shared<SwfBitmapSurface>(4, 4, true, 0xFF00FF00u);
    Avm1Object* prototype = Avm1Object::Create();
    auto* bitmap = GcNew<Avm1BitmapDataObject>(surface, prototype);
    EXPECT_EQ(bitmap->GetPrototype(), prototype);
    EXPECT_TRUE(bitmap->IsBuiltinInstance());
    bitmap->Dispose();
    EXPECT_TRUE(bitmap->disposed);
    EXPECT_EQ(bitmap->GetClassName(), u"BitmapData");
    ASSERT_EQ(bitmap->surface, surface);
    EXPECT_TRUE(surface->IsDisposed());
}

TEST(Avm1ObjectBase, ValueOfCallsTheValueOfMethodOnlyWhenThereIsOne) {
    GcRoot<Avm1Context> context = ContextOf(8);
    Avm1Object* object = Avm1Object::Create();
    EXPECT_TRUE(object->ValueOf(context.Get()).IsUndefined()) << "no valueOf";
    object->SetOwnMember(u"valueOf", Avm1Value::FromNumber(7));
    EXPECT_TRUE(object->ValueOf(context.Get()).IsUndefined()) << "a number is no method";
    Avm1Object* seen = nullptr;
    object->SetOwnMember(u"valueOf", Avm1Value::FromObject(Native([&seen](Avm1Context*, const Avm1Value& self, const Arguments&) {
                             seen = self.AsObject();
                             return Avm1Value::FromNumber(42);
                         })));
    EXPECT_TRUE(object->ValueOf(nullptr).IsUndefined()) << "without a context nothing is looked up";
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(object->ValueOf(context.Get()).GetNumber(), 42);
    EXPECT_EQ(seen, object);
}

TEST(Avm1ObjectBase, DefaultStringsNameTheClass) {
    EXPECT_EQ(Avm1Object::Create()->GetDefaultString(), u"[object Object]");
    EXPECT_EQ(Avm1Array::Create(0)->GetDefaultString(), u"[object Array]");
    auto* function = Native([](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    function->name = u"f";
    EXPECT_EQ(function->GetDefaultString(), u"[native function f]");
}

TEST(Avm1ObjectBase, AnUnnamedFunctionTakesTheNameOfTheMemberItIsStoredUnder) {
    Avm1Object* holder = Avm1Object::Create();
    auto* function = Native([](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    holder->SetOwnMember(u"onLoad", Avm1Value::FromObject(function));
    EXPECT_EQ(function->name, u"onLoad");
    EXPECT_EQ(function->holder, holder);
    Avm1Object::Create()->SetOwnMember(u"other", Avm1Value::FromObject(function));
    EXPECT_EQ(function->name, u"onLoad") << "the first name stays";
}

TEST(Avm1ObjectBase, EnumerationWalksTheNewestMemberFirstAndSkipsHiddenOnes) {
    Avm1Object* object = Avm1Object::Create();
    for (const char16_t* name : {u"a", u"b", u"c", u"d"}) object->SetOwnMember(name, Avm1Value::FromNumber(1));
    object->SetMemberAttributes(u"b", Avm1Object::DontEnum, 0, nullptr);
    object->SetForInHidden({u"d"});
    EXPECT_EQ(object->GetEnumerableNames(nullptr), (std::vector<std::u16string>{u"c", u"a"}));
    object->SetMemberAttributes(u"b", 0, Avm1Object::DontEnum, nullptr);
    object->MoveMembersLast({u"a", u"x"});
    EXPECT_EQ(object->GetEnumerableNames(nullptr), (std::vector<std::u16string>{u"a", u"c", u"b"}))
        << "listed names go last in the definition order, so for-in lists them first; names the object lacks are not added";
}

TEST(Avm1ObjectBase, AttributesProtectAndHideMembers) {
    Avm1Object* object = Avm1Object::Create();
    object->SetOwnMember(u"fixed", Avm1Value::FromNumber(1));
    object->SetMemberAttributes(u"fixed", Avm1Object::ReadOnly | Avm1Object::DontDelete, 0, nullptr);
    object->SetMember(u"fixed", Avm1Value::FromNumber(2), nullptr);
    EXPECT_EQ(object->GetMember(u"fixed", nullptr).GetNumber(), 1) << "a write to ReadOnly is ignored";
    EXPECT_FALSE(object->DeleteMember(u"fixed", nullptr));
    object->SetMemberAttributes(u"fixed", Avm1Object::DontEnum, Avm1Object::DontEnum, nullptr);
    EXPECT_EQ(object->GetMemberAttributes(u"fixed") & Avm1Object::DontEnum, Avm1Object::DontEnum)
        << "a bit in both masks ends up set";
    object->SetMemberAttributes(u"inherited", Avm1Object::DontEnum, 0, nullptr);
    EXPECT_EQ(object->GetMemberAttributes(u"inherited"), 0u) << "only own members change";
}

TEST(Avm1ObjectBase, NamesMatchIgnoringCaseBeforeSwf7AndKeepTheirStoredForm) {
    GcRoot<Avm1Context> six = ContextOf(6);
    GcRoot<Avm1Context> seven = ContextOf(7);
    Avm1Object* object = Avm1Object::Create();
    object->SetMember(u"Foo", Avm1Value::FromNumber(1), six.Get());
    EXPECT_EQ(object->GetMember(u"FOO", six.Get()).GetNumber(), 1);
    EXPECT_TRUE(object->GetMember(u"foo", seven.Get()).IsUndefined());
    object->SetMemberAttributes(u"foo", Avm1Object::ReadOnly, 0, six.Get());
    EXPECT_EQ(object->GetMemberAttributes(u"Foo"), Avm1Object::ReadOnly) << "the key stored is Foo";
    object->SetMember(u"foo", Avm1Value::FromNumber(2), six.Get());
    EXPECT_EQ(object->GetOwnMemberNames(nullptr), std::vector<std::u16string>{u"Foo"});
}

TEST(Avm1ObjectBase, AMinimumVersionHidesAMemberFromOlderMovies) {
    GcRoot<Avm1Context> six = ContextOf(6);
    GcRoot<Avm1Context> seven = ContextOf(7);
    Avm1Object* object = Avm1Object::Create();
    object->SetOwnMember(u"loadClip", Avm1Value::FromNumber(1));
    object->SetMemberMinVersion(u"loadClip", 7, nullptr);
    EXPECT_TRUE(object->GetMember(u"loadClip", six.Get()).IsUndefined());
    EXPECT_EQ(object->GetMember(u"loadClip", seven.Get()).GetNumber(), 1);
    EXPECT_TRUE(object->HasMember(u"loadClip", six.Get())) << "existence ignores visibility";
    GcRoot<Avm1Context> five = ContextOf(5);
    object->SetMember(u"loadClip", Avm1Value::FromNumber(2), five.Get());
    EXPECT_EQ(object->GetMember(u"loadClip", six.Get()).GetNumber(), 2) << "a member a movie writes is visible to all";
}

TEST(Avm1ObjectBase, AFunctionsPrototypeLinkIsHiddenFromSwf5) {
    GcRoot<Avm1Context> five = ContextOf(5);
    GcRoot<Avm1Context> six = ContextOf(6);
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetOwnMember(u"inherited", Avm1Value::FromNumber(1));
    auto* function = Native([](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    function->SetPrototype(prototype);
    EXPECT_TRUE(function->GetMember(u"inherited", five.Get()).IsUndefined());
    EXPECT_EQ(function->GetMember(u"inherited", six.Get()).GetNumber(), 1);
}

TEST(Avm1ObjectBase, APrototypeThatWouldCloseACycleIsNotLinked) {
    Avm1Object* a = Avm1Object::Create();
    Avm1Object* b = Avm1Object::Create();
    b->SetPrototype(a);
    a->SetPrototype(b);
    EXPECT_EQ(a->GetPrototype(), nullptr);
    EXPECT_TRUE(a->_protoCyclic);
    EXPECT_EQ(a->GetPrototypeValue().AsObject(), b) << "the value is kept";
    EXPECT_TRUE(a->GetMember(u"missing", nullptr).IsUndefined());
    EXPECT_TRUE(a->GetEnumerableNames(nullptr).empty()) << "__proto__ is not enumerated";
}

TEST(Avm1ObjectBase, GettersAndSettersRunAndResolveAnswersMissingNames) {
    GcRoot<Avm1Context> context = ContextOf(8);
    Avm1Object* object = Avm1Object::Create();
    double stored = 0;
    auto* getter = Native([](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::FromNumber(5); });
    auto* setter = Native([&stored](Avm1Context*, const Avm1Value&, const Arguments& arguments) {
        stored = arguments.at(0).GetNumber();
        return Avm1Value::Undefined();
    });
    object->DefineAccessor(u"size", getter, setter);
    EXPECT_TRUE(object->IsAccessorMember(u"size", nullptr));
    EXPECT_EQ(object->GetMember(u"size", context.Get()).GetNumber(), 5);
    object->SetMember(u"size", Avm1Value::FromNumber(9), context.Get());
    EXPECT_EQ(stored, 9);
    Avm1Value slot;
    EXPECT_FALSE(object->TryGetOwnMember(u"size", slot)) << "accessors are not plain members";
    object->SetOwnMember(u"__resolve", Avm1Value::FromObject(Native([](Avm1Context*, const Avm1Value&, const Arguments& arguments) {
                             return Avm1Value::FromString(u"resolved " + arguments.at(0).AsString());
                         })));
    EXPECT_EQ(object->GetMember(u"other", context.Get()).AsString(), u"resolved other");
    EXPECT_TRUE(object->GetMember(u"other", nullptr).IsUndefined()) << "no __resolve without a context";
}

TEST(Avm1ObjectBase, AWatcherSeesAWriteFirstAndItsAnswerIsStored) {
    GcRoot<Avm1Context> context = ContextOf(8);
    Avm1Object* object = Avm1Object::Create();
    object->SetOwnMember(u"x", Avm1Value::FromNumber(1));
    auto* watcher = Native([](Avm1Context*, const Avm1Value&, const Arguments& arguments) {
        // (name, old value, new value, user data)
        return Avm1Value::FromNumber(arguments.at(1).GetNumber() * 100 + arguments.at(2).GetNumber());
    });
    ASSERT_TRUE(object->Watch(u"x", watcher, Avm1Value::Undefined()));
    object->SetMember(u"x", Avm1Value::FromNumber(2), context.Get());
    EXPECT_EQ(object->GetMember(u"x", nullptr).GetNumber(), 102);
    object->Unwatch(u"x");
    object->SetMember(u"x", Avm1Value::FromNumber(3), context.Get());
    EXPECT_EQ(object->GetMember(u"x", nullptr).GetNumber(), 3);
}

// ---- interned name sets ----

TEST(Avm1NameSets, AddingFollowsTheInternedSuccessorsUntilAChangeLeavesTheTable) {
    Avm1NameSet set;
    ASSERT_TRUE(set.Add(u"__proto__", nullptr));
    EXPECT_EQ(set.InternedRow(), 14);
    set.Add(u"constructor", nullptr);
    EXPECT_EQ(set.InternedRow(), 10);
    set.Add(u"prototype", nullptr);
    EXPECT_EQ(set.InternedRow(), 11);
    Avm1NameSet arrayLike = Avm1NameSet::Interned(1);
    arrayLike.Add(u"__proto__", nullptr);
    EXPECT_EQ(arrayLike.InternedRow(), 2);
    Avm1NameSet copy = arrayLike;
    copy.Add(u"x", nullptr);
    EXPECT_EQ(copy.InternedRow(), 0) << "a private copy";
    EXPECT_EQ(copy.Names(), (std::vector<std::u16string>{u"length", u"__proto__", u"x"}));
    EXPECT_EQ(Avm1NameSet::Interned(2).Names(), (std::vector<std::u16string>{u"length", u"__proto__"}))
        << "the interned set itself never changes";
    EXPECT_FALSE(copy.Add(u"x", nullptr));
}

TEST(Avm1NameSets, RemovingFromAnInternedSetMakesAPrivateCopy) {
    Avm1NameSet set = Avm1NameSet::Interned(11);
    EXPECT_FALSE(set.Remove(u"length", nullptr));
    EXPECT_EQ(set.InternedRow(), 11);
    EXPECT_TRUE(set.Remove(u"constructor", nullptr));
    EXPECT_EQ(set.InternedRow(), 0);
    EXPECT_EQ(set.Names(), (std::vector<std::u16string>{u"__proto__", u"prototype"}));
}

TEST(Avm1NameSets, ArraysStartWithLengthHiddenAndPermanent) {
    Avm1Array* array = Avm1Array::Create(0);
    EXPECT_EQ(array->_dontEnum.InternedRow(), 1);
    EXPECT_EQ(array->_dontDelete.InternedRow(), 1);
}

// ---- values and names ----

TEST(Avm1ValueConversions, ToBooleanFollowsTheKindAndTheVersion) {
    EXPECT_FALSE(Avm1Value::ToBoolean(Avm1Value::FromNumber(-0.0), 8));
    EXPECT_FALSE(Avm1Value::ToBoolean(Avm1Value::FromNumber(std::nan("")), 8));
    EXPECT_TRUE(Avm1Value::ToBoolean(Avm1Value::FromObject(Avm1Array::Create(0)), 8)) << "even an empty array";
    EXPECT_FALSE(Avm1Value::ToBoolean(Avm1Value::Undefined(), 8));
    EXPECT_FALSE(Avm1Value::ToBoolean(Avm1Value::Null(), 8));
    EXPECT_TRUE(Avm1Value::ToBoolean(Avm1Value::FromString(u"abc"), 7));
    EXPECT_FALSE(Avm1Value::ToBoolean(Avm1Value::FromString(u"abc"), 6)) << "before SWF 7 text is a number";
    EXPECT_TRUE(Avm1Value::ToBoolean(Avm1Value::FromString(u"2"), 6));
    EXPECT_FALSE(Avm1Value::ToBoolean(Avm1Value::FromString(u""), 7));
}

TEST(Avm1ValueConversions, ValuesAreMadeOfTheirKind) {
    EXPECT_EQ(Avm1Value::FromBoolean(true).GetNumber(), 1.0);
    EXPECT_EQ(Avm1Value::FromBoolean(false).GetNumber(), 0.0);
    EXPECT_TRUE(Avm1Value::FromObject(nullptr).IsNull());
    EXPECT_EQ(Avm1Value::FromString(u"").GetGcString(), Avm1Value::EmptyString().GetGcString());
    EXPECT_FALSE(Avm1Value::FromObject(Avm1Object::Create())._isRope);
}

TEST(Avm1ValueConversions, ToStringFollowsTheKindAndTheVersion) {
    GcRoot<Avm1Context> four = ContextOf(4);
    GcRoot<Avm1Context> six = ContextOf(6);
    GcRoot<Avm1Context> seven = ContextOf(7);
    EXPECT_EQ(Avm1Value::ToString(Avm1Value::Undefined(), six.Get()), u"");
    EXPECT_EQ(Avm1Value::ToString(Avm1Value::Undefined(), seven.Get()), u"undefined");
    EXPECT_EQ(Avm1Value::ToString(Avm1Value::FromBoolean(true), four.Get()), u"1");
    EXPECT_EQ(Avm1Value::ToString(Avm1Value::FromBoolean(true), six.Get()), u"true");
    EXPECT_EQ(Avm1Value::ToString(Avm1Value::Null(), six.Get()), u"null");
    EXPECT_EQ(Avm1Value::ToString(Avm1Value::FromObject(Avm1Object::Create()), nullptr), u"[object Object]");
}

TEST(Avm1ValueConversions, NumbersPrintWithFifteenSignificantDigits) {
    struct Case {
        double number;
        const char16_t* text;
    };
    const Case cases[] = {{0.1, u"0.1"},       {123.456, u"123.456"}, {1e15, u"1e+15"},   {1.5e-7, u"1.5e-7"},
                          {-2.5, u"-2.5"},     {-0.0, u"0"},          {1.0 / 3, u"0.333333333333333"},
                          {4294967296.0, u"4294967296"}, {std::numeric_limits<double>::infinity(), u"Infinity"},
                          {std::nan(""), u"NaN"},        {0.00001, u"0.00001"}, {123456789012345680.0, u"1.23456789012346e+17"}};
    for (const Case& c : cases) EXPECT_EQ(Avm1Value::NumberToString(c.number), c.text) << c.number;
}

TEST(Avm1ValueConversions, ToInt32WrapsModuloTwoToThe32) {
    EXPECT_EQ(Avm1Value::DoubleToInt32(4294967297.0), 1);
    EXPECT_EQ(Avm1Value::DoubleToInt32(2147483648.0), -2147483647 - 1);
    EXPECT_EQ(Avm1Value::DoubleToInt32(-1.9), -1);
    EXPECT_EQ(Avm1Value::DoubleToInt32(std::numeric_limits<double>::infinity()), 0);
}

TEST(Avm1ActionNames, NamedCodesGiveTheirNamesAndOthersTheirNumber) {
    struct Case {
        int32_t code;
        const char* name;
    };
    const Case actions[] = {{0x00, "End"},  {0x4B, "ToStringAction"}, {0x83, "GetUrl"}, {0x9A, "GetUrl2"},
                            {0x2D, "45"},   {0x89, "137"},            {0x9C, "156"},    {0x131, "MbStringLength"}};
    for (const Case& c : actions) EXPECT_EQ(Avm1ActionName(c.code), c.name) << c.code;
    EXPECT_EQ(Avm1PushTypeName(0), "String");
    EXPECT_EQ(Avm1PushTypeName(9), "Constant16");
    EXPECT_EQ(Avm1PushTypeName(10), "10");
    int named = 0;
    for (int code = 0; code < 256; ++code)
        if (Avm1ActionName(code) != std::to_string(code)) ++named;
    EXPECT_EQ(named, 100);
}

}  // namespace Avm1ObjectTest
