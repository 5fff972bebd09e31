// One script object per display object, and a removed clip's script object re-binding by
// its remembered target path to the clip that now sits there.

#include <gtest/gtest.h>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"

namespace {

class RebindStage {
public:
    RebindStage() {
        stage = GcRoot<Stage>(GcNew<Stage>());
        root = GcNew<MovieClip>(nullptr, nullptr);
        stage->PlaceChildAtDepth(root, 0);
        context = GcRoot<Avm1Context>(GcNew<Avm1Context>(8, root, nullptr));
        context->stage = stage.Get();
        Avm1Builtins::InstallAll(context.Get());
    }
    MovieClip* Menu(int32_t depth) {
        auto* clip = GcNew<MovieClip>(nullptr, nullptr);
        clip->SetName(u"menu");
        root->PlaceChildAtDepth(clip, depth);
        return clip;
    }
    // What the display list does, through the clip's hooks, when a clip leaves for good.
    static void Remove(Avm1MovieClipObject* hooks, MovieClip* clip, int32_t pendingActions) {
        hooks->CaptureRemovedPath();
        clip->GetParent()->RemoveChild(clip);
        clip->removed = 1;
        clip->avm1HoldCount = pendingActions;
        if (pendingActions <= 0) hooks->ReleaseRemovedClip();
    }

    GcRoot<Stage> stage;
    MovieClip* root = nullptr;
    GcRoot<Avm1Context> context;
};

}  // namespace

TEST(Avm1ClipRebinding, EveryDisplayObjectHasOneScriptObject) {
    RebindStage stage;
    MovieClip* menu = stage.Menu(1);
    Avm1Object* first = stage.context->WrapDisplayObject(menu);
    EXPECT_EQ(stage.context->WrapDisplayObject(menu), first);
    EXPECT_EQ(menu->avm1Object, first);
    auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(first);
    ASSERT_NE(clipObject, nullptr);
    EXPECT_EQ(clipObject->GetRememberedPath().value_or(u""), u"_level0.menu");
    EXPECT_EQ(clipObject->ToString(stage.context.Get()), u"_level0.menu");
    EXPECT_EQ(clipObject->ResolveClip(), menu);
    EXPECT_EQ(clipObject->ToPrimitive(stage.context.Get()).AsObject(), clipObject);
    auto* inner = GcNew<MovieClip>(nullptr, nullptr);
    inner->SetName(u"item");
    menu->PlaceChildAtDepth(inner, 1);
    EXPECT_EQ(stage.context->WrapDisplayObject(inner)->ToString(stage.context.Get()), u"_level0.menu.item");
}

TEST(Avm1ClipRebinding, AStaleObjectFollowsTheClipNowAtItsPath) {
    RebindStage stage;
    Avm1Context* context = stage.context.Get();
    MovieClip* menu = stage.Menu(1);
    auto* old = dynamic_cast<Avm1MovieClipObject*>(context->WrapDisplayObject(menu));
    ASSERT_NE(old, nullptr);
    old->SetMember(u"v", Avm1Value::FromNumber(1), context);

    RebindStage::Remove(old, menu, 1);
    EXPECT_FALSE(old->IsStale()) << "queued actions keep it answering for its clip";
    EXPECT_EQ(old->GetMember(u"v", context).GetNumber(), 1);
    EXPECT_EQ(old->GetTargetPath(), u"_level0.menu");
    menu->avm1HoldCount = 0;
    old->ReleaseRemovedClip();
    EXPECT_TRUE(old->IsStale());
    EXPECT_TRUE(old->IsDetached()) << "nothing at the path yet";
    EXPECT_TRUE(old->GetMember(u"v", context).IsUndefined());
    EXPECT_EQ(old->GetTargetPath(), u"");

    MovieClip* replacement = stage.Menu(2);
    Avm1Object* fresh = context->WrapDisplayObject(replacement);
    EXPECT_NE(fresh, old);
    EXPECT_FALSE(old->IsDetached());
    EXPECT_EQ(old->ResolveClip(), replacement);
    EXPECT_EQ(old->ResolveSelf(), fresh);
    old->SetMember(u"w", Avm1Value::FromNumber(2), context);
    EXPECT_EQ(fresh->GetMember(u"w", context).GetNumber(), 2) << "writes are forwarded";
    EXPECT_EQ(old->GetMember(u"_name", context).AsString(), u"menu");
    EXPECT_TRUE(old->HasMember(u"w", context));
    EXPECT_TRUE(old->DeleteMember(u"w", context));
    EXPECT_FALSE(fresh->HasOwnMember(u"w", context));
    EXPECT_EQ(old->GetTargetPath(), u"_level0.menu");
}
