// Variables by name and path: reads through paths and the scope chain, "this", where
// assignments land, declarations and deletions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1Variables.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"

namespace {

// root ── a ── b; a frame running on root with the scope chain {_global, root}.
class VariableStage {
public:
    explicit VariableStage(int32_t swfVersion) {
        stage = GcRoot<Stage>(GcNew<Stage>());
        root = GcNew<MovieClip>(nullptr, nullptr);
        stage->PlaceChildAtDepth(root, 0);
        context = GcRoot<Avm1Context>(GcNew<Avm1Context>(swfVersion, root, nullptr));
        context->stage = stage.Get();
        Avm1Builtins::InstallAll(context.Get());
        a = AddClip(root, u"a");
        b = AddClip(a, u"b");
        rootObject = context->WrapDisplayObject(root);
        frame.sourceClip = root;
        frame.targetClip = root;
        frame.swfVersion = swfVersion;
        frame.thisValue = Avm1Value::FromObject(rootObject);
        frame.scopeChain = {context->GetGlobalObject(), rootObject};
    }

    MovieClip* AddClip(MovieClip* parent, const char16_t* name) {
        auto* clip = GcNew<MovieClip>(nullptr, nullptr);
        clip->SetName(name);
        parent->PlaceChildAtDepth(clip, parent->GetNumChildren() + 1);
        return clip;
    }
    Avm1Object* ObjectOf(DisplayObject* clip) { return context->WrapDisplayObject(clip); }

    GcRoot<Stage> stage;
    MovieClip* root = nullptr;
    MovieClip* a = nullptr;
    MovieClip* b = nullptr;
    Avm1Object* rootObject = nullptr;
    GcRoot<Avm1Context> context;
    Avm1ScriptFrame frame;
};

Avm1Value Number(double value) { return Avm1Value::FromNumber(value); }

}  // namespace

TEST(Avm1VariablePaths, ReadsThroughPathsAndScopes) {
    VariableStage five(5);
    Avm1Context* context = five.context.Get();
    five.rootObject->SetMember(u"x", Number(1), context);
    five.ObjectOf(five.b)->SetMember(u"y", Number(2), context);
    EXPECT_EQ(Avm1Variables::GetVariable(context, five.frame, u"/:x").GetNumber(), 1);
    EXPECT_TRUE(Avm1Variables::GetVariable(context, five.frame, u":x").IsUndefined()) << "empty target part";
    EXPECT_EQ(Avm1Variables::GetVariable(context, five.frame, u"a.b.y").GetNumber(), 2);
    EXPECT_EQ(Avm1Variables::GetVariable(context, five.frame, u"/a/b:y").GetNumber(), 2);
    EXPECT_EQ(Avm1Variables::GetVariable(context, five.frame, u"/a/b").AsObject(), five.ObjectOf(five.b));
    const Avm1Variables::LookupResult found = Avm1Variables::LookupVariable(context, five.frame, u"x");
    EXPECT_TRUE(found.resolved);
    EXPECT_TRUE(found.hasOwner);
    EXPECT_EQ(found.owner.AsObject(), five.rootObject);
    const Avm1Variables::LookupResult missing = Avm1Variables::LookupVariable(context, five.frame, u"nothing");
    EXPECT_FALSE(missing.resolved);
    EXPECT_TRUE(missing.value.IsUndefined());

    VariableStage four(4);
    Avm1Context* old = four.context.Get();
    four.rootObject->SetMember(u"a.b", Number(7), old);
    EXPECT_EQ(Avm1Variables::GetVariable(old, four.frame, u"a.b").GetNumber(), 7) << "SWF 4 reads the literal name";
    Avm1Variables::SetVariable(old, four.frame, u"a.b", Number(8));
    EXPECT_EQ(four.ObjectOf(four.a)->GetMember(u"b", old).GetNumber(), 8) << "but assigns member b of a";
}

TEST(Avm1VariablePaths, ThisFollowsTheVersionAndTheFrame) {
    struct Case {
        int32_t version;
        bool activation;
        const char16_t* name;
        bool isThis;
    };
    const Case cases[] = {{4, false, u"this", false}, {5, false, u"THIS", true}, {5, true, u"THIS", false},
                          {5, true, u"this", true},   {6, true, u"This", true},  {7, false, u"This", false},
                          {7, false, u"this", true}};
    for (const Case& c : cases) {
        Avm1ScriptFrame frame;
        frame.swfVersion = c.version;
        if (c.activation) frame.activation = Avm1Object::Create();
        EXPECT_EQ(Avm1Variables::IsThisName(frame, c.name), c.isThis) << c.version << " " << c.activation;
    }
}

TEST(Avm1VariablePaths, AssignmentsLandWhereTheRulesSay) {
    VariableStage stage(8);
    Avm1Context* context = stage.context.Get();
    Avm1Object* objectPrototype = context->GetGlobalObject()->GetMember(u"Object", context).AsObject()->GetMember(u"prototype", context).AsObject();
    ASSERT_NE(objectPrototype, nullptr);
    objectPrototype->SetMember(u"inherited", Number(1), context);
    Avm1Variables::SetVariable(context, stage.frame, u"inherited", Number(5));
    Avm1Value own;
    EXPECT_TRUE(stage.rootObject->TryGetOwnMember(u"inherited", own));
    EXPECT_EQ(own.GetNumber(), 5) << "a name only on Object.prototype lands on the target";
    EXPECT_EQ(objectPrototype->GetMember(u"inherited", context).GetNumber(), 1);

    Avm1Object* seen = nullptr;
    auto* setter = GcNew<Avm1Function>([&seen](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
        seen = self.AsObject();
        return Avm1Value::Undefined();
    });
    auto* getter = GcNew<Avm1Function>([](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Number(0); });
    objectPrototype->DefineAccessor(u"viaSetter", getter, setter, context);
    Avm1Variables::SetVariable(context, stage.frame, u"viaSetter", Number(1));
    EXPECT_EQ(seen, stage.rootObject) << "a prototype's accessor takes the assignment";

    Avm1Variables::SetVariable(context, stage.frame, u"a.b.z", Number(3));
    EXPECT_EQ(stage.ObjectOf(stage.b)->GetMember(u"z", context).GetNumber(), 3);
    Avm1Variables::SetVariable(context, stage.frame, u"nowhere.z", Number(3));
    Avm1Variables::SetVariable(context, stage.frame, u"this", Number(9));
    EXPECT_EQ(stage.frame.thisValue.GetNumber(), 9);
}

TEST(Avm1VariablePaths, LocalsDeclareAndDelete) {
    VariableStage stage(8);
    Avm1Context* context = stage.context.Get();
    Avm1Object* activation = Avm1Object::Create();
    Avm1ScriptFrame function = stage.frame;
    function.activation = activation;
    function.scopeChain.push_back(activation);
    Avm1Variables::DefineLocal(context, function, u"local", Number(1));
    EXPECT_TRUE(activation->HasOwnMember(u"local", context));
    Avm1Variables::DeclareLocal(context, function, u"local");
    EXPECT_EQ(activation->GetMember(u"local", context).GetNumber(), 1) << "an existing local keeps its value";
    Avm1Variables::DeclareLocal(context, function, u"fresh");
    EXPECT_TRUE(activation->HasOwnMember(u"fresh", context));
    EXPECT_TRUE(activation->GetMember(u"fresh", context).IsUndefined());
    EXPECT_FALSE(Avm1Variables::DeleteVariable(context, function, u"local")) << "locals cannot be deleted";
    context->playerVersion = 9;
    EXPECT_TRUE(Avm1Variables::DeleteVariable(context, function, u"local"));

    Avm1Variables::DefineLocal(context, stage.frame, u"timeline", Number(2));
    EXPECT_TRUE(stage.rootObject->HasOwnMember(u"timeline", context));
    EXPECT_TRUE(Avm1Variables::DeleteVariable(context, stage.frame, u"timeline"));
    EXPECT_FALSE(stage.rootObject->HasOwnMember(u"timeline", context));
    stage.ObjectOf(stage.a)->SetMember(u"member", Number(1), context);
    EXPECT_TRUE(Avm1Variables::DeleteVariable(context, stage.frame, u"a.member"));
    EXPECT_FALSE(Avm1Variables::DeleteVariable(context, stage.frame, u"missing"));

    Avm1Object* with = Avm1Object::Create();
    with->SetMember(u"w", Number(1), context);
    Avm1ScriptFrame withFrame = stage.frame;
    withFrame.scopeChain.push_back(with);
    withFrame.withDepth = 1;
    EXPECT_EQ(Avm1Variables::FindWithScopeOwner(withFrame, u"w", context), with);
    Avm1Variables::DefineLocal(context, withFrame, u"w", Number(4));
    EXPECT_EQ(with->GetMember(u"w", context).GetNumber(), 4);
}

TEST(Avm1VariablePaths, PseudoMembersOfTheTargetAndGlobalByVersion) {
    VariableStage five(5);
    five.frame.targetClip = five.b;
    five.frame.scopeChain[1] = five.ObjectOf(five.b);
    const Avm1Variables::LookupResult parent = Avm1Variables::LookupVariable(five.context.Get(), five.frame, u"_parent");
    EXPECT_EQ(parent.value.AsObject(), five.ObjectOf(five.a));
    EXPECT_TRUE(parent.resolved);
    EXPECT_TRUE(parent.hasOwner);
    EXPECT_TRUE(Avm1Variables::GetVariable(five.context.Get(), five.frame, u"_global").IsUndefined()) << "SWF 5";
    VariableStage six(6);
    EXPECT_EQ(Avm1Variables::GetVariable(six.context.Get(), six.frame, u"_global").AsObject(), six.context->GetGlobalObject());
    EXPECT_EQ(Avm1Variables::GetVariable(six.context.Get(), six.frame, u"_root").AsObject(), six.rootObject);
}
