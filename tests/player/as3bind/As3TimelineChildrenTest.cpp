#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/player/as3bind/As3Scene.h"

namespace As3Test {
namespace {

// How the parent's class declares the child's name.
enum class Declared { Nothing, Variable, GetterOnly, GetterAndSetter, Method };

struct BindingCase {
    const char* label;
    bool dynamicParent;
    Declared declared;
    bool bound;
};

const BindingCase BindingCases[] = {
    {"public variable on a sealed class", false, Declared::Variable, true},
    {"undeclared name on a sealed class", false, Declared::Nothing, false},
    {"undeclared name on a dynamic class", true, Declared::Nothing, true},
    {"getter without setter", true, Declared::GetterOnly, false},
    {"getter with setter", false, Declared::GetterAndSetter, true},
    {"method of that name", true, Declared::Method, false},
};

Avm2Class* ParentClass(Scene& s, const BindingCase& c) {
    Avm2Class* cls = s.Define(u"game::Main", c.dynamicParent);
    Avm2Function* function = Avm2Function::New({});
    switch (c.declared) {
        case Declared::Nothing: break;
        case Declared::Variable: cls->AddTrait({u"hero", Avm2Trait::Slot}); break;
        case Declared::GetterOnly: cls->AddTrait({u"hero", Avm2Trait::Getter, function, nullptr}); break;
        case Declared::GetterAndSetter: cls->AddTrait({u"hero", Avm2Trait::Getter, function, function}); break;
        case Declared::Method: cls->AddTrait({u"hero", Avm2Trait::Method}); break;
    }
    return cls;
}

void ExpectBinding(Scene& s, Avm2Object* document, const BindingCase& c) {
    DisplayObject* hero = s.Child(u"hero");
    Avm2Object* heroObject = s.Wrapper(hero);
    ASSERT_NE(heroObject, nullptr) << c.label;
    const Avm2Value property = document->GetPublicProperty(u"hero");
    if (c.bound) {
        EXPECT_EQ(property.AsObject(), heroObject) << c.label;
        EXPECT_EQ(s.runtime->BoundInstanceOf(hero), document) << c.label;
    } else {
        EXPECT_EQ(property.AsObject(), nullptr) << c.label;
        EXPECT_EQ(s.runtime->BoundInstanceOf(hero), nullptr) << c.label;
    }
}

TEST(NamedChildBinding, FollowsTheParentsTraitsWhenChildrenAreConstructed) {
    for (const BindingCase& c : BindingCases) {
        Scene s;
        Avm2Object* document = s.MakeDocument(ParentClass(s, c));
        s.MarkRootChildrenPending();
        s.runtime->ConstructTimelineChildren(s.root);
        ExpectBinding(s, document, c);
    }
}

TEST(NamedChildBinding, FollowsTheParentsTraitsWhenTheInstanceBindsItsChildren) {
    for (const BindingCase& c : BindingCases) {
        Scene s;
        Avm2Object* document = s.MakeDocument(ParentClass(s, c));
        s.MarkRootChildrenPending();
        s.runtime->BindAvm2NamedChildren(document, s.root);
        ExpectBinding(s, document, c);
        // The root's children are done; the hero's own timeline child still waits for it.
        for (DisplayObject* child : s.root->Children())
            EXPECT_FALSE(s.runtime->avm2PendingConstruction.ContainsKey(child)) << c.label;
    }
}

TEST(NamedChildBinding, NeverBindsAnAutomaticallyNamedChild) {
    Scene s;
    Avm2Object* document = s.MakeDocument(s.Define(u"game::Main", true));
    s.MarkRootChildrenPending();
    DisplayObject* unnamed = s.Unnamed();
    unnamed->SetName(u"instance7");
    s.runtime->ConstructTimelineChildren(s.root);

    EXPECT_NE(s.Wrapper(unnamed), nullptr);
    EXPECT_TRUE(document->GetPublicProperty(u"instance7").IsNullOrUndefined());
    EXPECT_EQ(s.runtime->BoundInstanceOf(unnamed), nullptr);
    EXPECT_EQ(document->GetPublicProperty(u"tile").AsObject(), s.Wrapper(s.Child(u"tile")));
}

TEST(NamedChildBinding, EachInstanceBindsOnceAndSendsAddedToTheChildrenItConstructs) {
    Scene s;
    Avm2Object* document = s.MakeDocument(s.Define(u"game::Main", true));
    s.MarkPending(s.Child(u"hero"), 1);
    s.runtime->avm2ConstructionDue.Add(s.Child(u"hero"));
    s.runtime->BindAvm2NamedChildren(document, s.root);
    EXPECT_FALSE(s.runtime->avm2ConstructionDue.Contains(s.Child(u"hero")));
    EXPECT_TRUE(s.runtime->avm2ChildrenBound.Contains(document));

    // A second call finds the instance bound already and leaves a changed property alone.
    document->SetPublicProperty(u"tile", Avm2Value::Null());
    s.runtime->BindAvm2NamedChildren(document, s.root);
    EXPECT_TRUE(document->GetPublicProperty(u"tile").IsNullOrUndefined());
}

TEST(TimelineChildRemoval, ForgetsAChildThatWasNeverConstructedWithItsSubtree) {
    Scene s;
    s.MakeDocument(s.Define(u"game::Main", true));
    MovieClip* hero = s.Child(u"hero")->AsMovieClip();
    ASSERT_NE(hero, nullptr);
    if (!hero->constructed) hero->ConstructFrame();
    ASSERT_EQ(hero->Children().size(), 1u);
    DisplayObject* disc = hero->Children()[0];
    s.MarkRootChildrenPending();
    s.MarkPending(disc, 4);
    s.runtime->avm2ConstructionDue.Add(disc);

    s.runtime->OnTimelineChildRemoved(s.root, hero);
    EXPECT_FALSE(s.runtime->avm2PendingConstruction.ContainsKey(hero));
    EXPECT_FALSE(s.runtime->avm2PendingConstruction.ContainsKey(disc));
    EXPECT_FALSE(s.runtime->avm2ConstructionDue.Contains(disc));
    EXPECT_TRUE(s.runtime->pendingRemovals.empty());
    // The others still wait for construction.
    EXPECT_EQ(s.runtime->avm2PendingConstruction.Count(), 2);

    // Nothing below it is constructed later.
    s.runtime->ConstructTimelineChildren(hero);
    EXPECT_EQ(s.Wrapper(disc), nullptr);
}

TEST(TimelineChildRemoval, SendsRemovedEventsAndClearsTheParentsProperty) {
    Scene s;
    s.root->AssignName(u"root1");
    Avm2Object* document = s.MakeDocument(s.Define(u"game::Main", true));
    s.MarkRootChildrenPending();
    s.runtime->ConstructTimelineChildren(s.root);
    DisplayObject* hero = s.Child(u"hero");
    ASSERT_EQ(document->GetPublicProperty(u"hero").AsObject(), s.Wrapper(hero));

    std::vector<std::string> log;
    s.Listen(hero, u"removed", log);
    s.Listen(hero, u"removedFromStage", log);
    s.Listen(s.root, u"removed", log);

    s.runtime->OnTimelineChildRemoved(s.root, hero);
    EXPECT_EQ(log, (std::vector<std::string>{"removed:hero", "removedFromStage:hero"}));
    EXPECT_EQ(document->GetPublicProperty(u"hero").GetKind(), Avm2Value::Kind::Null);
    EXPECT_EQ(s.runtime->pendingRemovals, (std::vector<DisplayObject*>{hero}));

    // A shape is not kept for a later removal.
    s.runtime->OnTimelineChildRemoved(s.root, s.Child(u"tile"));
    EXPECT_EQ(s.runtime->pendingRemovals.size(), 1u);
    EXPECT_EQ(document->GetPublicProperty(u"tile").GetKind(), Avm2Value::Kind::Null);
}

TEST(TimelineChildRemoval, LeavesAPropertyThatRefersToAnotherLiveChildOfThatName) {
    Scene s;
    Avm2Object* document = s.MakeDocument(s.Define(u"game::Main", true));
    s.MarkRootChildrenPending();
    s.runtime->ConstructTimelineChildren(s.root);
    DisplayObject* tile = s.Child(u"tile");
    DisplayObject* other = s.Unnamed();
    other->AssignName(u"tile");
    document->SetPublicProperty(u"tile", Avm2Value::FromObject(s.Wrapper(other)));

    s.runtime->OnTimelineChildRemoved(s.root, tile);
    EXPECT_EQ(document->GetPublicProperty(u"tile").AsObject(), s.Wrapper(other));
}

TEST(TimelineChildRemoval, IgnoresChildrenOfOtherParentsAndMoviesWithoutAs3) {
    Scene s;
    Avm2Object* document = s.MakeDocument(s.Define(u"game::Main", true));
    s.MarkRootChildrenPending();
    s.runtime->ConstructTimelineChildren(s.root);
    DisplayObject* hero = s.Child(u"hero");
    MovieClip* heroClip = hero->AsMovieClip();
    if (!heroClip->constructed) heroClip->ConstructFrame();

    s.runtime->OnTimelineChildRemoved(heroClip, hero);
    s.runtime->OnTimelineChildRemoved(s.root, nullptr);
    s.runtime->avm2.reset();
    s.runtime->OnTimelineChildRemoved(s.root, hero);
    EXPECT_NE(document->GetPublicProperty(u"hero").AsObject(), nullptr);
    EXPECT_TRUE(s.runtime->pendingRemovals.empty());
}

// A leaf on the stage that logs its advance and may run something then.
class Probe : public DisplayObject {
public:
    Probe(std::vector<std::string>* log, std::string tag) : log(log), tag(std::move(tag)) {}
    const char* TypeName() const override { return "Probe"; }
    DisplayRect GetBounds() override { return {0, 20, 0, 20}; }
    void AdvanceFrame() override {
        log->push_back(tag);
        if (onAdvance) onAdvance();
    }
    std::vector<std::string>* log;
    std::string tag;
    std::function<void()> onAdvance;
};

TEST(AdvanceAvm2Timelines, WalksTheStageChildrenLastToFirstAndSkipsOnesRemovedMeanwhile) {
    Scene s;
    std::vector<std::string> log;
    Probe* early = GcNew<Probe>(&log, "early");
    Probe* late = GcNew<Probe>(&log, "late");
    Stage* stage = s.runtime->stage;
    stage->PlaceChildAtDepth(early, 5);
    stage->PlaceChildAtDepth(late, 6);

    s.runtime->AdvanceAvm2Timelines();
    EXPECT_EQ(log, (std::vector<std::string>{"late", "early"}));

    log.clear();
    late->onAdvance = [&] { stage->RemoveChild(early); };
    s.runtime->AdvanceAvm2Timelines();
    EXPECT_EQ(log, (std::vector<std::string>{"late"}));
}

TEST(AdvanceAvm2Timelines, KeepsAClipThatWaitsForConstructionOnItsFrame) {
    for (const bool waiting : {false, true}) {
        Scene s;
        ASSERT_TRUE(s.root->constructed);
        ASSERT_EQ(s.root->currentFrame, 0);
        if (waiting) s.MarkPending(s.root, 1);
        s.runtime->AdvanceAvm2Timelines();
        EXPECT_EQ(s.root->currentFrame, waiting ? 0 : 1) << waiting;
        EXPECT_EQ(s.root->skipOwnStepOnce, 0) << waiting;
    }
}

TEST(AdvanceAvm2Timelines, AdvancesScriptMadeClipsThatAreNotOnTheDisplayList) {
    Scene s;
    auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(s.movie->GetCharacter(Sprite));
    ASSERT_NE(sprite, nullptr);
    MovieClip* detached = Core::SwfRuntime::NewMovieClip(s.runtime->movies[0], sprite->GetTimeline());
    MovieClip* unregistered = Core::SwfRuntime::NewMovieClip(s.runtime->movies[0], sprite->GetTimeline());
    s.machine->RegisterDetachedClip(detached);

    s.runtime->AdvanceAvm2Timelines();
    s.runtime->AdvanceAvm2Timelines();
    EXPECT_TRUE(detached->constructed);
    EXPECT_EQ(detached->currentFrame, 1);
    EXPECT_FALSE(unregistered->constructed);
    EXPECT_TRUE(s.runtime->parentlessClips.empty());

    // Once it has a parent it is the display list's to advance, and leaves the list.
    s.runtime->stage->PlaceChildAtDepth(detached, 9);
    std::vector<DisplayObject*> collected;
    s.machine->CollectDetachedClips(collected, 0);
    EXPECT_TRUE(collected.empty());
    EXPECT_TRUE(s.machine->detachedClips.empty());
}

}  // namespace
}  // namespace As3Test
