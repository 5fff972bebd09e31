// Members of display objects' script objects: pseudo-members, children by instance name,
// display properties as members (with watchers), for-in over clips and buttons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcRoot.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"

namespace {

// root ─┬ ball ── inner
//       └ other ; a level-2 movie on the stage.
class ClipMemberStage {
public:
    explicit ClipMemberStage(int32_t swfVersion) {
        stage = GcRoot<Stage>(GcNew<Stage>());
        root = GcNew<MovieClip>(nullptr, nullptr);
        stage->PlaceChildAtDepth(root, 0);
        context = GcRoot<Avm1Context>(GcNew<Avm1Context>(swfVersion, root, nullptr));
        context->stage = stage.Get();
        Avm1Builtins::InstallAll(context.Get());
        ball = Place(root, 1, u"ball");
        inner = Place(ball, 1, u"inner");
        other = Place(root, 2, u"other");
        level2 = GcNew<MovieClip>(nullptr, nullptr);
        level2->movieRoot = 1;
        stage->PlaceChildAtDepth(level2, 2);
    }
    MovieClip* Place(MovieClip* parent, int32_t depth, const char16_t* name) {
        auto* clip = GcNew<MovieClip>(nullptr, nullptr);
        clip->SetName(name);
        parent->PlaceChildAtDepth(clip, depth);
        return clip;
    }
    Avm1Object* Of(DisplayObject* object) { return context->WrapDisplayObject(object); }

    GcRoot<Stage> stage;
    MovieClip *root = nullptr, *ball = nullptr, *inner = nullptr, *other = nullptr, *level2 = nullptr;
    GcRoot<Avm1Context> context;
};

}  // namespace

TEST(Avm1ClipMembers, PseudoMembersByVersion) {
    enum Answer { Ordinary, Undefined, Root, Ball, Global, Level2 };
    struct Case {
        int32_t version;
        const char16_t* name;
        Answer answer;
    };
    const Case cases[] = {
        {4, u"_root", Ordinary},   {5, u"_root", Root},        {5, u"_global", Ordinary}, {6, u"_global", Global},
        {8, u"_parent", Ball},     {6, u"_PARENT", Ball},      {7, u"_PARENT", Ordinary}, {8, u"_level2", Level2},
        {8, u"_flash2", Level2},   {8, u"_levelabc", Root},    {8, u"_level-1", Undefined}, {8, u"_level7", Undefined},
    };
    for (const Case& c : cases) {
        ClipMemberStage stage(c.version);
        Avm1Context* context = stage.context.Get();
        Avm1Object* inner = stage.Of(stage.inner);
        inner->SetOwnMember(u"placeholder", Avm1Value::FromNumber(1));
        const Avm1Value value = inner->GetMember(c.name, context);
        const std::string label = std::to_string(c.version) + " " + std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        switch (c.answer) {
            case Ordinary: EXPECT_FALSE(value.IsObject()) << label; break;
            case Undefined: EXPECT_TRUE(value.IsUndefined()) << label; break;
            case Root: EXPECT_EQ(value.AsObject(), stage.Of(stage.root)) << label; break;
            case Ball: EXPECT_EQ(value.AsObject(), stage.Of(stage.ball)) << label; break;
            case Global: EXPECT_EQ(value.AsObject(), context->GetGlobalObject()) << label; break;
            case Level2: EXPECT_EQ(value.AsObject(), stage.Of(stage.level2)) << label; break;
        }
    }
    ClipMemberStage stage(8);
    EXPECT_TRUE(stage.Of(stage.root)->GetMember(u"_parent", stage.context.Get()).IsUndefined()) << "a level root";
}

TEST(Avm1ClipMembers, ChildrenOwnMembersAndCase) {
    ClipMemberStage six(6);
    EXPECT_EQ(six.Of(six.root)->GetMember(u"Ball", six.context.Get()).AsObject(), six.Of(six.ball));
    ClipMemberStage stage(7);
    Avm1Context* context = stage.context.Get();
    Avm1Object* root = stage.Of(stage.root);
    EXPECT_TRUE(root->GetMember(u"Ball", context).IsUndefined()) << "exact names from SWF 7";
    EXPECT_EQ(root->GetMember(u"ball", context).AsObject(), stage.Of(stage.ball));
    root->SetMember(u"ball", Avm1Value::FromNumber(3), context);
    EXPECT_EQ(root->GetMember(u"ball", context).GetNumber(), 3) << "an own member hides the child";
    root->DeleteMember(u"ball", context);
    EXPECT_EQ(root->GetMember(u"ball", context).AsObject(), stage.Of(stage.ball));
    EXPECT_TRUE(root->HasMember(u"ball", context));
    EXPECT_TRUE(root->HasMember(u"_alpha", context));
    EXPECT_FALSE(root->HasOwnMember(u"_alpha", context));
}

TEST(Avm1ClipMembers, DisplayPropertiesAsMembersRunWatchersAndCreateNoMember) {
    ClipMemberStage stage(8);
    Avm1Context* context = stage.context.Get();
    Avm1Object* ball = stage.Of(stage.ball);
    ball->SetMember(u"_x", Avm1Value::FromNumber(10), context);
    EXPECT_EQ(ball->GetMember(u"_x", context).GetNumber(), 10);
    EXPECT_FALSE(ball->HasOwnMember(u"_x", context));
    std::vector<double> seen;
    auto* watcher = GcNew<Avm1Function>([&seen](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>& a) {
        seen.push_back(a.at(1).GetNumber());
        return Avm1Value::FromNumber(a.at(2).GetNumber() + 1);
    });
    ball->Watch(u"_x", watcher, Avm1Value::Undefined(), context);
    ball->SetMember(u"_x", Avm1Value::FromNumber(20), context);
    EXPECT_EQ(seen, std::vector<double>{10}) << "the old value is the current x";
    EXPECT_EQ(ball->GetMember(u"_X", context).GetNumber(), 21);
    Avm1Value value;
    EXPECT_TRUE(ball->TryGetMember(u"_name", context, value));
    EXPECT_EQ(value.AsString(), u"ball");
}

TEST(Avm1ClipMembers, ForInListsOwnMembersThenChildrenBackwards) {
    ClipMemberStage six(6);
    Avm1Context* context = six.context.Get();
    Avm1Object* root = six.Of(six.root);
    root->SetMember(u"v", Avm1Value::FromNumber(1), context);
    root->SetMember(u"Ball", Avm1Value::FromNumber(1), context);
    EXPECT_EQ(root->GetEnumerableNames(context), (std::vector<std::u16string>{u"Ball", u"v", u"$version", u"other"}))
        << "a member Ball and a child ball appear once before SWF 7";
    ClipMemberStage seven(7);
    Avm1Object* root7 = seven.Of(seven.root);
    root7->SetMember(u"Ball", Avm1Value::FromNumber(1), seven.context.Get());
    EXPECT_EQ(root7->GetEnumerableNames(seven.context.Get()), (std::vector<std::u16string>{u"Ball", u"$version", u"other", u"ball"}));
}
