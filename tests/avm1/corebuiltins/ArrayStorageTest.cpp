// Avm1Array's element model: dense elements with holes, the move to plain members, the
// length rules and the join guard.

#include "tests/avm1/corebuiltins/CoreBuiltinsFixture.h"

namespace Avm1CoreBuiltinsTest {
namespace {

std::vector<std::string> ForInNames(Avm1Object* object, Avm1Context* context) {
    std::vector<std::string> names;
    for (const std::u16string& name : object->GetEnumerableNames(context)) names.push_back(Utf16ToUtf8(name));
    return names;
}

}  // namespace

TEST(Avm1ArrayStorage, WritingPastTheEndLeavesHolesThatForInSkips) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Array* array = context->CreateArray(0);
    array->SetMember(u"3", S(u"x"), context.Get());
    EXPECT_EQ(array->GetLength(), 4);
    EXPECT_FALSE(array->HasElement(0));
    EXPECT_FALSE(array->HasOwnMember(u"2", context.Get()));
    EXPECT_EQ(ForInNames(array, context.Get()), std::vector<std::string>{"3"});
    EXPECT_FALSE(array->IsGeneralMode());
}

TEST(Avm1ArrayStorage, FarIndicesAndNamedMembersMoveElementsToPlainMembers) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    struct Case {
        const char* what;
        std::vector<std::pair<std::u16string, Avm1Value>> writes;
        bool general;
    };
    const std::vector<Case> cases = {
        {"index 65535 of an empty array", {{u"65535", N(1)}}, false},
        {"index 70000 of an empty array", {{u"70000", N(1)}}, true},
        {"a named member on an empty array", {{u"foo", N(1)}}, false},
        {"a named member on a non-empty array", {{u"0", N(1)}, {u"foo", N(1)}}, true},
        {"a non-canonical index name", {{u"01", N(1)}}, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Avm1Array* array = ctx->CreateArray(0);
        for (const auto& [name, value] : row.writes) array->SetMember(name, value, ctx);
        EXPECT_EQ(array->IsGeneralMode(), row.general);
        for (const auto& [name, value] : row.writes) EXPECT_EQ(Show(array->GetMember(name, ctx)), "1");
    }
    Avm1Array* far = ctx->CreateArray(0);
    far->SetMember(u"70000", N(1), ctx);
    EXPECT_EQ(far->GetLength(), 70001);
    EXPECT_EQ(Show(far->GetAt(70000)), "1");
}

TEST(Avm1ArrayStorage, AttributesOnAnElementMoveTheArrayToPlainMembersFirst) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Array* array = MakeArray(context.Get(), {N(1), N(2)});
    array->SetMemberAttributes(u"0", Avm1Object::DontEnum, 0, context.Get());
    EXPECT_TRUE(array->IsGeneralMode());
    EXPECT_EQ(ForInNames(array, context.Get()), std::vector<std::string>{"1"});
    EXPECT_EQ(Show(array->GetAt(0)), "1");
    // The length rules hold in general mode too.
    array->SetMember(u"5", N(6), context.Get());
    EXPECT_EQ(array->GetLength(), 6);
    array->SetMember(u"length", N(1), context.Get());
    EXPECT_FALSE(array->HasElement(1));
    EXPECT_EQ(Show(array->GetAt(0)), "1");
}

TEST(Avm1ArrayStorage, LengthWritesTruncateAndKeepWhatWasWritten) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    struct Case {
        Avm1Value length;
        std::string reads;
        int32_t count;
        std::string elements;
    };
    const std::vector<Case> cases = {
        {N(2), "2", 2, "[1,2]"},
        {N(2.5), "2.5", 2, "[1,2]"},
        {N(-1), "-1", -1, "[]"},
        {N(7), "7", 7, "[1,2,3,4,5,_,_]"},
        {S(u"3"), "3", 3, "[1,2,3]"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(Show(row.length));
        Avm1Array* array = MakeArray(ctx, {N(1), N(2), N(3), N(4), N(5)});
        array->SetMember(u"length", row.length, ctx);
        EXPECT_EQ(Show(array->GetMember(u"length", ctx)), row.reads);
        EXPECT_EQ(array->GetLength(ctx), row.count);
        EXPECT_EQ(Show(O(array), ctx), row.elements);
        EXPECT_FALSE(array->HasElement(4) && row.count < 5);
    }
}

TEST(Avm1ArrayStorage, DeletingTheLastElementShrinksTheStoreButNotTheLength) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Array* array = MakeArray(context.Get(), {N(1), N(2), N(3)});
    EXPECT_TRUE(array->DeleteMember(u"1", context.Get()));
    EXPECT_FALSE(array->DeleteMember(u"1", context.Get())) << "a hole deletes nothing";
    EXPECT_TRUE(array->DeleteMember(u"2", context.Get()));
    EXPECT_FALSE(array->DeleteMember(u"length", context.Get()));
    EXPECT_EQ(array->GetLength(), 3);
    EXPECT_EQ(Show(O(array)), "[1,_,_]");
    array->Push(N(4));
    EXPECT_EQ(Show(O(array)), "[1,_,_,4]");
}

TEST(Avm1ArrayStorage, AFilledHoleEnumeratesAsTheNewestElement) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Array* array = context->CreateArray(0);
    array->SetMember(u"0", N(0), context.Get());
    array->SetMember(u"2", N(2), context.Get());
    EXPECT_EQ(ForInNames(array, context.Get()), (std::vector<std::string>{"2", "0"}));
    array->SetMember(u"1", N(1), context.Get());
    EXPECT_EQ(ForInNames(array, context.Get()), (std::vector<std::string>{"1", "2", "0"}));
    // The order survives the move to plain members.
    array->SetMember(u"name", N(3), context.Get());
    EXPECT_EQ(ForInNames(array, context.Get()), (std::vector<std::string>{"name", "1", "2", "0"}));
}

TEST(Avm1ArrayStorage, AJoinThatMeetsItsOwnArrayGivesTheEmptyText) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Array* array = MakeArray(context.Get(), {N(1), N(2)});
    array->SetAt(0, O(array));
    EXPECT_EQ(Utf16ToUtf8(array->Join(u",", context.Get())), ",2");
}

TEST(Avm1ArrayStorage, PushOnAReadOnlyLengthStoresTheElementOnly) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Array* array = MakeArray(context.Get(), {N(1)});
    array->SetMemberAttributes(u"length", Avm1Object::ReadOnly, 0, context.Get());
    array->Push(N(2));
    EXPECT_EQ(array->GetLength(), 1);
    EXPECT_EQ(Show(array->GetAt(1)), "2");
}

TEST(Avm1ArrayStorage, CreateRecordsALengthWithoutElementsAndInsertShiftsUp) {
    Avm1Array* sized = Avm1Array::Create(2147483647);
    EXPECT_EQ(sized->GetLength(), 2147483647);
    EXPECT_FALSE(sized->HasElement(0));
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Array* array = context->CreateArray(0);
    array->SetAt(0, N(1));
    array->SetAt(2, N(3));
    array->InsertAt(1, N(2));
    EXPECT_EQ(Show(O(array)), "[1,2,_,3]");
    array->InsertAt(-5, N(0));
    EXPECT_EQ(Show(O(array)), "[0,1,2,_,3]");
}

TEST(Avm1ArrayStorage, AccessorIndicesAndThePendingConstructor) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Array* array = context->CreateArray(0);
    array->NoteAccessorIndex(u"9", context.Get());
    EXPECT_EQ(array->GetLength(), 10);
    array->NoteAccessorIndex(u"2147483647", context.Get());
    EXPECT_EQ(array->GetLength(), 10) << "not an index";
    ASSERT_NE(array->constructorLink, nullptr);
    EXPECT_TRUE(array->HasOwnMember(u"constructor", context.Get()));
    EXPECT_FALSE(array->Avm1Object::HasOwnMember(u"constructor", context.Get()));
    array->MaterializeConstructor(context.Get());
    EXPECT_TRUE(array->Avm1Object::HasOwnMember(u"constructor", context.Get()));
    EXPECT_EQ(array->GetMemberAttributes(u"constructor", context.Get()), Avm1Object::DontEnum | Avm1Object::DontDelete);
}

TEST(Avm1ArrayStorage, IndexNamesCompareWithoutCaseOnlyBeforeSwf7ForLength) {
    GcRoot<Avm1Context> old = MakeContext(6);
    Avm1Array* array = MakeArray(old.Get(), {N(1), N(2)});
    EXPECT_EQ(Show(array->GetMember(u"LENGTH", old.Get())), "2");
    GcRoot<Avm1Context> current = MakeContext(7);
    Avm1Array* other = MakeArray(current.Get(), {N(1), N(2)});
    EXPECT_EQ(Show(other->GetMember(u"LENGTH", current.Get())), "undefined");
}

}  // namespace Avm1CoreBuiltinsTest
