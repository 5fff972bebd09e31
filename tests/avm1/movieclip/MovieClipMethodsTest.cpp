// MovieClip methods called from action blocks on a small tree:
//
//   root ─┬ a   (depth 1, at 100,50 px, scaled 200%) ─┬ picture 40×20 px
//         │                                             └ b (at 10,10 px) ── picture 10×10 px
//         ├ c   (depth 2, ten frames: "intro" on frame 5, "end" on frame 10)
//         ├ s   (script depth 0, empty)
//         └ e   (script depth 7, empty)

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/objects/Avm1BitmapDataObject.h"
#include "display/bitmap/BitmapObject.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "swf/SwfTimeline.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace {

using Avm1ActionsTest::ActionMachine;
using Lines = std::vector<std::string>;

// `target.method(args...)` leaving its result on the stack; args are Push operands.
std::string CallText(const std::string& target, const std::string& method, const std::vector<std::string>& args) {
    std::string text = "Push ";
    for (auto it = args.rbegin(); it != args.rend(); ++it) text += *it + ", ";
    text += std::to_string(args.size()) + ", \"" + target + "\"\nGetVariable\nPush \"" + method + "\"\nCallMethod\n";
    return text;
}
std::string TraceCall(const std::string& target, const std::string& method, const std::vector<std::string>& args = {}) {
    return CallText(target, method, args) + "Trace\n";
}
std::string Call(const std::string& target, const std::string& method, const std::vector<std::string>& args = {}) {
    return CallText(target, method, args) + "Pop\n";
}

Matrix2D Placement(double xPixels, double yPixels, float scale = 1) {
    Matrix2D m;
    m.a = m.d = scale;
    m.b = m.c = 0;
    m.tx = static_cast<float>(xPixels * 20);
    m.ty = static_cast<float>(yPixels * 20);
    return m;
}

MovieClip* PlaceClip(DisplayObjectContainer* parent, const char16_t* name, int32_t storedDepth,
                     std::shared_ptr<SwfTimeline> timeline = nullptr) {
    auto* clip = GcNew<MovieClip>(nullptr, std::move(timeline));
    clip->SetName(name);
    parent->PlaceChildAtDepth(clip, storedDepth);
    return clip;
}

BitmapObject* PlacePicture(DisplayObjectContainer* parent, int32_t storedDepth, int32_t width, int32_t height) {
    BitmapObject* picture = BitmapObject::Create();
    picture->SetSurface(std::make_shared<SwfBitmapSurface>(width, height, false, 0xFF00FF00u));
    parent->PlaceChildAtDepth(picture, storedDepth);
    return picture;
}

struct ClipTree {
    explicit ClipTree(int32_t version) : machine(version) {
        a = PlaceClip(machine.root, u"a", 1);
        a->SetMatrix(Placement(100, 50, 2));
        PlacePicture(a, 1, 40, 20);
        b = PlaceClip(a, u"b", 2);
        b->SetMatrix(Placement(10, 10));
        PlacePicture(b, 1, 10, 10);
        auto timeline = std::make_shared<SwfTimeline>();
        for (int i = 0; i < 10; ++i) timeline->ShowFrame();
        timeline->TrimTrailingEmptyFrame();
        timeline->AddLabel(u"intro", 4);
        timeline->AddLabel(u"end", 9);
        c = PlaceClip(machine.root, u"c", 2, timeline);
        s = PlaceClip(machine.root, u"s", Avm1Builtins::FromScriptDepth(0));
        e = PlaceClip(machine.root, u"e", Avm1Builtins::FromScriptDepth(7));
    }
    Avm1Context* Context() { return machine.context.Get(); }
    Avm1Value RootMember(const char16_t* name) {
        return Context()->WrapDisplayObject(machine.root)->GetMember(name, Context());
    }

    ActionMachine machine;
    MovieClip *a = nullptr, *b = nullptr, *c = nullptr, *s = nullptr, *e = nullptr;
};

}  // namespace

TEST(Avm1ClipMethods, GotoTakesNumbersTextsLabelsAndPaths) {
    struct Row {
        const char* argument;
        int32_t frame;  // 1-based afterwards; every row starts on frame 2
    };
    const Row rows[] = {
        {"3", 3},          {"\"3\"", 3},       {"\"+3\"", 3},          {"\"-3\"", 2},
        {"\"intro\"", 5},  {"\"INTRO\"", 5},   {"\"_root.c:end\"", 10}, {"\"_root.c.3\"", 3},
        {"\"nosuch.3\"", 2}, {"\":intro\"", 2}, {"65537", 1},           {"65536", 2},
        {"0", 2},          {"-1", 2},          {"999999", 10},         {"2.5", 2},
        {"\"nosuch\"", 2}, {"\"\"", 2},        {"undefined", 2},       {"NaN", 2},
    };
    ClipTree tree(8);
    for (const Row& row : rows) {
        for (const bool stop : {true, false}) {
            SCOPED_TRACE(std::string(row.argument) + (stop ? " stop" : " play"));
            tree.c->GotoFrame(1, true);
            tree.machine.Run(Call("c", stop ? "gotoAndStop" : "gotoAndPlay", {row.argument}));
            EXPECT_EQ(tree.c->currentFrame + 1, row.frame);
            const bool moved = row.frame != 2;
            EXPECT_EQ(tree.c->playing != 0, moved && !stop);
        }
    }
}

TEST(Avm1ClipMethods, GotoPathsResolveFromTheRunningClip) {
    ClipTree tree(8);
    // ":intro" names the running code's clip: here c itself.
    tree.c->GotoFrame(1, true);
    tree.machine.Run(Call("this", "gotoAndStop", {"\":intro\""}), tree.c);
    EXPECT_EQ(tree.c->currentFrame, 4);
    // A path names another clip's frames.
    tree.machine.Run(Call("s", "gotoAndStop", {"\"_root.c:end\""}));
    EXPECT_EQ(tree.c->currentFrame, 9);
}

TEST(Avm1ClipMethods, PlayStopAndStepping) {
    ClipTree tree(6);
    tree.c->GotoFrame(4, true);
    tree.machine.Run(Call("c", "nextFrame") + Call("c", "nextFrame"));
    EXPECT_EQ(tree.c->currentFrame, 6);
    tree.machine.Run(Call("c", "prevFrame"));
    EXPECT_EQ(tree.c->currentFrame, 5);
    tree.machine.Run(Call("c", "play"));
    EXPECT_TRUE(tree.c->playing);
    tree.machine.Run(Call("c", "stop"));
    EXPECT_FALSE(tree.c->playing);
    tree.c->GotoFrame(9, true);
    tree.machine.Run(Call("c", "nextFrame"));
    EXPECT_EQ(tree.c->currentFrame, 9) << "the last frame at most";
    tree.c->GotoFrame(0, true);
    tree.machine.Run(Call("c", "prevFrame"));
    EXPECT_EQ(tree.c->currentFrame, 0) << "the first frame at least";
    // A clip whose timeline is frozen never starts playing.
    tree.c->playLock = 1;
    tree.machine.Run(Call("c", "play") + Call("c", "gotoAndPlay", {"3"}));
    EXPECT_FALSE(tree.c->playing);
    EXPECT_EQ(tree.c->currentFrame, 2);
}

TEST(Avm1ClipMethods, MethodsOnObjectsThatStandForNoClip) {
    ClipTree tree(8);
    const char* text = R"(
        Push 0, "MovieClip"
        NewObject
        StoreRegister 1
        Push 0, r1, "play"
        CallMethod
        Trace
        Push 0, r1, "getDepth"
        CallMethod
        Trace
        Push r1, 1, "MovieClip"
        GetVariable
        Push "prototype"
        GetMember
        Push "getDepth"
        GetMember
        Push "call"
        CallMethod
        Trace
        Push 0, r1, "hitTest"
        CallMethod
        Trace
    )";
    EXPECT_EQ(tree.machine.Run(text), (Lines{"undefined", "undefined", "undefined", "undefined"}));
}

TEST(Avm1ClipMethods, DepthsAndSwaps) {
    ClipTree tree(7);
    tree.c->createdByTimeline = 1;
    EXPECT_EQ(tree.machine.Run(TraceCall("a", "getDepth") + TraceCall("s", "getDepth") + TraceCall("e", "getDepth")),
              (Lines{"-16383", "0", "7"}));
    // By number, by path, and the cases that change nothing.
    tree.machine.Run(Call("s", "swapDepths", {"10"}));
    EXPECT_EQ(tree.s->depth, Avm1Builtins::FromScriptDepth(10));
    tree.machine.Run(Call("s", "swapDepths", {"\"_parent.c\""}));
    EXPECT_EQ(tree.s->depth, 2);
    EXPECT_EQ(tree.c->depth, Avm1Builtins::FromScriptDepth(10));
    EXPECT_EQ(tree.c->swappedByScript, 1) << "the timeline leaves a clip it placed alone once swapped";
    EXPECT_EQ(tree.s->swappedByScript, 0);
    // A path is read from the clip itself: "c" names no child of s.
    for (const char* other : {"\"_parent.a.b\"", "\"c\"", "-16385", "undefined", "\"nosuch\"", "2130690045"}) {
        SCOPED_TRACE(other);
        tree.machine.Run(Call("s", "swapDepths", {other}));
        EXPECT_EQ(tree.s->depth, 2);
    }
    tree.machine.Run(Call("e", "swapDepths", {"2130690044"}));
    EXPECT_EQ(tree.e->depth, 2130706428) << "the deepest depth accepted";
    EXPECT_EQ(tree.machine.root->GetChildAtDepth(2130706428), tree.e);
}

TEST(Avm1ClipMethods, NextHighestDepthAndInstanceAtDepth) {
    ClipTree tree(7);
    EXPECT_EQ(tree.machine.Run(TraceCall("e", "getNextHighestDepth") + TraceCall("c", "getNextHighestDepth") +
                               TraceCall("_root", "getNextHighestDepth")),
              (Lines{"0", "0", "8"}));
    PlaceClip(tree.e, u"low", Avm1Builtins::FromScriptDepth(-5));
    PlaceClip(tree.e, u"high", Avm1Builtins::FromScriptDepth(3));
    EXPECT_EQ(tree.machine.Run(TraceCall("e", "getNextHighestDepth")), (Lines{"4"}));
    EXPECT_EQ(tree.machine.Run(TraceCall("e", "getInstanceAtDepth", {"3"}) + TraceCall("e", "getInstanceAtDepth", {"\"-5\""}) +
                               TraceCall("e", "getInstanceAtDepth", {"4"}) + TraceCall("e", "getInstanceAtDepth") +
                               TraceCall("e", "getInstanceAtDepth", {"undefined"})),
              (Lines{"_level0.e.high", "_level0.e.low", "undefined", "undefined", "undefined"}));
    // A picture answers with the clip that holds it.
    EXPECT_EQ(tree.machine.Run(TraceCall("a", "getInstanceAtDepth", {"-16383"})), (Lines{"_level0.a"}));

    ClipTree older(6);
    EXPECT_EQ(older.machine.Run(TraceCall("e", "getNextHighestDepth") + TraceCall("e", "getDepth")),
              (Lines{"undefined", "7"}))
        << "SWF 6 code does not see the depth questions of SWF 7";
}

TEST(Avm1ClipMethods, RemoveMovieClipOnlyFromScriptDepths) {
    struct Row {
        int32_t version;
        int32_t scriptDepth;
        bool removed;
    };
    const Row rows[] = {
        {6, -1, false},      {6, -16384, false},     {6, 0, true},           {6, 1048575, true},
        {6, 1048576, false}, {7, 1048576, true},     {7, 2130690031, true},  {7, 2130690032, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("SWF " + std::to_string(row.version) + " depth " + std::to_string(row.scriptDepth));
        ClipTree tree(row.version);
        MovieClip* clip = PlaceClip(tree.machine.root, u"r", Avm1Builtins::FromScriptDepth(row.scriptDepth));
        tree.machine.Run(Call("r", "removeMovieClip"));
        EXPECT_EQ(clip->GetParent() == nullptr, row.removed);
    }
}

TEST(Avm1ClipMethods, RemoveMovieClipUnmasksAndSparesClipsOfAClipGoingAway) {
    ClipTree tree(8);
    tree.a->SetMask(tree.s);
    tree.machine.Run(Call("s", "removeMovieClip"));
    EXPECT_EQ(tree.s->GetParent(), nullptr);
    EXPECT_EQ(tree.a->GetMask(), nullptr);

    MovieClip* inner = PlaceClip(tree.e, u"inner", Avm1Builtins::FromScriptDepth(1));
    tree.e->unloaded = 1;
    tree.machine.Run(Call("e.inner", "removeMovieClip"));
    EXPECT_EQ(inner->GetParent(), tree.e);
}

TEST(Avm1ClipMethods, HitTestPointsAndClips) {
    ClipTree tree(8);
    MovieClip* far = PlaceClip(tree.machine.root, u"far", Avm1Builtins::FromScriptDepth(20));
    far->SetMatrix(Placement(300, 300));
    PlacePicture(far, 1, 10, 10);
    MovieClip* edge = PlaceClip(tree.machine.root, u"edge", Avm1Builtins::FromScriptDepth(21));
    edge->SetMatrix(Placement(180, 90));
    PlacePicture(edge, 1, 10, 10);
    // Two pictures with a gap: inside the bounds, but on nothing.
    MovieClip* gap = PlaceClip(tree.machine.root, u"gap", Avm1Builtins::FromScriptDepth(22));
    PlacePicture(gap, 1, 10, 10)->SetMatrix(Placement(400, 0));
    PlacePicture(gap, 2, 10, 10)->SetMatrix(Placement(430, 0));

    struct Row {
        const char* target;
        std::vector<std::string> arguments;
        const char* answer;
    };
    const std::vector<Row> rows = {
        {"a", {"120", "60"}, "true"},
        {"a", {"99", "60"}, "false"},
        {"a", {"180", "90"}, "true"},
        {"a", {"180.1", "90"}, "false"},
        {"a", {"\"120\"", "\"60\""}, "true"},
        {"a", {"NaN", "60"}, "false"},
        {"a", {"120", "Infinity"}, "false"},
        {"a", {"undefined", "60"}, "false"},
        {"a", {}, "false"},
        {"a", {"\"\""}, "false"},
        {"a", {"\"nosuch\""}, "false"},
        {"a", {"\"b\""}, "true"},
        {"a", {"\"_root.far\""}, "false"},
        {"a", {"\"_root.edge\""}, "true"},
        {"a", {"\"far\""}, "false"},
        {"a.b", {"125", "75", "true"}, "true"},
        {"a.b", {"110", "75", "true"}, "false"},
        {"gap", {"420", "5"}, "true"},
        {"gap", {"420", "5", "true"}, "false"},
        {"gap", {"405", "5", "1"}, "true"},
        {"e", {"0", "0"}, "false"},
    };
    for (const Row& row : rows) {
        std::string label = row.target;
        for (const std::string& argument : row.arguments) label += " " + argument;
        SCOPED_TRACE(label);
        EXPECT_EQ(tree.machine.Run(TraceCall(row.target, "hitTest", row.arguments)), (Lines{row.answer}));
    }
}

TEST(Avm1ClipMethods, PointsConvertThroughNestedTransforms) {
    ClipTree tree(8);
    const char* text = R"(
        Push "p", "x", 5, "y", 5, 2
        InitObject
        SetVariable
        Push "p"
        GetVariable
        Push 1, "a.b"
        GetVariable
        Push "localToGlobal"
        CallMethod
        Trace
        Push "p.x"
        GetVariable
        Trace
        Push "p.y"
        GetVariable
        Trace
        Push "p"
        GetVariable
        Push 1, "a.b"
        GetVariable
        Push "globalToLocal"
        CallMethod
        Pop
        Push "p.x"
        GetVariable
        Trace
        Push "p.y"
        GetVariable
        Trace
        Push "q", "x", 0.33, "y", "1", 2
        InitObject
        SetVariable
        Push "q"
        GetVariable
        Push 1, "a"
        GetVariable
        Push "localToGlobal"
        CallMethod
        Pop
        Push "q.x"
        GetVariable
        Trace
        Push "q", "x", 0.33, "y", 0, 2
        InitObject
        SetVariable
        Push "q"
        GetVariable
        Push 1, "a"
        GetVariable
        Push "localToGlobal"
        CallMethod
        Pop
        Push "q.x"
        GetVariable
        Trace
        Push 2, 1, 2, "flash"
        GetVariable
        Push "geom"
        GetMember
        Push "Point"
        NewMethod
        StoreRegister 1
        Push 1, "a"
        GetVariable
        Push "localToGlobal"
        CallMethod
        Pop
        Push r1
        Trace
    )";
    // (5, 5) in b is (15, 15) in a and (130, 80) on the stage; a point with a text member
    // stays as it is; 0.33 px is 6.6 twips, 2013.2 on the stage, rounded to 2013.
    EXPECT_EQ(tree.machine.Run(text),
              (Lines{"undefined", "130", "80", "5", "5", "0.33", "100.65", "(x=102, y=54)"}));
}

TEST(Avm1ClipMethods, BoundsInOwnAndOtherSpaces) {
    ClipTree tree(7);
    const auto bounds = [&tree](const std::string& target, const std::string& method, std::vector<std::string> args) {
        tree.machine.Run(CallText(target, method, args) + "StoreRegister 1\nPop\nPush \"r\", r1\nSetVariable\n");
        std::vector<double> values;
        Avm1Object* result = tree.RootMember(u"r").AsObject();
        if (!result) return values;
        for (const char16_t* name : {u"xMin", u"xMax", u"yMin", u"yMax"})
            values.push_back(result->GetMember(name, tree.Context()).GetNumber());
        return values;
    };
    using Values = std::vector<double>;
    EXPECT_EQ(bounds("a", "getBounds", {}), (Values{0, 40, 0, 20}));
    EXPECT_EQ(bounds("a", "getBounds", {"\"_root\""}), (Values{100, 180, 50, 90}));
    EXPECT_EQ(bounds("a.b", "getBounds", {"\"_root\""}), (Values{120, 140, 70, 90}));
    EXPECT_EQ(bounds("a.b", "getBounds", {"\"_parent\""}), (Values{10, 20, 10, 20}));
    EXPECT_EQ(bounds("a", "getBounds", {"\"nosuch\""}), Values{});
    EXPECT_EQ(bounds("a", "getRect", {}), Values{}) << "getRect is for SWF 8";
    EXPECT_EQ(bounds("e", "getBounds", {}), Values(4, 6710886.35));
    tree.Context()->playerVersion = 9;
    EXPECT_EQ(bounds("e", "getBounds", {}), Values(4, 134217727 * 0.05));
    EXPECT_NE(134217727 * 0.05, 6710886.35) << "the two players differ in the last bit";

    ClipTree eight(8);
    EXPECT_EQ(eight.machine.Run(CallText("a", "getRect", {"\"_root\""}) + "Push \"xMax\"\nGetMember\nTrace\n"),
              Lines{"180"});
    const auto emptyIn = [&eight](const char* target) {
        eight.machine.Run(CallText("e", "getBounds", {target}) + "Push \"xMin\"\nGetMember\nStoreRegister 1\nPop\n"
                          "Push \"v\", r1\nSetVariable\n");
        return eight.RootMember(u"v").GetNumber();
    };
    EXPECT_EQ(emptyIn("\"_root.e\""), 6710886.35);
    EXPECT_EQ(emptyIn("\"_root\""), 6710886.4) << "SWF 8 bounds of nothing in another clip's space";
}

TEST(Avm1ClipMethods, SetMaskTakesAClipPathOrNothing) {
    ClipTree tree(8);
    tree.a->clipDepth = 5;
    EXPECT_EQ(tree.machine.Run(TraceCall("a", "setMask", {"\"s\""})), (Lines{"true"}));
    EXPECT_EQ(tree.a->GetMask(), tree.s);
    EXPECT_EQ(tree.a->clipDepth, 0);
    EXPECT_EQ(tree.machine.Run(TraceCall("a", "setMask", {"\"nosuch\""}) + TraceCall("a", "setMask") +
                               TraceCall("a", "setMask", {"null"})),
              (Lines{"false", "undefined", "true"}));
    EXPECT_EQ(tree.a->GetMask(), nullptr);
}

TEST(Avm1ClipMethods, SwfVersionAndMethodCodes) {
    ClipTree tree(8);
    tree.e->failedLoadUrl = u"missing.swf";
    tree.s->waitingForLoad = 1;
    EXPECT_EQ(tree.machine.Run(TraceCall("c", "getSWFVersion") + TraceCall("e", "getSWFVersion") +
                               TraceCall("s", "getSWFVersion")),
              (Lines{"8", "-1", "-1"}));
    const char* lowerOf = R"(
        DefineFunction "lower" () lowerEnd
          Push "get"
          Return
        lowerEnd:
        Push "o", "toLowerCase", "lower"
        GetVariable
        Push 1
        InitObject
        SetVariable
    )";
    EXPECT_EQ(tree.machine.Run(std::string(lowerOf) + TraceCall("c", "meth", {"\"GET\""}) +
                               TraceCall("c", "meth", {"\"Post\""}) + TraceCall("c", "meth") +
                               TraceCall("c", "meth", {"null"}) + TraceCall("c", "meth", {"5"}) +
                               TraceCall("c", "meth", {"\"put\""}) + "Push \"o\"\nGetVariable\nPush 1, \"c\"\n"
                               "GetVariable\nPush \"meth\"\nCallMethod\nTrace\n"),
              (Lines{"1", "2", "0", "0", "0", "0", "1"}));
}

TEST(Avm1ClipMethods, AttachBitmapPlacesALiveBitmapData) {
    ClipTree tree(8);
    auto surface = std::make_shared<SwfBitmapSurface>(4, 3, true, 0);
    auto* bitmapData = GcNew<Avm1BitmapDataObject>(surface, tree.Context()->GetObjectPrototype());
    auto* disposed = GcNew<Avm1BitmapDataObject>(std::make_shared<SwfBitmapSurface>(4, 3, true, 0),
                                                 tree.Context()->GetObjectPrototype());
    disposed->Dispose();
    Avm1Object* root = tree.Context()->WrapDisplayObject(tree.machine.root);
    root->SetMember(u"bmp", Avm1Value::FromObject(bitmapData), tree.Context());
    root->SetMember(u"gone", Avm1Value::FromObject(disposed), tree.Context());
    tree.machine.Run(Call("s", "attachBitmap", {"\"bmp\"", "1"}) +
                     "Push 2, \"gone\"\nGetVariable\nPush 2, \"s\"\nGetVariable\nPush \"attachBitmap\"\nCallMethod\nPop\n"
                     "Push 2, \"bmp\"\nGetVariable\nPush 2, \"s\"\nGetVariable\nPush \"attachBitmap\"\nCallMethod\nPop\n"
                     "Push true, \"never\", 3, \"bmp\"\nGetVariable\nPush 4, \"s\"\nGetVariable\n"
                     "Push \"attachBitmap\"\nCallMethod\nPop\n"
                     "Push 5, \"bmp\"\nGetVariable\nPush 2, \"c\"\nGetVariable\nPush \"attachBitmap\"\nCallMethod\nPop\n");
    EXPECT_EQ(tree.s->GetChildAtDepth(Avm1Builtins::FromScriptDepth(1)), nullptr) << "a text is no BitmapData";
    auto* shown = dynamic_cast<BitmapObject*>(tree.s->GetChildAtDepth(Avm1Builtins::FromScriptDepth(2)));
    ASSERT_NE(shown, nullptr) << "the live one replaces nothing at depth 2 and the disposed one made nothing";
    EXPECT_EQ(shown->surface, surface);
    EXPECT_FALSE(shown->smoothing);
    EXPECT_EQ(int(shown->pixelSnapping), int(PixelSnapping::Auto));
    auto* snapped = dynamic_cast<BitmapObject*>(tree.s->GetChildAtDepth(Avm1Builtins::FromScriptDepth(3)));
    ASSERT_NE(snapped, nullptr);
    EXPECT_TRUE(snapped->smoothing);
    EXPECT_EQ(int(snapped->pixelSnapping), int(PixelSnapping::Never));
    EXPECT_NE(tree.c->GetChildAtDepth(Avm1Builtins::FromScriptDepth(5)), nullptr);

    ClipTree seven(7);
    Avm1Object* sevenRoot = seven.Context()->WrapDisplayObject(seven.machine.root);
    sevenRoot->SetMember(u"bmp", Avm1Value::FromObject(bitmapData), seven.Context());
    seven.machine.Run("Push 2, \"bmp\"\nGetVariable\nPush 2, \"s\"\nGetVariable\nPush \"attachBitmap\"\nCallMethod\nPop\n");
    EXPECT_EQ(seven.s->GetChildAtDepth(Avm1Builtins::FromScriptDepth(2)), nullptr) << "attachBitmap is for SWF 8";
}

TEST(Avm1ClipMethods, DragBoundsAndStop) {
    ClipTree tree(8);
    tree.machine.Run(Call("s", "startDrag", {"false", "100", "50", "0", "0"}));
    SwfDragState* drag = tree.machine.stage->dragState;
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->target, tree.s);
    EXPECT_TRUE(drag->hasBounds);
    EXPECT_EQ(drag->bounds, (DisplayRect{0, 2000, 0, 1000}));
    tree.machine.Run(Call("a", "startDrag", {"true", "NaN", "0", "10"}));
    drag = tree.machine.stage->dragState;
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->target, tree.a);
    EXPECT_TRUE(drag->lockCenter);
    EXPECT_FALSE(drag->hasBounds) << "fewer than five arguments leave the drag unbounded";
    tree.machine.Run(Call("c", "stopDrag"));
    EXPECT_TRUE(tree.machine.stage->dragState == nullptr || tree.machine.stage->dragState->target == nullptr);
}

TEST(Avm1ClipMethods, BytesOfClipsWithoutARuntime) {
    ClipTree tree(8);
    tree.c->movieRoot = 1;
    tree.e->failedLoadUrl = u"missing.swf";
    EXPECT_EQ(tree.machine.Run(TraceCall("s", "getBytesTotal") + TraceCall("c", "getBytesTotal") +
                               TraceCall("e", "getBytesTotal") + TraceCall("e", "getBytesLoaded")),
              (Lines{"0", "1", "-1", "0"}));
    tree.Context()->getClipBytesTotal = [](MovieClip*) { return 500u; };
    tree.Context()->getClipBytesLoaded = [](MovieClip*) { return 200u; };
    EXPECT_EQ(tree.machine.Run(TraceCall("s", "getBytesTotal") + TraceCall("s", "getBytesLoaded")),
              (Lines{"500", "200"}));
}
