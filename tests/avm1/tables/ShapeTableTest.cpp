// The global-object shape table: member order and attributes of the builtin objects.

#include <gtest/gtest.h>

#include <set>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/tables/Avm1ShapeTable.h"
#include "base/gc/GcRoot.h"

namespace Avm1ShapeTableTest {

using Arguments = std::vector<Avm1Value>;

// A builtin set without installers: tests put the objects a row names on `_global`.
class ShapeTable : public ::testing::Test {
protected:
    ShapeTable() {
        objectPrototype = Avm1Object::Create();
        context->SetObjectPrototype(objectPrototype);
        for (const char16_t* name : {u"watch", u"toString", u"valueOf"}) objectPrototype->SetOwnMember(name, Avm1Value::FromObject(Function()));
        global = context->GetGlobalObject();
    }

    Avm1Object* Object(Avm1Object* owner, const char16_t* name) {
        Avm1Object* object = Avm1Object::Create();
        object->SetPrototype(objectPrototype);
        owner->SetOwnMember(name, Avm1Value::FromObject(object));
        return object;
    }
    Avm1Function* Function() {
        return GcNew<Avm1Function>([](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    }
    static void Members(Avm1Object* object, std::initializer_list<const char16_t*> names) {
        for (const char16_t* name : names) object->SetOwnMember(name, Avm1Value::FromNumber(1));
    }
    uint32_t Attributes(Avm1Object* object, const char16_t* name) { return object->GetMemberAttributes(name, context.Get()); }

    GcRoot<Avm1Context> context{GcNew<Avm1Context>(8, nullptr, nullptr)};
    Avm1Object* objectPrototype = nullptr;
    Avm1Object* global = nullptr;
};


TEST_F(ShapeTable, HasItsEntriesWithOneBarEach) {
    const std::vector<std::u16string>& table = Avm1Builtins::ShapeTable();
    EXPECT_EQ(table.size(), 371u);
    std::set<std::u16string> paths;
    for (const std::u16string& entry : table) {
        EXPECT_EQ(std::count(entry.begin(), entry.end(), u'|'), 1);
        paths.insert(entry.substr(0, entry.find(u'|')));
        size_t start = entry.find(u'|') + 1;
        while (start <= entry.size()) {
            size_t end = entry.find(u';', start);
            if (end == std::u16string::npos) end = entry.size();
            const std::u16string specification = entry.substr(start, end - start);
            const bool hidden = specification.find(u'!') != std::u16string::npos;
            const bool kept = specification.find(u'?') != std::u16string::npos;
            EXPECT_FALSE(hidden && kept) << "no specification combines ! and ?";
            start = end + 1;
        }
    }
    EXPECT_EQ(paths.size(), 371u) << "every path once";
    EXPECT_EQ(table.front().substr(0, 2), u"*|");
}

TEST_F(ShapeTable, MathMembersAreHiddenAndReadOnly) {
    Avm1Object* math = Object(global, u"Math");
    Members(math, {u"PI", u"E", u"abs", u"pow"});
    Avm1Builtins::ApplyShapeTable(context.Get());
    EXPECT_TRUE(math->GetEnumerableNames(context.Get()).empty());
    EXPECT_EQ(Attributes(math, u"PI"), Avm1Object::DontEnum | Avm1Object::ReadOnly);
    math->SetMember(u"PI", Avm1Value::FromNumber(3), context.Get());
    EXPECT_EQ(math->GetMember(u"PI", context.Get()).GetNumber(), 1);
}

TEST_F(ShapeTable, CapabilitiesEnumerateInTheReverseOfTheListedOrderBeforeUnlistedMembers) {
    Avm1Object* system = Object(global, u"System");
    Avm1Object* capabilities = Object(system, u"capabilities");
    Members(capabilities, {u"extra", u"supports64BitProcesses", u"_internal", u"hasAccessibility", u"os", u"version"});
    Avm1Builtins::ApplyShapeTable(context.Get());
    EXPECT_EQ(capabilities->GetEnumerableNames(context.Get()),
              (std::vector<std::u16string>{u"supports64BitProcesses", u"os", u"version", u"hasAccessibility", u"extra"}));
    EXPECT_EQ(Attributes(capabilities, u"_internal"), Avm1Object::DontEnum | Avm1Object::ReadOnly);
}

TEST_F(ShapeTable, ArraySortConstantsStayEnumerableAndNumberLimitsBecomeHiddenAndReadOnly) {
    Avm1Function* array = Function();
    global->SetOwnMember(u"Array", Avm1Value::FromObject(array));
    array->SetOwnMember(u"NUMERIC", Avm1Value::FromNumber(16));
    array->SetMemberAttributes(u"NUMERIC", Avm1Object::DontEnum, 0, nullptr);
    Avm1Function* number = Function();
    global->SetOwnMember(u"Number", Avm1Value::FromObject(number));
    number->SetOwnMember(u"MAX_VALUE", Avm1Value::FromNumber(1));
    Avm1Builtins::ApplyShapeTable(context.Get());
    EXPECT_EQ(Attributes(array, u"NUMERIC"), 0u);
    EXPECT_EQ(Attributes(number, u"MAX_VALUE"), Avm1Object::DontEnum | Avm1Object::ReadOnly);
}

TEST_F(ShapeTable, AFilterPrototypeGetsAHiddenConstructorCopyAndLosesItsOwnConstructor) {
    Avm1Object* flash = Object(global, u"flash");
    Avm1Object* filters = Object(flash, u"filters");
    Avm1Function* blur = Function();
    filters->SetOwnMember(u"BlurFilter", Avm1Value::FromObject(blur));
    Avm1Object* base = Avm1Object::Create();
    Avm1Function* baseConstructor = Function();
    baseConstructor->name = u"BitmapFilter";
    base->SetOwnMember(u"constructor", Avm1Value::FromObject(baseConstructor));
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(base);
    blur->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype));
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(blur));
    prototype->SetMemberAttributes(u"constructor", Avm1Object::DontDelete, 0, nullptr);
    Members(prototype, {u"blurX"});
    Avm1Builtins::ApplyShapeTable(context.Get());
    Avm1Value copied;
    ASSERT_TRUE(prototype->TryGetOwnMember(u"__constructor__", copied));
    EXPECT_EQ(copied.AsObject(), baseConstructor);
    EXPECT_EQ(baseConstructor->name, u"BitmapFilter") << "the copied function keeps its own name";
    EXPECT_EQ(Attributes(prototype, u"__constructor__") & Avm1Object::DontEnum, Avm1Object::DontEnum);
    EXPECT_FALSE(prototype->HasOwnMember(u"constructor", context.Get()));
    EXPECT_EQ(Attributes(prototype, u"blurX"), Avm1Object::ReadOnly);
}

TEST_F(ShapeTable, AnAccessorsReadOnlyStateIsLeftAsTheInstallerSetIt) {
    Avm1Object* stage = Object(global, u"Stage");
    stage->DefineAccessor(u"width", Function(), nullptr);
    stage->DefineAccessor(u"align", Function(), Function());
    stage->SetMemberAttributes(u"align", Avm1Object::DontEnum | Avm1Object::ReadOnly, 0, nullptr);
    Avm1Builtins::ApplyShapeTable(context.Get());
    EXPECT_EQ(Attributes(stage, u"width"), 0u) << "\"#\" does not make an accessor read-only";
    EXPECT_EQ(Attributes(stage, u"align"), Avm1Object::ReadOnly) << "only its enumerability follows the table";
}

TEST_F(ShapeTable, AnObjectReachedThroughAnInheritedPathIsShapedOnceByTheFirstRow) {
    Avm1Object* system = Object(global, u"System");
    Object(system, u"capabilities");
    Object(global, u"SoundCodec");
    Avm1Value watch;
    ASSERT_TRUE(objectPrototype->TryGetOwnMember(u"watch", watch));
    // "System.capabilities.watch" (family C) comes first; "SoundCodec.watch" (family A) and
    // "Object.prototype" would otherwise hide it again.
    Avm1Function* watchFunction = static_cast<Avm1Function*>(watch.AsObject());
    Avm1Function* functionConstructor = Function();
    Avm1Object* functionPrototype = Avm1Object::Create();
    functionPrototype->SetOwnMember(u"constructor", Avm1Value::FromObject(functionConstructor));
    watchFunction->SetPrototype(functionPrototype);
    Avm1Builtins::ApplyShapeTable(context.Get());
    Avm1Value copied;
    ASSERT_TRUE(watchFunction->TryGetOwnMember(u"constructor", copied)) << "\"constructor?\" copied the inherited one";
    EXPECT_EQ(copied.AsObject(), functionConstructor);
    EXPECT_EQ(Attributes(watchFunction, u"constructor"), Avm1Object::DontEnum) << "created, so hidden";
}

TEST_F(ShapeTable, TheGlobalRowOnlyReordersItsMembers) {
    Members(global, {u"trace", u"zz", u"Object"});
    global->SetMemberAttributes(u"trace", Avm1Object::DontEnum | Avm1Object::ReadOnly, 0, nullptr);
    Avm1Builtins::ApplyShapeTable(context.Get());
    ASSERT_TRUE(global->_memberOrder);
    EXPECT_EQ(*global->_memberOrder, (std::vector<std::u16string>{u"zz", u"Object", u"trace"})) << "the for-in order";
    EXPECT_EQ(Attributes(global, u"trace"), Avm1Object::DontEnum | Avm1Object::ReadOnly);
}

TEST_F(ShapeTable, AnInstalledSetIsShapedAndProtected) {
    GcRoot<Avm1Context> installed(GcNew<Avm1Context>(8, nullptr, nullptr));
    Avm1Builtins::InstallAll(installed.Get());
    Avm1Object* array = installed->GetGlobalObject()->GetMember(u"Array", installed.Get()).AsObject();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetMemberAttributes(u"NUMERIC") & Avm1Object::DontDelete, 0u) << "listed as deletable";
    Avm1Object* arrayPrototype = installed->GetArrayPrototype();
    EXPECT_EQ(arrayPrototype->GetMemberAttributes(u"push"), Avm1Object::DontEnum | Avm1Object::DontDelete);
    EXPECT_FALSE(arrayPrototype->DeleteMember(u"push", installed.Get()));
    EXPECT_TRUE(array->DeleteMember(u"NUMERIC", installed.Get()));
}

}  // namespace Avm1ShapeTableTest
