// Target paths: slash and dot syntax, parent steps, "_root", levels, "this", the case rule
// of names, members on the way, and the effective target of a frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1TargetPaths.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace {

// root ─┬ a ─┬ b ── c
//       │    ├ "b.c"
//       │    └ "5"
//       ├ x
//       └ "a.b"
class TargetPathTree {
public:
    explicit TargetPathTree(int32_t swfVersion) {
        stage = GcRoot<Stage>(GcNew<Stage>());
        root = GcNew<MovieClip>(nullptr, nullptr);
        stage->PlaceChildAtDepth(root, 0);
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->traceSink = [this](const std::u16string& line) { traces.push_back(line); };
        context = GcRoot<Avm1Context>(GcNew<Avm1Context>(swfVersion, root, diagnostics));
        context->stage = stage.Get();
        Avm1Builtins::InstallAll(context.Get());
        a = Clip(root, 1, u"a");
        b = Clip(a, 1, u"b");
        c = Clip(b, 1, u"c");
        bDotC = Clip(a, 2, u"b.c");
        five = Clip(a, 3, u"5");
        x = Clip(root, 2, u"x");
        aDotB = Clip(root, 3, u"a.b");
    }

    MovieClip* Clip(MovieClip* parent, int32_t depth, const char16_t* name) {
        auto* clip = GcNew<MovieClip>(nullptr, nullptr);
        clip->SetName(name);
        parent->PlaceChildAtDepth(clip, depth);
        return clip;
    }

    GcRoot<Stage> stage;
    MovieClip* root = nullptr;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::vector<std::u16string> traces;
    GcRoot<Avm1Context> context;
    MovieClip *a = nullptr, *b = nullptr, *c = nullptr, *bDotC = nullptr, *five = nullptr, *x = nullptr, *aDotB = nullptr;
};

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST(Avm1TargetPaths, DisplayTargetsFromPaths) {
    enum Clip { None, Root, A, B, C, BDotC, Five, X, ADotB };
    struct Case {
        int32_t version;
        Clip base;
        const char16_t* path;
        bool emptyMeansSelf;
        Clip expected;
    };
    const Case cases[] = {
        {8, Root, u"", true, Root},        {8, Root, u"", false, None},      {8, B, u"/", false, Root},
        {8, B, u"/a", false, A},           {5, B, u"_root.a", false, A},     {8, Root, u"a/", false, A},
        {8, Root, u"//a", false, None},    {8, Root, u"a/5", false, Five},   {8, Root, u"a.5", false, Five},
        {5, Root, u"a::b", false, B},      {5, Root, u"a:b", false, B},      {4, Root, u"a.b", false, ADotB},
        {5, Root, u"a.b", false, B},       {5, Root, u"a/b.c", false, BDotC}, {5, Root, u"a.b.c", false, C},
        {8, Root, u"../x", false, None},   {8, Root, u"..", false, Root},    {8, Root, u"..:", false, Root},
        {8, C, u"../../../x", false, X},   {8, C, u"../..", false, A},      
        {8, B, u"_level0", false, Root},   {8, B, u"_flash0.a", false, A},   {8, B, u"_levelx", false, Root},
        {8, B, u"_level-1", false, None},  {8, B, u"_level2", false, None},  {8, Root, u"a._level0", false, Root},
        {6, Root, u"_ROOT.A", false, A},   {7, Root, u"_ROOT.A", false, None}, {7, Root, u"_root.a", false, A},
        {6, Root, u"A/B", false, B},       {7, Root, u"A/B", false, None},   {4, Root, u"/a/b", false, B},
        {8, Root, u"nothing", false, None}, {8, Root, u"a.", false, A},      {8, Root, u"a..b", false, B},
    };
    for (const Case& c : cases) {
        TargetPathTree tree(c.version);
        DisplayObject* clips[] = {nullptr, tree.root, tree.a, tree.b, tree.c, tree.bDotC, tree.five, tree.x, tree.aDotB};
        EXPECT_EQ(Avm1TargetPaths::ResolvePath(tree.context.Get(), clips[c.base], c.path, c.emptyMeansSelf), clips[c.expected])
            << "SWF " << c.version << " from " << int(c.base) << ": " << Narrow(c.path);
    }
}

TEST(Avm1TargetPaths, MembersOnTheWayAndTheCoercionTrace) {
    TargetPathTree tree(8);
    Avm1Context* context = tree.context.Get();
    Avm1Object* aObject = context->WrapDisplayObject(tree.a);
    aObject->SetMember(u"alias", Avm1Value::FromObject(context->WrapDisplayObject(tree.x)), context);
    aObject->SetMember(u"num", Avm1Value::FromNumber(3), context);
    aObject->SetMember(u"plain", Avm1Value::FromObject(Avm1Object::Create()), context);
    EXPECT_EQ(Avm1TargetPaths::ResolvePath(context, tree.root, u"a.alias", false), tree.x) << "a member holding a clip";
    EXPECT_EQ(Avm1TargetPaths::ResolvePath(context, tree.root, u"a.plain", false), nullptr) << "no display object";
    EXPECT_TRUE(tree.traces.empty());
    EXPECT_EQ(Avm1TargetPaths::ResolvePath(context, tree.root, u"a.num", false), nullptr);
    ASSERT_EQ(tree.traces.size(), 1u);
    EXPECT_EQ(tree.traces[0], u"Parameters of primitive types are no longer coerced into the required type - Object.");
    context->playerVersion = 9;
    EXPECT_EQ(Avm1TargetPaths::ResolvePath(context, tree.root, u"a.num", false), nullptr);
    EXPECT_EQ(tree.traces.size(), 1u) << "older players say nothing";

    // Values: a script object names its display object, anything else is a path.
    EXPECT_EQ(Avm1TargetPaths::ResolveTargetFrom(context, nullptr, Avm1Value::FromObject(aObject), false), tree.a);
    EXPECT_EQ(Avm1TargetPaths::ResolveTargetFrom(context, nullptr, Avm1Value::FromString(u"a"), false), nullptr);
    EXPECT_EQ(Avm1TargetPaths::ResolveTargetFrom(context, tree.a, Avm1Value::FromNumber(5), false), tree.five);
    Avm1ScriptFrame frame;
    frame.sourceClip = tree.b;
    frame.targetClip = tree.a;
    EXPECT_EQ(Avm1TargetPaths::ResolveTargetOrSelf(context, &frame, Avm1Value::FromString(u"")), tree.a);
    EXPECT_EQ(Avm1TargetPaths::ResolveTargetStrict(context, &frame, Avm1Value::FromString(u"")), nullptr);
    EXPECT_EQ(Avm1TargetPaths::ResolveTargetStrict(context, nullptr, Avm1Value::FromString(u"x")), tree.x)
        << "without a frame the root movie is the base";
}

TEST(Avm1TargetPaths, ScopeWalksFollowMembersOfPlainObjects) {
    TargetPathTree tree(8);
    Avm1Context* context = tree.context.Get();
    Avm1Object* scope = Avm1Object::Create();
    Avm1Object* v = Avm1Object::Create();
    Avm1Object* w = Avm1Object::Create();
    scope->SetMember(u"v", Avm1Value::FromObject(v), context);
    v->SetMember(u"w", Avm1Value::FromObject(w), context);
    v->SetMember(u"_level0", Avm1Value::FromObject(w), context);
    Avm1Object* self = Avm1Object::Create();
    Avm1ScriptFrame frame;
    frame.sourceClip = tree.b;
    frame.targetClip = tree.b;
    frame.swfVersion = 8;
    frame.thisValue = Avm1Value::FromObject(self);
    Avm1Object* bObject = context->WrapDisplayObject(tree.b);
    struct Case {
        Avm1Object* start;
        const char16_t* path;
        bool allowRoot;
        bool allowThis;
        Avm1Object* expected;
    };
    Avm1Object* rootObject = context->WrapDisplayObject(tree.root);
    const Case cases[] = {
        {scope, u"v.w", true, true, w},
        {scope, u"v/w", true, true, w},
        {scope, u"", true, true, scope},
        {scope, u"v.", true, true, v},
        {scope, u"this", true, true, self},
        {scope, u"this", true, false, nullptr},
        {scope, u"_root", true, true, rootObject},
        {scope, u"_root", false, true, nullptr},
        {scope, u"_level0", true, true, rootObject},
        {scope, u"v._level0", true, true, w},
        {scope, u"/a", true, true, context->WrapDisplayObject(tree.a)},
        {bObject, u"c", true, true, context->WrapDisplayObject(tree.c)},
        {bObject, u"..", true, true, context->WrapDisplayObject(tree.a)},
        {scope, u"..", true, true, nullptr},
        {scope, u"missing.w", true, true, nullptr},
        {nullptr, u"v", true, true, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Avm1TargetPaths::ResolveScopePath(context, frame, c.start, c.path, c.allowRoot, c.allowThis), c.expected)
            << Narrow(c.path) << " root " << c.allowRoot << " this " << c.allowThis;
    // A later level-named segment from player 10 on counts only as an own member.
    Avm1Object* derived = Avm1Object::Create();
    derived->SetPrototype(v);
    scope->SetMember(u"d", Avm1Value::FromObject(derived), context);
    EXPECT_EQ(Avm1TargetPaths::ResolveScopePath(context, frame, scope, u"d.w", true, true), w);
    EXPECT_EQ(Avm1TargetPaths::ResolveScopePath(context, frame, scope, u"d._level0", true, true), nullptr);
    context->playerVersion = 9;
    EXPECT_EQ(Avm1TargetPaths::ResolveScopePath(context, frame, scope, u"d._level0", true, true), w);

    frame.scopeChain = {context->GetGlobalObject(), bObject, scope};
    EXPECT_EQ(Avm1TargetPaths::ResolveInScopeChain(context, frame, u"v.w"), w) << "the innermost entry first";
    EXPECT_EQ(Avm1TargetPaths::ResolveInScopeChain(context, frame, u"c"), context->WrapDisplayObject(tree.c));
}

TEST(Avm1TargetPaths, EffectiveTargetAndPropertyBase) {
    TargetPathTree tree(8);
    Avm1Context* context = tree.context.Get();
    Avm1ScriptFrame frame;
    frame.sourceClip = tree.c;
    EXPECT_EQ(Avm1TargetPaths::GetEffectiveTarget(context, frame), tree.root) << "no target: the root";
    EXPECT_EQ(Avm1TargetPaths::GetPropertyBaseClip(context, frame), tree.c) << "the source clip";
    frame.targetClip = tree.b;
    EXPECT_EQ(Avm1TargetPaths::GetEffectiveTarget(context, frame), tree.b);
    tree.b->removed = 1;
    EXPECT_EQ(Avm1TargetPaths::GetPropertyBaseClip(context, frame), tree.root) << "a stale clip";
    tree.b->avm1HoldCount = 1;
    EXPECT_EQ(Avm1TargetPaths::GetPropertyBaseClip(context, frame), tree.b) << "queued actions keep it";
    tree.b->removed = 0;
    tree.b->avm1HoldCount = 0;
    Avm1ScriptFrame empty;
    EXPECT_EQ(Avm1TargetPaths::GetPropertyBaseClip(context, empty), tree.root);
    struct LevelCase {
        const char16_t* name;
        bool ignoreCase;
        bool isLevel;
        int32_t level;
    };
    const LevelCase levels[] = {{u"_level0", false, true, 0},  {u"_level12x", false, true, 12}, {u"_flash2", false, true, 2},
                                {u"_level-3", false, true, -3}, {u"_levelx", false, true, 0},  {u"_LEVEL1", false, false, 0},
                                {u"_LEVEL1", true, true, 1},   {u"_leve", false, false, 0},   {u"level1", false, false, 0}};
    for (const LevelCase& c : levels) {
        int32_t level = -99;
        EXPECT_EQ(Avm1TargetPaths::ParseLevelName(c.name, c.ignoreCase, level), c.isLevel) << Narrow(c.name);
        if (c.isLevel) EXPECT_EQ(level, c.level) << Narrow(c.name);
    }
}
