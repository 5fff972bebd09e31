// Clip actions run as frame actions on a small tree: the root with clip "a" at depth 1 and
// its child "b", and "c", a ten-frame clip at depth 2 whose frame 5 is labelled "lbl".

#include <gtest/gtest.h>

#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "swf/SwfTimeline.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ClipActionsTest {

using Avm1ActionsTest::ActionMachine;

namespace {

using Lines = std::vector<std::string>;

struct ClipTree {
    MovieClip* a = nullptr;
    MovieClip* b = nullptr;
    MovieClip* c = nullptr;
};

MovieClip* PlaceClip(DisplayObjectContainer* parent, const std::u16string& name, int32_t depth,
                     std::shared_ptr<SwfTimeline> timeline = nullptr) {
    auto* clip = GcNew<MovieClip>(nullptr, std::move(timeline));
    clip->SetName(name);
    parent->PlaceChildAtDepth(clip, depth);
    return clip;
}

ClipTree PlaceTree(ActionMachine& machine) {
    ClipTree tree;
    tree.a = PlaceClip(machine.root, u"a", 1);
    tree.b = PlaceClip(tree.a, u"b", 1);
    auto timeline = std::make_shared<SwfTimeline>();
    for (int i = 0; i < 10; ++i) timeline->ShowFrame();
    timeline->TrimTrailingEmptyFrame();
    timeline->AddLabel(u"lbl", 4);
    tree.c = PlaceClip(machine.root, u"c", 2, timeline);
    return tree;
}

// duplicateMovieClip as the runtime does it: a new clip of that name at the script depth.
void InstallDuplicateHook(ActionMachine& machine, std::vector<std::string>& calls) {
    machine.context->duplicateMovieClip = [&calls](DisplayObject* source, const std::u16string& name, int32_t depth,
                                                   Avm1Object*) -> DisplayObject* {
        calls.push_back(Utf16ToUtf8(source->GetTargetPath()) + " " + Utf16ToUtf8(name) + " " + std::to_string(depth));
        return PlaceClip(source->GetParent(), name, depth + DisplayObject::ScriptDepthOffset);
    };
}

}  // namespace

TEST(Avm1ClipSetTarget, SlashAndDotPathsAndBack) {
    struct Row {
        int32_t version;
        const char* text;
        Lines expected;
    };
    const char* const targetAndBack = "\nPush \"\", 11\nGetProperty\nTrace\nSetTarget \"\"\nPush \"\", 11\nGetProperty\nTrace";
    const std::vector<Row> rows = {
        {6, "SetTarget \"/a/b\"", {"/a/b", "/"}},
        {6, "SetTarget \"a.b\"", {"/a/b", "/"}},
        {6, "SetTarget \"_root.a\"", {"/a", "/"}},
        {6, "SetTarget \"_level0/a/\"", {"/a", "/"}},
        {6, "SetTarget \"a/b/../../a\"", {"/a", "/"}},
        {6, "SetTarget \"../a\"", {"undefined", "/"}},
        {6, "Push \"a/b\"\nSetTarget2", {"/a/b", "/"}},
        // Dots join names only from SWF 5: in SWF 4 "a.b" is one name, and nothing has it.
        {4, "SetTarget \"a.b\"", {"undefined", "/"}},
        {6, "SetTarget \"//a\"", {"undefined", "/"}},
        {6, "SetTarget \"nosuch\"", {"undefined", "/"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("SWF ") + std::to_string(row.version) + ": " + row.text);
        ActionMachine machine(row.version);
        PlaceTree(machine);
        EXPECT_EQ(machine.Run(std::string(row.text) + targetAndBack), row.expected);
    }
}

TEST(Avm1ClipSetTarget, VariablesFollowTheTargetAndAFailedTargetFallsBackToTheRoot) {
    ActionMachine machine(6);
    ClipTree tree = PlaceTree(machine);
    EXPECT_EQ(machine.Run("SetTarget \"a\"\nPush \"v\", 7\nSetVariable\nSetTarget \"\"\n"
                          "Push \"a.v\"\nGetVariable\nTrace\nPush \"v\"\nGetVariable\nTrace"),
              (Lines{"7", "undefined"}));
    Avm1Object* a = machine.context->WrapDisplayObject(tree.a);
    EXPECT_EQ(a->GetMember(u"v", machine.context.Get()).GetNumber(), 7);

    EXPECT_EQ(machine.Run("SetTarget \"nosuch\"\nPush \"w\", 1\nSetVariable\nPush \"\", 11\nGetProperty\nTrace\n"
                          "Push \"a\", 11\nGetProperty\nTrace\nSetTarget \"\"\nPush \"w\"\nGetVariable\nTrace"),
              (Lines{"undefined", "/a", "1"}));
    EXPECT_TRUE(machine.Reported("setTarget('nosuch') did not resolve to a clip."));
}

TEST(Avm1ClipSetTarget, SetTarget2OfUndefinedDependsOnTheVersion) {
    for (int32_t version : {6, 7}) {
        SCOPED_TRACE("SWF " + std::to_string(version));
        ActionMachine machine(version);
        PlaceTree(machine);
        const Lines expected = version == 7 ? Lines{"undefined"} : Lines{"/"};
        EXPECT_EQ(machine.Run("SetTarget \"a\"\nPush undefined\nSetTarget2\nPush \"\", 11\nGetProperty\nTrace"),
                  expected);
        EXPECT_EQ(machine.Reported("setTarget('undefined') did not resolve to a clip."), version == 7);
    }
}

TEST(Avm1ClipGotoFrame2, FramesLabelsPathsAndSceneBias) {
    struct Row {
        const char* text;
        int32_t frame;  // 0-based index afterwards; the clip starts at index 1
        const char* warning;
    };
    const std::vector<Row> rows = {
        {"Push \"lbl\"\nGotoFrame2", 4, nullptr},
        {"Push \"+3\"\nGotoFrame2", 2, nullptr},
        {"Push 7\nGotoFrame2", 6, nullptr},
        {"Push 2.5\nGotoFrame2", 1, nullptr},
        {"Push NaN\nGotoFrame2", 1, nullptr},
        {"Push 0\nGotoFrame2", 1, nullptr},
        {"Push 0\nGotoFrame2 SceneBias 10", 9, nullptr},
        {"Push \"2\"\nGotoFrame2 SceneBias 3", 4, nullptr},
        {"Push \"zz\"\nGotoFrame2", 1, "gotoAndPlay/Stop referenced unknown frame label 'zz'."},
        {"Push undefined\nGotoFrame2", 1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ActionMachine machine(6);
        ClipTree tree = PlaceTree(machine);
        tree.c->GotoFrame(1, true);
        EXPECT_EQ(machine.Run(row.text, tree.c), Lines{});
        EXPECT_EQ(tree.c->currentFrame, row.frame);
        if (row.warning) {
            EXPECT_TRUE(machine.Reported(row.warning));
        }
        EXPECT_EQ(machine.IssueCount(), row.warning ? 1u : 0u);
    }
}

TEST(Avm1ClipGotoFrame2, PathPrefixesPlayFlagAndShortPayloads) {
    ActionMachine machine(6);
    ClipTree tree = PlaceTree(machine);
    machine.Run("Push \"c:lbl\"\nGotoFrame2 Play");
    EXPECT_EQ(tree.c->currentFrame, 4) << "the path before ':' names the clip";
    EXPECT_EQ(tree.c->playing, 1);
    machine.Run("Push \"c.3\"\nGotoFrame2");
    EXPECT_EQ(tree.c->currentFrame, 2);
    EXPECT_EQ(tree.c->playing, 0);
    // The flags say a scene bias follows, but the payload ends: the operand stays.
    EXPECT_EQ(machine.Run("Push 5\nBytes 9F 01 00 02\nTrace", tree.c), Lines{"5"});
    EXPECT_TRUE(machine.Reported("GotoFrame2 payload is missing its scene-bias value."));
    EXPECT_EQ(machine.Run("Push 5\nBytes 9F 00 00\nTrace", tree.c), Lines{"5"});
    EXPECT_TRUE(machine.Reported("GotoFrame2 payload is missing its flags byte."));
}

TEST(Avm1ClipSprites, DuplicateAndRemoveByPath) {
    ActionMachine machine(6);
    ClipTree tree = PlaceTree(machine);
    std::vector<std::string> calls;
    InstallDuplicateHook(machine, calls);
    machine.Run("Push \"a\", \"a2\", 5\nCloneSprite\n"
                "Push \"/a/b\", \"b2\", 1\nCloneSprite\n"
                "Push \"a\", \"deep\", -1\nCloneSprite\n"
                "Push \"a\", \"far\", 2130706429\nCloneSprite");
    EXPECT_EQ(calls, (Lines{"_level0.a a2 5", "_level0.a.b b2 1"}));
    EXPECT_EQ(machine.IssueCount(), 0u) << "a depth out of range does nothing, silently";
    machine.Run("Push \"nosuch\", \"x\", 1\nCloneSprite");
    EXPECT_TRUE(machine.Reported("duplicateMovieClip had no valid source clip."));
    EXPECT_EQ(calls.size(), 2u);

    DisplayObject* a2 = machine.root->GetChildByName(u"a2", DisplayObjectContainer::NameExact);
    DisplayObject* b2 = tree.a->GetChildByName(u"b2", DisplayObjectContainer::NameExact);
    ASSERT_NE(a2, nullptr);
    ASSERT_NE(b2, nullptr);
    // Timeline clips (depth below 16384) stay; names that give nothing do nothing.
    machine.Run("Push \"a\"\nRemoveSprite\nPush \"nosuch\"\nRemoveSprite\nPush \"a2\"\nRemoveSprite\n"
                "Push \"_root.a.b2\"\nRemoveSprite");
    EXPECT_EQ(machine.root->GetChildByName(u"a", DisplayObjectContainer::NameExact), tree.a);
    EXPECT_EQ(machine.root->GetChildByName(u"a2", DisplayObjectContainer::NameExact), nullptr);
    EXPECT_EQ(tree.a->GetChildByName(u"b2", DisplayObjectContainer::NameExact), nullptr);
    EXPECT_EQ(a2->AsMovieClip()->removed, 1);
    EXPECT_EQ(b2->AsMovieClip()->removed, 1);
}

TEST(Avm1ClipSprites, RemovingTheTargetClipTargetsTheSourceAgain) {
    ActionMachine machine(6);
    PlaceTree(machine);
    PlaceClip(machine.root, u"s", DisplayObject::ScriptDepthOffset + 3);
    EXPECT_EQ(machine.Run("SetTarget \"s\"\nPush \"\", 11\nGetProperty\nTrace\nPush \"/s\"\nRemoveSprite\n"
                          "Push \"\", 11\nGetProperty\nTrace\nPush \"v\", 1\nSetVariable"),
              (Lines{"/s", "/"}));
    EXPECT_EQ(machine.context->GetGlobalObject()->GetMember(u"v", machine.context.Get()).IsUndefined(), true);
    EXPECT_EQ(machine.context->WrapDisplayObject(machine.root)->GetMember(u"v", machine.context.Get()).GetNumber(), 1);
}

TEST(Avm1ClipSprites, StartDragConstrainsAndEndDragRecordsTheDrop) {
    ActionMachine machine(6);
    ClipTree tree = PlaceTree(machine);
    DisplayPoint pointer{2000, 600};
    machine.context->getPointerPosition = [&pointer] { return pointer; };
    machine.Run("Push 10, 20, 5, 8, 1, 0, \"a\"\nStartDrag");
    SwfDragState* drag = machine.stage->dragState;
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->target, tree.a);
    EXPECT_EQ(drag->lockCenter, 0);
    EXPECT_EQ(drag->hasBounds, 1);
    EXPECT_EQ(drag->bounds.xMin, 100);
    EXPECT_EQ(drag->bounds.xMax, 200);
    EXPECT_EQ(drag->bounds.yMin, 160);
    EXPECT_EQ(drag->bounds.yMax, 400);

    tree.a->dropTarget = tree.b;
    machine.Run("EndDrag");
    EXPECT_EQ(machine.stage->dragState, nullptr);
    EXPECT_EQ(tree.a->GetMatrix().tx, 100) << "moved with the pointer, held inside the bounds";
    EXPECT_EQ(tree.a->GetMatrix().ty, 160);
    EXPECT_EQ(tree.a->dropTarget, nullptr) << "the drag's end records what lies under the clip: nothing";

    // Unconstrained, with the lock; a target that names nothing drags nothing.
    machine.Run("Push 0, 1, \"a/b\"\nStartDrag");
    ASSERT_NE(machine.stage->dragState, nullptr);
    EXPECT_EQ(machine.stage->dragState->target, tree.b);
    EXPECT_EQ(machine.stage->dragState->lockCenter, 1);
    EXPECT_EQ(machine.stage->dragState->hasBounds, 0);
    machine.Run("EndDrag\nPush 0, 0, \"nosuch\"\nStartDrag");
    EXPECT_EQ(machine.stage->dragState, nullptr);
}

TEST(Avm1ClipSprites, DropTargetAndMousePropertiesAnswer) {
    ActionMachine machine(6);
    ClipTree tree = PlaceTree(machine);
    machine.context->getPointerPosition = [] { return DisplayPoint{2000, 600}; };
    tree.a->SetX(50);
    tree.a->dropTarget = tree.b;
    EXPECT_EQ(machine.Run("Push \"a\", 14\nGetProperty\nTrace\nPush \"a/b\", 14\nGetProperty\nTrace\n"
                          "Push \"a\", 20\nGetProperty\nTrace\nPush \"a\", 21\nGetProperty\nTrace\n"
                          "Push \"a._xmouse\"\nGetVariable\nTrace"),
              (Lines{"/a/b", "", "50", "30", "50"}));
}

TEST(Avm1ClipWarnings, PlayerWarningsAreForMoviesBeforeSwf7) {
    const char* const nullRead = "Push \"n\", null\nSetVariable\nPush \"n\"\nGetVariable\nPush \"y\"\nGetMember\nTrace";
    for (int32_t version : {6, 7, 8}) {
        SCOPED_TRACE("SWF " + std::to_string(version));
        ActionMachine machine(version);
        const Lines expected =
            version < 7 ? Lines{"Warning: 'n' has no property 'y'", "undefined"} : Lines{"undefined"};
        EXPECT_EQ(machine.Run(nullRead), expected);
    }
}

}  // namespace Avm1ClipActionsTest
