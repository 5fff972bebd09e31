// The finished builtin set: attributes of the builtin members per SWF version after the
// shape table and the DontDelete walk, the constructors the master installer links, and the
// installation frame's clip methods and deferred members.

#include <gtest/gtest.h>

#include "tests/avm1/corebuiltins/CoreBuiltinsFixture.h"

namespace Avm1GlobalFinalisationTest {

using namespace Avm1CoreBuiltinsTest;

namespace {

// The attribute bits of one member: e DontEnum clear, d DontDelete, r ReadOnly, '-' for a
// member the version does not see.
std::string AttributesOf(Avm1Context* context, const std::u16string& path, const std::u16string& member) {
    Avm1Object* object = path.empty() ? context->GetGlobalObject() : Lookup(context, path);
    if (!object || !object->HasOwnMember(member, context) || !object->IsVisibleToVersion(member, context)) return "-";
    const uint32_t bits = object->GetMemberAttributes(member, context);
    std::string text;
    if (!(bits & Avm1Object::DontEnum)) text += 'e';
    if (bits & Avm1Object::DontDelete) text += 'd';
    if (bits & Avm1Object::ReadOnly) text += 'r';
    return text;
}

}  // namespace

TEST(Avm1GlobalFinalisation, BuiltinMembersHaveTheirAttributesPerVersion) {
    const struct {
        int32_t version;
        const char16_t* path;
        const char16_t* member;
        const char* expected;
    } cases[] = {
        // The Object function is reached first as System.security.__constructor__, whose row
        // hides and fixes its members.
        {8, u"Object", u"prototype", "dr"},
        {8, u"Object", u"registerClass", "dr"},
        {8, u"System.security", u"__constructor__", ""},
        {8, u"Object.prototype", u"constructor", "d"},
        {8, u"Object.prototype", u"watch", "d"},
        {8, u"Object.prototype", u"toString", "d"},
        {5, u"Object.prototype", u"toString", "d"},
        {5, u"Object.prototype", u"hasOwnProperty", "-"},
        {6, u"Object.prototype", u"hasOwnProperty", "d"},
        {8, u"Function", u"prototype", "d"},
        {8, u"Function.prototype", u"call", "d"},
        {8, u"Array", u"NUMERIC", "e"},
        {8, u"Array.prototype", u"push", "d"},
        {8, u"Math", u"PI", "dr"},
        {8, u"Math", u"abs", "dr"},
        {8, u"Math.abs", u"constructor", "d"},
        {8, u"flash.geom.Point.prototype", u"add", "e"},
        {8, u"flash.geom.Point.prototype", u"constructor", "d"},
        {8, u"flash.geom.Point.prototype.add", u"prototype", "d"},
        {8, u"Button.prototype", u"getDepth", ""},
        {5, u"Button.prototype", u"getDepth", "-"},
        // The members of _global itself are ordered, not protected.
        {8, u"", u"Object", "e"},
        {8, u"", u"o", "e"},
        {5, u"", u"Function", "-"},
        {6, u"", u"Function", "e"},
    };
    std::map<int32_t, GcRoot<Avm1Context>> contexts;
    for (const auto& row : cases) {
        SCOPED_TRACE("SWF " + std::to_string(row.version) + " " + Utf16ToUtf8(row.path) + "." + Utf16ToUtf8(row.member));
        auto found = contexts.find(row.version);
        if (found == contexts.end()) found = contexts.emplace(row.version, MakeContext(row.version)).first;
        EXPECT_EQ(AttributesOf(found->second.Get(), row.path, row.member), row.expected);
    }
}

TEST(Avm1GlobalFinalisation, DeletingFollowsTheProtection) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    EXPECT_TRUE(Lookup(ctx, u"Array")->DeleteMember(u"NUMERIC", ctx));
    EXPECT_FALSE(Lookup(ctx, u"Array.prototype")->DeleteMember(u"push", ctx));
    EXPECT_FALSE(Lookup(ctx, u"Math")->DeleteMember(u"PI", ctx));
    Avm1Object* math = Lookup(ctx, u"Math");
    math->SetMember(u"PI", N(3), ctx);
    EXPECT_NE(Show(math->GetMember(u"PI", ctx)), "3");
    // What a script adds later stays deletable.
    Avm1Object* prototype = ctx->GetObjectPrototype();
    prototype->SetMember(u"added", N(1), ctx);
    EXPECT_TRUE(prototype->DeleteMember(u"added", ctx));
    EXPECT_TRUE(ctx->GetGlobalObject()->GetMember(u"o", ctx).IsNull());
}

TEST(Avm1GlobalFinalisation, ClassesAndPrototypesAreLinkedBothWays) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Object* functionClass = Lookup(ctx, u"Function");
    for (const char16_t* name : {u"Object", u"Array", u"String", u"Number", u"Boolean", u"Button", u"MovieClip", u"Error"}) {
        SCOPED_TRACE(Utf16ToUtf8(name));
        Avm1Object* classFunction = Lookup(ctx, name);
        Avm1Object* prototype = Lookup(ctx, std::u16string(name) + u".prototype");
        ASSERT_TRUE(classFunction && prototype);
        Avm1Value constructor;
        ASSERT_TRUE(prototype->TryGetOwnMember(u"constructor", constructor, ctx));
        EXPECT_EQ(constructor.AsObject(), classFunction);
        ASSERT_TRUE(classFunction->TryGetOwnMember(u"constructor", constructor, ctx));
        EXPECT_EQ(constructor.AsObject(), functionClass);
        EXPECT_NE(classFunction->GetMemberAttributes(u"constructor", ctx) & Avm1Object::DontEnum, 0u);
    }
    // Storing the Function class under many names leaves it its own name.
    EXPECT_EQ(dynamic_cast<Avm1Function*>(functionClass)->name, u"Function");
}

TEST(Avm1GlobalFinalisation, EachVersionRangeHasItsOwnObjectPrototype) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    ctx->builtinInstaller = [](Avm1Context* installing) { Avm1Builtins::InstallAll(installing); };
    Avm1BuiltinSet* modern = ctx->GetActiveBuiltinSet();
    Avm1BuiltinSet* old = ctx->GetBuiltinSetFor(6);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(old, modern);
    ASSERT_TRUE(old->objectPrototype && modern->objectPrototype);
    EXPECT_NE(old->objectPrototype, modern->objectPrototype);
    modern->objectPrototype->SetMember(u"shared", N(1), ctx);
    EXPECT_FALSE(old->objectPrototype->HasOwnMember(u"shared", ctx));
    Avm1Value toString;
    EXPECT_TRUE(old->objectPrototype->TryGetOwnMember(u"toString", toString, ctx));
}

TEST(Avm1InstallationFrame, ClipMethodsRunOnlyForClips) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Object* target = MakeArrayLike(ctx, {});
    int32_t runs = 0;
    Avm1Function* method = Avm1Builtins::AddClipMethod(
        target, u"clipOnly", [&runs](MovieClip*, Avm1Context*, const Arguments&) { return N(++runs); }, ctx, 6);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->name, u"clipOnly");
    EXPECT_NE(target->GetMemberAttributes(u"clipOnly", ctx) & Avm1Object::DontEnum, 0u);
    EXPECT_EQ(Show(method->InvokeAsScriptFrame(ctx, O(target), {})), "undefined");
    EXPECT_EQ(Show(method->InvokeAsScriptFrame(ctx, N(1), {})), "undefined");
    EXPECT_EQ(runs, 0);
}

TEST(Avm1InstallationFrame, DeferredMembersRunOnceInQueueOrder) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Object* prototype = MakeArrayLike(ctx, {});
    std::string order;
    Avm1Builtins::DeferMember(prototype, [&order] { order += "a"; });
    Avm1Builtins::DeferMember(prototype, [&order, prototype] {
        order += "b";
        Avm1Builtins::DeferMember(prototype, [&order] { order += "c"; });
    });
    Avm1Builtins::DeferMember(prototype, {});
    Avm1Builtins::DeferMember(nullptr, [&order] { order += "x"; });
    Avm1Builtins::ApplyDeferredMembers(prototype);
    EXPECT_EQ(order, "ab");
    Avm1Builtins::ApplyDeferredMembers(prototype);
    EXPECT_EQ(order, "abc");
    Avm1Builtins::ApplyDeferredMembers(prototype);
    Avm1Builtins::ApplyDeferredMembers(nullptr);
    EXPECT_EQ(order, "abc");
}

TEST(Avm1InstallationFrame, NativeFunctionsLinkToFunctionPrototypeAndCarryNoMembers) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Function* made = Avm1Builtins::CreateNativeFunction(ctx, u"made", [](Avm1Context*, const Avm1Value&, const Arguments&) {
        return U();
    });
    EXPECT_EQ(made->GetPrototype(), ctx->GetFunctionPrototype());
    for (const std::u16string& name : made->GetOwnMemberNames(ctx))
        if (name != u"__proto__") ADD_FAILURE() << "unexpected member " << Utf16ToUtf8(name);
    EXPECT_EQ(made->name, u"made");
}

TEST(Avm1InstallationFrame, ReadLengthClampsTheLength) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    const struct {
        Avm1Value length;
        int32_t expected;
    } cases[] = {{U(), 0}, {N(NAN), 0}, {N(-3), 0}, {N(INFINITY), 2147483647}, {S(u"5"), 5}, {N(3.9), 3}, {B(true), 1}};
    for (const auto& row : cases) {
        Avm1Object* object = MakeArrayLike(ctx, {});
        object->SetMember(u"length", row.length, ctx);
        EXPECT_EQ(Avm1Builtins::ReadLength(object, ctx), row.expected) << Show(row.length);
    }
}

}  // namespace Avm1GlobalFinalisationTest
